/*
 * Derives corner points, slices, clipped polygons, hulls and bounding spheres from view and light
 * volumes. Polygon clipping is the shared core: the projected bounds clip each polygon once before
 * projecting it, while the light hull passes the six frustum faces through the six planes of the
 * scene box, one plane's output being the next one's input. A plane's positive side is inside
 * throughout, and a vertex exactly on the plane counts as inside. Corner i on the near face and
 * corner i + 4 on the far face share a side edge, which the slices and the hull's face table rely
 * on.
 */
#include "Runtime/Core/Math/FrustumGeometry.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

namespace {
// Corners of the clip cube in ring order.
constexpr float kCube[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// m (p, 1) divided by its w; the origin when w is within 1e-7 of zero.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p) {
  // Elements 3, 7, 11 and 15 are the matrix row that yields w. The test below comes before the
  // division, so a w near zero cannot produce infinities.
  const float w = m.m_Data[15] + p.x * m.m_Data[3] + p.y * m.m_Data[7] + p.z * m.m_Data[11];
  if (std::fabs(w) <= 1e-7f) return Vector3f::zero;
  return m.MultiplyPoint3(p) * (1.0f / w);
}

// Largest clipped polygon: one plane adds at most one vertex per two edges of a 255-vertex
// polygon (the byte limit of a count).
constexpr int kMaxClippedVertices = 384;

// A set of polygons under clipping; generous for a frustum's six faces and their caps, and
// every insertion is checked against it.
struct PolygonSet {
  static constexpr int kMaxPolygons = 32;
  static constexpr int kMaxVertices = 512;
  uint8_t counts[kMaxPolygons];
  Vector3f vertices[kMaxVertices];
  int polygonCount = 0;
  int vertexCount = 0;

  // A refused polygon leaves the set unchanged. The count limit of 255 is what a byte in counts
  // can hold.
  bool Add(const Vector3f* points, int count) {
    if (count > 255 || polygonCount >= kMaxPolygons || vertexCount + count > kMaxVertices) return false;
    for (int i = 0; i < count; ++i) vertices[vertexCount + i] = points[i];
    counts[polygonCount++] = static_cast<uint8_t>(count);
    vertexCount += count;
    return true;
  }
};
}  // namespace

void GetFrustumPoints(const Matrix4x4f& m, Vector3f outCorners[8]) {
  for (int i = 0; i < 8; ++i) outCorners[i] = ProjectPoint(m, Vector3f(kCube[i][0], kCube[i][1], kCube[i][2]));
}

void GetFrustumSlice(const Vector3f corners[8], Vector3f outCorners[8], float nearFraction, float farFraction) {
  // Both faces are read before either is written, so out may be corners.
  Vector3f result[8];
  // Blends along each side edge: with the near corner at depth 10, the far one at 110 and a
  // fraction of 0.25, the new corner is at 110 * 0.25 + 10 * 0.75 = 35.
  for (int i = 0; i < 4; ++i) {
    result[i] = corners[i + 4] * nearFraction + corners[i] * (1.0f - nearFraction);
    result[i + 4] = corners[i + 4] * farFraction + corners[i] * (1.0f - farFraction);
  }
  for (int i = 0; i < 8; ++i) outCorners[i] = result[i];
}

void GetSpotLightPyramidPoints(const Matrix4x4f& m, Vector3f outPoints[5], float range, float k) {
  // The pyramid opens along local +z: range 10 with k = 2 puts the far corners at x and y of ±5.
  const float s = range / k;
  outPoints[0] = m.GetPosition();
  outPoints[1] = m.MultiplyPoint3(Vector3f(-s, -s, range));
  outPoints[2] = m.MultiplyPoint3(Vector3f(s, -s, range));
  outPoints[3] = m.MultiplyPoint3(Vector3f(s, s, range));
  outPoints[4] = m.MultiplyPoint3(Vector3f(-s, s, range));
}

