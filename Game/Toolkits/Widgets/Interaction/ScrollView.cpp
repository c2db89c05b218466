/*
 * Moves a panel's content by shifting its transform and the panel's clip offset in opposite ways,
 * so the window stays still while the content slides beneath it. Press, Drag, Scroll and OnPan
 * gather currentMomentum and wheelScroll, and LateUpdate has AdvanceBy spend them through
 * MoveAbsolute and MoveRelative. Scroll bars follow the view and also drive it; ignoreCallbacks
 * keeps one direction from setting off the other. Content bounds are cached behind boundsValid,
 * which must be cleared when the content may have changed.
 */
#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPanel.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/ScrollViewTexts.h"
#include "Game/Toolkits/Widgets/Interaction/UICenterScrollViewOnChild.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Application.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
float ViewClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float ViewLength(VE::Vector3 v) { return std::sqrt(VE::Vector3::SquaredLengthOf(v)); }
/// Mathf.Sign: 0 counts as positive.
float ViewSign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
// Marks that no touch owns the drag, so it must differ from any real pointer id.
constexpr int32_t kNoDragTouch = -10;
}  // namespace

// The bounds are relative to the view's own transform, so moving the view does not make them
// stale; only changed content does. cachedTransform is refreshed along with them.
VE::Bounds UIScrollView::GetContentBoundsBody() {
  if (!boundsValid) {
    boundsValid = true;
    cachedTransform = get_transform();
    contentBounds = TarqMath::CalculateRelativeBoundsOf(cachedTransform, cachedTransform);
  }
  return contentBounds;
}

// The soft edge is counted once for each side. The excess is rounded before the test, so content
// 400.4 wide in a visible width of 400 does not count as overflowing. The panel must be present.
bool UIScrollView::ShouldMoveHorizontallyBody() {
  float size = GetContentBounds().Size().x;
  if (panel->GetClippingMode() == UIDrawCall::Clipping::SoftRect) size += panel->get_softEdge().x * 2.0f;
  return std::nearbyint(size - panel->GetVisibleSize().x) > 0.0f;
}

bool UIScrollView::ShouldMoveVerticallyBody() {
  float size = GetContentBounds().Size().y;
  if (panel->GetClippingMode() == UIDrawCall::Clipping::SoftRect) size += panel->get_softEdge().y * 2.0f;
  return std::nearbyint(size - panel->GetVisibleSize().y) > 0.0f;
}

bool UIScrollView::ShouldMoveBody() {
  // Without this option the view may be moved even when its content fits.
  if (!dragOnlyIfOverflowing) return true;
  if (!VE::Present(panel)) panel = get_gameObject()->GetComponentGeneric<UIPanel>();
  const VE::Vector4 clip = panel->get_finalClipRegion();
  VE::Bounds b = GetContentBounds();
  const VE::Vector3 lo = b.MinCorner(), hi = b.MaxCorner();
  const float hx = clip.z == 0.0f ? float(VE::Screen::get_width()) : clip.z * 0.5f;
  const float hy = clip.w == 0.0f ? float(VE::Screen::get_height()) : clip.w * 0.5f;
  if (CanMoveHorizontally() && (lo.x < clip.x - hx || hi.x > clip.x + hx)) return true;
  if (CanMoveVertically() && (lo.y < clip.y - hy || hi.y > clip.y + hy)) return true;
  return false;
}

