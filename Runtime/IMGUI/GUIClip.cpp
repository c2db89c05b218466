/*
 * Keeps a stack of clip areas and rewrites the event's mouse position and delta into the local
 * coordinates of the innermost one. Begin stores the mouse in screen coordinates and pushes a base
 * entry; Push and Pop change the top, and Apply then works everything out afresh from the stored
 * mouse, so conversions don't accumulate. On a repaint Apply also hands the projection and the
 * clip-texture matrix to the hooks. End writes the screen values back unless the event was used or
 * ignored.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Player/InputEvent.h"

namespace {

GUIClipDrawingHooks s_Hooks;

// The base entry covers every position from -10000 to 30000 with the screen origin as origin.
constexpr float kBaseOrigin = -10000.0f;
constexpr float kBaseSize = 40000.0f;

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// lies in only one.
bool Contains(const Rectf& r, const Vector2f& p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

}  // namespace

GUIClipDrawingHooks& GetGUIClipDrawingHooks() { return s_Hooks; }

// Takes z as 0 and divides by w, so matrices with perspective work too.
Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& p) {
  const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
  if (std::fabs(w) <= 1e-7f) return {0.0f, 0.0f};
  return {(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w,
          (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w};
}

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect) {
  Matrix4x4f m(Matrix4x4f::kInitIdentity);
  m.Get(0, 0) = 0.0f;
  m.Get(1, 1) = 0.0f;
  m.Get(2, 2) = 0.0f;
  m.Get(2, 3) = 1.0f;
  // An empty rectangle would need an infinite scale (and NaN offsets): every point goes to the
  // transparent texel at the corner instead.
  if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return m;
  // Maps the rectangle to 0.0625..0.9375: with x 20 and width 30, 20 goes to 0.0625 and 50 to
  // 0.9375.
  const float kx = 0.875f / rect.width;
  const float ky = 0.875f / rect.height;
  m.Get(0, 0) = kx;
  m.Get(1, 1) = ky;
  m.Get(0, 3) = 0.0625f - rect.x * kx;
  m.Get(1, 3) = 0.0625f - rect.y * ky;
  return m;
}

GUIClipStack::GUIClipStack()
    : m_Matrix(Matrix4x4f::kInitIdentity),
      m_InverseMatrix(Matrix4x4f::kInitIdentity),
      m_AbsoluteMouse(0, 0),
      m_PreviousAbsoluteMouse(0, 0) {}

void GUIClipStack::Begin(InputEvent& event) {
  m_AbsoluteMouse = {event.mousePosition[0], event.mousePosition[1]};
  m_PreviousAbsoluteMouse = {event.mousePosition[0] - event.delta[0], event.mousePosition[1] - event.delta[1]};
  m_Matrix.SetIdentity();
  m_InverseMatrix.SetIdentity();
  m_Entries.clear();
  const Rectf base(kBaseOrigin, kBaseOrigin, kBaseSize, kBaseSize);
  // The scroll offset cancels the base origin: a mouse x of 50 becomes 50 + 10000 - 10000 = 50.
  m_Entries.push_back({base, base, {-kBaseOrigin, -kBaseOrigin}, {0, 0}, {0, 0}});
  Apply(event);
}

void GUIClipStack::End(InputEvent& event) {
  if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed) {
    if (m_Entries.empty()) {
      ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
      return;
    }
    if (m_Entries.size() > 1)
      ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    m_Entries.pop_back();
    event.mousePosition[0] = m_AbsoluteMouse.x;
    event.mousePosition[1] = m_AbsoluteMouse.y;
    // Gives back the delta that Begin read, up to rounding, even when it was a scroll amount.
    event.delta[0] = m_AbsoluteMouse.x - m_PreviousAbsoluteMouse.x;
    event.delta[1] = m_AbsoluteMouse.y - m_PreviousAbsoluteMouse.y;
    return;
  }
  if (!m_Entries.empty()) m_Entries.pop_back();
}

// Places `r` in the parent's space and cuts it to the parent's area. What is cut off at the left
// or top goes into `scroll`, the caller's own variable, so local coordinates still start at the
// uncut corner. With a parent at x 100, width 200 and scroll -30, an `r` of x 10 and width 50
// starts at 80: scroll drops by 20, x becomes 100, the right edge stays 130 and the width is 30.
// An `r` wholly outside gets size 0, not a negative one.
void GUIClipStack::Push(InputEvent& event, const Rectf& r, Vector2f& scroll, const Vector2f& renderOffset) {
  if (m_Entries.empty()) {
    ErrorString("GUIClip pushing empty stack not allowed.");
    return;
  }
  const GUIClipEntry parent = m_Entries.back();
  const Rectf& pr = parent.physicalRect;
  float x = r.x + pr.x + parent.scrollOffset.x;
  float y = r.y + pr.y + parent.scrollOffset.y;
  if (x < pr.x) {
    scroll.x += x - pr.x;
    x = pr.x;
  }
  if (y < pr.y) {
    scroll.y += y - pr.y;
    y = pr.y;
  }
  const float right = std::min(parent.scrollOffset.x + pr.x + r.x + r.width, pr.x + pr.width);
  const float bottom = std::min(parent.scrollOffset.y + pr.y + r.y + r.height, pr.y + pr.height);
  GUIClipEntry entry;
  entry.physicalRect = Rectf(x, y, std::max(x, right) - x, std::max(y, bottom) - y);
  entry.rect = r;
  entry.scrollOffset = scroll;
  entry.globalScrollOffset = {parent.globalScrollOffset.x + scroll.x, parent.globalScrollOffset.y + scroll.y};
  entry.renderOffset = {parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y};
  m_Entries.push_back(entry);
  Apply(event);
}

void GUIClipStack::Pop(InputEvent& event) {
  // The base entry stays for End to remove.
  if (m_Entries.size() < 2) {
    ErrorString("Invalid GUIClip stack popping");
    return;
  }
  m_Entries.pop_back();
  Apply(event);
}

void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix) {
  Matrix4x4f inverse;
  // Inverting into a local first leaves both members a matching pair when the matrix is refused.
  if (!InvertMatrix4x4Full(matrix, inverse)) {
    ErrorString(
        "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on "
        "Z-axis?");
    return;
  }
  m_Matrix = matrix;
  m_InverseMatrix = inverse;
  if (!m_Entries.empty()) Apply(event);
}

Vector2f GUIClipStack::Unclip(const Vector2f& point) const {
  if (m_Entries.empty()) return {0.0f, 0.0f};
  const GUIClipEntry& top = m_Entries.back();
  // Clip rectangles lie in the space before the GUI matrix, so the matrix is undone before the
  // offsets are subtracted.
  const Vector2f q = TransformGUIPoint(m_InverseMatrix, point);
  return {q.x - top.physicalRect.x - top.scrollOffset.x, q.y - top.physicalRect.y - top.scrollOffset.y};
}

void GUIClipStack::SetClipRect(const Rectf& rect) const {
  if (s_Hooks.setClipTextureMatrix) s_Hooks.setClipTextureMatrix(MakeGUIClipTextureMatrix(rect));
}

// Needs at least one entry, as it reads the top unchecked.
void GUIClipStack::Apply(InputEvent& event) {
  const GUIClipEntry& top = m_Entries.back();
  const Vector2f mouse = Unclip(m_AbsoluteMouse);
  event.mousePosition[0] = mouse.x;
  event.mousePosition[1] = mouse.y;
  m_MouseInside = Contains(top.physicalRect, TransformGUIPoint(m_InverseMatrix, m_AbsoluteMouse));
  // A scroll-wheel event's delta is the scroll amount, not a movement.
  if (event.type != 6) {
    const Vector2f previous = Unclip(m_PreviousAbsoluteMouse);
    event.delta[0] = mouse.x - previous.x;
    event.delta[1] = mouse.y - previous.y;
  }
  // The clip area in local coordinates: scroll -20 and width 30 give 20 to 50.
  m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
  if (event.type == InputEvent::kRepaint) {
    SetUpDrawing(top);
    SetClipRect(m_VisibleRect);
  }
}

void GUIClipStack::SetUpDrawing(const GUIClipEntry& top) const {
  if (!s_Hooks.setProjection) return;
  float tw = 0.0f, th = 0.0f;
  if (s_Hooks.getTargetSize) s_Hooks.getTargetSize(tw, th);
  if (tw <= 0.0f || th <= 0.0f) return;
  const float w = std::max(top.physicalRect.width, 0.0f);
  const float h = std::max(top.physicalRect.height, 0.0f);
  // Scaling by clip size over target size lets an ortho range as wide as the clip area cover the
  // whole target. With an identity matrix, a clip at x 100 of width 200 and a target 800 wide, sx
  // is 0.25; local x 0 becomes 25, which is 25/200 = 1/8 of the range, or pixel 100.
  const float sx = w / tw, sy = h / th;
  const Vector2f p0 =
      TransformGUIPoint(m_Matrix, {top.physicalRect.x - top.renderOffset.x, top.physicalRect.y - top.renderOffset.y});
  Matrix4x4f a(Matrix4x4f::kInitIdentity);
  a.Get(0, 0) = sx;
  a.Get(1, 1) = sy;
  a.Get(0, 3) = sx * p0.x;
  a.Get(1, 3) = sy * p0.y;
  const Vector2f p1 = TransformGUIPoint(m_Matrix, {-top.scrollOffset.x, -top.scrollOffset.y});
  const float l = sx * p1.x, t = sy * p1.y;
  const Matrix4x4f n = a * m_Matrix;
  Matrix4x4f ortho;
  ortho.SetOrtho(l, l + w / pixelsPerPoint, t + h / pixelsPerPoint, t, -1.0f, 100.0f);
  s_Hooks.setProjection(ortho * n, tw, th);
}
