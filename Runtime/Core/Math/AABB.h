#pragma once
// Axis-aligned boxes in the two forms the engine uses: centre and half extent (AABB, what
// renderers, colliders and culling store) and minimum and maximum corners (MinMaxAABB, what
// accumulation and clipping produce), with their corners and transformed boxes.

#include <limits>

#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;
class MinMaxAABB;

class AABB {
 public:
  Vector3f m_Center;
  Vector3f m_Extent;  // half size on each axis

  AABB() = default;  // left uninitialised, like the other math value types
  constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
  explicit AABB(const MinMaxAABB& box);

  Vector3f& GetCenter() { return m_Center; }
  const Vector3f& GetCenter() const { return m_Center; }
  Vector3f& GetExtent() { return m_Extent; }
  const Vector3f& GetExtent() const { return m_Extent; }
  Vector3f GetMin() const { return m_Center - m_Extent; }
  Vector3f GetMax() const { return m_Center + m_Extent; }
  void SetCenterAndExtent(const Vector3f& c, const Vector3f& e) {
    m_Center = c;
    m_Extent = e;
  }
  void FromMinMax(const Vector3f& min, const Vector3f& max) {
    m_Center = (max + min) * 0.5f;
    m_Extent = (max - min) * 0.5f;
  }

  // Grows the box to hold p.
  void Encapsulate(const Vector3f& p);
  bool IsInside(const Vector3f& p) const;
  // The eight corners: corner k takes +extent on x when bit 0 of k is set, on y for bit 1, on
  // z for bit 2 (corner 0 is centre - extent, corner 7 is centre + extent).
  void GetVertices(Vector3f out[8]) const;

  bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
  bool operator!=(const AABB& o) const { return !(*this == o); }

  static const AABB zero;
};

inline constexpr AABB AABB::zero{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

class MinMaxAABB {
 public:
  Vector3f m_Min;
  Vector3f m_Max;

  // Starts empty (min +infinity, max -infinity) so that the first Encapsulate sets it.
  MinMaxAABB() { Init(); }
  constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
  explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

  void Init() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    m_Min = Vector3f(inf, inf, inf);
    m_Max = Vector3f(-inf, -inf, -inf);
  }
  // False for an empty box (some min above its max).
  bool IsValid() const { return !(m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z); }

  const Vector3f& GetMin() const { return m_Min; }
  const Vector3f& GetMax() const { return m_Max; }
  Vector3f GetCenter() const { return (m_Max + m_Min) * 0.5f; }
  Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

  void Encapsulate(const Vector3f& p) {
    m_Min = Min(m_Min, p);
    m_Max = Max(m_Max, p);
  }
  void Encapsulate(const MinMaxAABB& o) {
    m_Min = Min(m_Min, o.m_Min);
    m_Max = Max(m_Max, o.m_Max);
  }
  bool IsInside(const Vector3f& p) const;
  // The eight corners in ring order: 0 (min x, min y, min z), 1 (max x, min y, min z),
  // 2 (max x, max y, min z), 3 (min x, max y, min z), then 4 to 7 the same at max z.
  void GetVertices(Vector3f out[8]) const;
};

inline AABB::AABB(const MinMaxAABB& box) { FromMinMax(box.m_Min, box.m_Max); }

// centre' = m (c, 1); extent'_r = sum over c of |m(r, c) e_c| on the 3x3 part.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
// Transforms the eight corners by the affine part of m and boxes them.
void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out);
// The box of the eight corners of in transformed by the affine part of m.
void TransformAABBCorners(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);

// Boxes that touch intersect.
bool AABBIntersectsAABB(const AABB& a, const AABB& b);
// Boxes that only touch do not intersect.
bool AABBIntersectsAABBStrict(const AABB& a, const AABB& b);
// True when a lies inside b; equal boundaries count as inside.
bool AABBInsideAABB(const AABB& a, const AABB& b);
bool MinMaxAABBIntersects(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap of a and b; false with out untouched when they do not intersect.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// Squared distance from p to the nearest point of the box (0 inside).
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
