#pragma once
// The 2D box collider (class 61): a rectangle of m_Size about the offset, its corners taken
// into the body's frame, one polygon fixture when the library would accept the corners.

#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D {
  VELTO_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)

 public:
  BoxCollider2D(MemoryLabel label, ObjectCreationMode mode);

  void CheckConsistency() override;
  void ResetToDefaults() override;
  /// Added at run time: the size and offset of the renderers' local bounds.
  void OnReset() override;
  void CreateShapes(Rigidbody2D* ignored) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Stores each component raised to at least 1e-4 and rebuilds, when the size moved by more
  /// than 1e-5.
  void SetSize(const Vector2f& size);
  const Vector2f& GetSize() const { return m_Size; }

 private:
  Vector2f m_Size = Vector2f(1, 1);
};
