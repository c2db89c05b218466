// Sections: helpers and construction; cached rects; bounds and offsets; normalized positions;
// scroll bars; layout; engine messages; pointer events.

#include "Managed/UI/Widgets/ScrollRect.h"

#include <cmath>
#include <limits>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

// --- helpers and construction --------------------------------------------------------------------

namespace {
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

// Axis 0 selects x and any other value selects y, so code written once can serve both directions.
// The Ref variants hand back the component itself, for writing in place.
float Axis(const Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float& AxisRef(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float Axis3(const Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float& Axis3Ref(Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

bool VectorsDiffer(Vector2 a, Vector2 b) { return Vector2::OperatorNotEqual(a, b); }
bool IsZero(Vector2 v) { return !VectorsDiffer(v, Vector2{0.0f, 0.0f}); }

Vector2 Vec2(Vector3 v) { return Vector2{v.x, v.y}; }

/// A box of the centre and the size (not the extents).
VeltoEngine::Bounds BoxOf(Vector3 center, Vector3 size) {
  VeltoEngine::Bounds bounds{};
  bounds.Ctor(center, size);
  return bounds;
}

/// A rect's own box, z extent 0.
VeltoEngine::Bounds BoxOfRect(const VeltoEngine::Rect& r) {
  // The rect's x and y are its low corner, so half the size is added to reach the centre: x = -50
  // with width 100 gives centre 0.
  return BoxOf(Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f}, Vector3{r.width, r.height, 0.0f});
}

// Registering and unregistering both go through this one cast, so the update queue sees the same
// pointer each time.
IUICanvasElement* AsElement(ScrollRect* scroll) { return reinterpret_cast<IUICanvasElement*>(scroll); }

bool LeftButton(VeltoEngine::EventSystems::UIPointerEventData* data) {
  return data->button == VeltoEngine::EventSystems::UIPointerButton::Left;
}
}  // namespace

void ScrollRect::Ctor() {
  m_Horizontal = true;
  m_Vertical = true;
  m_MovementType = UIMovementType::Elastic;
  m_Elasticity = 0.1f;
  m_Inertia = true;
  m_DecelerationRate = 0.135f;
  m_ScrollSensitivity = 1.0f;
  m_OnValueChanged = RuntimeApi::New<UIScrollRectEvent>();
  // GetContentBounds reads exactly four corners from this buffer, which is allocated once here and
  // reused on each call.
  m_CornerBuffer = ManagedArrayOf<Vector3>::New(4);
  // Both delegates are kept in fields because RemoveListener has to be given the same object that
  // AddListener received. A fresh lambda at each call site could not be matched up again.
  m_HorizontalListener = System::MakeCallableDelegate<VeltoEngine::EventActionOf<float>>(
      [this](float value) { SetHorizontalNormalizedPosition(value); });
  m_VerticalListener = System::MakeCallableDelegate<VeltoEngine::EventActionOf<float>>(
      [this](float value) { SetVerticalNormalizedPosition(value); });
}

// --- cached rects --------------------------------------------------------------------------------

VeltoEngine::RectTransform* ScrollRect::get_viewRect() {
  // The assigned viewport wins, and without one the object's own transform serves as the view.
  // Once the cache is filled, m_Viewport is no longer consulted.
  if (!m_ViewRectCache) m_ViewRectCache = m_Viewport;
  if (!m_ViewRectCache)
    m_ViewRectCache = ManagedCastChecked<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(get_transform()));
  return m_ViewRectCache;
}

VeltoEngine::RectTransform* ScrollRect::get_rectTransform() {
  if (!m_RectCache) m_RectCache = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_RectCache;
}

// A scroll rect without content reports itself inactive, whatever the base class says.
bool ScrollRect::IsActiveBody() { return UIComponentBase::IsActiveBody() && m_Content != nullptr; }

// --- bounds and offsets --------------------------------------------------------------------------

VeltoEngine::Bounds ScrollRect::GetContentBounds() {
  if (!m_Content) return VeltoEngine::Bounds{};
  // The corners arrive in world space and are converted to the view's local space below, so that
  // content and view boxes can be compared directly even though they belong to different
  // transforms.
  m_Content->FillWorldCorners(m_CornerBuffer);
  VeltoEngine::Matrix4x4 toLocal = get_viewRect()->get_worldToLocalMatrix();
  // Starting from inverted extremes makes the first corner replace both min and max.
  constexpr float kBig = std::numeric_limits<float>::max();
  Vector3 min{kBig, kBig, kBig};
  Vector3 max{-kBig, -kBig, -kBig};
  for (size_t j = 0; j < 4; ++j) {
    const Vector3 p = toLocal.TransformPointAffine((*m_CornerBuffer)[j]);
    min = Vector3::Min(p, min);
    max = Vector3::Max(p, max);
  }
  // A zero-sized box at min, grown to take in max, spans the two. Corners running from (-50, -200)
  // to (50, 100) give centre (0, -50) and size (100, 300).
  VeltoEngine::Bounds bounds = BoxOf(min, Vector3{0.0f, 0.0f, 0.0f});
  bounds.GrowToPoint(max);
  return bounds;
}

void ScrollRect::UpdateBounds() {
  // Measures both boxes in view space, then pads content that is smaller than the view up to the
  // view's size. CalculateOffset relies on that padding: with content at least as large as the
  // view, a correction for one edge cannot expose the opposite one.
  m_ViewBounds = BoxOfRect(get_viewRect()->get_rect());
  m_ContentBounds = GetContentBounds();
  if (!m_Content) return;
  Vector3 size = m_ContentBounds.Size();
  Vector3 center = m_ContentBounds.Center();
  const Vector3 viewSize = m_ViewBounds.Size();
  const Vector3 excess = Vector3::Subtract(viewSize, size);
  const Vector2 pivot = m_Content->get_pivot();
  if (excess.x > 0.0f) {
    // The padding grows away from the pivot, so the pivot's side stays put. For a view 300 high
    // and content spanning 200 to 300 with pivot.y = 1, the excess is 200, the centre moves from
    // 250 to 150 and the box becomes 0 to 300, with its top edge unchanged.
    center.x -= excess.x * (pivot.x - 0.5f);
    size.x = viewSize.x;
  }
  if (excess.y > 0.0f) {
    center.y -= excess.y * (pivot.y - 0.5f);
    size.y = viewSize.y;
  }
  m_ContentBounds.SetSize(size);
  m_ContentBounds.SetCenter(center);
}

// Returns the correction that would bring the content back over the view after a move by delta;
// zero means no gap opens. It works on copies of the corners and moves nothing. It reads the
// cached bounds, so these must be current, and delta must be relative to the content's present
// position.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) {
  Vector2 offset{0.0f, 0.0f};
  if (m_MovementType == UIMovementType::Unrestricted) return offset;
  Vector2 min = Vec2(m_ContentBounds.MinCorner());
  Vector2 max = Vec2(m_ContentBounds.MaxCorner());
  const Vector3 viewMin = m_ViewBounds.MinCorner();
  const Vector3 viewMax = m_ViewBounds.MaxCorner();
  if (m_Horizontal) {
    min.x += delta.x;
    // With the view at 0 to 100 and content at -20 to 180, a delta of 30 puts the left edge at 10,
    // so the offset is -10. A locked axis is skipped and keeps a zero offset.
    if (min.x > viewMin.x) {
      offset.x = viewMin.x - min.x;
    } else {
      max.x += delta.x;
      if (max.x < viewMax.x) offset.x = viewMax.x - max.x;
    }
  }
  if (m_Vertical) {
    max.y += delta.y;
    if (max.y < viewMax.y) {
      offset.y = viewMax.y - max.y;
    } else {
      min.y += delta.y;
      if (min.y > viewMin.y) offset.y = viewMin.y - min.y;
    }
  }
  return offset;
}

// Turns an overshoot into a shorter visible stretch that grows ever more slowly and stays below
// viewSize. With a view of 100, an overshoot of 100 gives (1 - 1/1.55) * 100, about 35.5. The sign
// follows the input, and zero stays zero. viewSize is a divisor, so it must not be zero.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
  const float sign = overStretching >= 0.0f ? 1.0f : -1.0f;
  return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

// The one place where locked axes are enforced for anchored moves: callers may pass any position,
// and the disabled component is replaced by the current one.
void ScrollRect::SetContentAnchoredPositionBody(Vector2 position) {
  const Vector2 current = m_Content->get_anchoredPosition();
  if (!m_Horizontal) position.x = current.x;
  if (!m_Vertical) position.y = current.y;
  if (VectorsDiffer(position, current)) {
    m_Content->set_anchoredPosition(position);
    // The content box is measured from the transform, so it is stale as soon as the position
    // changes.
    UpdateBounds();
  }
}

// Takes the snapshot that LateUpdateBody compares against to detect change and to measure drag
// speed. It copies the cached bounds as they stand, so refresh them first.
void ScrollRect::UpdatePrevData() {
  m_PrevContentPosition = m_Content ? m_Content->get_anchoredPosition() : Vector2{0.0f, 0.0f};
  m_PrevViewBounds = m_ViewBounds;
  m_PrevContentBounds = m_ContentBounds;
}

void ScrollRect::EnsureLayoutHasRebuilt() {
  // Before the first completed rebuild the sizes may not be laid out yet, so the canvas callbacks
  // are run at once. The second test keeps this from re-entering a layout rebuild already in
  // progress.
  if (!m_LayoutRebuiltOnce && !UICanvasUpdateQueue::IsRebuildingLayout()) VeltoEngine::Canvas::RunWillRenderCallbacks();
}

// --- normalized positions ------------------------------------------------------------------------

float ScrollRect::get_horizontalNormalizedPosition() {
  UpdateBounds();
  const Vector3 contentSize = m_ContentBounds.Size();
  const Vector3 viewSize = m_ViewBounds.Size();
  // When the content fits, the division below would have a zero or negative divisor, so the answer
  // is simply one end or the other.
  if (contentSize.x <= viewSize.x) return m_ViewBounds.MinCorner().x > m_ContentBounds.MinCorner().x ? 1.0f : 0.0f;
  // The hidden length left of the view, as a share of all hidden length. A view at 0 to 100 over
  // content at -50 to 250 gives 50 / 200 = 0.25. The result is not clamped, so stretched content
  // can read below 0 or above 1.
  return (m_ViewBounds.MinCorner().x - m_ContentBounds.MinCorner().x) / (contentSize.x - viewSize.x);
}

// Same calculation on y, where 0 means the bottom edges meet and 1 means the top edges meet.
float ScrollRect::get_verticalNormalizedPosition() {
  UpdateBounds();
  const Vector3 contentSize = m_ContentBounds.Size();
  const Vector3 viewSize = m_ViewBounds.Size();
  if (contentSize.y <= viewSize.y) return m_ViewBounds.MinCorner().y > m_ContentBounds.MinCorner().y ? 1.0f : 0.0f;
  return (m_ViewBounds.MinCorner().y - m_ContentBounds.MinCorner().y) / (contentSize.y - viewSize.y);
}

void ScrollRect::SetNormalizedPosition(float value, int32_t axis) {
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  if (!m_Content) return;
  // Inverse of the getters. With the view at 0 to 100, content at -50 to 250 and value 0.75,
  // hidden is 200, the content's low edge should lie at -150, and the local position therefore
  // moves by -100. Content padded to the view's size has hidden = 0, so then value has no effect
  // on the target.
  const float hidden = Axis3(m_ContentBounds.Size(), axis) - Axis3(m_ViewBounds.Size(), axis);
  const float contentMinTarget = Axis3(m_ViewBounds.MinCorner(), axis) - value * hidden;
  Vector3 local = m_Content->get_localPosition();
  const float newLocal = Axis3(local, axis) + contentMinTarget - Axis3(m_ContentBounds.MinCorner(), axis);
  // Requests within 0.01 of the present place change neither position nor velocity. If a bar's
  // listener hands back the value UpdateScrollbars has just written, the glide therefore goes on.
  // A real jump stops the glide on that axis only.
  if (std::fabs(Axis3(local, axis) - newLocal) > 0.01f) {
    Axis3Ref(local, axis) = newLocal;
    m_Content->set_localPosition(local);
    AxisRef(m_Velocity, axis) = 0.0f;
    UpdateBounds();
  }
}

// --- scroll bars ---------------------------------------------------------------------------------

bool ScrollRect::get_hScrollingNeeded() {
  // Outside play mode the bars always count as needed.
  if (!VeltoEngine::Application::get_isPlaying()) return true;
  // The 0.01 of slack keeps rounding in the measured sizes from making a bar appear for content
  // that just fits.
  return m_ContentBounds.Size().x > m_ViewBounds.Size().x + 0.01f;
}

bool ScrollRect::get_vScrollingNeeded() {
  if (!VeltoEngine::Application::get_isPlaying()) return true;
  return m_ContentBounds.Size().y > m_ViewBounds.Size().y + 0.01f;
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* value) {
  // The old bar must lose the listener before the field is overwritten, or it would go on driving
  // this content.
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar))
    m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(m_HorizontalListener);
  m_HorizontalScrollbar = value;
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar))
    m_HorizontalScrollbar->get_onValueChanged()->AddListener(m_HorizontalListener);
  // A different bar means different cached rects and sizes, so the cached data has to be rebuilt
  // as well as the layout.
  SetDirtyCaching();
}

