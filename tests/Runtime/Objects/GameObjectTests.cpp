// Sections: The fixture; Creation, activation, layers and tags; The consistency check; Adding and
// destroying components; Destroying hierarchies; Scripts and the stored form.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

// Shared helpers for the tests below. HierarchyTest registers the classes before each test and
// destroys leftover objects after it, so a test need not free what it makes. A test that links one
// object into two owners by hand has to cut the extra link before it ends.
class GameObjectTest : public HierarchyTest {
 protected:
  /// P with child C; each has a recorder and a behaviour labelled "<name>.R" and "<name>.B".
  void MakeFamily() {
    m_Parent = MakeLabelled("P");
    m_Child = MakeLabelled("C");
    m_Child->GetTransform()->SetParent(m_Parent->GetTransform(), 0);
    // Creating the components and setting the parent can already write to the journal, so it is
    // emptied last. The tests compare the whole text and would otherwise see those setup lines.
    Journal().clear();
  }
  GameObject* MakeLabelled(const char* name) {
    // The recorder is added before the behaviour, and the expected journal texts depend on that
    // order ("P.R" before "P.B"). The labels are set only after Make returns, so lines written
    // during creation carry the default labels "R" and "B".
    GameObject* gameObject = Make(name, {RecorderComponent::kClassID, TestBehaviour::kClassID});
    Get<RecorderComponent>(gameObject)->m_Label = std::string(name) + ".R";
    Get<TestBehaviour>(gameObject)->m_Label = std::string(name) + ".B";
    return gameObject;
  }
  /// A GameObject that is not activated, with the given components attached as they are.
  GameObject* MakeRaw(const char* name) {
    // This goes around MakeGameObjectWithComponents, so the object starts without even a
    // Transform. The caller attaches what it needs, which allows component lists that the normal
    // add path refuses, such as one with no Transform or with two.
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    return gameObject;
  }
  template <class T>
  T* NewTestObject() {
    // The cast is unchecked: it relies on the class registered under T::kClassID really being T.
    // The test classes get their entries in HierarchyTest::SetUp.
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  static std::vector<std::string> ListNames(int index) {
    std::vector<std::string> names;
    GameObjectList& list = GetGameObjectLists()->lists[index];
    // The lists are linked through nodes inside the game objects, and the walk gives them in list
    // order. As the tag test shows, index 0 holds active objects with a nonzero tag and index 1
    // holds active objects with tag 0.
    for (auto* node = list.First(); node; node = list.Next(node)) names.push_back(node->GetOwner()->GetName());
    return names;
  }

  // Both stay null until MakeFamily runs, so a test that uses them has to call it first.
  GameObject* m_Parent = nullptr;
  GameObject* m_Child = nullptr;
};

// --- Creation, activation, layers and tags -------------------------------------------------------

TEST_F(GameObjectTest, ScriptCreationGivesAnActiveNamedObjectWithOnlyATransform) {
  // A null name is accepted and gives the default name.
  GameObject* unnamed = CreateGameObjectFromScript(nullptr);
  GameObject* named = CreateGameObjectFromScript("Hero");
  EXPECT_STREQ(unnamed->GetName(), "New Game Object");
  EXPECT_STREQ(named->GetName(), "Hero");
  ASSERT_EQ(unnamed->GetComponentCount(), 1);
  EXPECT_EQ(unnamed->GetComponentClassIDAtIndex(0), kTransformClassID);
  EXPECT_TRUE(unnamed->IsActive());
  // Both objects are active and untagged, so they appear in list 1 in order of creation. Comparing
  // the whole vector also shows that nothing else is in the list.
  EXPECT_EQ(ListNames(1), (std::vector<std::string>{"New Game Object", "Hero"}));
}

TEST_F(GameObjectTest, DeactivationReachesChildrenFirstAndActivationWakesChildrenFirst) {
  MakeFamily();
  // A TestBehaviour joins three managers, but this count covers only the one for Update, so two
  // behaviours give 2 and not 6.
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 2u);

