#pragma once
// Traces the opaque pixels of a rectangular pixel area into closed outlines (outer outlines
// counter-clockwise, holes clockwise), simplifies them to a vertex budget, and tessellates them
// into a triangle list. Coordinates are pixels of the traced area, y growing with the row.
// Outlines are traced on a bit grid of pixel corners, reduced with an explicit stack (no
// recursion), simplified by least added area with crossing checks, clipped to their bounds, and
// tessellated by GLU behind OutlineTessellator.h (non-zero or odd winding, triangles only, output
// vertices merged within 1e-5, 16-bit indices).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

/// One bit per grid point; points outside the grid are never set.
class OutlineMask {
 public:
  void Resize(int32_t width, int32_t height);
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  void Set(int32_t x, int32_t y);
  void Clear(int32_t x, int32_t y);
  void Flip(int32_t x, int32_t y);
  bool Test(int32_t x, int32_t y) const;
  /// The first set point in bit order (x fastest); false when none is set.
  bool FindFirst(int32_t& x, int32_t& y) const;

 private:
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  dynamic_array<uint32_t> m_Bits = dynamic_array<uint32_t>(kMemDefault);
};

struct OutlineVertex {
  float x = 0.0f, y = 0.0f;
  float nx = 0.0f, ny = 0.0f;
  int32_t convexity = 0;
  float accumulatedCost = 0.0f;
  float removalCost = 0.0f;
  float pushDistance = 0.0f;
};

struct OutlinePath {
  static constexpr int32_t kOuter = '+';
  static constexpr int32_t kHole = '-';

  std::vector<OutlineVertex> vertices;
  int32_t width = 0, height = 0;
  int32_t kind = kOuter;
  float area = 0.0f;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  std::vector<OutlineVertex> savedVertices;
  std::vector<uint32_t> workList;

  /// Stores the size and recomputes the bounds from the current vertices.
  void SetSizeAndBounds(int32_t inWidth, int32_t inHeight);
  /// Replaces the vertices by a simplification of the saved vertices: mode 1 removes vertices
  /// by least added area and clips outer outlines to their bounds; other modes keep the most
  /// significant vertices by splitting.
  void Simplify(int32_t mode, float reduction);

  // The steps below are public so that they can be checked on their own.
  void ComputeBounds();
  void ComputeNormal(size_t i);
  void ComputeConvexity(size_t i);
  void ComputeRemovalCost(size_t i);
  /// True when segment a-b crosses an edge of the current outline.
  bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
  void ClipToBounds();
  void CostRemoval(size_t target);
  bool RemoveOneVertex();
  void SplitSimplify(size_t target);
};

class SpriteOutlineGenerator {
 public:
  /// Traces `pixels` (4 bytes each, alpha in the 4th, rows of `width`, lowest row first).
  void Generate(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance, bool holeDetection,
                uint32_t extrude, int32_t mode, float reduction, float pushDistance);
  size_t GetPathCount() const { return m_Paths.size(); }
  /// A copy of path `index` with its near-collinear vertices removed.
  OutlinePath GetPath(size_t index) const;
  /// False when there are no paths; else the rectangle over all paths' bounds.
  bool GetBounds(Rectf& rect) const;
  /// A triangle list covering the outlines (non-zero winding); outputs untouched without paths.
  void Tessellate(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool round) const;

  std::vector<OutlinePath>& GetPaths() { return m_Paths; }
  const std::vector<OutlinePath>& GetPaths() const { return m_Paths; }
  const OutlineMask& GetReferenceMask() const { return m_Reference; }
  const OutlineMask& GetWorkingMask() const { return m_Working; }

 private:
  std::vector<OutlinePath> m_Paths;
  OutlineMask m_Reference;
  OutlineMask m_Working;
};

/// Removes vertices lying within 1e-4 of the segment between their neighbours, also across
/// the closing edge.
void RemoveNearCollinearVertices(std::vector<OutlineVertex>& vertices);

/// The initial reduction of a traced staircase to its corners and significant points, then the
/// outward push by `pushDistance` along the vertex normals.
void ReduceAndPushOutline(OutlinePath& path, float pushDistance);
