#pragma once
// The process-wide copy buffer (the whole clipboard of this platform). Main thread only.

#include "Runtime/Core/Strings/CoreString.h"

CoreString GetCopyBuffer();
void SetCopyBuffer(const CoreString& text);
