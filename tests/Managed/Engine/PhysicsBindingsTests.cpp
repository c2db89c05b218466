// VeltoEngine.Physics and the colliders through their managed wrappers: rays against box and
// mesh colliders by layer mask and trigger mode, the hit record's collider and the colliders'
// own properties, and a character controller moved by a script that hears its hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Managed/Engine/Physics.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Managed/Engine/PhysicsTestScripts.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PhysicsBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
  }
  BoxCollider* Box(const char* name, float z, uint32_t layer = 0) {
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
    go->SetLayer(layer);
    go->GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
    return static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
  }
  template <class Script>
  static Script* AddScript(::GameObject& gameObject) {
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(&gameObject));
    return static_cast<Script*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<Script>())));
  }
  /// A character controller at (0, 1, 0) and a unit box wall at (2, 1, 0).
  CharacterController* WalkerBeforeAWall(BoxCollider*& wall) {
    wall = Box("Wall", 0);
    wall->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(2, 1, 0));
    GameObject* walker = MakeGameObjectWithComponents("Walker", "Transform", nullptr);
    walker->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
    return static_cast<CharacterController*>(
        AddComponentByClass(*walker, kCharacterControllerClassID, nullptr, nullptr));
  }
  static Object* Native(ScriptingObjectPtr wrapper) {
    return wrapper ? static_cast<Object*>(NativeObjectFromScripting(wrapper)) : nullptr;
  }
  template <class W>
  static W* Wrap(Object* native) {
    return static_cast<W*>(GetOrCreateScriptingWrapper(native));
  }
};

// The hit record's layout: the engine's fields in order, the collider reference last.
static_assert(sizeof(VE::RaycastHit) == 48 && offsetof(VE::RaycastHit, m_Collider) == 40);

// Every overload along one ray (+z from the origin) past a trigger at z 5, a solid at 10 on
// layer 2 and a solid at 15: the defaults (mask without layer 2, the global trigger choice,
// which lets queries hit triggers, and an infinite distance) against arguments given.
TEST_F(PhysicsBindings, EachOverloadCastsWithItsDefaults) {
  BoxCollider* trigger = Box("Trigger", 5);
  trigger->SetIsTrigger(true);
  BoxCollider* layer2 = Box("Layer2", 10, 2);
  BoxCollider* solid = Box("Solid", 15);
  const VE::Vector3 origin{0, 0, 0}, forward{0, 0, 1};
  const VE::Ray ray{origin, forward};
  const auto ignore = VE::QueryTriggerInteraction::Ignore;
  VE::RaycastHit hit{};
  const struct {
    const char* name;
    std::function<bool()> cast;
    Object* expected;  // the collider the hit names; null for a test without a record
    bool hits;
  } cases[] = {
      {"RaycastTestFull", [&] { return VE::Physics::RaycastTestFull(origin, forward, 4, -1, ignore); }, nullptr, false},
      {"RaycastHitFull", [&] { return VE::Physics::RaycastHitFull(origin, forward, hit, kInfinity, -1, ignore); },
       layer2, true},
      {"RaycastRay", [&] { return VE::Physics::RaycastRay(ray, kInfinity); }, nullptr, true},
      {"RaycastRay short", [&] { return VE::Physics::RaycastRay(ray, 4); }, nullptr, false},
      {"RaycastRayFull", [&] { return VE::Physics::RaycastRayFull(ray, kInfinity, 1 << 2, ignore); }, nullptr, true},
      {"RaycastRayHit",
       [&] { return VE::Physics::RaycastRayHit(ray, hit, kInfinity, VE::Physics::DefaultRaycastLayers); }, trigger,
       true},
      {"RaycastRayHitFull",
       [&] { return VE::Physics::RaycastRayHitFull(ray, hit, kInfinity, VE::Physics::DefaultRaycastLayers, ignore); },
       solid, true},
  };
  for (const auto& c : cases) {
    hit = VE::RaycastHit{};
    EXPECT_EQ(c.cast(), c.hits) << c.name;
    if (c.expected) {
      EXPECT_EQ(Native(hit.get_collider()), c.expected) << c.name;
    }
  }

  const auto names = [](ManagedArrayOf<VE::RaycastHit>* hits) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < hits->Length(); ++i)
      out.push_back(static_cast<Component*>(Native(hits->Data()[i].get_collider()))->GetGameObject().GetName());
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(VE::Physics::RaycastAllRay(ray, kInfinity, -1)), (Names{"Layer2", "Solid", "Trigger"}));
  EXPECT_EQ(names(VE::Physics::RaycastAllRay(ray, 12, -1)), (Names{"Layer2", "Trigger"}));
  EXPECT_EQ(names(VE::Physics::RaycastAllRayFull(ray, kInfinity, -1, ignore)), (Names{"Layer2", "Solid"}));
  EXPECT_EQ(names(VE::Physics::RaycastAllRayDefault(ray)), (Names{"Solid", "Trigger"}));
  EXPECT_EQ(names(VE::Physics::RaycastAllFull(origin, forward, kInfinity, 1 << 2, ignore)), (Names{"Layer2"}));
}