void ScrollRect::set_verticalScrollbar(Scrollbar* value) {
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar))
    m_VerticalScrollbar->get_onValueChanged()->RemoveListener(m_VerticalListener);
  m_VerticalScrollbar = value;
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar))
    m_VerticalScrollbar->get_onValueChanged()->AddListener(m_VerticalListener);
  SetDirtyCaching();
}

void ScrollRect::UpdateScrollbars(Vector2 offset) {
  const Vector3 contentSize = m_ContentBounds.Size();
  const Vector3 viewSize = m_ViewBounds.Size();
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar)) {
    // The handle shows the visible share: a view of 100 over content of 400 gives 0.25, and a
    // stretch of 20 shrinks it to 0.2. Content with no width gives a full-size handle instead of a
    // division by zero.
    m_HorizontalScrollbar->set_size(
        contentSize.x > 0.0f ? VeltoEngine::Mathf::ClampUnit((viewSize.x - std::fabs(offset.x)) / contentSize.x)
                             : 1.0f);
    m_HorizontalScrollbar->set_value(get_horizontalNormalizedPosition());
  }
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar)) {
    m_VerticalScrollbar->set_size(
        contentSize.y > 0.0f ? VeltoEngine::Mathf::ClampUnit((viewSize.y - std::fabs(offset.y)) / contentSize.y)
                             : 1.0f);
    m_VerticalScrollbar->set_value(get_verticalNormalizedPosition());
  }
}

