#pragma once
// What culling and the render loop see of every drawable thing: lighting and shadow data, a
// cached copy of the renderer's transform (world matrix, bounds, transform type) behind two
// dirty bytes, and the virtual operations through which culling asks for bounds and the render
// loop turns each visible renderer into one render node (Flatten) in a RenderNodeQueue.
//
// BaseRenderer is not an engine object: renderer components derive from Component and
// BaseRenderer, one-frame renderers from BaseRenderer alone.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"

class RenderNodeQueue;
struct DrawBatchFrame;
struct DrawBatchPass;
class Component;
class SharedMaterialData;
class SharedShaderPropertySheet;
class Transform;
struct VertexInputAssignment;

/// The renderer's transform as culling and drawing read it.
struct TransformInfo {
  Matrix4x4f worldMatrix;
  AABB worldAABB;
  AABB localAABB;
  /// The scale kind bits of the world matrix.
  int32_t transformType;
};

/// A value of 16 bytes that some renderers pass along with their nodes.
struct RenderNodeExtraValue {
  uint32_t values[4];
};

/// One material slot of a render node, in the queue's arena.
struct RenderNodeMaterial {
  SharedMaterialData* sharedData;
  int32_t subShaderIndex;
  int32_t reserved;
};
static_assert(sizeof(RenderNodeMaterial) == 16);

/// A node's drawing with the pass's channels and a sub-mesh index.
using RenderNodeRenderCallback = void (*)(const RenderNodeQueue& queue, uint32_t nodeIndex,
                                          const VertexInputAssignment& channels, int32_t subMeshIndex);
/// Several nodes drawn at once.
using RenderNodeBatchCallback = void (*)(const RenderNodeQueue& queue, const uint32_t* nodeIndices, int32_t count,
                                         const VertexInputAssignment& channels);
/// Releases what the node holds; run once when the queue is cleaned up.
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);

/// One visible renderer as the render loop draws it.
struct RenderNode {
  uint32_t argumentA;
  uint32_t argumentB;
  Matrix4x4f worldMatrix;
  int32_t transformType;
  int32_t materialCount;
  uint32_t propertyHash;
  uint32_t primaryMeshData;
  uint32_t secondaryMeshData;
  Vector4f lightmapScaleOffset;
  Vector4f realtimeLightmapScaleOffset;
  uint16_t lightmapIndex;
  uint16_t realtimeLightmapIndex;
  uint32_t rendererValue;
  int64_t probeIdentifierA;
  int32_t probeIdentifierB;
  AABB worldAABB;
  /// Arena offsets of the per-slot materials and subsets, and of the renderer's own data (-1: none).
  uint32_t materialsOffset;
  uint32_t subsetsOffset;
  int32_t rendererDataOffset;
  RenderNodeRenderCallback renderCallback;
  RenderNodeBatchCallback batchCallback;
  RenderNodeCleanupCallback cleanupCallback;
  /// Bit 0 the renderer's node flag, bit 1 shadow casting mode 2, bit 2 receives shadows.
  uint8_t flags;
  int32_t rendererType;
  uint32_t reserved;
  class BaseRenderer* renderer;
  /// Holds one reference while the node lives (released by the queue's owner).
  SharedShaderPropertySheet* customProperties;
};

/// The render loop's nodes and the arena that holds their per-material arrays (found by offset,
/// so the arena may move as it grows).
class RenderNodeQueue {
 public:
  explicit RenderNodeQueue(MemoryLabel label = kMemRenderer) : m_Nodes(label), m_Arena(label) {}
  RenderNodeQueue(const RenderNodeQueue&) = delete;
  RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;
  /// Releases the property sheets the nodes hold.
  ~RenderNodeQueue();

  /// Appends a node; the capacity doubles when exceeded (1 when it was 0).
  RenderNode& AddNode();
  /// Room for count nodes; storage the queue does not own is copied into its own.
  void Reserve(size_t count) { m_Nodes.reserve(count); }
  /// Reserves bytes at the arena's end and answers their offset (the size before the call,
  /// rounded up to the alignment, at most 16, when any bytes are asked for).
  uint32_t Allocate(size_t bytes, size_t alignment = 1);
  /// Runs each node's clean-up callback, releases the nodes' property sheets and material
  /// data, and empties nodes and arena. The executors run it when they finish.
  void Clear();
  void Cleanup() { Clear(); }

  size_t GetNodeCount() const { return m_Nodes.size(); }
  size_t GetNodeCapacity() const { return m_Nodes.capacity(); }
  RenderNode& GetNode(size_t index) { return m_Nodes[index]; }
  const RenderNode& GetNode(size_t index) const { return m_Nodes[index]; }
  dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
  size_t GetArenaSize() const { return m_Arena.size(); }
  template <class T>
  T* GetArenaData(uint32_t offset) {
    return reinterpret_cast<T*>(m_Arena.data() + offset);
  }
  template <class T>
  const T* GetArenaData(uint32_t offset) const {
    return reinterpret_cast<const T*>(m_Arena.data() + offset);
  }

