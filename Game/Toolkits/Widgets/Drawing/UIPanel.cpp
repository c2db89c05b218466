// Sections: Helpers; Set-up, depth, sorting and alpha; Finding a panel and the frame's update;
// Widgets and draw calls; Clipping and visibility; Corners, the rectangle, anchors and keeping
// inside; Waking, enabling, disabling and the parent panel.

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"

#include <cmath>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIGeometryBuffer.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- Helpers -------------------------------------------------------------------------------------

namespace {
// Alpha must exceed this for a widget to count as visible in UpdateWidgetStates; SetAlpha uses the
// same bound to notice a panel that turns from invisible to visible.
constexpr float kPanelVisibleAlpha = 0.001f;
// The limit itself is already too many: 64000 vertices plus a widget of 1000 reach 65000 and start
// a new draw call, while 64000 plus 999 still fit.
constexpr int32_t kPanelDrawCallVertexLimit = 65000;
// RegionOnly gives a panel a region without clipping its drawing, so it does not count here.
bool PanelTestClips(UIDrawCall::Clipping mode) {
  return mode == UIDrawCall::Clipping::MaskTexture || mode == UIDrawCall::Clipping::SoftRect;
}
// The index has to be below the list's size, not merely within its buffer, which may be longer and
// hold stale entries.
UIWidget* WidgetAt(TarqList<UIWidget*>* list, int32_t i) { return (*list->buffer)[size_t(i)]; }
UIDrawCall* DrawCallAt(TarqList<UIDrawCall*>* list, int32_t i) { return (*list->buffer)[size_t(i)]; }
bool SameEngineObject(VE::Object* a, VE::Object* b) { return VE::Object::OperatorEqual(a, b); }
// Insertion sort: the lists are short and nearly sorted, and it allocates nothing.
template <class T, class Compare>
void SortPanelList(TarqList<T*>* list, Compare compare) {
  // The raw pointer stays valid because sorting moves entries without growing the list; compare
  // must not add or remove entries.
  T** items = list->begin();
  for (int32_t i = 1; i < list->size; ++i) {
    T* item = items[i];
    int32_t j = i - 1;
    // The strict test leaves equal items in their old order. With depths 1, 3, 2 the 3 moves one
    // place right and the 2 takes its slot.
    while (j >= 0 && compare(item, items[j]) < 0) {
      items[j + 1] = items[j];
      --j;
    }
    items[j + 1] = item;
  }
}
}  // namespace

// --- Set-up, depth, sorting and alpha ------------------------------------------------------------

void UIPanel::StaticCtor() {
  // The lists and scratch arrays made here are shared by all panels. A corner array returned by
  // one panel is therefore overwritten by the next corner query on whichever panel, and a caller
  // that needs it longer must copy it.
  panelList = RuntimeApi::New<TarqList<UIPanel*>>();
  updateScratch = RuntimeApi::New<TarqList<UIPanel*>>();
  tempValues = ManagedArrayOf<float>::New(4);
  tempCorners = ManagedArrayOf<VE::Vector3>::New(4);
  // No frame has this number, so the first update pass is not mistaken for a repeat.
  lastUpdateFrame = -1;
}

// Gives a new panel its defaults. The lists must exist before a widget registers, since the other
// methods use them without a null check.
void UIPanel::Init() {
  cullWhileScrolling = true;
  softEdgeInset = true;
  queueMode = QueueMode::Sequential;
  baseRenderQueue = 3000;
  widgetList = RuntimeApi::New<TarqList<UIWidget*>>();
  drawCallList = RuntimeApi::New<TarqList<UIDrawCall*>>();
  worldToPanel = VE::Matrix4x4::Identity();
  shaderClipRange = VE::Vector4{0.0f, 0.0f, 1.0f, 1.0f};
  alphaValue = 1.0f;
  clipMode = UIDrawCall::Clipping::None;
  baseClipRegion = VE::Vector4{0.0f, 0.0f, 300.0f, 200.0f};
  softEdge = VE::Vector2{4.0f, 4.0f};
  // Marks the cached matrix as out of date, so the first visibility test computes it.
  matrixFrame = -1;
  // Differs from real layer numbers, so the first SyncLayer passes the panel's layer on to its
  // widgets and draw calls.
  cachedLayer = -1;
}

// Uses the matrix as last cached, so callers run UpdateTransformMatrix first, as IsQuadVisible and
// IsPointVisible do.
VE::Vector3 UIPanel::ToPanel(VE::Vector3 world) const { return UIGeometryBuffer::TransformPoint(worldToPanel, world); }

// Re-sorts the shared panel list, whose order decides both which panel updates first and which
// gets the lower render queues in UpdateAllBody. The panel's own batches depend on widget depths
// and stay as they are.
void UIPanel::SetDepth(int32_t value) {
  if (depth == value) return;
  depth = value;
  SortPanelList(panelList, [](UIPanel* a, UIPanel* b) { return ComparePanels(a, b); });
}

// Pushes the new order to the existing draw calls at once instead of waiting for the next frame's
// pass.
void UIPanel::set_sortingOrder(int32_t value) {
  if (sortingOrder == value) return;
  sortingOrder = value;
  PlaceDrawCalls();
}

void UIPanel::set_sortingLayerName(ManagedString* value) {
  if (ManagedStrings::Equals(sortingLayerName, value)) return;
  sortingLayerName = value;
  PlaceDrawCalls();
}

// Clamps before comparing, so setting 1.5 on a panel already at 1 does nothing.
void UIPanel::SetAlpha(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  if (clamped == alphaValue) return;
  const bool wasVisible = alphaValue > kPanelVisibleAlpha;
  // Drops the final alpha cached for this frame; otherwise ComputeFinalAlphaBody would go on
  // returning the product with the old value.
  alphaFrame = -1;
  // Makes the next UpdateWidgetStates test the visibility of widgets that have not moved
  // themselves.
  sizeChanged = true;
  alphaValue = clamped;
  for (int32_t i = 0; i < drawCallList->size; ++i) DrawCallAt(drawCallList, i)->isDirty = true;
  // Passes true just for the step from invisible to visible: 0 to 0.5 does, 0.5 to 0.8 and 0.5 to
  // 0 do not.
  MarkChanged(!wasVisible && alphaValue > kPanelVisibleAlpha);
}

// Multiplies this panel's alpha with the final alpha of its parent rectangle, which does the same
// further up: 0.5 under a parent at 0.8 gives 0.4. The result is kept for the frame, so a change
// within the frame has to reset alphaFrame.
float UIPanel::ComputeFinalAlphaBody(int32_t frame) {
  if (alphaFrame == frame) return cachedFinalAlpha;
  alphaFrame = frame;
  UIAnchoredRect* parent = GetParentRect();
  cachedFinalAlpha = VE::Present(parent) ? parent->ComputeFinalAlpha(frame) * alphaValue : alphaValue;
  return cachedFinalAlpha;
}

