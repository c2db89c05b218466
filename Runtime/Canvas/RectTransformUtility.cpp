/*
 * Tests screen points against rectangles and snaps points and rectangles to a canvas's pixel grid.
 * The hit test works on the four world-space corners, either as two triangles against a camera ray
 * or as a flat polygon. Both snapping functions first have MakePixelGrid build the
 * element-to-canvas mapping, its inverse and a correction for the parents, then send points
 * through PixelGrid::Snap; when no grid can be made they return their input. Nothing is kept
 * between calls.
 */
#include "Runtime/Canvas/RectTransformUtility.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/RectTransform.h"

namespace UI::RectTransformUtility {

namespace {

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p) {
  const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
  const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
  const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
  const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
  // With w near zero the divide would blow up, so the origin is returned; callers cannot tell it
  // from a real result.
  if (std::fabs(w) <= 0.0000001f) return Vector3f(0.0f, 0.0f, 0.0f);
  return Vector3f(x / w, y / w, z / w);
}

/// The mapping between the element and the canvas's pixel grid.
struct PixelGrid {
  Matrix4x4f toCanvas;
  Matrix4x4f fromCanvas;
  float scale = 1.0f;
  float cx = 0.0f, cy = 0.0f;
  Vector3f residual{0.0f, 0.0f, 0.0f};

  // Rounds in scaled canvas units to a whole number of steps from cx and cy, then maps back; z
  // passes through the canvas space unchanged. With scale 2, cx -50.5 and q.x 10.3: 20.6 + 50.5 +
  // 0.5 floors to 71, and (71 - 50.5) / 2 gives 10.25.
  Vector3f Snap(const Vector3f& p) const {
    const Vector3f q = ProjectPoint(toCanvas, p);
    const float x = (cx + std::floor(scale * q.x - cx + 0.5f)) / scale;
    const float y = (cy + std::floor(scale * q.y - cy + 0.5f)) / scale;
    return ProjectPoint(fromCanvas, Vector3f(x, y, q.z));
  }
};

/// False when the element cannot be snapped (the caller returns its input).
bool MakePixelGrid(Transform& element, Canvas& canvas, PixelGrid& grid) {
  if (canvas.GetRenderMode() == Canvas::kWorldSpace) return false;
  grid.scale = canvas.GetScaleFactor();
  // The scale is a divisor below and in Snap, so zero must be turned away here.
  if (grid.scale == 0.0f) return false;
  auto* canvasRect = canvas.GetGameObjectPtr() ? dynamic_cast<RectTransform*>(canvas.GetTransform()) : nullptr;
  if (!canvasRect) return false;
  grid.toCanvas = canvasRect->GetWorldToLocalMatrix();
  grid.toCanvas.MultiplyInPlace(element.GetLocalToWorldMatrix());
  // A mapping that does not invert would snap onto garbage: leave the input as it is.
  if (!InvertMatrix4x4Full(grid.toCanvas, grid.fromCanvas)) return false;
  const RectTransform::Rect& rect = canvasRect->GetCachedRect();
  grid.cx = rect.x;
  grid.cy = rect.y;
  // Sums the shift that rounding each ancestor's local position would cause, leaving out the
  // element itself and the canvas. With scale 2 and local.x 1.3, 2.6 rounds to 3, adding 0.4,
  // which is 0.2 after the division by scale. Adding 0.4999 sends an exact half down, whereas Snap
  // sends it up.
  float rx = 0.0f, ry = 0.0f;
  for (const Transform* t = element.GetParent(); t && t != canvasRect; t = t->GetParent()) {
    const Vector3f& local = t->GetLocalPosition();
    rx += std::floor(local.x * grid.scale + 0.4999f) - local.x * grid.scale;
    ry += std::floor(local.y * grid.scale + 0.4999f) - local.y * grid.scale;
  }
  grid.residual = Vector3f(rx / grid.scale, ry / grid.scale, 0.0f);
  return true;
}

float SegmentDistance(const Vector2f& a, const Vector2f& b, const Vector2f& p) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float lengthSq = dx * dx + dy * dy;
  // A zero-length segment keeps t at 0 and so measures the distance to a. The clamp holds the
  // nearest point between the ends.
  float t = lengthSq > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera) {
  if (!rect) return false;
  const RectTransform::Rect& r = rect->GetCachedRect();
  // The corners run around the perimeter; the triangle split and the edge loops below both rely on
  // that order.
  const Vector3f corners[4] = {rect->TransformPoint(Vector3f(r.x, r.y, 0.0f)),
                               rect->TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
                               rect->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
                               rect->TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f))};
  if (camera) {
    const Ray ray = camera->ScreenPointToRay(screenPoint.x, screenPoint.y);
    return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
           IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
  }
  const Vector2f quad[4] = {{corners[0].x, corners[0].y},
                            {corners[1].x, corners[1].y},
                            {corners[2].x, corners[2].y},
                            {corners[3].x, corners[3].y}};
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const Vector2f& a = quad[j];
    const Vector2f& b = quad[i];
    // Even-odd crossing test. The first comparison skips horizontal edges, so the division never
    // sees equal y values.
    if ((b.y > screenPoint.y) != (a.y > screenPoint.y) &&
        screenPoint.x < (a.x - b.x) * (screenPoint.y - b.y) / (a.y - b.y) + b.x)
      inside = !inside;
  }
  if (inside) return true;
  // The crossing test can miss points on the outline, so an exact zero distance to an edge also
  // counts as inside.
  float nearest = SegmentDistance(quad[0], quad[1], screenPoint);
  for (int i = 1; i < 4; ++i) nearest = std::fmin(nearest, SegmentDistance(quad[i], quad[(i + 1) % 4], screenPoint));
  return nearest == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas) {
  PixelGrid grid;
  if (!element || !canvas || !MakePixelGrid(*element, *canvas, grid)) return point;
  const Vector3f snapped = grid.Snap(Vector3f(point.x + grid.residual.x, point.y + grid.residual.y, grid.residual.z));
  return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas) {
  if (!rect) return Rectf();
  const RectTransform::Rect& r = rect->GetCachedRect();
  PixelGrid grid;
  if (!canvas || !MakePixelGrid(*rect, *canvas, grid)) return Rectf(r.x, r.y, r.width, r.height);
  const Vector3f& o = grid.residual;
  // Each edge is snapped at its midpoint and gives one coordinate, so the size can change: at
  // scale 1 with cx 0 and no residual, edges at 0.4 and 10.6 become 0 and 11.
  const Vector3f left = grid.Snap(Vector3f(r.x + o.x, r.y + r.height / 2 + o.y, o.z));
  const Vector3f bottom = grid.Snap(Vector3f(r.x + r.width / 2 + o.x, r.y + o.y, o.z));
  const Vector3f right = grid.Snap(Vector3f(r.x + r.width + o.x, r.y + r.height / 2 + o.y, o.z));
  const Vector3f top = grid.Snap(Vector3f(r.x + r.width / 2 + o.x, r.y + r.height + o.y, o.z));
  return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

}  // namespace UI::RectTransformUtility
