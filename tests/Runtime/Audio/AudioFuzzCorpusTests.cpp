/*
 * Replays the stored fuzz inputs through the audio curve and mixer constant fuzz entries, so that
 * each kept input runs as an ordinary test.
 */
#include <gtest/gtest.h>

#include "tests/Runtime/Audio/Fuzz/AudioCurveFuzzEntry.h"
#include "tests/Runtime/Audio/Fuzz/MixerConstantFuzzEntry.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(AudioCurveFuzzCorpus, EveryKeptInputStaysInRange) {
  ReplayFuzzCorpus(VELTO_AUDIO_CURVE_FUZZ_CORPUS, &FuzzAudioCurve);
}
TEST(MixerConstantFuzzCorpus, EveryKeptBlockIsRefusedOrNamesOnlyWhatExists) {
  ReplayFuzzCorpus(VELTO_MIXER_CONSTANT_FUZZ_CORPUS, &FuzzMixerConstant);
}