  m_Parent->SetActive(false);
  // The digit at the end is the mode passed to Deactivate. Switching off passes 0, destroying a
  // single component passes 1 and destroying a whole game object passes 2, as the destruction
  // tests show.
  EXPECT_EQ(JournalText(), "C.R.Deactivate0 C.B.Deactivate0 P.R.Deactivate0 P.B.Deactivate0");
  EXPECT_FALSE(m_Child->IsActive());
  // The child keeps its own switch on and is inactive only because of its parent. That is why
  // activating the parent further down wakes the child without any call on the child itself.
  EXPECT_TRUE(m_Child->IsSelfActive());
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 0u);

  // The child's own switch under an inactive parent changes nothing else.
  Journal().clear();
  m_Child->SetActive(false);
  // The switch has to be back on before the parent is activated, or the child would stay asleep
  // and its two Awake8 lines would be absent.
  m_Child->SetActive(true);
  EXPECT_EQ(JournalText(), "");
  EXPECT_FALSE(m_Child->IsActive());

  m_Parent->SetActive(true);
  EXPECT_EQ(JournalText(), "C.R.Awake8 C.B.Awake8 P.R.Awake8 P.B.Awake8");
  EXPECT_TRUE(m_Child->IsActive());
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 2u);
}

TEST_F(GameObjectTest, ReentrantActivationIsRefusedAndTheOuterWalkFinishes) {
  MakeFamily();
  RecorderComponent* recorder = Get<RecorderComponent>(m_Parent);
  // The hook runs inside P's own Deactivate notice, when the child is already done and P.B is
  // still to come. The nested call only logs. The journal then shows that P.B was still reached
  // and that nothing was woken in between.
  recorder->m_OnDeactivate = [this] { m_Parent->SetActive(true); };
  LogCapture log;
  m_Parent->SetActive(false);
  EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1u);
  EXPECT_EQ(JournalText(), "C.R.Deactivate0 C.B.Deactivate0 P.R.Deactivate0 P.B.Deactivate0");
  EXPECT_FALSE(m_Parent->IsActive());
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 0u);
}

TEST_F(GameObjectTest, LayerOutsideZeroToThirtyOneIsRefused) {
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID});
  RecorderComponent* recorder = Get<RecorderComponent>(gameObject);
  // 32 is the first value past the range, and 0xFFFFFFFF is what -1 becomes as an unsigned number,
  // so both the near edge and a wrapped negative are covered. Each round has its own LogCapture,
  // so the second value can't pass on the message logged for the first.
  for (uint32_t bad : {32u, 0xFFFFFFFFu}) {
    LogCapture log;
    gameObject->SetLayer(bad);
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(gameObject->GetLayer(), 0u);
  }
  // A refused layer must not notify the components. Together with the check after SetLayer(31),
  // this proves that exactly one message was sent over the whole test.
  EXPECT_TRUE(recorder->m_Messages.empty());
  gameObject->SetLayer(31);
  EXPECT_EQ(gameObject->GetLayer(), 31u);
  EXPECT_EQ(recorder->m_Messages, (std::vector<std::string>{"R.OnLayersChanged"}));
}

TEST_F(GameObjectTest, TagChangesMoveActiveObjectsBetweenTheGlobalLists) {
  GameObject* a = Make("A");
  Make("B");
  GameObject* hidden = Make("H");
  hidden->SetActive(false);
  a->SetTag(5);
  EXPECT_EQ(ListNames(0), (std::vector<std::string>{"A"}));
  EXPECT_EQ(ListNames(1), (std::vector<std::string>{"B"}));
  a->SetTag(0);
  // Going back to tag 0 appends A at the end of the list and does not restore its old place, so
  // the order is now B, A.
  EXPECT_EQ(ListNames(1), (std::vector<std::string>{"B", "A"}));
  // An inactive object belongs to neither list, so changing its tag must not link it in. The tag
  // is read when the object is activated, which puts H in list 0. A has left that list by then, so
  // H is alone there.
  hidden->SetTag(3);
  EXPECT_FALSE(hidden->GetListNode().IsInList());
  hidden->SetActive(true);
  EXPECT_EQ(ListNames(0), (std::vector<std::string>{"H"}));
}

// --- The consistency check -----------------------------------------------------------------------

TEST_F(GameObjectTest, ConsistencyCheckRemovesDuplicateEntries) {
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID});
  Component* recorder = &gameObject->GetComponentAtIndex(1);
  // The duplicates are written straight into the list, since this test needs entries that all
  // point at one component. Slot 0 is the Transform and slots 1 to 3 hold the same recorder. The
  // check drops slots 2 and 3 with one message each, which leaves 2 entries.
  gameObject->ResizeComponentList(4);
  gameObject->SetComponentEntry(2, {RecorderComponent::kClassID, recorder});
  gameObject->SetComponentEntry(3, {RecorderComponent::kClassID, recorder});
  LogCapture log;
  gameObject->CheckConsistency();
  EXPECT_EQ(log.Count("Object GameObject (named 'G') has multiple entries of the same RecorderComponent component. "
                      "Removing it!"),
            2u);
  EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

