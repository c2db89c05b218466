// The internal calls of VeltoEngine.Object, GameObject and Component, called through their
// managed wrappers.
#include <string>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using VeltoEngine::SendMessageOptions;
namespace VE = VeltoEngine;

std::string Utf8(ManagedString* text) { return RuntimeApi::StringToUTF8(text); }
ManagedString* Text(const char* text) { return MakeManagedString(text); }
ManagedTypeObject* TypeOf(ManagedClass* klass) { return RuntimeApi::GetTypeObject(klass); }

// Allocates through the managed runtime with the name as constructor argument. The constructor
// also makes the native game object, so callers can use Native() on the result at once.
VE::GameObject* NewGameObject(const char* name) {
  auto* gameObject = RuntimeApi::New<VE::GameObject>(Text(name));
  return gameObject;
}

::GameObject& Native(VE::Object* wrapper) {
  // The cached pointer is dereferenced unchecked, so the wrapper must be bound and its native
  // object still alive.
  return *static_cast<::GameObject*>(ScriptingObject::GetCachedNativePtr(wrapper));
}

using ObjectBindings = BindingTest;

TEST_F(ObjectBindings, AManagedGameObjectMadeWithNewGetsItsNativeObject) {
  VE::GameObject* hero = NewGameObject("Hero");
  ::GameObject& native = Native(hero);
  // Identity must hold in both directions. If the native object did not know its wrapper, this
  // call would make a second one and pointer comparisons between wrappers would fail.
  EXPECT_EQ(GetOrCreateScriptingWrapper(&native), hero) << "the managed object is the wrapper";
  EXPECT_EQ(Utf8(hero->get_name()), "Hero");
  // Typed as the managed Transform: its own calls answer on it directly.
  VE::Transform* transform = hero->get_transform();
  ASSERT_NE(transform, nullptr);
  // Compares the native pointer behind the managed transform with the one the native game object
  // holds.
  EXPECT_EQ(ScriptingObject::GetCachedNativePtr(transform), native.GetTransform());
  EXPECT_EQ(transform->get_childCount(), 0);
  // From the transform, the way back leads to the same game object wrapper, and asking a transform
  // for its transform gives itself.
  EXPECT_EQ(transform->get_gameObject(), hero);
  EXPECT_EQ(transform->get_transform(), transform);
  hero->set_name(Text("Villain"));
  EXPECT_STREQ(native.GetName(), "Villain");
  // The constructor without arguments still makes a native object and gives it a default name.
  auto* unnamed = RuntimeApi::New<VE::GameObject>();
  EXPECT_EQ(Utf8(unnamed->get_name()), "New Game Object");
  // The search goes by the current name, so the renamed object is found under "Villain" and comes
  // back as the same wrapper. A name nobody has gives null, not an exception.
  EXPECT_EQ(VE::GameObject::Find(Text("Villain")), hero);
  EXPECT_EQ(VE::GameObject::Find(Text("Nobody")), nullptr);
}

TEST_F(ObjectBindings, LayerActivationAndHideFlags) {
  VE::GameObject* hero = NewGameObject("Hero");
  hero->set_layer(5);
  EXPECT_EQ(hero->get_layer(), 5);
  {
    LogCapture log;
    // Layer 32 is out of range. The setter does not raise; it leaves the layer at 5.
    hero->set_layer(32);
    EXPECT_EQ(hero->get_layer(), 5) << log.Text();
  }
  EXPECT_TRUE(hero->get_activeSelf());
  EXPECT_TRUE(hero->get_activeInHierarchy());
  // With no parent, the object's own flag decides both answers, so they change together.
  hero->SetActive(false);
  EXPECT_FALSE(hero->get_activeSelf());
  EXPECT_FALSE(hero->get_activeInHierarchy());
  hero->set_hideFlags(VE::HideFlags(2));
  EXPECT_EQ(int32_t(hero->get_hideFlags()), 2);
}

