/*
 * Lets the pointer drag an object or a camera and resize a widget. The object and the camera share
 * one pattern: a press stops old motion and measures the bounds, each drag event moves the target
 * and feeds a momentum, and the per-frame update spends that momentum after release. Content that
 * leaves its limits is put back at once or by a spring, depending on the drag effect. The resizing
 * handle keeps no momentum and works out each size from values saved when its drag began.
 */
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragObject.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragResizeWidget.h"
#include "Game/Toolkits/Widgets/Interaction/UIDraggableCamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;
using V3 = VE::Vector3;

namespace {
// Share of each new push that enters the momentum: from rest, a push of 3.5 gives 2.345.
constexpr float kDragMomentumBlend = 0.67f;
// The pointer ids of the right and middle mouse buttons, which never drag.
bool IsSecondaryMouseButton(int32_t id) { return id == -2 || id == -3; }
bool BehaviourActive(VE::Behaviour* b) { return b->get_enabled() && b->get_gameObject()->get_activeInHierarchy(); }
void StopSpringOn(VE::Component* c) {
  SpringPosition* sp = c->get_gameObject()->GetComponentGeneric<SpringPosition>();
  if (VE::Present(sp)) sp->set_enabled(false);
}
// Sets the click mode so that a pointer that has dragged does not also count as a click on
// release.
void MarkStill() {
  if (UICamera::currentPointer.Get()) UICamera::currentPointer.Get()->clickMode = UICamera::ClickMode::ClickIfStill;
}
}  // namespace

// --- UIDragObject --------------------------------------------------------------------------------

void UIDragObject::OnEnable() {
  // The old single factor is converted once and zeroed, so later enables leave scrollMomentum
  // alone.
  if (legacyScrollFactor != 0.0f) {
    scrollMomentum = V3::MultiplyScalar(dragMovement, legacyScrollFactor);
    legacyScrollFactor = 0.0f;
  }
  if (!VE::Present(contentRect) && VE::Present(target) && VE::Application::get_isPlaying()) {
    UIAnchoredRect* rect = target->get_gameObject()->GetComponentGeneric<UIAnchoredRect>();
    if (VE::Present(rect)) contentRect = rect;
  }
  // Move adds to targetPos instead of reading the target, so it has to start from the real
  // position.
  targetPos = VE::Present(target) ? target->get_position() : V3::Zero();
}

// Without a panel above the target there is nothing to stay within, so the restriction is switched
// off and remains off for later presses.
void UIDragObject::FindPanel() {
  panelRegion = VE::Present(target) ? UIPanel::Find(target->get_parent()) : nullptr;
  if (!VE::Present(panelRegion)) restrictWithinPanel = false;
}

// Measures the content in the panel's local space, from the four corners of contentRect or else
// from the target's own contents.
void UIDragObject::UpdateBounds() {
  if (!VE::Present(panelRegion)) return;
  VE::Transform* panelTransform = panelRegion->GetCachedTransform();
  if (VE::Present(contentRect)) {
    ManagedArrayOf<V3>* corners = contentRect->GetWorldCorners();
    V3 first = panelTransform->InverseTransformPoint((*corners)[0]);
    // The box starts as a single point at the first corner, so the panel's origin is not included
    // by accident.
    bounds.SetCorners(first, first);
    for (int32_t i = 1; i < 4; ++i) bounds.GrowToPoint(panelTransform->InverseTransformPoint((*corners)[i]));
  } else {
    bounds = TarqMath::CalculateRelativeBoundsOf(panelTransform, target);
  }
}

