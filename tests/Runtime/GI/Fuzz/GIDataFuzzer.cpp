// libFuzzer target over the eight GI data file readers, with the runtime brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/GI/Fuzz/GIDataFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    return true;
  }();
  (void)ready;
  FuzzGIDataRead(data, size);
  return 0;
}
