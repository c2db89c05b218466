/*
 * Drives the root canvases through the frame and remembers which renderers have changes to copy.
 * CreateCanvasManager installs static hooks in the player loop; each works on the single manager,
 * if there is one, and walks its root list. Renderers queue themselves per canvas through
 * MarkRendererDirty, and SyncDirtyRenderers later empties that queue by letting each copy its
 * state into its instructions. The root list and the queues hold plain pointers, so canvases and
 * renderers have to be removed before they are destroyed.
 */
#include "Runtime/Canvas/CanvasManager.h"

#include <algorithm>

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace UI {

namespace {

CanvasManager* s_Manager = nullptr;

// The managed will-render method, looked up once per set-up of the managed classes.
ScriptingMethodPtr s_WillRenderMethod;
bool s_WillRenderLookedUp = false;
bool s_ClassCallbacksRegistered = false;

ScriptingMethodPtr GetCanvasWillRenderMethod() {
  // The callbacks are registered on first use, and once only, because this flag is never reset.
  if (!s_ClassCallbacksRegistered) {
    s_ClassCallbacksRegistered = true;
    // The first callback only asks for a new lookup; the second also empties the stored method.
    RegisterModuleScriptingClassCallbacks(
        +[] { s_WillRenderLookedUp = false; },
        +[] {
          s_WillRenderMethod = ScriptingMethodPtr{};
          s_WillRenderLookedUp = false;
        });
  }
  if (!s_WillRenderLookedUp) {
    // Set before the search, so a method that is not found is not searched for again on every
    // frame.
    s_WillRenderLookedUp = true;
    s_WillRenderMethod =
        FindScriptingMethodOrError("VeltoEngine.dll", "VeltoEngine", "Canvas", "SendWillRenderCanvases");
  }
  return s_WillRenderMethod;
}

void MarkHierarchyDirty(Canvas& canvas) {
  // This only sets a flag on each canvas, so marking a large tree is cheap and marking it twice
  // changes nothing.
  canvas.SetFlags(Canvas::kFlagRebuildInstructions);
  for (Canvas* child : canvas.GetChildCanvases()) MarkHierarchyDirty(*child);
}

}  // namespace

CanvasManager* GetCanvasManagerPtr() { return s_Manager; }

void CreateCanvasManager() {
  // A second call returns here, which keeps the standalone-render callback from being registered
  // twice.
  if (s_Manager) return;
  s_Manager = new CanvasManager();
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.canvasUpdate = &CanvasManager::UpdateCanvases;
  hooks.canvasUpdateCameras = &CanvasManager::UpdateCameraCanvases;
  hooks.canvasWillRender = &CanvasManager::WillRenderCanvases;
  hooks.canvasRenderWorld = &CanvasManager::RenderWorldCanvases;
  hooks.canvasRenderCameras = &CanvasManager::RenderCameraCanvases;
  hooks.canvasRenderOverlay = &CanvasManager::RenderOverlayCanvases;
  GetEngineEventCallbacks().standaloneRender.Register(&CanvasManager::RenderCanvasesForCamera);
}

void DestroyCanvasManager() {
  // The hook slots stay set: class cleanup runs after the last frame, and each hook does
  // nothing without a manager.
  if (s_Manager) GetEngineEventCallbacks().standaloneRender.Unregister(&CanvasManager::RenderCanvasesForCamera);
  delete s_Manager;
  s_Manager = nullptr;
}

void CanvasManager::AddRootCanvas(Canvas& canvas) {
  if (canvas.GetRenderMode() != Canvas::kScreenSpaceOverlay) {
    m_RootCanvases.push_back(&canvas);
    return;
  }
  const int16_t order = canvas.GetSortingOrder();
  // Strictly greater places a new overlay after those of equal order: adding order 2 to overlays
  // 0, 2, 5 gives 0, 2, 2, 5 with the new one third.
  auto it = std::find_if(m_RootCanvases.begin(), m_RootCanvases.end(),
                         [order](const Canvas* entry) { return entry->GetSortingOrder() > order; });
  m_RootCanvases.insert(it, &canvas);
}

void CanvasManager::RemoveRootCanvas(Canvas& canvas) {
  auto it = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), &canvas);
  if (it != m_RootCanvases.end()) m_RootCanvases.erase(it);
  // The queue is dropped even when the canvas was not in the root list.
  ForgetCanvas(canvas);
}

