/*
 * Moves a handle along a track and turns drags, held presses and directional moves into a value
 * from 0 to 1. Input ends in Set, which clamps and stores the value, has UpdateVisuals place the
 * handle through its anchors, and then calls the listeners. Drawing and dragging both measure
 * against the container rect, cached on enable from the handle's parent; while it is null, neither
 * moves the handle. One shared flag lets the start of a drag, or a release, end the press-and-hold
 * coroutine.
 */
#include "Managed/UI/Widgets/Scrollbar.h"

#include <cmath>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
using VeltoEngine::Vector2;
namespace ES = VeltoEngine::EventSystems;

bool BarAlive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

float BarClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float& BarAxis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

float Scrollbar::get_value() {
  if (m_NumberOfSteps <= 1) return m_Value;
  const float steps = float(m_NumberOfSteps - 1);
  return VeltoEngine::Mathf::Round(m_Value * steps) / steps;
}

void Scrollbar::set_size(float value) {
  if (UIPropertySetter::SetValue(m_Size, BarClampUnit(value))) UpdateVisuals();
}

void Scrollbar::Set(float input, bool notify) {
  const float old = m_Value;
  m_Value = BarClampUnit(input);
  // Compares the old raw value with the new snapped one. On a match there is no redraw and no
  // event, though m_Value is already stored.
  if (old == get_value()) return;
  UpdateVisuals();
  if (notify) m_OnValueChanged->Invoke(get_value());
}

void Scrollbar::UpdateCachedReferences() {
  m_ContainerRect = nullptr;
  if (BarAlive(m_HandleRect)) {
    VeltoEngine::Transform* parent = m_HandleRect->get_parent();
    if (parent) m_ContainerRect = ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(parent));
  }
}

void Scrollbar::UpdateVisuals() {
  m_DrivenTracker.Clear();
  if (!m_ContainerRect) return;
  m_DrivenTracker.Add(this, m_HandleRect, 3840);
  Vector2 anchorMin{0.0f, 0.0f};
  Vector2 anchorMax{1.0f, 1.0f};
  const int32_t a = int32_t(get_axis());
  // The handle travels over the part of the track it does not cover. Value 0.5 with size 0.2 gives
  // movement 0.4 and anchors 0.4 and 0.6; reversed, value 0.25 gives movement 0.2 and anchors 0.6
  // and 0.8.
  const float movement = get_value() * (1.0f - m_Size);
  if (get_reverseValue()) {
    BarAxis(anchorMin, a) = 1.0f - movement - m_Size;
    BarAxis(anchorMax, a) = 1.0f - movement;
  } else {
    BarAxis(anchorMin, a) = movement;
    BarAxis(anchorMax, a) = movement + m_Size;
  }
  m_HandleRect->set_anchorMin(anchorMin);
  m_HandleRect->set_anchorMax(anchorMax);
}

bool Scrollbar::MayDrag(ES::UIPointerEventData* eventData) {
  return IsActive() && IsInteractable() && eventData->button == ES::UIPointerButton::Left;
}

void Scrollbar::UpdateDrag(ES::UIPointerEventData* eventData) {
  if (eventData->button != ES::UIPointerButton::Left || !m_ContainerRect) return;
  Vector2 local{0.0f, 0.0f};
  if (!VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_ContainerRect, eventData->position,
                                                                 eventData->get_pressEventCamera(), local))
    return;
  const VeltoEngine::Rect container = m_ContainerRect->get_rect();
  const VeltoEngine::Rect handle = m_HandleRect->get_rect();
  const Vector2 handleDelta = m_HandleRect->get_sizeDelta();
  const Vector2 p{local.x - m_Offset.x - container.x, local.y - m_Offset.y - container.y};
  // The handle's width less its size delta is the part that comes from the anchors; half of it
  // leads from the wanted centre back to the lower edge.
  const Vector2 corner{p.x - (handle.width - handleDelta.x) * 0.5f, p.y - (handle.height - handleDelta.y) * 0.5f};
  const float track = get_axis() == UIScrollbarAxis::Horizontal ? container.width : container.height;
  const float remaining = track * (1.0f - m_Size);
  if (remaining <= 0.0f) return;
  // On a track 200 wide with size 0.2, remaining is 160. A pointer 100 in, with no offset and an
  // anchor span of 40, gives corner 80 and value 0.5. Reversed directions count from the other
  // end.
  switch (m_Direction) {
    case UIScrollbarDirection::LeftToRight: Set(corner.x / remaining, true); break;
    case UIScrollbarDirection::RightToLeft: Set(1.0f - corner.x / remaining, true); break;
    case UIScrollbarDirection::BottomToTop: Set(corner.y / remaining, true); break;
    case UIScrollbarDirection::TopToBottom: Set(1.0f - corner.y / remaining, true); break;
  }
}

void Scrollbar::SetDirection(UIScrollbarDirection direction, bool includeRectLayouts) {
  const UIScrollbarAxis oldAxis = get_axis();
  const bool oldReverse = get_reverseValue();
  set_direction(direction);
  if (!includeRectLayouts) return;
  auto* own = ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(get_transform()));
  if (get_axis() != oldAxis) VeltoEngine::RectTransformUtility::SwapLayoutAxes(own, true, true);
  // The mirror works on the new axis, so it has to follow the swap. The old state was read before
  // set_direction for this comparison.
  if (get_reverseValue() != oldReverse)
    VeltoEngine::RectTransformUtility::MirrorLayoutOnAxis(own, int32_t(get_axis()), true, true);
}

