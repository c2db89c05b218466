#pragma once
// The rendering views: VeltoRenderingView, whose layer suits the selected rendering interface,
// and VeltoView, the root rendering view, which tracks its size in pixels and its content
// orientation and rebuilds the main display surface when its size or the quality settings
// change. Main thread only.
//
// A touch that begins over a root subview taking touches (a movie's cancel view) goes to that view
// for the whole finger, not to the game.

#include <cstdint>

#include "Platform/UIKit/UIKit.h"
#include "Runtime/Platform/iOS/TouchInput.h"

class VeltoRenderingView : public View {
 public:
  explicit VeltoRenderingView(Rect frame) : View(frame) {}
  /// The layer class chosen by InitializeForAPI (plain before it).
  Layer::Kind LayerKind() const override;
  /// OpenGL ES 2 and 3: a GL layer; Metal: a Metal layer; any other code keeps the previous.
  static void InitializeForAPI(int32_t api);
  static void ResetLayerClass();
};

class VeltoView : public VeltoRenderingView {
 public:
  VeltoView(Rect frame, double scale);
  explicit VeltoView(Rect frame) : VeltoView(frame, 1.0) {}
  /// Over the main screen's bounds at its scale.
  static VeltoView* CreateFromMainScreen();

  void OnUpdateSurfaceSize(Size size);
  void LayoutSubviews() override;
  void WillRotateToOrientation(int32_t to, int32_t from);
  void DidRotate();
  void RecreateGLESSurfaceIfNeeded();
  void RecreateGLESSurface();
  int32_t ContentOrientation() const { return m_CurOrientation; }
  /// The system's touch callbacks: the changed touches and the event's full touch set, passed to
  /// the touch code (EngineOnTouches*).
  void TouchesBegan(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
  void TouchesMoved(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
  void TouchesEnded(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
  void TouchesCancelled(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
  bool NeedsRecreate() const { return m_RecreateView; }

 private:
  Size m_SurfaceSize;
  int32_t m_CurOrientation = 0;
  bool m_RecreateView = false;
};
