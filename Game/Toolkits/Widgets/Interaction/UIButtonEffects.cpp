/*
 * Gives buttons feedback on hover, press and selection: one component sends a named message, the
 * other three tween a target's position, rotation or scale. The tweening ones share a pattern:
 * Start stores the resting pose, each event works out a goal and hands it to TweenTo, and
 * OnDisable puts the pose back. An event that arrives before Start calls it, so the resting pose
 * is known before a goal is computed.
 */
#include "Game/Toolkits/Widgets/Interaction/UIButtonEffects.h"

#include "Managed/Engine/Transform.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// Keyboard and controller focus act as hovering: a deselection always, a selection only under
// the controller.
bool EffectSelectionHovers(bool selected) {
  return !selected || UICamera::GetControlScheme() == UICamera::ControlScheme::Controller;
}

template <class Tween>
void EffectEase(Tween* tween) {
  if (tween) tween->easing = UITweenBase::Easing::EaseInOut;
}
}  // namespace

// --- UIButtonMessage -----------------------------------------------------------------------------

void UIButtonMessage::OnHover(bool over) {
  // Each hover trigger matches one edge: HoverOver fires on entering, HoverOut on leaving, and
  // other triggers send nothing from here.
  if (get_enabled() && ((over && sendOn == Trigger::HoverOver) || (!over && sendOn == Trigger::HoverOut))) Send();
}

void UIButtonMessage::OnPress(bool down) {
  if (get_enabled() && ((down && sendOn == Trigger::Press) || (!down && sendOn == Trigger::Release))) Send();
}

void UIButtonMessage::OnSelect(bool selected) {
  if (get_enabled() && EffectSelectionHovers(selected)) OnHover(selected);
}

void UIButtonMessage::Send() {
  if (!messageName || messageName->GetLength() == 0) return;
  // The fallback is stored, so later sends go to this object until target is set again.
  if (!VE::Present(target)) target = get_gameObject();
  VE::GameObject* sender = get_gameObject();
  if (!sendToChildren) {
    target->SendMessage(messageName, sender, VE::SendMessageOptions::ReceiverOptional);
    return;
  }
  // The transforms serve only to reach the game objects under target. ReceiverOptional lets those
  // without a matching method be passed over.
  ManagedArrayOf<VE::Transform*>* all = target->GetComponentsInChildrenGeneric<VE::Transform>(false);
  for (int32_t i = 0; all && i < all->Length(); ++i)
    (*all)[size_t(i)]->get_gameObject()->SendMessage(messageName, sender, VE::SendMessageOptions::ReceiverOptional);
}

// --- UIButtonOffset ------------------------------------------------------------------------------

void UIButtonOffset::Start() {
  // Runs once: a second capture could take a position already moved by a tween as the resting one.
  if (started) return;
  started = true;
  if (!VE::Present(tweenTarget)) tweenTarget = get_transform();
  startPosition = tweenTarget->get_localPosition();
}

void UIButtonOffset::OnDisable() {
  if (!started || !VE::Present(tweenTarget)) return;
  TweenPosition* tween = tweenTarget->get_gameObject()->GetComponentGeneric<TweenPosition>();
  if (!VE::Present(tween)) return;
  // Disabling the tween alone would leave the object wherever it had got to, so the start position
  // is written too.
  tween->set_value(startPosition);
  tween->set_enabled(false);
}

void UIButtonOffset::OnPress(bool down) {
  // Recorded even while the component is disabled, unlike the tween.
  isPressed = down;
  if (!get_enabled()) return;
  if (!started) Start();
  // Goals are built from startPosition, not the current position, so repeated events do not add
  // up: start (10, 20, 0) with pressed (2, -2, 0) gives (12, 18, 0) each time. Releasing over the
  // button settles at the hover offset.
  if (down)
    TweenTo(VE::Vector3::Add(startPosition, pressed));
  else
    TweenTo(UICamera::IsHovered(get_gameObject()) ? VE::Vector3::Add(startPosition, hover) : startPosition);
}

