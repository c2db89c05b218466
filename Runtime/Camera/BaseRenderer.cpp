/*
 * Turns renderers into render nodes and manages what those nodes hold. Flatten first brings the
 * cached transform up to date, then copies it with the lighting values into a new node and writes
 * one material record and one subset index per slot into the queue's arena. Nodes refer to that
 * arena by offset, so it can grow while they are filled. The references Flatten takes on property
 * sheets and material data stay with the queue until Clear gives them back.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {
ResolveProbeAnchorFunction s_ResolveProbeAnchor = nullptr;

// A non-null sharedData carries a reference that Clear releases. With no material services the
// slot stays null; with no material it gets the default data and sub-shader index -1.
RenderNodeMaterial MaterialSlot(Object* material, int32_t replacementKey) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return RenderNodeMaterial{nullptr, -1, 0};
  if (!material) return RenderNodeMaterial{materials->AcquireDefaultMaterialData(), -1, 0};
  return RenderNodeMaterial{materials->AcquireBuiltSharedData(*material),
                            materials->GetCachedSubShaderIndex(*material, replacementKey), 0};
}
}  // namespace

void SetResolveProbeAnchorFunction(ResolveProbeAnchorFunction function) { s_ResolveProbeAnchor = function; }

// --- RenderNodeQueue -----------------------------------------------------------------------------

RenderNodeQueue::~RenderNodeQueue() { Clear(); }

// The reference holds only until the next AddNode, which may move the array.
RenderNode& RenderNodeQueue::AddNode() { return m_Nodes.emplace_back(); }

// With 20 bytes in use, 32 bytes at alignment 8 start at (20 + 7) / 8 * 8 = 24 and leave the size
// at 56.
uint32_t RenderNodeQueue::Allocate(size_t bytes, size_t alignment) {
  // An empty reservation takes no padding: it is never read.
  const size_t offset = bytes == 0 ? m_Arena.size() : (m_Arena.size() + alignment - 1) / alignment * alignment;
  // The new bytes are not initialised, so the caller must write them before anything reads them.
  m_Arena.resize_uninitialized(offset + bytes, true);
  return uint32_t(offset);
}

void RenderNodeQueue::Clear() {
  // All callbacks run before the first release, so each can still read any node's sheet, materials
  // and arena data. A callback must leave those references alone, since the next loop releases
  // them.
  for (size_t i = 0; i < m_Nodes.size(); ++i)
    if (m_Nodes[i].cleanupCallback) m_Nodes[i].cleanupCallback(*this, uint32_t(i));
  for (RenderNode& node : m_Nodes) {
    if (node.customProperties) node.customProperties->Release();
    // Each material slot holds its own reference on the material's data.
    if (node.materialCount <= 0) continue;
    RenderNodeMaterial* materials = GetArenaData<RenderNodeMaterial>(node.materialsOffset);
    for (int32_t slot = 0; slot < node.materialCount; ++slot)
      if (materials[slot].sharedData) materials[slot].sharedData->Release();
  }
  m_Nodes.clear();
  m_Arena.clear();
}

// --- BaseRenderer --------------------------------------------------------------------------------

BaseRenderer::BaseRenderer(uint8_t rendererType) : m_RendererType(rendererType) {
  m_TransformInfo.worldMatrix = Matrix4x4f::identity;
  m_TransformInfo.worldAABB = AABB::zero;
  m_TransformInfo.localAABB = AABB::zero;
  m_TransformInfo.transformType = 0;
}

BaseRenderer::~BaseRenderer() = default;

// Without a device the matrix is not set, but Render is still called.
void BaseRenderer::RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) {
  GfxDevice* device = GetMainGfxDevice();
  for (int32_t i = 0; i < frame.count; ++i) {
    const PendingDraw& draw = frame.draws[i];
    if (device) device->SetWorldMatrixWithScaleSign(draw.worldMatrix, draw.transformType);
    if (draw.renderer) draw.renderer->Render(draw.subsetIndex, pass.channels);
  }
}

void BaseRenderer::BecameVisible() {
  // Set before the message goes out, so a receiver that asks already sees the new state.
  m_Visible = 1;
  if (m_OwnerComponent) m_OwnerComponent->SendMessage(kOnBecameVisible);
}

void BaseRenderer::BecameInvisible() {
  m_Visible = 0;
  if (m_OwnerComponent) m_OwnerComponent->SendMessage(kOnBecameInvisible);
}

void BaseRenderer::RefreshTransformInfoIfDirty() {
  if (!m_TransformDirty && !m_BoundsDirty) return;
  UpdateTransformInfo();
  // Cleared after the update, so a mark set during UpdateTransformInfo is dropped too.
  m_TransformDirty = 0;
  m_BoundsDirty = 0;
}

// The reference points into the cache, and a later refresh changes the value behind it.
const AABB& BaseRenderer::GetWorldAABB() {
  RefreshTransformInfoIfDirty();
  return m_TransformInfo.worldAABB;
}

const AABB& BaseRenderer::GetLocalAABB() {
  RefreshTransformInfoIfDirty();
  return m_TransformInfo.localAABB;
}

const TransformInfo& BaseRenderer::GetTransformInfo() {
  RefreshTransformInfoIfDirty();
  return m_TransformInfo;
}

int32_t BaseRenderer::Flatten(RenderNodeQueue& queue, uint32_t argumentA, uint32_t argumentB, int32_t replacementKey) {
  const int32_t index = int32_t(queue.GetNodeCount());
  RenderNode& node = queue.AddNode();
  RefreshTransformInfoIfDirty();
  const int32_t materialCount = GetMaterialCount();

  node.reserved = 0;
  node.primaryMeshData = 0;
  node.secondaryMeshData = 0;
  node.rendererType = m_RendererType;
  // A plain pointer without a reference: the renderer must outlive the node's use.
  node.renderer = this;
  node.materialCount = materialCount;
  node.argumentA = argumentA;
  node.argumentB = argumentB;
  node.propertyHash = m_CustomProperties ? m_CustomProperties->GetHash() : 0;
  node.worldMatrix = m_TransformInfo.worldMatrix;
  node.transformType = m_TransformInfo.transformType;
  node.worldAABB = m_TransformInfo.worldAABB;
  node.rendererValue = m_RendererValue;

  ProbeAnchorResult probe;
  if (s_ResolveProbeAnchor) {
    // The lookup fills a separate result, so one that fails halfway still leaves both identifiers
    // at -1. It works on the node's copy of the bounds, which keeps the cached ones unchanged.
    ProbeAnchorResult found;
    if (s_ResolveProbeAnchor(m_ProbeAnchor.Dereference(), node.worldAABB, found)) probe = found;
  }
  node.probeIdentifierA = probe.identifierA;
  node.probeIdentifierB = probe.identifierB;

  node.lightmapScaleOffset = m_LightmapScaleOffset;
  node.realtimeLightmapScaleOffset = m_RealtimeLightmapScaleOffset;
  node.lightmapIndex = m_LightmapIndex;
  node.realtimeLightmapIndex = m_RealtimeLightmapIndex;
  // Shadow casting mode 2 with received shadows and no node flag gives 2 | 4 = 6.
  node.flags = uint8_t((node.flags & ~7u) | (GetNodeFlag() ? 1u : 0u) | (m_ShadowCastingMode == 2 ? 2u : 0u) |
                       (m_ReceiveShadows ? 4u : 0u));

  // The node is re-read through the queue after each arena growth (the arena may move, the
  // node array does not grow here).
  const size_t slots = materialCount > 0 ? size_t(materialCount) : 0;
  // The material records hold pointers: aligned for them, whatever the arena held before.
  const uint32_t materialsOffset = queue.Allocate(slots * sizeof(RenderNodeMaterial), alignof(RenderNodeMaterial));
  // No alignment is needed: the indices directly follow 16-byte records that start on a pointer
  // boundary.
  const uint32_t subsetsOffset = queue.Allocate(slots * sizeof(int32_t));
  for (size_t slot = 0; slot < slots; ++slot) {
    Object* material = PPtr<Object>(GetMaterial(int32_t(slot))).Dereference();
    queue.GetArenaData<RenderNodeMaterial>(materialsOffset)[slot] = MaterialSlot(material, replacementKey);
    queue.GetArenaData<int32_t>(subsetsOffset)[slot] = GetSubsetIndex(int32_t(slot));
  }
  RenderNode& filled = queue.GetNode(size_t(index));
  filled.materialsOffset = materialsOffset;
  filled.subsetsOffset = subsetsOffset;
  filled.rendererDataOffset = -1;
  filled.renderCallback = nullptr;
  filled.batchCallback = nullptr;
  filled.cleanupCallback = nullptr;

  if (m_CustomProperties) {
    filled.customProperties = m_CustomProperties;
    filled.propertyHash = m_CustomProperties->GetHash();
    // Keeps the sheet alive for the node even if the renderer changes its own; Clear releases it.
    m_CustomProperties->AddRef();
  } else {
    filled.customProperties = nullptr;
  }
  return index;
}