TEST_F(ObjectBindings, TagsGoByNameAndUndefinedOnesRaise) {
  VE::GameObject* hero = NewGameObject("Hero");
  EXPECT_EQ(Utf8(hero->get_tag()), "Untagged");
  // The tag is set by name but stored natively as a number, here 6, and the getter turns the
  // number back into the name.
  hero->set_tag(Text("Player"));
  EXPECT_EQ(Native(hero).GetTag(), 6);
  EXPECT_EQ(Utf8(hero->get_tag()), "Player");
  VE::Component* transform = hero->get_transform();
  // Called on the component, this compares the tag of its game object. A defined tag that differs
  // gives false; a name that is not defined at all raises.
  EXPECT_TRUE(transform->CompareTag(Text("Player")));
  EXPECT_FALSE(transform->CompareTag(Text("MainCamera")));
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { transform->CompareTag(Text("Nope")); }),
            "Tag: Nope is not defined.");
  // Stores a number with no name behind it directly on the native object, which the setter by name
  // could not do, so the getter has nothing to translate it to.
  Native(hero).SetTag(999);
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { hero->get_tag(); }), "GameObject has undefined tag!");
}

TEST_F(ObjectBindings, ADestroyedReceiverRaisesAnEmptyNullReference) {
  VE::GameObject* hero = NewGameObject("Hero");
  // Read while the object is alive, to ask about the same id after the destroy.
  const int32_t id = hero->InstanceId();
  EXPECT_TRUE(VE::Object::DoesObjectWithInstanceIDExist(id));
  EXPECT_FALSE(VE::Object::DoesObjectWithInstanceIDExist(0));
  // Destroys the native object at once. The managed wrapper stays valid memory, so the calls below
  // can still be made on it and raise.
  VE::Object::DestroyImmediate(hero, false);
  EXPECT_FALSE(VE::Object::DoesObjectWithInstanceIDExist(id));
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { hero->get_name(); }), "");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { hero->get_layer(); }), "");
  // Starts the out reference at a non-null value, so that null afterwards proves the call wrote to
  // it. The cast pointer is not dereferenced.
  VE::Component* result = reinterpret_cast<VE::Component*>(hero);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [&] { hero->GetComponentFastPath(TypeOf(ClassOf<VE::Component>()), result); }));
  EXPECT_EQ(result, nullptr) << "the out reference is cleared before the raise";
  // Destroying null, at once or with a delay, is accepted. There is nothing to compare: the lines
  // pass by not raising.
  VE::Object::DestroyImmediate(nullptr, false);
  VE::Object::Destroy(nullptr, 0.0f);
}

// An object waiting for a delayed destroy may be destroyed again, delayed or at once, and the
// calls still queued when the case ends (the manager cleared with the rest) destroy nothing twice.
TEST_F(ObjectBindings, AnObjectPendingADelayedDestroyCanBeDestroyedAgain) {
  VE::GameObject* first = NewGameObject("First");
  const int32_t firstID = first->InstanceId();
  // The delayed call stays queued when the immediate destroy below takes the object first.
  VE::Object::Destroy(first, 5.0f);
  VE::Object::DestroyImmediate(first, false);
  EXPECT_FALSE(VE::Object::DoesObjectWithInstanceIDExist(firstID));

  VE::GameObject* second = NewGameObject("Second");
  VE::GameObject* child = NewGameObject("Child");
  // Parenting ties the two lifetimes: destroying the second object also destroys the child, whose
  // own delayed destroy is still queued.
  Native(child).GetTransform()->SetParent(Native(second).GetTransform(), 0);
  const int32_t childID = child->InstanceId();
  VE::Object::Destroy(child, 5.0f);
  VE::Object::Destroy(second->get_transform(), 5.0f);
  VE::Object::Destroy(second, 5.0f);
  // A destroy without delay is requested on top of the one already queued for the same object, and
  // the immediate destroy then overtakes both.
  VE::Object::Destroy(second, 0.0f);
  VE::Object::DestroyImmediate(second, false);
  // The child was not destroyed by name here; it went with its parent.
  EXPECT_FALSE(VE::Object::DoesObjectWithInstanceIDExist(childID));

  // Left queued for the teardown: an asset, a root, its child and a component.
  Object* note = CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault);
  VE::Object::Destroy(static_cast<VE::Object*>(GetOrCreateScriptingWrapper(note)), 5.0f);
  VE::GameObject* left = NewGameObject("Left");
  VE::GameObject* leftChild = NewGameObject("Left Child");
  Native(leftChild).GetTransform()->SetParent(Native(left).GetTransform(), 0);
  // Child, parent and the parent's transform are all queued, so destroying one of them can take
  // another that still has its own entry.
  VE::Object::Destroy(leftChild, 5.0f);
  VE::Object::Destroy(left, 5.0f);
  VE::Object::Destroy(left->get_transform(), 5.0f);
}