int32_t UIPanel::NextFreeDepthBody() {
  if (panelList->size == 0) return 0;
  // Starts from the lowest integer so that purely negative depths work: panels at -5 and -2 give
  // -1, not 0.
  int32_t highest = -2147483647 - 1;
  for (UIPanel* p : *panelList) highest = std::max(highest, p->depth);
  return highest + 1;
}

// Orders by depth, then by instance id, so that two panels of equal depth keep a fixed order and
// do not swap render queues between sorts. A null or the same panel twice compares as equal.
int32_t UIPanel::ComparePanelsBody(UIPanel* a, UIPanel* b) {
  if (a == b || !a || !b) return 0;
  if (a->depth < b->depth) return -1;
  if (a->depth > b->depth) return 1;
  return a->InstanceId() < b->InstanceId() ? -1 : 1;
}

// Without a layer camera the answer is false, and PlaceDrawCalls then uses the plain world
// position without rounding or pixel snapping.
bool UIPanel::IsOrthographicUI() {
  VE::Camera* camera = get_layerCamera();
  return VE::Present(camera) && camera->get_orthographic();
}

// Asks for a refill of the existing draw calls, not for a rebuild: the split of widgets into
// batches stays as it is.
void UIPanel::MarkAllDirty() {
  for (int32_t i = 0; i < drawCallList->size; ++i) DrawCallAt(drawCallList, i)->isDirty = true;
  MarkChanged(true);
}

void UIPanel::RefreshAll() {
  rebuildPending = true;
  // Forgets that this frame was already updated, so that UpdateAll runs again immediately instead
  // of returning early.
  lastUpdateFrame = -1;
  if (panelList->size > 0) UpdateAll();
}

// --- Finding a panel and the frame's update ------------------------------------------------------

UIPanel* UIPanel::FindForTransformWithLayerBody(VE::Transform* t, bool create, int32_t layer) {
  UIPanel* found = TarqTools::FindComponentInParents<UIPanel*>(t->get_gameObject());
  if (VE::Present(found)) return found;
  if (!create) return nullptr;
  // With no panel above, climbs to the top of the hierarchy, so that the new root is created from
  // there and not from somewhere in the middle.
  VE::Transform* top = t;
  while (VE::Present(top->get_parent())) top = top->get_parent();
  return TarqTools::CreateUIRoot(top, false, layer);
}

void UIPanel::UpdateAllBody() {
  const int32_t frame = VE::Time::get_frameCount();
  // Further calls in the same frame end here; RefreshAll gets past this by resetting
  // lastUpdateFrame.
  if (frame == lastUpdateFrame) return;
  lastUpdateFrame = frame;
  // Both walks go over a copy of the list (a scratch list that keeps its buffer): a panel a
  // callback enables or disables mid-pass neither shifts the others past the walk nor is
  // updated once it is disabled.
  updateScratch->Clear();
  for (int32_t i = 0; i < panelList->size; ++i) updateScratch->Add((*panelList->buffer)[size_t(i)]);
  for (int32_t i = 0; i < updateScratch->size; ++i) {
    UIPanel* p = (*updateScratch->buffer)[size_t(i)];
    // Tested at the moment of use, because a callback of an earlier panel may have destroyed or
    // disabled this one after it was copied.
    if (VE::Present(p) && TarqTools::GetActiveBehaviour(p)) p->UpdatePanel();
  }
  // The second walk hands out render queues after the first has settled how many draw calls the
  // panels own. Sequential panels with 3 and 2 draw calls take 3000 to 3002 and 3003 to 3004, and
  // the next one starts at 3005.
  int32_t rq = 3000;
  for (int32_t i = 0; i < updateScratch->size; ++i) {
    UIPanel* p = (*updateScratch->buffer)[size_t(i)];
    if (!VE::Present(p) || !TarqTools::GetActiveBehaviour(p)) continue;
    if (p->queueMode == QueueMode::Sequential) {
      p->baseRenderQueue = rq;
      p->PlaceDrawCalls();
      rq += p->drawCallList->size;
    } else if (p->queueMode == QueueMode::FromBase) {
      p->PlaceDrawCalls();
      // The panel keeps its own base but pushes later sequential panels behind it: base 3010 with
      // 4 draw calls raises the next queue to 3014. A lower base does not pull it back.
      if (p->drawCallList->size > 0) rq = std::max(rq, p->baseRenderQueue + p->drawCallList->size);
    } else {
      p->PlaceDrawCalls();
      // The draw calls of such a panel share one queue number, so a single number is set aside
      // however many there are.
      if (p->drawCallList->size > 0) rq = std::max(rq, p->baseRenderQueue + 1);
    }
  }
}

// Brings one panel up to date. The order matters: the matrix must be current before widgets are
// tested against the region, and the widget pass must come before the draw calls because it
// decides which are dirty or whether a rebuild is due.
void UIPanel::UpdatePanel() {
  VE::Transform* t = GetCachedTransform();
  // Read once and kept for the whole update; it makes UpdateTransformMatrix ignore its per-frame
  // cache and UpdateWidgetStates test widgets that stood still inside the moving panel.
  movedThisFrame = t->get_hasChanged();
  UpdateTransformMatrix();
  SyncLayer();
  UpdateWidgetStates();
  if (rebuildPending) {
    // Cleared before the work, so a rebuild requested while this one runs is kept for the next
    // update.
    rebuildPending = false;
    RebuildDrawCalls();
  } else {
    // The index advances only past draw calls that stay; after a removal the next one has moved
    // into the same place.
    for (int32_t i = 0; i < drawCallList->size;) {
      UIDrawCall* dc = DrawCallAt(drawCallList, i);
      if (dc->isDirty && !RefillDrawCall(dc)) {
        UIDrawCall::Release(dc);
        drawCallList->RemoveAt(i);
        continue;
      }
      ++i;
    }
  }
  if (scrollBarsStale) {
    scrollBarsStale = false;
    if (auto* view = get_gameObject()->GetComponentGeneric<UIScrollView>(); VE::Present(view))
      view->UpdateScrollBars(true);
  }
  if (movedThisFrame) {
    movedThisFrame = false;
    // Left set, the flag would make the next update treat the panel as moved again, with a full
    // visibility pass for nothing.
    t->set_hasChanged(false);
  }
}

