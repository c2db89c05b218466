/*
 * Limits where UI graphics appear in two ways: by rectangles sent to renderers, and by stencil
 * values built into materials. On the rectangle path a graphic registers with its nearest
 * Rect2DMask, which intersects its own rectangle with those of the masks above it and hands the
 * result to its targets for clipping and culling. On the stencil path Mask and UIMaskableGraphic
 * count the active masks above them and swap their base material for one acquired from
 * UIStencilMaterialCache. Enabling or disabling either kind of mask notifies the components below
 * it, because graphics cache their parent mask and their stencil depth.
 */
#include "Managed/UI/Graphics/UIMasking.h"

#include <algorithm>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
using MaskComponentList = System::Collections::Generic::List<VeltoEngine::Component*>;

ManagedObject* AsManaged(void* any) { return reinterpret_cast<ManagedObject*>(any); }

/// The components of `Kind` on the object and its ancestors (active objects only), nearest first.
template <class Kind>
void CollectInParents(VeltoEngine::Component* from, System::Collections::Generic::List<Kind*>* list) {
  // The list may still hold results of an earlier search, as m_Clippers does, so old entries go
  // first.
  list->Clear();
  from->get_gameObject()->GetComponentsInParentIntoListGeneric<Kind>(false, AsManaged(list));
}

/// The components on the object and below (active objects only), into `list`.
void CollectInChildren(VeltoEngine::Component* from, MaskComponentList* list) {
  list->Clear();
  from->get_gameObject()->GetComponentsInChildrenIntoListGeneric<VeltoEngine::Component>(false, AsManaged(list));
}

