// libFuzzer target over the stream converter: fuzzed archive bytes fed in fuzzed piece sizes,
// in both modes. Built with -DVELTO_FUZZ=ON and clang; run it on its corpus folder:
//   build-fuzz/tests/Runtime/Files/velto_archive_converter_fuzzer tests/Runtime/Files/Fuzz/converter_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "tests/Runtime/Files/Fuzz/ArchiveConverterFuzzEntry.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  if (!GetFileSystem()) CreateFileSystem();  // the destination is a memory file
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzArchiveConverter(data, size)) __builtin_trap();  // a success that does not read back
  return 0;
}