// Pulls content back where it has left the clip area, on the axes asked for. It returns true if a
// correction was made or a spring started, and false if nothing was needed.
bool UIScrollView::RestrictWithinBoundsAxes(bool instant, bool horizontal, bool vertical) {
  if (!VE::Present(panel)) return false;
  VE::Bounds b = GetContentBounds();
  const VE::Vector3 lo = b.MinCorner(), hi = b.MaxCorner();
  VE::Vector3 c = panel->ConstrainOffset(VE::Vector2{lo.x, lo.y}, VE::Vector2{hi.x, hi.y});
  if (!horizontal) c.x = 0.0f;
  if (!vertical) c.y = 0.0f;
  // Compares the squared length, so small errors are tolerated: a shift of 0.3 gives 0.09 and is
  // ignored, 0.4 gives 0.16 and is corrected.
  if (!(VE::Vector3::SquaredLengthOf(c) > 0.1f)) return false;
  if (instant || dragEffect != DragEffect::MomentumAndSpring) {
    MoveRelative(c);
    // Momentum is stopped only on corrected axes, so sliding along the other axis carries on.
    if (std::fabs(c.x) > 0.01f) currentMomentum.x = 0.0f;
    if (std::fabs(c.y) > 0.01f) currentMomentum.y = 0.0f;
    if (std::fabs(c.z) > 0.01f) currentMomentum.z = 0.0f;
    wheelScroll = 0.0f;
    return true;
  }
  VE::Vector3 target = VE::Vector3::Add(cachedTransform->get_localPosition(), c);
  // The resting place is rounded to whole units, so the content does not settle between them.
  target.x = std::nearbyint(target.x);
  target.y = std::nearbyint(target.y);
  SpringPanel::Begin(panel->get_gameObject(), target, 8.0f);
  return true;
}

void UIScrollView::DisableSpring() {
  if (auto* spring = get_gameObject()->GetComponentGeneric<SpringPanel>(); VE::Present(spring))
    spring->set_enabled(false);
}

// contentMin and contentMax are the lengths hidden before and after the view. With content 400,
// view 100, 75 hidden before and 225 after, m is 0.1875, n 0.5625 and s 0.75, so the bar stands at
// 0.25 with size 0.25.
void UIScrollView::UpdateBar(UIProgressBar* bar, float contentMin, float contentMax, float contentSize, float viewSize,
                             bool inverted) {
  if (!VE::Present(bar)) return;
  // Setting the bar's value can report a change, which OnScrollBarChange must not take for user
  // input.
  ignoreCallbacks = true;
  const bool overflowing = viewSize < contentSize;
  float m = 0.0f, n = 0.0f;
  if (overflowing) {
    m = ViewClamp01(contentMin / contentSize);
    n = ViewClamp01(contentMax / contentSize);
  } else {
    // Content that fits has negative hidden lengths; flipping the sign turns them into margins.
    m = ViewClamp01(-contentMin / contentSize);
    n = ViewClamp01(-contentMax / contentSize);
  }
  float s = m + n;
  // The vertical bar is inverted because content y grows upwards while the bar reads 0 at the top.
  // The test on s avoids dividing by almost zero.
  bar->SetValue(inverted ? (s > 0.001f ? 1.0f - m / s : 0.0f) : (s > 0.001f ? m / s : 1.0f));
  // Content that fits: the margins are divided by the content size a second time for the bar
  // size, as the older toolkits did.
  if (!overflowing && contentSize > 0.0f) {
    m = ViewClamp01(m / contentSize);
    n = ViewClamp01(n / contentSize);
    s = m + n;
  }
  // A plain progress bar has no size to set and fails the cast.
  if (auto* scrollBar = ManagedCast<UIScrollBar>(bar)) scrollBar->SetBarSize(1.0f - s);
  ignoreCallbacks = false;
}

void UIScrollView::UpdateScrollBarsBody(bool recalculateBounds) {
  if (!VE::Present(panel)) return;
  if (!VE::Present(horizontalScrollBar) && !VE::Present(verticalScrollBar)) {
    // With no bars to refresh, the bounds are only marked stale and are measured when next needed.
    if (recalculateBounds) boundsValid = false;
    return;
  }
  if (recalculateBounds) {
    // Must precede ShouldMove, which would otherwise judge by the old bounds.
    boundsValid = false;
    shouldMove = ShouldMove();
  }
  VE::Bounds b = GetContentBounds();
  const VE::Vector3 lo = b.MinCorner(), hi = b.MaxCorner();
  const VE::Vector4 clip = panel->get_finalClipRegion();
  const bool soft = panel->GetClippingMode() == UIDrawCall::Clipping::SoftRect;
  // Content without width is skipped, since UpdateBar divides by the content size.
  if (VE::Present(horizontalScrollBar) && hi.x > lo.x) {
    float half = std::floor(std::nearbyint(clip.z) * 0.5f);
    if (soft) half -= panel->get_softEdge().x;
    UpdateBar(horizontalScrollBar, clip.x - half - lo.x, hi.x - (clip.x + half), hi.x - lo.x, half * 2.0f, false);
  }
  if (VE::Present(verticalScrollBar) && hi.y > lo.y) {
    float half = std::floor(std::nearbyint(clip.w) * 0.5f);
    if (soft) half -= panel->get_softEdge().y;
    UpdateBar(verticalScrollBar, clip.y - half - lo.y, hi.y - (clip.y + half), hi.y - lo.y, half * 2.0f, true);
  }
}

