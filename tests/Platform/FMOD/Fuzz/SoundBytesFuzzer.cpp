// libFuzzer target over the sound byte reader. Built with -DVELTO_FUZZ=ON and clang; run on
// the corpus folder beside this file:
//   build-fuzz/tests/Platform/FMOD/velto_sound_bytes_fuzzer tests/Platform/FMOD/Fuzz/sound_corpus
#include <cstdlib>

#include "tests/Platform/FMOD/Fuzz/SoundBytesFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzSoundBytes(data, size)) std::abort();
  return 0;
}