void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer& renderer) {
  // A renderer turned away here still has its own dirty bits, so the change is not lost, only not
  // queued.
  if (!canvas || !canvas->GetGameObjectPtr() || !canvas->GetGameObjectPtr()->IsActive()) return;
  m_DirtySets[canvas].insert(&renderer);
}

void CanvasManager::ForgetRenderer(Canvas* canvas, CanvasRenderer& renderer) {
  if (!canvas) return;
  auto it = m_DirtySets.find(canvas);
  // The canvas's entry stays in the map even when its set becomes empty; ForgetCanvas removes the
  // entry itself.
  if (it != m_DirtySets.end()) it->second.erase(&renderer);
}

void CanvasManager::ForgetCanvas(Canvas& canvas) { m_DirtySets.erase(&canvas); }

void CanvasManager::SyncDirtyRenderers(Canvas& canvas) {
  auto it = m_DirtySets.find(&canvas);
  if (it == m_DirtySets.end()) return;
  // Move the set out first: a sync never queues, but a renderer may be forgotten meanwhile.
  std::set<CanvasRenderer*> dirty;
  dirty.swap(it->second);
  for (CanvasRenderer* renderer : dirty) renderer->SyncInstructions();
}

size_t CanvasManager::GetDirtyRendererCount(Canvas& canvas) const {
  auto it = m_DirtySets.find(&canvas);
  return it == m_DirtySets.end() ? 0 : it->second.size();
}

void CanvasManager::SortRootCanvases() {
  // By render mode first, which only fixes the order between modes that no hook observes; a
  // stable sort keeps canvases of equal order in the order they were added.
  std::stable_sort(m_RootCanvases.begin(), m_RootCanvases.end(), [](const Canvas* p, const Canvas* q) {
    const int32_t mp = p->GetRenderMode(), mq = q->GetRenderMode();
    if (mp != mq) return mp < mq;
    // Plane distances 100 and 10 sort as 100, 10, so the canvas farther from its camera comes
    // first.
    if (mp == Canvas::kScreenSpaceCamera) return p->GetPlaneDistance() > q->GetPlaneDistance();
    if (mp == Canvas::kScreenSpaceOverlay) return p->GetSortingOrder() < q->GetSortingOrder();
    // World-space canvases compare as equal here and so keep the order in which they stand.
    return false;
  });
}

int32_t CanvasManager::GetRootCanvasIndex(const Canvas& canvas) const {
  auto it = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), &canvas);
  return int32_t(it - m_RootCanvases.begin());
}

void CanvasManager::MarkAllHierarchiesDirty() {
  for (Canvas* canvas : m_RootCanvases) MarkHierarchyDirty(*canvas);
}

void CanvasManager::UpdateCanvases() {
  if (!s_Manager) return;
  // The loop runs over the live list, so no root canvas may be added or removed during it; that
  // would invalidate the iteration.
  for (Canvas* canvas : s_Manager->m_RootCanvases) Canvas::UpdateCanvasRectTransform(*canvas, false);
}

void CanvasManager::UpdateCameraCanvases() {
  if (!s_Manager) return;
  for (Canvas* canvas : s_Manager->m_RootCanvases) {
    if (canvas->GetRenderMode() != Canvas::kScreenSpaceCamera) continue;
    const uint32_t changes = Canvas::UpdateCameraPlacement(*canvas);
    // A mask of zero means the placement did not change, and the transform is then not notified.
    if (changes)
      if (Transform* transform = canvas->GetTransform()) transform->NotifyTransformChanged(changes);
  }
}

void CanvasManager::WillRenderCanvases() {
  // A missing managed method is skipped: the canvases still update.
  if (ScriptingMethodPtr method = GetCanvasWillRenderMethod()) {
    ScriptingInvocation call(method);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
  }
  // Checked after the managed call, so the managed method runs even without a manager. The batches
  // follow it so that what the handlers change can still reach this frame's batches.
  if (!s_Manager) return;
  // Copy: a managed handler or an update may relink canvases.
  const std::vector<Canvas*> roots = s_Manager->m_RootCanvases;
  for (Canvas* canvas : roots) Canvas::UpdateBatches(*canvas, false);
}

void RegisterCanvasModule() {
  RegisterCanvasClasses();
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  // The plus sign turns a lambda without captures into a plain function pointer.
  lists.initialize.Register(+[] {});
  lists.reserved.Register(+[] {});
  lists.cleanup.Register(+[] {});
}

}  // namespace UI
