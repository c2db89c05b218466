// libFuzzer entry for the stored type-tree reader and safe reads through accepted trees.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Serialization/Fuzz/TypeTreeBlobFuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  RegisterSafeReadConversions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunTypeTreeBlobFuzzInput(data, size);
  return 0;
}