// Walks the edges a to b and emits what each contributes: b when both ends are inside, the
// crossing when leaving, the crossing and then b when entering. This keeps the input's winding.
// The output must not overlap the input, which is still being read while vertices are written.
// ioNewPointCount is advanced, not reset, so a caller can gather the crossings of several
// polygons.
bool ClipPolygonAgainstPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                             Vector3f* outVertices, int outCapacity, int& ioNewPointCount, Vector3f* newPoints,
                             int newPointCapacity) {
  outCount = 0;
  if (vertexCount <= 2) return false;
  const int capacity = outCapacity < 255 ? outCapacity : 255;

  int emitted = 0;
  bool overflow = false;
  auto emit = [&](const Vector3f& v) {
    if (emitted >= capacity) {
      overflow = true;
      return;
    }
    outVertices[emitted++] = v;
  };
  auto recordNewPoint = [&](const Vector3f& v) {
    if (ioNewPointCount < newPointCapacity) newPoints[ioNewPointCount++] = v;
  };

  for (int i = 0; i < vertexCount && !overflow; ++i) {
    const int j = i + 1 == vertexCount ? 0 : i + 1;
    const Vector3f& a = vertices[i];
    const Vector3f& b = vertices[j];
    const bool aInside = plane.GetDistanceToPoint(a) >= 0.0f;
    const bool bInside = plane.GetDistanceToPoint(b) >= 0.0f;
    Vector3f crossing;
    if (aInside && bInside) {
      emit(b);
    } else if (aInside) {
      // The intersection also fails when the ends' signed distances differ by 1e-6 or less; such
      // an edge then adds no crossing point.
      if (IntersectSegmentPlane(a, b, plane, crossing)) {
        emit(crossing);
        recordNewPoint(crossing);
      }
    } else if (bInside) {
      if (IntersectSegmentPlane(a, b, plane, crossing)) {
        emit(crossing);
        recordNewPoint(crossing);
      }
      emit(b);
    }
  }
  // outVertices may already be partly written at this point, but outCount is still 0.
  if (overflow) return false;
  outCount = static_cast<uint8_t>(emitted);
  return emitted != 0;
}

void CalculateProjectedPolygonBounds(const Vector3f* vertices, const uint8_t* counts, int polygonCount,
                                     const Plane& clipPlane, const Matrix4x4f& m, MinMaxAABB& ioBounds) {
  // Each polygon is clipped and projected on its own, so no total limit applies.
  Vector3f clipped[kMaxClippedVertices];
  // With a capacity of 0 no crossing is recorded, so the null newPoints is never written.
  int unusedNewPoints = 0;
  const Vector3f* polygon = vertices;
  for (int p = 0; p < polygonCount; ++p) {
    uint8_t count = 0;
    if (ClipPolygonAgainstPlane(counts[p], polygon, clipPlane, count, clipped, kMaxClippedVertices, unusedNewPoints,
                                nullptr, 0)) {
      for (int i = 0; i < count; ++i) ioBounds.Encapsulate(ProjectPoint(m, clipped[i]));
    }
    // Advances by the input count, even for a polygon that was clipped away, to stay on the next
    // polygon's first vertex.
    polygon += counts[p];
  }
  // Minimums are only raised and maximums only lowered; z keeps its projected range.
  Vector3f& lo = ioBounds.m_Min;
  Vector3f& hi = ioBounds.m_Max;
  if (lo.x < -1.0f) lo.x = -1.0f;
  if (lo.y < -1.0f) lo.y = -1.0f;
  if (hi.x > 1.0f) hi.x = 1.0f;
  if (hi.y > 1.0f) hi.y = 1.0f;
}

