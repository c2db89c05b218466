// The radiosity data store: a load pass of systems and probe sets, a system kept only when
// all its files loaded, unwanted data dropped, and the working set made on first use.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

// Each test gets its own folder and its own allocator, whose live count shows what the store still
// holds. Members are destroyed in reverse order, so store goes before the allocator it was used
// with.
class RadiosityDataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateFileSystem();
    previous = Geo::GetMemoryAllocator();
    // Swapped in before the first load, so that the Geo memory taken during the test is counted by
    // this allocator and not by the one installed before.
    Geo::SetMemoryAllocator(&allocator);
    folder = ProcessTempDir() + "/store-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run may have left under the same test name, so a load can only find
    // files this test wrote.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The store is emptied first, since a test may end with data still loaded. Only then can the
    // live count be expected to be 0, and only then can the previous allocator come back: blocks
    // must be given back while the allocator they came from is still installed.
    store.RemoveAll();
    EXPECT_EQ(allocator.GetLiveCount(), 0);
    Geo::SetMemoryAllocator(previous);
    DestroyFileSystem();
  }
  /// The pass the scene sync drives: load what is wanted and not held, commit, unload.
  void LoadPass(Hash128Set& systems, Hash128Set& probeSets) {
    // The lookup skips systems already held, so a second pass with the same set reads no file.
    // Load results are ignored here; a failure shows up as a hash missing from the store
    // afterwards.
    for (const Hash128& hash : systems.Elements())
      if (!store.FindSystemData(hash)) store.LoadSystemData(folder.c_str(), hash);
    for (const Hash128& hash : probeSets.Elements())
      if (!store.FindProbeSetData(hash)) store.LoadProbeSetData(folder.c_str(), hash);
    // The commit comes before the unloading, so that what was just loaded has left the pending set
    // by the time unwanted data is dropped.
    store.CommitPendingData();
    store.UnloadUnwantedSystems(systems);
    store.UnloadUnwantedProbeSets(probeSets);
  }
  Geo::AnsiAllocator allocator;
  Geo::IGeoMemory* previous = nullptr;
  std::string folder;
  RadiosityDataManager store;
};

TEST_F(RadiosityDataStoreTest, LoadPassKeepsWantedDataAndDropsTheRest) {
  const auto a = gidata::MakeSystemFixture(1), b = gidata::MakeSystemFixture(2);
  const auto p = gidata::MakeProbeSetFixture(3);
  // The calls are chained with &&, so writing stops at the first fixture that fails and the test
  // ends before any load.
  ASSERT_TRUE(gidata::WriteSystem(folder, a) && gidata::WriteSystem(folder, b) && gidata::WriteProbeSet(folder, p));
  Hash128Set systems, probeSets;
  systems.Append(ToHash(a.id));
  systems.Append(ToHash(b.id));
  probeSets.Append(ToHash(p.id));
  LoadPass(systems, probeSets);
  // Equality in both directions: each wanted system was loaded, and nothing else was.
  EXPECT_TRUE(store.GetLoadedSystems().Equals(systems));
  EXPECT_TRUE(store.GetLoadedProbeSets().Equals(probeSets));
  EXPECT_EQ(store.GetPendingSystems().size(), 0u);
  RadiosityData* data = store.FindSystemData(ToHash(a.id));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->inputWorkspace && data->visibilityData && data->radSystemCore && data->materialData &&
              data->rgbxTexture && data->chartMap);
  ProbeSetData* probes = store.FindProbeSetData(ToHash(p.id));
  ASSERT_NE(probes, nullptr);
  EXPECT_EQ(probes->positions->positions.size(), 4u);

  // The same wanted sets again: nothing loads, nothing goes.
  const int64_t live = allocator.GetLiveCount();
  // An unchanged live count alone could hide a release followed by a new load, so the pointer for
  // a is compared as well.
  LoadPass(systems, probeSets);
  EXPECT_EQ(allocator.GetLiveCount(), live);
  EXPECT_EQ(store.FindSystemData(ToHash(a.id)), data);

  // b is no longer wanted.
  systems.Remove(ToHash(b.id));
  // An empty wanted set means that no probe set is wanted, so p goes in the same pass as b.
  Hash128Set none;
  LoadPass(systems, none);
  EXPECT_EQ(store.FindSystemData(ToHash(b.id)), nullptr);
  EXPECT_EQ(store.FindProbeSetData(ToHash(p.id)), nullptr);
  EXPECT_TRUE(store.GetLoadedSystems().Equals(systems));
  // The record of b is gone too, not just its data: of the two systems only a is left.
  EXPECT_EQ(store.GetSystemRecordCount(), 1u);
}

