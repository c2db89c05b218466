// Conversions between world space, screen space (pixels of the camera's target, origin at the
// bottom left) and viewport space (0..1 over the pixel rectangle), and picking rays.
#include <cmath>

#include "Runtime/Camera/Camera.h"

namespace {
// Smallest magnitude of the homogeneous w that is still divided by. The tests are written as
// !(fabs(w) > limit), so a NaN w is rejected too.
constexpr float kMinimumW = 0.0000001f;
constexpr float kMinimumDepth = 0.000001f;
// The clip depth at which unprojection picks a point on the line of sight.
constexpr float kUnprojectClipDepth = 0.95f;
}  // namespace

// Elements 3, 7, 11 and 15 are the matrix's bottom row and yield w. After the divide, -1..1 is
// spread over the viewport: with x 100 and width 800, a clip x of 0.5 lands at 100 + 1.5 * 800 *
// 0.5 = 700.
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& m, const RectInt& viewport,
                   Vector3f& out) {
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (!(std::fabs(w) > kMinimumW)) {
    out = Vector3f(0.0f, 0.0f, 0.0f);
    return false;
  }
  out.x =
      float(viewport.x) + ((m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w + 1.0f) * float(viewport.width) * 0.5f;
  out.y =
      float(viewport.y) + ((m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w + 1.0f) * float(viewport.height) * 0.5f;
  const Vector3f position = cameraToWorld.GetPosition();
  const Vector3f back = cameraToWorld.GetAxisZ();
  // The returned z is the distance along the camera's negative z axis, not a clip depth. A point
  // behind the camera therefore gets a negative z and can still return true.
  out.z = -Dot(p - position, back);
  return true;
}

// Reverses CameraProject, with n as the inverse of its matrix: finds a point q on the pixel's line
// of sight, then slides it to the depth s.z. On failure out stays zero.
bool CameraUnproject(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& n, const RectInt& viewport,
                     Vector3f& out) {
  out = Vector3f(0.0f, 0.0f, 0.0f);
  const float nx = (s.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
  const float ny = (s.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
  const float nz = kUnprojectClipDepth;
  const float w = n[3] * nx + n[7] * ny + n[11] * nz + n[15];
  if (!(std::fabs(w) > kMinimumW)) return false;
  const Vector3f q = Vector3f(n[0] * nx + n[4] * ny + n[8] * nz + n[12], n[1] * nx + n[5] * ny + n[9] * nz + n[13],
                              n[2] * nx + n[6] * ny + n[10] * nz + n[14]) /
                     w;
  const Vector3f position = cameraToWorld.GetPosition();
  const Vector3f back = cameraToWorld.GetAxisZ();
  const Vector3f d = q - position;
  const float depth = -Dot(d, back);
  // The perspective branch divides by depth, so a q level with the camera is refused.
  if (!(std::fabs(depth) >= kMinimumDepth)) return false;
  // A bottom row of 0, 0, 0, 1 means the lines of sight are parallel, and q moves straight along
  // the view axis. Otherwise they meet at the camera, so d is scaled. For q at depth 50 and s.z
  // 10, perspective gives position + d * 0.2 and parallel moves q back by 40.
  const bool perspective = n[3] != 0.0f || n[7] != 0.0f || n[11] != 0.0f || n[15] != 1.0f;
  out = perspective ? position + d * (s.z / depth) : q + back * (depth - s.z);
  return true;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* canProject) {
  Vector3f screen;
  const bool ok = CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetPixelRectInt(), screen);
  if (canProject) *canProject = ok;
  return screen;
}

// A point that cannot be unprojected comes back as the zero vector, which CameraUnproject writes
// first.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) {
  Matrix4x4f clipToWorld;
  InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
  Vector3f world;
  CameraUnproject(point, GetCameraToWorldMatrix(), clipToWorld, GetPixelRectInt(), world);
  return world;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) {
  const Vector3f screen = WorldToScreenPoint(point);
  const Rectf r = GetPixelRect();
  return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const {
  const Rectf r = GetPixelRect();
  return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) {
  const Rectf r = GetPixelRect();
  return ScreenToWorldPoint(Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z));
}

// The ray starts on the near plane under the pixel, not at the camera. If unprojection fails, it
// starts at the camera and points along world +z.
Ray Camera::ScreenPointToRay(float x, float y) {
  const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
  Matrix4x4f clipToWorld;
  InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
  const RectInt viewport = GetPixelRectInt();
  const Ray fallback(cameraToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));

  Vector3f origin;
  if (!CameraUnproject(Vector3f(x, y, m_NearClip), cameraToWorld, clipToWorld, viewport, origin)) return fallback;
  if (m_Orthographic) return Ray(origin, -Normalize(cameraToWorld.GetAxisZ()));
  // A second point on the same line of sight, 1000 units deeper than the near plane, gives the
  // perspective direction.
  Vector3f far;
  if (!CameraUnproject(Vector3f(x, y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport, far))
    return fallback;
  return Ray(origin, Normalize(far - origin));
}

// Takes x and y through the inverse projection and hands point.z back unchanged, so the result's z
// stays a positive distance for points in front.
Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) {
  Matrix4x4f p;
  InvertMatrix4x4Full(GetProjectionMatrix(), p);
  const float nx = 2.0f * point.x - 1.0f;
  const float ny = 2.0f * point.y - 1.0f;
  // (z - near) / far, as the stored conversion has it (not / (far - near)).
  const float d = (point.z - m_NearClip) / m_FarClip;
  const float nz = 2.0f * d - 1.0f;
  const float w = p[3] * nx + p[7] * ny + p[11] * nz + p[15];
  if (!(std::fabs(w) > kMinimumW)) return Vector3f(0.0f, 0.0f, point.z);
  return Vector3f((p[0] * nx + p[4] * ny + p[8] * nz + p[12]) / w, (p[1] * nx + p[5] * ny + p[9] * nz + p[13]) / w,
                  point.z);
}

// Measures between the two bottom corners of the pixel rectangle, unprojected at the far clip
// distance.
float Camera::GetFarPlaneWidth() {
  const Rectf r = GetPixelRect();
  const Vector3f left = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
  const Vector3f right = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
  return Magnitude(right - left);
}
