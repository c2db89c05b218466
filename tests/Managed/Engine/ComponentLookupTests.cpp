// The typed component lookups of VeltoEngine.Component and VeltoEngine.GameObject, their
// untyped forms and message overloads, called through the managed wrappers.
#include <gc/gc.h>

#include <string>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using BindingScripts::IHittable;
using BindingScripts::Probe;
using BindingScripts::Target;
using ComponentList = System::Collections::Generic::List<VE::Component*>;

ManagedString* Text(const char* text) { return MakeManagedString(text); }
ManagedTypeObject* TypeOf(ManagedClass* klass) { return RuntimeApi::GetTypeObject(klass); }

VE::GameObject* NewGameObject(const char* name) {
  auto* gameObject = RuntimeApi::New<VE::GameObject>(Text(name));
  return gameObject;
}
::GameObject& Native(VE::Object* wrapper) { return *static_cast<::GameObject*>(wrapper->NativePointer()); }
// Links the two through their native transforms, so both wrappers must still have a live native
// object behind them.
void Parent(VE::GameObject* child, VE::GameObject* parent) {
  Native(child).GetTransform()->SetParent(Native(parent).GetTransform(), 0);
}
// The static_cast is unchecked and relies on AddComponent being asked for exactly T; a null result
// stays null.
template <class T>
T* Add(VE::GameObject* gameObject) {
  return static_cast<T*>(gameObject->AddComponent(TypeOf(ClassOf<T>())));
}

using ComponentLookup = BindingTest;

TEST_F(ComponentLookup, TypedSingleLookupsFindEngineClassesScriptsAndInterfaces) {
  VE::GameObject* hero = NewGameObject("Hero");
  EXPECT_EQ(hero->GetComponentGeneric<VE::Transform>(), hero->get_transform()) << "by class id";
  EXPECT_EQ(hero->GetComponentGeneric<Probe>(), nullptr);
  auto* target = Add<Target>(hero);
  EXPECT_EQ(hero->GetComponentGeneric<Target>(), target);
  // The interface pointer and the Target pointer have different static types, so the comparison is
  // made on the common managed object.
  EXPECT_EQ(static_cast<ManagedObject*>(hero->GetComponentGeneric<IHittable>()), target) << "through its interface";
  EXPECT_EQ(target->GetComponentGeneric<VE::Transform>(), hero->get_transform());
  // A lookup started from a component searches the whole object that owns it, so the transform
  // finds its sibling script.
  EXPECT_EQ(hero->get_transform()->GetComponentGeneric<Target>(), target);
  EXPECT_EQ(hero->get_gameObject(), hero);

  hero->SetActive(false);
  EXPECT_EQ(hero->GetComponentGeneric<Target>(), target) << "found on an inactive object";
  EXPECT_EQ(target->GetComponentOfType(TypeOf(ClassOf<Target>())), target);

  // The managed wrapper outlives the native component. Calling a lookup through it raises a
  // managed NullReferenceException, while the owning object simply stops finding it.
  VE::Object::DestroyImmediate(target, false);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { target->GetComponentGeneric<VE::Transform>(); }));
  EXPECT_EQ(hero->GetComponentGeneric<Target>(), nullptr);
}

TEST_F(ComponentLookup, ChildrenAndParentSearchesFollowTheActivityRules) {
  VE::GameObject* root = NewGameObject("Root");
  VE::GameObject* child = NewGameObject("Child");
  VE::GameObject* grandchild = NewGameObject("Grandchild");
  Parent(child, root);
  Parent(grandchild, child);
  // Only the grandchild carries a Target at first, so every downward hit from the root has to
  // cross two levels.
  auto* deep = Add<Target>(grandchild);
  VE::Component* rootTransform = root->get_transform();

  EXPECT_EQ(root->GetComponentInChildrenGeneric<Target>(), deep);
  EXPECT_EQ(rootTransform->GetComponentInChildrenGeneric<Target>(), deep);
  EXPECT_EQ(deep->GetComponentInParentGeneric<VE::Transform>(), grandchild->get_transform()) << "itself first";
  // Switching off the middle object also makes the grandchild inactive in the hierarchy, although
  // its own flag is untouched.
  child->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildrenGeneric<Target>(), nullptr) << "an inactive child is skipped with its subtree";
  EXPECT_EQ(root->GetComponentInChildrenWithInactiveGeneric<Target>(true), deep);
  // The upward search applies the activity rule to its starting object too, so it misses the
  // Target sitting right there. The downward search on the next line exempts its starting object.
  EXPECT_EQ(deep->GetComponentInParentGeneric<Target>(), nullptr) << "objects inactive in the hierarchy are skipped";
  EXPECT_EQ(grandchild->GetComponentInChildrenGeneric<Target>(), deep) << "the object itself, even inactive";
  // The array queries below pass false or no flag for inactive objects, so the branch must be
  // active again first.
  child->SetActive(true);

  // This Target is added after the deeper one but comes first in the downward results, which shows
  // that the order follows the hierarchy and not creation.
  auto* mid = Add<Target>(child);
  ManagedArrayOf<Target*>* below = root->GetComponentsInChildrenGeneric<Target>(false);
  ASSERT_EQ(below->Length(), 2);
  EXPECT_EQ((*below)[0], mid) << "depth first, parents before children";
  EXPECT_EQ((*below)[1], deep);
  ManagedArrayOf<Target*>* above = deep->GetComponentsInParentWithInactiveGeneric<Target>(false);
  ASSERT_EQ(above->Length(), 2);
  EXPECT_EQ((*above)[0], deep);
  EXPECT_EQ((*above)[1], mid);
  // The plain plural form stays on the owning object: one transform, against three for the search
  // from the root below.
  EXPECT_EQ(deep->GetComponentsGeneric<VE::Transform>()->Length(), 1);
  EXPECT_EQ(rootTransform->GetComponentsInChildrenOfType(TypeOf(ClassOf<VE::Transform>()))->Length(), 3);
  // No match gives an empty array and not null, so callers can read its length directly.
  EXPECT_EQ(rootTransform->GetComponentsInParentOfType(TypeOf(ClassOf<Target>()))->Length(), 0);
  EXPECT_EQ(mid->GetComponentsOfType(TypeOf(ClassOf<VE::Component>()))->Length(), 2) << "transform and script";
  EXPECT_EQ(rootTransform->GetComponentInChildrenOfType(TypeOf(ClassOf<Target>())), mid);
}

