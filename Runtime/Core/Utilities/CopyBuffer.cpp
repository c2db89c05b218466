#include "Runtime/Core/Utilities/CopyBuffer.h"

#include <string>

namespace {
// Kept as a plain string so that it outlives the memory manager's teardown at exit.
std::string& Buffer() {
  static std::string buffer;
  return buffer;
}
CopyBufferHooks s_Hooks;
}  // namespace

CoreString GetCopyBuffer() {
  if (s_Hooks.get) Buffer() = s_Hooks.get();
  return CoreString(Buffer().c_str(), Buffer().size());
}

void SetCopyBuffer(const CoreString& text) {
  Buffer().assign(text.c_str(), text.size());
  if (s_Hooks.set) s_Hooks.set(Buffer());
}

void SetCopyBufferHooks(const CopyBufferHooks& hooks) { s_Hooks = hooks; }
