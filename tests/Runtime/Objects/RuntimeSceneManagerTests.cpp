/*
 * Runs the runtime scene manager through creating, activating, merging, unloading and
 * synchronously loading scenes, and checks both the state it leaves and the callbacks it raises.
 * Two plain functions registered in the engine callback lists write to file-level variables, which
 * the fixture resets for each case. Scenes come from CreateInitialScene or from the SceneTest
 * helpers, which either leave a scene loading or take it through push and pop to loaded.
 * GameObjects from Make join whichever scene is active at that moment, so the order of activation
 * and creation decides which scene owns a root.
 */
#include <gtest/gtest.h>

#include "tests/Runtime/Objects/SceneTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

int g_ActiveChanges = 0;
std::vector<int32_t> g_Unloaded;
void CountActiveChange(RuntimeScene*, RuntimeScene*) { ++g_ActiveChanges; }
void RecordUnload(int32_t handle) { g_Unloaded.push_back(handle); }

class RuntimeSceneManagerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_ActiveChanges = 0;
    g_Unloaded.clear();
    // Registered after the base SetUp, so nothing that happens while the world is being built is
    // counted.
    GetEngineCallbackLists().activeSceneChanged.Register(&CountActiveChange);
    GetEngineCallbackLists().sceneUnloaded.Register(&RecordUnload);
  }
  void TearDown() override {
    // Unregistered before the base TearDown destroys the scene manager, so its destruction is not
    // recorded and the next SetUp does not register the functions a second time.
    GetEngineCallbackLists().activeSceneChanged.Unregister(&CountActiveChange);
    GetEngineCallbackLists().sceneUnloaded.Unregister(&RecordUnload);
    SceneTest::TearDown();
  }
};

TEST_F(RuntimeSceneManagerTest, TheInitialSceneIsEmptyActiveAndHasDefaultManagers) {
  RuntimeScene* scene = Scenes().CreateInitialScene();
  EXPECT_EQ(Scenes().GetActiveScene(), scene);
  EXPECT_EQ(scene->GetBuildIndex(), -1);
  EXPECT_EQ(scene->GetPath(), "");
  EXPECT_EQ(scene->GetName(), "");
  EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
  EXPECT_LT(scene->GetHandle(), 0);
  EXPECT_EQ(scene->GetHandle() % 2, 0);

  // Index 1 in the scene's own manager list corresponds to global slot 24, whose class the fixture
  // sets to TestSceneSettings; the two numberings are not the same.
  auto* settings = static_cast<TestSceneSettings*>(InstanceIDToObjectIfLive(scene->GetSceneManagerID(1)));
  ASSERT_NE(settings, nullptr);
  EXPECT_LT(settings->GetInstanceID(), 0);
  EXPECT_EQ(settings->m_AssignedName, "TestSceneSettings");
  EXPECT_EQ(GetManagerBySlot(kTestManagerSlot), settings) << "activation installs the scene's managers";
  EXPECT_EQ(scene->GetSceneManagerID(0), 0) << "slots of classes outside the build stay empty";
  // The step from no active scene to the initial one counts as a change, so later cases start
  // counting from 1.
  EXPECT_EQ(g_ActiveChanges, 1);
}

TEST_F(RuntimeSceneManagerTest, NamesComeFromThePathsLastComponentWithoutExtension) {
  RuntimeScene* scene = NewLoadingScene("Assets/Levels/Battle.scene");
  EXPECT_EQ(scene->GetName(), "Battle");
  EXPECT_EQ(Scenes().GetSceneNameByHandle(scene->GetHandle()), std::string("Battle"));
  // 3 is the build index that NewLoadingScene passes to LoadSceneAsync; it is not derived from the
  // path.
  EXPECT_EQ(Scenes().GetSceneBuildIndexByHandle(scene->GetHandle()), 3);
  EXPECT_EQ(Scenes().GetSceneNameByHandle(12345), nullptr);
  // An unknown handle gives -1, the same build index as the initial scene has, so only the null
  // name tells the two apart.
  EXPECT_EQ(Scenes().GetSceneBuildIndexByHandle(12345), -1);
}

TEST_F(RuntimeSceneManagerTest, PoppingALoadedSceneActivatesItOnlyWhenNothingIsActive) {
  RuntimeScene* initial = Scenes().CreateInitialScene();
  RuntimeScene* second = NewLoadedScene("second");
  EXPECT_EQ(second->GetLoadState(), kSceneLoaded);
  // NewLoadedScene has pushed and popped the second scene; the pop would have activated it had no
  // scene been active.
  EXPECT_EQ(Scenes().GetActiveScene(), initial);

  RuntimeScene* loading = NewLoadingScene("loading");
  // Both refusals, for a scene still loading and for the one already active, must leave the
  // callback count at 1.
  EXPECT_FALSE(Scenes().SetActiveScene(*loading));
  EXPECT_FALSE(Scenes().SetActiveScene(*initial)) << "already active";
  EXPECT_EQ(g_ActiveChanges, 1);
  EXPECT_TRUE(Scenes().SetActiveScene(*second));
  EXPECT_EQ(g_ActiveChanges, 2);
}

