// libFuzzer target over the mixer constant reader. Built with -DVELTO_FUZZ=ON and clang; run on
// the corpus folder beside this file:
//   build-fuzz/tests/Runtime/Audio/velto_mixer_constant_fuzzer tests/Runtime/Audio/Fuzz/mixer_corpus
#include <cstdlib>

#include "tests/Runtime/Audio/Fuzz/MixerConstantFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzMixerConstant(data, size)) std::abort();
  return 0;
}
