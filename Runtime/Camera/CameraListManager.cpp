/*
 * Keeps the cameras to render as instance ids in two depth-ordered lists, one for cameras that
 * draw into a texture and one for the rest, and walks them to render. While a walk runs,
 * m_Rendering diverts AddCamera and RemoveCamera into pending lists, so the lists being walked
 * keep their contents; ApplyPendingChanges replays the changes once the flag is cleared. Ids are
 * resolved at each use, so a camera that no longer exists comes back as null and is passed over. A
 * separate table holds renderables sorted by queue.
 */
#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"

namespace {

void RemoveAll(dynamic_array<int32_t>& list, int32_t id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

Camera* Resolve(int32_t id) { return PPtr<Camera>(id).Dereference(); }

/// Only display 0 is a main display on this platform.
bool EngineIsMainDisplay(int32_t display) { return display == 0; }

}  // namespace

Renderable::~Renderable() = default;

CameraListManager::CameraListManager()
    : m_Onscreen(kMemRenderer),
      m_Offscreen(kMemRenderer),
      m_PendingAdditions(kMemRenderer),
      m_PendingRemovals(kMemRenderer),
      m_Renderables(kMemRenderer) {
  GetEngineCallbackLists().graphicsDeviceEvent.Register(&OnGraphicsDeviceEvent);
}

CameraListManager::~CameraListManager() {
  GetEngineCallbackLists().graphicsDeviceEvent.Unregister(&OnGraphicsDeviceEvent);
}

// Both arguments are ignored, so each device event drops the intermediate renderers. The manager
// is looked up because the callback is static and has no instance.
void CameraListManager::OnGraphicsDeviceEvent(int32_t, int32_t) {
  if (CameraListManager* list = GetCameraListManager()) list->ReleaseIntermediateRenderers();
}

Camera* CameraListManager::GetCurrentCamera() const { return Resolve(m_CurrentCameraID); }
void CameraListManager::SetCurrentCamera(Camera* camera) { m_CurrentCameraID = camera ? camera->GetInstanceID() : 0; }

void CameraListManager::AddCamera(Camera& camera) {
  const int32_t id = camera.GetInstanceID();
  // The last request made during a walk wins: an add cancels an earlier pending removal, and
  // RemoveCamera cancels a pending add. An id queued twice still ends up listed once, since the
  // replayed AddCamera takes it out before inserting it.
  if (m_Rendering) {
    RemoveAll(m_PendingRemovals, id);
    m_PendingAdditions.push_back(id);
    return;
  }
  // Taking the id out of all four lists first makes this a move as well: a camera whose depth or
  // target texture changed can be added again without a duplicate.
  RemoveAll(m_PendingAdditions, id);
  RemoveAll(m_PendingRemovals, id);
  RemoveAll(m_Onscreen, id);
  RemoveAll(m_Offscreen, id);
  dynamic_array<int32_t>& list = camera.GetTargetTexture().Dereference() ? m_Offscreen : m_Onscreen;
  const float depth = camera.GetDepth();
  for (size_t i = 0; i < list.size(); ++i) {
    const Camera* other = Resolve(list[i]);
    // Strictly greater keeps cameras of equal depth in the order they were added. With depths 0,
    // 1, 1, 2 in the list, a new camera of depth 1 goes in at index 3, before the 2.
    if (other && other->GetDepth() > depth) {
      list.insert(list.begin() + ptrdiff_t(i), id);
      return;
    }
  }
  list.push_back(id);
}

void CameraListManager::RemoveCamera(Camera& camera) {
  Camera* target = &camera;
  const int32_t id = camera.GetInstanceID();
  RemoveAll(m_PendingAdditions, id);
  RemoveAll(m_PendingRemovals, id);
  if (m_Rendering) {
    m_PendingRemovals.push_back(id);
  } else {
    RemoveAll(m_Onscreen, id);
    RemoveAll(m_Offscreen, id);
  }
  if (Resolve(m_CurrentCameraID) == target) m_CurrentCameraID = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

void CameraListManager::ApplyPendingChanges() {
  // The swap empties the member before the replay, because RemoveCamera and AddCamera edit the
  // pending lists themselves. m_Rendering must already be false here, or the replay would queue
  // the same changes again.
  dynamic_array<int32_t> removals(kMemTempAlloc);
  removals.swap(m_PendingRemovals);
  for (int32_t id : removals) {
    if (Camera* camera = Resolve(id)) {
      RemoveCamera(*camera);
    } else if (!Resolve(m_CurrentCameraID)) {
      m_CurrentCameraID = m_Onscreen.empty() ? 0 : m_Onscreen.front();
    }
  }
  dynamic_array<int32_t> additions(kMemTempAlloc);
  additions.swap(m_PendingAdditions);
  for (int32_t id : additions)
    if (Camera* camera = Resolve(id)) AddCamera(*camera);
}

// An onscreen camera with stereo output renders once per eye; every other camera once for its
// own view (a camera drawing into a texture never takes the stereo path).
void CameraListManager::RenderCamera(Camera& camera, bool onscreen) {
  SetCurrentCamera(&camera);
  if (onscreen && camera.GetEnabled() && camera.GetStereoEnabled()) {
    camera.RenderStereo(GetGlobalShaderProperties(), kRenderSetTargetAndViewport);
    return;
  }
  CullResults results;
  // Culling sends the pre-cull message, and a script may disable the camera there, hence the
  // second test before rendering.
  if (camera.GetEnabled()) camera.CullWithDefaults(results);
  if (camera.GetEnabled()) camera.RenderAfterCull(results, GetGlobalShaderProperties(), kRenderSetTargetAndViewport);
}

void CameraListManager::RenderOffscreenCameras() {
  m_Rendering = true;
  for (size_t i = 0; i < m_Offscreen.size(); ++i) {
    if (Camera* camera = Resolve(m_Offscreen[i]))
      RenderCamera(*camera, false);
    else
      m_CurrentCameraID = 0;
  }
  // The probes render while the walk's changes are still held back.
  RunReflectionProbeUpdate();
  m_Rendering = false;
  ApplyPendingChanges();
}

void CameraListManager::RenderCameras(int32_t display) {
  m_Rendering = true;
  RendererRegistry* registry = GetRendererRegistry();
  for (size_t i = 0; i < m_Onscreen.size(); ++i) {
    Camera* camera = Resolve(m_Onscreen[i]);
    if (!camera) continue;
    if (camera->GetTargetDisplay() != display || !EngineIsMainDisplay(display)) continue;
    if (registry) registry->RebuildStaticIfNeeded();
    RenderCamera(*camera, true);
    if (registry) registry->FlushDeferredRemovals();
  }
  m_Rendering = false;
  ApplyPendingChanges();
}

// Drops the cameras' own intermediate renderers but leaves the registry's, which
// ReleaseIntermediateRenderers clears as well.
void CameraListManager::UpdateAllCameras() {
  if (RendererRegistry* registry = GetRendererRegistry()) registry->UpdateDirtyBounds();
  for (const dynamic_array<int32_t>* list : {&m_Offscreen, &m_Onscreen})
    for (int32_t id : *list)
      if (Camera* camera = Resolve(id)) camera->ClearIntermediateRenderers(0);
}

void CameraListManager::ReleaseIntermediateRenderers() {
  if (RendererRegistry* registry = GetRendererRegistry()) registry->ClearIntermediateRenderers();
  for (const dynamic_array<int32_t>* list : {&m_Offscreen, &m_Onscreen})
    for (int32_t id : *list)
      if (Camera* camera = Resolve(id)) camera->ClearIntermediateRenderers(0);
}

void CameraListManager::RefreshOnscreenCameraAspects() {
  for (int32_t id : m_Onscreen)
    if (Camera* camera = Resolve(id)) camera->UpdateImplicitAspect();
}

void CameraListManager::NotifyRenderTextureReleased(RenderSurfaceBase* surface, Object& texture) {
  // A camera that drops its target moves itself to the on-screen list: walk a copy.
  dynamic_array<int32_t> offscreen(kMemTempAlloc);
  offscreen = m_Offscreen;
  for (int32_t id : offscreen)
    if (Camera* camera = Resolve(id)) camera->OnRenderTextureReleased(surface, texture);
}

void CameraListManager::AddRenderable(Renderable& renderable, int32_t queue) {
  // Inserts after entries of the same queue, so equal queues keep insertion order: adding queue 2
  // to 1, 2, 2, 3 lands at index 3. The table stores a plain pointer, so a renderable must be
  // removed before it is destroyed.
  auto position =
      std::upper_bound(m_Renderables.begin(), m_Renderables.end(), queue,
                       [](int32_t q, const std::pair<int32_t, Renderable*>& entry) { return q < entry.first; });
  m_Renderables.insert(position, std::make_pair(queue, &renderable));
}

void CameraListManager::RemoveRenderable(Renderable& renderable) {
  m_Renderables.erase(std::remove_if(m_Renderables.begin(), m_Renderables.end(),
                                     [&](const std::pair<int32_t, Renderable*>& e) { return e.second == &renderable; }),
                      m_Renderables.end());
}