TEST_F(ComponentLookup, ListFormsHoldExactlyTheMatches) {
  VE::GameObject* hero = NewGameObject("Hero");
  VE::GameObject* child = NewGameObject("Child");
  Parent(child, hero);
  auto* first = Add<Target>(hero);
  auto* second = Add<Target>(child);
  auto* list = RuntimeApi::New<ComponentList>();
  // Three stale entries make the clearing visible: appending would leave four items, and
  // overwriting without trimming would leave three.
  list->Add(hero->get_transform());
  list->Add(hero->get_transform());
  list->Add(hero->get_transform());
  hero->GetComponentsIntoListGeneric<Target>(list);
  ASSERT_EQ(list->get_Count(), 1) << "the old content is gone";
  EXPECT_EQ(list->get_Item(0), first);
  hero->GetComponentsInChildrenIntoListGeneric<Target>(false, list);
  ASSERT_EQ(list->get_Count(), 2);
  EXPECT_EQ(list->get_Item(1), second);
  // The upward form refills the same list starting at the caller, so the child's Target now
  // precedes the parent's.
  second->GetComponentsInParentIntoListGeneric<Target>(false, list);
  ASSERT_EQ(list->get_Count(), 2);
  EXPECT_EQ(list->get_Item(0), second);
  first->GetComponentsIntoListGeneric<VE::Transform>(list);
  ASSERT_EQ(list->get_Count(), 1);
  // The untyped form replaces the content as well; the transform left by the previous call was at
  // index 0 until here.
  first->GetComponentsIntoList(TypeOf(ClassOf<Target>()), list);
  EXPECT_EQ(list->get_Item(0), first);
}

// Once the wrappers exist and the list is large enough, typed lookups allocate nothing on the
// collector's heap.
TEST_F(ComponentLookup, WarmTypedLookupsAllocateNothing) {
  VE::GameObject* hero = NewGameObject("Hero");
  VE::GameObject* child = NewGameObject("Child");
  Parent(child, hero);
  auto* target = Add<Target>(hero);
  Add<Target>(child);
  // The capacity of 8 exceeds the largest result below, which is two items, so filling the list
  // never makes it grow and allocate.
  auto* list = RuntimeApi::New<ComponentList>(8);
  VE::Transform* transform = hero->get_transform();
  // The first run creates whatever is made lazily; the same body is then repeated for the
  // measurement, so both cover identical calls.
  auto lookups = [&] {
    EXPECT_EQ(hero->GetComponentGeneric<Target>(), target);
    EXPECT_EQ(hero->GetComponentGeneric<VE::Transform>(), transform);
    EXPECT_EQ(target->GetComponentGeneric<VE::Transform>(), transform);
    EXPECT_EQ(static_cast<ManagedObject*>(hero->GetComponentGeneric<IHittable>()), target);
    EXPECT_EQ(hero->GetComponent(TypeOf(ClassOf<Target>())), target);
    hero->GetComponentsInChildrenIntoListGeneric<Target>(false, list);
    target->GetComponentsIntoListGeneric<VE::Component>(list);
  };
  lookups();  // warm: wrappers and type objects exist from here on
  GC_gcollect();
  // The collector's counter adds up bytes ever allocated and does not drop when memory is
  // reclaimed. A collection during the loop therefore cannot hide an allocation, and exact
  // equality is a valid check.
  const size_t before = GC_get_total_bytes();
  for (int i = 0; i < 20000; ++i) lookups();
  const size_t after = GC_get_total_bytes();
  EXPECT_EQ(after, before) << "bytes allocated by warm lookups";
  // The counter does see allocations: an untyped array query makes a new array each time.
  for (int i = 0; i < 2000; ++i) hero->GetComponentsOfType(TypeOf(ClassOf<Target>()));
  // Guards against a counter that never moves, which would let the equality above pass without
  // proving anything.
  EXPECT_GT(GC_get_total_bytes(), after);
}

