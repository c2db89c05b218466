/*
 * Turns a box's size and offset into a single four-cornered polygon fixture. Loading, resets and
 * setters change m_Size and the inherited m_Offset; CreateShapes reads both when the base class
 * builds or rebuilds, so a new value takes effect with the next build.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

BoxCollider2D::BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

template <class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_Size, "m_Size", kMetaCompactValue);
  if constexpr (TransferFunction::IsSafeRead()) {
    // Version 1 data keeps the offset under another name, so it is read over whatever the base
    // class has just put into m_Offset.
    if (transfer.VersionEquals(1)) transfer.Transfer(m_Offset, "m_Center", kMetaCompactValue);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y)) m_Offset = Vector2f(0, 0);
  }
}

VELTO_INSTANTIATE_TRANSFER(BoxCollider2D)
VELTO_IMPLEMENT_TRANSFER_SLOTS(BoxCollider2D)

void BoxCollider2D::CheckConsistency() {
  Super::CheckConsistency();
  if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y)) m_Size = Vector2f(1, 1);
  // The floor keeps both half-extents positive: a size of (-2, 3) becomes (0.0001, 3).
  m_Size = Vector2f(std::max(m_Size.x, 1e-4f), std::max(m_Size.y, 1e-4f));
}

void BoxCollider2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Size = Vector2f(1, 1);
}

void BoxCollider2D::OnReset() {
  Super::OnReset();
  AABB bounds;
  if (!GetGameObjectPtr() || !CalculateRendererLocalBounds(GetGameObject(), bounds)) return;
  // Added at run time there is no load completion after this: the setters rebuild.
  SetSize(Vector2f(bounds.GetExtent().x * 2.0f, bounds.GetExtent().y * 2.0f));
  SetOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

void BoxCollider2D::SetSize(const Vector2f& size) {
  const Vector2f change = size - m_Size;
  if (change.x * change.x + change.y * change.y <= 1e-10f) return;
  m_Size = Vector2f(std::max(size.x, 1e-4f), std::max(size.y, 1e-4f));
  RecreateShapes(true);
}

void BoxCollider2D::CreateShapes(Rigidbody2D* ignored) {
  if (!IsObjectActive()) return;
  Matrix4x4f matrix;
  b2Body* body = CalculateBodyAndMatrix(ignored, matrix);
  if (!body) return;
  const float hx = m_Size.x * 0.5f;
  const float hy = m_Size.y * 0.5f;
  // Size (2, 1) at offset (3, 0) spans (2, -0.5) to (4, 0.5); the corners run counter-clockwise
  // before the matrix is applied.
  const Vector2f corners[4] = {
      ToBody(matrix, Vector2f(m_Offset.x - hx, m_Offset.y - hy)),
      ToBody(matrix, Vector2f(m_Offset.x + hx, m_Offset.y - hy)),
      ToBody(matrix, Vector2f(m_Offset.x + hx, m_Offset.y + hy)),
      ToBody(matrix, Vector2f(m_Offset.x - hx, m_Offset.y + hy)),
  };
  // A scale of 0 along X welds the corners in pairs, which leaves two points, and the collider
  // then goes without a fixture.
  if (!ValidatePolygonPoints2D(corners, 4)) return;
  b2Vec2 points[4];
  for (int i = 0; i < 4; ++i) points[i].Set(corners[i].x, corners[i].y);
  b2PolygonShape shape;
  shape.Set(points, 4);
  // Replaces the skin radius that the shape's constructor set.
  shape.m_radius = GetPhysics2DTuning().linearSlop;
  const b2Shape* shapes[] = {&shape};
  CreateFixtures(matrix, *body, shapes, 1);
}
