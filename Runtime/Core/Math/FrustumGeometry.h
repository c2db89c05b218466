#pragma once
// Geometry on view and light volumes for lights and shadows: frustum corners and slices, the
// pyramid of a spot light, convex polygon clipping, the screen bounds of clipped polygons, the
// hull of a frustum clipped to the scene and extruded away from a directional light, and
// bounding spheres of frustum slices. Everything works on caller-owned arrays; the clip
// buffers are fixed-size and on the stack, and every write into them is checked.
//
// Frustum corners come in ring order: 0 to 3 on the near face, 4 to 7 on the far face, each
// face in the order (-x, -y), (+x, -y), (+x, +y), (-x, +y) of normalised device coordinates.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;

// The eight corners of the frustum whose inverse view-projection matrix is given. A corner
// whose homogeneous w is within 1e-7 of zero comes back as the origin.
void GetFrustumPoints(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8]);
// The part of a frustum between the depth fractions nearFraction and farFraction (0 at the
// near face, 1 at the far face).
void GetFrustumSlice(const Vector3f corners[8], Vector3f outCorners[8], float nearFraction, float farFraction);
// Apex and the four far corners of a spot light's pyramid; k is the cotangent of half the spot
// angle, so the far face has half size range / k.
void GetSpotLightPyramidPoints(const Matrix4x4f& lightToWorld, Vector3f outPoints[5], float range, float k);

// Clips a polygon of vertexCount vertices to the positive side of the plane (a vertex is outside
// when n·v + d < 0). Writes at most outCapacity vertices; each point where an edge crosses the
// plane is also appended to newPoints (room for newPointCapacity, counted by ioNewPointCount),
// which callers use to cap the cut. Returns true when vertices remain. Polygons of fewer than
// three vertices, and results that would not fit outCapacity or a byte count, give count 0 and
// false; crossing points beyond newPointCapacity are not recorded.
bool ClipPolygonAgainstPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                             Vector3f* outVertices, int outCapacity, int& ioNewPointCount, Vector3f* newPoints,
                             int newPointCapacity);

// Clips each polygon (counts[i] vertices each, stored one after another) against the plane,
// projects the surviving vertices by m with a perspective divide and grows ioBounds by them; x
// and y of the result are then limited to [-1, 1].
void CalculateProjectedPolygonBounds(const Vector3f* vertices, const uint8_t* counts, int polygonCount,
                                     const Plane& clipPlane, const Matrix4x4f& m, MinMaxAABB& ioBounds);

// The frustum given by its corners, clipped to the scene box, with every surviving point also
// extruded along -lightDirection to where it leaves the box. Appends the points to outPoints; a
// frustum that misses the box leaves the list unchanged.
void CalculateFocusedLightHull(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& sceneBounds,
                               dynamic_array<Vector3f>& outPoints);

// A sphere around a frustum slice from its corners 0, 3, 5 and 7.
void CalculateBoundingSphereOfFrustumPoints(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
// The sphere through four points; four coplanar points give a result that is not finite.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
