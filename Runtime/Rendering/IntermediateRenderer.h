#pragma once
// Renderers that live for one frame: each carries one draw that code asked for directly (here,
// one batch of a canvas) through the same culling, sorting and drawing as the scene's renderer
// components, and is destroyed when its owner (the renderer registry's or a camera's) is
// cleared. Canvas batch renderers come from a fixed-size block pool and go back to it.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class IntermediateRenderer;
class ShaderPropertySheet;
class SharedShaderPropertySheet;
struct VertexDeclaration;

/// The head of an intrusive list of renderers (a canvas keeps one for the renderers made from it).
struct IntermediateRendererList {
  IntermediateRenderer* first = nullptr;
};

class IntermediateRenderer : public BaseRenderer {
 public:
  IntermediateRenderer();
  /// Clears the visible flag and releases the property sheet.
  ~IntermediateRenderer() override;

  uint32_t GetLayer() const override { return m_Layer; }
  int32_t GetMaterialCount() const override { return 1; }
  int32_t GetMaterial(int32_t /*slot*/) const override { return m_Material; }
  /// Nothing: the transform is fixed at creation.
  void UpdateTransformInfo() override {}

  // Operations added after the base renderer's.
  virtual uint32_t GetLayerMask() const { return 1u << (m_Layer % 32u); }
  /// Frees what the renderer holds for drawing.
  virtual void ReleaseDrawData() = 0;

  /// Stores the material and layer (layers of 32 or more become 0), the shadow flags, the
  /// matrix with its scale kind, the local bounds and the world bounds they give, and marks
  /// the renderer visible with its transform up to date.
  void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, uint32_t layer,
                  uint8_t shadowCastingMode, bool receiveShadows);

  SharedShaderPropertySheet* GetProperties() const { return m_Properties; }
  /// Moves the renderer to the list's front (out of any list it is in).
  void LinkInto(IntermediateRendererList& list);
  void Unlink();
  IntermediateRenderer* GetNextInList() const { return m_Next; }
  bool IsLinked() const { return m_PreviousNext != nullptr; }

 private:
  IntermediateRenderer* m_Next = nullptr;
  IntermediateRenderer** m_PreviousNext = nullptr;
  IntermediateRenderer* m_Owner;
  int32_t m_Material = 0;
  SharedShaderPropertySheet* m_Properties;
  uint32_t m_Layer = 0;
};

/// One sub-batch of a canvas batch: its range and its own shader properties (or none).
struct CanvasSubDraw {
  DrawBuffersRange range;
  const ShaderPropertySheet* properties;
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer {
 public:
  /// A renderer for one canvas batch, linked into the canvas's list and added to the camera's
  /// one-frame renderers (or, without a camera, to the renderer registry's; none when no
  /// registry is installed). Null when the pool has no block.
  static CanvasBatchIntermediateRenderer* Create(IntermediateRendererList& canvasRenderers, GfxBuffer* vertexBuffer,
                                                 VertexDeclaration* declaration, uint32_t stride,
                                                 GfxBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t batchOrder,
                                                 const AABB& localBounds, int32_t material, uint32_t layer,
                                                 uint8_t shadowCastingMode, bool receiveShadows, Camera* camera);

  CanvasBatchIntermediateRenderer() = default;
  /// Unlinks from its canvas's list and frees the sub-draws.
  ~CanvasBatchIntermediateRenderer() override;

  /// The deleting destructor returns the block to the canvas-batch pool it came from.
  static void operator delete(void* block);

  /// Draws every sub-draw with its properties through the main device.
  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;
  int32_t GetBatchOrder() const override { return m_BatchOrder; }
  void ReleaseDrawData() override;

  void AddSubDraw(const DrawBuffersRange& range, const ShaderPropertySheet* properties);
  const dynamic_array<CanvasSubDraw>& GetSubDraws() const { return m_SubDraws; }
  void SetSortingValue(uint32_t value) { m_SortingValues = value; }
  uint32_t GetSortingValue() const { return m_SortingValues; }

 private:
  int32_t m_BatchOrder = 0;
  GfxBuffer* m_VertexBuffer = nullptr;
  /// Stride and offset of the vertex stream.
  uint32_t m_VertexStride = 0;
  uint32_t m_VertexOffset = 0;
  GfxBuffer* m_IndexBuffer = nullptr;
  VertexDeclaration* m_VertexDeclaration = nullptr;
  dynamic_array<CanvasSubDraw> m_SubDraws{kMemDynamicArray};
};

/// The two pools ("MeshIntermediateRenderer" and "CanvasBatchIntermediateRenderer"), created
/// at start-up; null outside the runtime's life.
class MemoryPool;
MemoryPool* GetMeshIntermediateRendererPool();
MemoryPool* GetCanvasBatchIntermediateRendererPool();
