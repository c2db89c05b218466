#pragma once
// A sphere collider: a sphere of m_Radius around m_Center in the Transform's local space, its
// radius following the largest axis of the world scale (the kit shape is a capsule without a
// cylinder). Class 135, loaded with scenes; rigid bodies and cloths collide with it.

#include "Runtime/Physics/Collider.h"

class SphereCollider : public Collider {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(SphereCollider, Collider, kSphereColliderClassID)

 public:
  SphereCollider(MemoryLabel label, ObjectCreationMode mode);

  void ResetToDefaults() override;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void Create(Component* ignoreBody) override;
  void ScaleChanged() override;
  Matrix4x4f GetWorldPoseMatrix() const override;
  void TransformChanged(uint32_t mask) override;

  void SetRadius(float radius);
  void SetCenter(const Vector3f& center);
  float GetRadius() const { return m_Radius; }
  const Vector3f& GetCenter() const { return m_Center; }
  /// |radius x the largest |world scale| axis|, at least 0.00001.
  float GetScaledRadius() const;
  /// The world position of the centre.
  Vector3f GetWorldCenter() const;

 private:
  Vector3f m_Center = Vector3f(0, 0, 0);
  float m_Radius = 0.5f;
};
