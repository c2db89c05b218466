#pragma once
// A scene-manager world for tests: the hierarchy world, a fresh runtime scene manager per case
// and a per-scene manager class standing in for the render settings of slot 24.

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/ReferenceTestClasses.h"

/// A per-scene manager of slot 24 for the tests.
class TestSceneSettings : public LevelGameManager {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestSceneSettings, LevelGameManager, 1020)

 public:
  TestSceneSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
  void SetName(const char* name) override { m_AssignedName = name; }
  void OnLoadComplete(int32_t mode) override { Journal().push_back("settings.Awake" + std::to_string(mode)); }
  std::string m_AssignedName;
};

class SceneTest : public HierarchyTest {
 protected:
  static constexpr int32_t kTestManagerSlot = 24;

  void SetUp() override {
    RegisterReferenceTestClasses();
    RegisterClassCallbacks(
        TestSceneSettings::kClassID, [] { RegisterClassTypeInfo<TestSceneSettings>(); }, nullptr, nullptr, nullptr);
    HierarchyTest::SetUp();
    InitializeManagerTable();
    GetManagerTable().classIDs[kTestManagerSlot] = TestSceneSettings::kClassID;
    DestroyRuntimeSceneManager();
    CreateRuntimeSceneManager();
  }
  void TearDown() override {
    DestroyRuntimeSceneManager();
    HierarchyTest::TearDown();
    CreateRuntimeSceneManager();
  }
  RuntimeSceneManager& Scenes() { return GetRuntimeSceneManager(); }
  /// A scene record in the loading state that the test activates itself.
  RuntimeScene* NewLoadingScene(const char* path) {
    RuntimeScene* scene = nullptr;
    Scenes().LoadSceneAsync(CoreString(path), CoreString(path), CoreString(), Hash128(), 3, kSceneLoadAdditive, false,
                            &scene);
    scene->SetLoadState(kSceneLoading);
    return scene;
  }
  /// A loaded scene whose managers are fresh defaults.
  RuntimeScene* NewLoadedScene(const char* path) {
    RuntimeScene* scene = NewLoadingScene(path);
    scene->CreateDefaultSceneManagers();
    Scenes().PushLoadingScene(*scene);
    Scenes().PopLoadingScene();
    return scene;
  }
  static std::vector<Transform*> RootsOf(RuntimeScene& scene) {
    std::vector<Transform*> roots;
    for (Transform* t = scene.FirstRoot(); t; t = scene.NextRoot(*t)) roots.push_back(t);
    return roots;
  }
};
