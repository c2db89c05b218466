#pragma once
// Screen-point tests and pixel-grid snapping of user-interface rectangles, for the managed UI. Main
// thread only. Points are tested through a camera's ray, or in the world x-y plane with edges
// inside; snapping happens only on screen-space canvases with a scale factor, and the input comes
// back unchanged when the element-to-canvas mapping does not invert.

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

class Camera;
class RectTransform;
class Transform;

namespace UI {

class Canvas;

namespace RectTransformUtility {

/// Whether the screen point lies on the rectangle: through the camera's ray, or without a
/// camera in the world x-y plane (a point on an edge counts as inside).
bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
/// The point of the element's space snapped to the canvas's pixel grid; unchanged on a
/// world-space canvas, without a canvas RectTransform or when the mapping does not invert.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
/// The element's rectangle with its edges snapped to the pixel grid (zeros without one).
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);

}  // namespace RectTransformUtility

}  // namespace UI