void ScrollRect::UpdateScrollbarVisibility() {
  // The state is compared first so that SetActive runs only on a real change. Permanent bars are
  // never toggled.
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar) &&
      m_VerticalScrollbarVisibility != UIScrollbarVisibility::Permanent &&
      m_VerticalScrollbar->get_gameObject()->get_activeSelf() != get_vScrollingNeeded())
    m_VerticalScrollbar->get_gameObject()->SetActive(get_vScrollingNeeded());
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar) &&
      m_HorizontalScrollbarVisibility != UIScrollbarVisibility::Permanent &&
      m_HorizontalScrollbar->get_gameObject()->get_activeSelf() != get_hScrollingNeeded())
    m_HorizontalScrollbar->get_gameObject()->SetActive(get_hScrollingNeeded());
}

void ScrollRect::UpdateScrollbarLayout() {
  // The pairing is crossed on purpose: space freed or taken by the vertical bar changes the
  // horizontal bar's length, and the other way round below. Both blocks use the rects and sizes
  // cached by UpdateCachedData, which must have run since the bars were assigned.
  if (m_ExpandForVerticalBar && VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar)) {
    m_DrivenTracker.Add(this, m_HorizontalBarRect, 5378);
    m_HorizontalBarRect->set_anchorMin(Vector2{0.0f, m_HorizontalBarRect->get_anchorMin().y});
    m_HorizontalBarRect->set_anchorMax(Vector2{1.0f, m_HorizontalBarRect->get_anchorMax().y});
    m_HorizontalBarRect->set_anchoredPosition(Vector2{0.0f, m_HorizontalBarRect->get_anchoredPosition().y});
    // The bar is anchored across the parent's full width, so sizeDelta.x is the difference from
    // that width. A vertical bar 20 wide with spacing 5 gives -25, and with no vertical scrolling
    // the bar keeps the whole width.
    const float x = get_vScrollingNeeded() ? -(m_VerticalBarWidth + m_VerticalScrollbarSpacing) : 0.0f;
    m_HorizontalBarRect->set_sizeDelta(Vector2{x, m_HorizontalBarRect->get_sizeDelta().y});
  }
  if (m_ExpandForHorizontalBar && VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar)) {
    m_DrivenTracker.Add(this, m_VerticalBarRect, 10756);
    m_VerticalBarRect->set_anchorMin(Vector2{m_VerticalBarRect->get_anchorMin().x, 0.0f});
    m_VerticalBarRect->set_anchorMax(Vector2{m_VerticalBarRect->get_anchorMax().x, 1.0f});
    m_VerticalBarRect->set_anchoredPosition(Vector2{m_VerticalBarRect->get_anchoredPosition().x, 0.0f});
    const float y = get_hScrollingNeeded() ? -(m_HorizontalBarHeight + m_HorizontalScrollbarSpacing) : 0.0f;
    m_VerticalBarRect->set_sizeDelta(Vector2{m_VerticalBarRect->get_sizeDelta().x, y});
  }
}

