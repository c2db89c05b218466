// Sections: The fixture; Loading scenes; The player's hooks; Damaged and looping stored
// hierarchies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Files/LoadSceneOperation.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Files/UnloadUnusedAssets.h"
#include "Runtime/Objects/CloneObject.h"
#include "tests/Runtime/Files/PreloadTestSupport.h"
#include "tests/Runtime/Objects/SceneTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/SceneLoadingFolder.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

/// Writes the objects at path ids 1, 2, ... in order.
bool WriteFile(const std::string& path, std::initializer_list<Object*> objects,
               std::initializer_list<std::pair<Object*, std::pair<int32_t, int64_t>>> external = {},
               const char* externalPath = nullptr) {
  SerializedFileWriter writer;
  ObjectPlaces references;
  // The external file becomes file id 1 in the references; file id 0 means the file being written.
  if (externalPath) writer.AddExternal(externalPath);
  for (const auto& [object, place] : external) references.Map(*object, place.first, place.second);
  int64_t pathID = 1;
  // Path ids are given out to all objects before the first one is written, so that a reference to
  // an object later in the list, such as a parent's to its child, already has its place.
  for (Object* object : objects) references.Map(*object, 0, pathID++);
  pathID = 1;
  for (Object* object : objects) AddObjectRow(writer, pathID++, *object, references);
  return writer.WriteToFile(path);
}

/// A scene world with the persistent manager, the loading hooks and a scratch data folder that
/// holds "level0" and "sharedassets0.assets" as the serialized-file writer builds them.
class SceneLoadingTest : public SceneTest {
 protected:
  void SetUp() override {
    RegisterLoadingClasses();
    SceneTest::SetUp();
    ASSERT_TRUE(m_Files.Open());
    m_Initial = Scenes().CreateInitialScene();
  }
  void TearDown() override {
    // Loading stops first, then the scene world goes and the folder closes last, because an
    // operation still under way could use both the world's objects and the folder's files.
    m_Files.StopLoading();
    SceneTest::TearDown();
    m_Files.Close();
  }
  std::string Path(const char* name) const { return m_Files.Path(name); }

