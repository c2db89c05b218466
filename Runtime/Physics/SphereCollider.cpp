/*
 * Presents a ball to the physics kit as a capsule of zero half height, sized and placed from a
 * local radius and centre combined with the Transform. Setters store the value first and touch the
 * kit only when a shape exists, so Create can later build from the fields alone.
 */
#include "Runtime/Physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    // Read through a local so that NaN or infinity never reaches m_Radius; a negative number is
    // kept, as GetScaledRadius takes the absolute value.
    float radius = m_Radius;
    transfer.Transfer(radius, "m_Radius", 2048);
    if (std::isfinite(radius)) m_Radius = radius;
    // A centre that is not finite is refused like the size: the field keeps its value.
    Vector3f center = m_Center;
    transfer.Transfer(center, "m_Center");
    if (IsFiniteVector(center)) m_Center = center;
  } else {
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Center, "m_Center");
  }
}

VELTO_INSTANTIATE_TRANSFER(SphereCollider)
VELTO_IMPLEMENT_TRANSFER_SLOTS(SphereCollider)

void SphereCollider::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Center = Vector3f(0, 0, 0);
  m_Radius = 0.5f;
}

float SphereCollider::GetScaledRadius() const {
  const Vector3f s = GetTransform() ? GetTransform()->GetWorldScale() : Vector3f(1, 1, 1);
  // The largest axis wins, so uneven scale still gives a ball: radius 0.5 under scale (1, -3, 2)
  // becomes 1.5.
  const float largest = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  // The floor keeps a zero radius or zero scale from producing an empty geometry.
  return std::max(std::fabs(m_Radius * largest), 0.00001f);
}

Vector3f SphereCollider::GetWorldCenter() const {
  const Transform* t = GetTransform();
  return t ? t->TransformPoint(m_Center) : m_Center;
}

void SphereCollider::Create(Component* ignoreBody) {
  if (m_Shape) Cleanup();
  CreateActorAndShape(PxCapsuleGeometry(GetScaledRadius(), 0), ignoreBody);
}

void SphereCollider::ScaleChanged() {
  if (m_Shape) m_Shape->setGeometry(PxCapsuleGeometry(GetScaledRadius(), 0));
}

Matrix4x4f SphereCollider::GetWorldPoseMatrix() const {
  Matrix4x4f m;
  m.SetIdentity();
  if (const Transform* t = GetTransform()) m.SetTranslationRotation(t->TransformPoint(m_Center), t->GetRotation());
  return m;
}

void SphereCollider::TransformChanged(uint32_t mask) {
  Collider::TransformChanged(mask);
  FollowTransformChange(mask);
}

void SphereCollider::SetRadius(float radius) {
  // NaN compares unequal even to itself, so the equality test alone would let it through.
  if (radius == m_Radius || !std::isfinite(radius)) return;
  m_Radius = radius;
  if (!m_Shape) return;
  ScaleChanged();
  // Must follow ScaleChanged, so that mass is worked out from the resized shape.
  UpdateBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center) {
  if (center == m_Center || !IsFiniteVector(center)) return;
  m_Center = center;
  // The Transform has not moved; reporting a move reuses that path to place the shape at the new
  // centre.
  if (m_Shape) TransformChanged(kTransformPositionChanged | kTransformRotationChanged | 0x80000000u);
}