void UIDragObject::OnPress(bool isPressed) {
  if (IsSecondaryMouseButton(UICamera::currentPointerId)) return;
  const float timeScale = VE::Time::get_timeScale();
  // Ignores presses in nearly stopped time but accepts a full pause: 0.005 returns, 0 goes on.
  if (timeScale < 0.01f && timeScale != 0.0f) return;
  if (!BehaviourActive(this) || !VE::Present(target)) return;
  if (isPressed) {
    if (pressed) return;
    touchId = UICamera::currentPointerId;
    pressed = true;
    started = false;
    // Comes before the bounds are measured, because it rounds the target's position and so may
    // move it.
    CancelMovement();
    if (restrictWithinPanel && !VE::Present(panelRegion)) FindPanel();
    if (restrictWithinPanel) UpdateBounds();
    CancelSpring();
    // The drag plane faces the way the panel does, else the camera, else it is unrotated. It
    // passes through the point that was hit, so the content stays under the pointer at that depth.
    VE::Transform* facing = VE::Present(panelRegion) ? panelRegion->GetCachedTransform()
                            : VE::Present(UICamera::currentRenderCamera.Get())
                                ? UICamera::currentRenderCamera.Get()->get_transform()
                                : nullptr;
    const VE::Quaternion rotation = facing ? facing->get_rotation() : VE::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    plane.Ctor(VE::Quaternion::RotateVector(rotation, V3::Back()), UICamera::lastHitPoint.Get());
  } else if (pressed && touchId == UICamera::currentPointerId) {
    pressed = false;
    // With the spring effect the content may be dragged outside and is brought back on release.
    // Leftover momentum is dropped so that it does not work against the spring.
    if (restrictWithinPanel && dragEffect == DragEffect::MomentumAndSpring && VE::Present(panelRegion) &&
        panelRegion->KeepInsideClipArea(target, bounds, false))
      CancelMovement();
  }
}

void UIDragObject::OnDrag(VE::Vector2 delta) {
  (void)delta;
  if (!pressed || touchId != UICamera::currentPointerId || !BehaviourActive(this) || !VE::Present(target)) return;
  MarkStill();
  if (!VE::Present(UICamera::currentRenderCamera.Get()) || !UICamera::currentPointer.Get()) return;
  const VE::Vector2 at = UICamera::currentPointer.Get()->position;
  VE::Ray ray = UICamera::currentRenderCamera.Get()->ScreenPointToRay(V3{at.x, at.y, 0.0f});
  float distance = 0.0f;
  // A ray that misses the plane gives no point to follow, so this event moves nothing.
  if (!plane.IntersectRay(ray, distance)) return;
  const V3 hit = ray.PointAt(distance);
  V3 step = V3::Subtract(hit, lastPos);
  lastPos = hit;
  // The first event just records lastPos, which still holds a point from an earlier drag; using
  // that difference would make the target jump.
  if (!started) {
    started = true;
    step = V3::Zero();
  }
  if (step.x != 0.0f || step.y != 0.0f) {
    // Scaling is done in the target's own axes, so a zero locks one of them: with dragMovement (1,
    // 0, 0), a local step of (4, 3, 0) becomes (4, 0, 0).
    step = target->InverseTransformDirection(step);
    step.ScaleBy(dragMovement);
    step = target->TransformDirection(step);
  }
  if (dragEffect != DragEffect::None)
    mMomentum =
        V3::Lerp(mMomentum, V3::Add(mMomentum, V3::MultiplyScalar(step, 0.01f * momentumAmount)), kDragMomentumBlend);
  const V3 before = target->get_localPosition();
  Move(step);
  if (restrictWithinPanel) {
    // Bounds follow the distance really moved, since Move may round the position and cover more or
    // less than the step.
    bounds.SetCenter(V3::Add(bounds.Center(), V3::Subtract(target->get_localPosition(), before)));
    if (dragEffect != DragEffect::MomentumAndSpring && VE::Present(panelRegion) &&
        panelRegion->KeepInsideClipArea(target, bounds, true))
      CancelMovement();
  }
}

void UIDragObject::OnScroll(float delta) {
  // The sign is reversed here and again in LateUpdate, which subtracts mScroll. With a factor of
  // 10, a delta of 1 gives -0.5, which adds 0.5 to the momentum.
  if (BehaviourActive(this)) mScroll = V3::Subtract(mScroll, V3::MultiplyScalar(scrollMomentum, delta * 0.05f));
}

