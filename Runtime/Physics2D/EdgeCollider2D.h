#pragma once
// The 2D edge collider (class 68): an open chain of segments through m_Points, each segment a
// two-sided edge fixture (the library's chains collide on one side only).

#include <vector>

#include "Runtime/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D {
  VELTO_DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)

 public:
  EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode);

  static void InitializeClass();

  void ResetToDefaults() override;
  /// Added at run time: a segment across the renderers' local bounds.
  void OnReset() override;
  void CreateShapes(Rigidbody2D* ignored) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// False and no change for fewer than 2 points; else replaces the points and rebuilds.
  bool SetPoints(const Vector2f* points, size_t count);
  const std::vector<Vector2f>& GetPoints() const { return m_Points; }

 private:
  std::vector<Vector2f> m_Points;
};
