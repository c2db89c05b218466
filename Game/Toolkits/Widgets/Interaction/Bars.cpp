/*
 * Keeps a value between 0 and 1 for progress bars, sliders and scroll bars, draws it and turns
 * pointer input into it. Set stores the clamped raw value, GetValue rounds it to the configured
 * steps, and a change of the rounded value redraws the bar and runs onChange. Sliders attach press
 * and drag handlers when the bar starts, and these get values through ScreenToValue. Scroll bars
 * replace the mapping in both directions, because their foreground is a window of barSize and not
 * a filled length. Before Start has run, Set stores the value without drawing or notifying.
 */
#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UISpriteBase.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "Game/Toolkits/Widgets/Interaction/UISlider.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
float BarClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

VE::Vector3 BarLerp(VE::Vector3 a, VE::Vector3 b, float t) { return VE::Vector3::Lerp(a, b, t); }

/// Enables the object's collider (3D first, else 2D) exactly when `on`.
void EnableBarCollider(VE::GameObject* target, bool on) {
  if (auto* collider = target->GetComponentGeneric<VE::Collider>(); VE::Present(collider)) {
    collider->set_enabled(on);
  } else if (auto* collider2D = target->GetComponentGeneric<VE::Collider2D>(); VE::Present(collider2D)) {
    collider2D->set_enabled(on);
  }
}

bool HasBarCollider(VE::GameObject* target) {
  return VE::Present(target->GetComponentGeneric<VE::Collider>()) ||
         VE::Present(target->GetComponentGeneric<VE::Collider2D>());
}

/// The object's collider (3D first, else 2D) is enabled.
bool BarColliderEnabled(VE::GameObject* target) {
  if (auto* collider = target->GetComponentGeneric<VE::Collider>(); VE::Present(collider))
    return collider->get_enabled();
  if (auto* collider2D = target->GetComponentGeneric<VE::Collider2D>(); VE::Present(collider2D))
    return collider2D->get_enabled();
  return false;
}
}  // namespace

VE::Transform* UIProgressBar::GetCachedTransform() {
  if (!VE::Present(cachedTransform)) cachedTransform = get_transform();
  return cachedTransform;
}

void UIProgressBar::SetFillDirection(FillDirection value) {
  if (fillDirection == value) return;
  fillDirection = value;
  // Before Start the new direction is just stored, since Start ends with a redraw of its own.
  if (started) ForceUpdate();
}

float UIProgressBar::GetValue() {
  // Fewer than two steps means a continuous bar, and this also keeps the division below away from
  // zero. With 5 steps there are stops at every quarter: 0.3 gives 1.2, rounds to 1 and returns
  // 0.25, while 0.625 gives 2.5 and returns 0.5.
  if (numberOfSteps < 2) return rawValue;
  const float last = float(numberOfSteps - 1);
  // Halves go to the even stop (the default rounding mode).
  return std::nearbyint(rawValue * last) / last;
}

float UIProgressBar::get_alpha() {
  if (VE::Present(foreground)) return foreground->get_alpha();
  if (VE::Present(background)) return background->get_alpha();
  return 1.0f;
}

void UIProgressBar::set_alpha(float value) {
  auto apply = [value](UIWidget* widget) {
    if (!VE::Present(widget)) return;
    widget->set_alpha(value);
    // The collider follows the alpha read back from the widget, so a part faded to 0.001 or less
    // stops receiving pointer input.
    EnableBarCollider(widget->get_gameObject(), widget->get_alpha() > 0.001f);
  };
  apply(foreground);
  apply(background);
  if (VE::Present(thumb)) apply(thumb->GetComponentGeneric<UIWidget>());
}

void UIProgressBar::RunChangeList() {
  // While some bar's callbacks are running this does nothing, which keeps change lists from
  // nesting through this path.
  if (VE::Present(current)) return;
  current = this;
  EventDelegate::ExecuteList(onChange);
  current = nullptr;
}

void UIProgressBar::Set(float value, bool notify) {
  const float v = BarClamp01(value);
  if (rawValue == v) return;
  // The rounded value must be read before rawValue changes. With 5 steps, going from 0.3 to 0.35
  // stays on the 0.25 stop, so the raw value is kept but nothing is redrawn or reported.
  const float before = GetValue();
  rawValue = v;
  if (!started) return;
  if (before == GetValue()) return;
  ForceUpdate();
  if (notify && TarqTools::GetActiveBehaviour(this) && EventDelegate::AnyValid(onChange)) {
    // Callbacks can read current to learn which bar changed; it is set just for the length of the
    // list.
    current = this;
    EventDelegate::ExecuteList(onChange);
    current = nullptr;
  }
}

