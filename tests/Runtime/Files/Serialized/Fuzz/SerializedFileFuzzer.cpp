// libFuzzer target over the serialized-file reader: header, metadata, type trees, object table
// and the reads of object data. Built with -DVELTO_FUZZ=ON and clang; run it on the corpus
// folder beside this file:
//   build-fuzz/tests/Runtime/Files/velto_serialized_file_fuzzer tests/Runtime/Files/Serialized/Fuzz/corpus
#include <cstdarg>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Files/Serialized/Fuzz/SerializedFileFuzzEntry.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  RegisterSafeReadConversions();
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSerializedFile(data, size);
  return 0;
}