// Copies the panel's placement, queue, sorting and clip settings to its draw calls. They are
// separate objects that do not follow the panel's transform by themselves, so this runs in every
// update pass and after a sorting change.
void UIPanel::PlaceDrawCalls() {
  if (clipMode != UIDrawCall::Clipping::None) {
    const VE::Vector4 r = get_finalClipRegion();
    // Holds the centre and half the size: a region of 300 by 200 around the origin becomes (0, 0,
    // 150, 100).
    shaderClipRange = VE::Vector4{r.x, r.y, r.z * 0.5f, r.w * 0.5f};
  } else {
    shaderClipRange = VE::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  }
  // A zero extent, from an unclipped panel or an empty region, is replaced by half the screen so
  // that the range keeps a usable size.
  if (shaderClipRange.z == 0.0f) shaderClipRange.z = float(VE::Screen::get_width()) * 0.5f;
  if (shaderClipRange.w == 0.0f) shaderClipRange.w = float(VE::Screen::get_height()) * 0.5f;
  if (halfPixelShift) {
    shaderClipRange.x -= 0.5f;
    shaderClipRange.y += 0.5f;
  }
  VE::Transform* t = GetCachedTransform();
  VE::Vector3 position;
  if (IsOrthographicUI()) {
    position = t->get_localPosition();
    // Rounding happens in the parent's space, before the conversion to world space, so a clipped
    // panel sits on whole local units; 10.4 becomes 10. The panel's own transform is not changed.
    if (clipMode != UIDrawCall::Clipping::None) {
      position.x = VE::Mathf::Round(position.x);
      position.y = VE::Mathf::Round(position.y);
    }
    VE::Transform* parent = t->get_parent();
    if (VE::Present(parent)) position = parent->TransformPoint(position);
    position = VE::Vector3::Add(position, GetPixelSnapOffset());
  } else {
    position = t->get_position();
  }
  const VE::Quaternion rotation = t->get_rotation();
  const VE::Vector3 scale = t->get_lossyScale();
  for (int32_t i = 0; i < drawCallList->size; ++i) {
    UIDrawCall* dc = DrawCallAt(drawCallList, i);
    VE::Transform* dt = dc->get_cachedTransform();
    dt->set_position(position);
    dt->set_rotation(rotation);
    dt->set_localScale(scale);
    // Apart from SameQueue, the position in drawCallList becomes the drawing order, which is why
    // RebuildDrawCalls fills the list in widget order.
    dc->set_renderQueue(queueMode == QueueMode::SameQueue ? baseRenderQueue : baseRenderQueue + i);
    // RegionOnly counts as unclipped here, since its region does not cut the drawing.
    dc->skipBoundsUpdate =
        neverCull && (clipMode == UIDrawCall::Clipping::None || clipMode == UIDrawCall::Clipping::RegionOnly);
    dc->set_sortingOrder(sortingOrder);
    dc->set_sortingLayerName(sortingLayerName);
    dc->clipTexture = clipMask;
  }
}

void UIPanel::SyncLayer() {
  const int32_t layer = GetCachedGameObject()->get_layer();
  // The cached layer makes this free on the frames where nothing changed.
  if (layer == cachedLayer) return;
  cachedLayer = layer;
  for (int32_t i = 0; i < widgetList->size; ++i) {
    UIWidget* w = WidgetAt(widgetList, i);
    // Widgets that hang below another rectangle are left alone; just those directly under this
    // panel take its layer.
    if (VE::Present(w) && w->GetParentRect() == this) w->get_gameObject()->set_layer(layer);
  }
  CacheAnchors();
  for (int32_t i = 0; i < drawCallList->size; ++i) DrawCallAt(drawCallList, i)->get_gameObject()->set_layer(layer);
}

// --- Widgets and draw calls ----------------------------------------------------------------------

void UIPanel::RegisterWidget(UIWidget* w) {
  scrollBarsStale = true;
  // The list is kept sorted by PanelCompare. A widget that goes first is recognised with one
  // comparison; the others are placed by the search from the end.
  if (widgetList->size == 0) {
    widgetList->Add(w);
  } else if (UIWidget::PanelCompare(w, WidgetAt(widgetList, 0)) == -1) {
    widgetList->Insert(0, w);
  } else {
    // Searching from the end is short for widgets added in rising order, and a widget that
    // compares equal to others lands behind them.
    int32_t i = widgetList->size;
    while (i > 0 && UIWidget::PanelCompare(w, WidgetAt(widgetList, i - 1)) == -1) --i;
    widgetList->Insert(i, w);
  }
  AssignDrawCall(w);
}

void UIPanel::UnregisterWidget(UIWidget* w) {
  // A widget that is not in the list changes nothing, so a second call is harmless.
  if (!widgetList->Remove(w)) return;
  UIDrawCall* dc = w->drawCall;
  if (!dc) return;
  // Removing a widget at either end of the draw call's depth range may shrink that range, so the
  // batches are formed anew. With a range of 2 to 6, losing a widget at depth 4 needs a refill,
  // losing one at 6 a rebuild.
  if (w->depth == dc->minDepth || w->depth == dc->maxDepth) rebuildPending = true;
  dc->isDirty = true;
  w->drawCall = nullptr;
}

// Tries to put the widget into an existing draw call without a full rebuild. Returns null when the
// widget is invisible or when a rebuild, requested here, has to place it.
UIDrawCall* UIPanel::AssignDrawCall(UIWidget* w) {
  VE::Material* material = w->GetMaterial();
  VE::Texture* texture = w->GetMainTexture();
  const int32_t d = w->depth;
  const int32_t count = drawCallList->size;
  for (int32_t i = 0; i < count; ++i) {
    UIDrawCall* dc = DrawCallAt(drawCallList, i);
    // A draw call may take depths up to its neighbours without changing what is drawn over what.
    // With ranges 0 to 2, 5 to 7 and 10 to 12, the middle one accepts 3 to 9. The first draw call
    // that accepts the depth decides, so 3 and 4 go to the first one.
    const int32_t low = i == 0 ? (-2147483647 - 1) : DrawCallAt(drawCallList, i - 1)->maxDepth + 1;
    const int32_t high = i + 1 == count ? 2147483647 : DrawCallAt(drawCallList, i + 1)->minDepth - 1;
    if (d < low || d > high) continue;
    // The shader is compared as well: a widget of another shader joining would be drawn with
    // the draw call's shader until some later full rebuild.
    if (SameEngineObject(dc->get_baseMaterial(), material) && SameEngineObject(dc->get_mainTexture(), texture) &&
        SameEngineObject(dc->get_widgetShader(), w->GetShader())) {
      // An invisible widget joins nothing and needs no rebuild; it is offered again when its
      // geometry next changes.
      if (!w->IsVisible()) return nullptr;
      w->drawCall = dc;
      if (w->HasVertices()) dc->isDirty = true;
      return dc;
    }
    // The depth falls among widgets drawn with something else, so that batch may have to be split,
    // which a refill cannot do.
    rebuildPending = true;
    return nullptr;
  }
  // No range holds the depth. That happens with no draw calls, or when neighbours share a depth:
  // ranges 0 to 2 and 2 to 4 accept up to 1 and from 3, leaving 2 to neither.
  rebuildPending = true;
  return nullptr;
}

