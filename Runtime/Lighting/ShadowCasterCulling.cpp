#include "Runtime/Lighting/ShadowCasterCulling.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/Core/Math/Matrix4x4f.h"

namespace {

constexpr int32_t kLightDirectional = 1;

/// Clip-space directions of the view planes.
const Vector3f kPlaneDirections[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
/// The side planes in ring order: left, bottom, right, top.
const int kRing[4] = {0, 2, 1, 3};

Vector3f ClipToWorld(const ShadowCasterPlaneInput& input, const Vector3f& clip) {
  const Matrix4x4f& m = *input.clipToWorld;
  const float x = m.Get(0, 0) * clip.x + m.Get(0, 1) * clip.y + m.Get(0, 2) * clip.z + m.Get(0, 3);
  const float y = m.Get(1, 0) * clip.x + m.Get(1, 1) * clip.y + m.Get(1, 2) * clip.z + m.Get(1, 3);
  const float z = m.Get(2, 0) * clip.x + m.Get(2, 1) * clip.y + m.Get(2, 2) * clip.z + m.Get(2, 3);
  const float w = m.Get(3, 0) * clip.x + m.Get(3, 1) * clip.y + m.Get(3, 2) * clip.z + m.Get(3, 3);
  if (std::fabs(w) <= 1e-7f) return Vector3f(0, 0, 0);
  Vector3f p(x / w, y / w, z / w);
  if (!input.orthographic) {
    const float fraction = clip.z < 0.0f ? input.nearFraction : input.farFraction;
    p = input.cameraPosition + (p - input.cameraPosition) * fraction;
  }
  return p;
}

}  // namespace

bool AddSilhouetteEdgePlane(const ShadowCasterPlaneInput& input, int a, int b, int c, Plane& out) {
  const Vector3f& da = kPlaneDirections[a];
  const Vector3f& db = kPlaneDirections[b];
  const Vector3f& dc = kPlaneDirections[c];
  const Vector3f pa = ClipToWorld(input, da + db - dc);
  const Vector3f pb = ClipToWorld(input, da + db + dc);
  Vector3f n;
  if (input.lightType == kLightDirectional) {
    const Vector3f edge = pb - pa;
    const float length = Magnitude(edge);
    const Vector3f direction = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
    n = Cross(direction, input.lightVector);
    const float nLength = Magnitude(n);
    if (nLength < 0.001f) return false;
    n = n / nLength;
  } else {
    n = Cross(pb - pa, input.lightVector - pa);
    const float nLength = Magnitude(n);
    if (nLength <= 0.0f) return false;
    n = n / nLength;
  }
  float w = -Dot(n, pa);
  if (Dot(n, input.frustumPlanes[a].normal + input.frustumPlanes[b].normal) < 0.0f) {
    n = -n;
    w = -w;
  }
  out = Plane(n, w);
  return true;
}

int CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneInput& input, Plane* out) {
  bool facesAway[6] = {};
  bool valid[6] = {};
  int count = 0;
  const Vector3f& light = input.lightVector;
  for (int i = 0; i < 6; ++i) {
    if (input.disabled[i]) continue;
    Plane plane = input.frustumPlanes[i];
    valid[i] = true;
    if (input.lightType == kLightDirectional) {
      facesAway[i] = Dot(plane.normal, light) < 0.0f;
      if (!facesAway[i]) continue;
    } else {
      const float s = plane.distance + Dot(plane.normal, light);
      if (s <= -0.01f) continue;
      facesAway[i] = true;
      if (s < 0.01f) valid[i] = false;
      if (s < 0.0f) plane.distance -= s;
    }
    out[count++] = plane;
    if (count == kMaxShadowCasterCullingPlanes) return count;
  }
  auto tryEdge = [&](int a, int b, int c) {
    if (input.disabled[a] || input.disabled[b]) return false;
    if (facesAway[a] == facesAway[b] || !valid[a] || !valid[b]) return false;
    Plane plane;
    if (!AddSilhouetteEdgePlane(input, a, b, c, plane)) return false;
    out[count++] = plane;
    return count == kMaxShadowCasterCullingPlanes;
  };
  for (int k = 0; k < 4; ++k)
    if (tryEdge(kRing[k], kRing[(k + 1) % 4], 5)) return count;
  for (int end : {4, 5})
    for (int k = 0; k < 4; ++k)
      if (tryEdge(end, kRing[k], kRing[(k + 1) % 4])) return count;
  return count;
}