void ScrollRect::UpdateCachedData() {
  auto barRect = [](Scrollbar* bar) -> VeltoEngine::RectTransform* {
    if (!VeltoEngine::Object::ImplicitToBool(bar)) return nullptr;
    return ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(bar->get_transform()));
  };
  m_HorizontalBarRect = barRect(m_HorizontalScrollbar);
  m_VerticalBarRect = barRect(m_VerticalScrollbar);
  VeltoEngine::Transform* own = get_transform();
  // Expanding sets anchors, which are relative to the parent, so the view and the bars must all be
  // direct children of this object. When the view is this object's own transform the test fails
  // and nothing expands.
  const bool viewIsChild = VeltoEngine::Object::OperatorEqual(get_viewRect()->get_parent(), own);
  const bool hIsChild =
      !m_HorizontalBarRect || VeltoEngine::Object::OperatorEqual(m_HorizontalBarRect->get_parent(), own);
  const bool vIsChild = !m_VerticalBarRect || VeltoEngine::Object::OperatorEqual(m_VerticalBarRect->get_parent(), own);
  const bool allAreChildren = viewIsChild && hIsChild && vIsChild;
  m_ExpandForHorizontalBar = allAreChildren && m_HorizontalBarRect &&
                             m_HorizontalScrollbarVisibility == UIScrollbarVisibility::AutoHideAndExpandViewport;
  m_ExpandForVerticalBar = allAreChildren && m_VerticalBarRect &&
                           m_VerticalScrollbarVisibility == UIScrollbarVisibility::AutoHideAndExpandViewport;
  // Thicknesses are read here, before layout, and then reused by the layout passes; a missing bar
  // counts as zero.
  m_HorizontalBarHeight = m_HorizontalBarRect ? m_HorizontalBarRect->get_rect().height : 0.0f;
  m_VerticalBarWidth = m_VerticalBarRect ? m_VerticalBarRect->get_rect().width : 0.0f;
}