float UIProgressBar::ScreenToValue(VE::Vector2 screenPoint) {
  VE::Transform* own = GetCachedTransform();
  VE::Plane plane{};
  // The plane lies in the bar's own face, so the pointer ray meets it correctly even when the bar
  // is rotated.
  plane.Ctor(VE::Quaternion::RotateVector(own->get_rotation(), VE::Vector3::Back()), own->get_position());
  // Without a camera, or when the ray misses the plane, the present value is returned. The event
  // handlers must therefore store the camera first.
  if (!VE::Present(cachedCamera)) return GetValue();
  VE::Ray ray = cachedCamera->ScreenPointToRay(VE::Vector3{screenPoint.x, screenPoint.y, 0.0f});
  float distance = 0.0f;
  if (!plane.IntersectRay(ray, distance)) return GetValue();
  const VE::Vector3 local = own->InverseTransformPoint(ray.PointAt(distance));
  return LocalToValue(VE::Vector2{local.x, local.y});
}

float UIProgressBar::LocalToValueBody(VE::Vector2 localPoint) {
  if (!VE::Present(foreground)) return GetValue();
  ManagedArrayOf<VE::Vector3>* corners = foreground->GetLocalCorners();
  // Corner 0 is bottom left and corner 2 top right. With x running from -50 to 50, a point at 25
  // gives 0.75, or 0.25 when inverted. The result is not clamped here and may leave the range when
  // the pointer does.
  const VE::Vector3 c0 = (*corners)[0], c2 = (*corners)[2];
  const float f = get_isHorizontal() ? (localPoint.x - c0.x) / (c2.x - c0.x) : (localPoint.y - c0.y) / (c2.y - c0.y);
  return get_isInverted() ? 1.0f - f : f;
}

void UIProgressBar::ForceUpdateBody() {
  dirty = false;
  bool turnOff = false;
  const float v = GetValue();
  if (VE::Present(foreground)) {
    auto* sprite = ManagedCast<UISpriteBase>(foreground);
    if (sprite && sprite->GetType() == UISpriteBase::Type::Filled) {
      const UISpriteBase::FillDirection direction = sprite->GetFillDirection();
      // Only straight fills are turned to match the bar; other fill types keep their direction and
      // just receive the amount.
      if (direction == UISpriteBase::FillDirection::Horizontal || direction == UISpriteBase::FillDirection::Vertical) {
        sprite->SetFillDirection(get_isHorizontal() ? UISpriteBase::FillDirection::Horizontal
                                                    : UISpriteBase::FillDirection::Vertical);
        sprite->SetInvert(get_isInverted());
      }
      sprite->SetFillAmount(v);
    } else {
      // The draw area holds left, bottom, right and top as fractions of the widget. At 0.3,
      // RightToLeft draws from 0.7 to 1.
      switch (fillDirection) {
        case FillDirection::LeftToRight: foreground->SetDrawArea(VE::Vector4{0.0f, 0.0f, v, 1.0f}); break;
        case FillDirection::RightToLeft: foreground->SetDrawArea(VE::Vector4{1.0f - v, 0.0f, 1.0f, 1.0f}); break;
        case FillDirection::BottomToTop: foreground->SetDrawArea(VE::Vector4{0.0f, 0.0f, 1.0f, v}); break;
        case FillDirection::TopToBottom: foreground->SetDrawArea(VE::Vector4{0.0f, 1.0f - v, 1.0f, 1.0f}); break;
      }
      // This undoes the hiding of an earlier empty bar. If the bar is empty now, it is switched
      // off at the end, after the thumb has been placed from its corners.
      foreground->set_enabled(true);
      turnOff = v < 0.001f;
    }
  }
  if (VE::Present(thumb) && (VE::Present(foreground) || VE::Present(background))) {
    UIWidget* widget = VE::Present(foreground) ? foreground : background;
    ManagedArrayOf<VE::Vector3>* local = widget->GetLocalCorners();
    VE::Vector3 c[4] = {(*local)[0], (*local)[1], (*local)[2], (*local)[3]};
    const VE::Vector4 border = widget->GetBorder();
    // The corners run bottom left, top left, top right, bottom right, and the border holds left,
    // bottom, right, top. Pulling them in keeps the thumb's path inside the border: for x from -50
    // to 50 with borders of 10, a value of 0.25 lands at -20.
    c[0].x += border.x;
    c[1].x += border.x;
    c[2].x -= border.z;
    c[3].x -= border.z;
    c[0].y += border.y;
    c[1].y -= border.w;
    c[2].y -= border.w;
    c[3].y += border.y;
    VE::Transform* t = widget->get_transform();
    for (VE::Vector3& corner : c) corner = t->TransformPoint(corner);
    const float at = get_isInverted() ? 1.0f - v : v;
    // The thumb travels between the midpoints of two opposite edges, left to right or bottom to
    // top, with the value mirrored for inverted directions.
    if (get_isHorizontal())
      SetThumbPosition(BarLerp(BarLerp(c[0], c[1], 0.5f), BarLerp(c[2], c[3], 0.5f), at));
    else
      SetThumbPosition(BarLerp(BarLerp(c[0], c[3], 0.5f), BarLerp(c[1], c[2], 0.5f), at));
  }
  // turnOff is set only in the branch where foreground is present, so no further check is needed.
  if (turnOff) foreground->set_enabled(false);
}

