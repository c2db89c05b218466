// libFuzzer target over an audio source's distance curves. Built with -DVELTO_FUZZ=ON and
// clang; run on the corpus folder beside this file:
//   build-fuzz/tests/Runtime/Audio/velto_audio_curve_fuzzer tests/Runtime/Audio/Fuzz/curve_corpus
#include <cstdlib>

#include "tests/Runtime/Audio/Fuzz/AudioCurveFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzAudioCurve(data, size)) std::abort();
  return 0;
}