void UIPanel::SortWidgetList() {
  // Reorders the list alone; draw calls keep their contents until a refill or rebuild walks the
  // new order.
  SortPanelList(widgetList, [](UIWidget* a, UIWidget* b) { return UIWidget::PanelCompare(a, b); });
}

void UIPanel::UpdateWidgetStates() {
  // Worked out once for the panel, because the answer is the same for its widgets.
  const bool clipped = CountClippingAncestors(this) != 0;
  // While a scroll view of this panel is dragged every widget may count as visible.
  bool forced = false;
  if (!cullWhileScrolling) {
    for (UIScrollView* view : *UIScrollView::activeViews)
      if (VE::Present(view) && view->panel == this && view->get_isDragging()) forced = true;
  }
  // Both the start and the end of a forced phase set sizeChanged, so widgets that stand still are
  // shown when it begins and culled again when it ends.
  if (forced != forcedVisible) {
    forcedVisible = forced;
    sizeChanged = true;
  }
  const int32_t frame = VE::Time::get_frameCount();
  bool geometryChanged = false;
  for (int32_t i = 0; i < widgetList->size; ++i) {
    UIWidget* w = WidgetAt(widgetList, i);
    if (!VE::Present(w) || w->panel != this || !w->get_enabled()) continue;
    // UpdateTransform stands first so that it runs for the widget even when another condition
    // would already be enough.
    if (w->UpdateTransform(frame) || sizeChanged || (movedThisFrame && !neverCull)) {
      const bool byAlpha = forced || w->GetCumulativeAlpha(frame) > kPanelVisibleAlpha;
      // The cheap conditions come first; the corner test in IsWidgetVisible runs just for widgets
      // that may really lie outside.
      const bool byPanel = forced || neverCull || (!clipped && !w->cullOffScreen) || IsWidgetVisible(w);
      w->UpdateVisibility(byAlpha, byPanel);
    }
    if (w->UpdateGeometry(frame)) {
      geometryChanged = true;
      // A pending rebuild gathers the new geometry anyway, so marking a draw call now would be
      // wasted. AssignDrawCall may itself request the rebuild, which ends this work for the
      // widgets that follow.
      if (!rebuildPending) {
        if (w->drawCall)
          w->drawCall->isDirty = true;
        else
          AssignDrawCall(w);
      }
    }
  }
  // Raised once after the walk, however many widgets changed.
  if (geometryChanged && onGeometryChanged) onGeometryChanged->Invoke();
  // Cleared after the loop because the condition above reads it for each widget.
  sizeChanged = false;
}

// Releases the draw calls and forms new ones by walking the widgets in sorted order. Neighbours
// with the same material, texture and shader share a draw call; widgets using A, A, B, A give
// three, because merging the last A with the first two would change what is drawn over what.
void UIPanel::RebuildDrawCalls() {
  for (int32_t i = 0; i < drawCallList->size; ++i) UIDrawCall::Release(DrawCallAt(drawCallList, i));
  drawCallList->Clear();
  VE::Material* material = nullptr;
  VE::Texture* texture = nullptr;
  VE::Shader* shaderValue = nullptr;
  UIDrawCall* dc = nullptr;
  int32_t count = 0;
  // Closes the current batch: uploads its geometry, hands over the render callbacks its widgets
  // collected and resets the running state, so that neither count nor callbacks leak into the next
  // batch.
  auto flush = [&]() {
    drawCallList->Add(dc);
    dc->UpdateGeometry(count);
    dc->renderCallback = pendingRenderCallback;
    pendingRenderCallback = nullptr;
    count = 0;
    dc = nullptr;
  };
  for (int32_t i = 0; i < widgetList->size; ++i) {
    UIWidget* w = WidgetAt(widgetList, i);
    if (!VE::Present(w)) continue;
    // Skipped before the material is compared, so a hidden widget of another material does not
    // split the batch around it.
    if (!w->IsVisible() || !w->HasVertices()) {
      w->drawCall = nullptr;
      continue;
    }
    VE::Material* m = w->GetMaterial();
    VE::Texture* tex = w->GetMainTexture();
    VE::Shader* sh = w->GetShader();
    if (!SameEngineObject(material, m) || !SameEngineObject(texture, tex) || !SameEngineObject(shaderValue, sh)) {
      if (dc && dc->verts->size != 0) flush();
      material = m;
      texture = tex;
      shaderValue = sh;
    }
    // With neither material, texture nor shader there is nothing to draw the widget with.
    if (!VE::Present(material) && !VE::Present(texture) && !VE::Present(shaderValue)) {
      w->drawCall = nullptr;
      continue;
    }
    // A batch that would reach the draw call's vertex limit continues in a new draw call, so
    // that no widget is dropped by the draw call's refusal of 65000 vertices or more.
    if (dc && dc->verts->size + w->geometry->transformedVerts->size >= kPanelDrawCallVertexLimit) flush();
    if (!dc) {
      dc = UIDrawCall::CreateForPanel(this, material, texture, shaderValue);
      // The depth range is kept for AssignDrawCall and UnregisterWidget, which use it to decide
      // whether a change can do without a rebuild.
      dc->minDepth = w->depth;
      dc->maxDepth = w->depth;
      dc->panel = this;
    } else {
      if (w->depth < dc->minDepth) dc->minDepth = w->depth;
      if (w->depth > dc->maxDepth) dc->maxDepth = w->depth;
    }
    w->drawCall = dc;
    ++count;
    if (writeNormals)
      w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, dc->norms, dc->tans);
    else
      w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, nullptr, nullptr);
    // Callbacks of several widgets are combined, since the draw call has one callback for the
    // whole batch.
    if (w->renderCallback)
      pendingRenderCallback = RuntimeApi::CombineDelegates(pendingRenderCallback, w->renderCallback);
  }
  // The last batch has no following widget to close it, so it is closed here.
  if (dc && dc->verts->size != 0) flush();
}

