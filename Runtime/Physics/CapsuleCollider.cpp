/*
 * Keeps a PhysX capsule in step with a radius, a full height, an axis and a centre. Geometry comes
 * from GetScaledRadiusAndHeight, and the pose, including the turn onto the chosen axis, from
 * GetWorldPoseMatrix. A change of radius or height needs only new geometry, a change of centre
 * only a new pose, and a change of direction both.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

CapsuleCollider::CapsuleCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    // Sizes that are not finite are refused: the fields keep their values.
    float radius = m_Radius, height = m_Height;
    transfer.Transfer(radius, "m_Radius", 2048);
    transfer.Transfer(height, "m_Height", 2048);
    if (std::isfinite(radius)) m_Radius = radius;
    if (std::isfinite(height)) m_Height = height;
    transfer.Transfer(m_Direction, "m_Direction");
    // A centre that is not finite is refused like the sizes.
    Vector3f center = m_Center;
    transfer.Transfer(center, "m_Center");
    if (IsFiniteVector(center)) m_Center = center;
  } else {
    // The writing branch keeps the same field order as the reading one; change both together.
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
  }
}

VELTO_INSTANTIATE_TRANSFER(CapsuleCollider)
VELTO_IMPLEMENT_TRANSFER_SLOTS(CapsuleCollider)

void CapsuleCollider::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Center = Vector3f(0, 0, 0);
  m_Radius = 0.5f;
  m_Height = 2;
  m_Direction = 1;
}

// The height follows the scale along the axis, the radius the larger of the other two. Radius 0.5,
// height 2, direction 1 and scale (1, 2, 3) give h = 4, r = 0.5 * 3 = 1.5 and length = 4 - 3 = 1.
void CapsuleCollider::GetScaledRadiusAndHeight(const Vector3f& factors, float& radius, float& length) const {
  const Vector3f world = GetTransform() ? GetTransform()->GetWorldScale() : Vector3f(1, 1, 1);
  const float s[3] = {world.x * factors.x, world.y * factors.y, world.z * factors.z};
  // A direction outside 0 to 2 counts as 1, which keeps the index into s in bounds.
  const int a = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1;
  const float h = std::max(std::fabs(m_Height * s[a]), 0.00001f);
  const float r = m_Radius * std::max(std::fabs(s[(a + 1) % 3]), std::fabs(s[(a + 2) % 3]));
  radius = std::max(r, 0.00001f);
  // A capsule no taller than its two caps keeps a tiny cylinder, because PhysX wants a half height
  // above zero: height 1 with radius 0.5 gives 0.00001.
  length = std::max(h - 2 * r, 0.00001f);
}

void CapsuleCollider::Create(Component* ignoreBody) {
  if (m_Shape) Cleanup();
  float radius, length;
  GetScaledRadiusAndHeight(Vector3f(1, 1, 1), radius, length);
  // PhysX takes half the cylinder length, without the caps.
  CreateActorAndShape(PxCapsuleGeometry(radius, length * 0.5f), ignoreBody);
}

void CapsuleCollider::ScaleChanged() {
  if (!m_Shape) return;
  float radius, length;
  GetScaledRadiusAndHeight(Vector3f(1, 1, 1), radius, length);
  m_Shape->setGeometry(PxCapsuleGeometry(radius, length * 0.5f));
}

Matrix4x4f CapsuleCollider::GetWorldPoseMatrix() const {
  Matrix4x4f m;
  m.SetIdentity();
  const Transform* t = GetTransform();
  if (!t) return m;
  // The kit capsule lies along x: y and z capsules turn it onto their axis.
  Quaternionf axis(0, 0, 0, 1);
  // A quarter turn about z takes x to -y, and the one about y below takes x to -z. The sign does
  // not matter, as a capsule is the same from both ends.
  if (m_Direction == 1) axis = Quaternionf(0, 0, -0.70710677f, 0.70710677f);
  if (m_Direction == 2) axis = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
  // The axis turn stands on the right, so it applies first, in the capsule's own frame.
  m.SetTranslationRotation(t->TransformPoint(m_Center), t->GetRotation() * axis);
  return m;
}

void CapsuleCollider::TransformChanged(uint32_t mask) {
  Collider::TransformChanged(mask);
  FollowTransformChange(mask);
}

void CapsuleCollider::Rebuild() {
  if (!m_Shape) return;
  ScaleChanged();
  UpdateBodyMass();
}

void CapsuleCollider::SetRadius(float radius) {
  if (radius == m_Radius || !std::isfinite(radius)) return;
  m_Radius = radius;
  Rebuild();
}

void CapsuleCollider::SetHeight(float height) {
  if (height == m_Height || !std::isfinite(height)) return;
  m_Height = height;
  Rebuild();
}

void CapsuleCollider::SetDirection(int32_t direction) {
  if (direction == m_Direction) return;
  m_Direction = direction;
  Rebuild();
  // Rebuild changes only geometry and mass; the axis is part of the pose, so that must be
  // refreshed too.
  if (m_Shape) TransformChanged(kTransformPositionChanged | kTransformRotationChanged | 0x80000000u);
}

void CapsuleCollider::SetCenter(const Vector3f& center) {
  if (center == m_Center || !IsFiniteVector(center)) return;
  m_Center = center;
  if (m_Shape) TransformChanged(kTransformPositionChanged | kTransformRotationChanged | 0x80000000u);
}