constexpr VeltoEngine::Rect kNoRect{0.0f, 0.0f, 0.0f, 0.0f};
// The comparison is exact on purpose of change detection: the smallest difference counts as a new
// rectangle, and a NaN never equals itself, so it counts as changed too.
bool SameRect(const VeltoEngine::Rect& a, const VeltoEngine::Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

// --- rectangles ----------------------------------------------------------------------------------

VeltoEngine::Rect UIClipping::IntersectRects(VeltoEngine::Rect a, VeltoEngine::Rect b) {
  // Example: (0, 0, 10, 10) and (6, 4, 10, 10) give xMin 6, xMax 10, yMin 4, yMax 10, hence (6, 4,
  // 4, 6).
  const float xMin = std::max(a.x, b.x);
  const float xMax = std::min(a.x + a.width, b.x + b.width);
  const float yMin = std::max(a.y, b.y);
  const float yMax = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch pass this test and keep their position with a zero size: (0, 0,
  // 5, 5) and (5, 0, 5, 5) give (5, 0, 0, 5). Those that lie apart give the zero rectangle.
  if (xMax >= xMin && yMax >= yMin) return VeltoEngine::Rect{xMin, yMin, xMax - xMin, yMax - yMin};
  return VeltoEngine::Rect{0.0f, 0.0f, 0.0f, 0.0f};
}

// Reports an empty result through validRect, since the zero rectangle alone could be mistaken for
// a clip area. A null or empty list is invalid as well, and CullBody hides a graphic whenever it
// receives an invalid rectangle.
VeltoEngine::Rect UIClipping::FindCombinedClipRect(System::Collections::Generic::List<Rect2DMask*>* rectMaskParents,
                                                   bool& validRect) {
  validRect = false;
  if (!rectMaskParents || rectMaskParents->get_Count() == 0) return kNoRect;
  // Seeding with the first mask keeps a zero rectangle from wiping out the intersection; the first
  // pass merely intersects that mask with itself.
  VeltoEngine::Rect combined = rectMaskParents->get_Item(0)->get_canvasRect();
  for (int32_t i = 0; i < rectMaskParents->get_Count(); ++i)
    combined = IntersectRects(combined, rectMaskParents->get_Item(i)->get_canvasRect());
  // Written as negated comparisons so that a NaN size is rejected along with zero and negative
  // ones.
  if (!(combined.width > 0.0f) || !(combined.height > 0.0f)) return kNoRect;
  validRect = true;
  const float x0 = combined.x, y0 = combined.y;
  const float x1 = combined.x + combined.width, y1 = combined.y + combined.height;
  return VeltoEngine::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Takes corners 0 and 2 as opposite ends, so the size is their difference in the canvas's local
// space. Without a canvas the corners stay in world space. Both corner arrays are scratch storage
// that the next call overwrites.
VeltoEngine::Rect UICanvasRectProjector::GetCanvasRect(VeltoEngine::RectTransform* t, VeltoEngine::Canvas* c) {
  t->FillWorldCorners(m_WorldCorners);
  VeltoEngine::Vector3* world = m_WorldCorners->Data();
  VeltoEngine::Vector3* local = m_CanvasCorners->Data();
  VeltoEngine::Transform* space = Present(c) ? c->get_transform() : nullptr;
  for (int32_t i = 0; i < 4; ++i) local[i] = space ? space->InverseTransformPoint(world[i]) : world[i];
  return VeltoEngine::Rect{local[0].x, local[0].y, local[2].x - local[0].x, local[2].y - local[0].y};
}

// --- mask helpers --------------------------------------------------------------------------------

VeltoEngine::Transform* UIMaskHelpers::FindRootSortOverrideCanvas(VeltoEngine::Transform* start) {
  auto* canvases = UIListPool<VeltoEngine::Canvas*>::Get();
  CollectInParents<VeltoEngine::Canvas>(start, canvases);
  VeltoEngine::Canvas* found = nullptr;
  for (int32_t i = 0; i < canvases->get_Count(); ++i) {
    // Assigned before the test, so when no canvas overrides sorting the loop ends with the last
    // one, the outermost. With no canvas at all the result is null.
    found = canvases->get_Item(i);
    if (found->get_overrideSorting()) break;
  }
  UIListPool<VeltoEngine::Canvas*>::Release(canvases);
  return found ? found->get_transform() : nullptr;
}

// Counts ancestors that mask, starting at the parent, so a Mask on the object itself does not add
// to its own depth. An object below two nested masks gets 2. A null stopAfter lets the walk run to
// the top of the hierarchy.
int32_t UIMaskHelpers::GetStencilDepth(VeltoEngine::Transform* transform, VeltoEngine::Transform* stopAfter) {
  if (transform == stopAfter) return 0;
  int32_t depth = 0;
  auto* masks = UIListPool<Mask*>::Get();
  for (VeltoEngine::Transform* t = transform->get_parent(); t; t = t->get_parent()) {
    masks->Clear();
    t->GetComponentsIntoListGeneric<Mask>(AsManaged(masks));
    for (int32_t i = 0; i < masks->get_Count(); ++i) {
      Mask* mask = masks->get_Item(i);
      // A mask counts only while its graphic is active too; without a graphic,
      // Mask::ModifyMaterialBody returns the base material and sets up no stencil.
      if (Present(mask) && mask->IsActive() && Present(mask->get_graphic()) && mask->get_graphic()->IsActive()) {
        ++depth;
        // One object adds at most one level, however many masks it carries.
        break;
      }
    }
    // Tested after counting, so a mask on the stopAfter object itself is included.
    if (t == stopAfter) break;
  }
  UIListPool<Mask*>::Release(masks);
  return depth;
}

void UIMaskHelpers::NotifyStencilStateChanged(VeltoEngine::Component* mask) {
  MaskComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  CollectInChildren(mask, components);
  VeltoEngine::GameObject* own = mask->get_gameObject();
  for (int32_t i = 0; i < components->get_Count(); ++i) {
    VeltoEngine::Component* c = components->get_Item(i);
    // The mask's own object is skipped because GetStencilDepth starts at the parent: its depth
    // does not change when its own mask does.
    if (!Present(c) || c->get_gameObject() == own) continue;
    if (auto* maskable = ManagedCast<IUIMaskable>(AsManaged(c))) maskable->RecalculateMasking();
  }
  UIListPool<VeltoEngine::Component*>::Release(components);
}

// Unlike the stencil notification, this one includes the mask's own object, because the search in
// GetRectMaskForClippable begins at the graphic itself and can find a mask there.
void UIMaskHelpers::NotifyClipStateChanged(VeltoEngine::Component* mask) {
  MaskComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  CollectInChildren(mask, components);
  for (int32_t i = 0; i < components->get_Count(); ++i)
    if (auto* clippable = ManagedCast<IUIClippable>(AsManaged(components->get_Item(i))))
      clippable->RecalculateClipping();
  UIListPool<VeltoEngine::Component*>::Release(components);
}

Rect2DMask* UIMaskHelpers::GetRectMaskForClippable(IUIClippable* clippable) {
  auto* masks = UIListPool<Rect2DMask*>::Get();
  CollectInParents<Rect2DMask>(clippable->get_rectTransform(), masks);
  // Results come nearest first, so index 0 is the innermost mask. The pointer is read out before
  // the list returns to the pool.
  Rect2DMask* nearest = masks->get_Count() > 0 ? masks->get_Item(0) : nullptr;
  UIListPool<Rect2DMask*>::Release(masks);
  return nearest;
}

// The search starts at the clipper, so its own rectangle takes part in the intersection together
// with those above it.
void UIMaskHelpers::GetRectMasksForClip(Rect2DMask* clipper, System::Collections::Generic::List<Rect2DMask*>* masks) {
  CollectInParents<Rect2DMask>(clipper, masks);
}

// --- rectangular mask ----------------------------------------------------------------------------

void Rect2DMask::Ctor() {
  m_VertexClipper = RuntimeApi::New<UICanvasRectProjector>();
  m_ClipTargets = RuntimeApi::New<System::Collections::Generic::List<IUIClippable*>>();
  m_Clippers = RuntimeApi::New<System::Collections::Generic::List<Rect2DMask*>>();
}

VeltoEngine::RectTransform* Rect2DMask::get_rectTransform() {
  if (!m_RectTransform) m_RectTransform = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_RectTransform;
}

VeltoEngine::Rect Rect2DMask::get_canvasRect() {
  auto* canvases = UIListPool<VeltoEngine::Canvas*>::Get();
  CollectInParents<VeltoEngine::Canvas>(this, canvases);
  // The last entry is the outermost canvas. Measuring every mask in that one space makes the
  // rectangles of nested masks comparable in FindCombinedClipRect.
  VeltoEngine::Canvas* outermost = canvases->get_Count() > 0 ? canvases->get_Item(canvases->get_Count() - 1) : nullptr;
  UIListPool<VeltoEngine::Canvas*>::Release(canvases);
  return m_VertexClipper->GetCanvasRect(get_rectTransform(), outermost);
}

void Rect2DMask::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  // OnDisableBody emptied m_Clippers, so the next PerformClippingBody has to collect it again.
  m_ShouldRecalculateClipRects = true;
  UIClipperRegistry::Register(reinterpret_cast<IUIClipper*>(this));
  UIMaskHelpers::NotifyClipStateChanged(this);
}

void Rect2DMask::OnDisableBody() {
  UIComponentBase::OnDisableBody();
  // Dropping the targets does not reset their renderers. That happens in RemoveClippable, which
  // UpdateClipParent calls when a graphic leaves its old mask.
  m_ClipTargets->Clear();
  m_Clippers->Clear();
  UIClipperRegistry::Unregister(reinterpret_cast<IUIClipper*>(this));
  UIMaskHelpers::NotifyClipStateChanged(this);
}

void Rect2DMask::OnTransformParentChangedBody() {
  UIComponentBase::OnTransformParentChangedBody();
  m_ShouldRecalculateClipRects = true;
}

void Rect2DMask::OnCanvasHierarchyChangedBody() {
  UIComponentBase::OnCanvasHierarchyChangedBody();
  m_ShouldRecalculateClipRects = true;
}

bool Rect2DMask::IsValidRaycastPoint(VeltoEngine::Vector2 sp, VeltoEngine::Camera* eventCamera) {
  // A disabled mask lets every point through instead of blocking input.
  if (!get_isActiveAndEnabled()) return true;
  return VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void Rect2DMask::PerformClippingBody() {
  // The walk up the hierarchy is repeated only after the flag was set by enabling, reparenting or
  // a canvas change; the rectangles themselves are read afresh on each call.
  if (m_ShouldRecalculateClipRects) {
    UIMaskHelpers::GetRectMasksForClip(this, m_Clippers);
    m_ShouldRecalculateClipRects = false;
  }
  bool validRect = false;
  const VeltoEngine::Rect clipRect = UIClipping::FindCombinedClipRect(m_Clippers, validRect);
  // Unchanged rectangles are not sent again: the targets already hold them (a target that
  // joins or leaves forces one send).
  if (!SameRect(clipRect, m_LastClipRectCanvasSpace) || validRect != m_LastValidClipRect || m_ForceClip) {
    for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
      m_ClipTargets->get_Item(i)->SetClipRect(clipRect, validRect);
    m_LastClipRectCanvasSpace = clipRect;
    m_LastValidClipRect = validRect;
    m_ForceClip = false;
  }
  // Culling runs even when the rectangle stayed the same, because a target may have moved.
  // UIMaskableGraphic::CullBody returns early when neither has changed.
  for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
    m_ClipTargets->get_Item(i)->Cull(m_LastClipRectCanvasSpace, m_LastValidClipRect);
}

void Rect2DMask::AddClippable(IUIClippable* clippable) {
  if (!clippable) return;
  // UpdateClipParent adds a graphic again even if its parent mask is the same, so duplicates must
  // be filtered here.
  if (!m_ClipTargets->Contains(clippable)) m_ClipTargets->Add(clippable);
  // Makes the next pass send the rectangle even if it is unchanged, since a newcomer has not
  // received it yet.
  m_ForceClip = true;
}

void Rect2DMask::RemoveClippable(IUIClippable* clippable) {
  if (!clippable) return;
  // Clipping is switched off right away, as this mask sends nothing more to a target it no longer
  // lists.
  clippable->SetClipRect(kNoRect, false);
  m_ClipTargets->Remove(clippable);
  m_ForceClip = true;
}

// --- stencil mask --------------------------------------------------------------------------------

void Mask::set_showMaskGraphic(bool value) {
  if (m_ShowMaskGraphic == value) return;
  m_ShowMaskGraphic = value;
  if (Present(get_graphic())) get_graphic()->MarkMaterialDirty();
}

void Mask::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  if (UIGraphic* g = get_graphic(); Present(g)) {
    g->get_canvasRenderer()->set_hasPopInstruction(true);
    g->MarkMaterialDirty();
  }
  // Graphics below cache their stencil depth, which this mask has just changed.
  UIMaskHelpers::NotifyStencilStateChanged(this);
}

void Mask::OnDisableBody() {
  UIComponentBase::OnDisableBody();
  if (UIGraphic* g = get_graphic(); Present(g)) {
    g->MarkMaterialDirty();
    g->get_canvasRenderer()->set_hasPopInstruction(false);
    g->get_canvasRenderer()->set_popMaterialCount(0);
  }
  // Both materials were acquired in ModifyMaterialBody and are held by this mask. Clearing the
  // fields keeps a later call from releasing the same material twice.
  UIStencilMaterialCache::Release(m_MaskMaterial);
  m_MaskMaterial = nullptr;
  UIStencilMaterialCache::Release(m_UnmaskMaterial);
  m_UnmaskMaterial = nullptr;
  UIMaskHelpers::NotifyStencilStateChanged(this);
}

bool Mask::IsValidRaycastPointBody(VeltoEngine::Vector2 sp, VeltoEngine::Camera* eventCamera) {
  if (!get_isActiveAndEnabled()) return true;
  return VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

// Builds a pair of materials from the stencil depth: the returned one draws the mask, the other
// goes to the renderer as its pop material. Without a graphic, or while disabled, the base
// material passes through.
VeltoEngine::Material* Mask::ModifyMaterialBody(VeltoEngine::Material* baseMaterial) {
  UIGraphic* g = get_graphic();
  if (!Present(g) || !get_isActiveAndEnabled()) return baseMaterial;
  VeltoEngine::Transform* root = UIMaskHelpers::FindRootSortOverrideCanvas(get_transform());
  const int32_t depth = UIMaskHelpers::GetStencilDepth(get_transform(), root);
  // Depth 7 uses bit 128 and the combined value 255, the most an eight-bit stencil can hold; depth
  // 8 would need 256.
  if (depth >= 8) {
    VeltoEngine::Debug::LogErrorWithContext(MakeManagedString(kTooDeepMessage), get_gameObject());
    return baseMaterial;
  }
  // Each level owns one bit, and the lower bits belong to the masks outside it. At depth 2, bit is
  // 4, bit - 1 is 3 and the combined value is 7, which is also what a graphic at depth 3 computes
  // for itself.
  const int32_t bit = 1 << depth;
  const int32_t colorMask = m_ShowMaskGraphic ? 15 : 0;
  VeltoEngine::Material* mask = nullptr;
  VeltoEngine::Material* unmask = nullptr;
  // The outermost mask has no lower bits to respect, as bit - 1 would be 0.
  if (depth == 0) {
    mask = UIStencilMaterialCache::AcquireFullMasks(baseMaterial, 1, 2, 8, colorMask);
    unmask = UIStencilMaterialCache::AcquireFullMasks(baseMaterial, 1, 1, 8, 0);
  } else {
    mask = UIStencilMaterialCache::Acquire(baseMaterial, bit | (bit - 1), 2, 3, colorMask, bit - 1, bit | (bit - 1));
    g->get_canvasRenderer()->set_hasPopInstruction(true);
    unmask = UIStencilMaterialCache::Acquire(baseMaterial, bit - 1, 2, 3, 0, bit - 1, bit | (bit - 1));
  }
  // The new materials are acquired before the old ones are released, so an entry shared by both
  // stays held throughout.
  UIStencilMaterialCache::Release(m_MaskMaterial);
  m_MaskMaterial = mask;
  UIStencilMaterialCache::Release(m_UnmaskMaterial);
  m_UnmaskMaterial = unmask;
  g->get_canvasRenderer()->set_popMaterialCount(1);
  g->get_canvasRenderer()->SetPopMaterial(m_UnmaskMaterial, 0);
  return m_MaskMaterial;
}

// --- maskable graphic ----------------------------------------------------------------------------

void UIMaskableGraphic::set_maskable(bool value) {
  if (value == m_Maskable) return;
  m_Maskable = value;
  m_ShouldRecalculateStencil = true;
  MarkMaterialDirty();
}

VeltoEngine::Material* UIMaskableGraphic::ModifyMaterialBody(VeltoEngine::Material* baseMaterial) {
  if (m_ShouldRecalculateStencil) {
    VeltoEngine::Transform* root = UIMaskHelpers::FindRootSortOverrideCanvas(get_transform());
    // A graphic that is not maskable gets depth 0 and therefore keeps its base material.
    m_StencilValue = m_Maskable ? UIMaskHelpers::GetStencilDepth(get_transform(), root) : 0;
    m_ShouldRecalculateStencil = false;
  }
  // A graphic sharing its object with a Mask is left out, because that Mask supplies the stencil
  // material. Otherwise each enclosing mask adds one bit: depth 2 gives (1 << 2) - 1 = 3.
  if (m_StencilValue > 0 && !Present(GetComponentGeneric<Mask>())) {
    const int32_t bits = (1 << m_StencilValue) - 1;
    VeltoEngine::Material* masked = UIStencilMaterialCache::Acquire(baseMaterial, bits, 0, 3, 15, bits, 0);
    UIStencilMaterialCache::Release(m_MaskMaterial);
    m_MaskMaterial = masked;
    return m_MaskMaterial;
  }
  return baseMaterial;
}

VeltoEngine::Rect UIMaskableGraphic::get_canvasRect() {
  // The corners are converted in place, so m_Corners holds canvas space afterwards, or world space
  // if there is no canvas.
  get_rectTransform()->FillWorldCorners(m_Corners);
  VeltoEngine::Vector3* corners = m_Corners->Data();
  if (VeltoEngine::Canvas* c = get_canvas(); Present(c)) {
    VeltoEngine::Transform* space = c->get_transform();
    for (int32_t i = 0; i < 4; ++i) corners[i] = space->InverseTransformPoint(corners[i]);
  }
  return VeltoEngine::Rect{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
}

void UIMaskableGraphic::CullBody(VeltoEngine::Rect clipRect, bool validRect) {
  // Re-tested when the graphic moved, and also when the rectangle or its validity changed.
  const bool inputChanged = !m_HasCullInput || !SameRect(clipRect, m_LastCullRect) || validRect != m_LastCullValid;
  // m_HasCullInput is false before the first call and after leaving a mask, which forces a test
  // even if the renderer has not moved.
  if (!get_canvasRenderer()->get_hasMoved() && !inputChanged) return;
  m_HasCullInput = true;
  m_LastCullRect = clipRect;
  m_LastCullValid = validRect;
  // An invalid rectangle means no visible area remains, so the graphic is culled without computing
  // its own rectangle.
  const bool cull = !validRect || !clipRect.OverlapsNormalizing(get_canvasRect(), true);
  UpdateCull(cull);
}

void UIMaskableGraphic::UpdateCull(bool cull) {
  VeltoEngine::CanvasRenderer* renderer = get_canvasRenderer();
  const bool changed = renderer->get_cull() != cull;
  // Set before the callback, so listeners that read the renderer already see the new state.
  renderer->set_cull(cull);
  if (changed) {
    m_OnCullStateChanged->Invoke(cull);
    MarkVerticesDirty();
  }
}

// An invalid rectangle only turns clipping off here; hiding the graphic is left to CullBody.
void UIMaskableGraphic::SetClipRectBody(VeltoEngine::Rect clipRect, bool validRect) {
  if (validRect)
    get_canvasRenderer()->EnableRectClipping(clipRect);
  else
    get_canvasRenderer()->DisableRectClipping();
}

void UIMaskableGraphic::UpdateClipParent() {
  // A graphic that is inactive or not maskable gets no parent, so the same method also detaches
  // it.
  Rect2DMask* newParent = m_Maskable && IsActive()
                              ? UIMaskHelpers::GetRectMaskForClippable(reinterpret_cast<IUIClippable*>(this))
                              : nullptr;
  // No mask will update the graphic after it leaves, so its culling is undone here and its stored
  // cull input forgotten.
  if (newParent != m_ParentMask && m_ParentMask) {
    m_ParentMask->RemoveClippable(reinterpret_cast<IUIClippable*>(this));
    UpdateCull(false);
    m_HasCullInput = false;
  }
  // Also runs for an unchanged parent: a Rect2DMask clears its targets when disabled, and this is
  // how a graphic gets back on the list.
  if (newParent) newParent->AddClippable(reinterpret_cast<IUIClippable*>(this));
  m_ParentMask = newParent;
}

void UIMaskableGraphic::OnEnableBody() {
  UIGraphic::OnEnableBody();
  // Reparenting is ignored while the graphic is disabled, so the cached depth may be out of date
  // by now.
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  MarkMaterialDirty();
  // GetStencilDepth ignores a mask whose graphic is inactive, so toggling this graphic changes the
  // depth of everything below.
  if (Present(GetComponentGeneric<Mask>())) UIMaskHelpers::NotifyStencilStateChanged(this);
}

void UIMaskableGraphic::OnDisableBody() {
  UIGraphic::OnDisableBody();
  m_ShouldRecalculateStencil = true;
  MarkMaterialDirty();
  UpdateClipParent();
  UIStencilMaterialCache::Release(m_MaskMaterial);
  m_MaskMaterial = nullptr;
  if (Present(GetComponentGeneric<Mask>())) UIMaskHelpers::NotifyStencilStateChanged(this);
}

void UIMaskableGraphic::OnTransformParentChangedBody() {
  UIGraphic::OnTransformParentChangedBody();
  // A disabled graphic can skip this, as OnEnableBody repeats the same steps.
  if (!get_isActiveAndEnabled()) return;
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  MarkMaterialDirty();
}

void UIMaskableGraphic::OnCanvasHierarchyChangedBody() {
  UIGraphic::OnCanvasHierarchyChangedBody();
  if (!get_isActiveAndEnabled()) return;
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  MarkMaterialDirty();
}

}  // namespace VeltoEngine::UI
