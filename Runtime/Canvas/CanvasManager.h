#pragma once
// The single object that ties canvases into the frame: the root list of canvases drawn on
// their own, and the player-loop hooks that keep screen-space canvases sized and placed, let
// managed code react before canvases render and regenerate their batches, hand camera and
// world canvases to cameras and draw overlay canvases onto a display. Main thread only.
//
// Made by the canvas class initialiser and freed by its clean-up; overlays are ordered by sorting
// order; the manager keeps per-canvas sets of changed renderers. Hooks: canvasUpdate (both calls),
// canvasUpdateCameras, canvasWillRender (the managed Canvas.SendWillRenderCanvases, looked up once
// per set-up of the managed classes and skipped while absent, then the changed canvases' batches
// regenerated), canvasRenderWorld and canvasRenderCameras (world canvases to every camera of the
// camera list, camera canvases to their enabled camera, one CanvasBatchIntermediateRenderer of
// Runtime/Rendering per batch, sorted by Canvas::ComputeSortingValue) and canvasRenderOverlay (a
// display's overlay canvases after its cameras, with their own projection); RenderCanvasesForCamera
// is in the engine's standalone-render callbacks. GetDefaultCanvasMaterial is made at run time on
// the built-in "UI/Default" shader ("UI-Default.shader").

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class Camera;
class Material;

namespace UI {

class Canvas;
class CanvasRenderer;

class CanvasManager {
 public:
  /// Overlays go before the first entry whose sorting root orders later; others are appended.
  void AddRootCanvas(Canvas& canvas);
  void RemoveRootCanvas(Canvas& canvas);
  /// Orders canvases within one render mode: camera canvases by plane distance (greater
  /// first), overlays by their sorting roots' sorting orders (smaller first).
  void SortRootCanvases();
  /// Position in the root list, or its length when absent.
  int32_t GetRootCanvasIndex(const Canvas& canvas) const;
  /// Asks every canvas, nested ones too, to rebuild its instruction list.
  void MarkAllHierarchiesDirty();
  const std::vector<Canvas*>& GetRootCanvases() const { return m_RootCanvases; }
  /// Queues a changed renderer with its canvas while the canvas's GameObject is active.
  void MarkRendererDirty(Canvas* canvas, CanvasRenderer& renderer);
  void ForgetRenderer(Canvas* canvas, CanvasRenderer& renderer);
  void ForgetCanvas(Canvas& canvas);
  /// Every queued renderer copies its pending changes into its instructions.
  void SyncDirtyRenderers(Canvas& canvas);
  size_t GetDirtyRendererCount(Canvas& canvas) const;

  // The player-loop hooks.
  static void UpdateCanvases();
  static void UpdateCameraCanvases();
  static void WillRenderCanvases();
  /// Submits every world-space canvas to every camera of the camera list.
  static void RenderWorldCanvases();
  /// Submits every screen-space-camera canvas to its camera when that camera is enabled.
  static void RenderCameraCanvases();
  /// Draws the overlay canvases of the display onto the current target.
  static void RenderOverlayCanvases(int32_t display);
  /// Before a camera renders on request: its camera canvases and every world canvas.
  static void RenderCanvasesForCamera(Camera& camera);

 private:
  std::vector<Canvas*> m_RootCanvases;
  std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtySets;
};

/// The manager; null outside the canvas class's lifetime.
CanvasManager* GetCanvasManagerPtr();
/// Made by the canvas class initialiser, freed by its cleanup.
void CreateCanvasManager();
void DestroyCanvasManager();

/// The material of UI elements without one ("UI/Default", else the error shader), made once.
Material* GetDefaultCanvasMaterial();

/// Adds the canvas classes to the class list and the module's (empty) life-cycle callbacks.
void RegisterCanvasModule();

}  // namespace UI