void UIProgressBar::SetThumbPosition(VE::Vector3 worldPoint) {
  VE::Transform* parent = thumb->get_parent();
  // A thumb without a parent is placed at the unrounded world point.
  if (!VE::Present(parent)) {
    const VE::Vector3 d = VE::Vector3::Subtract(thumb->get_position(), worldPoint);
    if (VE::Vector3::SquaredLengthOf(d) > 1e-10f) thumb->set_position(worldPoint);
    return;
  }
  VE::Vector3 local = parent->InverseTransformPoint(worldPoint);
  // Under a parent the thumb snaps to whole local units and a depth of 0. The distance test below
  // then skips writes that would not visibly move it.
  local.x = std::nearbyint(local.x);
  local.y = std::nearbyint(local.y);
  local.z = 0.0f;
  const VE::Vector3 d = VE::Vector3::Subtract(thumb->get_localPosition(), local);
  if (VE::Vector3::SquaredLengthOf(d) > 1e-6f) thumb->set_localPosition(local);
}

void UIProgressBar::OnPanBody(VE::Vector2 delta) {
  if (!get_enabled()) return;
  // The pan adds to the raw value, not the rounded one, so small moves build up until they reach
  // the next stop. With 5 steps, two pans of 0.05 from 0.3 reach 0.4 and show 0.5.
  float v = rawValue;
  switch (fillDirection) {
    case FillDirection::LeftToRight: v += delta.x; break;
    case FillDirection::RightToLeft: v -= delta.x; break;
    case FillDirection::BottomToTop: v += delta.y; break;
    case FillDirection::TopToBottom: v -= delta.y; break;
  }
  Set(BarClamp01(v), true);
}

void UIProgressBar::Start() {
  if (started) return;
  // Set before the hooks and callbacks below, because Set neither redraws nor reports until this
  // is true. It also makes a second call harmless, which matters since the handlers would
  // otherwise be attached twice.
  started = true;
  Upgrade();
  if (VE::Application::get_isPlaying()) {
    if (VE::Present(background)) background->fitCollider = true;
    OnBarStart();
    // Listeners hear the starting value once while the application is playing, and the redraw
    // after it includes whatever they change.
    if (!VE::Present(current) && onChange) RunChangeList();
  }
  ForceUpdate();
}

void UIProgressBar::OnValidate() {
  const bool active = TarqTools::GetActiveBehaviour(this);
  if (active) {
    Upgrade();
    dirty = true;
  }
  // The clamp comes after Upgrade, so a value copied in from the legacy fields is limited as well.
  rawValue = BarClamp01(rawValue);
  numberOfSteps = numberOfSteps < 0 ? 0 : (numberOfSteps > 20 ? 20 : numberOfSteps);
  if (active) ForceUpdate();
}

// --- slider --------------------------------------------------------------------------------------