TEST_F(GameObjectTest, ConsistencyCheckAddsAMissingTransformFirst) {
  GameObject* gameObject = MakeRaw("G");
  RecorderComponent* recorder = NewTestObject<RecorderComponent>();
  gameObject->AttachComponent(*recorder);
  LogCapture log;
  gameObject->CheckConsistency();
  // Exactly one line is expected, so adding the transform must not set off further complaints
  // about the half-built object.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("Transform component could not be found on game object. Adding one!"));
  ASSERT_EQ(gameObject->GetComponentCount(), 2);
  EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(0), kTransformClassID);
  // The recorder was at index 0 before the check. The new Transform is put in front of it, because
  // the transform belongs at index 0, and the recorder moves to index 1.
  EXPECT_EQ(&gameObject->GetComponentAtIndex(1), recorder);
}

TEST_F(GameObjectTest, ConsistencyCheckMergesATransformIntoARectTransform) {
  GameObject* child = Make("X");
  GameObject* gameObject = MakeRaw("G");
  Transform* transform = NewTestObject<Transform>();
  RectTransform* rect = NewTestObject<RectTransform>();
  gameObject->AttachTransform(*transform);
  gameObject->AttachTransform(*rect);
  transform->SetLocalPosition(Vector3f(1, 2, 3));
  child->GetTransform()->SetParent(transform, 0);
  // The check deletes the plain Transform, so its id is saved now. Afterwards the id can be looked
  // up safely, while the pointer must not be used again.
  const int32_t transformID = transform->GetInstanceID();

  LogCapture log;
  gameObject->CheckConsistency();
  EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one."));
  ASSERT_EQ(gameObject->GetComponentCount(), 1);
  EXPECT_EQ(gameObject->GetTransform(), rect);
  EXPECT_EQ(InstanceIDToObjectIfLive(transformID), nullptr);
  // The merge has to move the links as well as the values: the child now names the rect transform
  // as its parent, and the rect transform lists the child.
  EXPECT_EQ(child->GetTransform()->GetParent(), rect);
  ASSERT_EQ(rect->GetChildCount(), 1);
  EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1, 2, 3));
  // The anchored position follows from the local position that was carried over: (1, 2, 3) gives
  // (1, 2), with z kept only in the local position.
  EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(1, 2));
}

TEST_F(GameObjectTest, PersistentObjectKeepsBothTransformsAndReportsThePrefab) {
  GameObject* gameObject = MakeRaw("G");
  // The flag is set before the check because it decides the outcome. The same pair of transforms
  // that is merged on an ordinary object is only reported here, and both entries stay.
  gameObject->SetPersistent(true);
  gameObject->AttachTransform(*NewTestObject<Transform>());
  gameObject->AttachTransform(*NewTestObject<RectTransform>());
  LogCapture log;
  gameObject->CheckConsistency();
  EXPECT_TRUE(log.Contains("Prefab has multiple Transform components! Removing them automatically would not be safe."));
  EXPECT_EQ(gameObject->GetComponentCount(), 2);
  EXPECT_FALSE(gameObject->IsActive());
}

// --- Adding and destroying components ------------------------------------------------------------

