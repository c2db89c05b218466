/*
 * Builds renderers that live in fixed-size pool blocks and hands each one to two holders: the
 * canvas's intrusive list and the one-frame renderers of a camera or of the renderer registry.
 * Create takes a block, links the renderer, fills it through Initialize and registers it.
 * Sub-draws added afterwards are what Render issues, all from one vertex and one index buffer.
 * Destruction unlinks the renderer and returns its block to the pool.
 */
#include "Runtime/Rendering/IntermediateRenderer.h"

#include <algorithm>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace {
// The mesh kind carries a mesh reference and a subset beyond the base part; it has no other
// presence yet.
constexpr int kMeshIntermediateRendererSize = int(sizeof(IntermediateRenderer)) + 16;
constexpr int kPoolPageBytes = 64 * 1024;

struct MeshRendererPool {
  MemoryPool pool{false, "MeshIntermediateRenderer", kMeshIntermediateRendererSize, kPoolPageBytes, kMemRenderer};
};
struct CanvasRendererPool {
  MemoryPool pool{false, "CanvasBatchIntermediateRenderer", int(sizeof(CanvasBatchIntermediateRenderer)),
                  kPoolPageBytes, kMemRenderer};
};

RuntimeStatic<MeshRendererPool> s_MeshPool(kMemRenderer, 16, "Rendering", "MeshIntermediateRenderer",
                                           kRuntimeStaticCreateAtStartup);
RuntimeStatic<CanvasRendererPool> s_CanvasPool(kMemRenderer, 16, "Rendering", "CanvasBatchIntermediateRenderer",
                                               kRuntimeStaticCreateAtStartup);

// Rounding in a rotation matrix leaves axis lengths slightly off 1, so anything within 1e-5 counts
// as unit length.
bool NearlyOne(float length) { return length >= 1.0f - 1e-5f && length <= 1.0f + 1e-5f; }

// 0 when every axis has unit length, 1 for uniform scale, 2 otherwise.
int32_t TransformTypeOf(const Matrix4x4f& m) {
  // Lengths drop the sign, so a mirrored axis of (-1, 0, 0) still counts as unit length.
  const float lx = Magnitude(m.GetAxisX()), ly = Magnitude(m.GetAxisY()), lz = Magnitude(m.GetAxisZ());
  if (NearlyOne(lx) && NearlyOne(ly) && NearlyOne(lz)) return 0;
  const float shortest = std::min(lx, std::min(ly, lz));
  const float longest = std::max(lx, std::max(ly, lz));
  // Axes scaled (2, 2, 2) give a ratio of 1 and kind 1, while (1, 2, 1) gives a ratio of 2 and
  // kind 2. A zero-length axis fails the first test, which also keeps the division from running on
  // 0, and ends as kind 2.
  return shortest > 0.0f && longest / shortest < 1.0f + 1e-5f ? 1 : 2;
}
}  // namespace

// Asks IsCreated first, so a query never brings a pool into being; callers have to handle null.
MemoryPool* GetMeshIntermediateRendererPool() { return s_MeshPool.IsCreated() ? &s_MeshPool->pool : nullptr; }
MemoryPool* GetCanvasBatchIntermediateRendererPool() {
  return s_CanvasPool.IsCreated() ? &s_CanvasPool->pool : nullptr;
}

// --- IntermediateRenderer ------------------------------------------------------------------------

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererTypeIntermediate),
      m_Owner(this),
      m_Properties(NewWithLabel<SharedShaderPropertySheet>(kMemRenderer, kMemRenderer)) {}

IntermediateRenderer::~IntermediateRenderer() {
  m_Visible = 0;
  m_Properties->Release();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material,
                                      uint32_t layer, uint8_t shadowCastingMode, bool receiveShadows) {
  m_Material = material;
  m_Layer = layer >= 32 ? 0 : layer;
  m_ShadowCastingMode = shadowCastingMode;
  m_ReceiveShadows = receiveShadows ? 1 : 0;
  m_TransformInfo.worldMatrix = matrix;
  m_TransformInfo.transformType = TransformTypeOf(matrix);
  m_TransformInfo.localAABB = localBounds;
  TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
  BecameVisible();
  // Matrix and world bounds were both stored just above, and UpdateTransformInfo is empty here, so
  // nothing is left to refresh.
  m_TransformDirty = 0;
  m_BoundsDirty = 0;
}

