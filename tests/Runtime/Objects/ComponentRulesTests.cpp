// The component requirement, conflict and single-instance tables, the add check's refusals,
// the destroy rules and the small GameObject queries and descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Class IDs that key the requirement and conflict rows. Most tests use them only as numbers, since
// a class can be listed without being creatable here.
constexpr int32_t kMeshRenderer = 23;
constexpr int32_t kCamera = 20;
constexpr int32_t kGUILayer = 92;
constexpr int32_t kCollider = 56;
constexpr int32_t kBoxCollider = 65;
constexpr int32_t kCharacterController = 143;
constexpr int32_t kRigidbody2D = 50;
constexpr int32_t kCanvas = 223;

// Copies a row into a std::vector so that gtest can compare it with a literal, order included, and
// print both on failure.
std::vector<int32_t> RowOf(const dynamic_array<int32_t>& list) { return {list.begin(), list.end()}; }

// Runs the add check without adding anything, so a rule can be tested for classes that this
// program cannot build.
class ComponentRulesTest : public HierarchyTest {
 protected:
  // Returns the class IDs the check would add, in order, or an empty vector when it refuses. The
  // pending requests play the part of components already decided on in the same operation, so
  // conflicts can be provoked without those components existing on the object.
  std::vector<int32_t> Collect(GameObject& gameObject, int32_t classID, std::vector<ComponentAddRequest> pending,
                               CoreString* error) {
    dynamic_array<ComponentAddRequest> toAdd(kMemTempAlloc);
    dynamic_array<ComponentAddRequest> decided(kMemTempAlloc);
    for (const ComponentAddRequest& request : pending) decided.push_back(request);
    std::vector<int32_t> classes;
    // A refusal returns before toAdd is read, so a partly filled list never reaches the caller.
    if (!CollectComponentsToAdd(gameObject, classID, nullptr, toAdd, decided, error)) return classes;
    for (const ComponentAddRequest& request : toAdd) classes.push_back(request.classID);
    return classes;
  }
};

TEST_F(ComponentRulesTest, RowsExpandOverRegisteredSubclasses) {
  EXPECT_EQ(RowOf(GetRequiredComponentClasses(kMeshRenderer)), (std::vector<int32_t>{kTransformClassID}));
  EXPECT_EQ(RowOf(GetRequiredComponentClasses(kBoxCollider)), (std::vector<int32_t>{kTransformClassID}));
  EXPECT_EQ(RowOf(GetConflictingComponentClasses(kBoxCollider)), (std::vector<int32_t>{50, 53, 230}));
  // The row names the base class Collider (56) and not BoxCollider (65), so the conflict check has
  // to match derived classes. The reverse row above lists Rigidbody2D as 50.
  EXPECT_EQ(RowOf(GetConflictingComponentClasses(kRigidbody2D)), (std::vector<int32_t>{54, 56, 57, 75}));
  EXPECT_EQ(RowOf(GetRequiredComponentClasses(kCanvas)), (std::vector<int32_t>{kRectTransformClassID}));
  EXPECT_EQ(RowOf(GetRequiredComponentClasses(102)), (std::vector<int32_t>{kTransformClassID, kMeshRenderer}))
      << "an id no class carries keeps its row";
  EXPECT_TRUE(GetRequiredComponentClasses(kGameObjectClassID).empty());
  EXPECT_TRUE(AllowsMultipleComponentsOfClass(kBoxCollider));
  EXPECT_TRUE(AllowsMultipleComponentsOfClass(114));
  EXPECT_FALSE(AllowsMultipleComponentsOfClass(kCharacterController));
  // BoxCollider may repeat although its base class is not in the set, so membership is neither
  // inherited nor passed up.
  EXPECT_FALSE(AllowsMultipleComponentsOfClass(kCollider)) << "the set holds exact classes";
}

