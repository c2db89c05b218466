/*
 * Checks which assets a collection unloads and how the deletions travel through the batch-delete
 * thread. The tests build small reference graphs, note the instance ids, collect, and then ask by
 * id what is still live, since pointers to deleted objects can't be used. Assets survive through
 * scene components, hide flag 32 or a root callback. The thread is shared state: the fixture
 * starts it, and a test that stops it starts it again before TearDown.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Files/BatchDelete.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Files/UnloadUnusedAssets.h"
#include "Runtime/Objects/UnusedAssetMarker.h"
#include "tests/Runtime/Files/PreloadTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/ReferenceTestClasses.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class UnloadUnusedAssetsTest : public HierarchyTest {
 protected:
  void SetUp() override {
    // Set-up registers the reference classes, then runs the base set-up, and starts the thread
    // last; TearDown stops the thread before the base fixture cleans up.
    RegisterReferenceTestClasses();
    HierarchyTest::SetUp();
    CreateBatchDeleteThread();
  }
  void TearDown() override {
    StopBatchDeleteThread();
    HierarchyTest::TearDown();
  }

  // The new asset belongs to no GameObject, so by itself nothing keeps it through a collection.
  RefAsset* NewAsset(Object* reference = nullptr) {
    auto* asset =
        static_cast<RefAsset*>(CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->m_Ref = reference;
    return asset;
  }
  // The component sits on a scene GameObject, which makes its target reachable for as long as that
  // GameObject exists.
  RefHolder* NewHolder(Object* target) {
    GameObject* gameObject = Make("holder");
    auto* holder = static_cast<RefHolder*>(AddComponentByClass(*gameObject, RefHolder::kClassID, nullptr, nullptr));
    holder->m_Target = target;
    return holder;
  }
  /// Runs a collection; the batch thread has deleted everything once it is stopped.
  UnloadUnusedAssetsResult Collect() {
    UnloadUnusedAssetsResult result = UnloadUnusedAssets(false);
    // Stopping waits for the queued deletions, so callers can check liveness at once; the restart
    // leaves the thread ready for the next collection.
    StopBatchDeleteThread();
    CreateBatchDeleteThread();
    return result;
  }
  static bool Live(int32_t id) { return InstanceIDToObjectIfLive(id) != nullptr; }
};

TEST_F(UnloadUnusedAssetsTest, AssetsReachedFromSceneComponentsSurviveAndTheRestIsUnloaded) {
  RefAsset* leaf = NewAsset();
  RefAsset* used = NewAsset(leaf);
  RefAsset* unused = NewAsset();
  RefAsset* unusedChain = NewAsset(unused);
  RefHolder* holder = NewHolder(used);
  const int32_t ids[] = {leaf->GetInstanceID(), used->GetInstanceID(), unused->GetInstanceID(),
                         unusedChain->GetInstanceID()};

  LogCapture log;
  UnloadUnusedAssetsResult result = Collect();
  // The holder reaches used, and used reaches leaf, so both stay. The chain unusedChain to unused
  // starts at no root, which gives 2 deletions.
  EXPECT_EQ(result.deleted, 2);
  EXPECT_TRUE(Live(ids[0])) << "reached through another asset";
  EXPECT_TRUE(Live(ids[1]));
  EXPECT_FALSE(Live(ids[2])) << "referenced only by an unused asset";
  EXPECT_FALSE(Live(ids[3]));
  EXPECT_TRUE(log.Contains("\nUnloading 2 unused Assets to reduce memory usage. Loaded Objects now: "));
  EXPECT_TRUE(log.Contains("Total: "));

  // With the holder gone, used and leaf lose their only path from the scene, so the second
  // collection deletes those two.
  DestroyObjectChecked(&holder->GetGameObject(), 0);
  result = Collect();
  EXPECT_EQ(result.deleted, 2);
  EXPECT_FALSE(Live(ids[0]));
  EXPECT_FALSE(Live(ids[1]));
}

TEST_F(UnloadUnusedAssetsTest, HideFlag32KeepsAnAssetAndWhatItReferences) {
  RefAsset* leaf = NewAsset();
  RefAsset* kept = NewAsset(leaf);
  kept->SetHideFlags(32);
  const int32_t leafID = leaf->GetInstanceID();
  const int32_t keptID = kept->GetInstanceID();
  EXPECT_EQ(Collect().deleted, 0);
  EXPECT_TRUE(Live(leafID));
  EXPECT_TRUE(Live(keptID));
}

TEST_F(UnloadUnusedAssetsTest, SceneGameObjectsAndTransformsAreNeverCollected) {
  GameObject* lonely = Make("lonely");
  GameObject* child = Make("child");
  child->GetTransform()->SetParent(lonely->GetTransform());
  LogCapture log;
  UnloadUnusedAssetsResult result = Collect();
  EXPECT_EQ(result.deleted, 0);
  EXPECT_TRUE(Live(lonely->GetInstanceID()));
  EXPECT_TRUE(Live(child->GetTransform()->GetInstanceID()));
  EXPECT_TRUE(log.Contains("Unloading 0 unused Assets"));
}

TEST_F(UnloadUnusedAssetsTest, RootCallbacksMarkWhatOtherModulesKeep) {
  // A static needs no capture, and a lambda without captures converts to a plain function pointer.
  static int32_t keptID = 0;
  RefAsset* kept = NewAsset();
  keptID = kept->GetInstanceID();
  auto mark = [](UnusedAssetMarker& marker) { marker.MarkInstanceID(keptID); };
  GetEngineCallbackLists().unusedAssetRoots.Register(mark);
  EXPECT_EQ(Collect().deleted, 0);
  GetEngineCallbackLists().unusedAssetRoots.Unregister(mark);
  EXPECT_TRUE(Live(keptID));
  // The count of 1 shows that the callback alone had kept the asset.
  EXPECT_EQ(Collect().deleted, 1);
}

// Objects that appear while marking were never scanned; deleting now could free an asset that
// only they reference, so the sweep is skipped.
TEST_F(UnloadUnusedAssetsTest, ObjectsLoadedDuringMarkingSkipTheSweep) {
  static RefAsset* target = nullptr;
  static RefAsset* late = nullptr;
  target = NewAsset();
  const int32_t targetID = target->GetInstanceID();
  auto load = [](UnusedAssetMarker&) {
    late = static_cast<RefAsset*>(CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    late->m_Ref = target;
    // The flag makes the late object a root for the next collection, which then reaches target
    // through it.
    late->SetHideFlags(32);
  };
  GetEngineCallbackLists().unusedAssetRoots.Register(load);
  LogCapture log;
  UnloadUnusedAssetsResult result = Collect();
  // Left registered, the callback would create another object during the second collection and its
  // sweep would be skipped too.
  GetEngineCallbackLists().unusedAssetRoots.Unregister(load);
  EXPECT_TRUE(result.sweepSkipped);
  EXPECT_EQ(result.deleted, 0);
  EXPECT_TRUE(Live(targetID));
  EXPECT_TRUE(log.Contains(
      "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
  EXPECT_EQ(Collect().deleted, 0) << "the next collection scans the new object and keeps its target";
}

TEST_F(UnloadUnusedAssetsTest, LargeUnloadsTravelInSeveralBatches) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 600; ++i) ids.push_back(NewAsset()->GetInstanceID());
  EXPECT_EQ(Collect().deleted, 600);
  for (int32_t id : ids) ASSERT_FALSE(Live(id));
}

TEST_F(UnloadUnusedAssetsTest, BatchesSkipIdsThatAreNoLongerLive) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(NewAsset()->GetInstanceID());
  // The list becomes two live ids, one unknown id, three live ids and a final 0: seven entries, of
  // which five name objects.
  ids.insert(ids.begin() + 2, -999998);
  ids.push_back(0);
  DeleteObjectsBatched(ids.data(), int32_t(ids.size()));
  // The ids must already be dead when the call returns; the thread hasn't been stopped here.
  for (int32_t id : ids) EXPECT_FALSE(Live(id));
  // Without the thread the same deletion happens on the caller's thread.
  StopBatchDeleteThread();
  int32_t id = NewAsset()->GetInstanceID();
  DeleteObjectsBatched(&id, 1);
  EXPECT_FALSE(Live(id));
  CreateBatchDeleteThread();
}

TEST_F(UnloadUnusedAssetsTest, HierarchiesAreDestroyedThroughTheDeletionThreadWhileItRuns) {
  ASSERT_NE(GetBatchDestroyHook(), nullptr) << "starting the thread installs the hierarchy hook";
  // 200 GameObjects with a Transform and a holder each: 600 objects, three batches.
  std::vector<int32_t> ids;
  GameObject* root = nullptr;
  for (int i = 0; i < 200; ++i) {
    RefHolder* holder = NewHolder(nullptr);
    GameObject* gameObject = holder->GetGameObjectPtr();
    for (Object* object : {static_cast<Object*>(holder), static_cast<Object*>(gameObject->GetTransform()),
                           static_cast<Object*>(gameObject)})
      ids.push_back(object->GetInstanceID());
    // The first GameObject becomes the root and the other 199 its direct children, so destroying
    // the root takes all 600 objects with it.
    if (root) {
      gameObject->GetTransform()->SetParent(root->GetTransform(), 0);
    } else {
      root = gameObject;
    }
  }
  DestroyObjectChecked(root, false);
  for (int32_t id : ids) ASSERT_FALSE(Live(id));
  StopBatchDeleteThread();
  // Stopping the thread also removes the hook, so hierarchy destruction doesn't go through a
  // thread that has ended.
  EXPECT_EQ(GetBatchDestroyHook(), nullptr);
  CreateBatchDeleteThread();
}

// Lists the names of this process's threads from the proc file system. A thread that ends between
// the directory read and the open yields no line and is skipped. The ".." entry resolves to the
// process's own comm file, so that name can appear twice.
std::vector<std::string> KernelThreadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Linux keeps at most 15 characters of a thread name, so the 18 of "BatchDeleteObjects" are cut to
// "BatchDeleteObje", while the engine's own copy stays whole.
TEST_F(UnloadUnusedAssetsTest, TheDeletionThreadKeepsItsNameAndTheKernelGetsTheCutForm) {
  ASSERT_TRUE(IsBatchDeleteThreadRunning());
  EXPECT_STREQ(GetBatchDeleteThreadName(), "BatchDeleteObjects");
  // The thread names itself when it starts: give it a round trip through the ring first.
  int32_t id = NewAsset()->GetInstanceID();
  DeleteObjectsBatched(&id, 1);
  StopBatchDeleteThread();
  CreateBatchDeleteThread();
  id = NewAsset()->GetInstanceID();
  DeleteObjectsBatched(&id, 1);
  bool found = false;
  // The new thread may not have set its name yet, so the list is read up to 1000 times, stopping
  // after the first pass that finds it.
  for (int attempt = 0; attempt < 1000 && !found; ++attempt)
    for (const std::string& name : KernelThreadNames()) found = found || name == "BatchDeleteObje";
  EXPECT_TRUE(found);
}

TEST_F(UnloadUnusedAssetsTest, TheOperationCollectsOnTheMainThreadWhileTheLoaderWaits) {
  int32_t id = NewAsset()->GetInstanceID();
  FakeTime::Install(GetPreloadManager());
  UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true);
  EXPECT_FALSE(operation->CanPerformWhileIntegrating());
  EXPECT_TRUE(operation->IncludesManagedObjects());
  GetPreloadManager().WaitForAllOperations();
  EXPECT_TRUE(operation->IsDone());
  EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
  // The operation is read after the wait, so the test gives up its reference only here, before the
  // preload manager is destroyed.
  operation->Release();
  DestroyPreloadManager();
  // As in Collect, stopping the thread completes the deletions before liveness is checked.
  StopBatchDeleteThread();
  EXPECT_FALSE(Live(id));
  CreateBatchDeleteThread();
}

}  // namespace
