#pragma once
// A 2D shape of several closed outlines ("paths"): the shape of the 2D polygon collider, filled
// from the managed API, from the outline of a sprite, or as a regular polygon. A path's last
// point connects to its first; coordinates are in the owner's local units.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"

class Sprite;

class Polygon2D {
 public:
  using Path = dynamic_array<Vector2f>;

  static const char* GetTypeString() { return "Polygon2D"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_Paths, "m_Paths");
  }

  /// The default shape: one path (-1, -1), (-1, 1), (1, 1), (1, -1).
  Polygon2D();

  void Reset();
  void Clear() { m_Paths.clear(); }
  size_t GetPathCount() const { return m_Paths.size(); }
  /// Grows with empty paths (label "DynamicArray") or drops paths from the end.
  void SetPathCount(size_t count);
  const Path& GetPath(size_t index) const { return m_Paths[index]; }
  Path& GetPath(size_t index) { return m_Paths[index]; }
  /// Exactly one path (label "Physics") holding a copy of the points.
  void SetPoints(const Vector2f* points, size_t count);
  /// Replaces path `index` with a copy of `path`; an index out of range logs
  /// "Failed setting path. Index is out of bounds." (index 0 of an empty polygon adds the path).
  void SetPath(int32_t index, const Path& path);
  /// The sprite's outline (alpha tolerance, hole detection, detail, extrude 0), moved by the offset.
  bool GenerateFromSprite(Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection,
                          float detail);
  /// One path of `sides` points on the ellipse of `scale` around `centre`, the first straight
  /// above it, clockwise (the angle summed in single precision).
  void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& centre);

 private:
  std::vector<Path> m_Paths;
};
