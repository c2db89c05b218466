#pragma once
// A capsule collider: radius, full height (caps included) along one axis of the Transform
// (0 x, 1 y, 2 z) and a centre in its local space. The kit capsule lies along the kit's x axis,
// so the capsule's frame is the world rotation followed by the axis rotation. Class 136, loaded
// with scenes; rigid bodies and cloths collide with it.

#include "Runtime/Physics/Collider.h"

class CapsuleCollider : public Collider {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(CapsuleCollider, Collider, kCapsuleColliderClassID)

 public:
  CapsuleCollider(MemoryLabel label, ObjectCreationMode mode);

  void ResetToDefaults() override;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void Create(Component* ignoreBody) override;
  void ScaleChanged() override;
  Matrix4x4f GetWorldPoseMatrix() const override;
  void TransformChanged(uint32_t mask) override;

  void SetRadius(float radius);
  void SetHeight(float height);
  void SetDirection(int32_t direction);
  void SetCenter(const Vector3f& center);
  float GetRadius() const { return m_Radius; }
  float GetHeight() const { return m_Height; }
  const Vector3f& GetCenter() const { return m_Center; }
  int32_t GetDirection() const { return m_Direction; }
  /// The kit radius and cylinder length under the world scale times the per-axis factors.
  void GetScaledRadiusAndHeight(const Vector3f& factors, float& radius, float& length) const;

 private:
  void Rebuild();

  Vector3f m_Center = Vector3f(0, 0, 0);
  float m_Radius = 0.5f;
  float m_Height = 2;
  int32_t m_Direction = 1;
};
