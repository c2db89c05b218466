#pragma once
// The owner of one-frame renderers: two parallel arrays of scene nodes and world bounds that
// culling walks beside the scene's renderers. One lives in the renderer registry (renderers
// every camera sees) and one in each camera (renderers made for that camera); clearing one
// destroys its renderers through their deleting destructors.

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

/// The scene's renderer registry as cameras and intermediate renderers see it: its first member
/// is the owner of the renderers every camera sees. The registry itself belongs to the
/// per-frame scene bookkeeping, which installs it.
class RendererRegistry {
 public:
  virtual ~RendererRegistry();
  IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
  /// The scene's renderers as culling walks them, with their world bounds (none by default).
  virtual const SceneNode* GetSceneNodes() const { return nullptr; }
  virtual const AABB* GetSceneBounds() const { return nullptr; }
  virtual size_t GetSceneNodeCount() const { return 0; }
  /// Applies the queued scene-registration changes of renderers (before culling).
  virtual void ApplyPendingRendererChanges() {}
  /// Held while culling sends "OnWillRenderObject": renderers registered meanwhile wait.
  virtual void LockRegistration() {}
  virtual void UnlockRegistration() {}

 protected:
  IntermediateRenderers m_IntermediateRenderers;
};

/// Null until a registry is installed.
RendererRegistry* GetRendererRegistry();
void SetRendererRegistry(RendererRegistry* registry);
/// Clears the registry's intermediate renderers from index 0 (once a frame, after rendering).
void ClearRendererRegistryIntermediateRenderers();