TEST_F(ComponentLookup, AddingByTypeAndCreatingWithComponents) {
  ManagedArrayOf<ManagedTypeObject*>* types = ManagedArrayOf<ManagedTypeObject*>::New(2);
  (*types)[0] = TypeOf(ClassOf<Target>());
  (*types)[1] = TypeOf(ClassOf<Probe>());
  auto* hero = RuntimeApi::New<VE::GameObject>(Text("Hero"), types);
  EXPECT_EQ(RuntimeApi::StringToUTF8(hero->get_name()), "Hero");
  ManagedArrayOf<VE::Component*>* all = hero->GetComponentsOfType(TypeOf(ClassOf<VE::Component>()));
  // The transform is there from the start and takes index 0, so the two requested scripts follow
  // at 1 and 2.
  ASSERT_EQ(all->Length(), 3);
  EXPECT_NE(ManagedCast<Target>((*all)[1]), nullptr) << "added in array order";
  EXPECT_NE(ManagedCast<Probe>((*all)[2]), nullptr);

  // A second Target on the same object is accepted; adding a type already present is not refused.
  auto* more = hero->AddComponentGeneric<Target>();
  EXPECT_NE(more, nullptr);
  EXPECT_NE(hero->AddComponentGeneric<Probe>(), nullptr);
  {
    LogCapture log;
    EXPECT_EQ(hero->AddComponentGeneric<VE::Component>(), nullptr) << "refused and logged";
  }
  EXPECT_EQ(hero->get_transform()->get_tag() != nullptr, true);
  // The tag belongs to the game object: it is written through the transform and read back from the
  // object itself.
  hero->get_transform()->set_tag(Text("Player"));
  EXPECT_EQ(RuntimeApi::StringToUTF8(hero->get_tag()), "Player");
}

TEST_F(ComponentLookup, MessageOverloadsReachEveryScriptAndSurviveFailures) {
  VE::GameObject* root = NewGameObject("Root");
  VE::GameObject* child = NewGameObject("Child");
  Parent(child, root);
  auto* top = Add<Target>(root);
  auto* low = Add<Target>(child);
  VE::Component* lowTransform = child->get_transform();
  // Sending through the transform reaches the script beside it, as the receiver is the whole
  // object. The three overloads add one hit each.
  lowTransform->SendMessageNameOnly(Text("Hit"));
  lowTransform->SendMessageWithValue(Text("Hit"), nullptr);
  lowTransform->SendMessageWithOptions(Text("Hit"), VE::SendMessageOptions::ReceiverOptional);
  EXPECT_EQ(low->hits, 3);
  lowTransform->SendMessageUpwardsNameOnly(Text("Hit"));
  lowTransform->SendMessageUpwardsWithValue(Text("Hit"), nullptr);
  lowTransform->SendMessageUpwardsWithOptions(Text("Hit"), VE::SendMessageOptions::RequireReceiver);
  // The upward sends start at the child and go on to the root, so each adds one hit to both
  // scripts; the lower one is now at 6.
  EXPECT_EQ(top->hits, 3);
  root->BroadcastMessageNameOnly(Text("Hit"));
  top->BroadcastMessageWithValue(Text("Hit"), nullptr);
  top->BroadcastMessageWithOptions(Text("Hit"), VE::SendMessageOptions::ReceiverOptional);
  root->SendMessageNameOnly(Text("Hit"));
  root->SendMessageWithOptions(Text("Hit"), VE::SendMessageOptions::RequireReceiver);
  // Three upward sends, three broadcasts and two direct sends to the root make 8. The direct ones
  // do not go down to the child, which ends at 6 + 3 = 9.
  EXPECT_EQ(top->hits, 8);
  EXPECT_EQ(low->hits, 9) << "its own three, the upward sends start at it, three broadcasts";

  {
    LogCapture log;
    root->BroadcastMessageNameOnly(Text("Nobody"));  // no receiver: nothing reported
    EXPECT_EQ(log.Text(), "");
  }
  {
    // Script exceptions are made non-fatal for this block only, so that the failing receiver ends
    // up in the captured log and the test can continue.
    FatalScriptingExceptionsScope nonFatal(false);
    LogCapture log;
    root->BroadcastMessageNameOnly(Text("Fail"));
    EXPECT_NE(log.Text().find("target failed"), std::string::npos) << "logged, and the send went on";
  }
  child->SetActive(false);
  lowTransform->SendMessageNameOnly(Text("Hit"));
  EXPECT_EQ(low->hits, 9) << "an inactive object receives nothing";
  // The object has to be active again, since the next message would otherwise not be delivered and
  // nothing would be destroyed.
  child->SetActive(true);
  lowTransform->SendMessageNameOnly(Text("Vanish"));
  // The child pointer still refers to a managed wrapper; its conversion to bool turns false once
  // the native object is gone.
  EXPECT_FALSE(VE::Object::ImplicitToBool(child)) << "a receiver may destroy its own object";
}

}  // namespace
