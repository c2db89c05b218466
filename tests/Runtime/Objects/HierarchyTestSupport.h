#pragma once
// A small scene-hierarchy world for tests: the class registry and the message table brought up
// the way the engine starts, a behaviour and a recording component of their own, a journal of
// what the components were told, and a stand-in for the scene root lists.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SceneRootLists.h"
#include "Runtime/Objects/Transform.h"
#include "tests/TestSupport/ObjectTeardown.h"

/// What the test components were told, in order ("<name>.<event>").
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}
inline std::string JournalText() {
  std::string text;
  for (const std::string& line : Journal()) text += (text.empty() ? "" : " ") + line;
  return text;
}

/// A behaviour that joins all three per-frame managers with its execution order and records
/// its calls. Each hook may run a test-supplied action.
class TestBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestBehaviour, Behaviour, 1001)

 public:
  TestBehaviour(MemoryLabel label, ObjectCreationMode mode)
      : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this) {}

  void Update() override { Record("Update", m_OnUpdate); }
  void FixedUpdate() override { Record("FixedUpdate", m_OnFixedUpdate); }
  void LateUpdate() override { Record("LateUpdate", m_OnLateUpdate); }
  void AddToManager() override {
    ++m_AddCount;
    GetBehaviourManager().AddBehaviour(m_UpdateNode, m_ExecutionOrder);
    GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_ExecutionOrder);
    GetLateBehaviourManager().AddBehaviour(m_LateNode, m_ExecutionOrder);
  }
  void RemoveFromManager() override {
    ++m_RemoveCount;
    m_UpdateNode.RemoveFromList();
    m_FixedNode.RemoveFromList();
    m_LateNode.RemoveFromList();
  }
  void OnLoadComplete(int32_t mode) override {
    Journal().push_back(m_Label + ".Awake" + std::to_string(mode));
    Behaviour::OnLoadComplete(mode);
  }
  void Deactivate(int32_t mode) override {
    Journal().push_back(m_Label + ".Deactivate" + std::to_string(mode));
    Behaviour::Deactivate(mode);
  }
  void OnWillDestroy() override { Journal().push_back(m_Label + ".WillDestroy"); }

  std::string m_Label = "B";
  int32_t m_ExecutionOrder = 0;
  int m_AddCount = 0;
  int m_RemoveCount = 0;
  std::function<void()> m_OnUpdate;
  std::function<void()> m_OnFixedUpdate;
  std::function<void()> m_OnLateUpdate;

 private:
  void Record(const char* hook, const std::function<void()>& action) {
    Journal().push_back(m_Label + "." + hook);
    if (action) action();
  }
  BehaviourListNode m_UpdateNode;
  BehaviourListNode m_FixedNode;
  BehaviourListNode m_LateNode;
};

/// A component that records its activation calls and the hierarchy messages it receives.
class RecorderComponent : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(RecorderComponent, Component, 1002)

 public:
  RecorderComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

  void OnLoadComplete(int32_t mode) override { Journal().push_back(m_Label + ".Awake" + std::to_string(mode)); }
  void Deactivate(int32_t mode) override {
    Journal().push_back(m_Label + ".Deactivate" + std::to_string(mode));
    if (m_OnDeactivate) m_OnDeactivate();
  }
  void OnWillDestroy() override { Journal().push_back(m_Label + ".WillDestroy"); }

  static void Handle(Object* receiver, int32_t messageID, MessageData& data) {
    RecorderComponent& self = *static_cast<RecorderComponent*>(receiver);
    std::string line = self.m_Label + "." + MessageRegistry::GetMessageName(messageID);
    if (data.type == kMessageParameterInt) line += "(" + std::to_string(data.data.intValue) + ")";
    self.m_Messages.push_back(line);
    Journal().push_back(line);
  }
  static void RegisterHandlers() {
    for (const MessageIdentifier* message :
         {&kOnTransformParentChanged, &kOnBeforeTransformParentChanged, &kOnTransformChildrenChanged, &kOnLayersChanged,
          &kOnDidRemoveComponent, &kOnRectTransformDimensionsChange, &kOnRectTransformRemoved, &kOnPreCull,
          &kOnWillRenderObject, &kOnPreRender, &kOnPostRender, &kOnBecameVisible, &kOnBecameInvisible})
      RegisterMessageCallback(kClassID, *message, &Handle, message->parameterType);
  }

  std::string m_Label = "R";
  std::vector<std::string> m_Messages;
  std::function<void()> m_OnDeactivate;
};

