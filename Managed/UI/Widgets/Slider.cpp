/*
 * Keeps a value between two bounds and shows it through a fill, a handle or both. Pointer input
 * becomes a fraction of the area the handle or fill moves in, directional moves become steps, and
 * both lead to SetValueBody, which clamps, stores, redraws and then calls the listeners. The areas
 * are cached on enable, so drawing and dragging depend on CacheRects having run. Animation writes
 * the stored value directly and is caught up with afterwards, by comparing it with what was last
 * drawn.
 */
#include "Managed/UI/Widgets/Slider.h"

#include <cmath>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
using VeltoEngine::Vector2;
namespace ES = VeltoEngine::EventSystems;

bool SliderAlive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

float SliderClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float& SliderAxis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float SliderAxisOf(const Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

VeltoEngine::RectTransform* ParentRect(VeltoEngine::Transform* t) {
  VeltoEngine::Transform* parent = t->get_parent();
  return parent ? ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(parent)) : nullptr;
}
}  // namespace

float Slider::get_valueBody() { return m_WholeNumbers ? VeltoEngine::Mathf::Round(m_Value) : m_Value; }

float Slider::get_normalizedValue() {
  // A range of no width has no meaningful fraction, so it reads as 0. With bounds 0 and 10, a
  // value of 2.5 reads as 0.25.
  if (VeltoEngine::Mathf::NearlyEqual(m_MinValue, m_MaxValue)) return 0.0f;
  return VeltoEngine::Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
}

void Slider::set_normalizedValue(float value) {
  set_value(m_MinValue + (m_MaxValue - m_MinValue) * SliderClampUnit(value));
}

float Slider::ClampValue(float input) {
  // Clamps before rounding: with bounds 0 and 10 and whole numbers on, 12.7 gives 10 and 3.6 gives
  // 4.
  float v = input < m_MinValue ? m_MinValue : (input > m_MaxValue ? m_MaxValue : input);
  if (m_WholeNumbers) v = VeltoEngine::Mathf::Round(v);
  return v;
}

void Slider::SetValueBody(float input, bool sendCallback) {
  const float v = ClampValue(input);
  // An unchanged value ends here with no redraw and no event, which is why OnEnableBody refreshes
  // on its own.
  if (v == m_Value) return;
  m_Value = v;
  RefreshVisuals();
  if (sendCallback) m_OnValueChanged->Invoke(v);
}

// The parents of the fill and the handle are the areas they move in. Without a live rect the
// container becomes null, and the refresh and drag code use that as their test.
void Slider::CacheRects() {
  if (SliderAlive(m_FillRect)) {
    m_FillTransform = m_FillRect;
    m_FillImage = m_FillRect->get_gameObject()->GetComponentGeneric<Image>();
    m_FillContainerRect = ParentRect(m_FillTransform);
  } else {
    m_FillContainerRect = nullptr;
    m_FillImage = nullptr;
  }
  if (SliderAlive(m_HandleRect)) {
    m_HandleTransform = m_HandleRect;
    m_HandleContainerRect = ParentRect(m_HandleTransform);
  } else {
    m_HandleContainerRect = nullptr;
  }
}