TEST_F(ObjectBindings, DescriptionsAndClones) {
  VE::GameObject* hero = NewGameObject("Hero");
  // The text is the object's name followed by its full class name in parentheses. The static form
  // accepts null and answers "null".
  EXPECT_EQ(Utf8(hero->ToString()), "Hero (VeltoEngine.GameObject)");
  EXPECT_EQ(Utf8(VE::Object::ToString(nullptr)), "null");
  // A clone is a separate object whose name has "(Clone)" appended to the original's.
  auto* copy = static_cast<VE::GameObject*>(VE::Object::Instantiate(hero));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Utf8(copy->get_name()), "Hero(Clone)");
  VE::Vector3 position{1, 2, 3};
  VE::Quaternion rotation{0, 0, 0, 1};
  // The position is read from the native transform, to show that the placement reached the engine
  // and not just the wrapper.
  auto* placed = static_cast<VE::GameObject*>(VE::Object::InstantiateAt(hero, position, rotation));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(Native(placed).GetTransform()->GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(ObjectBindings, ComponentsAreFoundAddedAndMessaged) {
  VE::GameObject* hero = NewGameObject("Hero");
  VE::Component* result = nullptr;
  // Asking for the base class matches any component, so the only one present, the transform, is
  // the answer. It comes back through the reference argument.
  hero->GetComponentFastPath(TypeOf(ClassOf<VE::Component>()), result);
  EXPECT_EQ(result, hero->get_transform());
  // A component that is not there gives null without raising.
  EXPECT_EQ(hero->GetComponent(TypeOf(ClassOf<BindingScripts::Probe>())), nullptr);

  auto* probe = static_cast<BindingScripts::Probe*>(hero->AddComponent(TypeOf(ClassOf<BindingScripts::Probe>())));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(hero->GetComponent(TypeOf(ClassOf<BindingScripts::Probe>())), probe);
  EXPECT_EQ(probe->get_gameObject(), hero);
  EXPECT_EQ(probe->get_transform(), hero->get_transform());
  // Called on a component, the lookup searches that component's game object, so the probe finds
  // itself.
  probe->GetComponentFastPath(TypeOf(ClassOf<BindingScripts::Probe>()), result);
  EXPECT_EQ(result, probe);
  // The lookup by name takes the class name without its namespace.
  EXPECT_EQ(probe->GetComponent(Text("Probe")), probe);

  // Four messages must each reach the probe exactly once: sent to its game object, sent through
  // the probe itself, sent upwards from the child, and broadcast from the parent. A doubled or
  // lost delivery changes the count of 4.
  hero->SendMessage(Text("Hit"), nullptr, SendMessageOptions(1));
  probe->SendMessage(Text("Hit"), nullptr, SendMessageOptions(1));
  VE::GameObject* child = NewGameObject("Child");
  Native(child).GetTransform()->SetParent(Native(hero).GetTransform(), 0);
  child->SendMessageUpwards(Text("Hit"), nullptr, SendMessageOptions(1));
  hero->BroadcastMessage(Text("Hit"), nullptr, SendMessageOptions(1));
  EXPECT_EQ(probe->hits, 4);

  // The child has no probe of its own, so the search climbs to the parent. The search in children
  // starts at the receiver itself, which is why it finds the probe on hero.
  EXPECT_EQ(child->GetComponentInParent(TypeOf(ClassOf<BindingScripts::Probe>())), probe);
  EXPECT_EQ(hero->GetComponentInChildren(TypeOf(ClassOf<BindingScripts::Probe>()), false), probe);
  auto* all = static_cast<ManagedArray*>(
      hero->GetComponentsInternal(TypeOf(ClassOf<VE::Component>()), false, true, true, false, nullptr));
  EXPECT_EQ(GetManagedArrayLength(all), 3) << "two transforms and the probe";

  // A refused add logs and answers null.
  LogCapture log;
  EXPECT_EQ(hero->AddComponent(TypeOf(ClassOf<VE::Component>())), nullptr);
}

TEST_F(ObjectBindings, ABehaviourIsActiveAndEnabledOnlyWhileItIsJoined) {
  VE::GameObject* hero = NewGameObject("Hero");
  // Deactivated before the component is added, so the behaviour starts enabled but not yet joined.
  hero->SetActive(false);
  auto* probe = static_cast<BindingScripts::Probe*>(hero->AddComponent(TypeOf(ClassOf<BindingScripts::Probe>())));
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->get_enabled());
  EXPECT_FALSE(probe->get_isActiveAndEnabled()) << "enabled, but its game object is inactive";
  // Activating the game object joins the behaviour without its own enabled flag being touched.
  hero->SetActive(true);
  EXPECT_TRUE(probe->get_isActiveAndEnabled());
  probe->set_enabled(false);
  EXPECT_FALSE(probe->get_enabled());
  EXPECT_FALSE(probe->get_isActiveAndEnabled());
  probe->set_enabled(true);
  EXPECT_TRUE(probe->get_isActiveAndEnabled());
  // Destroys the component alone. Its game object lives on, but calls on the component's wrapper
  // now raise.
  VE::Object::DestroyImmediate(probe, false);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { probe->get_enabled(); }), "");
}