  /// Writes the two files from objects made here, then destroys those objects again.
  void WriteLevel(std::vector<CoreString> dependencies = {}) {
    auto* asset =
        static_cast<RefAsset*>(CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName("Stone");
    asset->m_Value = 5;
    auto* preload = static_cast<PreloadData*>(
        CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
    preload->m_Assets.push_back(PPtr<Object>(asset));
    preload->m_Dependencies = std::move(dependencies);
    const std::string sharedPath = Path("sharedassets0.assets");
    // The order fixes the path ids: the preload data is 1 and the asset 2. The level file written
    // below refers to the asset by that 2, so both places have to change together.
    ASSERT_TRUE(WriteFile(sharedPath, {preload, asset}));

    GameObject* root = Make("Root", {RefHolder::kClassID, RecorderComponent::kClassID});
    GameObject* child = Make("Child");
    child->GetTransform()->SetParent(root->GetTransform());
    auto* holder = static_cast<RefHolder*>(root->QueryComponentDerivedFrom(RefHolder::kClassID));
    holder->m_Target = asset;
    holder->m_Value = 9;
    auto* settings = static_cast<TestSceneSettings*>(
        CreateObjectFromClassID(TestSceneSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Path ids 1 to 7 in this order: Root, its transform, the holder, the recorder, Child, its
    // transform and the settings. The holder's target is mapped to file id 1, path id 2, which is
    // the asset in the shared file.
    ASSERT_TRUE(
        WriteFile(Path("level0"),
                  {root, root->GetTransform(), holder, root->QueryComponentDerivedFrom(RecorderComponent::kClassID),
                   child, child->GetTransform(), settings},
                  {{asset, {1, 2}}}, sharedPath.c_str()));

    // Destroying Root takes Child along. With the originals gone, an object found by name after a
    // load can only come from the file.
    DestroyObjectChecked(root, 0);
    DestroyObject(settings);
    DestroyObject(preload);
    DestroyObject(asset);
    // Making and destroying the originals may leave entries behind, and a test checks which entry
    // comes first after the load.
    Journal().clear();
  }

  // Starts loading the files made by WriteLevel. The scene pointer is filled in at once, while the
  // scene is still loading, and the caller has to release the returned operation.
  AsyncOperation* Load(int32_t mode, RuntimeScene** scene) {
    return Scenes().LoadSceneAsync(CoreString("Assets/level0.scene"), CoreString(Path("level0").c_str()),
                                   CoreString(Path("sharedassets0.assets").c_str()), Hash128(), 0, mode, false, scene);
  }
  /// Runs frames until the operation is done; returns how many frames that took.
  static int RunFrames(AsyncOperation& operation) {
    int frames = 0;
    // The bound turns a load that never completes into failed checks instead of a hang. An
    // operation that is already done gives 0 frames.
    while (!operation.IsDone() && frames < 1000000) {
      GetPreloadManager().UpdateFromMainThread();
      ++frames;
      // Gives the loading thread a chance to run, since the frames themselves do not wait for it.
      std::this_thread::yield();
    }
    return frames;
  }
  // Searches the GameObjects by name without regard to their scene, and returns the first match or
  // null. Leftovers of an earlier scene are found too, which is how the tests notice them.
  static GameObject* FindGameObject(const char* name) {
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfClass(kGameObjectClassID, objects, false);
    for (Object* object : objects)
      if (std::string(object->GetName()) == name) return static_cast<GameObject*>(object);
    return nullptr;
  }

  SceneLoadingFolder m_Files;
  // The scene that is active before any load; additive loads are expected to leave it active.
  RuntimeScene* m_Initial = nullptr;
};

// --- Loading scenes ------------------------------------------------------------------------------

TEST_F(SceneLoadingTest, TheFirstSceneLoadsOnTheLoadingThreadAndActivatesWithItsManagers) {
  WriteLevel();
  // Belongs to the initial scene and has to vanish together with it.
  Make("Old");
  RuntimeScene* scene = nullptr;
  LogCapture log;
  // The unloaded-scenes listeners run before the unload time is printed.
  auto unloaded = [] { PrintLog("scenes unloaded\n"); };
  GetEngineCallbackLists().didUnloadScenes.Register(unloaded);
  AsyncOperation* operation = Load(kSceneLoadFirstScene, &scene);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(scene->GetLoadState(), kSceneLoading);
  const int frames = RunFrames(*operation);
  EXPECT_GE(frames, 2) << "activation comes one step after everything was integrated";
  EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
  operation->Release();

  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  EXPECT_EQ(Scenes().GetActiveScene(), scene);
  EXPECT_EQ(Scenes().GetSceneCount(), 1u) << "the initial scene was replaced";
  EXPECT_EQ(FindGameObject("Old"), nullptr);
  EXPECT_TRUE(log.Contains("UnloadTime: "));
  // Also fails when the listener's text is missing, because find then returns npos, which is
  // larger than any position.
  EXPECT_LT(log.Text().find("scenes unloaded"), log.Text().find("UnloadTime: "));
  GetEngineCallbackLists().didUnloadScenes.Unregister(unloaded);

  GameObject* root = FindGameObject("Root");
  GameObject* child = FindGameObject("Child");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetTransform()->GetParent(), root->GetTransform());
  EXPECT_EQ(RootsOf(*scene), std::vector<Transform*>{root->GetTransform()});
  auto* holder = static_cast<RefHolder*>(root->QueryComponentDerivedFrom(RefHolder::kClassID));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_Value, 9);
  // The reference crosses files: the holder comes from level0 and its target from
  // sharedassets0.assets, so this also shows that the external file id was resolved.
  auto* asset = dynamic_cast<RefAsset*>(holder->m_Target.Dereference());
  ASSERT_NE(asset, nullptr);
  EXPECT_STREQ(asset->GetName(), "Stone");
  EXPECT_EQ(asset->m_Value, 5);

  // The settings object stored in level0 has to be the one in the manager slot, and the scene has
  // to name the same object by its instance id.
  auto* settings = dynamic_cast<TestSceneSettings*>(GetManagerBySlot(kTestManagerSlot));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(scene->GetSceneManagerID(1), settings->GetInstanceID());
  // Searching backwards from position 0 can match nowhere but at the start, so this is a test for
  // the journal's first entry.
  EXPECT_EQ(JournalText().rfind("settings.Awake3", 0), 0u) << "managers wake first: " << JournalText();
  EXPECT_NE(JournalText().find("R.Awake3"), std::string::npos);
}

TEST_F(SceneLoadingTest, ASynchronousFirstSceneLoadIsCompleteWhenItReturns) {
  WriteLevel();
  FakeTime::Install(GetPreloadManager());  // the wait polls through the fake sleep
  RuntimeScene* scene =
      Scenes().LoadSceneSync(CoreString("Assets/level0.scene"), CoreString(Path("level0").c_str()),
                             CoreString(Path("sharedassets0.assets").c_str()), Hash128(), 0, kSceneLoadFirstScene);
  // No frame is run by the test: the call itself has waited for the loading thread and activated
  // the scene before returning.
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  EXPECT_EQ(Scenes().GetActiveScene(), scene);
  EXPECT_NE(FindGameObject("Root"), nullptr);
  EXPECT_FALSE(GetPreloadManager().HasOperations());
  // Shows that the wait really went through the manager's sleep function.
  EXPECT_FALSE(FakeTime::Sleeps().empty());
}

TEST_F(SceneLoadingTest, AnUnloadedStoredAssetComesBackFromItsFileWhenReferenced) {
  WriteLevel();
  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Load(kSceneLoadFirstScene, &scene);
  RunFrames(*operation);
  operation->Release();
  GameObject* root = FindGameObject("Root");
  ASSERT_NE(root, nullptr);
  // A local copy that outlives the holder. It does not count as a use of the asset: further down
  // the asset is deleted while this reference still names it.
  PPtr<Object> reference = static_cast<RefHolder*>(root->QueryComponentDerivedFrom(RefHolder::kClassID))->m_Target;
  ASSERT_NE(InstanceIDToObjectIfLive(reference.GetInstanceID()), nullptr);

  UnloadUnusedAssets(false);  // the preload data itself is referenced by nothing
  EXPECT_NE(InstanceIDToObjectIfLive(reference.GetInstanceID()), nullptr) << "the scene still references it";
  // The holder on Root is what still kept the asset in use, so the second unload may delete it.
  DestroyObjectChecked(root, 0);
  UnloadUnusedAssetsResult result = UnloadUnusedAssets(false);
  EXPECT_GE(result.deleted, 1);
  EXPECT_EQ(InstanceIDToObjectIfLive(reference.GetInstanceID()), nullptr);
  // Unlike the lookup just before, which finds nothing, dereferencing reads the object from its
  // file again under the same instance id.
  auto* again = dynamic_cast<RefAsset*>(reference.Dereference());
  ASSERT_NE(again, nullptr) << "a stored asset stays loadable after it was unloaded";
  EXPECT_EQ(again->m_Value, 5);
}

TEST_F(SceneLoadingTest, ASingleLoadKeepsDontDestroyObjectsAndCollectsUnusedAssetsAfterwards) {
  WriteLevel();
  GameObject* kept = Make("Kept");
  ASSERT_TRUE(Scenes().DontDestroyOnLoad(*kept));
  Make("Old");
  // Keeps just the id of an object that nothing refers to, which makes it a candidate for the
  // unload that follows the scene load.
  const int32_t orphan =
      CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID();
  RuntimeScene* scene = nullptr;
  LogCapture log;
  AsyncOperation* operation = Load(kSceneLoadSingle, &scene);
  RunFrames(*operation);
  operation->Release();
  // The single load queues the unload of unused assets as an operation of its own. RunFrames waits
  // for the scene alone, so without this the orphan might still be alive below.
  GetPreloadManager().WaitForAllOperations();

  EXPECT_EQ(FindGameObject("Old"), nullptr);
  ASSERT_NE(FindGameObject("Kept"), nullptr);
  EXPECT_EQ(FindGameObject("Kept")->GetHideFlags() & 4u, 0u) << "the kept mark is cleared again";
  EXPECT_NE(FindGameObject("Root"), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(orphan), nullptr) << "the unload queued after a single load ran";
  EXPECT_TRUE(log.Contains("Unloading "));
}

TEST_F(SceneLoadingTest, ASceneWithoutSharedAssetsLoadsWithoutAPreloadList) {
  GameObject* lone = Make("Lone");
  // The file holds the GameObject as path id 1 and its transform as 2, with neither preload data
  // nor an external file.
  ASSERT_TRUE(WriteFile(Path("level1"), {lone, lone->GetTransform()}));
  // Removes the original, so that the Lone found at the end is the loaded one.
  DestroyObjectChecked(lone, 0);

  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Scenes().LoadSceneAsync(CoreString("level1"), CoreString(Path("level1").c_str()),
                                                      CoreString(), Hash128(), 1, kSceneLoadAdditive, false, &scene);
  RunFrames(*operation);
  operation->Release();
  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  EXPECT_EQ(Scenes().GetActiveScene(), m_Initial) << "an additive load leaves the active scene";
  EXPECT_NE(FindGameObject("Lone"), nullptr);
}

TEST_F(SceneLoadingTest, ADisallowedActivationWaitsUntilTheManagerStops) {
  WriteLevel();
  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Load(kSceneLoadAdditive, &scene);
  // Set before the first frame runs, while the load has had no chance to activate yet.
  operation->SetAllowSceneActivation(false);
  // The state of the preload queue is not part of AsyncOperation, hence the cast to the class that
  // has it.
  auto& preloadOperation = static_cast<PreloadManagerOperation&>(*operation);
  // Ends when the loading thread has performed the load. From then on, only the forbidden
  // activation can hold it back.
  while (preloadOperation.GetState() == PreloadManagerOperation::kStateQueued) {
    GetPreloadManager().UpdateFromMainThread();
    std::this_thread::yield();
  }
  // More frames than activation would need, as it comes one step after the integration.
  for (int frame = 0; frame < 5; ++frame) GetPreloadManager().UpdateFromMainThread();
  EXPECT_FALSE(operation->IsDone());
  EXPECT_EQ(scene->GetLoadState(), kSceneLoading);
  DestroyPreloadManager();  // stopping forces the activation
  // The operation can still be asked after its manager is gone, because the test holds a reference
  // of its own.
  EXPECT_TRUE(operation->IsDone());
  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  operation->Release();
}

TEST_F(SceneLoadingTest, ASceneRemovedWhileLoadingIsNotActivatedAndLeavesNothingBehind) {
  WriteLevel();
  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Load(kSceneLoadAdditive, &scene);
  // Counted after the load was started, so the scene being loaded is included and its removal
  // makes the count one less.
  const size_t before = Scenes().GetSceneCount();
  // The scene pointer is not used again after the removal; the checks go by the count and by
  // object names instead.
  ASSERT_TRUE(Scenes().RemoveScene(*scene));
  // The operation still has to run to its end, although the scene it was loading is gone.
  RunFrames(*operation);
  operation->Release();
  EXPECT_EQ(Scenes().GetSceneCount(), before - 1);
  EXPECT_EQ(FindGameObject("Root"), nullptr);
  EXPECT_EQ(Scenes().GetActiveScene(), m_Initial);
}

TEST_F(SceneLoadingTest, AnOperationNeverPerformedTakesItsSceneAlong) {
  WriteLevel();
  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Load(kSceneLoadAdditive, &scene);
  const size_t before = Scenes().GetSceneCount();
  DestroyPreloadManager();  // the thread never started: the queued load is dropped
  EXPECT_FALSE(operation->IsDone());
  // The manager has dropped its reference already, so this one is the last and the operation is
  // destroyed here. The scene count is compared after that.
  operation->Release();
  EXPECT_EQ(Scenes().GetSceneCount(), before - 1);
  EXPECT_EQ(Scenes().GetActiveScene(), m_Initial);
}

// --- The player's hooks --------------------------------------------------------------------------

/// Stands in for the player and the bundle manager: records what activation and the loading
/// thread ask of them, in order.
class RecordingSceneServices final : public IPlayerSceneHooks, public IPreloadListExpansion {
 public:
  // The level listener is a static function without an argument and finds the recorder through
  // this pointer, so no more than one recorder may exist at a time.
  static RecordingSceneServices* s_Current;
  RecordingSceneServices() {
    // Set before the listener is registered, as OnLevelLoaded uses the pointer without checking
    // it.
    s_Current = this;
    SetPlayerSceneHooks(this);
    SetPreloadListExpansion(this);
    GetEngineCallbackLists().levelLoaded.Register(&OnLevelLoaded);
  }
  // Undoes the constructor in reverse. The pointer is cleared last, when the listener can no
  // longer be called.
  ~RecordingSceneServices() override {
    GetEngineCallbackLists().levelLoaded.Unregister(&OnLevelLoaded);
    SetPreloadListExpansion(nullptr);
    SetPlayerSceneHooks(nullptr);
    s_Current = nullptr;
  }
  void ResetAfterSceneLoad() override { steps.push_back("reset"); }
  void RestartTimeAfterLoad() override { steps.push_back("time"); }
  void ExpandPreloadList(const std::vector<CoreString>& dependencyNames, dynamic_array<int32_t>& ids) override {
    // Just records the call and leaves the ids as they are, so the load goes on with the
    // unexpanded list. The ids are copied, because the array belongs to the caller; a later call
    // overwrites them, while the dependency names pile up per call.
    expansions.push_back(dependencyNames);
    expandedIDs.assign(ids.begin(), ids.end());
  }
  static void OnLevelLoaded() { s_Current->steps.push_back("levelLoaded"); }

  std::vector<std::string> steps;
  std::vector<std::vector<CoreString>> expansions;
  std::vector<int32_t> expandedIDs;
};
RecordingSceneServices* RecordingSceneServices::s_Current = nullptr;

TEST_F(SceneLoadingTest, ASingleLoadResetsThePlayerThenRestartsItsClockAfterTheLevelListeners) {
  // The names are stored in the preload data of the shared file and have to come back from there
  // in the same order.
  WriteLevel({CoreString("environment"), CoreString("characters")});
  RecordingSceneServices services;
  for (int32_t mode : {kSceneLoadFirstScene, kSceneLoadSingle}) {
    SCOPED_TRACE(mode);
    // The recorder lives through both rounds, so what the first one recorded has to go before the
    // second is compared.
    services.steps.clear();
    services.expansions.clear();
    RuntimeScene* scene = nullptr;
    AsyncOperation* operation = Load(mode, &scene);
    RunFrames(*operation);
    operation->Release();
    EXPECT_EQ(services.steps, (std::vector<std::string>{"reset", "levelLoaded", "time"}));
    ASSERT_EQ(services.expansions.size(), 1u) << "the shared assets' preload list goes through the bundles";
    EXPECT_EQ(services.expansions[0], (std::vector<CoreString>{CoreString("environment"), CoreString("characters")}));
    // The preload data lists a single asset, Stone, so one id is expected.
    ASSERT_EQ(services.expandedIDs.size(), 1u);
    auto* stone = dynamic_cast<RefAsset*>(InstanceIDToObjectIfLive(services.expandedIDs[0]));
    ASSERT_NE(stone, nullptr) << "the expanded list is what gets loaded";
    EXPECT_STREQ(stone->GetName(), "Stone");
    // Finishes what the load has left queued, such as the unload after a single load, so that
    // nothing runs over into the next round or outlives the recorder.
    GetPreloadManager().WaitForAllOperations();
  }
}

TEST_F(SceneLoadingTest, AnAdditiveLoadLeavesThePlayerAndItsClockAlone) {
  WriteLevel();
  RecordingSceneServices services;
  RuntimeScene* scene = nullptr;
  AsyncOperation* operation = Load(kSceneLoadAdditive, &scene);
  RunFrames(*operation);
  operation->Release();
  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  // Covers the level listeners too: an additive load records no "levelLoaded" step either.
  EXPECT_TRUE(services.steps.empty());
  EXPECT_EQ(services.expansions.size(), 1u) << "every scene with preload data expands its list";
}

}  // namespace

// --- Damaged and looping stored hierarchies ------------------------------------------------------

TEST_F(SceneLoadingTest, StoredHierarchiesLoopingThroughTheFatherLoadOutsideASceneAsRoots) {
  // Damaged stored links: Self is its own father and child; Top's father is its own child Under.
  GameObject* self = Make("Self");
  GameObject* top = Make("Top");
  GameObject* under = Make("Under");
  Transform* s = self->GetTransform();
  Transform* t = top->GetTransform();
  Transform* u = under->GetTransform();
  // A regular link from Top down to Under. It is the good half of the second loop and has to
  // survive the load.
  u->SetParent(t, 0);
  // From here the links are written by hand, each side separately. In the end t and u are father
  // and child of each other, and s is both to itself.
  s->GetMutableFather() = s;
  s->GetMutableChildren().push_back(s);
  t->GetMutableFather() = u;
  u->GetMutableChildren().push_back(t);
  const std::string path = Path("looped.assets");
  // Gives Self path id 1, Top 3 and Under 5, each followed by its transform. The load below asks
  // for 1 and 3.
  ASSERT_TRUE(WriteFile(path, {self, s, top, t, under, u}));
  // The made objects mended before they go, so that their own destruction ends.
  s->GetMutableFather() = nullptr;
  s->GetMutableChildren().clear();
  t->GetMutableFather() = nullptr;
  // The child link from t to u stays, so destroying Top takes Under along.
  u->GetMutableChildren().clear();
  DestroyObjectChecked(self, 0);
  DestroyObjectChecked(top, 0);

  // Loaded as assets (no scene load's consistency pass): each loop is cut where it is found,
  // so that walks up and down, and the destruction, end.
  LogCapture log;
  PersistentManager& manager = *GetPersistentManager();
  auto* loadedSelf = dynamic_object_cast<GameObject>(PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, 1)));
  auto* loadedTop = dynamic_object_cast<GameObject>(PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, 3)));
  ASSERT_NE(loadedSelf, nullptr);
  ASSERT_NE(loadedTop, nullptr);
  // One message for each loop: the one of a single transform and the one of two.
  EXPECT_EQ(log.Count("CheckConsistency: Transform is its own ancestor; it is made a root"), 2u);
  // Asserted, so that a loop left in place fails here instead of hanging the walks below.
  ASSERT_EQ(loadedSelf->GetTransform()->GetParent(), nullptr);
  // The father link alone would not be enough: a transform still listed as its own child would
  // keep walks down from ending.
  ASSERT_EQ(loadedSelf->GetTransform()->GetChildCount(), 0);
  ASSERT_EQ(loadedTop->GetTransform()->GetParent(), nullptr);
  // The cut was made at Top's father link, so the regular link to Under is still there, and Under
  // no longer lists Top as its child.
  Transform* loadedUnder = loadedTop->GetTransform()->GetChild(0);
  ASSERT_NE(loadedUnder, nullptr);
  ASSERT_EQ(loadedUnder->GetParent(), loadedTop->GetTransform());
  ASSERT_EQ(loadedUnder->GetChildCount(), 0);
  EXPECT_EQ(loadedUnder->GetDepth(), 1);
  DestroyObjectChecked(loadedSelf, 0);
  DestroyObjectChecked(loadedTop, 0);
}

