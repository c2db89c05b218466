#pragma once
// The process-wide copy buffer (the whole clipboard of this platform). Main thread only. The host
// may hand it to the system's clipboard (SetCopyBufferHooks); without hooks it is a process
// string.

#include <string>

#include "Runtime/Core/Strings/CoreString.h"

CoreString GetCopyBuffer();
void SetCopyBuffer(const CoreString& text);

/// The system clipboard behind the copy buffer: its text and its setter (both null: the process
/// string again). Installed by the host while its window is open.
struct CopyBufferHooks {
  std::string (*get)() = nullptr;
  void (*set)(const std::string& text) = nullptr;
};
void SetCopyBufferHooks(const CopyBufferHooks& hooks);
