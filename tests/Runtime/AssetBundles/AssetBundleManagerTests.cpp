/*
 * Exercises the bundle registry: finding bundles by name and by level, and expanding preload lists
 * through the bundles a scene depends on. The tests register bundles made by NewBundle and
 * describe stored objects in the fake persistence, whose class, file index and path id decide the
 * order of the expanded list. Most work is done on the fixture's own manager; the scene-load test
 * uses the start-up manager, because the installed expansion goes through that one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/AssetBundles/AssetBundleTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Copies into a standard vector so that the lists can be compared and printed by the test macros.
std::vector<int32_t> Ids(const dynamic_array<int32_t>& ids) { return std::vector<int32_t>(ids.begin(), ids.end()); }
dynamic_array<int32_t> MakeIds(std::initializer_list<int32_t> values) {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  for (int32_t v : values) ids.push_back(v);
  return ids;
}

class BundleRegistry : public ::testing::Test {
 protected:
  // The reference stays valid while more bundles are added, since the vector holds pointers and
  // moves only those when it grows.
  AssetBundle& NewBundle(const char* name) {
    bundles.emplace_back(std::make_unique<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
    bundles.back()->m_AssetBundleName.Assign(name);
    return *bundles.back();
  }
  // Separate from the manager that GetAssetBundleManager returns, so registrations made here do
  // not show up there.
  AssetBundleManager manager;
  FakePersistence persistence;
  std::vector<std::unique_ptr<AssetBundle>> bundles;
};
}  // namespace

TEST_F(BundleRegistry, StartUpMakesTheManager) { EXPECT_NE(GetAssetBundleManager(), nullptr); }

TEST_F(BundleRegistry, NamesMapToTheLastRegistrationAndLevelsToTheFirst) {
  AssetBundle& first = NewBundle("maps");
  AssetBundle& second = NewBundle("maps");
  for (AssetBundle* b : {&first, &second}) {
    // The level name is taken from the scene's asset path without folder and extension, so
    // "Assets/Scenes/Arena.scene" is found as "Arena".
    b->m_IsStreamedSceneAssetBundle = true;
    AddAsset(*b, "Assets/Scenes/Arena.scene", 0, {});
  }
  LogCapture log;
  manager.RegisterBundle(first);
  manager.RegisterBundle(second);
  EXPECT_EQ(manager.FindBundleByName("maps"), &second);
  EXPECT_EQ(manager.FindBundleForLevel("Arena"), &first);
  // Only the second registration meets a taken level. It is reported once and the first bundle
  // keeps the level.
  EXPECT_EQ(log.Count("Level 'Arena' is already registered with another AssetBundle"), 1u);

  manager.UnregisterBundle(second);
  EXPECT_EQ(manager.FindBundleByName("maps"), nullptr);  // the name goes, whoever it mapped to
  EXPECT_EQ(manager.FindBundleForLevel("Arena"), &first);
  manager.UnregisterBundle(first);
  EXPECT_EQ(manager.FindBundleForLevel("Arena"), nullptr);

  // A bundle with an empty name can be registered but is not reachable through the name lookup.
  AssetBundle& unnamed = NewBundle("");
  manager.RegisterBundle(unnamed);
  EXPECT_EQ(manager.FindBundleByName(""), nullptr);
  EXPECT_TRUE(GetStreamedSceneLevelNames(unnamed).empty());
}

TEST_F(BundleRegistry, WithoutDependenciesTheListIsOnlyOrdered) {
  // The values are class id, file index and path id. Id 99 is left out on purpose, and class 115
  // is the one treated as a script.
  persistence.objects = {{10, {21, 1, 5}}, {12, {115, 3, 9}}, {14, {21, 0, 7}}, {16, {21, 1, 2}}};
  dynamic_array<int32_t> ids = MakeIds({10, 14, 99, 16, 12, 10});
  manager.ExpandPreloadList(nullptr, {}, 0, ids);
  // Script first; then the unknown id (file -1); then file 0, file 1 by path id.
  EXPECT_EQ(Ids(ids), (std::vector<int32_t>{12, 99, 14, 16, 10, 10}));

  dynamic_array<int32_t> scripts = MakeIds({10, 14, 12});
  manager.ExpandPreloadList(nullptr, {}, AssetBundleManager::kPreloadScriptsOnly, scripts);
  EXPECT_EQ(Ids(scripts), (std::vector<int32_t>{12}));

  dynamic_array<int32_t> none(kMemTempAlloc);
  // An empty list stays empty even when a dependency is named that no bundle answers to.
  manager.ExpandPreloadList(nullptr, {CoreString("x")}, 0, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(BundleRegistry, SceneLoadsExpandThroughTheStartUpManagerOnceInstalled) {
  // The expansion is a process-wide hook that must be empty at the start, which is why the test
  // uninstalls it at the end.
  EXPECT_EQ(GetPreloadListExpansion(), nullptr);
  InstallAssetBundlePreloadExpansion();
  IPreloadListExpansion* expansion = GetPreloadListExpansion();
  ASSERT_NE(expansion, nullptr);
  AssetBundle& a = NewBundle("a");
  AddAsset(a, "x/hundred.prefab", 100, {102});
  GetAssetBundleManager()->RegisterBundle(a);
  persistence.objects = {{100, {21, 1, 4}}, {102, {21, 0, 8}}, {104, {115, 1, 1}}};

  dynamic_array<int32_t> ids = MakeIds({100, 104});
  expansion->ExpandPreloadList({CoreString("a")}, ids);
  // Scripts kept (mode 0) and first, then file by file.
  EXPECT_EQ(Ids(ids), (std::vector<int32_t>{104, 102, 100}));

  // The start-up manager outlives this test, so the bundle has to be taken out before the fixture
  // destroys it.
  GetAssetBundleManager()->UnregisterBundle(a);
  UninstallAssetBundlePreloadExpansion();
  EXPECT_EQ(GetPreloadListExpansion(), nullptr);
}

TEST_F(BundleRegistry, ExpansionFollowsEachBundlesOwnDependenciesAndStopsAtLoadedObjects) {
  // Scene depends on "a". Asset 100 of "a" preloads 102 and 104; 104 lives in "b" (a
  // dependency of "a", not of the scene) and preloads 106. "c" lists 102 but nobody depends on
  // it. The live object's own preloads are not followed.
  AssetBundle& live = NewBundle("");
  // The instance id makes this a live object, which is the case where expansion must stop.
  live.AssignNewInstanceID();
  int32_t liveID = live.GetInstanceID();
  ASSERT_NE(liveID, 0);
  AssetBundle& a = NewBundle("a");
  AssetBundle& b = NewBundle("b");
  AssetBundle& c = NewBundle("c");
  a.m_Dependencies.resize(1);
  a.m_Dependencies[0].Assign("b");
  AddAsset(a, "x/hundred.prefab", 100, {102, 104});
  AddAsset(b, "y/four.asset", 104, {106});
  AddAsset(c, "z/two.asset", 102, {108});
  AddAsset(a, "x/live.asset", liveID, {110});
  for (AssetBundle* bundle : {&a, &b, &c}) manager.RegisterBundle(*bundle);
  // All objects share file 0 and use their own id as path id, so the persistent ones sort by id.
  for (int32_t id = 100; id <= 110; id += 2) persistence.objects[id] = {21, 0, id};

  dynamic_array<int32_t> ids = MakeIds({100, liveID});
  manager.ExpandPreloadList(nullptr, {CoreString("missing"), CoreString("a")}, 0, ids);
  // The live id is not persistent: file -1 sorts first.
  EXPECT_EQ(Ids(ids), (std::vector<int32_t>{liveID, 100, 102, 104, 106}));
  // Taking an object out of the registry is done under the object lock.
  MutexLock lock(GetObjectLock());
  live.UnregisterAndCleanup();
}

TEST_F(BundleRegistry, RegistrationDuringExpansionIsSafe) {
  AssetBundle& a = NewBundle("a");
  // Builds a chain in which each asset preloads the next: 200 leads to 202 and so on up to 398,
  // which leads to 400.
  for (int32_t id = 200; id < 400; id += 2) AddAsset(a, ("k/" + std::to_string(id)).c_str(), id, {id + 2});
  manager.RegisterBundle(a);
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop.load()) {
      // The first bundle made in this test, so the thread removes and adds the very bundle being
      // expanded.
      AssetBundle& extra = *bundles[0];
      manager.UnregisterBundle(extra);
      manager.RegisterBundle(extra);
    }
  });
  for (int i = 0; i < 50; ++i) {
    dynamic_array<int32_t> ids = MakeIds({200});
    manager.ExpandPreloadList(nullptr, {CoreString("a")}, 0, ids);
    // Either the bundle was absent and 200 stands alone, or the full chain of 101 ids was
    // followed. A size in between would mean that the bundle went away halfway through an
    // expansion.
    EXPECT_TRUE(ids.size() == 1 || ids.size() == 101) << ids.size();
  }
  // The thread must have ended before the fixture destroys the manager and the bundle it works on.
  stop = true;
  other.join();
}