/// A recorder that also listens to "OnTransformChanged" (so its transform has receivers).
class ChangeListener : public RecorderComponent {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(ChangeListener, RecorderComponent, 1003)

 public:
  ChangeListener(MemoryLabel label, ObjectCreationMode mode) : RecorderComponent(label, mode) {}
  static void RegisterHandlers() {
    RegisterMessageCallback(kClassID, kOnTransformChanged, &Handle, kMessageParameterInt);
  }
};

/// Scene root lists of one scene, kept by the test.
class TestSceneRoots : public ISceneRootLists {
 public:
  TestSceneRoots() { SetSceneRootLists(this); }
  ~TestSceneRoots() override {
    m_Roots.Clear();
    SetSceneRootLists(nullptr);
  }
  RuntimeScene* GetLastLoadingScene() override { return nullptr; }
  RuntimeScene* GetActiveOrLoadingScene() override { return Scene(); }
  void AddRootTransform(RuntimeScene& scene, Transform& transform) override {
    m_Roots.push_back(transform.GetRootListNode());
    transform.SetScene(&scene);
  }
  void RemoveRootTransform(Transform& transform) override { transform.GetRootListNode().RemoveFromList(); }
  RuntimeScene* Scene() { return reinterpret_cast<RuntimeScene*>(&m_SceneTag); }
  std::vector<Transform*> Roots() {
    std::vector<Transform*> roots;
    for (auto* node = m_Roots.First(); node; node = m_Roots.Next(node)) roots.push_back(node->GetOwner());
    return roots;
  }

 private:
  int m_SceneTag = 0;
  ObjectList<Transform> m_Roots;
};

/// Brings the class registry, the class initialisers and the message table up for each test and
/// takes them down after it, destroying every object left.
class HierarchyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    GetSettableFrameTimeSource().Reset();
    RegisterAllNativeClasses();
    RegisterClassCallbacks(
        TestBehaviour::kClassID, [] { RegisterClassTypeInfo<TestBehaviour>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(
        RecorderComponent::kClassID, [] { RegisterClassTypeInfo<RecorderComponent>(); },
        &RecorderComponent::RegisterHandlers, nullptr, nullptr);
    RegisterClassCallbacks(
        ChangeListener::kClassID, [] { RegisterClassTypeInfo<ChangeListener>(); }, &ChangeListener::RegisterHandlers,
        nullptr, nullptr);
    InitializeAllClasses();
    CreateMessageRegistry();
    RunClassInitializers();
    RunClassPostInitializers();
    BuildMessageHandlerTable();
  }
  void TearDown() override {
    DestroyDelayedCallManager();
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupAllClasses();
    ClearComponentRequirements();
    Journal().clear();
  }

  /// A GameObject with a Transform and the given extra component classes, active.
  GameObject* Make(const char* name, std::initializer_list<int32_t> extra = {}) {
    GameObject* gameObject = MakeGameObjectWithComponents(name, "Transform", nullptr);
    for (int32_t classID : extra) AddComponentByClass(*gameObject, classID, nullptr, nullptr);
    return gameObject;
  }
  template <class T>
  T* Get(GameObject* gameObject) {
    return static_cast<T*>(gameObject->QueryComponentDerivedFrom(T::kClassID));
  }
  /// An enabled behaviour on its own active GameObject, registered with the execution order.
  TestBehaviour* MakeBehaviour(const char* label, int32_t order) {
    GameObject* gameObject = Make(label);
    gameObject->SetActive(false);
    TestBehaviour* behaviour =
        static_cast<TestBehaviour*>(AddComponentByClass(*gameObject, TestBehaviour::kClassID, nullptr, nullptr));
    behaviour->m_Label = label;
    behaviour->m_ExecutionOrder = order;
    gameObject->SetActive(true);
    return behaviour;
  }
  /// A chain of n GameObjects, each the child of the one before; returns their transforms.
  std::vector<Transform*> MakeChain(int n) {
    std::vector<Transform*> chain;
    for (int i = 0; i < n; ++i) {
      Transform* t = Make(("n" + std::to_string(i)).c_str())->GetTransform();
      if (!chain.empty()) t->SetParent(chain.back(), 0);
      chain.push_back(t);
    }
    return chain;
  }
};