// Fills one draw call again from the widgets already assigned to it, leaving the other draw calls
// alone. Returns false when it is gone or left empty, upon which UpdatePanel releases and removes
// it.
bool UIPanel::RefillDrawCall(UIDrawCall* dc) {
  if (!VE::Present(dc)) return false;
  dc->isDirty = false;
  int32_t count = 0;
  for (int32_t i = 0; i < widgetList->size;) {
    UIWidget* w = WidgetAt(widgetList, i);
    // Destroyed widgets are dropped from the list on the way; the index stays, as the next widget
    // has moved into this place.
    if (!VE::Present(w)) {
      widgetList->RemoveAt(i);
      continue;
    }
    if (w->drawCall == dc) {
      if (w->IsVisible() && w->HasVertices()) {
        ++count;
        if (writeNormals)
          w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, dc->norms, dc->tans);
        else
          w->WriteToBuffers(dc->verts, dc->uvs, dc->cols, nullptr, nullptr);
        if (w->renderCallback)
          pendingRenderCallback = RuntimeApi::CombineDelegates(pendingRenderCallback, w->renderCallback);
      } else {
        // A widget that is no longer shown gives up its draw call, so that UpdateWidgetStates
        // offers it to AssignDrawCall when its geometry changes again.
        w->drawCall = nullptr;
      }
    }
    ++i;
  }
  if (dc->verts->size == 0) return false;
  dc->UpdateGeometry(count);
  dc->renderCallback = pendingRenderCallback;
  pendingRenderCallback = nullptr;
  return true;
}

// --- Clipping and visibility ---------------------------------------------------------------------

void UIPanel::SetClippingMode(UIDrawCall::Clipping value) {
  if (clipMode == value) return;
  // The mode decides whether the visible size is the region or the screen, so both the widgets'
  // visibility and the cached bounds, through matrixFrame below, have to be worked out again.
  sizeChanged = true;
  clipMode = value;
  matrixFrame = -1;
}

// Counts the panel itself as well as its ancestors: a SoftRect panel inside an unclipped one
// inside another SoftRect panel gives 2. Null gives 0.
int32_t UIPanel::CountClippingAncestorsBody(UIPanel* panel) {
  int32_t count = 0;
  for (UIPanel* p = panel; VE::Present(p); p = p->parentPanel)
    if (PanelTestClips(p->clipMode)) ++count;
  return count;
}

void UIPanel::SetRegionOffset(VE::Vector2 value) {
  // Compares with the stored value, so small steps are not lost: from 0, a call with 0.0008 is
  // ignored, but a following one with 0.0016 is applied.
  if (std::fabs(regionOffset.x - value.x) <= 0.001f && std::fabs(regionOffset.y - value.y) <= 0.001f) return;
  regionOffset = value;
  MarkClipChanged();
  if (onClipMoved) onClipMoved->Invoke(this);
}

// Ignores differences of up to 0.001 per component, which lets ApplyAnchorsBody call it repeatedly
// without setting off new visibility passes.
void UIPanel::set_baseClipRegion(VE::Vector4 value) {
  if (std::fabs(baseClipRegion.x - value.x) <= 0.001f && std::fabs(baseClipRegion.y - value.y) <= 0.001f &&
      std::fabs(baseClipRegion.z - value.z) <= 0.001f && std::fabs(baseClipRegion.w - value.w) <= 0.001f)
    return;
  sizeChanged = true;
  baseClipRegion = value;
  matrixFrame = -1;
  // The scroll view adjusts its position first, so the listeners called next see the panel after
  // that adjustment.
  if (auto* view = get_gameObject()->GetComponentGeneric<UIScrollView>(); VE::Present(view)) view->UpdatePosition();
  if (onClipMoved) onClipMoved->Invoke(this);
}

// Returns the centre and full size. A base of (10, 0, 300, 200) with offset (5, -20) gives (15,
// -20, 300, 200); an unclipped panel ignores both and gives the screen size around the origin.
VE::Vector4 UIPanel::get_finalClipRegion() {
  const VE::Vector2 size = GetVisibleSize();
  if (clipMode != UIDrawCall::Clipping::None)
    return VE::Vector4{baseClipRegion.x + regionOffset.x, baseClipRegion.y + regionOffset.y, size.x, size.y};
  return VE::Vector4{0.0f, 0.0f, size.x, size.y};
}

void UIPanel::set_softEdge(VE::Vector2 value) {
  if (VE::Vector2::OperatorNotEqual(softEdge, value)) softEdge = value;
}

VE::Vector2 UIPanel::GetVisibleSize() {
  // RegionOnly uses the region's size too, although it does not clip.
  if (clipMode != UIDrawCall::Clipping::None) return VE::Vector2{baseClipRegion.z, baseClipRegion.w};
  return TarqTools::GetScreenSize();
}

VE::Vector2 UIPanel::GetScaledScreenSize() {
  VE::Vector2 size = TarqTools::GetScreenSize();
  UIRoot* root = GetRoot();
  if (VE::Present(root)) {
    // One factor, taken from the height, scales both sides and so keeps the aspect ratio: 1920 by
    // 1080 with a factor of 0.5 becomes 960 by 540.
    const float s = root->GetPixelScaleForHeight(VE::Mathf::RoundToInt(size.y));
    size = VE::Vector2{size.x * s, size.y * s};
  }
  return size;
}

VE::Vector3 UIPanel::GetPixelSnapOffset() {
  VE::Camera* camera = get_layerCamera();
  if (!VE::Present(camera) || !camera->get_orthographic()) return VE::Vector3{0.0f, 0.0f, 0.0f};
  const VE::Vector2 size = GetScaledScreenSize();
  UIRoot* root = GetRoot();
  const float p = VE::Present(root) ? root->get_pixelScale() : 1.0f;
  const float m = p / size.y / camera->get_orthographicSize();
  const bool oddWidth = (VE::Mathf::RoundToInt(size.x) & 1) == 1, oddHeight = (VE::Mathf::RoundToInt(size.y) & 1) == 1;
  // An axis is shifted when exactly one of the two reasons holds, since together they cancel out.
  // Without the half-pixel device, a size of 1921 by 1080 shifts x and not y; with it, y and not
  // x.
  const bool shiftX = halfPixelShift != oddWidth, shiftY = halfPixelShift != oddHeight;
  return VE::Vector3{shiftX ? -m : 0.0f, shiftY ? m : 0.0f, 0.0f};
}

// Also reaches the panels nested below, level by level, because their widgets are tested against
// this region too when IsWidgetVisible climbs the parents.
void UIPanel::MarkClipChanged() {
  sizeChanged = true;
  matrixFrame = -1;
  for (int32_t i = 0; i < panelList->size; ++i) {
    UIPanel* p = (*panelList->buffer)[size_t(i)];
    if (p != this && p->parentPanel == this) p->MarkClipChanged();
  }
}