TEST_F(GameObjectTest, AddingComponentsFollowsTheComponentRules) {
  GameObject* gameObject = Make("G");
  struct Case {
    int32_t classID;
    const char* error;
  } cases[] = {
      {kBehaviourClassID,
       "Cannot add component of type 'Behaviour' because it is abstract. Add component of type that is "
       "derived from "
       "'Behaviour' instead."},
      {kTransformClassID,
       "Can't add component 'Transform' to G because such a component is already added to the game object!"},
      {kGameObjectClassID, "Can't add component because 'GameObject' is not derived from Component."},
  };
  // Each refusal must return null, fill in the exact text and leave the object as it was. The
  // count after the loop is still 1, the Transform alone.
  for (const Case& c : cases) {
    CoreString error;
    EXPECT_EQ(AddComponentWithRequirements(*gameObject, c.classID, nullptr, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(gameObject->GetComponentCount(), 1);

  // With this rule, asking for a TestBehaviour first adds the recorder it needs. That gives index
  // 1 to the recorder and index 2 to the behaviour, and the call returns the requested component,
  // not the one it pulled in.
  RegisterRequiredComponent(TestBehaviour::kClassID, RecorderComponent::kClassID);
  Component* added = AddComponentWithRequirements(*gameObject, TestBehaviour::kClassID, nullptr, nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetClassID(), TestBehaviour::kClassID);
  EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(1), RecorderComponent::kClassID);
  EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(2), TestBehaviour::kClassID);
  // The game object is active, so the behaviour has to join its managers as part of being added,
  // with no later activation.
  EXPECT_TRUE(static_cast<TestBehaviour*>(added)->IsAddedToManager());

  // The rule is registered after the behaviour is attached, so the refusal comes from a component
  // that is already there. The message names both classes.
  RegisterConflictingComponent(ChangeListener::kClassID, TestBehaviour::kClassID);
  CoreString error;
  EXPECT_EQ(AddComponentWithRequirements(*gameObject, ChangeListener::kClassID, nullptr, &error), nullptr);
  EXPECT_EQ(error,
            "Can't add component 'ChangeListener' to G because it conflicts with the existing 'TestBehaviour' derived "
            "component!");

  // Only the mark is set and nothing is destroyed, so the object still exists while the add is
  // refused.
  gameObject->MarkBeingDestroyed();
  error.clear();
  EXPECT_EQ(AddComponentWithRequirements(*gameObject, RecorderComponent::kClassID, nullptr, &error), nullptr);
  EXPECT_EQ(error, "Can't add component to object that is being destroyed.");
}

TEST_F(GameObjectTest, AddingARectTransformReplacesTheTransformInPlace) {
  GameObject* parent = Make("P");
  GameObject* before = Make("Before");
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID});
  GameObject* child = Make("C");
  // Before takes child slot 0 and G takes slot 1, so the rect transform has to turn up in slot 1
  // of the same parent.
  before->GetTransform()->SetParent(parent->GetTransform(), 0);
  gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
  child->GetTransform()->SetParent(gameObject->GetTransform(), 0);

  Component* rect = AddComponentByClass(*gameObject, kRectTransformClassID, nullptr, nullptr);
  ASSERT_NE(rect, nullptr);
  // The Transform is replaced and not joined by a second one, so the count stays at 2: the rect
  // transform and the recorder.
  EXPECT_EQ(gameObject->GetComponentCount(), 2);
  EXPECT_EQ(gameObject->GetTransform(), rect);
  EXPECT_EQ(parent->GetTransform()->GetChild(1), rect);
  EXPECT_EQ(child->GetTransform()->GetParent(), rect);
  EXPECT_TRUE(child->IsActive());
}

TEST_F(GameObjectTest, MakingWithNamedComponentsAddsThemInOrder) {
  // The component names are variable arguments, and the closing nullptr is what ends the list.
  // Leaving it out would make the call read past its arguments.
  GameObject* gameObject =
      MakeGameObjectWithComponents("M", "Transform", "RecorderComponent", "TestBehaviour", nullptr);
  ASSERT_EQ(gameObject->GetComponentCount(), 3);
  EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(1), RecorderComponent::kClassID);
  EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(2), TestBehaviour::kClassID);
  EXPECT_TRUE(gameObject->IsActive());
  // Each component gets Awake0 when it is added, and only after the last one does activation send
  // Awake8 to them in turn. A component therefore sees the complete set by the time of its Awake8.
  EXPECT_EQ(JournalText(), "R.Awake0 B.Awake0 R.Awake8 B.Awake8");
}

TEST_F(GameObjectTest, DestroyingAComponentDeactivatesItAndTellsTheOthers) {
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID, TestBehaviour::kClassID});
  TestBehaviour* behaviour = Get<TestBehaviour>(gameObject);
  const int32_t id = behaviour->GetInstanceID();
  Journal().clear();
  DestroyObjectChecked(behaviour, 0);
  // The component is switched off first, then told of its end, and only then do the remaining
  // components hear of the removal. The recorder is the one that reports it, so it must outlive
  // the behaviour.
  EXPECT_EQ(JournalText(), "B.Deactivate1 B.WillDestroy R.OnDidRemoveComponent");
  EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
  EXPECT_EQ(gameObject->GetComponentCount(), 2);
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 0u);
}