TEST_F(RuntimeSceneManagerTest, NewRootsJoinTheActiveSceneAndLeaveItWhenParented) {
  RuntimeScene* scene = Scenes().CreateInitialScene();
  GameObject* a = Make("a");
  GameObject* b = Make("b");
  EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{a->GetTransform(), b->GetTransform()}));
  EXPECT_EQ(a->GetTransform()->GetScene(), scene);
  b->GetTransform()->SetParent(a->GetTransform());
  EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{a->GetTransform()}));
  // Without a father, b becomes a root of the active scene again and takes its place after a.
  b->GetTransform()->SetParent(nullptr);
  EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{a->GetTransform(), b->GetTransform()}));
}

TEST_F(RuntimeSceneManagerTest, MergingMovesEveryRootAndRemovesTheSource) {
  RuntimeScene* destination = Scenes().CreateInitialScene();
  GameObject* a = Make("a");
  RuntimeScene* source = NewLoadedScene("source");
  // The source is made active first so that b and c become its roots; otherwise they would join
  // the destination and the merge would have nothing to move.
  ASSERT_TRUE(Scenes().SetActiveScene(*source));
  GameObject* b = Make("b");
  GameObject* c = Make("c");
  EXPECT_TRUE(Scenes().MergeScenes(*source, *destination));
  // Moved roots follow the destination's own and keep their order: [a] and [b, c] give [a, b, c].
  EXPECT_EQ(RootsOf(*destination), (std::vector<Transform*>{a->GetTransform(), b->GetTransform(), c->GetTransform()}));
  EXPECT_EQ(b->GetTransform()->GetScene(), destination);
  EXPECT_EQ(Scenes().GetSceneCount(), 1u);
  EXPECT_EQ(Scenes().GetActiveScene(), destination);
  EXPECT_TRUE(InstanceIDToObjectIfLive(b->GetInstanceID())) << "merged roots are not destroyed";
}