// Places the window at a fraction of its range, with x counted from the left and y from the top.
// For content from -200 to 200 and a clip width of 100, the centre may run from -150 to 150, so x
// 0.25 puts it at -75.
void UIScrollView::SetDragAmountBody(float x, float y, bool updateScrollbars) {
  if (!VE::Present(panel)) panel = get_gameObject()->GetComponentGeneric<UIPanel>();
  if (!VE::Present(panel)) return;
  DisableSpring();
  VE::Bounds b = GetContentBounds();
  const VE::Vector3 lo = b.MinCorner(), hi = b.MaxCorner();
  if (lo.x == hi.x || lo.y == hi.y) return;
  VE::Vector4 clip = panel->get_finalClipRegion();
  const float hx = clip.z * 0.5f, hy = clip.w * 0.5f;
  float left = lo.x + hx, right = hi.x - hx, bottom = lo.y + hy, top = hi.y - hy;
  if (panel->GetClippingMode() == UIDrawCall::Clipping::SoftRect) {
    const VE::Vector2 soft = panel->get_softEdge();
    // Soft edges widen the range, so the outermost content can be moved clear of the faded border.
    left -= soft.x;
    right += soft.x;
    bottom -= soft.y;
    top += soft.y;
  }
  const float ox = VE::Mathf::Lerp(left, right, x), oy = VE::Mathf::Lerp(top, bottom, y);
  // The transform moves opposite to the clip centre, which keeps the window in place on screen.
  // With updateScrollbars set, only the clip offset is written and the bars are refreshed.
  if (!updateScrollbars) {
    VE::Transform* t = get_transform();
    VE::Vector3 p = t->get_localPosition();
    if (CanMoveHorizontally()) p.x += clip.x - ox;
    if (CanMoveVertically()) p.y += clip.y - oy;
    t->set_localPosition(p);
  }
  if (CanMoveHorizontally()) clip.x = ox;
  if (CanMoveVertically()) clip.y = oy;
  const VE::Vector4 base = panel->get_baseClipRegion();
  panel->SetRegionOffset(VE::Vector2{clip.x - base.x, clip.y - base.y});
  // The bounds are measured again only while no touch is dragging.
  if (updateScrollbars) UpdateScrollBars(dragTouchId == kNoDragTouch);
}

void UIScrollView::ResetToContentPivot() {
  if (!TarqTools::GetActiveBehaviour(this)) return;
  boundsValid = false;
  const VE::Vector2 p = TarqMath::PivotOffset(int32_t(contentPivot));
  // The first pass moves the content, the second leaves the transform alone and brings the bars up
  // to date. Drag amounts count y from the top, hence 1 - p.y.
  SetDragAmount(p.x, 1.0f - p.y, false);
  SetDragAmount(p.x, 1.0f - p.y, true);
}

void UIScrollView::UpdatePosition() {
  if (ignoreCallbacks || (!VE::Present(horizontalScrollBar) && !VE::Present(verticalScrollBar))) return;
  ignoreCallbacks = true;
  boundsValid = false;
  const VE::Vector2 p = TarqMath::PivotOffset(int32_t(contentPivot));
  // A missing bar falls back to the content pivot here, whereas OnScrollBarChange falls back to 0.
  const float x = VE::Present(horizontalScrollBar) ? horizontalScrollBar->GetValue() : p.x;
  const float y = VE::Present(verticalScrollBar) ? verticalScrollBar->GetValue() : 1.0f - p.y;
  SetDragAmount(x, y, false);
  UpdateScrollBars(true);
  ignoreCallbacks = false;
}

void UIScrollView::OnScrollBarChange() {
  if (ignoreCallbacks) return;
  ignoreCallbacks = true;
  const float x = VE::Present(horizontalScrollBar) ? horizontalScrollBar->GetValue() : 0.0f;
  const float y = VE::Present(verticalScrollBar) ? verticalScrollBar->GetValue() : 0.0f;
  SetDragAmount(x, y, false);
  ignoreCallbacks = false;
}

