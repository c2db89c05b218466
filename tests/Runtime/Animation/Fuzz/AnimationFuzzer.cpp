// libFuzzer target over one of the animation runtime's readers of asset data, chosen at build
// time (VELTO_FUZZ_ENTRY: FuzzClipSampling or FuzzKinevraBlobWalk). Built with -DVELTO_FUZZ=ON and
// clang; run each on its corpus folder beside this file:
//   build-fuzz/tests/Runtime/Animation/velto_clip_sampling_fuzzer tests/Runtime/Animation/Fuzz/clip_corpus
//   build-fuzz/tests/Runtime/Animation/velto_kinevra_blob_walk_fuzzer tests/Runtime/Animation/Fuzz/blob_walk_corpus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Animation/Fuzz/AnimationFuzzEntries.h"

static int SilentConsole(int, const char*, va_list) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kinevra::fuzz::VELTO_FUZZ_ENTRY(data, size)) std::abort();
  return 0;
}