TEST_F(ComponentRulesTest, TheAddCheckRefusesWithThePartsMessages) {
  GameObject* gameObject = Make("G");
  // classID is the class being added and pending the requests already decided. G itself holds only
  // its Transform, which is what makes adding a second one fail.
  struct Case {
    int32_t classID;
    std::vector<ComponentAddRequest> pending;
    const char* error;
  } cases[] = {
      {kBoxCollider,
       {{kRigidbody2D, nullptr}},
       "Can't add component 'BoxCollider' to G because it conflicts with the 'Rigidbody2D' derived component!"},
      {kRigidbody2D,
       {{kBoxCollider, nullptr}},
       "Can't add component 'Rigidbody2D' to G because it conflicts with the 'Collider' derived component!"},
      {kCollider,
       {},
       "Cannot add component of type 'Collider' because it is abstract. Add component of type that "
       "is derived from 'Collider' instead."},
      {kTransformClassID,
       {},
       "Can't add component 'Transform' to G because such a component is already added to "
       "the game object!"},
      {kGameObjectClassID, {}, "Can't add component because 'GameObject' is not derived from Component."},
  };
  for (const Case& c : cases) {
    CoreString error;
    // Empty means refused here, because an accepted class would at least list itself.
    EXPECT_TRUE(Collect(*gameObject, c.classID, c.pending, &error).empty()) << c.error;
    EXPECT_EQ(std::string(error.c_str()), c.error);
  }
}

TEST_F(ComponentRulesTest, RequiredComponentsComeFirstAndOnlyWhenMissing) {
  GameObject* gameObject = Make("G");
  CoreString error;
  // GUILayer needs a Camera, which G lacks, so the Camera is put ahead of it. Adding in list order
  // then meets the requirement before the dependent component arrives.
  EXPECT_EQ(Collect(*gameObject, kGUILayer, {}, &error), (std::vector<int32_t>{kCamera, kGUILayer}));
  EXPECT_EQ(Collect(*gameObject, kMeshRenderer, {}, &error), (std::vector<int32_t>{kMeshRenderer}))
      << "the Transform is there already";
  // A required component of an abstract class names its concrete registered subclasses.
  EXPECT_FALSE(CheckRequiredClassIsConcrete(*gameObject, kCollider, &error));
  EXPECT_EQ(std::string(error.c_str()),
            "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
            "'SphereCollider' or 'CapsuleCollider' or 'CharacterController' to the game object 'G' first.");
  EXPECT_TRUE(CheckRequiredClassIsConcrete(*gameObject, kBoxCollider, &error));
}

TEST_F(ComponentRulesTest, AddingByNameDropsTheNamespaceAndReportsUnknownNames) {
  GameObject* gameObject = Make("G");
  // Each pair gives a name and its exact refusal. The messages quote the bare class name even when
  // the input carried a namespace.
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"Spaceship", "Can't add component because class 'Spaceship' doesn't exist!"},
      {"VeltoEngine.Spaceship", "Can't add component because class 'Spaceship' doesn't exist!"},
      {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
      // Listed, but not built in this program.
      {"VeltoEngine.BoxCollider", "Can't add component because the component 'BoxCollider' can't be produced."},
      {"BoxCollider", "Can't add component because the component 'BoxCollider' can't be produced."},
  };
  for (const Case& c : cases) {
    CoreString error;
    EXPECT_EQ(AddComponentByName(*gameObject, c.name, &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()), c.error);
  }
  // This class can be produced, so the prefixed name yields a real component. Passing no error
  // string is allowed.
  Component* recorder = AddComponentByName(*gameObject, "VeltoEngine.RecorderComponent", nullptr);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->GetGameObjectPtr(), gameObject);
  LogCapture log;
  // There is no error string to fill, so the unknown name is reported through the log.
  AddComponentsByNames(*gameObject, "ChangeListener", "Nothing", nullptr);
  EXPECT_TRUE(log.Contains("Can't add component because class 'Nothing' doesn't exist!"));
  // The Transform, the RecorderComponent and the ChangeListener; the unknown name added nothing.
  EXPECT_EQ(gameObject->GetComponentCount(), 3);
}