TEST_F(RadiosityDataStoreTest, SystemIsDroppedWholeWhenAnyOfItsFilesFails) {
  // Each case spoils one file of an otherwise complete system, so the failure can come only from
  // that file.
  const struct {
    gidata::Kind kind;
    gidata::Damage damage;
  } cases[] = {{gidata::Kind::kInputWorkspace, gidata::Damage::kWrongVersion},
               {gidata::Kind::kVisibility, gidata::Damage::kTruncated},
               {gidata::Kind::kMaterialData, gidata::Damage::kTruncated},
               {gidata::Kind::kSystemCore, gidata::Damage::kWrongVersion},
               {gidata::Kind::kRGBXTexture, gidata::Damage::kTruncated},
               {gidata::Kind::kChartMap, gidata::Damage::kTruncated}};
  // A new seed for each case, 10 to 15, gives each system its own fixture, so a case does not rest
  // on files or records of the one before.
  uint32_t seed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(gidata::KindExtension(c.kind));
    const auto fixture = gidata::MakeSystemFixture(seed++);
    ASSERT_TRUE(gidata::WriteSystem(folder, fixture, c.kind, c.damage));
    LogCapture log;
    EXPECT_FALSE(store.LoadSystemData(folder.c_str(), ToHash(fixture.id)));
    EXPECT_EQ(store.FindSystemData(ToHash(fixture.id)), nullptr);
    // A hash left in the pending set could be committed later as if its load had worked.
    EXPECT_FALSE(store.GetPendingSystems().Contains(ToHash(fixture.id)));
    // The capture lives for one case, so the count starts afresh: one bad file gives exactly one
    // message.
    EXPECT_EQ(log.Count("Failed reading from"), 1u);
  }
  // Nothing was removed by hand, so 0 means each failed load gave back the files it had already
  // read.
  EXPECT_EQ(allocator.GetLiveCount(), 0);
  // A probe set whose positions fail is dropped too.
  const auto p = gidata::MakeProbeSetFixture(4);
  ASSERT_TRUE(gidata::WriteProbeSet(folder, p, gidata::Kind::kProbePositions, gidata::Damage::kTruncated));
  LogCapture log;
  EXPECT_FALSE(store.LoadProbeSetData(folder.c_str(), ToHash(p.id)));
  EXPECT_EQ(store.FindProbeSetData(ToHash(p.id)), nullptr);
  EXPECT_EQ(allocator.GetLiveCount(), 0);
}

TEST_F(RadiosityDataStoreTest, WorkingSetIsMadeOnFirstUseAndNeedsCoreMaterialAndWorkspace) {
  const auto fixture = gidata::MakeSystemFixture(20, 6, 2);
  ASSERT_TRUE(gidata::WriteSystem(folder, fixture));
  const Hash128 hash = ToHash(fixture.id);
  // Loads one file only, with no commit after it, yet the record can be found at once.
  ASSERT_TRUE(store.LoadSystemInputWorkspace(folder.c_str(), hash));
  RadiosityData* data = store.FindSystemData(hash);
  ASSERT_NE(data, nullptr);
  // Peek reports what exists and makes nothing, while Get makes the working set if it can. The
  // null from Get below is not final: the same call succeeds once the core and material data are
  // there.
  EXPECT_EQ(data->PeekAlbedoTextureData(), nullptr);
  EXPECT_EQ(data->GetAlbedoTextureData(), nullptr);  // no core, no material data yet
  ASSERT_TRUE(store.LoadSystemMaterialData(folder.c_str(), hash));
  ASSERT_TRUE(store.LoadSystemCore(folder.c_str(), hash));
  int32_t width = 0, height = 0;
  ASSERT_TRUE(data->GetOutputSize(width, height));
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 2);
  uint8_t* albedo = data->GetAlbedoTextureData();
  ASSERT_NE(albedo, nullptr);
  // 6 x 2 texels of 4 bytes: all 48 bytes start at zero.
  for (int i = 0; i < width * height * 4; ++i) ASSERT_EQ(albedo[i], 0);
  EXPECT_EQ(data->PeekEmissiveTextureData(), data->GetEmissiveTextureData());
  ASSERT_NE(data->GetAlbedoBuffer(), nullptr);
  EXPECT_EQ(data->GetAlbedoBuffer()->pointCount, 3);
  EXPECT_NE(data->GetDynamicMaterialWorkspace(), nullptr);
  EXPECT_EQ(data->GetAlbedoTextureData(), albedo);  // made once
  store.RemoveSystemData(hash);
  EXPECT_EQ(store.FindSystemData(hash), nullptr);
  store.RemoveSystemData(hash);  // twice changes nothing
}

TEST_F(RadiosityDataStoreTest, FailedCoreLeavesNoRecordBehind) {
  const auto fixture = gidata::MakeSystemFixture(30);
  ASSERT_TRUE(gidata::WriteSystem(folder, fixture));
  // Only the core file is deleted, so the material load still works and makes a record for the
  // core load to fail on.
  std::filesystem::remove(folder + "/" + gidata::RelativePath(fixture.id, gidata::Kind::kSystemCore));
  LogCapture log;
  ASSERT_TRUE(store.LoadSystemMaterialData(folder.c_str(), ToHash(fixture.id)));
  EXPECT_FALSE(store.LoadSystemCore(folder.c_str(), ToHash(fixture.id)));
  // The failed core load took the whole record with it, including the material data loaded a
  // moment before, which is why the live count is back to 0.
  EXPECT_EQ(store.FindSystemData(ToHash(fixture.id)), nullptr);
  EXPECT_EQ(allocator.GetLiveCount(), 0);
}

}  // namespace