void UIButtonOffset::OnHover(bool over) {
  if (!get_enabled()) return;
  if (!started) Start();
  TweenTo(over ? VE::Vector3::Add(startPosition, hover) : startPosition);
}

void UIButtonOffset::OnSelect(bool selected) {
  if (get_enabled() && EffectSelectionHovers(selected)) OnHover(selected);
}

void UIButtonOffset::TweenTo(VE::Vector3 goal) {
  if (!VE::Present(tweenTarget)) return;
  EffectEase(TweenPosition::BeginLocal(tweenTarget->get_gameObject(), duration, goal));
}

// --- UIButtonRotation ----------------------------------------------------------------------------

void UIButtonRotation::Start() {
  if (started) return;
  started = true;
  if (!VE::Present(tweenTarget)) tweenTarget = get_transform();
  startRotation = tweenTarget->get_localRotation();
}

void UIButtonRotation::OnDisable() {
  if (!started || !VE::Present(tweenTarget)) return;
  TweenRotation* tween = tweenTarget->get_gameObject()->GetComponentGeneric<TweenRotation>();
  if (!VE::Present(tween)) return;
  tween->set_value(startRotation);
  tween->set_enabled(false);
}

void UIButtonRotation::OnPress(bool down) {
  if (!get_enabled()) return;
  if (!started) Start();
  if (down)
    TweenTo(Turned(pressed));
  else
    TweenTo(UICamera::IsHovered(get_gameObject()) ? Turned(hover) : startRotation);
}

void UIButtonRotation::OnHover(bool over) {
  if (!get_enabled()) return;
  if (!started) Start();
  TweenTo(over ? Turned(hover) : startRotation);
}

void UIButtonRotation::OnSelect(bool selected) {
  if (get_enabled() && EffectSelectionHovers(selected)) OnHover(selected);
}

void UIButtonRotation::TweenTo(VE::Quaternion goal) {
  if (!VE::Present(tweenTarget)) return;
  EffectEase(TweenRotation::Begin(tweenTarget->get_gameObject(), duration, goal));
}

// --- UIButtonScale -------------------------------------------------------------------------------

void UIButtonScale::Start() {
  if (started) return;
  started = true;
  if (!VE::Present(tweenTarget)) tweenTarget = get_transform();
  startScale = tweenTarget->get_localScale();
}

void UIButtonScale::OnDisable() {
  if (!started || !VE::Present(tweenTarget)) return;
  TweenScale* tween = tweenTarget->get_gameObject()->GetComponentGeneric<TweenScale>();
  if (!VE::Present(tween)) return;
  // started is not cleared here, so re-enabling keeps the resting scale that was captured first.
  tween->set_value(startScale);
  tween->set_enabled(false);
}

void UIButtonScale::OnPress(bool down) {
  if (!get_enabled()) return;
  if (!started) Start();
  // Here hover and pressed are factors per axis, so 1 means no change: start scale (2, 2, 1) with
  // pressed (1.05, 1.05, 1.05) gives (2.1, 2.1, 1.05).
  if (down)
    TweenTo(VE::Vector3::Scale(startScale, pressed));
  else
    TweenTo(UICamera::IsHovered(get_gameObject()) ? VE::Vector3::Scale(startScale, hover) : startScale);
}

void UIButtonScale::OnHover(bool over) {
  if (!get_enabled()) return;
  if (!started) Start();
  TweenTo(over ? VE::Vector3::Scale(startScale, hover) : startScale);
}

void UIButtonScale::OnSelect(bool selected) {
  if (get_enabled() && EffectSelectionHovers(selected)) OnHover(selected);
}

void UIButtonScale::TweenTo(VE::Vector3 goal) {
  if (!VE::Present(tweenTarget)) return;
  EffectEase(TweenScale::Begin(tweenTarget->get_gameObject(), duration, goal));
}

}  // namespace Tarq