void Slider::RefreshVisuals() {
  m_DrivenTracker.Clear();
  const int32_t axis = get_axisIndex();
  const bool reverse = get_reverseValue();
  const float n = get_normalizedValue();
  if (m_FillContainerRect) {
    m_DrivenTracker.Add(this, m_FillRect, 3840);
    Vector2 anchorMin{0.0f, 0.0f};
    Vector2 anchorMax{1.0f, 1.0f};
    // A filled image shows the value through its fill amount and keeps anchors of 0 and 1.
    // Otherwise one anchor moves: a fraction of 0.25 puts the maximum at 0.25, or the minimum at
    // 0.75 when reversed.
    if (SliderAlive(m_FillImage) && m_FillImage->get_type() == UIImageType::Filled) {
      m_FillImage->set_fillAmount(n);
    } else if (reverse) {
      SliderAxis(anchorMin, axis) = 1.0f - n;
    } else {
      SliderAxis(anchorMax, axis) = n;
    }
    m_FillRect->set_anchorMin(anchorMin);
    m_FillRect->set_anchorMax(anchorMax);
  }
  if (m_HandleContainerRect) {
    m_DrivenTracker.Add(this, m_HandleRect, 3840);
    Vector2 anchorMin{0.0f, 0.0f};
    Vector2 anchorMax{1.0f, 1.0f};
    // Both anchors sit on one point along the axis, so the handle's length there comes from its
    // size delta alone.
    SliderAxis(anchorMin, axis) = SliderAxis(anchorMax, axis) = reverse ? 1.0f - n : n;
    m_HandleRect->set_anchorMin(anchorMin);
    m_HandleRect->set_anchorMax(anchorMax);
  }
}

void Slider::DragTo(ES::UIPointerEventData* eventData, VeltoEngine::Camera* cam) {
  VeltoEngine::RectTransform* clickRect = m_HandleContainerRect ? m_HandleContainerRect : m_FillContainerRect;
  const int32_t axis = get_axisIndex();
  if (!clickRect) return;
  const VeltoEngine::Rect r = clickRect->get_rect();
  const Vector2 size{r.width, r.height};
  // Written as a negated test so that NaN is turned away along with zero and less, before the
  // division below.
  if (!(SliderAxisOf(size, axis) > 0.0f)) return;
  Vector2 local{0.0f, 0.0f};
  if (!VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(clickRect, eventData->position, cam, local)) return;
  const Vector2 offsetLocal{local.x - r.x - m_PressOffset.x, local.y - r.y - m_PressOffset.y};
  // In an area 200 wide with r.x -100, a pointer at local.x -50 and no press offset lies 50 in, so
  // t is 0.25, or 0.75 once reversed.
  const float t = SliderClampUnit(SliderAxisOf(offsetLocal, axis) / SliderAxisOf(size, axis));
  set_normalizedValue(get_reverseValue() ? 1.0f - t : t);
}

bool Slider::CanDrag(ES::UIPointerEventData* eventData) {
  return IsActive() && IsInteractable() && eventData->button == ES::UIPointerButton::Left;
}

void Slider::SetDirection(UISliderDirection direction, bool includeRectLayouts) {
  const int32_t oldAxis = get_axisIndex();
  const bool oldReverse = get_reverseValue();
  set_direction(direction);
  if (!includeRectLayouts) return;
  auto* own = ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(get_transform()));
  if (get_axisIndex() != oldAxis) VeltoEngine::RectTransformUtility::SwapLayoutAxes(own, true, true);
  // Swap first, then mirror, because the mirror works on the new axis.
  if (get_reverseValue() != oldReverse)
    VeltoEngine::RectTransformUtility::MirrorLayoutOnAxis(own, get_axisIndex(), true, true);
}

// --- messages ------------------------------------------------------------------------------------

void Slider::OnEnableBody() {
  Selectable::OnEnableBody();
  CacheRects();
  SetValue(m_Value, false);
  RefreshVisuals();
}

void Slider::OnDisableBody() {
  m_DrivenTracker.Clear();
  Selectable::OnDisableBody();
}

void Slider::OnRectTransformDimensionsChangeBody() {
  Selectable::OnRectTransformDimensionsChangeBody();
  if (IsActive()) RefreshVisuals();
}