// --- messages ------------------------------------------------------------------------------------

void Scrollbar::OnEnableBody() {
  Selectable::OnEnableBody();
  UpdateCachedReferences();
  // The references must be cached by now, because a changed value goes straight to UpdateVisuals.
  // An unchanged one returns early, hence the separate call below. Enabling sends no event.
  Set(m_Value, false);
  UpdateVisuals();
}

void Scrollbar::OnDisableBody() {
  m_DrivenTracker.Clear();
  Selectable::OnDisableBody();
}

void Scrollbar::OnRectTransformDimensionsChangeBody() {
  Selectable::OnRectTransformDimensionsChangeBody();
  if (IsActive()) UpdateVisuals();
}

void Scrollbar::OnBeginDragBody(ES::UIPointerEventData* eventData) {
  // Cleared before the checks, so even a refused drag ends the paging in ClickRepeat.
  isPointerDownAndNotDragging = false;
  if (!MayDrag(eventData) || !m_ContainerRect) return;
  m_Offset = Vector2{0.0f, 0.0f};
  Vector2 local{0.0f, 0.0f};
  if (VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position,
                                                                      eventData->get_enterEventCamera()) &&
      VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_HandleRect, eventData->position,
                                                                eventData->get_pressEventCamera(), local)) {
    const VeltoEngine::Rect handle = m_HandleRect->get_rect();
    // Measured from the centre of the rect, not its pivot: handle.x -30, width 60 and local.x 10
    // give 10. UpdateDrag subtracts this, so the handle does not jump to the pointer.
    m_Offset = Vector2{local.x - (handle.x + handle.width * 0.5f), local.y - (handle.y + handle.height * 0.5f)};
  }
}

void Scrollbar::OnDragBody(ES::UIPointerEventData* eventData) {
  if (!MayDrag(eventData)) return;
  if (m_ContainerRect) UpdateDrag(eventData);
}

void Scrollbar::OnPointerDownBody(ES::UIPointerEventData* eventData) {
  if (!MayDrag(eventData)) return;
  Selectable::OnPointerDownBody(eventData);
  // Must be true before the coroutine starts, as a pass that finds it false ends at once.
  isPointerDownAndNotDragging = true;
  m_PointerDownRepeat = StartCoroutineEnumerator(ClickRepeat(eventData));
}

void Scrollbar::OnPointerUpBody(ES::UIPointerEventData* eventData) {
  Selectable::OnPointerUpBody(eventData);
  isPointerDownAndNotDragging = false;
}

// Changes the value by one handle size per frame while the press is held and the pointer is off
// the handle. The event data is kept across frames and its position read anew on each pass.
CoroutineBody Scrollbar::ClickRepeatBody(ES::UIPointerEventData* eventData) {
  for (;;) {
    if (!isPointerDownAndNotDragging) {
      if (m_PointerDownRepeat) StopCoroutineHandle(m_PointerDownRepeat);
      co_return;
    }
    Vector2 local{0.0f, 0.0f};
    if (!VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position,
                                                                         eventData->get_enterEventCamera()) &&
        VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_HandleRect, eventData->position,
                                                                  eventData->get_pressEventCamera(), local)) {
      const float c = get_axis() == UIScrollbarAxis::Horizontal ? local.x : local.y;
      Set(c < 0.0f ? get_value() - m_Size : get_value() + m_Size, true);
    }
    co_yield RuntimeApi::New<VeltoEngine::WaitForEndOfFrame>();
  }
}

void Scrollbar::OnMoveBody(ES::UIAxisEventData* eventData) {
  if (!IsActive() || !IsInteractable()) {
    Selectable::OnMoveBody(eventData);
    return;
  }
  const bool horizontal = get_axis() == UIScrollbarAxis::Horizontal;
  const bool reverse = get_reverseValue();
  const float step = get_stepSize();
  switch (eventData->moveDir) {
    // A move along the bar changes the value if there is no neighbour to go to; otherwise the base
    // class handles it. A reversed bar has value 0 at the right, so moving left raises it.
    case ES::UIMoveDirection::Left:
      if (horizontal && !FindSelectableOnLeft())
        Set(reverse ? get_value() + step : get_value() - step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Right:
      if (horizontal && !FindSelectableOnRight())
        Set(reverse ? get_value() - step : get_value() + step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Up:
      if (!horizontal && !FindSelectableOnUp())
        Set(reverse ? get_value() - step : get_value() + step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Down:
      if (!horizontal && !FindSelectableOnDown())
        Set(reverse ? get_value() + step : get_value() - step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    default: break;
  }
}

// With automatic navigation the bar reports no neighbour along its own axis, which is what lets
// OnMoveBody change the value. Otherwise the base class's search decides.
Selectable* Scrollbar::FindSelectableOnLeftBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axis() == UIScrollbarAxis::Horizontal)
    return nullptr;
  return Selectable::FindSelectableOnLeftBody();
}

Selectable* Scrollbar::FindSelectableOnRightBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axis() == UIScrollbarAxis::Horizontal)
    return nullptr;
  return Selectable::FindSelectableOnRightBody();
}

Selectable* Scrollbar::FindSelectableOnUpBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axis() == UIScrollbarAxis::Vertical)
    return nullptr;
  return Selectable::FindSelectableOnUpBody();
}

Selectable* Scrollbar::FindSelectableOnDownBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axis() == UIScrollbarAxis::Vertical)
    return nullptr;
  return Selectable::FindSelectableOnDownBody();
}

}  // namespace VeltoEngine::UI