void UIScrollView::WireScrollBars() {
  if (!VE::Application::get_isPlaying()) return;
  auto wire = [this](UIProgressBar* bar, bool needed) {
    if (!VE::Present(bar)) return;
    EventDelegate::Add(bar->onChange, MakeDelegate<EventDelegate::Callback, &UIScrollView::OnScrollBarChange>(this));
    bar->BroadcastMessageWithOptions(MakeManagedString(Texts::kScrollBarCoupledMessage),
                                     VE::SendMessageOptions::ReceiverOptional);
    // Sets the starting visibility at once; the later fading is done in AdvanceBy.
    bar->set_alpha(scrollBarVisibility == ScrollBarVisibility::Always || needed ? 1.0f : 0.0f);
  };
  if (VE::Present(horizontalScrollBar)) wire(horizontalScrollBar, ShouldMoveHorizontally());
  if (VE::Present(verticalScrollBar)) wire(verticalScrollBar, ShouldMoveVertically());
}

void UIScrollView::MoveRelativeBody(VE::Vector3 relative) {
  VE::Transform* t = get_transform();
  t->set_localPosition(VE::Vector3::Add(t->get_localPosition(), relative));
  const VE::Vector2 offset = panel->GetRegionOffset();
  // The opposite shift holds the window still: moving the content by 10 lowers the clip offset by
  // 10.
  panel->SetRegionOffset(VE::Vector2{offset.x - relative.x, offset.y - relative.y});
  UpdateScrollBars(false);
}

void UIScrollView::MoveAbsolute(VE::Vector3 absolute) {
  VE::Transform* t = get_transform();
  // Subtracting the transformed origin cancels the transform's position, so only its rotation and
  // scale act on the world vector.
  const VE::Vector3 a = t->InverseTransformPoint(absolute), b = t->InverseTransformPoint(VE::Vector3::Zero());
  MoveRelative(VE::Vector3::Subtract(a, b));
}

// Filters in the view's own axes and turns the result back to world space, so a rotated view still
// keeps to its permitted direction. Depth is removed in all modes.
VE::Vector3 UIScrollView::KeepAllowedAxes(VE::Vector3 worldOffset) {
  VE::Transform* t = get_transform();
  VE::Vector3 o = t->InverseTransformDirection(worldOffset);
  switch (movement) {
    case Movement::Horizontal:
      o.y = 0.0f;
      o.z = 0.0f;
      break;
    case Movement::Vertical:
      o.x = 0.0f;
      o.z = 0.0f;
      break;
    case Movement::Unrestricted: o.z = 0.0f; break;
    case Movement::Custom: o = VE::Vector3{o.x * customMovement.x, o.y * customMovement.y, 0.0f}; break;
  }
  return t->TransformDirection(o);
}

void UIScrollView::Press(bool isPressed) {
  if (UICamera::GetControlScheme() == UICamera::ControlScheme::Controller) return;
  if (smoothDragStart && isPressed) {
    // With a smooth start, a press only resets the state; the first Drag then begins the drag and
    // raises onDragStarted.
    dragStarted = false;
    dragStartOffset = VE::Vector2{0.0f, 0.0f};
  }
  if (!TarqTools::GetActiveBehaviour(this)) return;
  // Only the touch that owns the drag can give it up, so releasing another finger does not end it.
  if (!isPressed && dragTouchId == UICamera::currentPointerId) dragTouchId = kNoDragTouch;
  // Content may have changed since the last press, so whether it overflows is worked out anew.
  boundsValid = false;
  shouldMove = ShouldMove();
  if (!shouldMove) return;
  pressed = isPressed;
  VE::Transform* t = get_transform();
  if (isPressed) {
    // A press catches moving content: momentum, wheel movement and any running spring all stop.
    currentMomentum = VE::Vector3::Zero();
    wheelScroll = 0.0f;
    DisableSpring();
    lastDragPosition = UICamera::lastHitPoint;
    // The plane lies in the view and passes through the touched point, so Drag can turn screen
    // positions into points at that depth.
    dragPlane.Ctor(VE::Quaternion::RotateVector(t->get_rotation(), VE::Vector3::Back()), lastDragPosition);
    const VE::Vector2 offset = panel->GetRegionOffset();
    panel->SetRegionOffset(VE::Vector2{std::nearbyint(offset.x), std::nearbyint(offset.y)});
    const VE::Vector3 p = t->get_localPosition();
    t->set_localPosition(VE::Vector3{std::nearbyint(p.x), std::nearbyint(p.y), p.z});
    if (!smoothDragStart) {
      dragStarted = true;
      dragStartOffset = VE::Vector2{0.0f, 0.0f};
      if (onDragStarted) onDragStarted->Invoke();
    }
    return;
  }
  // Snapping to a child takes the place of the restriction to the panel below.
  if (VE::Present(centerOnChild)) {
    centerOnChild->Recenter();
    return;
  }
  if (dragStarted) {
    // Without a drag effect the content is put back at once; with MomentumAndSpring it glides
    // back.
    if (restrictWithinPanel && panel->GetClippingMode() != UIDrawCall::Clipping::None)
      RestrictWithinBoundsAxes(dragEffect == DragEffect::None, CanMoveHorizontally(), CanMoveVertically());
    if (onDragFinished) onDragFinished->Invoke();
  }
  if (!shouldMove && onStoppedMoving) onStoppedMoving->Invoke();
}

