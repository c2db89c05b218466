#pragma once
// The owner of one-frame renderers: two parallel arrays of scene nodes and world bounds that
// culling walks beside the scene's renderers. One lives in the renderer registry (renderers
// every camera sees) and one in each camera (renderers made for that camera); clearing one
// destroys its renderers through their deleting destructors. Below it, the renderer registry.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class BaseRenderer;

/// A renderer as culling sees it.
struct SceneNode {
  BaseRenderer* renderer = nullptr;
  uint32_t layer = 0;
  int32_t cullingIndex = -1;
  /// Bit 0: the renderer asks for "OnWillRenderObject"; other bits belong to culling.
  uint32_t flags = 0;
  /// The LOD group and the LOD levels the node belongs to (0: none).
  uint32_t lodGroup = 0;
  uint32_t lodIndexMask = 0;
  /// Set while the renderer must not be culled in (its slot is kept).
  uint8_t disabled = 0;
};

class IntermediateRenderers {
 public:
  explicit IntermediateRenderers(MemoryLabel label = kMemDynamicArray) : m_Nodes(label), m_Bounds(label) {}
  /// Destroys the renderers still held.
  ~IntermediateRenderers() { Clear(0); }
  IntermediateRenderers(const IntermediateRenderers&) = delete;
  IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

  /// Appends a node (layer, culling index -1, no flags) and the renderer's world bounds.
  void Add(BaseRenderer& renderer, uint32_t layer);
  /// Destroys every renderer from the index on, in index order, and shrinks both arrays to it.
  /// An index beyond the length changes nothing.
  void Clear(size_t firstIndex);

  size_t GetCount() const { return m_Nodes.size(); }
  const SceneNode* GetNodes() const { return m_Nodes.data(); }
  const AABB* GetBounds() const { return m_Bounds.data(); }

 private:
  dynamic_array<SceneNode> m_Nodes;
  dynamic_array<AABB> m_Bounds;
};

/// Per-handle bookkeeping of the registry beside the scene nodes culling reads.
struct RendererNodeState {
  /// Position in the occlusion data's static object list while resynchronising; -1 otherwise.
  int32_t staticOrder = -1;
  /// Bit 4 of the renderer's game-object flags, refreshed when those flags change.
  uint8_t gameObjectFlag = 0;
  uint8_t boundsDirty = 0;
  uint8_t removalPending = 0;
};

/// The engine-wide table of the renderers culling considers. Each registered renderer owns a
/// slot addressed by its scene handle; culling reads the slots as flat arrays (nodes, bounds,
/// one visibility byte per handle) so that culling jobs never touch renderer objects. The
/// registry also keeps the one-frame renderers every camera sees and turns per-camera
/// visibility into "OnBecameVisible" and "OnBecameInvisible". While locked (during script
/// callbacks between culling and rendering) handles stay stable: additions are refused and
/// removals deferred. Main thread; culling jobs read the arrays while the main thread waits.
class RendererRegistry {
 public:
  /// Visibility bits per handle.
  enum : uint8_t { kVisibleThisFrame = 1, kVisibleLastFrame = 2, kBecameVisibleReported = 4 };

  RendererRegistry();
  virtual ~RendererRegistry();
  RendererRegistry(const RendererRegistry&) = delete;
  RendererRegistry& operator=(const RendererRegistry&) = delete;

  IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
  void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

  /// The new handle, or -1 while locked (nothing is registered then).
  int32_t AddRenderer(BaseRenderer& renderer);
  /// The renderer the slot held; null (with "Invalid SceneHandle") for an invalid handle.
  /// While locked the removal is deferred; a dynamic removal moves the last slot into the gap.
  BaseRenderer* RemoveRenderer(int32_t handle);
  void Lock(bool lock) { m_LockCount += lock ? 1 : -1; }
  int32_t GetLockCount() const { return m_LockCount; }
  /// Carries out the removals deferred while locked, highest handle first.
  void FlushDeferredRemovals();
  void SetNeedsStaticRebuild() { m_NeedsStaticRebuild = true; }
  /// Resynchronises the static slots when asked to.
  void RebuildStaticIfNeeded();
  /// Recomputes the bounds of the handles marked dirty.
  void UpdateDirtyBounds();
  /// Marks handles visible to the camera just culled (static indices are handles, dynamic
  /// ones count from the first dynamic handle) and reports those newly visible this frame.
  void ReportBecameVisible(const int32_t* staticIndices, size_t staticCount, const int32_t* dynamicIndices,
                           size_t dynamicCount);
  /// At frame start: reports the handles seen last frame but not this one, then ages the bits.
  void ReportBecameInvisible();