void UIPanel::UpdateTransformMatrix() {
  const int32_t frame = VE::Time::get_frameCount();
  // Computed at most once a frame unless the panel moved, which makes it cheap to call before each
  // test. Code that changes the region must set matrixFrame to -1, or the old bounds stay in use
  // until the next frame.
  if (!movedThisFrame && matrixFrame == frame) return;
  matrixFrame = frame;
  worldToPanel = GetCachedTransform()->get_worldToLocalMatrix();
  const VE::Vector2 size = GetVisibleSize();
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const float cx = baseClipRegion.x + regionOffset.x, cy = baseClipRegion.y + regionOffset.y;
  // The bounds are in the panel's own space: the default region of 300 by 200 around the origin
  // gives (-150, -100) to (150, 100).
  clipMin = VE::Vector2{cx - hx, cy - hy};
  clipMax = VE::Vector2{cx + hx, cy + hy};
}

// Compares the box around the four corners with the region. This errs towards visible: a rotated
// quad whose box overlaps a corner of the region passes even if the quad itself lies outside.
bool UIPanel::IsQuadVisible(VE::Vector3 a, VE::Vector3 b, VE::Vector3 c, VE::Vector3 d) {
  UpdateTransformMatrix();
  a = ToPanel(a);
  b = ToPanel(b);
  c = ToPanel(c);
  d = ToPanel(d);
  float* v = tempValues->Data();
  v[0] = a.x;
  v[1] = b.x;
  v[2] = c.x;
  v[3] = d.x;
  const float minX = std::min(std::min(v[0], v[1]), std::min(v[2], v[3])),
              maxX = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
  v[0] = a.y;
  v[1] = b.y;
  v[2] = c.y;
  v[3] = d.y;
  const float minY = std::min(std::min(v[0], v[1]), std::min(v[2], v[3])),
              maxY = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
  // The strict comparisons let a quad that just touches the edge count as visible.
  if (maxX < clipMin.x || maxY < clipMin.y) return false;
  if (minX > clipMax.x || minY > clipMax.y) return false;
  return true;
}

// Judges by this panel's own alpha and region; parent panels are not asked. Depth along z plays no
// part.
bool UIPanel::IsPointVisible(VE::Vector3 worldPoint) {
  if (alphaValue < kPanelVisibleAlpha) return false;
  if (clipMode == UIDrawCall::Clipping::None || clipMode == UIDrawCall::Clipping::RegionOnly) return true;
  UpdateTransformMatrix();
  const VE::Vector3 p = ToPanel(worldPoint);
  return p.x >= clipMin.x && p.y >= clipMin.y && p.x <= clipMax.x && p.y <= clipMax.y;
}

bool UIPanel::IsWidgetVisible(UIWidget* w) {
  ManagedArrayOf<VE::Vector3>* corners = nullptr;
  for (UIPanel* p = this; VE::Present(p); p = p->parentPanel) {
    // Panels that do not clip are passed over, unless the widget asks to be culled off screen;
    // then they are tested as well, an unclipped panel with the screen size as its region.
    if ((p->clipMode == UIDrawCall::Clipping::None || p->clipMode == UIDrawCall::Clipping::RegionOnly) &&
        !w->cullOffScreen)
      continue;
    // Fetched at the first panel that needs them, so a widget with nothing to test costs no corner
    // computation.
    if (!corners) corners = w->GetWorldCorners();
    if (!p->IsQuadVisible((*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3])) return false;
  }
  return true;
}

// Climbs from this panel towards the widget's panel and is true when it gets there. The climb ends
// early once no panel from the current one upwards clips.
bool UIPanel::CoversWidget(UIWidget* w) {
  if (!VE::Present(w) || !VE::Present(w->panel)) return false;
  for (UIPanel* p = this; VE::Present(p); p = p->parentPanel) {
    // Tested before the clipping count, so a widget of this very panel is covered even when
    // nothing clips.
    if (p == w->panel) return true;
    if (CountClippingAncestors(p) == 0 || !VE::Present(p->parentPanel)) return false;
  }
  return false;
}

// --- Corners, the rectangle, anchors and keeping inside ------------------------------------------

ManagedArrayOf<VE::Vector3>* UIPanel::GetLocalCornersBody() {
  if (clipMode != UIDrawCall::Clipping::None) {
    // Corners run from bottom left over top left and top right to bottom right, in the shared
    // array.
    const float x0 = baseClipRegion.x + regionOffset.x - baseClipRegion.z * 0.5f,
                y0 = baseClipRegion.y + regionOffset.y - baseClipRegion.w * 0.5f;
    const float x1 = x0 + baseClipRegion.z, y1 = y0 + baseClipRegion.w;
    (*tempCorners)[0] = VE::Vector3{x0, y0, 0.0f};
    (*tempCorners)[1] = VE::Vector3{x0, y1, 0.0f};
    (*tempCorners)[2] = VE::Vector3{x1, y1, 0.0f};
    (*tempCorners)[3] = VE::Vector3{x1, y0, 0.0f};
    return tempCorners;
  }
  // The two corner methods call each other, but in opposite cases: this one when unclipped, the
  // world version when clipped. Changing one condition without the other would make them recurse
  // endlessly.
  ManagedArrayOf<VE::Vector3>* c = GetWorldCornersBody();
  VE::Transform* t = GetCachedTransform();
  for (size_t i = 0; i < 4; ++i) (*c)[i] = t->InverseTransformPoint((*c)[i]);
  return c;
}

ManagedArrayOf<VE::Vector3>* UIPanel::GetWorldCornersBody() {
  VE::Transform* t = GetCachedTransform();
  if (clipMode != UIDrawCall::Clipping::None) {
    ManagedArrayOf<VE::Vector3>* c = GetLocalCornersBody();
    for (size_t i = 0; i < 4; ++i) (*c)[i] = t->TransformPoint((*c)[i]);
    return c;
  }
  VE::Camera* camera = get_layerCamera();
  // An unclipped panel spans the camera's whole view at the panel's depth.
  if (VE::Present(camera)) {
    const float z = GetViewDepth();
    (*tempCorners)[0] = camera->ViewportToWorldPoint(VE::Vector3{0.0f, 0.0f, z});
    (*tempCorners)[1] = camera->ViewportToWorldPoint(VE::Vector3{0.0f, 1.0f, z});
    (*tempCorners)[2] = camera->ViewportToWorldPoint(VE::Vector3{1.0f, 1.0f, z});
    (*tempCorners)[3] = camera->ViewportToWorldPoint(VE::Vector3{1.0f, 0.0f, z});
    return tempCorners;
  }
  const VE::Vector2 size = GetVisibleSize();
  const float hw = size.x * 0.5f, hh = size.y * 0.5f;
  (*tempCorners)[0] = VE::Vector3{-hw, -hh, 0.0f};
  (*tempCorners)[1] = VE::Vector3{-hw, hh, 0.0f};
  (*tempCorners)[2] = VE::Vector3{hw, hh, 0.0f};
  (*tempCorners)[3] = VE::Vector3{hw, -hh, 0.0f};
  // Without a camera the rectangle lies around the world origin, and the panel's position counts
  // just when this is set.
  if (anchorToOffset) {
    const VE::Vector3 p = t->get_position();
    for (size_t i = 0; i < 4; ++i) (*tempCorners)[i] = VE::Vector3::Add((*tempCorners)[i], p);
  }
  return tempCorners;
}