TEST_F(ComponentRulesTest, AComponentOthersDependOnStaysUnlessOneMoreOfItsKindRemains) {
  // The first class is the dependent and the second the one it requires: a TestBehaviour now needs
  // a RecorderComponent beside it.
  RegisterRequiredComponent(TestBehaviour::kClassID, RecorderComponent::kClassID);
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID, TestBehaviour::kClassID});
  RecorderComponent* recorder = Get<RecorderComponent>(gameObject);
  // The ID is saved because the pointer must not be used once the object is destroyed; looking the
  // ID up then tells whether it is still alive.
  const int32_t id = recorder->GetInstanceID();
  CoreString error;
  EXPECT_FALSE(CanRemoveComponent(*recorder, &error));
  EXPECT_EQ(std::string(error.c_str()), "Can't remove RecorderComponent because TestBehaviour depends on it");
  {
    LogCapture log;
    // False keeps the dependency check on. The refusal goes to the log and the component stays.
    DestroyObjectChecked(recorder, false);
    EXPECT_TRUE(log.Contains("Can't remove RecorderComponent because TestBehaviour depends on it"));
    EXPECT_EQ(InstanceIDToObjectIfLive(id), recorder);
  }
  // A ChangeListener is a RecorderComponent, but the test is on the exact class.
  AddComponentByClass(*gameObject, ChangeListener::kClassID, nullptr, nullptr);
  EXPECT_FALSE(CanRemoveComponent(*recorder, nullptr));
  // Now two components have exactly the required class, so one can go and the TestBehaviour still
  // has the other.
  AddComponentByClass(*gameObject, RecorderComponent::kClassID, nullptr, nullptr);
  EXPECT_TRUE(CanRemoveComponent(*recorder, &error));
  // The string still held the earlier refusal, so a successful check also empties it.
  EXPECT_TRUE(error.empty());
  DestroyObjectChecked(recorder, false);
  EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);

  // Skipping the dependency check removes the last one too.
  RecorderComponent* last =
      static_cast<RecorderComponent*>(gameObject->QueryComponentExactClass(RecorderComponent::kClassID));
  const int32_t lastID = last->GetInstanceID();
  // Only the RecorderComponent added above is left, with the TestBehaviour still depending on it,
  // so the same call with false would be refused.
  DestroyObjectChecked(last, true);
  EXPECT_EQ(InstanceIDToObjectIfLive(lastID), nullptr);
}

TEST_F(ComponentRulesTest, DestroyRefusalsLeaveTheObjectAlive) {
  GameObject* gameObject = Make("G", {RecorderComponent::kClassID});
  RecorderComponent* recorder = Get<RecorderComponent>(gameObject);
  LogCapture log;
  // The ban is global state and is lifted right after the call; left on, it would also block the
  // destructions further down.
  SetDestroyImmediateForbidden(true);
  DestroyObjectChecked(recorder, false);
  SetDestroyImmediateForbidden(false);
  EXPECT_TRUE(
      log.Contains("Destroying components immediately is not permitted during physics trigger/contact, "
                   "animation event callbacks or OnValidate. You must use Destroy instead."));
  DestroyObjectChecked(gameObject->GetTransform(), true);
  EXPECT_TRUE(log.Contains("Can't destroy Transform component of 'G'.")) << "also without the dependency check";
  // The Transform and the recorder have both survived the refusals so far.
  EXPECT_EQ(gameObject->GetComponentCount(), 2);
  // Null is accepted and nothing happens.
  DestroyObjectChecked(nullptr, false);

  // A component destroying itself again from its own deactivation.
  const int32_t id = recorder->GetInstanceID();
  // Destroying the component deactivates it, which runs this callback and enters
  // DestroyObjectChecked a second time for the same object.
  recorder->m_OnDeactivate = [recorder] { DestroyObjectChecked(recorder, false); };
  DestroyObjectChecked(recorder, false);
  // The nested call is refused with one message, and the outer call still completes, as the dead
  // ID below shows.
  EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                      "OnDisable or OnDestroy."),
            1u);
  EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
}