TEST_F(GameObjectTest, DestroyingAGameObjectTakesItsHierarchyAndLeavesTheFather) {
  GameObject* root = MakeLabelled("P");
  GameObject* a = MakeLabelled("A");
  GameObject* grandChild = MakeLabelled("G");
  GameObject* b = Make("B");
  a->GetTransform()->SetParent(root->GetTransform(), 0);
  b->GetTransform()->SetParent(root->GetTransform(), 0);
  grandChild->GetTransform()->SetParent(a->GetTransform(), 0);
  Get<RecorderComponent>(root)->m_Messages.clear();
  const int32_t ids[] = {a->GetInstanceID(), grandChild->GetInstanceID(),
                         Get<TestBehaviour>(grandChild)->GetInstanceID(), a->GetTransform()->GetInstanceID()};
  Journal().clear();

  DestroyObjectChecked(a, 0);
  // Destruction runs in three passes. Deactivation goes children first (G, then A), the destroy
  // notice goes parent first (A, then G), and then the hierarchy is unlinked. A.R and G.R still
  // receive parent messages after WillDestroy, so no component may be freed before the unlinking.
  // B has no recorder and stays silent.
  EXPECT_EQ(JournalText(),
            "G.R.Deactivate2 G.B.Deactivate2 A.R.Deactivate2 A.B.Deactivate2 A.R.WillDestroy A.B.WillDestroy "
            "G.R.WillDestroy G.B.WillDestroy A.R.OnBeforeTransformParentChanged G.R.OnBeforeTransformParentChanged "
            "A.R.OnTransformParentChanged G.R.OnTransformParentChanged P.R.OnTransformChildrenChanged");
  for (int32_t id : ids) EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
  ASSERT_EQ(root->GetTransform()->GetChildCount(), 1);
  EXPECT_EQ(root->GetTransform()->GetChild(0), b->GetTransform());
  // P, A and G each brought one behaviour and B brought none, so 3 minus the 2 destroyed leaves
  // the one on P.
  EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 1u);
}

// --- Destroying hierarchies ----------------------------------------------------------------------

// A batch deleter that records each batch (instance ids, in order) and then deletes it.
std::vector<std::vector<int32_t>>& RecordedBatches() {
  // This lives as long as the program, not the test, so a test that reads it has to clear it
  // first. The same holds for PersistentWhenListed, which is one flat list with an entry per
  // object across the batches.
  static std::vector<std::vector<int32_t>> batches;
  return batches;
}
std::vector<bool>& PersistentWhenListed() {
  static std::vector<bool> persistent;
  return persistent;
}
void RecordingBatchDestroy(Object* const* objects, int32_t count) {
  std::vector<int32_t>& batch = RecordedBatches().emplace_back();
  for (int32_t i = 0; i < count; ++i) {
    batch.push_back(objects[i]->GetInstanceID());
    PersistentWhenListed().push_back(objects[i]->IsPersistent());
  }
  // Deletion waits for a second loop so that each id and flag in the batch is read while its
  // object still exists. The hook itself has to delete the objects, because the caller leaves that
  // to it.
  for (int32_t i = 0; i < count; ++i) DestroyObject(objects[i]);
}

// Records what hierarchy destruction asks of the persistent manager.
class UnpersistRecorder : public IPersistentManager {
 public:
  bool IsObjectAvailable(int32_t) override { return false; }
  Object* GetQueuedObjectIfCompleted(int32_t) override { return nullptr; }
  Object* FindOrProduceObject(int32_t) override { return nullptr; }
  Object* LoadObjectGuarded(int32_t) override { return nullptr; }
  void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override {
    calls.emplace_back(instanceID, mode);
    // An id with no live object is recorded and otherwise ignored. For a live one the flag is
    // cleared here, which is why RecordingBatchDestroy can later find it false.
    if (Object* live = InstanceIDToObjectIfLive(instanceID)) live->SetPersistent(false);
  }
  std::vector<std::pair<int32_t, int32_t>> calls;
};

