#pragma once
// The 2D polygon collider (class 60): the region its paths enclose under the odd winding rule
// (inner paths cut holes), tessellated and merged into convex pieces the library accepts, one
// polygon fixture per piece. The paths (Polygon2D of Meshes/Renderers) are stored as "m_Points"
// (earlier "m_Poly") and tessellated through the GLU adapter of Meshes/Outlines
// (OutlineTessellator.h); the triangles are merged into convex pieces of at most 8 points
// (DecomposePolygonPaths2D).

#include <cstdint>
#include <vector>

#include "Runtime/Meshes/Renderers/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

/// Merges triangles (three points each) into convex polygons of at most `maxVertices` points
/// that cover the same region: neighbours sharing an edge are joined while the union stays
/// convex and small enough. Each piece comes out counter-clockwise.
void MergeTrianglesIntoConvexPieces(const std::vector<Vector2f>& triangles, int32_t maxVertices,
                                    std::vector<std::vector<Vector2f>>& pieces);

/// The convex pieces (at most 8 points each, in the paths' own frame) of the region the paths
/// enclose under the odd winding rule; false when the tessellator fails.
bool DecomposePolygonPaths2D(const std::vector<std::vector<Vector2f>>& paths,
                             std::vector<std::vector<Vector2f>>& pieces);

class PolygonCollider2D : public Collider2D {
  VELTO_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)

 public:
  PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode);

  static void InitializeClass();

  void ResetToDefaults() override;
  void OnReset() override;
  void CreateShapes(Rigidbody2D* ignored) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  const Polygon2D& GetPoly() const { return m_Points; }
  Polygon2D& GetPoly() { return m_Points; }
  /// One path holding the points; the shapes rebuilt keeping contacts.
  void SetPoints(const Vector2f* points, size_t count);
  /// Path 0 replaced (made when there is none); the shapes rebuilt keeping contacts.
  void SetFirstPath(const Vector2f* points, size_t count);

 private:
  Polygon2D m_Points;
};
