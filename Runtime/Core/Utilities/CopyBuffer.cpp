#include "Runtime/Core/Utilities/CopyBuffer.h"

#include <string>

// Kept as a plain string so that it outlives the memory manager's teardown at exit.
static std::string& Buffer() {
  static std::string buffer;
  return buffer;
}

CoreString GetCopyBuffer() { return CoreString(Buffer().c_str(), Buffer().size()); }
void SetCopyBuffer(const CoreString& text) { Buffer().assign(text.c_str(), text.size()); }
