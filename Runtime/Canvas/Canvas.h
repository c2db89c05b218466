#pragma once
// The root of a retained user interface. Every canvas below another one in the transform hierarchy
// is nested in it and takes render mode, camera, scale factor, reference pixels per unit and target
// display from the topmost canvas; in the two screen-space modes the topmost canvas drives its own
// RectTransform so that it covers the display or the camera's view (at the plane distance). Main
// thread only.
//
// The canvas component is class 223 (serialized version 2); the canvas library registers its
// implementation and three empty life-cycle callbacks through RegisterCanvasModule, which the host
// calls before engine start. The parent canvas is found through the hierarchy, skipping inactive or
// disabled canvases; the root also gives the sorting root (layer, order) and the pixel-perfect
// source. A screen-space-camera canvas without a live camera acts as an overlay. Bits 2 and 4 of
// the instruction list's change flags are the canvas's.

#include <cstdint>
#include <vector>

#include "Runtime/Canvas/CanvasInstructions.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;

namespace UI {

class CanvasBatchData;

class Canvas : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(Canvas, Behaviour)

 public:
  enum RenderMode : int32_t { kScreenSpaceOverlay = 0, kScreenSpaceCamera = 1, kWorldSpace = 2 };
  /// Bits of the flags word: the batches must be regenerated; the instruction list rebuilt.
  enum : uint32_t { kFlagRegenerateBatches = 2, kFlagRebuildInstructions = 4 };

  Canvas(MemoryLabel label, ObjectCreationMode mode);
  ~Canvas() override;

  void OnLoadComplete(int32_t mode) override;
  void OnBeforeDestroy() override;
  void CheckConsistency() override;
  void AddToManager() override;
  void RemoveFromManager() override;
  /// The device dropped its resources: the batches are made anew.
  virtual void OnDeviceResourcesDropped();

  /// The root's mode, with a screen-space-camera canvas whose camera is gone acting as overlay.
  int32_t GetRenderMode() const;
  Camera* GetCamera() const;
  bool GetPixelPerfect() const;
  int32_t GetSortingLayerID() const;
  int16_t GetSortingOrder() const;
  int32_t GetSortingLayerIndex() const;
  int32_t GetTargetDisplay() const;
  float GetScaleFactor() const;
  float GetReferencePixelsPerUnit() const;
  Matrix4x4f GetCanvasMatrix() const;
  /// The canvas groups' alpha down to this canvas (through the parent canvas's alpha).
  float GetInheritedAlpha() const;

