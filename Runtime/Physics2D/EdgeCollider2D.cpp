/*
 * Turns a list of local points into one two-sided edge fixture per pair of neighbours. SetPoints
 * takes new points from direct callers, the collider-update message and OnReset, and stores them
 * before it asks for a rebuild. CreateShapes does the conversion: offset and matrix first, then
 * thinning, then the edges handed to CreateFixtures. Transfer and ResetToDefaults set the points
 * without building anything themselves.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include <box2d/b2_edge_shape.h>

#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {
  m_Points = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0)};
}

namespace {
void HandleUpdateCollider2D(Object* receiver, int32_t, MessageData& data) {
  // A message without an updated path leaves the points as they are.
  if (const std::vector<Vector2f>* path = FirstUpdatedPath2D(data))
    static_cast<EdgeCollider2D*>(receiver)->SetPoints(path->data(), path->size());
}
}  // namespace

void EdgeCollider2D::InitializeClass() {
  RegisterMessageCallback(kEdgeCollider2DClassID, kOnUpdateCollider2D, &HandleUpdateCollider2D,
                          kMessageParameterCollider2DUpdate);
}

template <class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Points, "m_Points", 16);
}

VELTO_INSTANTIATE_TRANSFER(EdgeCollider2D)
VELTO_IMPLEMENT_TRANSFER_SLOTS(EdgeCollider2D)

void EdgeCollider2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Points = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0)};
}

void EdgeCollider2D::OnReset() {
  Super::OnReset();
  AABB bounds;
  if (!GetGameObjectPtr() || !CalculateRendererLocalBounds(GetGameObject(), bounds)) return;
  const Vector3f centre = bounds.GetCenter();
  const float extent = bounds.GetExtent().x;
  Vector2f points[2] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0)};
  // Renderers with next to no width would give a degenerate segment, so the default one-unit
  // segment stays. With centre (2, 1) and extent 3 the points become (-1, 1) and (5, 1).
  if (extent >= 5.025e-5f) {
    points[0] = Vector2f(centre.x - extent, centre.y);
    points[1] = Vector2f(centre.x + extent, centre.y);
  }
  SetPoints(points, 2);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count) {
  if (!points || count < 2) return false;
  m_Points.assign(points, points + count);
  RecreateShapes(true);
  return true;
}

void EdgeCollider2D::CreateShapes(Rigidbody2D* ignored) {
  if (!IsObjectActive() || m_Points.size() < 2) return;
  Matrix4x4f matrix;
  b2Body* body = CalculateBodyAndMatrix(ignored, matrix);
  if (!body) return;
  // Points closer than about 0.0071 to the last kept one are dropped.
  std::vector<b2Vec2> kept;
  kept.reserve(m_Points.size());
  for (const Vector2f& point : m_Points) {
    const Vector2f p = ToBody(matrix, point + m_Offset);
    // A point that is not finite or lies beyond 1e6 (from a damaged asset) refuses the chain.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x * p.x + p.y * p.y > 1e12f) return;
    // The comparison is with the last kept point, not the last one read, so a run of tiny steps
    // still yields a point once it has moved far enough: at x = 0, 0.005, 0.01 the second is
    // dropped and the third kept.
    if (!kept.empty()) {
      const float dx = p.x - kept.back().x;
      const float dy = p.y - kept.back().y;
      if (dx * dx + dy * dy <= 5.025e-5f) continue;
    }
    kept.emplace_back(p.x, p.y);
  }
  if (kept.size() < 2) return;
  // Sized once before the loop because shapes keeps pointers into it; growth would move the edges.
  std::vector<b2EdgeShape> edges(kept.size() - 1);
  std::vector<const b2Shape*> shapes(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    edges[i].SetTwoSided(kept[i], kept[i + 1]);
    edges[i].m_radius = GetPhysics2DTuning().linearSlop;
    shapes[i] = &edges[i];
  }
  CreateFixtures(matrix, *body, shapes.data(), shapes.size());
}