ManagedArrayOf<VE::Vector3>* UIPanel::GetSideCentresBody(VE::Transform* relativeTo) {
  if (clipMode == UIDrawCall::Clipping::None) return UIAnchoredRect::GetSideCentresBody(relativeTo);
  const float x0 = baseClipRegion.x + regionOffset.x - baseClipRegion.z * 0.5f,
              y0 = baseClipRegion.y + regionOffset.y - baseClipRegion.w * 0.5f;
  const float x1 = x0 + baseClipRegion.z, y1 = y0 + baseClipRegion.w;
  // The centres are stored as left, top, right, bottom. The edge helper in ApplyAnchorsBody reads
  // sides in that order, with 0 and 2 for x and 3 and 1 for y.
  const float mx = (x0 + x1) * 0.5f, my = (y0 + y1) * 0.5f;
  VE::Transform* t = GetCachedTransform();
  (*tempCorners)[0] = t->TransformPoint(VE::Vector3{x0, my, 0.0f});
  (*tempCorners)[1] = t->TransformPoint(VE::Vector3{mx, y1, 0.0f});
  (*tempCorners)[2] = t->TransformPoint(VE::Vector3{x1, my, 0.0f});
  (*tempCorners)[3] = t->TransformPoint(VE::Vector3{mx, y0, 0.0f});
  if (VE::Present(relativeTo))
    for (size_t i = 0; i < 4; ++i) (*tempCorners)[i] = relativeTo->InverseTransformPoint((*tempCorners)[i]);
  return tempCorners;
}

void UIPanel::SetRectBody(float x, float y, float width, float height) {
  int32_t w = VE::Mathf::FloorToInt(width + 0.5f), h = VE::Mathf::FloorToInt(height + 0.5f);
  // Clearing the lowest bit makes the size even, so that its half is whole: 301.2 becomes 301 and
  // then 300, 301.6 becomes 302. Sizes below 2, negative ones included, end up as 2.
  w = int32_t(uint32_t(w) & ~1u);
  h = int32_t(uint32_t(h) & ~1u);
  if (w < 2) w = 2;
  if (h < 2) h = 2;
  set_baseClipRegion(
      VE::Vector4{float(VE::Mathf::FloorToInt(x + 0.5f)), float(VE::Mathf::FloorToInt(y + 0.5f)), float(w), float(h)});
  if (!IsAnchored()) return;
  VE::Transform* parent = GetCachedTransform()->get_parent();
  if (HasTarget(leftAnchor)) leftAnchor->RebaseHorizontal(parent, x);
  if (HasTarget(rightAnchor)) rightAnchor->RebaseHorizontal(parent, x + width);
  if (HasTarget(bottomAnchor)) bottomAnchor->RebaseVertical(parent, y);
  if (HasTarget(topAnchor)) topAnchor->RebaseVertical(parent, y + height);
}

void UIPanel::ApplyAnchorsBody() {
  // An unclipped panel takes its size from the screen, so there is no region to fit.
  if (clipMode == UIDrawCall::Clipping::None) return;
  VE::Transform* t = GetCachedTransform();
  VE::Transform* parent = t->get_parent();
  const VE::Vector2 size = GetVisibleSize();
  const VE::Vector3 local = t->get_localPosition();
  auto lerp = [](float a, float b, float f) { return a * (1.0f - f) + b * f; };
  float left = baseClipRegion.x - size.x * 0.5f, right = baseClipRegion.x + size.x * 0.5f;
  float bottom = baseClipRegion.y - size.y * 0.5f, top = baseClipRegion.y + size.y * 0.5f;
  // Finds one edge in the parent's space. If the target has sides, it lies between two of them:
  // sides at 0 and 400 with relative 0.25 and absolute 10 give 110. Otherwise the target's
  // position plus the absolute offset is used. Without a target the current edge is returned.
  auto edge = [&](AnchorPoint* a, bool vertical, float current) {
    if (!HasTarget(a)) return current;
    ManagedArrayOf<VE::Vector3>* sides = a->GetSideCentres(parent);
    if (sides) {
      return vertical ? lerp((*sides)[3].y, (*sides)[1].y, a->relative) + float(a->absolute)
                      : lerp((*sides)[0].x, (*sides)[2].x, a->relative) + float(a->absolute);
    }
    VE::Vector3 q = a->target->get_position();
    if (VE::Present(parent)) q = parent->InverseTransformPoint(q);
    return (vertical ? q.y : q.x) + float(a->absolute);
  };
  left = edge(leftAnchor, false, left);
  right = edge(rightAnchor, false, right);
  bottom = edge(bottomAnchor, true, bottom);
  top = edge(topAnchor, true, top);
  // The region is stored relative to the panel and without the offset, so both are taken out
  // again. Edges at 100 and 500 with ox 50 give a centre of 250 and a width of 400.
  const float ox = local.x + regionOffset.x, oy = local.y + regionOffset.y;
  const float cx = ((left - ox) + (right - ox)) * 0.5f, cy = ((bottom - oy) + (top - oy)) * 0.5f;
  float w = right - left, h = top - bottom;
  // Keeps the size positive when anchors meet or cross, and no smaller than the soft edge.
  const float minW = std::max(2.0f, softEdge.x), minH = std::max(2.0f, softEdge.y);
  if (w < minW) w = minW;
  if (h < minH) h = minH;
  set_baseClipRegion(VE::Vector4{cx, cy, w, h});
}

