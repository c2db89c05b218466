/*
 * Owns the one-frame renderers and keeps the table of registered ones that culling reads. A handle
 * is an index into four parallel arrays, with static slots first, so code that adds, moves or
 * removes a slot must treat all four alike and tell a moved renderer its new handle. Per frame,
 * pending registrations and dirty bounds are settled before culling, each camera's result sets
 * visibility bits, and ReportBecameInvisible ages them. The free functions forward to whichever
 * registry is installed.
 */
#include "Runtime/Camera/IntermediateRenderers.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
RendererRegistry* s_Registry = nullptr;
RendererRegistry* s_EngineRegistry = nullptr;
PendingRendererRegistrationsHook s_PendingRegistrations = nullptr;
}  // namespace

// Takes ownership: Clear deletes the renderer, so it must come from new. Its bounds are read once
// here and not refreshed.
void IntermediateRenderers::Add(BaseRenderer& renderer, uint32_t layer) {
  SceneNode node;
  node.renderer = &renderer;
  node.layer = layer;
  m_Nodes.push_back(node);
  m_Bounds.push_back(renderer.GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t firstIndex) {
  const size_t count = m_Nodes.size();
  if (firstIndex >= count) return;
  for (size_t i = firstIndex; i < count; ++i) delete m_Nodes[i].renderer;
  m_Nodes.resize_uninitialized(firstIndex);
  m_Bounds.resize_uninitialized(firstIndex);
}

// --- the renderer registry -----------------------------------------------------------------------

RendererRegistry::RendererRegistry()
    : m_IntermediateRenderers(kMemRenderer),
      m_DeferredRemovals(kMemRenderer),
      m_Nodes(kMemRenderer),
      m_NodeStates(kMemRenderer),
      m_Bounds(kMemRenderer),
      m_Visibility(kMemRenderer),
      m_DirtyBounds(kMemRenderer) {}

RendererRegistry::~RendererRegistry() {
  m_IntermediateRenderers.Clear(0);
  DropStaticData();
}

// The renderer is not told its handle here; the caller has to pass it on.
int32_t RendererRegistry::AddRenderer(BaseRenderer& renderer) {
  if (m_LockCount > 0) return -1;
  const int32_t handle = int32_t(m_Nodes.size());
  SceneNode node;
  node.renderer = &renderer;
  node.layer = renderer.GetLayer();
  m_Bounds.push_back(renderer.GetWorldAABB());
  m_Nodes.push_back(node);
  m_NodeStates.push_back(RendererNodeState());
  m_Visibility.push_back(0);
  return handle;
}

BaseRenderer* RendererRegistry::RemoveRenderer(int32_t handle) {
  if (handle < 0 || size_t(handle) >= m_Nodes.size()) {
    ErrorString("Invalid SceneHandle");
    return nullptr;
  }
  const size_t h = size_t(handle);
  BaseRenderer* renderer = m_Nodes[h].renderer;
  if (m_LockCount > 0) {
    // The slot stays filled until FlushDeferredRemovals, so other handles keep their meaning
    // meanwhile.
    m_DeferredRemovals.push_back(handle);
    m_NodeStates[h].removalPending = 1;
    return renderer;
  }
  // A static slot is emptied, not closed, because static object i must stay at handle i.
  if (h < m_StaticCount) {
    m_Visibility[h] = 0;
    m_Nodes[h].renderer = nullptr;
    m_NodeStates[h].boundsDirty = 0;
    return renderer;
  }
  const size_t last = m_Nodes.size() - 1;
  if (last != h && m_Nodes[last].renderer) {
    // The last slot moves into the gap with its bounds and all three visibility bits.
    m_Nodes[h] = m_Nodes[last];
    m_NodeStates[h] = m_NodeStates[last];
    m_Bounds[h] = m_Bounds[last];
    m_Visibility[h] = m_Visibility[last];
    // The dirty list names slots by handle, so the moved slot must be queued again under its new
    // one; the old entry no longer finds it.
    if (m_NodeStates[h].boundsDirty) m_DirtyBounds.push_back(handle);
    m_Nodes[h].renderer->SetSceneHandle(handle);
  }
  m_Nodes.pop_back();
  m_NodeStates.pop_back();
  m_Bounds.pop_back();
  m_Visibility.pop_back();
  return renderer;
}

void RendererRegistry::FlushDeferredRemovals() {
  if (m_DeferredRemovals.empty()) return;
  std::sort(m_DeferredRemovals.begin(), m_DeferredRemovals.end());
  dynamic_array<int32_t> removals(kMemRenderer);
  // Swapped out first, so that a removal deferred again while still locked lands in the member
  // list and not in the one being walked.
  removals.swap(m_DeferredRemovals);
  // Highest first, because a dynamic removal moves the last slot down. With six dynamic slots and
  // removals 2 and 5, starting at 2 would move slot 5 into 2 and leave handle 5 past the end.
  for (size_t i = removals.size(); i-- > 0;) {
    const int32_t handle = removals[i];
    // A handle queued twice must go once, or the second pass could remove the renderer that had
    // moved into the slot.
    if (i + 1 < removals.size() && removals[i + 1] == handle) continue;
    if (size_t(handle) < m_NodeStates.size()) m_NodeStates[size_t(handle)].removalPending = 0;
    RemoveRenderer(handle);
  }
}

void RendererRegistry::UpdateDirtyBounds() {
  for (int32_t handle : m_DirtyBounds) {
    const size_t h = size_t(handle);
    // An entry may be stale: the slot can be gone, or SetBounds has cleared the flag.
    if (h >= m_Nodes.size() || !m_NodeStates[h].boundsDirty) continue;
    if (m_Nodes[h].renderer) m_Bounds[h] = m_Nodes[h].renderer->GetWorldAABB();
    m_NodeStates[h].boundsDirty = 0;
  }
  m_DirtyBounds.clear();
}

void RendererRegistry::MarkBoundsDirty(int32_t handle) {
  if (handle < 0 || size_t(handle) >= m_Nodes.size()) return;
  RendererNodeState& state = m_NodeStates[size_t(handle)];
  if (state.boundsDirty) return;
  state.boundsDirty = 1;
  m_DirtyBounds.push_back(handle);
}

void RendererRegistry::SetBounds(int32_t handle, const AABB& bounds) {
  if (handle < 0 || size_t(handle) >= m_Nodes.size()) return;
  m_Bounds[size_t(handle)] = bounds;
  m_NodeStates[size_t(handle)].boundsDirty = 0;
}

void RendererRegistry::ReportBecameVisible(const int32_t* staticIndices, size_t staticCount,
                                           const int32_t* dynamicIndices, size_t dynamicCount) {
  const size_t count = m_Visibility.size();
  for (size_t i = 0; i < staticCount; ++i)
    if (size_t(staticIndices[i]) < count) m_Visibility[size_t(staticIndices[i])] |= kVisibleThisFrame;
  for (size_t i = 0; i < dynamicCount; ++i) {
    // With 10 static slots, dynamic index 3 is handle 13.
    const size_t h = m_StaticCount + size_t(dynamicIndices[i]);
    if (h < count) m_Visibility[h] |= kVisibleThisFrame;
  }
  // Keeps handles stable while BecameVisible runs. Unlocking does not flush, so removals made
  // meanwhile wait for FlushDeferredRemovals.
  Lock(true);
  for (size_t h = 0; h < m_Visibility.size(); ++h) {
    // Only the value 1 is news: 3 was also visible last frame, 5 was already reported for an
    // earlier camera this frame.
    if (m_Visibility[h] != kVisibleThisFrame) continue;
    m_Visibility[h] |= kBecameVisibleReported;
    if (BaseRenderer* renderer = m_Nodes[h].renderer) renderer->BecameVisible();
  }
  Lock(false);
}

void RendererRegistry::ReportBecameInvisible() {
  for (size_t h = 0; h < m_Visibility.size(); ++h) {
    if (m_Visibility[h] == kVisibleLastFrame)
      if (BaseRenderer* renderer = m_Nodes[h].renderer) renderer->BecameInvisible();
    // No lock is held around BecameInvisible, so the arrays may have shrunk. This frame's bit
    // becomes last frame's and the others are dropped: 1, 3 and 5 become 2, and 2 becomes 0.
    if (h < m_Visibility.size()) m_Visibility[h] = uint8_t((m_Visibility[h] & kVisibleThisFrame) << 1);
  }
}

// The dirty list is not adjusted, so pending bounds must be settled before slots are swapped.
void RendererRegistry::SwapSlots(size_t a, size_t b) {
  std::swap(m_Nodes[a], m_Nodes[b]);
  std::swap(m_NodeStates[a], m_NodeStates[b]);
  std::swap(m_Bounds[a], m_Bounds[b]);
  std::swap(m_Visibility[a], m_Visibility[b]);
  if (m_Nodes[a].renderer) m_Nodes[a].renderer->SetSceneHandle(int32_t(a));
  if (m_Nodes[b].renderer) m_Nodes[b].renderer->SetSceneHandle(int32_t(b));
}

void RendererRegistry::DropStaticData() {
  if (m_OcclusionVisibility)
    if (ILightingModule* occlusion = GetLightingModuleInterface())
      occlusion->DestroyOcclusionVisibility(m_OcclusionVisibility);
  m_OcclusionData = nullptr;
  m_OcclusionVisibility = nullptr;
  // Zero before the loop below, so that RemoveRenderer treats empty slots as dynamic and closes
  // them. Walking down means a slot moved into a gap has been checked already.
  m_StaticCount = 0;
  for (RendererNodeState& state : m_NodeStates) state.staticOrder = -1;
  for (size_t i = m_Nodes.size(); i-- > 0;)
    if (!m_Nodes[i].renderer) RemoveRenderer(int32_t(i));
}

void RendererRegistry::RebuildStaticIfNeeded() {
  if (!m_NeedsStaticRebuild) return;
  m_NeedsStaticRebuild = false;
  UpdateDirtyBounds();
  DropStaticData();
  // Static slots come from the scene's occlusion data: without it every renderer is dynamic.
  ILightingModule* occlusion = GetLightingModuleInterface();
  const void* data = occlusion ? occlusion->GetSceneOcclusionData() : nullptr;
  if (!data) return;
  m_OcclusionData = data;
  size_t idCount = 0;
  const int32_t* ids = occlusion->GetStaticRendererIDs(idCount);
  const int32_t staticCount = std::max(occlusion->GetStaticObjectCount(data), 0);
  for (int32_t i = 0; i < staticCount; ++i) {
    const int32_t k = occlusion->GetStaticObjectSceneIndex(data, i);
    int32_t handle = -1;
    if (ids && k >= 0 && size_t(k) < idCount) {
      Object* object = InstanceIDToObjectIfLive(ids[k]);
      BaseRenderer* renderer = object && IsDerivedFrom(object->GetClassIDBits(), kRendererClassID)
                                   ? dynamic_cast<BaseRenderer*>(object)
                                   : nullptr;
      const int32_t existing = renderer ? renderer->GetSceneHandle() : -1;
      // A renderer claimed by an earlier static object keeps that slot; this one gets an empty one.
      if (existing >= 0 && size_t(existing) < m_Nodes.size() && m_Nodes[size_t(existing)].renderer == renderer &&
          m_NodeStates[size_t(existing)].staticOrder == -1)
        handle = existing;
    }
    // An unmatched static object still gets a slot, with no renderer, so that later ones keep
    // their index.
    if (handle < 0) {
      handle = int32_t(m_Nodes.size());
      m_Nodes.push_back(SceneNode());
      RendererNodeState state;
      m_NodeStates.push_back(state);
      m_Bounds.push_back(AABB::zero);
      m_Visibility.push_back(0);
    }
    m_NodeStates[size_t(handle)].staticOrder = i;
  }
  // Static object i moves to handle i; the renderers learn their new handles.
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    int32_t p = m_NodeStates[i].staticOrder;
    // Each swap brings the object with order p to its final slot p, so the loop ends. Orders 1,
    // -1, 0 become -1, 1, 0 at slot 0, then 0, 1, -1 at slot 2.
    while (p != -1 && size_t(p) != i) {
      SwapSlots(i, size_t(p));
      p = m_NodeStates[i].staticOrder;
    }
  }
  m_StaticCount = size_t(staticCount);
  m_OcclusionVisibility = occlusion->CreateOcclusionVisibility(data);
}

