#pragma once
// The rigid body's stored fields as a fuzz entry: read from the bytes into a body on a fresh
// object (with a box collider), repaired, loaded into the scene and stepped twice; the stored
// numbers must come out finite and in range. Needs the object model, the physics classes and
// a physics manager in its slot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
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