VE::Vector3 UIPanel::ConstrainOffsetBody(VE::Vector2 min, VE::Vector2 max) {
  const VE::Vector4 r = get_finalClipRegion();
  VE::Vector2 areaMin{r.x - r.z * 0.5f, r.y - r.w * 0.5f}, areaMax{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
  // Leaves the soft border out of the usable area: 300 by 200 with an edge of 4 becomes 292 by
  // 192.
  if (softEdgeInset && clipMode == UIDrawCall::Clipping::SoftRect) {
    areaMin = VE::Vector2::Add(areaMin, softEdge);
    areaMax = VE::Vector2::Subtract(areaMax, softEdge);
  }
  const VE::Vector2 o = TarqMath::ConstrainRect(min, max, areaMin, areaMax);
  return VE::Vector3{o.x, o.y, 0.0f};
}

bool UIPanel::KeepTargetInsideClipArea(VE::Transform* target, bool immediate) {
  VE::Bounds bounds = TarqMath::CalculateRelativeBoundsOf(GetCachedTransform(), target);
  return KeepInsideClipArea(target, bounds, immediate);
}

// Moves the target so that its bounds, given in the panel's space, fit the clip area. Returns
// whether a move was needed. Bounds are updated for an immediate move; with a spring they still
// describe the old position.
bool UIPanel::KeepInsideClipArea(VE::Transform* target, VE::Bounds& bounds, bool immediate) {
  VE::Vector3 min = bounds.MinCorner(), max = bounds.MaxCorner();
  float s = 1.0f;
  UIRoot* root = GetRoot();
  // The area of an unclipped panel is in screen units, so the bounds are divided by the scale and
  // the offset is multiplied back. With a scale of 2, bounds from 100 to 600 are tested as 50 to
  // 300, and an offset of -20 becomes -40.
  if (clipMode == UIDrawCall::Clipping::None && VE::Present(root)) s = root->get_pixelScale();
  if (s != 1.0f) {
    min = VE::Vector3{min.x / s, min.y / s, min.z / s};
    max = VE::Vector3{max.x / s, max.y / s, max.z / s};
  }
  VE::Vector3 offset = ConstrainOffset(VE::Vector2{min.x, min.y}, VE::Vector2{max.x, max.y});
  offset = VE::Vector3{offset.x * s, offset.y * s, offset.z * s};
  if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z == 0.0f) return false;
  if (immediate) {
    target->set_localPosition(VE::Vector3::Add(target->get_localPosition(), offset));
    bounds.SetCenter(VE::Vector3::Add(bounds.Center(), offset));
    SpringPosition* spring = target->get_gameObject()->GetComponentGeneric<SpringPosition>();
    // A spring still running would pull the target away from the place just set.
    if (VE::Present(spring)) spring->set_enabled(false);
  } else {
    SpringPosition* spring =
        SpringPosition::Begin(target->get_gameObject(), VE::Vector3::Add(target->get_localPosition(), offset), 13.0f);
    // The goal was computed from the local position, so the spring has to work in local space.
    spring->useWorldSpace = false;
    spring->useUnscaledTime = true;
  }
  return true;
}

// --- Waking, enabling, disabling and the parent panel --------------------------------------------

void UIPanel::Awake() {
  UIAnchoredRect::Awake();
  // Only the older desktop device family of platforms 2, 5, 7 and 10 shifts by half a pixel;
  // this player is platform 8, so the device is never asked.
  const int32_t platform = VE::Application::get_platform();
  halfPixelShift = false;
  if (platform == 2 || platform == 5 || platform == 7 || platform == 10) {
    ManagedString* version = VE::SystemInfo::get_graphicsDeviceVersion();
    // The null test comes first, so a missing version text is not converted.
    halfPixelShift = version &&
                     RuntimeApi::StringToUTF8(version).find(Texts::kHalfPixelDeviceMarker) != std::string::npos &&
                     VE::SystemInfo::get_graphicsShaderLevel() < 40;
  }
}

void UIPanel::OnEnable() {
  rebuildPending = true;
  alphaFrame = -1;
  matrixFrame = -1;
  OnStarted();
  UIAnchoredRect::OnEnable();
  // Reset a second time, so that a matrix computed during the two calls before is not reused for
  // the rest of this frame.
  matrixFrame = -1;
}

void UIPanel::FindParentPanel() {
  VE::Transform* parent = GetCachedTransform()->get_parent();
  // The search starts at the parent's object; starting at its own, the panel would find itself.
  parentPanel = VE::Present(parent) ? TarqTools::FindComponentInParents<UIPanel*>(parent->get_gameObject()) : nullptr;
}

void UIPanel::OnAttachBody() {
  // A second entry in the list would have the panel updated twice and given two stretches of
  // render queues in one pass.
  for (UIPanel* p : *panelList)
    if (p == this) return;
  UIAnchoredRect::OnAttachBody();
  FindParentPanel();
  // A top panel seen by an event camera that picks with 3D physics gets a kinematic body, so
  // that its widgets' colliders move as one.
  if (!VE::Present(parentPanel) && !VE::Present(get_gameObject()->GetComponentGeneric<VE::Rigidbody>())) {
    VE::Camera* camera = TarqTools::FindCameraRenderingLayer(get_gameObject()->get_layer());
    UICamera* eventCamera = VE::Present(camera) ? camera->get_gameObject()->GetComponentGeneric<UICamera>() : nullptr;
    if (VE::Present(eventCamera) && (eventCamera->eventKind == UICamera::EventKind::World3D ||
                                     eventCamera->eventKind == UICamera::EventKind::Ui3D)) {
      VE::Rigidbody* body = get_gameObject()->AddComponentGeneric<VE::Rigidbody>();
      body->set_isKinematic(true);
      body->set_useGravity(false);
    }
  }
  rebuildPending = true;
  alphaFrame = -1;
  matrixFrame = -1;
  // Appended and then sorted, so that the list is in depth order for the next UpdateAllBody.
  panelList->Add(this);
  SortPanelList(panelList, [](UIPanel* a, UIPanel* b) { return ComparePanels(a, b); });
}

void UIPanel::RefreshParentBody() {
  UIAnchoredRect::RefreshParentBody();
  // The parent panel is looked up again because clipping counts and visibility tests climb through
  // parentPanel and would otherwise follow the old hierarchy.
  FindParentPanel();
}

void UIPanel::OnDisableBody() {
  for (int32_t i = 0; i < drawCallList->size; ++i) {
    UIDrawCall* dc = DrawCallAt(drawCallList, i);
    if (VE::Present(dc)) UIDrawCall::Release(dc);
  }
  drawCallList->Clear();
  // From here on the update pass no longer finds the panel; OnAttachBody puts it back.
  panelList->Remove(this);
  matrixFrame = -1;
  alphaFrame = -1;
  if (panelList->size == 0) {
    UIDrawCall::ReleaseEverything();
    // Lets a panel that is enabled later in this same frame still get its update.
    lastUpdateFrame = -1;
  }
  UIAnchoredRect::OnDisableBody();
}

}  // namespace Tarq