void UIScrollView::Drag() {
  if (!pressed || UICamera::GetControlScheme() == UICamera::ControlScheme::Controller) return;
  if (!TarqTools::GetActiveBehaviour(this) || !shouldMove) return;
  // The first touch to drag becomes the owner until it is released.
  if (dragTouchId == kNoDragTouch) dragTouchId = UICamera::currentPointerId;
  UICamera::MouseOrTouch* touch = UICamera::currentPointer;
  if (!touch) return;
  touch->clickMode = UICamera::ClickMode::ClickIfStill;
  if (smoothDragStart && !dragStarted) {
    dragStarted = true;
    // Remembers how far the pointer had already moved, so the content starts from rest and does
    // not jump by that distance.
    dragStartOffset = touch->totalDelta;
    if (onDragStarted) onDragStarted->Invoke();
  }
  VE::Camera* camera = UICamera::currentRenderCamera;
  if (!VE::Present(camera)) return;
  const VE::Vector2 at = smoothDragStart ? VE::Vector2::Subtract(touch->position, dragStartOffset) : touch->position;
  VE::Ray ray = camera->ScreenPointToRay(VE::Vector3{at.x, at.y, 0.0f});
  float distance = 0.0f;
  // A ray that misses the plane gives no point, so this movement is skipped.
  if (!dragPlane.IntersectRay(ray, distance)) return;
  const VE::Vector3 hit = ray.PointAt(distance);
  VE::Vector3 offset = VE::Vector3::Subtract(hit, lastDragPosition);
  lastDragPosition = hit;
  if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) offset = KeepAllowedAxes(offset);
  // Adds about two thirds of the scaled offset: with momentumAmount 35, an offset of 10 adds 3.5
  // times 0.67, about 2.3.
  if (dragEffect != DragEffect::None)
    currentMomentum = VE::Vector3::Lerp(
        currentMomentum, VE::Vector3::Add(currentMomentum, VE::Vector3::MultiplyScalar(offset, momentumAmount * 0.01f)),
        0.67f);
  else
    currentMomentum = VE::Vector3::Zero();
  if (elasticDrag && dragEffect == DragEffect::MomentumAndSpring) {
    VE::Bounds b = GetContentBounds();
    const VE::Vector3 lo = b.MinCorner(), hi = b.MaxCorner();
    VE::Vector3 c = panel->ConstrainOffset(VE::Vector2{lo.x, lo.y}, VE::Vector2{hi.x, hi.y});
    if (movement == Movement::Custom) c = VE::Vector3{c.x * customMovement.x, c.y * customMovement.y, c.z};
    if (movement == Movement::Vertical) c.x = 0.0f;
    if (movement == Movement::Horizontal) c.y = 0.0f;
    // Once the content is more than one unit out of bounds, both the movement and the momentum are
    // halved, so the pull feels stiffer.
    if (ViewLength(c) > 1.0f) {
      MoveAbsolute(VE::Vector3::MultiplyScalar(offset, 0.5f));
      currentMomentum = VE::Vector3::MultiplyScalar(currentMomentum, 0.5f);
    } else {
      MoveAbsolute(offset);
    }
  } else {
    MoveAbsolute(offset);
  }
  // Left out for MomentumAndSpring, which lets content go past the edge and springs it back after
  // release.
  if (restrictWhileDragging && restrictWithinPanel && panel->GetClippingMode() != UIDrawCall::Clipping::None &&
      dragEffect != DragEffect::MomentumAndSpring)
    RestrictWithinBoundsAxes(true, CanMoveHorizontally(), CanMoveVertically());
}

