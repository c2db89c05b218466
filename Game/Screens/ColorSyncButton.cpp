/*
 * Passes a button's colour on to its children at each state change, and separately dims a widget
 * to a fixed alpha when it starts.
 */
#include "Game/Screens/ColorSyncButton.h"

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
constexpr float kDimAlpha = 0.6f;
}  // namespace

void ColorSyncButton::SetStateBody(Tarq::UIButtonColor::State newState, bool instant) {
  // The base change comes first, so the colour copied below is the one the widget holds after it.
  Tarq::UIButton::SetStateBody(newState, instant);
  Tarq::UIWidget* own = get_gameObject()->GetComponentGeneric<Tarq::UIWidget>();
  if (!VE::Present(own)) return;
  VE::Transform* transform = get_transform();
  // Direct children only; deeper widgets keep their own colours.
  for (int32_t i = 0; i < transform->get_childCount(); ++i) {
    Tarq::UIWidget* child = transform->GetChild(i)->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>();
    if (VE::Present(child)) child->SetColor(own->color);
  }
}

void DimWidget::Awake() { widget = get_gameObject()->GetComponentGeneric<Tarq::UIWidget>(); }

void DimWidget::Start() {
  if (VE::Present(widget)) widget->set_alpha(kDimAlpha);
}

}  // namespace Game