// The default mask leaves out layer 2 and no other: one box on each of the 32 layers along the
// ray, and the all-hits cast with every default finds 31 of them.
TEST_F(PhysicsBindings, TheDefaultMaskSkipsLayerTwoAndNothingElse) {
  for (uint32_t layer = 0; layer < 32; ++layer)
    Box(("Layer " + std::to_string(layer)).c_str(), 3.0f * float(layer + 1), layer);
  ManagedArrayOf<VE::RaycastHit>* hits =
      VE::Physics::RaycastAllRayDefault(VE::Ray{VE::Vector3{0, 0, 0}, VE::Vector3{0, 0, 1}});
  ASSERT_EQ(hits->Length(), 31);
  uint32_t layers = 0;
  for (int32_t i = 0; i < hits->Length(); ++i)
    layers |= 1u << static_cast<Component*>(Native(hits->Data()[i].get_collider()))->GetGameObject().GetLayer();
  EXPECT_EQ(layers, ~(1u << 2));
  EXPECT_EQ(VE::Physics::DefaultRaycastLayers, int32_t(~(1u << 2)));
  // The records hold collider references: their arrays are scanned by the collector.
  EXPECT_TRUE(ClassOf<ManagedArrayOf<VE::RaycastHit>>()->m_HasReferences);
  EXPECT_FALSE(ClassOf<ManagedArrayOf<VE::Vector3>>()->m_HasReferences) << "unlike an array of plain values";
}