void UIScrollView::Scroll(float delta) {
  if (!TarqTools::GetActiveBehaviour(this) || scrollWheelFactor == 0.0f) return;
  DisableSpring();
  shouldMove = shouldMove || ShouldMove();
  // A change of direction drops what is left of the old movement, so the content turns at once.
  // With 3 pending, a delta of -1 starts again from 0.
  if (ViewSign(wheelScroll) != ViewSign(delta)) wheelScroll = 0.0f;
  wheelScroll += delta * scrollWheelFactor;
}

void UIScrollView::OnPan(VE::Vector2 delta) {
  const bool horizontalBar = VE::Present(horizontalScrollBar), verticalBar = VE::Present(verticalScrollBar);
  if (horizontalBar) horizontalScrollBar->OnPan(delta);
  if (verticalBar) verticalScrollBar->OnPan(delta);
  // Bars that took the pan move the view through their own change events, so scrolling here as
  // well would move it twice.
  if (horizontalBar || verticalBar) return;
  // wheelScroll is a single number, so only one component of the pan can be used; an unrestricted
  // view takes x.
  if (movement == Movement::Horizontal || movement == Movement::Unrestricted ||
      (movement == Movement::Custom && customMovement.x != 0.0f))
    Scroll(delta.x);
  else if (movement == Movement::Vertical || (movement == Movement::Custom && customMovement.y != 0.0f))
    Scroll(delta.y);
}

void UIScrollView::Awake() {
  cachedTransform = get_transform();
  panel = get_gameObject()->GetComponentGeneric<UIPanel>();
  if (VE::Present(panel) && panel->GetClippingMode() == UIDrawCall::Clipping::None)
    panel->SetClippingMode(UIDrawCall::Clipping::RegionOnly);
  // Translates the older scale setting into a movement mode: (1, 0) becomes Horizontal, while
  // (0.5, 1) becomes Custom with those factors. A mode already set to Custom is not overwritten,
  // and the old value is then cleared so it is not applied again.
  if (movement != Movement::Custom && VE::Vector3::SquaredLengthOf(legacyScale) > 0.001f) {
    const VE::Vector3 s = legacyScale;
    if (s.x == 1.0f && s.y == 0.0f)
      movement = Movement::Horizontal;
    else if (s.x == 0.0f && s.y == 1.0f)
      movement = Movement::Vertical;
    else if (s.x == 1.0f && s.y == 1.0f)
      movement = Movement::Unrestricted;
    else {
      movement = Movement::Custom;
      customMovement = VE::Vector2{s.x, s.y};
    }
    legacyScale = VE::Vector3::Zero();
  }
  // Only a pivot still at TopLeft takes over the old reset position, so a different chosen pivot
  // is kept. The old y runs the other way, hence 1 - y.
  if (contentPivot == UIWidget::Pivot::TopLeft && (legacyResetPosition.x != 0.0f || legacyResetPosition.y != 0.0f)) {
    contentPivot =
        UIWidget::Pivot(TarqMath::PivotFromOffset(VE::Vector2{legacyResetPosition.x, 1.0f - legacyResetPosition.y}));
    legacyResetPosition = VE::Vector2{0.0f, 0.0f};
  }
}

void UIScrollView::OnEnable() {
  activeViews->Add(this);
  // The first wiring is left to Start; enabling wires the bars only after that.
  if (started && VE::Application::get_isPlaying()) WireScrollBars();
}

void UIScrollView::Start() {
  started = true;
  if (VE::Application::get_isPlaying()) WireScrollBars();
}