namespace {

/// The file with the stored bytes of its object at the path id rewritten by `change` in place
/// (their length kept), as a damaged copy has them.
void RewriteStoredObject(const std::string& path, int64_t pathID, const std::function<void(std::string&)>& change) {
  // A failed ASSERT in here ends the helper but not the test that called it, which goes on with
  // the file as it is then.
  uint32_t start = 0;
  uint32_t size = 0;
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  ASSERT_EQ(file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0, 0, -1), kSerializedFileOpenSuccess);
  // The file is opened as a serialized file just to find where the object's bytes lie; the
  // rewriting itself goes through plain file access.
  for (const ObjectTableEntry& row : file->GetObjects())
    if (row.pathID == pathID) {
      start = row.byteStart;
      size = row.byteSize;
    }
  // Closed before the file is opened for writing.
  file->Release();
  // The size is still 0 when no row has the path id.
  ASSERT_GT(size, 0u);
  // Opens for reading and writing without cutting the file off, so everything outside the object's
  // bytes is kept.
  FILE* stream = fopen(path.c_str(), "r+b");
  ASSERT_NE(stream, nullptr);
  std::string bytes(size, '\0');
  ASSERT_EQ(fseek(stream, long(start), SEEK_SET), 0);
  ASSERT_EQ(fread(bytes.data(), 1, size, stream), size_t(size));
  change(bytes);
  // A different length would either leave old bytes at the end or run into the data of the next
  // object.
  ASSERT_EQ(bytes.size(), size_t(size));
  // Reading has moved the position to the end of the object. C also demands a positioning call
  // between reading and writing on the same stream.
  ASSERT_EQ(fseek(stream, long(start), SEEK_SET), 0);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  fclose(stream);
}

