#pragma once
// The clip stack of a display's GUI: screen rectangles with scroll offsets that map the GUI's
// local coordinates (origin at the top-left of the innermost clip area, y down, pixels) to the
// screen, convert the event's mouse into them and, on a repaint, set the projection and the
// clip-texture matrix that make the GUI shaders draw only inside the visible area.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

struct InputEvent;

struct GUIClipEntry {
  Rectf physicalRect;
  Rectf rect;
  Vector2f scrollOffset;
  Vector2f globalScrollOffset;
  Vector2f renderOffset;
};

/// A 2D projective point through the matrix; (0, 0) when w vanishes.
Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& p);
/// The matrix that maps the rectangle onto the opaque inner texels of the clip texture. An
/// empty rectangle maps every point to the transparent corner texel.
Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect);

/// What a repaint sets on the device: the projection (pixel-centre adjusted) and the
/// clip-texture matrix. Installed by the module; tests record it.
struct GUIClipDrawingHooks {
  /// The size the GUI draws into (the active target, else the screen).
  void (*getTargetSize)(float& width, float& height) = nullptr;
  void (*setProjection)(const Matrix4x4f& projection, float targetWidth, float targetHeight) = nullptr;
  void (*setClipTextureMatrix)(const Matrix4x4f& matrix) = nullptr;
};
GUIClipDrawingHooks& GetGUIClipDrawingHooks();

class GUIClipStack {
 public:
  GUIClipStack();

  void Begin(InputEvent& event);
  void End(InputEvent& event);
  void Push(InputEvent& event, const Rectf& rect, Vector2f& scrollOffset, const Vector2f& renderOffset);
  void Pop(InputEvent& event);
  /// Empties the stack without checks (after a script exception).
  void Reset() { m_Entries.clear(); }
  void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
  const Matrix4x4f& GetMatrix() const { return m_Matrix; }
  /// Screen to local coordinates of the top entry.
  Vector2f Unclip(const Vector2f& point) const;
  /// Sets the clip-texture matrix for a rectangle in local coordinates of the top entry.
  void SetClipRect(const Rectf& rect) const;

  const Rectf& GetVisibleRect() const { return m_VisibleRect; }
  bool IsMouseInside() const { return m_MouseInside; }
  size_t GetCount() const { return m_Entries.size(); }
  const GUIClipEntry* GetTop() const { return m_Entries.empty() ? nullptr : &m_Entries.back(); }
  float pixelsPerPoint = 1.0f;

 private:
  void Apply(InputEvent& event);
  void SetUpDrawing(const GUIClipEntry& top) const;

  std::vector<GUIClipEntry> m_Entries;
  Matrix4x4f m_Matrix;
  Matrix4x4f m_InverseMatrix;
  Vector2f m_AbsoluteMouse;
  Vector2f m_PreviousAbsoluteMouse;
  Rectf m_VisibleRect;
  bool m_MouseInside = false;
};
