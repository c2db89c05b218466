#pragma once
// A box collider (class 65): a box of m_Size around m_Center in the Transform's local space;
// its half extents follow the world scale, its frame the world rotation at the centre's world
// position. An added one fits its object's renderer bounds (CalculateRendererLocalBounds).

#include "Runtime/Physics/Collider.h"

class BoxCollider : public Collider {
  VELTO_DECLARE_OBJECT_CLASS(BoxCollider, Collider)

 public:
  BoxCollider(MemoryLabel label, ObjectCreationMode mode);

  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  /// Fits the box to the renderer of its game object (its local bounds), else the unit box.
  void OnReset() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void Create(Component* ignoreBody) override;
  void ScaleChanged() override;
  Matrix4x4f GetWorldPoseMatrix() const override;
  void TransformChanged(uint32_t mask) override;
  void UpdateStaticPose() override;

  void SetSize(const Vector3f& size);
  void SetCenter(const Vector3f& center);
  const Vector3f& GetSize() const { return m_Size; }
  const Vector3f& GetCenter() const { return m_Center; }
  /// |size x world scale / 2| per axis, at least the float epsilon.
  Vector3f GetHalfExtents() const;

 private:
  Vector3f m_Center = Vector3f(0, 0, 0);
  Vector3f m_Size = Vector3f(1, 1, 1);
};