void UISlider::UpgradeBody() {
  // 2 marks the legacy fields as already taken over. Without the mark a later call would overwrite
  // the current value with the old one.
  if (legacyDirection == 2) return;
  rawValue = legacyValue;
  if (VE::Present(legacyForeground)) foreground = legacyForeground->GetComponentGeneric<UIWidget>();
  if (legacyDirection == 0)
    fillDirection = legacyInverted ? FillDirection::RightToLeft : FillDirection::LeftToRight;
  else
    fillDirection = legacyInverted ? FillDirection::TopToBottom : FillDirection::BottomToTop;
  legacyDirection = 2;
}

void UISlider::WireThumb(VE::GameObject* target) {
  UIEventListener* listener = UIEventListener::GetOrAdd(target);
  // Combining keeps the handlers other code has put on the listener. Each call adds ours again, so
  // an object must be wired just once.
  listener->onPress = RuntimeApi::CombineDelegates(
      listener->onPress, MakeDelegate<UIEventListener::BoolCallback, &UISlider::OnPressForeground>(this));
  listener->onDrag = RuntimeApi::CombineDelegates(
      listener->onDrag, MakeDelegate<UIEventListener::VectorCallback, &UISlider::OnDragForeground>(this));
}

void UISlider::OnBarStartBody() {
  // The background receives the input when it has a collider of its own; otherwise the bar's own
  // object does.
  VE::GameObject* backgroundTarget = VE::Present(background) && HasBarCollider(background->get_gameObject())
                                         ? background->get_gameObject()
                                         : get_gameObject();
  UIEventListener* listener = UIEventListener::GetOrAdd(backgroundTarget);
  listener->onPress = RuntimeApi::CombineDelegates(
      listener->onPress, MakeDelegate<UIEventListener::BoolCallback, &UISlider::OnPressBackground>(this));
  listener->onDrag = RuntimeApi::CombineDelegates(
      listener->onDrag, MakeDelegate<UIEventListener::VectorCallback, &UISlider::OnDragBackground>(this));
  // A thumb that is also the foreground is left out here. UIScrollBar wires its foreground itself,
  // and doing both would handle each event twice.
  if (VE::Present(thumb) && HasBarCollider(thumb->get_gameObject()) &&
      (!VE::Present(foreground) || thumb != foreground->get_transform()))
    WireThumb(thumb->get_gameObject());
}

void UISlider::OnPanBody(VE::Vector2 delta) {
  // BarColliderEnabled is false without a collider, so panning needs an enabled one on the bar's
  // own object.
  if (get_enabled() && BarColliderEnabled(get_gameObject())) UIProgressBar::OnPanBody(delta);
}

bool UISlider::TakeEventCamera() {
  // Controller input has no pointer position to convert, so it is refused. Otherwise the camera of
  // the current event is stored for ScreenToValue, which is why every handler calls this first.
  if (UICamera::GetControlScheme() == UICamera::ControlScheme::Controller) return false;
  cachedCamera = UICamera::currentRenderCamera;
  return true;
}

void UISlider::OnPressBackground(VE::GameObject* target, bool isPressed) {
  (void)target;
  if (!TakeEventCamera()) return;
  // Both press and release move the value to the pointer, so onDragFinished sees the final
  // position.
  SetValue(ScreenToValue(UICamera::get_lastEventPosition()));
  if (!isPressed && onDragFinished) onDragFinished->Invoke();
}

void UISlider::OnDragBackground(VE::GameObject* target, VE::Vector2 delta) {
  (void)target;
  (void)delta;
  if (!TakeEventCamera()) return;
  SetValue(ScreenToValue(UICamera::get_lastEventPosition()));
}

void UISlider::OnPressForeground(VE::GameObject* target, bool isPressed) {
  (void)target;
  if (!TakeEventCamera()) return;
  // The distance between value and pointer is kept so that the thumb does not jump when grabbed.
  // Pressing at 0.53 with the value at 0.5 stores -0.03, and dragging to 0.63 then gives 0.6.
  if (isPressed)
    dragOffset = VE::Present(foreground) ? GetValue() - ScreenToValue(UICamera::get_lastEventPosition()) : 0.0f;
  else if (onDragFinished)
    onDragFinished->Invoke();
}

void UISlider::OnDragForeground(VE::GameObject* target, VE::Vector2 delta) {
  (void)target;
  (void)delta;
  if (!TakeEventCamera()) return;
  SetValue(dragOffset + ScreenToValue(UICamera::get_lastEventPosition()));
}

// --- scroll bar ----------------------------------------------------------------------------------