TEST_F(GameObjectTest, HierarchyDestructionHandsItsObjectsToTheBatchDeleterIn256s) {
  RecordedBatches().clear();
  PersistentWhenListed().clear();
  // 300 GameObjects in a chain, each with its Transform: 600 objects, children first.
  std::vector<Transform*> chain = MakeChain(300);
  Transform* deepest = chain.back();
  // The ids are taken before the destruction, as none of the pointers in the chain can be used
  // after it.
  const int32_t deepestTransform = deepest->GetInstanceID();
  const int32_t deepestObject = deepest->GetGameObjectPtr()->GetInstanceID();
  const int32_t rootObject = chain.front()->GetGameObjectPtr()->GetInstanceID();
  // Only this one transform of the 600 objects is persistent, so exactly one call to the
  // persistent manager is expected.
  chain.front()->SetPersistent(true);
  UnpersistRecorder persistence;
  SetPersistentManagerInterface(&persistence);
  SetBatchDestroyHook(&RecordingBatchDestroy);
  DestroyObjectChecked(chain.front()->GetGameObjectPtr(), false);
  // Both hooks are global, and the manager is a local object that dies with this test. They are
  // reset before the first ASSERT, which could leave the function early and let teardown run with
  // them still set.
  SetBatchDestroyHook(nullptr);
  SetPersistentManagerInterface(nullptr);

  ASSERT_EQ(RecordedBatches().size(), 3u);
  // The 600 objects fill two batches of 256 and leave 600 - 512 = 88 for the last.
  EXPECT_EQ(RecordedBatches()[0].size(), 256u);
  EXPECT_EQ(RecordedBatches()[1].size(), 256u);
  EXPECT_EQ(RecordedBatches()[2].size(), 88u);
  // Within a game object the Transform comes before its owner, and the deepest pair comes first.
  // By the same order the root game object is the very last entry of the third batch.
  EXPECT_EQ(RecordedBatches()[0][0], deepestTransform);
  EXPECT_EQ(RecordedBatches()[0][1], deepestObject);
  EXPECT_EQ(RecordedBatches()[2].back(), rootObject);
  // The persistent root transform was made unpersistent (excluded from loads) before it was listed.
  ASSERT_EQ(persistence.calls.size(), 1u);
  EXPECT_EQ(persistence.calls[0].second, kMakeUnpersistentDestroy);
  for (bool persistent : PersistentWhenListed()) EXPECT_FALSE(persistent);
  for (const auto& batch : RecordedBatches())
    for (int32_t id : batch) EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
}

TEST_F(GameObjectTest, WithoutABatchDeleterAHierarchyIsDestroyedObjectByObject) {
  RecordedBatches().clear();
  // The test means nothing if another test left a batch deleter set, so that is ruled out first.
  // The empty record at the end then shows that none was used.
  ASSERT_EQ(GetBatchDestroyHook(), nullptr);
  std::vector<Transform*> chain = MakeChain(3);
  const int32_t leaf = chain.back()->GetInstanceID();
  DestroyObjectChecked(chain.front()->GetGameObjectPtr(), false);
  EXPECT_TRUE(RecordedBatches().empty());
  EXPECT_EQ(InstanceIDToObjectIfLive(leaf), nullptr);
}

