// VeltoEngine.Physics and the colliders through their managed wrappers: rays against box and
// mesh colliders by layer mask and trigger mode, the hit record's collider and the colliders'
// own properties.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/Engine/Physics.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"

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

}  // namespace