/// The file with the bytes of its object at the path id zeroed.
void ZeroStoredObject(const std::string& path, int64_t pathID) {
  RewriteStoredObject(path, pathID, [](std::string& bytes) { bytes.assign(bytes.size(), '\0'); });
}

}  // namespace

TEST_F(SceneLoadingTest, ATransformLeftWithoutItsDamagedGameObjectGoesWithItsHierarchy) {
  // Middle's GameObject is damaged: it is left out of the load, its transform stays between
  // Top and Leaf without it. However the hierarchy goes, the transform goes with it and takes
  // Leaf along, deactivated first as every destroyed GameObject is: nothing is left linked to
  // a deleted transform.
  enum class End { kTopDestroyed, kTransformDestroyed, kNextSceneLoaded };
  // Every round builds, damages and loads the file anew, and the three differ in how the hierarchy
  // is taken down.
  for (End end : {End::kTopDestroyed, End::kTransformDestroyed, End::kNextSceneLoaded}) {
    SCOPED_TRACE(int(end));
    GameObject* top = Make("Top");
    GameObject* middle = Make("Middle");
    GameObject* leaf = Make("Leaf", {RecorderComponent::kClassID});
    middle->GetTransform()->SetParent(top->GetTransform(), 0);
    leaf->GetTransform()->SetParent(middle->GetTransform(), 0);
    const std::string path = Path("damaged");
    // Path ids: Top 1, Middle 3 and Leaf 5, each followed by its transform, and Leaf's recorder as
    // 7.
    ASSERT_TRUE(WriteFile(path, {top, top->GetTransform(), middle, middle->GetTransform(), leaf, leaf->GetTransform(),
                                 leaf->QueryComponentDerivedFrom(RecorderComponent::kClassID)}));
    DestroyObjectChecked(top, 0);
    // Path id 3 is Middle's GameObject; its transform, 4, stays intact and still links Top's
    // transform with Leaf's.
    ZeroStoredObject(path, 3);
    GameObject* next = Make("Next");
    const std::string nextPath = Path("next");
    ASSERT_TRUE(WriteFile(nextPath, {next, next->GetTransform()}));
    DestroyObjectChecked(next, 0);

    // Replaces the loaded scenes by the one in the file and returns when the operations queued
    // behind the load are finished too, so the checks that follow see the final state.
    auto load = [this](const std::string& file) {
      RuntimeScene* scene = nullptr;
      AsyncOperation* operation = Scenes().LoadSceneAsync(CoreString(file.c_str()), CoreString(file.c_str()),
                                                          CoreString(), Hash128(), 1, kSceneLoadSingle, false, &scene);
      RunFrames(*operation);
      operation->Release();
      GetPreloadManager().WaitForAllOperations();
    };
    LogCapture log;
    load(path);
    EXPECT_EQ(log.Count("Mismatched serialization in the builtin class 'GameObject'"), 1u);
    EXPECT_EQ(FindGameObject("Middle"), nullptr);
    GameObject* loadedTop = FindGameObject("Top");
    GameObject* loadedLeaf = FindGameObject("Leaf");
    ASSERT_NE(loadedTop, nullptr);
    ASSERT_NE(loadedLeaf, nullptr);
    // With its GameObject gone the transform cannot be found by name, so it is reached from Leaf
    // upwards.
    Transform* left = loadedLeaf->GetTransform()->GetParent();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetGameObjectPtr(), nullptr);
    ASSERT_EQ(left->GetParent(), loadedTop->GetTransform());
    // Ids are kept instead of pointers, because the objects are destroyed below. Looking them up
    // later does not load a stored object again, so null means that it is gone.
    const int32_t leftID = left->GetInstanceID();
    const int32_t leafID = loadedLeaf->GetInstanceID();
    const int32_t leafTransformID = loadedLeaf->GetTransform()->GetInstanceID();
    EXPECT_TRUE(loadedLeaf->IsActive());
    // Leaves just the entries of the destruction for the count at the end.
    Journal().clear();

    switch (end) {
      case End::kTopDestroyed: DestroyObjectChecked(loadedTop, 0); break;
      case End::kTransformDestroyed:
        // Destroys the bare transform itself. Leaf below it has to go along, while Top stays,
        // without a child, and is destroyed separately.
        DestroyObjectChecked(left, 0);
        EXPECT_EQ(loadedTop->GetTransform()->GetChildCount(), 0);
        DestroyObjectChecked(loadedTop, 0);
        break;
      case End::kNextSceneLoaded:
        load(nextPath);  // the single load unloads the damaged scene's objects, roots first
        EXPECT_NE(FindGameObject("Next"), nullptr);
        EXPECT_EQ(FindGameObject("Top"), nullptr);
        break;
    }
    EXPECT_EQ(InstanceIDToObjectIfLive(leftID), nullptr);
    EXPECT_EQ(InstanceIDToObjectIfLive(leafID), nullptr) << "Leaf went with the hierarchy above it";
    EXPECT_EQ(InstanceIDToObjectIfLive(leafTransformID), nullptr);
    EXPECT_EQ(FindGameObject("Leaf"), nullptr);
    // Exactly one entry: Leaf's component is neither skipped nor deactivated twice, whichever way
    // the hierarchy went.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(),
                         "R.Deactivate" + std::to_string(kDeactivateDestroyingGameObject)),
              1)
        << JournalText();
    // Next is loaded in the third round alone, so the other rounds find nothing to destroy here.
    if (GameObject* rest = FindGameObject("Next")) DestroyObjectChecked(rest, 0);
  }
}