void UIDragObject::LateUpdate() {
  if (!VE::Present(target)) return;
  const float dt = RealTimeClock::GetDeltaTime();
  mMomentum = V3::Subtract(mMomentum, mScroll);
  mScroll = TarqMath::SpringLerp3(mScroll, V3::Zero(), 20.0f, dt);
  if (mMomentum.Length() < 0.0001f) return;
  // While held, OnDrag does the moving and the momentum just fades, so a pause before release lets
  // the content go with little speed.
  if (pressed) {
    TarqMath::SpringDampen(mMomentum, 9.0f, dt);
    return;
  }
  if (!VE::Present(panelRegion)) FindPanel();
  Move(TarqMath::SpringDampen(mMomentum, 9.0f, dt));
  if (restrictWithinPanel && VE::Present(panelRegion)) {
    UpdateBounds();
    // True means the content had to be corrected, by a jump for None and by a spring otherwise, so
    // the momentum ends. If it was inside, a spring still running is stopped instead.
    if (panelRegion->KeepInsideClipArea(target, bounds, dragEffect == DragEffect::None))
      CancelMovement();
    else
      CancelSpring();
  }
  TarqMath::SpringDampen(mMomentum, 9.0f, dt);
  if (mMomentum.Length() < 0.0001f) CancelMovement();
}

// Without a panel the target moves by the exact delta. With one, its place in the parent is
// rounded to whole units and the panel's scroll bars are refreshed.
void UIDragObject::Move(V3 worldDelta) {
  if (!VE::Present(panelRegion)) {
    target->set_position(V3::Add(target->get_position(), worldDelta));
    return;
  }
  // Holds the unrounded sum so that slow drags are not lost: from 0, three local steps of 0.4 add
  // up to 0.4, 0.8 and 1.2, shown at 0, 1 and 1.
  targetPos = V3::Add(targetPos, worldDelta);
  VE::Transform* parent = target->get_parent();
  // With a rigidbody the position is set through the body instead of the transform.
  VE::Rigidbody* body = target->get_gameObject()->GetComponentGeneric<VE::Rigidbody>();
  if (VE::Present(parent)) {
    V3 local = parent->InverseTransformPoint(targetPos);
    local.x = std::nearbyint(local.x);
    local.y = std::nearbyint(local.y);
    if (VE::Present(body))
      body->set_position(parent->TransformPoint(local));
    else
      target->set_localPosition(local);
  } else if (VE::Present(body)) {
    body->set_position(targetPos);
  } else {
    target->set_position(targetPos);
  }
  UIScrollView* view = panelRegion->get_gameObject()->GetComponentGeneric<UIScrollView>();
  if (VE::Present(view)) view->UpdateScrollBars(true);
}

void UIDragObject::CancelMovement() {
  if (VE::Present(target)) {
    // Rounded first and read back second, so targetPos matches where the target ends up.
    target->set_localPosition(TarqTools::RoundVector(target->get_localPosition()));
    targetPos = target->get_position();
  } else {
    targetPos = V3::Zero();
  }
  mMomentum = V3::Zero();
  mScroll = V3::Zero();
}

void UIDragObject::CancelSpring() {
  if (VE::Present(target)) StopSpringOn(target);
}

// --- UIDraggableCamera ---------------------------------------------------------------------------

void UIDraggableCamera::Awake() {
  cam = get_gameObject()->GetComponentGeneric<VE::Camera>();
  trans = get_transform();
  root = TarqTools::FindComponentInParents<UIRoot*>(get_gameObject());
  // Without content to measure the limits have no meaning, so the component reports the object's
  // path and disables itself.
  if (!VE::Present(rootForBounds)) {
    ManagedString* path = TarqTools::GetHierarchyPath(get_gameObject());
    VE::Debug::LogErrorWithContext(
        ManagedStrings::Concat(path, MakeManagedString(" needs the 'Root For Bounds' parameter to be set")), this);
    set_enabled(false);
  }
}

void UIDraggableCamera::StopSpring() { StopSpringOn(this); }