void IntermediateRenderer::LinkInto(IntermediateRendererList& list) {
  // Leaving the old list first matters: its neighbours would otherwise still point at this
  // renderer after its links are overwritten.
  Unlink();
  m_Next = list.first;
  // m_PreviousNext holds the address of whichever pointer leads to a node. The old first node was
  // reached through the list head and is now reached through this node's m_Next.
  if (m_Next) m_Next->m_PreviousNext = &m_Next;
  list.first = this;
  m_PreviousNext = &list.first;
}

void IntermediateRenderer::Unlink() {
  // Null means the renderer is in no list, which makes a second Unlink, or one from the
  // destructor, do nothing.
  if (!m_PreviousNext) return;
  *m_PreviousNext = m_Next;
  // The successor takes over the address that led here. Because that address may be the list head
  // itself, removing the first node needs no separate case.
  if (m_Next) m_Next->m_PreviousNext = m_PreviousNext;
  m_Next = nullptr;
  m_PreviousNext = nullptr;
}

// --- CanvasBatchIntermediateRenderer -------------------------------------------------------------

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(
    IntermediateRendererList& canvasRenderers, GfxBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
    GfxBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t batchOrder, const AABB& localBounds, int32_t material,
    uint32_t layer, uint8_t shadowCastingMode, bool receiveShadows, Camera* camera) {
  // Covers a call that comes before the start-up creation of the pool.
  s_CanvasPool.CreateIfAbsent();
  MemoryPool& pool = s_CanvasPool->pool;
  void* block = pool.Allocate(sizeof(CanvasBatchIntermediateRenderer));
  if (!block) return nullptr;
  CanvasBatchIntermediateRenderer* renderer;
  // The base constructor allocates a property sheet and may throw; the block would then have no
  // owner, so it goes back to the pool before the exception travels on.
  try {
    renderer = ::new (block) CanvasBatchIntermediateRenderer();
  } catch (...) {
    pool.Deallocate(block);
    throw;
  }
  renderer->LinkInto(canvasRenderers);
  renderer->m_BatchOrder = batchOrder;
  renderer->m_VertexBuffer = vertexBuffer;
  renderer->m_IndexBuffer = indexBuffer;
  renderer->m_VertexDeclaration = declaration;
  renderer->m_VertexStride = stride;
  renderer->m_VertexOffset = 0;
  renderer->Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);

  IntermediateRenderers* owner = nullptr;
  // The camera takes precedence over the registry. With neither, the renderer is reachable only
  // through the canvas's list.
  if (camera) {
    owner = &camera->GetIntermediateRenderers();
  } else if (RendererRegistry* registry = GetRendererRegistry()) {
    owner = &registry->GetIntermediateRenderers();
  }
  // The layer is read back after Initialize, so a requested layer of 40 is registered as 0,
  // matching what the renderer reports.
  if (owner) owner->Add(*renderer, renderer->GetLayer());
  return renderer;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer() {
  Unlink();
  m_SubDraws.clear_dealloc();
}

// Runs after the destructor. Once the pool itself is gone, the block is not freed separately.
void CanvasBatchIntermediateRenderer::operator delete(void* block) {
  if (MemoryPool* pool = GetCanvasBatchIntermediateRendererPool()) pool->Deallocate(block);
}

// The range is copied but the property sheet is kept as a bare pointer, so the sheet has to
// outlive the last Render.
void CanvasBatchIntermediateRenderer::AddSubDraw(const DrawBuffersRange& range, const ShaderPropertySheet* properties) {
  m_SubDraws.push_back(CanvasSubDraw{range, properties});
}

void CanvasBatchIntermediateRenderer::ReleaseDrawData() { m_SubDraws.clear_dealloc(); }

// The subset index is ignored: one call draws the whole batch, in the order the sub-draws were
// added.
void CanvasBatchIntermediateRenderer::Render(int32_t /*subsetIndex*/, const VertexInputAssignment& channels) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  VertexStreamSource stream;
  stream.buffer = m_VertexBuffer;
  stream.stride = m_VertexStride;
  stream.reserved = m_VertexOffset;
  for (const CanvasSubDraw& draw : m_SubDraws) {
    if (draw.properties) device->SetShaderPropertiesCopied(*draw.properties);
    device->DrawFromBuffers(m_IndexBuffer, &stream, 1, &draw.range, 1, m_VertexDeclaration, channels);
  }
}