// --- layout --------------------------------------------------------------------------------------

void ScrollRect::RebuildBody(UIRebuildStage executing) {
  // The layout passes that follow read the expand flags and bar sizes, so these are refreshed
  // before them.
  if (executing == UIRebuildStage::BeforeLayout) UpdateCachedData();
  if (executing == UIRebuildStage::AfterLayout) {
    // Sizes are final at this stage. Taking the snapshot last means that the next LateUpdateBody
    // does not report the layout change as a scroll.
    UpdateBounds();
    UpdateScrollbars(Vector2{0.0f, 0.0f});
    UpdatePrevData();
    m_LayoutRebuiltOnce = true;
  }
}

void ScrollRect::ApplyHorizontalLayoutBody() {
  // Drops the entries of both passes. The horizontal pass must therefore come before the vertical
  // one, which adds the bars' entries again.
  m_DrivenTracker.Clear();
  VeltoEngine::RectTransform* view = get_viewRect();
  // Takes the raw content box without the padding of UpdateBounds, which is enough for the size
  // comparisons here.
  auto refreshBounds = [&] {
    m_ViewBounds = BoxOfRect(view->get_rect());
    m_ContentBounds = GetContentBounds();
  };
  if (m_ExpandForHorizontalBar || m_ExpandForVerticalBar) {
    m_DrivenTracker.Add(this, view, 16134);
    // Begins with the view filling its parent, as if no bar were shown, so that the need for each
    // bar is judged from the largest view.
    view->set_anchorMin(Vector2{0.0f, 0.0f});
    view->set_anchorMax(Vector2{1.0f, 1.0f});
    view->set_sizeDelta(Vector2{0.0f, 0.0f});
    view->set_anchoredPosition(Vector2{0.0f, 0.0f});
    UILayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
    refreshBounds();
    // A narrower view can change the content's own size, for instance its height, so the content
    // is laid out again before the horizontal bar is judged.
    if (m_ExpandForVerticalBar && get_vScrollingNeeded()) {
      view->set_sizeDelta(Vector2{-(m_VerticalBarWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
      UILayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
      refreshBounds();
    }
  }
  if (m_ExpandForHorizontalBar && get_hScrollingNeeded()) {
    view->set_sizeDelta(Vector2{view->get_sizeDelta().x, -(m_HorizontalBarHeight + m_HorizontalScrollbarSpacing)});
    refreshBounds();
  }
  // The horizontal bar may have taken the height the content needed. Content 290 high fits a view
  // of 300, but not the 280 left after a bar of 20. An x of zero shows that no width was taken
  // earlier, and a negative y shows that height was.
  if (m_ExpandForVerticalBar && get_vScrollingNeeded() && view->get_sizeDelta().x == 0.0f &&
      view->get_sizeDelta().y < 0.0f)
    view->set_sizeDelta(Vector2{-(m_VerticalBarWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y});
}

void ScrollRect::ApplyVerticalLayoutBody() {
  // Sets the bars from the needs left by the horizontal pass, and only then measures again. These
  // are raw bounds; the padding returns with UpdateBounds in the after-layout stage.
  UpdateScrollbarLayout();
  m_ViewBounds = BoxOfRect(get_viewRect()->get_rect());
  m_ContentBounds = GetContentBounds();
}

void ScrollRect::SetDirty() {
  if (!IsActive()) return;
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void ScrollRect::SetDirtyCaching() {
  if (!IsActive()) return;
  // Registering this element leads to RebuildBody, which refreshes the cached bar data; SetDirty
  // alone only marks the layout.
  UICanvasUpdateQueue::RegisterForLayoutRebuild(AsElement(this));
  SetDirty();
}

// --- engine messages -----------------------------------------------------------------------------

void ScrollRect::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar))
    m_HorizontalScrollbar->get_onValueChanged()->AddListener(m_HorizontalListener);
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar))
    m_VerticalScrollbar->get_onValueChanged()->AddListener(m_VerticalListener);
  // Queues the first rebuild, which fills the bar cache and sets m_LayoutRebuiltOnce.
  UICanvasUpdateQueue::RegisterForLayoutRebuild(AsElement(this));
}