  // Per-renderer upkeep of its own slot.
  void MarkBoundsDirty(int32_t handle);
  void SetBounds(int32_t handle, const AABB& bounds);
  SceneNode& GetNode(int32_t handle) { return m_Nodes[size_t(handle)]; }
  RendererNodeState& GetNodeState(int32_t handle) { return m_NodeStates[size_t(handle)]; }
  const AABB& GetBounds(int32_t handle) const { return m_Bounds[size_t(handle)]; }
  uint8_t GetVisibility(int32_t handle) const { return m_Visibility[size_t(handle)]; }

  // Range accessors of culling: all handles, and the static and dynamic parts.
  size_t GetStaticCount() const { return m_StaticCount; }
  size_t GetDynamicCount() const { return m_Nodes.size() - m_StaticCount; }
  const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticCount; }
  const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
  const uint8_t* GetVisibilityBytes() const { return m_Visibility.data(); }

  /// The scene's renderers as culling walks them, with their world bounds.
  virtual const SceneNode* GetSceneNodes() const { return m_Nodes.data(); }
  virtual const AABB* GetSceneBounds() const { return m_Bounds.data(); }
  virtual size_t GetSceneNodeCount() const { return m_Nodes.size(); }
  /// Before culling: the pending bounds.
  virtual void ApplyPendingRendererChanges() { UpdateDirtyBounds(); }
  /// Held while culling sends "OnWillRenderObject": renderers registered meanwhile wait.
  virtual void LockRegistration() { Lock(true); }
  virtual void UnlockRegistration() { Lock(false); }

 protected:
  IntermediateRenderers m_IntermediateRenderers;

 private:
  void SwapSlots(size_t a, size_t b);
  void DropStaticData();

  dynamic_array<int32_t> m_DeferredRemovals;
  dynamic_array<SceneNode> m_Nodes;
  dynamic_array<RendererNodeState> m_NodeStates;
  dynamic_array<AABB> m_Bounds;
  dynamic_array<uint8_t> m_Visibility;
  dynamic_array<int32_t> m_DirtyBounds;
  void* m_OcclusionVisibility = nullptr;
  const void* m_OcclusionData = nullptr;
  size_t m_StaticCount = 0;
  int32_t m_LockCount = 0;
  bool m_NeedsStaticRebuild = false;
};

/// The installed registry; null until one is installed (the engine installs its own at start-up).
RendererRegistry* GetRendererRegistry();
void SetRendererRegistry(RendererRegistry* registry);
/// The engine's own registry: made and installed by engine start-up, destroyed at cleanup.
void CreateRendererRegistry();
void DestroyRendererRegistry();
/// Prepares renderers for culling: the renderers waiting to be registered are registered (the
/// hook, with its deferred ones), then the registry's pending bounds are recomputed.
void UpdateAllRenderers();
/// The renderer components' pending registrations, installed by their class start-up: run with
/// true once a frame (UpdateAllRenderers) and with false after each camera's cull.
using PendingRendererRegistrationsHook = void (*)(bool takeDeferred);
void SetPendingRendererRegistrationsHook(PendingRendererRegistrationsHook hook);
void RunPendingRendererRegistrations(bool takeDeferred);
/// At frame start (with graphics): the registry reports the renderers no camera saw last frame.
void ReportRenderersBecameInvisible();
/// Clears the registry's intermediate renderers from index 0 (once a frame, after rendering).
void ClearRendererRegistryIntermediateRenderers();