RendererRegistry* GetRendererRegistry() { return s_Registry; }
void SetRendererRegistry(RendererRegistry* registry) { s_Registry = registry; }

// A registry installed earlier stays in use; the engine's own is then made without being
// installed.
void CreateRendererRegistry() {
  if (!s_EngineRegistry) s_EngineRegistry = NewWithLabel<RendererRegistry>(kMemRenderer);
  if (!s_Registry) s_Registry = s_EngineRegistry;
}

void DestroyRendererRegistry() {
  // Another installed registry is left in place.
  if (s_Registry == s_EngineRegistry) s_Registry = nullptr;
  DeleteWithLabel(s_EngineRegistry, kMemRenderer);
  s_EngineRegistry = nullptr;
}

void ClearRendererRegistryIntermediateRenderers() {
  if (s_Registry) s_Registry->ClearIntermediateRenderers();
}

void SetPendingRendererRegistrationsHook(PendingRendererRegistrationsHook hook) { s_PendingRegistrations = hook; }

void RunPendingRendererRegistrations(bool takeDeferred) {
  if (s_PendingRegistrations) s_PendingRegistrations(takeDeferred);
}

// Registrations come first so that bounds they mark dirty are recomputed in the same call.
void UpdateAllRenderers() {
  RunPendingRendererRegistrations(true);
  if (s_Registry) s_Registry->UpdateDirtyBounds();
}

void ReportRenderersBecameInvisible() {
  if (s_Registry) s_Registry->ReportBecameInvisible();
}