// Clips the closed frustum plane by plane, then adds each surviving vertex and its extruded
// partner. Faces share corners, so points repeat: a frustum wholly inside the box yields 24
// vertices from its 8 corners, and space for 48 points is reserved.
void CalculateFocusedLightHull(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& scene,
                               dynamic_array<Vector3f>& outPoints) {
  static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                       {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
  const Vector3f& lo = scene.m_Min;
  const Vector3f& hi = scene.m_Max;
  // Normals point into the box. With lo.y = -2, the first plane gives a point at y = -1 the
  // distance -1 + 2 = 1, which is inside.
  const Plane planes[6] = {Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
                           Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};

  PolygonSet buffers[2];
  PolygonSet* current = &buffers[0];
  PolygonSet* next = &buffers[1];
  for (const auto& face : kFaces) {
    const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
    current->Add(quad, 4);
  }

  Vector3f newPoints[255];
  for (int p = 0; p < 6; ++p) {
    next->polygonCount = 0;
    next->vertexCount = 0;
    // Restarts for each plane, so that a cap holds only this plane's crossings. The sixth plane
    // needs no cap: no later plane would cut it, and its crossings are already vertices of the
    // clipped faces.
    int newPointCount = 0;
    int offset = 0;
    for (int i = 0; i < current->polygonCount; ++i) {
      const int count = current->counts[i];
      Vector3f clipped[kMaxClippedVertices];
      uint8_t clippedCount = 0;
      if (ClipPolygonAgainstPlane(count, current->vertices + offset, planes[p], clippedCount, clipped,
                                  kMaxClippedVertices, newPointCount, newPoints, 255))
        next->Add(clipped, clippedCount);
      offset += count;
    }
    // The cap of the cut, so that the remaining planes clip it too.
    if (p < 5 && newPointCount > 0) next->Add(newPoints, newPointCount);
    std::swap(current, next);
  }

  if (current->polygonCount == 0) return;
  outPoints.reserve(outPoints.size() + 2 * size_t(current->vertexCount));
  constexpr float kBig = 1e30f;
  for (int i = 0; i < current->vertexCount; ++i) {
    const Vector3f q = current->vertices[i];
    outPoints.push_back(q);
    // Where the ray q - t dir (t >= 0) leaves the scene box: slabs z, y, x.
    float tNear = -kBig, tFar = kBig;
    bool hit = true;
    for (int axis = 2; axis >= 0 && hit; --axis) {
      // For a box from y = 0 to 10, a point at y = 4 and light direction (0, -1, 0), d is 1 and
      // the slab gives t from -4 to 6; the partner point lands at y = 10.
      const float d = -lightDirection[axis];
      // The ray runs parallel to this slab, so dividing by d is no use: the point is either
      // between the two faces or the ray misses the box.
      if (std::fabs(d) <= 1e-10f) {
        hit = q[axis] >= lo[axis] && q[axis] <= hi[axis];
        continue;
      }
      float t1 = (lo[axis] - q[axis]) / d;
      float t2 = (hi[axis] - q[axis]) / d;
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > tNear) tNear = t1;
      if (t2 < tFar) tFar = t2;
      hit = tNear <= tFar;
    }
    if (hit && tFar >= 0.0f) outPoints.push_back(q - lightDirection * tFar);
  }
}

// Solves 2 c·p + (r² - |c|²) = |p|² for the four points by Cramer's rule. Each determinant
// replaces one column of a with the squared lengths; in c that column comes first instead of last,
// which flips the sign and explains the subtraction in the radius. For (1,0,0), (-1,0,0), (0,1,0)
// and (0,0,1), dx, dy and dz have two equal columns and vanish, and c is the negative of a, so the
// centre is the origin and the radius 1.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius) {
  Matrix4x4f a, dx, dy, dz, c;
  for (int i = 0; i < 4; ++i) {
    const Vector3f& p = points[i];
    const float sq = SqrMagnitude(p);
    const float rows[5][4] = {
        {p.x, p.y, p.z, 1}, {sq, p.y, p.z, 1}, {p.x, sq, p.z, 1}, {p.x, p.y, sq, 1}, {sq, p.x, p.y, p.z}};
    Matrix4x4f* targets[5] = {&a, &dx, &dy, &dz, &c};
    for (int k = 0; k < 5; ++k)
      for (int col = 0; col < 4; ++col) targets[k]->Get(i, col) = rows[k][col];
  }
  const double detA = a.GetDeterminant();
  const double scale = 0.5 / detA;
  const double cx = dx.GetDeterminant() * scale, cy = dy.GetDeterminant() * scale, cz = dz.GetDeterminant() * scale;
  outCenter = Vector3f(float(cx), float(cy), float(cz));
  outRadius = float(std::sqrt(cx * cx + cy * cy + cz * cz - double(c.GetDeterminant()) / detA));
}

// Tries the far face's diagonal first, which suits short, wide slices, and uses the sphere through
// all four points when neither diameter works. With a far half size of 10 and a near one of 9 at
// distance 1, the squared radius is 200 and a near corner is at 81 + 81 + 1 = 163, so the diagonal
// is enough. In a symmetric frustum both of these spheres are centred on the axis, so the four
// corners not examined are covered too.
void CalculateBoundingSphereOfFrustumPoints(const Vector3f corners[8], Vector3f& outCenter, float& outRadius) {
  const Vector3f p[4] = {corners[0], corners[3], corners[5], corners[7]};
  // A diameter between two of the points holds the sphere when the other two lie inside it.
  auto tryDiameter = [&](int i, int j, int k, int l) {
    const Vector3f m = (p[i] + p[j]) * 0.5f;
    const float r2 = SqrMagnitude(p[i] - m);
    if (SqrMagnitude(p[k] - m) <= r2 && SqrMagnitude(p[l] - m) <= r2) {
      outCenter = m;
      outRadius = std::sqrt(r2);
      return true;
    }
    return false;
  };
  if (tryDiameter(2, 3, 0, 1)) return;
  if (tryDiameter(0, 1, 2, 3)) return;
  CalculateSphereFrom4Points(p, outCenter, outRadius);
}
