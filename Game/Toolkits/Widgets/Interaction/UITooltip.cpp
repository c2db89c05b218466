/*
 * Shows a text box at the pointer and fades it in and out. SetText chooses the wanted opacity and
 * places the box, and Step moves the current opacity towards it as time passes. StartBody has to
 * gather the widgets first, since SetAlpha works on that cached array. Once
 * UICamera::tooltipObject differs from the object the text was shown for, Step starts hiding the
 * box.
 */
#include "Game/Toolkits/Widgets/Interaction/UITooltip.h"

#include <algorithm>
#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Camera.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// Broadcast over the tooltip's root after each placement: its widgets redraw at the new place.
constexpr char kTooltipRefreshMessage[] = "MarkAsChanged";
float TooltipClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

void UITooltip::StartBody() {
  cachedTransform = get_transform();
  widgets = get_transform()->GetComponentsInChildrenGeneric<UIWidget>();
  position = cachedTransform->get_localPosition();
  if (!VE::Present(uiCamera)) uiCamera = TarqTools::FindCameraRenderingLayer(get_gameObject()->get_layer());
  SetAlpha(0.0f);
}

// Overwrites the alpha of the cached widgets and keeps their red, green and blue; a widget's own
// alpha is not remembered.
void UITooltip::SetAlphaBody(float alpha) {
  ManagedArrayOf<UIWidget*>* list = widgets;
  for (int32_t i = 0; list && i < int32_t(list->Length()); ++i) {
    UIWidget* widget = (*list)[i];
    if (!VE::Present(widget)) continue;
    VE::Color colour = widget->GetColor();
    colour.a = alpha;
    widget->SetColor(colour);
  }
}

void UITooltip::SetTextBody(ManagedString* text) {
  // Without a label or text only the target changes, and Step does the fading out.
  if (!VE::Present(textLabel) || text == nullptr || text->GetLength() == 0) {
    shownFor = nullptr;
    target = 0.0f;
    return;
  }
  target = 1.0f;
  shownFor = UICamera::tooltipObject;
  // Must come before Place, which measures the label's printed text.
  textLabel->SetText(text);
  const VE::Vector2 at = UICamera::get_lastEventPosition();
  Place(VE::Vector3{at.x, at.y, 0.0f}, float(VE::Screen::get_width()), float(VE::Screen::get_height()));
}

// Takes the box's top left corner in pixels from the screen's bottom left and returns it relative
// to the centre. On a screen 800 wide, a box 200 wide at x 700 would end at 900, so x becomes 600
// and then 200.
VE::Vector3 UITooltip::PlaceOnScreen(VE::Vector3 at, VE::Vector3 windowSize, float w, float h) {
  if (at.x + windowSize.x > w) at.x = w - windowSize.x;
  if (at.y - windowSize.y < 0.0f) at.y = windowSize.y;
  at.x -= w * 0.5f;
  at.y -= h * 0.5f;
  return at;
}

void UITooltip::Place(VE::Vector3 at, float w, float h) {
  if (!VE::Present(cachedTransform)) cachedTransform = get_transform();
  position = at;
  VE::Transform* labelTransform = textLabel->get_transform();
  const VE::Vector2 printed = textLabel->get_textSize();
  const VE::Vector3 labelScale = labelTransform->get_localScale();
  size = VE::Vector3{printed.x * labelScale.x, printed.y * labelScale.y, 0.0f};
  if (VE::Present(background)) {
    const VE::Vector4 b = background->GetBorder();
    const VE::Vector3 o = labelTransform->get_localPosition();
    // The label's inset beyond the border is doubled to leave the same margin on the far side.
    // With b.x and b.z at 10 and the label at x 14, the width grows by 10 + 10 + 8 = 28. Local y
    // runs downwards as negative, hence the minus sign on the next line.
    size.x += b.x + b.z + (o.x - b.x) * 2.0f;
    size.y += b.y + b.w + (-o.y - b.y) * 2.0f;
    background->SetDimensions(VE::Mathf::RoundToInt(size.x), VE::Mathf::RoundToInt(size.y));
  }
  if (VE::Present(uiCamera)) {
    position.x = TooltipClamp01(position.x / w);
    position.y = TooltipClamp01(position.y / h);
    VE::Transform* parent = cachedTransform->get_parent();
    const float parentScale = VE::Present(parent) ? parent->get_lossyScale().y : 1.0f;
    // s is half the view height in the parent's units and r the pixels per unit, so mx and my are
    // the box's size as fractions of the screen. With r at 1, a box 200 wide on a screen 800 wide
    // gives mx 0.25, and x is held to at most 0.75.
    const float s = uiCamera->get_orthographicSize() / parentScale;
    const float r = h * 0.5f / s;
    const float mx = r * size.x / w;
    const float my = r * size.y / h;
    position.x = std::min(position.x, 1.0f - mx);
    position.y = std::max(position.y, my);
    // The camera answers in world space, so the position is set once, read back as a local one and
    // rounded to whole units before the final write.
    cachedTransform->set_position(uiCamera->ViewportToWorldPoint(position));
    position = cachedTransform->get_localPosition();
    position.x = std::nearbyint(position.x);
    position.y = std::nearbyint(position.y);
  } else {
    position = PlaceOnScreen(position, size, w, h);
  }
  cachedTransform->set_localPosition(position);
  VE::GameObject* root =
      VE::Present(tooltipRoot) ? static_cast<VE::GameObject*>(tooltipRoot) : textLabel->get_gameObject();
  root->BroadcastMessage(MakeManagedString(kTooltipRefreshMessage), nullptr, VE::SendMessageOptions::RequireReceiver);
}

void UITooltip::Step(float deltaTime) {
  if (VE::Object::OperatorNotEqual(shownFor, UICamera::tooltipObject)) {
    shownFor = nullptr;
    target = 0.0f;
  }
  if (current == target) return;
  current = VE::Mathf::Lerp(current, target, deltaTime * appearSpeed);
  // Lerp closes only part of the gap at a time, so the last thousandth is snapped; the early
  // return above needs exact equality.
  if (std::fabs(current - target) < 0.001f) current = target;
  SetAlpha(current * current);
  if (scalingTransitions && VE::Present(cachedTransform)) {
    // The box scales about its top left corner, so at scale 1.5 its centre would lie a quarter of
    // its size too far right and down. This offset cancels that, and the centre stays put while
    // current runs from 0 to 1 and the scale from 1.5 to 1.
    const VE::Vector3 offset{size.x * 0.25f, -size.y * 0.25f, 0.0f};
    const VE::Vector3 from{position.x - offset.x, position.y - offset.y, position.z - offset.z};
    cachedTransform->set_localPosition(VE::Vector3{VE::Mathf::Lerp(from.x, position.x, current),
                                                   VE::Mathf::Lerp(from.y, position.y, current),
                                                   VE::Mathf::Lerp(from.z, position.z, current)});
    const float scale = 1.5f - current * 0.5f;
    cachedTransform->set_localScale(VE::Vector3{scale, scale, scale});
  }
}

}  // namespace Tarq