 private:
  dynamic_array<RenderNode> m_Nodes;
  dynamic_array<uint8_t, 16> m_Arena;
};

/// Number of renderer types (values of the renderer-type byte).
constexpr int32_t kRendererTypeCount = 11;
/// Renderer type of one-frame renderers.
constexpr uint8_t kRendererTypeIntermediate = 10;

class BaseRenderer {
 public:
  explicit BaseRenderer(uint8_t rendererType);
  BaseRenderer(const BaseRenderer&) = delete;
  BaseRenderer& operator=(const BaseRenderer&) = delete;

  // --- virtual operations, in table order --------------------------------------------------------
  virtual ~BaseRenderer();
  /// Draws one material slot with the pass's vertex channel assignment.
  virtual void Render(int32_t subsetIndex, const VertexInputAssignment& channels) = 0;
  /// Adds this renderer's node to the queue and answers its index.
  virtual int32_t Flatten(RenderNodeQueue& queue, uint32_t argumentA, uint32_t argumentB, int32_t replacementKey);
  virtual bool GetNodeFlag() const { return false; }
  /// Draws several of this class's nodes at once (nothing in the base).
  virtual void RenderBatch(const RenderNodeQueue& /*queue*/, const uint32_t* /*nodeIndices*/, int32_t /*count*/,
                           const VertexInputAssignment& /*channels*/) {}
  /// Marks the renderer visible and sends "OnBecameVisible" to its component.
  virtual void BecameVisible();
  /// Clears the mark and sends "OnBecameInvisible".
  virtual void BecameInvisible();
  virtual uint32_t GetLayer() const = 0;
  virtual RenderNodeExtraValue GetExtraNodeValue() const { return RenderNodeExtraValue{}; }
  virtual int32_t GetMaterialCount() const = 0;
  /// The instance id of the material in the slot (0 for none).
  virtual int32_t GetMaterial(int32_t slot) const = 0;
  virtual int32_t GetSubsetIndex(int32_t slot) const { return slot; }
  virtual const void* GetSecondaryMeshData() const { return nullptr; }
  virtual const void* GetPrimaryMeshData() const { return nullptr; }
  virtual const void* GetBatchData() const { return nullptr; }
  /// The running number that orders batches of one canvas (0 for other renderers).
  virtual int32_t GetBatchOrder() const { return 0; }
  /// Refreshes the transform information from the renderer's transform.
  virtual void UpdateTransformInfo() = 0;
  /// How much farther than its bounds centre the renderer sorts, in the distance key (0 in the base).
  virtual float GetSortingFudge() const { return 0.0f; }
  /// The instance id of the static batch's mesh for a statically batched renderer, else 0.
  virtual int32_t GetStaticBatchIndex() const { return 0; }
  /// Bit 0: the renderer can draw several draws at once (RenderMultiple); 0 in the base.
  virtual uint32_t GetBatchingFlags() const { return 0; }
  /// Draws a batcher's pending draws (of this renderer's type) with one pass; the base draws
  /// each with its own renderer, one by one.
  virtual void RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass);

  // --- bounds and transform ----------------------------------------------------------------------
  /// The world bounds, refreshing the transform information first when it is dirty.
  const AABB& GetWorldAABB();
  const AABB& GetLocalAABB();
  const TransformInfo& GetTransformInfo();
  /// The cached transform information as it is (culling jobs: refreshed before culling).
  const TransformInfo& PeekTransformInfo() const { return m_TransformInfo; }
  void SetTransformDirty() { m_TransformDirty = 1; }
  void SetBoundsDirty() { m_BoundsDirty = 1; }
  bool IsTransformDirty() const { return m_TransformDirty != 0; }
  bool IsBoundsDirty() const { return m_BoundsDirty != 0; }

  // --- stored values -----------------------------------------------------------------------------
  uint8_t GetRendererType() const { return m_RendererType; }
  bool IsVisibleInScene() const { return m_Visible != 0; }
  uint8_t GetShadowCastingMode() const { return m_ShadowCastingMode; }
  void SetShadowCastingMode(uint8_t mode) { m_ShadowCastingMode = mode; }
  bool GetReceiveShadows() const { return m_ReceiveShadows != 0; }
  void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }
  const Vector4f& GetLightmapScaleOffset() const { return m_LightmapScaleOffset; }
  void SetLightmapScaleOffset(const Vector4f& value) { m_LightmapScaleOffset = value; }
  const Vector4f& GetRealtimeLightmapScaleOffset() const { return m_RealtimeLightmapScaleOffset; }
  void SetRealtimeLightmapScaleOffset(const Vector4f& value) { m_RealtimeLightmapScaleOffset = value; }
  /// Where the renderer's indirect light comes from in real-time global illumination: 0 none,
  /// 1 probe-set lighting, 2 system lighting.
  uint8_t GetGIMode() const { return m_GIMode; }
  void SetGIMode(uint8_t mode) { m_GIMode = mode; }
  /// Whether the real-time scale and offset re-tile the lightmap inside its global-illumination
  /// system (plain renderers: no).
  virtual bool HasDynamicLightmapTilingOffset() const { return false; }
  uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
  uint16_t GetRealtimeLightmapIndex() const { return m_RealtimeLightmapIndex; }
  void SetLightmapIndices(uint16_t baked, uint16_t realtime) {
    m_LightmapIndex = baked;
    m_RealtimeLightmapIndex = realtime;
  }
  /// High 16 bits the sorting-layer value + 32768, low 16 bits the sorting order + 32768.
  uint32_t GetSortingValues() const { return m_SortingValues; }
  void SetSortingValues(uint32_t values) { m_SortingValues = values; }
  uint32_t GetRendererValue() const { return m_RendererValue; }
  void SetRendererValue(uint32_t value) { m_RendererValue = value; }
  /// The custom property sheet (not owned here: the renderer classes manage its reference).
  SharedShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
  void SetCustomProperties(SharedShaderPropertySheet* sheet) { m_CustomProperties = sheet; }
  /// The component that receives the renderer's messages ("OnWillRenderObject"); none for
  /// one-frame renderers.
  Component* GetOwnerComponent() const { return m_OwnerComponent; }
  void SetOwnerComponent(Component* component) { m_OwnerComponent = component; }
  /// The renderer's handle in the renderer registry (-1: not registered).
  int32_t GetSceneHandle() const { return m_SceneHandle; }
  void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
  PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
  void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
  /// Light-probe usage: 0 off, 1 interpolated probes, 2 a light-probe volume entry.
  uint8_t GetLightProbeUsage() const { return m_LightProbeUsage; }
  void SetLightProbeUsage(uint8_t usage) { m_LightProbeUsage = usage; }
  /// Reflection-probe usage: 0 or less uses the default reflection.
  int32_t GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
  void SetReflectionProbeUsage(int32_t usage) { m_ReflectionProbeUsage = usage; }
  int32_t GetLightProbeVolumeEntry() const { return m_LightProbeVolumeEntry; }
  void SetLightProbeVolumeEntry(int32_t entry) { m_LightProbeVolumeEntry = entry; }
  /// The tetrahedron the last probe interpolation ended in (-1: none), to start the next one.
  int32_t& GetLastLightProbeTetIndex() { return m_LastLightProbeTetIndex; }

 protected:
  /// Refreshes the transform information when either dirty byte is set, then clears both.
  void RefreshTransformInfoIfDirty();

  Vector4f m_LightmapScaleOffset{1, 1, 0, 0};
  Vector4f m_RealtimeLightmapScaleOffset{1, 1, 0, 0};
  uint16_t m_LightmapIndex = 0xFFFF;
  uint16_t m_RealtimeLightmapIndex = 0xFFFF;
  uint8_t m_GIMode = 0;
  uint8_t m_RendererType;
  uint8_t m_ShadowCastingMode = 1;
  uint8_t m_ReceiveShadows = 1;
  uint8_t m_Visible = 0;
  uint32_t m_RendererValue = 0;
  uint8_t m_TransformDirty = 1;
  uint8_t m_BoundsDirty = 1;
  TransformInfo m_TransformInfo;
  SharedShaderPropertySheet* m_CustomProperties = nullptr;
  uint32_t m_SortingValues = 0x80008000u;
  uint32_t m_SortingOrderValue = 0;
  int32_t m_SortingLayerValue = -1;
  PPtr<Transform> m_ProbeAnchor;
  uint8_t m_LightProbeUsage = 1;
  int32_t m_ReflectionProbeUsage = 1;
  int32_t m_LightProbeVolumeEntry = -1;
  int32_t m_LastLightProbeTetIndex = -1;
  Component* m_OwnerComponent = nullptr;
  int32_t m_SceneHandle = -1;
};

/// What the reflection-probe lookup answers for a node.
struct ProbeAnchorResult {
  int64_t identifierA = -1;
  int32_t identifierB = -1;
};
/// The reflection-probe lookup of the anchor; it may move the bounds' centre to the anchor.
/// Installed by the probe subsystem; without it every node has no probe.
using ResolveProbeAnchorFunction = bool (*)(Transform* anchor, AABB& bounds, ProbeAnchorResult& result);
void SetResolveProbeAnchorFunction(ResolveProbeAnchorFunction function);
