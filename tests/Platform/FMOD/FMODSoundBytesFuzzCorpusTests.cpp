/*
 * Replays the kept corpus inputs through FuzzSoundBytes, the consistency check for decoded sounds.
 */
#include <gtest/gtest.h>

#include "tests/Platform/FMOD/Fuzz/SoundBytesFuzzEntry.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(SoundBytesFuzzCorpus, EveryKeptInputReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_SOUND_FUZZ_CORPUS, &FuzzSoundBytes);
}