TEST_F(ObjectBindings, AComponentOnNoGameObjectHasNoTransform) {
  VE::GameObject* hero = NewGameObject("Hero");
  VE::Component* transform = hero->get_transform();
  ::Component* native = static_cast<::Component*>(ScriptingObject::GetCachedNativePtr(transform));
  ::GameObject& owner = Native(hero);
  // The transform is the only component, so index 0 is the transform. Removing it detaches it
  // without destroying it: its wrapper is still called below and the native pointer is attached
  // again at the end.
  owner.RemoveComponentAtIndex(0);
  // The calls treat a missing game object differently: get_transform raises, while the three below
  // answer null or false.
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { transform->get_transform(); }),
            "The component is not attached to any game object!");
  EXPECT_EQ(transform->get_gameObject(), nullptr);
  EXPECT_EQ(transform->GetComponent(Text("Transform")), nullptr);
  // False even for the default tag, because there is no game object whose tag could be compared.
  EXPECT_FALSE(transform->CompareTag(Text("Untagged")));
  // Puts the transform back on its owner, so that the pair is whole again when the case ends.
  owner.AttachTransform(*static_cast<::Transform*>(native));
}

}  // namespace

namespace {

using NullRule = BindingTest;

// The null rule: a destroyed wrapper equals null and converts to false; the hash is the
// instance id the wrapper holds.
TEST_F(NullRule, ADestroyedWrapperEqualsNullAndConvertsToFalse) {
  VE::GameObject* hero = NewGameObject("Hero");
  VE::GameObject* other = NewGameObject("Other");
  const int32_t id = hero->InstanceId();
  // A managed object that is not an engine object, used to test Equals against a foreign class
  // before and after the destroy.
  ManagedString* text = Text("not an engine object");
  EXPECT_FALSE(VE::Object::OperatorEqual(hero, nullptr));
  EXPECT_TRUE(VE::Object::OperatorNotEqual(hero, nullptr));
  EXPECT_TRUE(VE::Object::ImplicitToBool(hero));
  EXPECT_TRUE(VE::Present(hero)) << "the C++ form of `if (hero)`";
  EXPECT_TRUE(VE::Object::OperatorEqual(hero, hero));
  EXPECT_FALSE(VE::Object::OperatorEqual(hero, other));
  EXPECT_FALSE(hero->Equals(text)) << "a live object equals no other kind of object";
  EXPECT_TRUE(hero->Equals(hero));
  EXPECT_EQ(hero->GetHashCode(), id);

  VE::Object::DestroyImmediate(hero, false);
  // The native pointer is cleared while the wrapper itself remains, so the comparisons below run
  // on a non-null pointer that counts as null.
  EXPECT_EQ(hero->NativePointer(), nullptr);
  EXPECT_TRUE(VE::Object::OperatorEqual(hero, nullptr));
  // Null on the left must give the same answer as null on the right.
  EXPECT_TRUE(VE::Object::OperatorEqual(nullptr, hero));
  EXPECT_FALSE(VE::Object::OperatorNotEqual(hero, nullptr));
  EXPECT_FALSE(VE::Object::ImplicitToBool(hero));
  EXPECT_FALSE(VE::Present(hero)) << "a destroyed wrapper is absent though the pointer is not null";
  // The type is spelled out because a bare nullptr gives the template nothing to deduce it from.
  EXPECT_FALSE(VE::Present<VE::GameObject>(nullptr));
  EXPECT_FALSE(VE::Object::OperatorEqual(hero, other)) << "destroyed and live never compare equal";
  // The same comparison was false while hero was alive: without a native object hero counts as
  // null, and so does any argument that is not an engine object.
  EXPECT_TRUE(hero->Equals(text)) << "a destroyed object equals anything that is not an engine object";
  EXPECT_TRUE(hero->Equals(nullptr));
  EXPECT_EQ(hero->GetHashCode(), id) << "a destroyed object keeps its hash";
  EXPECT_EQ(hero->InstanceId(), id) << "and its instance id";
  EXPECT_EQ(Utf8(hero->ToString()), "null");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { hero->get_name(); }), "");

  EXPECT_TRUE(VE::Object::OperatorEqual(nullptr, nullptr));
  EXPECT_FALSE(VE::Object::ImplicitToBool(nullptr));
  // Unlike the operators, this call does not accept null and raises; a wrapper that exists but is
  // unbound simply gives false.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { VE::Object::HasLiveNativeObject(nullptr); }));
  auto* unbound = RuntimeApi::New<VE::Object>();
  EXPECT_TRUE(VE::Object::OperatorEqual(unbound, nullptr)) << "a never-bound wrapper is null too";
  EXPECT_FALSE(VE::Object::HasLiveNativeObject(unbound));
}

