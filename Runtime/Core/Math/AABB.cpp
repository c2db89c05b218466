/*
 * Implements corner listing, transforms, overlap tests and point distance for both box forms. Work
 * that needs corners or growth goes through a MinMaxAABB that starts empty, and AABB results are
 * converted back to centre and extent. The overlap and containment tests go axis by axis and stop
 * at the first axis that fails.
 */
#include "Runtime/Core/Math/AABB.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"

// Growing one side moves both centre and extent, hence the detour over min and max. On x, centre 0
// and extent 1 with p at 3 gives -1 to 3, so centre 1 and extent 2.
void AABB::Encapsulate(const Vector3f& p) {
  MinMaxAABB box(*this);
  box.Encapsulate(p);
  FromMinMax(box.m_Min, box.m_Max);
}

bool AABB::IsInside(const Vector3f& p) const {
  for (int i = 0; i < 3; ++i)
    if (p[i] < m_Center[i] - m_Extent[i] || p[i] > m_Center[i] + m_Extent[i]) return false;
  return true;
}

void AABB::GetVertices(Vector3f out[8]) const {
  for (int k = 0; k < 8; ++k) {
    out[k] =
        Vector3f(m_Center.x + ((k & 1) ? m_Extent.x : -m_Extent.x), m_Center.y + ((k & 2) ? m_Extent.y : -m_Extent.y),
                 m_Center.z + ((k & 4) ? m_Extent.z : -m_Extent.z));
  }
}

bool MinMaxAABB::IsInside(const Vector3f& p) const {
  for (int i = 0; i < 3; ++i)
    if (p[i] < m_Min[i] || p[i] > m_Max[i]) return false;
  return true;
}

void MinMaxAABB::GetVertices(Vector3f out[8]) const {
  const Vector3f& a = m_Min;
  const Vector3f& b = m_Max;
  out[0] = Vector3f(a.x, a.y, a.z);
  out[1] = Vector3f(b.x, a.y, a.z);
  out[2] = Vector3f(b.x, b.y, a.z);
  out[3] = Vector3f(a.x, b.y, a.z);
  out[4] = Vector3f(a.x, a.y, b.z);
  out[5] = Vector3f(b.x, a.y, b.z);
  out[6] = Vector3f(b.x, b.y, b.z);
  out[7] = Vector3f(a.x, b.y, b.z);
}

// Absolute values give the largest reach on each axis whatever the signs in the matrix: a row (0,
// -1, 0) with extent (1, 2, 3) gives 2.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out) {
  const Vector3f center = m.MultiplyPoint3(in.m_Center);
  Vector3f extent;
  for (int r = 0; r < 3; ++r) {
    extent[r] = std::fabs(m.Get(r, 0) * in.m_Extent.x) + std::fabs(m.Get(r, 1) * in.m_Extent.y) +
                std::fabs(m.Get(r, 2) * in.m_Extent.z);
  }
  // Written last, so in and out may be the same box.
  out.m_Center = center;
  out.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out) {
  Vector3f corners[8];
  in.GetVertices(corners);
  MinMaxAABB box;
  for (const Vector3f& c : corners) box.Encapsulate(m.MultiplyPoint3(c));
  out.FromMinMax(box.m_Min, box.m_Max);
}

void TransformAABBCorners(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out) {
  Vector3f corners[8];
  in.GetVertices(corners);
  MinMaxAABB box;
  for (const Vector3f& c : corners) box.Encapsulate(m.MultiplyPoint3(c));
  out = box;
}

// The negated comparison makes a NaN on any axis count as no intersection.
bool AABBIntersectsAABB(const AABB& a, const AABB& b) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i])) return false;
  return true;
}

// Two zero-size boxes at the same centre do not intersect here, since 0 < 0 fails.
bool AABBIntersectsAABBStrict(const AABB& a, const AABB& b) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i])) return false;
  return true;
}

bool AABBInsideAABB(const AABB& a, const AABB& b) {
  const Vector3f minA = a.GetMin(), maxA = a.GetMax(), minB = b.GetMin(), maxB = b.GetMax();
  for (int i = 0; i < 3; ++i)
    if (!(minA[i] >= minB[i] && maxA[i] <= maxB[i])) return false;
  return true;
}

// An empty box, with min at +infinity, does not intersect a finite one.
bool MinMaxAABBIntersects(const MinMaxAABB& a, const MinMaxAABB& b) {
  for (int i = 0; i < 3; ++i)
    if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i]) return false;
  return true;
}

// On one axis, 0 to 4 and 3 to 9 give 3 to 4. Boxes that only touch give a flat box and true.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out) {
  if (!MinMaxAABBIntersects(a, b)) return false;
  out.m_Min = Max(a.m_Min, b.m_Min);
  out.m_Max = Min(a.m_Max, b.m_Max);
  return true;
}

// Each axis adds the square of its overshoot past the nearer face. For centre 0, extent 1 and p
// (3, -2, 0) that is 4 + 1 + 0 = 5.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = p[i] - box.m_Center[i];
    const float e = box.m_Extent[i];
    if (d < -e) {
      sum += (d + e) * (d + e);
    } else if (d > e) {
      sum += (d - e) * (d - e);
    }
  }
  return sum;
}