void UIScrollView::LateUpdate() {
  if (!VE::Application::get_isPlaying()) return;
  AdvanceBy(RealTimeClock::GetDeltaTime());
}

void UIScrollView::AdvanceBy(float dt) {
  if (scrollBarVisibility != ScrollBarVisibility::Always &&
      (VE::Present(horizontalScrollBar) || VE::Present(verticalScrollBar))) {
    bool showVertical = false, showHorizontal = false;
    // Under WhenDragging the bars show while a touch drags or momentum remains; any other rule
    // reaching this point depends only on overflow.
    if (scrollBarVisibility != ScrollBarVisibility::WhenDragging || dragTouchId != kNoDragTouch ||
        ViewLength(currentMomentum) > 0.01f) {
      showVertical = ShouldMoveVertically();
      showHorizontal = ShouldMoveHorizontally();
    }
    auto fade = [dt](UIProgressBar* bar, bool shown) {
      if (!VE::Present(bar)) return;
      const float before = bar->get_alpha();
      // Alpha rises by 6 per second and falls by 3, so a bar appears in about 0.17 seconds and
      // fades in about 0.33.
      const float after = ViewClamp01(shown ? before + dt * 6.0f : before - dt * 3.0f);
      if (after != before) bar->set_alpha(after);
    };
    fade(verticalScrollBar, showVertical);
    fade(horizontalScrollBar, showHorizontal);
  }
  if (!shouldMove) return;
  if (pressed) {
    wheelScroll = 0.0f;
    // The returned offset is dropped because Drag does the moving. Only the damping matters:
    // holding still before letting go leaves no throw.
    TarqMath::SpringDampen(currentMomentum, 9.0f, dt);
    return;
  }
  if (ViewLength(currentMomentum) <= 0.0001f && std::fabs(wheelScroll) <= 0.0001f) {
    wheelScroll = 0.0f;
    currentMomentum = VE::Vector3::Zero();
    // A running spring still moves the panel, so shouldMove stays set and onStoppedMoving waits
    // until the spring is done.
    if (auto* spring = get_gameObject()->GetComponentGeneric<SpringPanel>();
        VE::Present(spring) && spring->get_enabled())
      return;
    shouldMove = false;
    if (onStoppedMoving) onStoppedMoving->Invoke();
    return;
  }
  const float s = wheelScroll * 0.05f;
  VE::Vector3 wheel{0.0f, 0.0f, 0.0f};
  switch (movement) {
    case Movement::Horizontal: wheel = VE::Vector3{s, 0.0f, 0.0f}; break;
    case Movement::Vertical: wheel = VE::Vector3{0.0f, s, 0.0f}; break;
    case Movement::Unrestricted: wheel = VE::Vector3{s, s, 0.0f}; break;
    case Movement::Custom: wheel = VE::Vector3{s * customMovement.x, s * customMovement.y, 0.0f}; break;
  }
  // Subtracted, so a positive wheel amount pushes the content towards negative coordinates. The
  // wheel amount itself then fades towards 0 over the following frames.
  currentMomentum = VE::Vector3::Subtract(currentMomentum, get_transform()->TransformDirection(wheel));
  wheelScroll = TarqMath::SpringLerp(wheelScroll, 0.0f, 20.0f, dt);
  const VE::Vector3 offset = TarqMath::SpringDampen(currentMomentum, momentumDamping, dt);
  MoveAbsolute(offset);
  if (restrictWithinPanel && panel->GetClippingMode() != UIDrawCall::Clipping::None) {
    if (VE::Present(centerOnChild) && centerOnChild->get_isActiveAndEnabled()) {
      // With a page threshold set, leftover momentum is discarded so that it does not carry the
      // content past the chosen page. Without one, the nearest child is picked again as the
      // content slows.
      if (centerOnChild->nextPageThreshold != 0.0f) {
        currentMomentum = VE::Vector3{0.0f, 0.0f, 0.0f};
        wheelScroll = 0.0f;
      } else {
        centerOnChild->Recenter();
      }
    } else {
      // Not instant, so with MomentumAndSpring the content springs back instead of jumping.
      RestrictWithinBoundsAxes(false, CanMoveHorizontally(), CanMoveVertically());
    }
  }
  if (onMomentumMove) onMomentumMove->Invoke();
}

}  // namespace Tarq