TEST_F(NullRule, TwoWrappersWithOneInstanceIdCompareEqual) {
  VE::GameObject* hero = NewGameObject("Hero");
  auto* alias = RuntimeApi::New<VE::Object>();
  // The alias is given an instance id and no native object, so the equality below can rest only on
  // the id.
  ScriptingObject::SetInstanceID(alias, hero->InstanceId());
  EXPECT_TRUE(VE::Object::OperatorEqual(hero, alias)) << "two present wrappers compare by instance id only";
  EXPECT_TRUE(hero->Equals(alias));
}

TEST_F(NullRule, InstantiateAndFindGuardTheirArguments) {
  // Null is refused with an argument exception by both forms, unlike Destroy, which accepts it.
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Object::Instantiate(nullptr); }),
            VE::Object::kInstantiateNullMessage);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([] {
    VE::Object::InstantiateAt(nullptr, VE::Vector3{}, VE::Quaternion{0, 0, 0, 1});
  }));
  // Both the call by type and the generic one answer null when no object of the type exists; they
  // do not raise.
  EXPECT_EQ(VE::Object::FindObjectOfType(TypeOf(ClassOf<BindingScripts::Target>())), nullptr);
  EXPECT_EQ(VE::Object::FindObjectOfTypeGeneric<BindingScripts::Target>(), nullptr);

  VE::GameObject* hero = NewGameObject("Hero");
  auto* target = static_cast<BindingScripts::Target*>(hero->AddComponent(TypeOf(ClassOf<BindingScripts::Target>())));
  EXPECT_EQ(VE::Object::FindObjectOfTypeGeneric<BindingScripts::Target>(), target);
  ManagedArrayOf<BindingScripts::Target*>* all = VE::Object::FindObjectsOfTypeGeneric<BindingScripts::Target>();
  ASSERT_NE(all, nullptr);
  // Stops the case on a wrong length, because the next line reads element 0.
  ASSERT_EQ(all->Length(), 1);
  EXPECT_EQ((*all)[0], target);
  // The generic form returns the type of its argument, so no cast is needed.
  VE::GameObject* copy = VE::Object::InstantiateGeneric(hero);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Utf8(copy->get_name()), "Hero(Clone)");
  // Hero and its copy both have transforms, so the array is not empty. That matters because the
  // conversion checks elements, and an empty array would hold none to refuse.
  EXPECT_TRUE(RaisesManaged<System::InvalidCastException>([&] {
    VE::Object::ConvertObjectArray<VE::GameObject>(VE::Object::FindObjectsOfType(TypeOf(ClassOf<VE::Transform>())));
  })) << "a typed conversion of elements of another class";
}

}  // namespace

