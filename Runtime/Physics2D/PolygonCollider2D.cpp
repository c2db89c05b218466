/*
 * Turns a collider's outline paths into convex Box2D polygons. CreateShapes moves the paths into
 * the body's frame, DecomposePolygonPaths2D tessellates them into triangles and joins those into
 * pieces of at most eight vertices, and the pieces become the fixtures. SetPoints, SetFirstPath
 * and OnReset end in RecreateShapes; OnReset also picks a starting outline, from the object's
 * sprite or else a pentagon. An outline that is too short, refused or impossible to tessellate
 * ends the work before fixtures are made.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Outlines/OutlineTessellator.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Squared distance: points 0.0025 units apart or closer count as one.
constexpr float kPieceWeldSquared = 6.25e-6f;
constexpr int32_t kMaxPieceVertices = 8;  // the library's polygon vertex limit

float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
float LengthSquared(const Vector2f& v) { return v.x * v.x + v.y * v.y; }

/// Convex (no right turn anywhere) when walked counter-clockwise.
bool IsConvex(const std::vector<Vector2f>& points, const std::vector<int32_t>& polygon) {
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const Vector2f& a = points[size_t(polygon[i])];
    const Vector2f& b = points[size_t(polygon[(i + 1) % n])];
    const Vector2f& c = points[size_t(polygon[(i + 2) % n])];
    // A zero cross product passes, so corners on a straight line are kept and do not block a join.
    if (Cross(b - a, c - b) < 0.0f) return false;
  }
  return true;
}

void HandleUpdateCollider2D(Object* receiver, int32_t, MessageData& data) {
  if (const std::vector<Vector2f>* path = FirstUpdatedPath2D(data))
    static_cast<PolygonCollider2D*>(receiver)->SetFirstPath(path->data(), path->size());
}

}  // namespace

void MergeTrianglesIntoConvexPieces(const std::vector<Vector2f>& triangles, int32_t maxVertices,
                                    std::vector<std::vector<Vector2f>>& pieces) {
  pieces.clear();
  // Shared corners become shared indices (the tessellator repeats their exact coordinates).
  std::vector<Vector2f> points;
  // Keyed by the bit patterns of both coordinates, so corners match on exact equality with no
  // tolerance: two triangles whose common corner differs in the last bit would not share an edge
  // there.
  std::unordered_map<uint64_t, int32_t> indexOf;
  const auto index = [&](const Vector2f& p) {
    // -0 and +0 are one corner.
    const float x = p.x == 0.0f ? 0.0f : p.x, y = p.y == 0.0f ? 0.0f : p.y;
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    auto [it, added] = indexOf.emplace((uint64_t(bx) << 32) | by, int32_t(points.size()));
    if (added) points.push_back(p);
    return it->second;
  };
  std::vector<std::vector<int32_t>> polygons;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    std::vector<int32_t> tri = {index(triangles[t]), index(triangles[t + 1]), index(triangles[t + 2])};
    const float area =
        Cross(points[size_t(tri[1])] - points[size_t(tri[0])], points[size_t(tri[2])] - points[size_t(tri[0])]);
    if (area == 0.0f || tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
    // Counter-clockwise throughout, so a shared edge runs in opposite directions in its two
    // triangles, which is what the (b, a) lookup depends on.
    if (area < 0.0f) std::swap(tri[1], tri[2]);
    polygons.push_back(std::move(tri));
  }
  // Greedy joining over shared edges: a polygon's edge (a, b) meets its neighbour's (b, a). The
  // edge owners are kept up to date as polygons join, so each join costs a few lookups.
  const auto key = [](int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
  std::unordered_map<uint64_t, size_t> edgeOwner;
  const auto file = [&](size_t p, bool add) {
    const std::vector<int32_t>& polygon = polygons[p];
    for (size_t i = 0; i < polygon.size(); ++i) {
      const uint64_t k = key(polygon[i], polygon[(i + 1) % polygon.size()]);
      if (add)
        edgeOwner[k] = p;
      else
        edgeOwner.erase(k);
    }
  };
  for (size_t p = 0; p < polygons.size(); ++p) file(p, true);
  std::vector<bool> alive(polygons.size(), true);
  for (size_t p = 0; p < polygons.size(); ++p) {
    for (size_t i = 0; alive[p] && i < polygons[p].size();) {
      const std::vector<int32_t>& own = polygons[p];
      const int32_t a = own[i];
      const int32_t b = own[(i + 1) % own.size()];
      auto found = edgeOwner.find(key(b, a));
      // The two shared corners would be counted twice, hence the 2: a hexagon and a quad give 6 +
      // 4 - 2 = 8 and still fit a limit of 8, while a hexagon and a pentagon give 9 and do not.
      if (found == edgeOwner.end() || found->second == p ||
          int32_t(own.size() + polygons[found->second].size()) - 2 > maxVertices) {
        ++i;
        continue;
      }
      const size_t neighbour = found->second;
      const std::vector<int32_t>& other = polygons[neighbour];
      // Walk own from b round to a, then other from a's successor to b's predecessor.
      std::vector<int32_t> joined;
      joined.reserve(own.size() + other.size() - 2);
      // Example: own {0, 1, 2} and other {0, 2, 3} share the edge a = 2, b = 0. Own from b gives
      // 0, 1, 2; a stands at index 1 in other, whose one remaining corner is 3, so joined is {0,
      // 1, 2, 3}.
      for (size_t k = 0; k < own.size(); ++k) joined.push_back(own[(i + 1 + k) % own.size()]);
      const size_t at = size_t(std::find(other.begin(), other.end(), a) - other.begin());
      for (size_t k = 1; k + 1 < other.size(); ++k) joined.push_back(other[(at + k) % other.size()]);
      if (at == other.size() || !IsConvex(points, joined)) {
        ++i;
        continue;
      }
      // The old edges must leave the map while both polygons still hold their old corners, as file
      // reads them from there; the edges of the result go in after the move.
      file(p, false);
      file(neighbour, false);
      polygons[p] = std::move(joined);
      polygons[neighbour].clear();
      alive[neighbour] = false;
      file(p, true);
      i = 0;  // the joined polygon's edges are tried afresh
    }
  }
  std::vector<std::vector<int32_t>> kept;
  for (size_t p = 0; p < polygons.size(); ++p)
    if (alive[p]) kept.push_back(std::move(polygons[p]));
  polygons = std::move(kept);
  for (const std::vector<int32_t>& polygon : polygons) {
    std::vector<Vector2f>& piece = pieces.emplace_back();
    for (int32_t i : polygon) piece.push_back(points[size_t(i)]);
  }
}

bool DecomposePolygonPaths2D(const std::vector<std::vector<Vector2f>>& paths,
                             std::vector<std::vector<Vector2f>>& pieces) {
  pieces.clear();
  std::vector<Vector2f> triangles;
  // Under the odd rule a path lying inside another cuts a hole, and one inside that hole is solid
  // again. On failure pieces stays empty.
  if (!TessellateContours(paths, triangles, ContourWinding::kOdd)) return false;
  MergeTrianglesIntoConvexPieces(triangles, kMaxPieceVertices, pieces);
  return true;
}

PolygonCollider2D::PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {
  m_Points.Clear();
}

void PolygonCollider2D::InitializeClass() {
  RegisterMessageCallback(kPolygonCollider2DClassID, kOnUpdateCollider2D, &HandleUpdateCollider2D,
                          kMessageParameterCollider2DUpdate);
  // Older files stored the paths under another name.
  RegisterRenamedSerializedField("PolygonCollider2D", "m_Poly", "m_Points");
}

template <class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Points, "m_Points", 16);
}

VELTO_INSTANTIATE_TRANSFER(PolygonCollider2D)
VELTO_IMPLEMENT_TRANSFER_SLOTS(PolygonCollider2D)

void PolygonCollider2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Points.Clear();
}

void PolygonCollider2D::OnReset() {
  Super::OnReset();
  GameObject* go = GetGameObjectPtr();
  if (!go) return;
  auto* spriteRenderer = static_cast<SpriteRenderer*>(go->QueryComponentExactClass(kSpriteRendererClassID));
  if (Sprite* sprite = spriteRenderer ? spriteRenderer->GetSprite() : nullptr) {
    m_Points.Clear();
    m_Points.GenerateFromSprite(*sprite, Vector2f(0, 0), 200, true, 0.25f);
    // A sprite can yield no outline; the pentagon below is then used instead.
    if (m_Points.GetPathCount() > 0) {
      RecreateShapes(true);
      return;
    }
  }
  AABB bounds;
  Vector2f centre(0, 0);
  float radius = 1.0f;
  if (CalculateRendererLocalBounds(*go, bounds)) {
    centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    // The larger extent serves both axes: extents of 2 and 0.5 give a radius of 2.
    radius = std::max(bounds.GetExtent().x, bounds.GetExtent().y);
    // Written as a negation so that NaN falls back to 1 as well as zero.
    if (!(radius > 0.0f)) radius = 1.0f;
  }
  m_Points.CreatePrimitive(5, Vector2f(radius, radius), centre);
  // Added at run time there is no load completion after this: the shapes are made here.
  RecreateShapes(true);
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count) {
  m_Points.SetPoints(points, count);
  RecreateShapes(true);
}

void PolygonCollider2D::SetFirstPath(const Vector2f* points, size_t count) {
  Polygon2D::Path path(kMemPhysics);
  path.assign(points, points + count);
  // An empty collider needs a path 0 to write to; where there are more paths, the ones after the
  // first are not written here.
  if (m_Points.GetPathCount() == 0) m_Points.SetPathCount(1);
  m_Points.SetPath(0, path);
  RecreateShapes(true);
}

void PolygonCollider2D::CreateShapes(Rigidbody2D* ignored) {
  // The first path decides for the whole collider: with fewer than three points there nothing is
  // made, while a later short path is merely skipped.
  if (!IsObjectActive() || m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3) return;
  Matrix4x4f matrix;
  b2Body* body = CalculateBodyAndMatrix(ignored, matrix);
  if (!body) return;
  // Each path into the body's frame; a point that is not finite or lies beyond 1e6 refuses its
  // whole path, and near repeats are dropped.
  std::vector<std::vector<Vector2f>> contours;
  for (size_t p = 0; p < m_Points.GetPathCount(); ++p) {
    const Polygon2D::Path& path = m_Points.GetPath(p);
    if (path.size() < 3) continue;
    std::vector<Vector2f> contour;
    contour.reserve(path.size());
    bool refused = false;
    for (const Vector2f& point : path) {
      // The offset is added before the matrix, in the collider's own space, so the matrix acts on
      // it too.
      const Vector3f q = matrix.MultiplyPoint3(Vector3f(point.x + m_Offset.x, point.y + m_Offset.y, 0));
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
          q.x * q.x + q.y * q.y + q.z * q.z > 1e12f) {
        refused = true;
        break;
      }
      const Vector2f kept(q.x, q.y);
      // Compared with the last point kept, not the last one read, so a run of tiny steps still
      // yields a point once it has moved far enough.
      if (!contour.empty() && LengthSquared(kept - contour.back()) <= kPieceWeldSquared) continue;
      contour.push_back(kept);
    }
    if (!refused && contour.size() >= 3) contours.push_back(std::move(contour));
  }
  if (contours.empty()) return;
  std::vector<std::vector<Vector2f>> pieces;
  if (!DecomposePolygonPaths2D(contours, pieces)) return;
  std::vector<b2PolygonShape> polygons;
  polygons.reserve(pieces.size());
  for (const std::vector<Vector2f>& piece : pieces) {
    Vector2f kept[kMaxPieceVertices];
    int32_t count = 0;
    for (const Vector2f& point : piece) {
      if (count > 0 && LengthSquared(point - kept[count - 1]) <= kPieceWeldSquared) continue;
      if (count == kMaxPieceVertices) {
        count = 0;  // more than the library holds: left out
        break;
      }
      kept[count++] = point;
    }
    // Also drops a piece whose count was set to 0 above, and slivers that welding left with fewer
    // than three points, as b2PolygonShape::Set needs at least three. The other pieces are still
    // made.
    if (count < 3 || !ValidatePolygonPoints2D(kept, count)) continue;
    b2Vec2 vertices[kMaxPieceVertices];
    for (int32_t i = 0; i < count; ++i) vertices[i].Set(kept[i].x, kept[i].y);
    b2PolygonShape& shape = polygons.emplace_back();
    shape.Set(vertices, count);
    // Replaces the library's default skin radius with the slop in force now; a later settings
    // change does not reach shapes already made.
    shape.m_radius = GetPhysics2DTuning().linearSlop;
  }
  if (polygons.empty()) return;
  std::vector<const b2Shape*> shapes(polygons.size());
  // Addresses are taken after polygons has stopped growing, as growth could move the shapes.
  for (size_t i = 0; i < polygons.size(); ++i) shapes[i] = &polygons[i];
  CreateFixtures(matrix, *body, shapes.data(), shapes.size());
}