// A collision names the other side by its rigid body while that lives, else by its collider;
// with neither, the transform and object raise the null-reference exception.
TEST_F(PhysicsBindings, ACollisionPrefersTheRigidBody) {
  GameObject* bodyObject = MakeGameObjectWithComponents("Body", "Transform", nullptr);
  auto* body = static_cast<Rigidbody*>(AddComponentByClass(*bodyObject, kRigidbodyClassID, nullptr, nullptr));
  BoxCollider* box = Box("Part", 0);
  auto* collision = RuntimeApi::New<VE::Collision>();
  collision->m_Rigidbody = Wrap<VE::Rigidbody>(body);
  collision->m_Collider = Wrap<VE::Collider>(box);
  EXPECT_EQ(Native(collision->get_other()), body);
  EXPECT_EQ(Native(collision->get_transform()), bodyObject->GetTransform());
  EXPECT_EQ(Native(collision->get_gameObject()), bodyObject);
  EXPECT_EQ(Native(collision->get_rigidbody()), body);
  EXPECT_EQ(Native(collision->get_collider()), box);

  DestroyGameObjectHierarchy(*bodyObject);
  EXPECT_EQ(Native(collision->get_other()), box) << "a destroyed body gives way to the collider";
  EXPECT_EQ(Native(collision->get_transform()), box->GetTransform());
  EXPECT_EQ(Native(collision->get_gameObject()), box->GetGameObjectPtr());

  const VE::Vector3 sum = collision->get_impactForceSum();
  EXPECT_EQ(sum.x, 0.0f);
  EXPECT_EQ(sum.y, 0.0f);
  EXPECT_EQ(sum.z, 0.0f);

  auto* alone = RuntimeApi::New<VE::Collision>();
  EXPECT_EQ(alone->get_other(), nullptr);
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { alone->get_transform(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { alone->get_gameObject(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { alone->GetContactEnumerator(); }),
            "<nothing raised>");
}

TEST_F(PhysicsBindings, TheContactEnumeratorWalksTheContacts) {
  auto* collision = RuntimeApi::New<VE::Collision>();
  collision->m_Contacts = ManagedArrayOf<VE::ContactPoint>::New(2);
  collision->m_Contacts->Data()[0].m_ThisColliderInstanceID = 11;
  collision->m_Contacts->Data()[1].m_ThisColliderInstanceID = 22;
  System::Collections::IEnumerator* contacts = collision->GetContactEnumerator();
  std::vector<int32_t> seen;
  while (contacts->MoveNext())
    seen.push_back(
        static_cast<VE::ContactPoint*>(RuntimeApi::Unbox(contacts->get_Current()))->m_ThisColliderInstanceID);
  EXPECT_EQ(seen, (std::vector<int32_t>{11, 22}));
}

// A box collider's centre and size read back as set, through the collider's wrapper; a
// destroyed collider's wrapper raises the null-reference exception.
TEST_F(PhysicsBindings, ABoxCentreAndSizeReadBackAsSet) {
  auto* box = Wrap<VE::BoxCollider>(Box("Box", 0));
  box->set_center(VE::Vector3{0.25f, -1.5f, 3});
  const VE::Vector3 centre = box->get_center();
  EXPECT_EQ(centre.x, 0.25f);
  EXPECT_EQ(centre.y, -1.5f);
  EXPECT_EQ(centre.z, 3.0f);
  box->set_size(VE::Vector3{2, 0.5f, 4});
  const VE::Vector3 size = box->get_size();
  EXPECT_EQ(size.x, 2.0f);
  EXPECT_EQ(size.y, 0.5f);
  EXPECT_EQ(size.z, 4.0f);
  // The new shape answers rays: the box now spans z 1 .. 5.
  VE::RaycastHit hit{};
  ASSERT_TRUE(VE::Physics::RaycastHitFull(VE::Vector3{0.25f, -1.5f, -10}, VE::Vector3{0, 0, 1}, hit, kInfinity, -1,
                                          VE::QueryTriggerInteraction::UseGlobal));
  EXPECT_NEAR(hit.get_distance(), 11.0f, 1e-3f);
  DestroyGameObjectHierarchy(*static_cast<BoxCollider*>(Native(box))->GetGameObjectPtr());
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { box->get_center(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] {
              box->set_size(VE::Vector3{1, 1, 1});
            }),
            "<nothing raised>");
}

TEST_F(PhysicsBindings, AZeroDirectionFindsNothingAndLongDirectionsAreNormalised) {
  BoxCollider* box = Box("Box", 5);
  const VE::Vector3 origin{0, 0, 0};
  EXPECT_EQ(
      VE::Physics::RaycastAllFull(origin, VE::Vector3{0, 0, 0}, kInfinity, -1, VE::QueryTriggerInteraction::UseGlobal)
          ->Length(),
      0);
  VE::RaycastHit unit{}, longer{};
  ASSERT_TRUE(VE::Physics::RaycastHitFull(origin, VE::Vector3{0, 0, 1}, unit, kInfinity, -1,
                                          VE::QueryTriggerInteraction::UseGlobal));
  ASSERT_TRUE(VE::Physics::RaycastHitFull(origin, VE::Vector3{0, 0, 5}, longer, kInfinity, -1,
                                          VE::QueryTriggerInteraction::UseGlobal));
  EXPECT_FLOAT_EQ(unit.get_distance(), longer.get_distance());
  EXPECT_NEAR(unit.get_distance(), 4.5f, 1e-3f);
  EXPECT_EQ(Native(unit.get_collider()), box);
  EXPECT_EQ(unit.get_triangleIndex(), -1);
}

TEST_F(PhysicsBindings, MasksAndTriggerModesSelectTheHits) {
  BoxCollider* trigger = Box("Trigger", 5, 9);
  trigger->SetIsTrigger(true);
  BoxCollider* solid = Box("Solid", 10, 0);
  const VE::Vector3 origin{0, 0, 0}, forward{0, 0, 1};
  VE::RaycastHit hit{};
  ASSERT_TRUE(VE::Physics::RaycastHitFull(origin, forward, hit, kInfinity, -1, VE::QueryTriggerInteraction::Collide));
  EXPECT_EQ(Native(hit.get_collider()), trigger);
  ASSERT_TRUE(VE::Physics::RaycastHitFull(origin, forward, hit, kInfinity, -1, VE::QueryTriggerInteraction::Ignore));
  EXPECT_EQ(Native(hit.get_collider()), solid);
  ASSERT_TRUE(
      VE::Physics::RaycastHitFull(origin, forward, hit, kInfinity, ~(1 << 9), VE::QueryTriggerInteraction::Collide));
  EXPECT_EQ(Native(hit.get_collider()), solid);
  EXPECT_FALSE(VE::Physics::RaycastTestFull(origin, forward, kInfinity, 1 << 3, VE::QueryTriggerInteraction::Collide));
  ManagedArrayOf<VE::RaycastHit>* all =
      VE::Physics::RaycastAllFull(origin, forward, kInfinity, -1, VE::QueryTriggerInteraction::Collide);
  ASSERT_EQ(all->Length(), 2);
}

TEST_F(PhysicsBindings, TheRigidbodyCallsReachTheBody) {
  GameObject* go = MakeGameObjectWithComponents("Body", "Transform", nullptr);
  auto* body = static_cast<Rigidbody*>(AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr));
  auto* box = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
  auto* managed = static_cast<VE::Rigidbody*>(ScriptingWrapperOf(body));
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(static_cast<VE::Collider*>(ScriptingWrapperOf(box))->get_attachedRigidbody(), managed);
  managed->set_centerOfMass(VE::Vector3{0, 0.5f, 0});
  EXPECT_FALSE(body->GetAutomaticCenterOfMass());
  EXPECT_FLOAT_EQ(body->GetCenterOfMass().y, 0.5f);
  managed->set_position(VE::Vector3{1, 2, 3});
  EXPECT_EQ(body->GetPosition(), Vector3f(1, 2, 3));
  managed->set_useGravity(false);
  EXPECT_FALSE(body->GetUseGravity());
  managed->set_isKinematic(true);
  EXPECT_TRUE(body->GetIsKinematic());
}

