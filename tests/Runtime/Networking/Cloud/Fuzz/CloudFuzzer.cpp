// libFuzzer target over the cloud services' readers, chosen at build time (VELTO_FUZZ_ENTRY:
// FuzzArchiveLines, FuzzEventBlockLoad or FuzzResponseHeaders). Built with -DVELTO_FUZZ=ON and
// clang; run each on its corpus folder beside this file, for example:
//   build-fuzz/tests/Runtime/Networking/Cloud/velto_archive_lines_fuzzer
//   tests/Runtime/Networking/Cloud/Fuzz/archive_lines_corpus
#include <cstdarg>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Networking/Cloud/Fuzz/CloudFuzzEntries.h"

namespace {
int SilentConsole(int, const char*, va_list) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!VELTO_FUZZ_ENTRY(data, size)) __builtin_trap();
  return 0;
}
