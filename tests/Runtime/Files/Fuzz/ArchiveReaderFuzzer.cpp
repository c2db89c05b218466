// libFuzzer target over the archive header, blocks info and directory reader. Built with
// -DVELTO_FUZZ=ON and clang; run it on the corpus folder beside this file:
//   build-fuzz/tests/Runtime/Files/velto_archive_fuzzer tests/Runtime/Files/Fuzz/corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Files/Fuzz/ArchiveReaderFuzzEntry.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzArchiveReader(data, size);
  return 0;
}
