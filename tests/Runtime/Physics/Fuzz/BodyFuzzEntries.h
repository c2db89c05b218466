#pragma once
// The rigid body's and the character controller's stored fields as fuzz entries (the first byte
// picks: even, the body; odd, the controller): read from the bytes into a component on a fresh
// object, repaired, loaded into the scene and stepped or moved; the stored numbers must come out
// finite and in range. Needs the object model, the physics classes and a physics manager in its
// slot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

inline bool FuzzRigidbodyRead(const uint8_t* data, size_t size) {
  GameObject* go = MakeGameObjectWithComponents("Fuzz", "Transform", nullptr);
  auto* body = static_cast<Rigidbody*>(AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr));
  AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr);
  if (body) {
    const TypeTree tree = TransferTest::BuildTree(*body, kTransferSkipHierarchy);
    TransferTest::SafeRead(*body, tree, std::vector<uint8_t>(data, data + size), kTransferSkipHierarchy);
    body->CheckConsistency();
    body->OnLoadComplete(0);
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) {
      manager->FixedStep();
      manager->FixedStep();
      manager->InterpolateBodies();
    }
    const bool sound = std::isfinite(body->GetMass()) && body->GetMass() >= Rigidbody::kMinMass &&
                       body->GetMass() <= Rigidbody::kMaxMass && std::isfinite(body->GetDrag()) &&
                       body->GetDrag() >= 0 && std::isfinite(body->GetAngularDrag()) && body->GetAngularDrag() >= 0 &&
                       (body->GetConstraints() & ~126) == 0 && body->GetCollisionDetectionMode() >= 0 &&
                       body->GetCollisionDetectionMode() <= 2 && body->GetInterpolation() <= 2;
    if (!sound) std::abort();
  }
  DestroyObjectChecked(go, false);
  return true;
}

inline bool FuzzCharacterControllerRead(const uint8_t* data, size_t size) {
  GameObject* go = MakeGameObjectWithComponents("Fuzz", "Transform", nullptr);
  auto* controller =
      static_cast<CharacterController*>(AddComponentByClass(*go, kCharacterControllerClassID, nullptr, nullptr));
  if (controller) {
    const TypeTree tree = TransferTest::BuildTree(*controller, kTransferSkipHierarchy);
    TransferTest::SafeRead(*controller, tree, std::vector<uint8_t>(data, data + size), kTransferSkipHierarchy);
    controller->CheckConsistency();
    controller->OnLoadComplete(0);
    controller->Move(Vector3f(0.5f, -0.5f, 0.25f));
    controller->Move(Vector3f(0, 0, 0));
    const float values[] = {controller->m_Height,     controller->m_Radius,    controller->m_SlopeLimit,
                            controller->m_StepOffset, controller->m_SkinWidth, controller->m_MinMoveDistance};
    for (float v : values)
      if (!std::isfinite(v)) std::abort();
    if (physx::PxController* kit = controller->GetController())
      if (!(kit->getRadius() > 0) || !(kit->getHeight() > 0) || !std::isfinite(kit->getPosition().y)) std::abort();
  }
  DestroyObjectChecked(go, false);
  return true;
}

inline bool FuzzBodyRead(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  if (data[0] & 1) return FuzzCharacterControllerRead(data + 1, size - 1);
  return FuzzRigidbodyRead(data + 1, size - 1);
}
