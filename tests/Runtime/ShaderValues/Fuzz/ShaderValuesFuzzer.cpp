// libFuzzer target over one of the shader-value readers of outside bytes, chosen at build time
// (VELTO_FUZZ_ENTRY: FuzzGpuProgramBlobEntry or FuzzFlattenedSheet). Built with -DVELTO_FUZZ=ON
// and clang; run each on its corpus folder beside this file:
//   build-fuzz/tests/Runtime/ShaderValues/velto_gpuprogram_blob_fuzzer tests/Runtime/ShaderValues/Fuzz/blob_corpus
//   build-fuzz/tests/Runtime/ShaderValues/velto_flattened_sheet_fuzzer tests/Runtime/ShaderValues/Fuzz/sheet_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/ShaderValues/Fuzz/ShaderValuesFuzzEntries.h"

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