  void SetRenderMode(int32_t mode) { m_RenderMode = mode; }
  void SetCamera(Camera* camera);
  void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
  float GetPlaneDistance() const { return m_PlaneDistance; }
  void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
  void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
  bool GetOverrideSorting() const { return m_OverrideSorting; }
  void SetTargetDisplay(int32_t display) { m_TargetDisplay = int8_t(display); }
  float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }

  void SetScaleFactor(float value);
  void SetReferencePixelsPerUnit(float value);
  void SetOverrideSorting(bool value);
  void SetSortingOrder(int32_t value);
  void SetSortingLayerID(int32_t value);

  Canvas* GetParentCanvas() const { return m_ParentCanvas; }
  Canvas& GetRootCanvas();
  const Canvas& GetRootCanvas() const;
  const Canvas& GetSortingRoot() const;
  const std::vector<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }
  void AddChildCanvas(Canvas& child);
  void RemoveChildCanvas(Canvas& child);

  uint32_t GetFlags() const { return m_Instructions.flags; }
  void SetFlags(uint32_t bits) { m_Instructions.flags |= bits; }
  void ClearFlags(uint32_t bits) { m_Instructions.flags &= ~bits; }
  CanvasInstructionList& GetInstructions() { return m_Instructions; }
  const CanvasInstructionList& GetInstructions() const { return m_Instructions; }
  float GetOrderIndex() const { return m_OrderIndex; }
  bool GetNeedsRectUpdate() const { return m_NeedsRectUpdate; }

  /// Looks the parent canvas up again and relinks this canvas (root list or parent's children).
  void UpdateParentCanvas();
  /// Drives the root's RectTransform to cover the screen or the camera's view, then descends.
  static void UpdateCanvasRectTransform(Canvas& canvas, bool forcePlacement);
  /// Places a screen-space-camera root in front of its camera; returns the change bits.
  static uint32_t UpdateCameraPlacement(Canvas& canvas);
  /// The per-frame step of a canvas and its children: rect, instructions, changed renderers,
  /// then a new generation of batches when they changed.
  static void UpdateBatches(Canvas& canvas, bool forceRect);
  CanvasBatchData& GetBatchData() { return *m_BatchData; }
  /// The drawn extent of the canvas and its children in canvas space (cached until it changes).
  const MinMaxAABB& GetBounds();
  /// The depth grid's smallest cell: the larger side of the rect times the bucket size.
  int32_t GetSortingCellSize() const;
  /// The orthographic screen projection times the root's local-to-world matrix.
  Matrix4x4f GetOverlayProjection() const;
  /// Draws the batches (and the nested canvases at their markers) onto the current target.
  static void DrawOverlay(Canvas& canvas);
  /// The camera-sorting value of a sorting layer draw position and order: the pair ordered as one
  /// unsigned number (layer in the high half with its sign flipped, order + 32768 low).
  static uint32_t ComputeSortingValue(int32_t layerIndex, int32_t sortingOrder);
  /// Hands every batch to the camera as a one-frame renderer; nested canvases at their markers.
  static void SubmitToCamera(Canvas& canvas, Camera* camera, uint16_t& counter, bool anyCamera);
  /// Rebuilds the instruction list from the hierarchy when asked to (flags bit 4).
  static void RebuildInstructionList(Canvas& canvas);
  /// Numbers the renderers of the canvas and its nested canvases in drawing order.
  static void AssignAbsoluteDepths(Canvas& canvas);

  void OnTransformChanged(uint32_t changes);
  void OnCanvasHierarchyChanged();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

 private:
  bool IsActiveAndEnabled() const;
  void ReleaseBatches();
  void BroadcastDimensionsChanged();
  void BroadcastHierarchyChanged();
  void RecomputeSortingLayerIndex();
  void RecomputeCanvasMatrix();
  void MarkBoundsDirtyUpwards();
  void MarkRenderersMoved(Transform& transform);
  void CollectInstructions(Transform& transform, int32_t& counter);
  void FillNestedCanvasInstruction(Canvas& nested);
  static void AssignAbsoluteDepths(Canvas& canvas, int32_t& counter);
  void DrawOverlayBatch(const struct CanvasBatch& batch);
  void SubmitBatch(const struct CanvasBatch& batch, const Matrix4x4f& world, uint32_t layer, Camera* camera,
                   uint16_t counter);

  int32_t m_RenderMode = kWorldSpace;
  PPtr<Camera> m_Camera;
  float m_PlaneDistance = 100.0f;
  bool m_PixelPerfect = false;
  bool m_ReceivesEvents = true;
  bool m_OverrideSorting = false;
  bool m_OverridePixelPerfect = false;
  float m_SortingBucketNormalizedSize = 0.0f;
  int32_t m_SortingLayerID = 0;
  int16_t m_SortingOrder = 0;
  int8_t m_TargetDisplay = 0;

  Canvas* m_ParentCanvas = nullptr;
  std::vector<Canvas*> m_ChildCanvases;
  float m_OrderIndex = 0.0f;
  float m_ScaleFactor = 1.0f;
  float m_ReferencePixelsPerUnit = 100.0f;
  int16_t m_SortingLayerIndex = 0;
  Matrix4x4f m_CanvasMatrix;
  bool m_BoundsDirty = true;
  bool m_NeedsRectUpdate = false;
  CanvasInstructionList m_Instructions;
  CanvasBatchData* m_BatchData;
  MinMaxAABB m_Bounds;
  Matrix4x4f m_OverlayProjection;
};

/// Records the canvas class's implementation (before the class list registers).
void RegisterCanvasClasses();

}  // namespace UI
