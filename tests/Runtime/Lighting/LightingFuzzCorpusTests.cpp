// Every input kept for the light and render-settings reads, replayed as a regression test
// (older stored versions included).
#include <gtest/gtest.h>

#include "tests/Runtime/Lighting/Fuzz/LightingFuzzEntries.h"
#include "tests/Runtime/Lighting/LightingTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {

using LightingFuzzCorpus = LightingTest;

TEST_F(LightingFuzzCorpus, EveryKeptLightReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_LIGHT_FUZZ_CORPUS, &FuzzLightRead);
}

TEST_F(LightingFuzzCorpus, EveryKeptRenderSettingsReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_RENDER_SETTINGS_FUZZ_CORPUS, &FuzzRenderSettingsRead);
}

}  // namespace