void ScrollRect::OnDisableBody() {
  UICanvasUpdateQueue::UnregisterForRebuild(AsElement(this));
  if (VeltoEngine::Object::ImplicitToBool(m_HorizontalScrollbar))
    m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(m_HorizontalListener);
  if (VeltoEngine::Object::ImplicitToBool(m_VerticalScrollbar))
    m_VerticalScrollbar->get_onValueChanged()->RemoveListener(m_VerticalListener);
  // Makes EnsureLayoutHasRebuilt force a fresh layout after the next enable. Clearing the velocity
  // below likewise keeps an old glide from resuming.
  m_LayoutRebuiltOnce = false;
  m_DrivenTracker.Clear();
  m_Velocity = Vector2{0.0f, 0.0f};
  // Calls the rebuilder directly because SetDirty does nothing once the object counts as inactive.
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
  UIComponentBase::OnDisableBody();
}

void ScrollRect::LateUpdateBody() {
  if (!m_Content) return;
  EnsureLayoutHasRebuilt();
  UpdateScrollbarVisibility();
  UpdateBounds();
  // Unscaled time keeps the scrolling alive when the game's time scale is zero.
  const float dt = VeltoEngine::Time::get_unscaledDeltaTime();
  Vector2 offset = CalculateOffset(Vector2{0.0f, 0.0f});
  // While a drag is on, OnDragBody owns the position, so neither spring nor glide may move the
  // content.
  if (!m_Dragging && (!IsZero(offset) || !IsZero(m_Velocity))) {
    Vector2 position = m_Content->get_anchoredPosition();
    for (int32_t axis = 0; axis < 2; ++axis) {
      // An overstretched axis springs towards the edge, and the other axis can glide in the same
      // frame. The speed is stored back so that the next frame carries on from it.
      if (m_MovementType == UIMovementType::Elastic && Axis(offset, axis) != 0.0f) {
        float speed = Axis(m_Velocity, axis);
        const float current = Axis(m_Content->get_anchoredPosition(), axis);
        AxisRef(position, axis) = VeltoEngine::Mathf::SmoothApproach(
            current, current + Axis(offset, axis), speed, m_Elasticity, std::numeric_limits<float>::infinity(), dt);
        AxisRef(m_Velocity, axis) = speed;
      } else if (m_Inertia) {
        float& component = AxisRef(m_Velocity, axis);
        // The rate is the share of speed left after one second, whatever the frame rate. At 0.135,
        // a speed of 1000 falls to about 367 in half a second.
        component *= std::pow(m_DecelerationRate, dt);
        // Exponential decay never reaches zero by itself, so speeds under one unit per second are
        // cut off to end the glide.
        if (std::fabs(component) < 1.0f) component = 0.0f;
        AxisRef(position, axis) += component * dt;
      } else {
        AxisRef(m_Velocity, axis) = 0.0f;
      }
    }
    if (!IsZero(m_Velocity)) {
      if (m_MovementType == UIMovementType::Clamped) {
        const Vector2 back = CalculateOffset(Vector2::Subtract(position, m_Content->get_anchoredPosition()));
        position = Vector2{position.x + back.x, position.y + back.y};
        // Pulled back inside, the content stretches nothing: the bars keep the view's share.
        // (Shrunk by the pull-back, they kept that size once the content came to rest at
        // the edge, since nothing moved to update them again.)
        offset = Vector2{0.0f, 0.0f};
      }
      SetContentAnchoredPosition(position);
    }
  }
  // A frame without elapsed time keeps the last velocity rather than dividing by zero.
  if (m_Dragging && m_Inertia && dt > 0.0f) {
    // The previous position comes from the last snapshot, so this has to run before UpdatePrevData
    // below.
    const Vector2 moved = Vector2::Subtract(m_Content->get_anchoredPosition(), m_PrevContentPosition);
    const Vector2 newVelocity{moved.x / dt, moved.y / dt};
    // Blending evens out jumpy pointer input. At dt = 0.02 the factor is 0.2, so 10 units moved
    // from rest measure 500 per second and store 100. From 0.1 seconds upward the new speed
    // replaces the old one.
    const float t = VeltoEngine::Mathf::ClampUnit(dt * 10.0f);
    m_Velocity =
        Vector2{m_Velocity.x + (newVelocity.x - m_Velocity.x) * t, m_Velocity.y + (newVelocity.y - m_Velocity.y) * t};
  }
  // Bars and listeners are updated only when something differs from the snapshot. As the snapshot
  // is taken after Invoke, a move of the content made by a listener is included in it.
  if (VeltoEngine::Bounds::OperatorNotEqual(m_ViewBounds, m_PrevViewBounds) ||
      VeltoEngine::Bounds::OperatorNotEqual(m_ContentBounds, m_PrevContentBounds) ||
      VectorsDiffer(m_Content->get_anchoredPosition(), m_PrevContentPosition)) {
    UpdateScrollbars(offset);
    m_OnValueChanged->Invoke(get_normalizedPosition());
    UpdatePrevData();
  }
}