// A controller walks into a wall through its script's managed Move: the script on the
// controller's object hears one hit for the wall, with the managed controller and collider and
// the move's direction and length; a script elsewhere hears nothing.
TEST_F(PhysicsBindings, AScriptMovingItsControllerHearsEachTouchedCollider) {
  BoxCollider* wall = nullptr;
  CharacterController* controller = WalkerBeforeAWall(wall);
  GameObject* walker = controller->GetGameObjectPtr();
  ASSERT_NE(controller->GetController(), nullptr);
  auto* notes = AddScript<PhysicsScripts::ControllerHitNotes>(*walker);
  auto* bystander = AddScript<PhysicsScripts::ControllerHitNotes>(*wall->GetGameObjectPtr());
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(bystander, nullptr);

  auto* managed = static_cast<VE::CharacterController*>(ScriptingWrapperOf(controller));
  const int flags = notes->Walk(managed, VE::Vector3{3, 0, 0});
  EXPECT_EQ(flags & 1, 1);  // sides
  ASSERT_EQ(notes->hits, 1);
  EXPECT_EQ(notes->lastController, managed);
  EXPECT_EQ(Native(notes->lastCollider), wall);
  EXPECT_NEAR(notes->lastNormal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(notes->lastDirection.x, 1.0f, 1e-5f);
  EXPECT_NEAR(notes->lastLength, 3.0f, 1e-4f);
  EXPECT_NEAR(notes->lastPoint.x, 1.5f, 0.1f);
  EXPECT_EQ(bystander->hits, 0);
  // The controller stopped short of the wall by its radius and skin.
  EXPECT_LT(walker->GetTransform()->GetPosition().x, 1.0f);

  // A move that touches nothing reports nothing.
  notes->Walk(managed, VE::Vector3{-1, 0, 0});
  EXPECT_EQ(notes->hits, 1);
}

// Immediate destruction is forbidden while the hits are delivered: the script's attempt is
// refused with the engine's message and the controller goes on.
TEST_F(PhysicsBindings, AControllerHitCannotDestroyTheControllerImmediately) {
  BoxCollider* wall = nullptr;
  CharacterController* controller = WalkerBeforeAWall(wall);
  GameObject* walker = controller->GetGameObjectPtr();
  auto* notes = AddScript<PhysicsScripts::ControllerHitNotes>(*walker);
  ASSERT_NE(notes, nullptr);
  notes->destroyOnHit = true;
  LogCapture log;
  notes->Walk(static_cast<VE::CharacterController*>(ScriptingWrapperOf(controller)), VE::Vector3{3, 0, 0});
  EXPECT_EQ(notes->hits, 1);
  EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted"));
  EXPECT_EQ(walker->QueryComponentExactClass(kCharacterControllerClassID), controller);
  EXPECT_FALSE(IsDestroyImmediateForbidden());
}

}  // namespace