// A transform left without its game object (as damaged data leaves one) between a parent and a
// child: whichever way it goes, it takes the child along and nothing keeps a link to it.
TEST_F(GameObjectTest, ATransformWithoutAGameObjectTakesItsChildrenAlong) {
  struct Case {
    const char* name;
    bool batched;
    bool throughParent;  // destroyed with its parent's hierarchy, else on its own
  };
  const Case cases[] = {
      {"with its parent, object by object", false, true},
      {"with its parent, by the batch deleter", true, true},
      {"on its own", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* parent = Make("P");
    GameObject* holder = Make("M");
    GameObject* child = Make("C");
    Transform* orphan = holder->GetTransform();
    orphan->SetParent(parent->GetTransform(), 0);
    child->GetTransform()->SetParent(orphan, 0);
    // The link is cut from both sides before the holder is destroyed: the holder forgets the
    // transform, and the transform forgets the holder. With the list still in place, destroying
    // the holder would take the transform and the child with it.
    holder->ResizeComponentList(0);
    orphan->SetGameObjectInternal(nullptr);
    DestroyObjectChecked(holder, false);
    const int32_t orphanID = orphan->GetInstanceID(), parentID = parent->GetInstanceID();
    const int32_t childID = child->GetInstanceID();

    RecordedBatches().clear();
    if (c.batched) SetBatchDestroyHook(&RecordingBatchDestroy);
    // The cast gives both branches the common type Object*. GameObject and Transform pointers do
    // not convert to each other, so the expression would not compile without it.
    DestroyObjectChecked(c.throughParent ? static_cast<Object*>(parent) : orphan, false);
    SetBatchDestroyHook(nullptr);
    EXPECT_EQ(RecordedBatches().empty(), !c.batched);

    EXPECT_EQ(InstanceIDToObjectIfLive(orphanID), nullptr);
    EXPECT_EQ(InstanceIDToObjectIfLive(childID), nullptr);
    // Destroyed on its own, the orphan must leave the parent alive and without a child link. The
    // parent is then destroyed here, so the check after this block holds for all three cases.
    if (!c.throughParent) {
      ASSERT_EQ(InstanceIDToObjectIfLive(parentID), parent);
      EXPECT_EQ(parent->GetTransform()->GetChildCount(), 0);
      DestroyObjectChecked(parent, false);
    }
    EXPECT_EQ(InstanceIDToObjectIfLive(parentID), nullptr);
  }
}

TEST_F(GameObjectTest, DestroyRefusesForbiddenRepeatedAndTransformOnlyDestruction) {
  GameObject* gameObject = MakeLabelled("G");
  RecorderComponent* recorder = Get<RecorderComponent>(gameObject);
  {
    LogCapture log;
    DestroyObjectChecked(gameObject->GetTransform(), 0);
    EXPECT_TRUE(
        log.Contains("Can't destroy Transform component of 'G'. If you want to destroy the game object, "
                     "please call 'Destroy' on the game object instead."));
    SetDestroyImmediateForbidden(true);
    DestroyObjectChecked(gameObject, 0);
    // The ban is global and has to be lifted at once, or the destruction later in this test would
    // be refused too.
    SetDestroyImmediateForbidden(false);
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact"));
    EXPECT_TRUE(gameObject->IsActive());
  }
  const int32_t id = gameObject->GetInstanceID();
  // The hook runs while the outer destruction is deactivating the components and asks for the same
  // object again. The nested call is refused with one message, and the outer one carries on and
  // removes the object.
  recorder->m_OnDeactivate = [gameObject] { DestroyObjectChecked(gameObject, 0); };
  LogCapture log;
  DestroyObjectChecked(gameObject, 0);
  EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable "
                      "or OnDestroy."),
            1u);
  EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
}

TEST_F(GameObjectTest, DestroyDuringAnActivationWalkOverTheHierarchyIsRefused) {
  MakeFamily();
  const int32_t parentID = m_Parent->GetInstanceID();
  const int32_t childID = m_Child->GetInstanceID();
  // The child's notice destroys the child itself, then the parent whose walk is running.
  Get<RecorderComponent>(m_Child)->m_OnDeactivate = [this] {
    DestroyObjectChecked(m_Child, 0);
    DestroyObjectChecked(m_Parent, 0);
  };
  LogCapture log;
  m_Parent->SetActive(false);
  // Both requests come from inside the walk that started at the parent, so the child is protected
  // as well as the parent, one message each. The journal shows that the walk still reached all
  // four components.
  EXPECT_EQ(log.Count("Cannot destroy GameObject while it is being activated or deactivated."), 2u);
  EXPECT_EQ(JournalText(), "C.R.Deactivate0 C.B.Deactivate0 P.R.Deactivate0 P.B.Deactivate0");
  EXPECT_EQ(InstanceIDToObjectIfLive(childID), m_Child);

  // A game object outside the walking hierarchy may go; after the walk the family may go too.
  GameObject* other = Make("O");
  const int32_t otherID = other->GetInstanceID();
  Get<RecorderComponent>(m_Child)->m_OnDeactivate = [other] { DestroyObjectChecked(other, 0); };
  // The first walk left the family inactive, so it has to be woken before a second deactivation
  // can run the new hook.
  m_Parent->SetActive(true);
  m_Parent->SetActive(false);
  EXPECT_EQ(InstanceIDToObjectIfLive(otherID), nullptr);
  DestroyObjectChecked(m_Parent, 0);
  EXPECT_EQ(InstanceIDToObjectIfLive(parentID), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(childID), nullptr);
}

// --- Scripts and the stored form -----------------------------------------------------------------

