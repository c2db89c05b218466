// libFuzzer target over one of the materials readers of outside bytes, chosen at build time
// (VELTO_FUZZ_ENTRY: FuzzShaderSource or FuzzShaderRead). Built with -DVELTO_FUZZ=ON and clang;
// run each on its corpus folder beside this file:
//   build-fuzz/tests/Runtime/Materials/velto_shader_source_fuzzer tests/Runtime/Materials/Fuzz/source_corpus
//   build-fuzz/tests/Runtime/Materials/velto_shader_read_fuzzer tests/Runtime/Materials/Fuzz/shader_read_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Materials/Fuzz/MaterialsFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!VELTO_FUZZ_ENTRY(data, size)) std::abort();
  return 0;
}
