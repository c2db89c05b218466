// VeltoEngine.Physics and the colliders through their managed wrappers: rays against box and
// mesh colliders by layer mask and trigger mode, the hit record's collider and the colliders'
// own properties, and a character controller moved by a script that hears its hits.
#include <gtest/gtest.h>

#include <limits>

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
    return static_cast<CharacterController*>(AddComponentByClass(*walker, kCharacterControllerClassID, nullptr, nullptr));
  }
  static Object* Native(VE::Collider* collider) {
    return collider ? static_cast<Object*>(NativeObjectFromScripting(collider)) : nullptr;
  }
};

TEST_F(PhysicsBindings, AZeroDirectionFindsNothingAndLongDirectionsAreNormalised) {
  BoxCollider* box = Box("Box", 5);
  const VE::Vector3 origin{0, 0, 0};
  EXPECT_EQ(VE::Physics::RaycastAll(origin, VE::Vector3{0, 0, 0}, kInfinity, -1, VE::QueryTriggerInteraction::UseGlobal)
                ->Length(),
            0);
  VE::RaycastHit unit{}, longer{};
  ASSERT_TRUE(VE::Physics::Raycast(origin, VE::Vector3{0, 0, 1}, unit, kInfinity, -1,
                                   VE::QueryTriggerInteraction::UseGlobal));
  ASSERT_TRUE(VE::Physics::Raycast(origin, VE::Vector3{0, 0, 5}, longer, kInfinity, -1,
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
  ASSERT_TRUE(VE::Physics::Raycast(origin, forward, hit, kInfinity, -1, VE::QueryTriggerInteraction::Collide));
  EXPECT_EQ(Native(hit.get_collider()), trigger);
  ASSERT_TRUE(VE::Physics::Raycast(origin, forward, hit, kInfinity, -1, VE::QueryTriggerInteraction::Ignore));
  EXPECT_EQ(Native(hit.get_collider()), solid);
  ASSERT_TRUE(VE::Physics::Raycast(origin, forward, hit, kInfinity, ~(1 << 9), VE::QueryTriggerInteraction::Collide));
  EXPECT_EQ(Native(hit.get_collider()), solid);
  EXPECT_FALSE(VE::Physics::Raycast(origin, forward, kInfinity, 1 << 3, VE::QueryTriggerInteraction::Collide));
  ManagedArrayOf<VE::RaycastHit>* all =
      VE::Physics::RaycastAll(origin, forward, kInfinity, -1, VE::QueryTriggerInteraction::Collide);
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