// Returns how far the view lies outside the measured bounds; callers subtract it from the camera's
// position. It relies on bounds having been measured by Press or Update.
V3 UIDraggableCamera::CalculateConstrainOffset() {
  if (!VE::Present(rootForBounds) || rootForBounds->get_childCount() == 0 || !VE::Present(cam)) return V3::Zero();
  const VE::Rect r = cam->get_rect();
  const float w = float(VE::Screen::get_width()), h = float(VE::Screen::get_height());
  // The camera's rect is a fraction of the screen: on 800 by 600, a rect at x 0.5 with width 0.5
  // and full height runs from pixel (400, 0) to (800, 600).
  const V3 bottomLeft = cam->ScreenToWorldPoint(V3{r.x * w, r.y * h, 0.0f});
  const V3 topRight = cam->ScreenToWorldPoint(V3{(r.x + r.width) * w, (r.y + r.height) * h, 0.0f});
  const V3 min = bounds.MinCorner(), max = bounds.MaxCorner();
  const VE::Vector2 o =
      TarqMath::ConstrainRect(VE::Vector2{min.x, min.y}, VE::Vector2{max.x, max.y},
                              VE::Vector2{bottomLeft.x, bottomLeft.y}, VE::Vector2{topRight.x, topRight.y});
  return V3{o.x, o.y, 0.0f};
}

// Returns true if a correction was needed, whether it was made at once or handed to a spring.
bool UIDraggableCamera::ConstrainToBounds(bool immediate) {
  if (!VE::Present(trans) || !VE::Present(rootForBounds)) return false;
  const V3 offset = CalculateConstrainOffset();
  if (V3::SquaredLengthOf(offset) <= 0.0f) return false;
  if (immediate) {
    trans->set_position(V3::Subtract(trans->get_position(), offset));
  } else {
    SpringPosition* sp = SpringPosition::Begin(get_gameObject(), V3::Subtract(trans->get_position(), offset), 13.0f);
    // The spring's goal was worked out from the world position, so it must run in world space.
    sp->useWorldSpace = true;
    sp->useUnscaledTime = true;
  }
  return true;
}

void UIDraggableCamera::Press(bool isPressed) {
  if (isPressed) dragStarted = false;
  if (!VE::Present(rootForBounds)) return;
  pressed = isPressed;
  if (isPressed) {
    bounds = TarqMath::CalculateAbsoluteBounds(rootForBounds);
    mMomentum = VE::Vector2{0.0f, 0.0f};
    scroll = 0.0f;
    StopSpring();
  } else if (dragEffect == UIDragObject::DragEffect::MomentumAndSpring) {
    ConstrainToBounds(false);
  }
}

void UIDraggableCamera::Drag(VE::Vector2 delta) {
  // The first delta after a press is swallowed, so the distance covered before the drag was
  // recognised does not show as a jump.
  if (smoothDragStart && !dragStarted) {
    dragStarted = true;
    return;
  }
  MarkStill();
  if (VE::Present(root))
    delta = VE::Vector2::MultiplyScalar(delta, root->GetPixelScaleForHeight(VE::Screen::get_height()));
  // The camera moves against the pointer so that the content seems to follow it: a delta of (10,
  // 0) at scale (1, 1) shifts the camera by (-10, 0).
  const VE::Vector2 offset = VE::Vector2::Scale(delta, VE::Vector2{-scale.x, -scale.y});
  trans->set_localPosition(V3::Add(trans->get_localPosition(), V3{offset.x, offset.y, 0.0f}));
  mMomentum = VE::Vector2::Lerp(
      mMomentum, VE::Vector2::Add(mMomentum, VE::Vector2::MultiplyScalar(offset, 0.01f * momentumAmount)),
      kDragMomentumBlend);
  if (dragEffect != UIDragObject::DragEffect::MomentumAndSpring && ConstrainToBounds(true)) {
    mMomentum = VE::Vector2{0.0f, 0.0f};
    scroll = 0.0f;
  }
}

