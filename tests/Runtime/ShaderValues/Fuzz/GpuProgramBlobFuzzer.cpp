// libFuzzer target over the compiled GPU-program blob entry reader. Built with -DVELTO_FUZZ=ON
// and clang; run it on the corpus folder beside this file:
//   build-fuzz/tests/Runtime/ShaderValues/velto_gpuprogram_blob_fuzzer tests/Runtime/ShaderValues/Fuzz/blob_corpus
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
  if (!FuzzGpuProgramBlobEntry(data, size)) std::abort();
  return 0;
}