TEST_F(ComponentRulesTest, AWideHierarchyGoesWhole) {
  GameObject* root = Make("Root");
  std::vector<int32_t> ids;
  for (int i = 0; i < 300; ++i) {
    GameObject* child = Make("C");
    child->GetTransform()->SetParent(root->GetTransform(), 0);
    // IDs are kept instead of pointers, since the children are gone when they are checked.
    ids.push_back(child->GetInstanceID());
  }
  DestroyObjectChecked(root, false);
  for (int32_t id : ids) EXPECT_EQ(InstanceIDToObjectIfLive(id), nullptr);
}

TEST_F(ComponentRulesTest, QueriesAndDescriptions) {
  GameObject* parent = Make("P", {RecorderComponent::kClassID});
  GameObject* child = Make("C", {RecorderComponent::kClassID, ChangeListener::kClassID});
  child->GetTransform()->SetParent(parent->GetTransform(), 0);
  child->SetActive(false);

  dynamic_array<Component*> found(kMemTempAlloc);
  // False skips inactive objects, leaving only the parent's recorder.
  CollectComponentsDerivedFrom(*parent, false, RecorderComponent::kClassID, found);
  EXPECT_EQ(found.size(), 1u) << "the inactive child is left out";
  found.clear();
  CollectComponentsDerivedFrom(*parent, true, RecorderComponent::kClassID, found);
  // The parent's recorder, the child's recorder and the child's ChangeListener, which counts
  // because it derives from RecorderComponent.
  EXPECT_EQ(found.size(), 3u);
  // The search starts at the object itself, so the child's own component wins even where the
  // parent has one of the same class.
  EXPECT_EQ(GetComponentInParentsExact(*child, ChangeListener::kClassID),
            child->QueryComponentExactClass(ChangeListener::kClassID));
  EXPECT_EQ(GetComponentInParentsExact(*child, RecorderComponent::kClassID),
            child->QueryComponentExactClass(RecorderComponent::kClassID));
  // Only ancestors are searched, never children, so the child's ChangeListener is not found from
  // the parent.
  EXPECT_EQ(GetComponentInParentsExact(*parent, ChangeListener::kClassID), nullptr);
  // Index 0 is the Transform. Of the two components that would match by derivation, the first one
  // is returned.
  EXPECT_EQ(QueryComponentOrScript(*child, RecorderComponent::kClassID, nullptr), &child->GetComponentAtIndex(1));
  EXPECT_EQ(QueryComponentOrScript(*child, 114, nullptr), nullptr);

  EXPECT_EQ(std::string(DescribeObjectForScript(nullptr).c_str()), "null");
  EXPECT_EQ(std::string(DescribeObjectForScript(child).c_str()), "C (VeltoEngine.GameObject)");
  EXPECT_EQ(std::string(GetHierarchyPath(child->GetTransform()).c_str()), "P/C");
  EXPECT_EQ(std::string(DescribeHierarchyPath(child).c_str()), "Scene hierarchy path \"P/C\"");
  EXPECT_EQ(std::string(DescribeHierarchyPath(nullptr).c_str()), "");
  // A GameObject is not a behaviour, so the cast gives null instead of a wrongly typed pointer.
  EXPECT_EQ(CastToGameBehaviour(child), nullptr);
  EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(ComponentRulesTest, MessagesReachOnlyActiveGameObjects) {
  GameObject* a = Make("A", {RecorderComponent::kClassID});
  GameObject* b = Make("B", {RecorderComponent::kClassID});
  Get<RecorderComponent>(a)->m_Label = "A";
  Get<RecorderComponent>(b)->m_Label = "B";
  b->SetActive(false);
  // Cleared after the deactivation, so that whatever it recorded is not mistaken for the message's
  // effect.
  Journal().clear();
  MessageData data;
  SendMessageToAllActiveGameObjects(kOnTransformChildrenChanged, data);
  EXPECT_EQ(JournalText(), "A.OnTransformChildrenChanged");
}

}  // namespace
