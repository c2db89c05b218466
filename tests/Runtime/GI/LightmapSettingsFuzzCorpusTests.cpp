// Every input kept for the lightmap settings read, replayed as a regression test (older stored
// versions included), each read on through the GI frame update over a folder of two systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Runtime/Lighting/LightManager.h"
#include "tests/Runtime/GI/Fuzz/LightmapSettingsFuzzEntries.h"
#include "tests/Runtime/GI/GIModuleTest.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

class LightmapSettingsFuzzCorpus : public GIModuleTest {
 protected:
  void SetUp() override {
    GIModuleTest::SetUp();
    InitializeLightManager();
  }
  void AfterModuleRemade() override { CleanupLightManager(); }
};

TEST_F(LightmapSettingsFuzzCorpus, EveryKeptLightmapSettingsReadsAndUpdatesWithoutHarm) {
  LightmapSettingsFuzzGIData gi;
  gi.folder = ProcessTempDir() + "/gi-settings-fuzz";
  std::filesystem::remove_all(gi.folder);
  for (uint32_t seed = 0; seed < 2; ++seed) {
    const gidata::SystemFixture system = gidata::MakeSystemFixture(seed, 6, 5);
    ASSERT_TRUE(gidata::WriteSystem(gi.folder, system));
    gi.systems.push_back(ToHash(system.id));
  }
  ReplayFuzzCorpus(VELTO_LIGHTMAP_SETTINGS_FUZZ_CORPUS,
                   [&](const uint8_t* data, size_t size) { return FuzzLightmapSettingsRead(data, size, &gi); });
}

// Writes the seeds of atlas rectangles on and past the atlas's edges (offsets near the int32
// limit among them, which once wrapped the bounds test); run by hand when the stored form grows:
//   velto_gi_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteAtlasSeeds*'
TEST_F(LightmapSettingsFuzzCorpus, DISABLED_WriteAtlasSeeds) {
  const struct {
    const char* name;
    int32_t x, y;
  } seeds[] = {{"atlas-inside", 8, 0},
               {"atlas-x-near-int-limit", 0x7FFFFFFF, 0},
               {"atlas-y-near-int-limit", 0, 0x7FFFFFFC},
               {"atlas-both-near-int-limit", 0x7FFFFFFF, 0x7FFFFFFF},
               {"atlas-one-past-the-edge", 11, 0},
               {"atlas-negative", -1, -0x7FFFFFFF}};
  for (const auto& seed : seeds) {
    auto* settings = static_cast<LightmapSettings*>(
        CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->ResetToDefaults();
    settings->m_GISettings.m_EnableRealtimeLightmaps = true;
    EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 16;
    atlas.atlasHash = Hash128(0xa71a5, 1);
    mapping.m_SystemAtlases.push_back(atlas);
    for (int32_t i = 0; i < 2; ++i) {
      EnlightenSystemInformation system;
      system.atlasOffsetX = i == 0 ? 0 : seed.x;
      system.atlasOffsetY = i == 0 ? 0 : seed.y;
      mapping.m_Systems.push_back(system);
    }
    SerializedByteBuffer buffer(kMemTempAlloc);
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    settings->Transfer(transfer);
    transfer.GetCache().End();
    std::vector<uint8_t> bytes = TransferTest::ToVector(buffer);
    bytes.insert(bytes.begin(), uint8_t(6));  // the current stored version
    std::ofstream out(std::string(VELTO_LIGHTMAP_SETTINGS_FUZZ_CORPUS) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    DestroyObject(settings);
  }
}

}  // namespace