void Slider::OnDidApplyAnimationPropertiesBody() {
  // Animation has written m_Value past SetValueBody, so the limits are applied here.
  m_Value = ClampValue(m_Value);
  const int32_t axis = get_axisIndex();
  const bool reverse = get_reverseValue();
  float shown = get_normalizedValue();
  // The anchors or fill amount still hold what was last drawn and so stand in for the previous
  // value. They must be read before RefreshVisuals overwrites them. A reversed fill with its
  // minimum anchor at 0.75 was showing 0.25.
  if (m_FillContainerRect) {
    if (SliderAlive(m_FillImage) && m_FillImage->get_type() == UIImageType::Filled)
      shown = m_FillImage->get_fillAmount();
    else
      shown = reverse ? 1.0f - SliderAxisOf(m_FillRect->get_anchorMin(), axis)
                      : SliderAxisOf(m_FillRect->get_anchorMax(), axis);
  } else if (m_HandleContainerRect) {
    shown = reverse ? 1.0f - SliderAxisOf(m_HandleRect->get_anchorMin(), axis)
                    : SliderAxisOf(m_HandleRect->get_anchorMin(), axis);
  }
  RefreshVisuals();
  if (shown != get_normalizedValue()) m_OnValueChanged->Invoke(m_Value);
}

void Slider::OnPointerDownBody(ES::UIPointerEventData* eventData) {
  if (!CanDrag(eventData)) return;
  Selectable::OnPointerDownBody(eventData);
  // Cleared for the new press, since DragTo subtracts it and an old grab point would shift the
  // result.
  m_PressOffset = Vector2{0.0f, 0.0f};
  // A press on the handle records where it was grabbed and leaves the value alone; a press
  // elsewhere moves the value there at once.
  if (m_HandleContainerRect && VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(
                                   m_HandleRect, eventData->position, eventData->get_enterEventCamera())) {
    Vector2 local{0.0f, 0.0f};
    if (VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_HandleRect, eventData->position,
                                                                  eventData->get_pressEventCamera(), local))
      m_PressOffset = local;
  } else {
    DragTo(eventData, eventData->get_pressEventCamera());
  }
}

void Slider::OnDragBody(ES::UIPointerEventData* eventData) {
  if (CanDrag(eventData)) DragTo(eventData, eventData->get_pressEventCamera());
}

void Slider::OnMoveBody(ES::UIAxisEventData* eventData) {
  if (!IsActive() || !IsInteractable()) {
    Selectable::OnMoveBody(eventData);
    return;
  }
  const bool horizontal = get_axisIndex() == 0;
  const bool reverse = get_reverseValue();
  const float step = get_stepSize();
  switch (eventData->moveDir) {
    // Left raises the value of a reversed slider, whose low end is on the right. With a neighbour
    // to move to, the base class gets the event instead.
    case ES::UIMoveDirection::Left:
      if (horizontal && !FindSelectableOnLeft())
        SetValue(reverse ? get_value() + step : get_value() - step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Right:
      if (horizontal && !FindSelectableOnRight())
        SetValue(reverse ? get_value() - step : get_value() + step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Up:
      if (!horizontal && !FindSelectableOnUp())
        SetValue(reverse ? get_value() - step : get_value() + step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    case ES::UIMoveDirection::Down:
      if (!horizontal && !FindSelectableOnDown())
        SetValue(reverse ? get_value() + step : get_value() - step, true);
      else
        Selectable::OnMoveBody(eventData);
      break;
    default: Selectable::OnMoveBody(eventData); break;
  }
}

// Automatic navigation finds no neighbour along the slider's own axis, leaving those moves to
// change the value in OnMoveBody.
Selectable* Slider::FindSelectableOnLeftBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axisIndex() == 0) return nullptr;
  return Selectable::FindSelectableOnLeftBody();
}

Selectable* Slider::FindSelectableOnRightBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axisIndex() == 0) return nullptr;
  return Selectable::FindSelectableOnRightBody();
}

Selectable* Slider::FindSelectableOnUpBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axisIndex() == 1) return nullptr;
  return Selectable::FindSelectableOnUpBody();
}

Selectable* Slider::FindSelectableOnDownBody() {
  if (get_navigation().get_mode() == UINavigationMode::Automatic && get_axisIndex() == 1) return nullptr;
  return Selectable::FindSelectableOnDownBody();
}

}  // namespace VeltoEngine::UI