namespace {

using ScriptableObjects = BindingTest;

TEST_F(ScriptableObjects, NewWarnsAndStillWorksAndCreateInstanceGoesByNameOrType) {
  {
    // The block keeps this capture apart from the later one, so each text search sees its own
    // messages.
    LogCapture log;
    auto* made = RuntimeApi::New<BindingScripts::Settings>();
    // The message uses the full class name first and the short name at its end, so both forms are
    // checked.
    EXPECT_NE(log.Text().find("BindingScripts.Settings must be instantiated using the ScriptableObject.CreateInstance "
                              "method instead of new Settings."),
              std::string::npos)
        << log.Text();
    EXPECT_TRUE(VE::Object::ImplicitToBool(made)) << "bound to a native asset all the same";
  }
  auto* typed = VE::ScriptableObject::CreateInstanceGeneric<BindingScripts::Settings>();
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(VE::Object::ImplicitToBool(typed));
  // A null type gives null instead of raising.
  EXPECT_EQ(VE::ScriptableObject::CreateInstanceOfType(nullptr), nullptr);
  LogCapture log;
  // An unknown name also gives null, and the reason is logged with the name that was asked for.
  EXPECT_EQ(VE::ScriptableObject::CreateInstance(MakeManagedString("Nope")), nullptr);
  EXPECT_NE(log.Text().find("Instance of Nope couldn't be created because there is no script with that name."),
            std::string::npos);
}

}  // namespace

TEST(GenericStack, StartsEmptyWithRoomForSixteen) {
  auto* stack = RuntimeApi::New<VeltoEngine::GenericStack>();
  EXPECT_EQ(stack->get_Count(), 0);
  // Stops here if there is no array, since the next line reads its length.
  ASSERT_NE(stack->_array, nullptr);
  // The length of the backing array is room, not content: it is 16 while the count is still 0.
  EXPECT_EQ(stack->_array->Length(), 16);
  // The stack hands back plain objects, so the popped value is cast to the string that was pushed.
  stack->Push(MakeManagedString("clip"));
  EXPECT_EQ(RuntimeApi::StringToUTF8(static_cast<ManagedString*>(stack->Pop())), "clip");
}