namespace {

/// The file with the first run of bytes `from` inside its object at the path id replaced by `to`
/// (of the same length), as one damaged byte of a built file has it.
void ReplaceInStoredObject(const std::string& path, int64_t pathID, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  RewriteStoredObject(path, pathID, [&](std::string& bytes) {
    const size_t at = bytes.find(from);
    // A failure here leaves just the lambda. The bytes are then written back unchanged, and the
    // caller's test carries on.
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, to.size(), to);
  });
}

/// A stored component entry: the class id, the file id 0 and the path id, as the file holds it.
std::string StoredEntry(int32_t classID, int64_t pathID) {
  // The 16 bytes are 4 for the class id, 4 zeros for the file id and 8 for the path id, without
  // padding. The numbers are copied in the machine's own byte order, so the search works when the
  // file uses the same.
  std::string entry(reinterpret_cast<const char*>(&classID), 4);
  entry.append(4, '\0');
  entry.append(reinterpret_cast<const char*>(&pathID), 8);
  return entry;
}

}  // namespace

TEST_F(SceneLoadingTest, ComponentEntriesThatResolveToNoComponentAreLeftOutOfAStoredGameObject) {
  // Holder's entries: its transform, a RefHolder whose path id the file does not hold (a damaged
  // id) and a RecorderComponent whose path id finds an asset. Leaf's transform entry is damaged,
  // but its transform, stored after it, still names Leaf.
  GameObject* holder = Make("Holder", {RefHolder::kClassID, RecorderComponent::kClassID});
  GameObject* leaf = Make("Leaf");
  leaf->GetTransform()->SetParent(holder->GetTransform(), 0);
  auto* asset =
      static_cast<RefAsset*>(CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  Component* missing = holder->QueryComponentDerivedFrom(RefHolder::kClassID);
  Component* misplaced = holder->QueryComponentDerivedFrom(RecorderComponent::kClassID);
  const std::string path = Path("prefab.assets");
  // Path ids: Holder 1, its transform 2, the asset 3, Leaf 4 and its transform 5. The two
  // components are not written themselves; their entries point to 99, which no object has, and to
  // 3, which is the asset.
  ASSERT_TRUE(WriteFile(path, {holder, holder->GetTransform(), asset, leaf, leaf->GetTransform()},
                        {{missing, {0, 99}}, {misplaced, {0, 3}}}));
  DestroyObjectChecked(holder, 0);
  DestroyObject(asset);
  // The new path id differs from 5 in a single byte, and the file holds no object under it. Leaf's
  // own entry no longer finds the transform, while the transform at 5 still names Leaf as its
  // GameObject.
  ReplaceInStoredObject(path, 4, StoredEntry(kTransformClassID, 5), StoredEntry(kTransformClassID, 0xbd0000000005));

  // Loaded as assets (no scene load's consistency pass), as a prefab is before it is cloned.
  LogCapture log;
  PersistentManager& manager = *GetPersistentManager();
  auto* loaded = dynamic_object_cast<GameObject>(PPtrDereference(manager.InstanceIDFromPathAndLocalID(path, 1)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(log.Count("Component RefHolder could not be loaded when loading game object. Cleaning up!"), 1u);
  EXPECT_EQ(log.Count("Component RecorderComponent could not be loaded when loading game object. Cleaning up!"), 1u);
  // This one comes from Leaf, whose transform entry is damaged; the next message is about putting
  // that transform back.
  EXPECT_EQ(log.Count("Component Transform could not be loaded when loading game object. Cleaning up!"), 1u);
  EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component Transform. Fixing."), 1u);
  // Runs the same checks twice: first on the loaded object, then with null standing for a clone
  // that is made inside the loop.
  for (GameObject* object : {loaded, static_cast<GameObject*>(nullptr)}) {
    if (!object) {
      // The clone, as the game's Instantiate makes it, meets no empty entry either.
      object = dynamic_object_cast<GameObject>(CloneObject(*loaded));
      ASSERT_NE(object, nullptr);
    }
    // Of Holder's three stored entries the transform alone is left; the other two are removed and
    // not kept as empty places.
    ASSERT_EQ(object->GetComponentCount(), 1);
    EXPECT_EQ(object->GetComponentClassIDAtIndex(0), kTransformClassID);
    ASSERT_EQ(object->GetTransform()->GetChildCount(), 1);
    GameObject& child = object->GetTransform()->GetChild(0)->GetGameObject();
    EXPECT_STREQ(child.GetName(), "Leaf");
    // One and not two: the damaged entry was dropped before the transform was added again.
    ASSERT_EQ(child.GetComponentCount(), 1);
    EXPECT_EQ(&child.GetComponentAtIndex(0), child.GetTransform()) << "the transform is first again";
    EXPECT_EQ(child.GetTransform()->GetGameObjectPtr(), &child);
    // Destroys the clone alone, with its copy of Leaf. The loaded object is still needed as the
    // clone's source in the second round and is destroyed after the loop.
    if (object != loaded) DestroyObjectChecked(object, 0);
  }
  DestroyObjectChecked(loaded, 0);
}