void UIDraggableCamera::Scroll(float delta) {
  if (!BehaviourActive(this)) return;
  // Turning the wheel the other way drops what is left of the old direction, so the view reverses
  // at once.
  if (VE::Mathf::Sign(scroll) != VE::Mathf::Sign(delta)) scroll = 0.0f;
  scroll += delta * scrollWheelFactor;
}

void UIDraggableCamera::Update() {
  const float dt = RealTimeClock::GetDeltaTime();
  if (!pressed) {
    mMomentum = VE::Vector2::Add(mMomentum, VE::Vector2::MultiplyScalar(scale, scroll * 20.0f));
    scroll = TarqMath::SpringLerp(scroll, 0.0f, 20.0f, dt);
    if (mMomentum.Length() > 0.01f) {
      const VE::Vector2 moved = TarqMath::SpringDampen2(mMomentum, 9.0f, dt);
      trans->set_localPosition(V3::Add(trans->get_localPosition(), V3{moved.x, moved.y, 0.0f}));
      // Measured again on each moving frame, because the content may have changed since the press.
      bounds = TarqMath::CalculateAbsoluteBounds(rootForBounds);
      if (!ConstrainToBounds(dragEffect == UIDragObject::DragEffect::None)) StopSpring();
      return;
    }
  } else {
    StopSpring();
  }
  // Reached while held, or once the momentum is 0.01 or less; wheel input still waiting is
  // discarded.
  scroll = 0.0f;
  TarqMath::SpringDampen2(mMomentum, 9.0f, dt);
}

void UIDragCamera::Awake() {
  if (!VE::Present(draggableCamera))
    draggableCamera = TarqTools::FindComponentInParents<UIDraggableCamera*>(get_gameObject());
}

// --- UIDragResizeWidget --------------------------------------------------------------------------

void UIDragResizeWidget::OnDragStart() {
  if (!VE::Present(target)) return;
  ManagedArrayOf<V3>* corners = target->GetWorldCorners();
  // Three corners of the widget span its plane, so the pointer is followed correctly on a tilted
  // widget too.
  plane.Ctor((*corners)[0], (*corners)[1], (*corners)[3]);
  VE::Ray ray = UICamera::GetCurrentRay();
  float distance = 0.0f;
  if (!plane.IntersectRay(ray, distance)) return;
  rayPos = ray.PointAt(distance);
  localPos = target->GetCachedTransform()->get_localPosition();
  startWidth = target->GetWidth();
  startHeight = target->GetHeight();
  // Set last, so OnDrag does nothing until the starting point, position and size are all recorded.
  dragging = true;
}

void UIDragResizeWidget::OnDrag(VE::Vector2 delta) {
  (void)delta;
  if (!dragging || !VE::Present(target)) return;
  VE::Ray ray = UICamera::GetCurrentRay();
  float distance = 0.0f;
  if (!plane.IntersectRay(ray, distance)) return;
  VE::Transform* t = target->GetCachedTransform();
  // Back to the starting state before each resize, so the whole pointer distance is applied once
  // and rounding does not build up between events.
  t->set_localPosition(localPos);
  target->SetWidth(startWidth);
  target->SetHeight(startHeight);
  // The widget is moved for a moment to turn the world offset into its parent's space, then put
  // back below. The inverse rotation brings it into the widget's own axes: turned 90 degrees about
  // z, an offset of (0, 5) becomes (5, 0).
  t->set_position(V3::Add(t->get_position(), V3::Subtract(ray.PointAt(distance), rayPos)));
  const V3 d = VE::Quaternion::RotateVector(VE::Quaternion::Inverse(t->get_localRotation()),
                                            V3::Subtract(t->get_localPosition(), localPos));
  t->set_localPosition(localPos);
  TarqMath::ResizeWidgetByHandle(target, int32_t(pivot), VE::Vector2{d.x, d.y}, minWidth, minHeight, maxWidth,
                                 maxHeight);
  if (updateAnchors)
    target->get_gameObject()->BroadcastMessage(MakeManagedString("UpdateAnchors"), nullptr,
                                               VE::SendMessageOptions::ReceiverOptional);
}

}  // namespace Tarq