TEST_F(RuntimeSceneManagerTest, UnloadingDestroysRootsAndManagersUnlessItIsTheLastScene) {
  RuntimeScene* first = Scenes().CreateInitialScene();
  // Only the ID is kept, because the object is destroyed later and the lookup by ID is what shows
  // it.
  int32_t firstRoot = Make("first")->GetInstanceID();
  {
    LogCapture log;
    EXPECT_FALSE(Scenes().UnloadScene(*first));
    EXPECT_TRUE(
        log.Contains("Unloading the last scene (build index: -1), is not supported. Please use "
                     "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
  }
  // With a second scene present the last-scene rule no longer applies, so this refusal comes from
  // the loading state.
  RuntimeScene* loading = NewLoadingScene("loading");
  EXPECT_FALSE(Scenes().UnloadScene(*loading));
  RuntimeScene* second = NewLoadedScene("second");
  int32_t manager = first->GetSceneManagerID(1);

  EXPECT_TRUE(Scenes().UnloadScene(*first));
  // The loading scene was created before the second one but is passed over, since only a loaded
  // scene can take over.
  EXPECT_EQ(Scenes().GetActiveScene(), second) << "the next loaded scene takes over";
  EXPECT_EQ(first->GetLoadState(), kSceneUnloaded);
  EXPECT_FALSE(InstanceIDToObjectIfLive(firstRoot));
  EXPECT_FALSE(InstanceIDToObjectIfLive(manager));
  EXPECT_EQ(g_Unloaded, std::vector<int32_t>{first->GetHandle()});
  // Unloading keeps the scene's record, which is why its state and handle can still be read;
  // RemoveScene is what drops the record.
  EXPECT_TRUE(Scenes().UnloadScene(*first)) << "already unloaded";
  EXPECT_TRUE(Scenes().RemoveScene(*first));
  EXPECT_FALSE(Scenes().RemoveScene(*first));
}

TEST_F(RuntimeSceneManagerTest, RemovingLoadedScenesKeepsOnlyScenesStillLoading) {
  RuntimeScene* first = Scenes().CreateInitialScene();
  GameObject* root = Make("root");
  RuntimeScene* second = NewLoadedScene("second");
  RuntimeScene* loading = NewLoadingScene("loading");
  // Copied beforehand, because the call below drops the scene records while their handles are
  // still needed for the comparison.
  const int32_t handles[] = {first->GetHandle(), second->GetHandle()};
  Scenes().RemoveLoadedScenes();
  EXPECT_EQ(Scenes().GetSceneCount(), 1u);
  EXPECT_EQ(Scenes().GetSceneAt(0), loading);
  EXPECT_EQ(Scenes().GetActiveScene(), nullptr);
  EXPECT_EQ(g_Unloaded, (std::vector<int32_t>{handles[0], handles[1]}));
  EXPECT_EQ(GetManagerBySlot(kTestManagerSlot), nullptr) << "the scenes' managers are destroyed";
  // Unlike UnloadScene, this leaves the root object alive and only detaches it from its scene.
  EXPECT_EQ(root->GetTransform()->GetScene(), nullptr);
}

TEST_F(RuntimeSceneManagerTest, KeptObjectsMustBeRootsAndVanishOnceDestroyed) {
  Scenes().CreateInitialScene();
  GameObject* parent = Make("parent");
  GameObject* child = Make("child");
  child->GetTransform()->SetParent(parent->GetTransform());
  {
    LogCapture log;
    EXPECT_FALSE(Scenes().DontDestroyOnLoad(*child));
    EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
  }
  EXPECT_TRUE(Scenes().DontDestroyOnLoad(*parent->GetTransform())) << "a component stands for its game object";
  EXPECT_FALSE(parent->GetTransform()->GetRootListNode().IsInList());
  GameObject* other = Make("other");
  EXPECT_TRUE(Scenes().DontDestroyOnLoad(*other));

  std::set<int32_t> kept;
  Scenes().CollectDontDestroyObjects(kept);
  // The child was refused on its own but is collected through its parent: the set covers a kept
  // object's children and components.
  for (Object* object : {static_cast<Object*>(parent), static_cast<Object*>(child),
                         static_cast<Object*>(parent->GetTransform()), static_cast<Object*>(other)})
    EXPECT_EQ(kept.count(object->GetInstanceID()), 1u) << object->GetName();

  // Two objects were kept, so after the parent is destroyed the list must shrink to the one entry
  // for other.
  DestroyObjectChecked(parent, 0);
  Scenes().CollectDontDestroyObjects(kept);
  EXPECT_EQ(Scenes().GetKeptObjects().size(), 1u);
  EXPECT_EQ(kept.count(other->GetInstanceID()), 1u);
}

TEST_F(RuntimeSceneManagerTest, ASecondLoadedManagerOfASlotIsReportedAndTheFirstKept) {
  auto* first = static_cast<TestSceneSettings*>(
      CreateObjectFromClassID(TestSceneSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* second = static_cast<TestSceneSettings*>(
      CreateObjectFromClassID(TestSceneSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // A scene that is only loading has had no default managers created, so the slot is empty when
  // the two candidates arrive.
  RuntimeScene* scene = NewLoadingScene("s");
  Object* loaded[] = {first, second};
  LogCapture log;
  // Array order decides: the first entry takes the slot and the second is only reported.
  scene->RegisterSceneManagers(loaded, 2);
  EXPECT_EQ(log.Count("Multiple managers are loaded of type: TestSceneSettings"), 1u);
  EXPECT_EQ(scene->GetSceneManagerID(1), first->GetInstanceID());
}

TEST_F(RuntimeSceneManagerTest, SynchronousLoadsWaitThroughTheLoadingSide) {
  // The hooks capture nothing, so they can reach the journal only through static storage, which
  // must be cleared in case the test is repeated in one process.
  static std::vector<std::string> calls;
  calls.clear();
  static SceneLoadingHooks hooks = {
      [](RuntimeScene& scene, const CoreString& file, int32_t mode, bool synchronous) -> AsyncOperation* {
        calls.push_back("create " + std::string(file.c_str()) + " " + std::to_string(mode) +
                        (synchronous ? " sync" : ""));
        scene.SetLoadState(kSceneLoading);
        // The scene's address serves as a non-null token for the operation; the hooks here never
        // dereference it.
        return reinterpret_cast<AsyncOperation*>(&scene);
      },
      [] { calls.push_back("wait"); },
      [](AsyncOperation*) { calls.push_back("release"); },
  };
  SetSceneLoadingHooks(&hooks);
  RuntimeScene* scene = Scenes().LoadSceneSync(CoreString("Levels/level0"), CoreString("level0"),
                                               CoreString("sharedassets0.assets"), Hash128(), 0, kSceneLoadFirstScene);
  // The hooks are global, so they are removed before the assertions; a failed ASSERT returns at
  // once and would leave them installed for later cases.
  SetSceneLoadingHooks(nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetAssetPath(), "sharedassets0.assets");
  // The create hook gets the second argument, level0, rather than the path, and the release must
  // come after the wait.
  EXPECT_EQ(calls, (std::vector<std::string>{"create level0 2 sync", "wait", "release"}));
}

}  // namespace
