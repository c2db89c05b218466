/*
 * Keeps a PhysX box shape in step with a size and a centre held in the Transform's local space.
 * The size reaches the shape as geometry, through GetHalfExtents, while the centre reaches it as a
 * pose, through TransformChanged. Setters store the value first and touch the shape only if there
 * is one, so values set earlier take effect when Create builds it.
 */
#include "Runtime/Physics/BoxCollider.h"

#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    // A stored size or centre that is not finite is refused: the field keeps its value, so the
    // shape and the cloth's collision data stay numbers.
    Vector3f size = m_Size;
    bool sizeRead = false;
    if constexpr (TransferFunction::IsSafeRead()) {
      // Data of another version stores half sizes under m_Extents, so they are doubled: 0.5
      // becomes a size of 1. sizeRead then keeps the m_Size read from running as well.
      if (!transfer.VersionIsCurrent()) {
        Vector3f extents(0.5f, 0.5f, 0.5f);
        transfer.Transfer(extents, "m_Extents");
        size = extents * 2.0f;
        sizeRead = true;
      }
    }
    if (!sizeRead) transfer.Transfer(size, "m_Size", 2048);
    if (IsFiniteVector(size)) m_Size = size;
    Vector3f center = m_Center;
    transfer.Transfer(center, "m_Center");
    if (IsFiniteVector(center)) m_Center = center;
  } else {
    transfer.Transfer(m_Size, "m_Size", 2048);
    transfer.Transfer(m_Center, "m_Center");
  }
}

VELTO_INSTANTIATE_TRANSFER(BoxCollider)
VELTO_IMPLEMENT_TRANSFER_SLOTS(BoxCollider)

void BoxCollider::OnLoadComplete(int32_t mode) {
  if (m_Shape) {
    // Loaded values reach the shape: the setters skip unchanged values, so apply directly.
    PxBoxGeometry box(PxVec3(0, 0, 0));
    const Vector3f half = GetHalfExtents();
    box.halfExtents = PxVec3(half.x, half.y, half.z);
    m_Shape->setGeometry(box);
    // The geometry carries no position, so a loaded centre needs this separate pose update.
    TransformChanged(kTransformPositionChanged | kTransformRotationChanged | 0x80000000u);
  }
  Super::OnLoadComplete(mode);
}

// Writes the fields directly, without the setters, so an existing shape is not updated here.
void BoxCollider::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Center = Vector3f(0, 0, 0);
  m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::OnReset() {
  Super::OnReset();
  AABB bounds;
  if (GetGameObjectPtr() && CalculateRendererLocalBounds(GetGameObject(), bounds)) {
    // The extent is half the width of the bounds, so 1.5 gives a size of 3.
    SetSize(bounds.GetExtent() * 2.0f);
    SetCenter(bounds.GetCenter());
  } else {
    SetSize(Vector3f(1, 1, 1));
    SetCenter(Vector3f(0, 0, 0));
  }
}

Vector3f BoxCollider::GetHalfExtents() const {
  const Vector3f scale = GetTransform() ? GetTransform()->GetWorldScale() : Vector3f(1, 1, 1);
  // The absolute value lets mirrored scales work, and the floor keeps a flat box above zero, as
  // PhysX requires: size 2 at scale -3 gives 3, size 0 gives 1.1920929e-7.
  const auto axis = [](float size, float s) { return std::max(std::fabs(size * s * 0.5f), 1.1920929e-7f); };
  return Vector3f(axis(m_Size.x, scale.x), axis(m_Size.y, scale.y), axis(m_Size.z, scale.z));
}

void BoxCollider::Create(Component* ignoreBody) {
  if (m_Shape) Cleanup();
  const Vector3f half = GetHalfExtents();
  CreateActorAndShape(PxBoxGeometry(PxVec3(half.x, half.y, half.z)), ignoreBody);
}

void BoxCollider::ScaleChanged() {
  if (!m_Shape) return;
  const Vector3f half = GetHalfExtents();
  m_Shape->setGeometry(PxBoxGeometry(PxVec3(half.x, half.y, half.z)));
}

// The matrix holds no scale, since that is already in the half extents. Without a Transform it is
// the identity.
Matrix4x4f BoxCollider::GetWorldPoseMatrix() const {
  Matrix4x4f m;
  m.SetIdentity();
  if (Transform* t = GetTransform()) m.SetTranslationRotation(t->TransformPoint(m_Center), t->GetRotation());
  return m;
}

void BoxCollider::UpdateStaticPose() { Collider::UpdateStaticPose(); }

void BoxCollider::TransformChanged(uint32_t mask) {
  Collider::TransformChanged(mask);
  FollowTransformChange(mask);
}

void BoxCollider::SetSize(const Vector3f& size) {
  // NaN never compares equal, so it passes the first test and is stopped by the second.
  if (size == m_Size || !IsFiniteVector(size)) return;
  m_Size = size;
  if (!m_Shape) return;
  ScaleChanged();
  // Runs after ScaleChanged so that the new geometry is in place first.
  UpdateBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center) {
  if (center == m_Center || !IsFiniteVector(center)) return;
  m_Center = center;
  if (m_Shape) TransformChanged(kTransformPositionChanged | kTransformRotationChanged | 0x80000000u);
}