// --- pointer events ------------------------------------------------------------------------------

void ScrollRect::OnPotentialDragBody(VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  if (!LeftButton(eventData)) return;
  // Pressing stops a running glide at once, even if no drag follows.
  m_Velocity = Vector2{0.0f, 0.0f};
}

void ScrollRect::OnBeginDragBody(VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  if (!LeftButton(eventData) || !IsActive()) return;
  UpdateBounds();
  // The cursor and content positions at the start are the fixed base for the whole drag.
  // OnDragBody works from them rather than adding up steps, so rounding errors do not pile up.
  m_DragStartCursor = Vector2{0.0f, 0.0f};
  VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(get_viewRect(), eventData->position,
                                                            eventData->get_pressEventCamera(), m_DragStartCursor);
  m_DragStartContentPosition = m_Content->get_anchoredPosition();
  m_Dragging = true;
}

void ScrollRect::OnEndDragBody(VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  if (!LeftButton(eventData)) return;
  // Leaves m_Velocity as LateUpdateBody last blended it, so the content glides on after release.
  // There is no active check, so the flag is cleared even on an inactive object.
  m_Dragging = false;
}

void ScrollRect::OnDragBody(VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  if (!LeftButton(eventData) || !IsActive()) return;
  Vector2 cursor{0.0f, 0.0f};
  if (!VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(get_viewRect(), eventData->position,
                                                                 eventData->get_pressEventCamera(), cursor))
    return;
  UpdateBounds();
  const Vector2 pointerDelta = Vector2::Subtract(cursor, m_DragStartCursor);
  Vector2 position{m_DragStartContentPosition.x + pointerDelta.x, m_DragStartContentPosition.y + pointerDelta.y};
  // The bounds describe the content where it is now, so the delta is taken from the current
  // position, not from the start of the drag.
  const Vector2 offset = CalculateOffset(Vector2::Subtract(position, m_Content->get_anchoredPosition()));
  // This puts the content exactly at the edge, which is the final answer for clamped movement.
  // Unrestricted movement has a zero offset and follows the pointer freely.
  position = Vector2{position.x + offset.x, position.y + offset.y};
  if (m_MovementType == UIMovementType::Elastic) {
    // Elastic movement gives part of the overshoot back. With an offset of -100 and a view of 100,
    // RubberDelta is about -35.5, so the content rests about 35.5 past the edge.
    if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, m_ViewBounds.Size().x);
    if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, m_ViewBounds.Size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnScrollBody(VeltoEngine::EventSystems::UIPointerEventData* data) {
  if (!IsActive()) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  // The y sign is flipped: a positive wheel value moves the content down, which brings its upper
  // part into view.
  Vector2 delta{data->scrollDelta.x, -data->scrollDelta.y};
  if (m_Vertical && !m_Horizontal) {
    // With one free axis the stronger component drives it, so a sideways wheel can scroll a
    // vertical list: (3, -1) becomes (0, 3).
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (m_Horizontal && !m_Vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  const Vector2 current = m_Content->get_anchoredPosition();
  Vector2 position{current.x + delta.x * m_ScrollSensitivity, current.y + delta.y * m_ScrollSensitivity};
  // Only clamped movement is corrected here. Elastic content may pass the edge and is drawn back
  // by LateUpdateBody.
  if (m_MovementType == UIMovementType::Clamped) {
    const Vector2 offset = CalculateOffset(Vector2::Subtract(position, current));
    position = Vector2{position.x + offset.x, position.y + offset.y};
  }
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

}  // namespace VeltoEngine::UI
