// Every input kept for the lightmap settings read, replayed as a regression test (older stored
// versions included).
#include <gtest/gtest.h>

#include "tests/Runtime/GI/Fuzz/LightmapSettingsFuzzEntries.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {

using LightmapSettingsFuzzCorpus = HierarchyTest;

TEST_F(LightmapSettingsFuzzCorpus, EveryKeptLightmapSettingsReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_LIGHTMAP_SETTINGS_FUZZ_CORPUS, &FuzzLightmapSettingsRead);
}

}  // namespace