TEST_F(GameObjectTest, ScriptAddComponentReportsTypesItCannotUse) {
  static const ScriptingComponentQueries queries = {
      [](ScriptingTypeObject* type) { return reinterpret_cast<ScriptingClass*>(type); },
      [](ScriptingClass*) { return false; },
      [](ScriptingClass*) {},
      [](ScriptingClass* klass) { return reinterpret_cast<const char*>(klass); },
      [](Object& object) { return reinterpret_cast<ScriptingObject*>(&object); },
  };
  SetScriptingComponentQueries(&queries);
  GameObject* gameObject = Make("G");
  auto typeNamed = [](const char* name) { return reinterpret_cast<ScriptingTypeObject*>(const_cast<char*>(name)); };
  {
    LogCapture log;
    EXPECT_EQ(AddComponentFromScript(gameObject, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for invalid type"));
    // Three different refusals are covered: no type at all, a name that no registered class has,
    // and a real class the object may not have twice. Each returns null and logs its own reason.
    EXPECT_EQ(AddComponentFromScript(gameObject, typeNamed("Spaceship")), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for \"Spaceship\" which is not a Velto engine type."));
    EXPECT_EQ(AddComponentFromScript(gameObject, typeNamed("Transform")), nullptr);
    EXPECT_TRUE(log.Contains("because such a component is already added to the game object!"));
  }
  ScriptingObject* wrapper = AddComponentFromScript(gameObject, typeNamed("RecorderComponent"));
  EXPECT_EQ(wrapper, reinterpret_cast<ScriptingObject*>(&gameObject->GetComponentAtIndex(1)));
  SetScriptingComponentQueries(nullptr);
}

TEST_F(GameObjectTest, SerializedFormCarriesStateAndTheComponentList) {
  GameObject* source = Make("Stored", {TestBehaviour::kClassID});
  source->SetLayer(7);
  source->SetTag(3);
  Get<TestBehaviour>(source)->SetEnabled(false);
  GameObject* copy = NewTestObject<GameObject>();
  ASSERT_TRUE(CopySerializedObject(*source, *copy));
  EXPECT_STREQ(copy->GetName(), "Stored");
  EXPECT_EQ(copy->GetLayer(), 7u);
  EXPECT_EQ(copy->GetTag(), 3);
  EXPECT_TRUE(copy->IsSelfActive());
  ASSERT_EQ(copy->GetComponentCount(), 2);
  EXPECT_EQ(copy->GetComponentClassIDAtIndex(0), kTransformClassID);
  // The list is stored as references, so the copy points at the source's own behaviour and not at
  // a duplicate of it.
  EXPECT_EQ(&copy->GetComponentAtIndex(1), Get<TestBehaviour>(source));
  // The copy must let go of the source's components before teardown, or two game objects would
  // claim the same ones when both are destroyed.
  copy->ResizeComponentList(0);

  TestBehaviour* behaviourCopy = NewTestObject<TestBehaviour>();
  ASSERT_TRUE(CopySerializedObject(*Get<TestBehaviour>(source), *behaviourCopy));
  EXPECT_FALSE(behaviourCopy->GetEnabled());
  EXPECT_EQ(behaviourCopy->GetGameObjectPtr(), source);
  // The copied behaviour names the source as its game object, but the source does not list it. The
  // link is cleared so that destroying the copy does not involve the source.
  behaviourCopy->SetGameObjectInternal(nullptr);

  TypeTree tree;
  BuildTypeTreeForObject(*source, tree, 0);
  EXPECT_STREQ(tree.Root().GetTypeName(), "GameObject");
  EXPECT_EQ(tree.Root().Node().m_Version, 4);
  const char* fields[] = {"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"};
  TypeTreeIterator field = tree.Root().FirstChild();
  // The loop walks the root's children side by side with this list, so it checks the order as well
  // as the names. A field added after m_IsActive would not fail it, but one placed earlier would.
  for (const char* name : fields) {
    ASSERT_TRUE(field) << name;
    EXPECT_STREQ(field.GetName(), name);
    field = field.NextSibling();
  }
  EXPECT_STREQ(tree.Root().FindPath("m_Component").GetTypeName(), "vector");
  EXPECT_NE(tree.Root().FindPath("m_Name").Node().m_MetaFlag & kMetaAlignBytes, 0u);
}

}  // namespace