void UIScrollBar::SetBarSize(float value) {
  const float v = BarClamp01(value);
  if (barSize == v) return;
  barSize = v;
  dirty = true;
  if (TarqTools::GetActiveBehaviour(this)) {
    // Listeners are also told when only the size changes, and before the redraw.
    if (!VE::Present(current) && EventDelegate::AnyValid(onChange)) RunChangeList();
    ForceUpdate();
  }
}

void UIScrollBar::UpgradeBody() {
  // As in the slider, 2 marks a finished upgrade. The vertical mapping is the other way round
  // here: a bar that is not inverted runs from top to bottom.
  if (legacyScrollDirection == 2) return;
  rawValue = legacyScroll;
  if (legacyScrollDirection == 0)
    fillDirection = legacyInverted ? FillDirection::RightToLeft : FillDirection::LeftToRight;
  else
    fillDirection = legacyInverted ? FillDirection::BottomToTop : FillDirection::TopToBottom;
  legacyScrollDirection = 2;
}

void UIScrollBar::OnBarStartBody() {
  UISlider::OnBarStartBody();
  // The bar's own object may already carry the background handlers, so it is not wired as a thumb
  // too.
  if (VE::Present(foreground) && foreground->get_gameObject() != get_gameObject() &&
      HasBarCollider(foreground->get_gameObject())) {
    WireThumb(foreground->get_gameObject());
    foreground->fitCollider = true;
  }
}

float UIScrollBar::LocalToValueBody(VE::Vector2 localPoint) {
  if (!VE::Present(foreground)) return GetValue();
  // The value follows the centre of the window, which can travel from half its size to 1 minus
  // that half. With x from 0 to 200 and a size of 0.4, the centre runs from 40 to 160: a point at
  // 100 gives 0.5, and a point at 130 gives 0.25 when inverted.
  const float h = BarClamp01(barSize) * 0.5f;
  ManagedArrayOf<VE::Vector3>* corners = foreground->GetLocalCorners();
  const VE::Vector3 c0 = (*corners)[0], c1 = (*corners)[1], c2 = (*corners)[2], c3 = (*corners)[3];
  float start = 0.0f, end = 0.0f, point = 0.0f;
  if (get_isHorizontal()) {
    start = VE::Mathf::Lerp(c0.x, c2.x, h);
    end = VE::Mathf::Lerp(c0.x, c2.x, 1.0f - h);
    point = localPoint.x;
  } else {
    // From the bottom corners' y towards the top corners' y.
    start = VE::Mathf::Lerp(c0.y, c1.y, h);
    end = VE::Mathf::Lerp(c3.y, c2.y, 1.0f - h);
    point = localPoint.y;
  }
  const float size = end - start;
  // A window filling the whole bar has no room to move, so the value stays and the division by
  // zero is avoided.
  if (size == 0.0f) return GetValue();
  return get_isInverted() ? (end - point) / size : (point - start) / size;
}

void UIScrollBar::ForceUpdateBody() {
  // With no foreground there is no window to draw, and the base version can still place the thumb
  // on the background.
  if (!VE::Present(foreground)) {
    UIProgressBar::ForceUpdateBody();
    return;
  }
  dirty = false;
  const float h = BarClamp01(barSize) * 0.5f;
  // This is the inverse of LocalToValueBody. With a size of 0.4 and a value of 0.25 the centre is
  // 0.35 and the window spans 0.15 to 0.55, or 0.45 to 0.85 when inverted.
  const float p = h + (1.0f - h * 2.0f) * GetValue();
  float lo = p - h, hi = p + h;
  if (get_isInverted()) {
    lo = 1.0f - (p + h);
    hi = 1.0f - (p - h);
  }
  foreground->SetDrawArea(get_isHorizontal() ? VE::Vector4{lo, 0.0f, hi, 1.0f} : VE::Vector4{0.0f, lo, 1.0f, hi});
  if (VE::Present(thumb)) {
    // Read after the draw area is set, so that the thumb lands in the middle of the window's new
    // position.
    const VE::Vector4 d = foreground->GetDrawingDimensions();
    const VE::Vector3 centre{VE::Mathf::Lerp(d.x, d.z, 0.5f), VE::Mathf::Lerp(d.y, d.w, 0.5f), 0.0f};
    SetThumbPosition(foreground->get_transform()->TransformPoint(centre));
  }
}

}  // namespace Tarq
