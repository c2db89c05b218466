/*
 * Keeps the on/off state of toggle widgets and carries changes on to visuals and listeners. Start
 * turns the configured starting state into a real change; later clicks go through SetValue to Set,
 * which switches off the rest of the group, fades the widget, runs onChange and then plays the
 * animation or tween. While listeners run, the static UIToggle::current names the toggle that
 * changed, and the two helper components read it to switch their behaviours or objects. The group
 * searches share the static list `all`.
 */
#include "Game/Toolkits/Widgets/Interaction/UIToggle.h"

#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// A toggle's seconds of the widget fade.
constexpr float kToggleFadeSeconds = 0.15f;
// The right mouse button as the event camera numbers its pointers.
constexpr int32_t kToggleRightMouse = -2;
ManagedObject* ToggleBoxBool(bool value) { return RuntimeApi::Box(ClassOf<bool>(), &value); }
// Older data named one target and an inverse flag: it joins the list its flag names when both
// lists are still empty, and is forgotten either way.
template <class List, class Target>
void AdoptLegacyTarget(List* activate, List* deactivate, Target*& legacyTarget, bool inverse) {
  if (!VE::Present(legacyTarget)) return;
  // With both lists empty and the inverse flag set, the target lands in deactivate. If either list
  // already has an entry, both stay as they are.
  if (activate->get_Count() == 0 && deactivate->get_Count() == 0) (inverse ? deactivate : activate)->Add(legacyTarget);
  legacyTarget = nullptr;
}
}  // namespace

// --- UIToggle ------------------------------------------------------------------------------------

void UIToggle::StaticCtor() { all = RuntimeApi::New<TarqList<UIToggle*>>(); }

void UIToggle::SetValue(bool state) {
  // Before Start has run, only the starting state is recorded; Start applies it later with
  // listeners and visuals.
  if (!started) {
    startsActive = state;
    return;
  }
  // A grouped toggle is not switched off here unless optionCanBeNone is set, so a click on the
  // chosen option of a group leaves it chosen.
  if (group == 0 || state || optionCanBeNone) Set(state, true);
}

bool UIToggle::IsColliderEnabled() {
  VE::GameObject* go = get_gameObject();
  VE::Collider* collider = go->GetComponentGeneric<VE::Collider>();
  // A 3D collider decides alone: if it is present but disabled, the 2D one is not consulted.
  if (VE::Present(collider)) return collider->get_enabled();
  VE::Collider2D* collider2D = go->GetComponentGeneric<VE::Collider2D>();
  return VE::Present(collider2D) && collider2D->get_enabled();
}

UIToggle* UIToggle::GetActiveToggleBody(int32_t inGroup) {
  TarqList<UIToggle*>* list = all;
  for (int32_t i = 0; i < list->size; ++i) {
    UIToggle* toggle = list->get_Item(i);
    if (VE::Present(toggle) && toggle->group == inGroup && toggle->GetValue()) return toggle;
  }
  return nullptr;
}

void UIToggle::Set(bool state, bool notify) {
  // The validator can veto the change, and nothing has been touched at this point.
  if (validator && !validator->Invoke(state)) return;
  // Before Start the state is stored without listeners, group handling or animation. Both fields
  // are written so that Start later begins from this value.
  if (!started) {
    isActive = state;
    startsActive = state;
    if (VE::Present(activeWidget)) activeWidget->set_alpha(WidgetAlpha(state));
    return;
  }
  // Repeating the present state does nothing. Start has to set isActive to the opposite value
  // first to get past this test.
  if (state == isActive) return;
  // Turning a grouped toggle on turns the others of its group off first.
  if (group != 0 && state) {
    // The others are switched off through Set, because SetValue would refuse that for a grouped
    // toggle. Passing false skips this block, so the call does not fan out through the group
    // again.
    TarqList<UIToggle*>* list = all;
    for (int32_t i = 0; i < list->size;) {
      UIToggle* other = list->get_Item(i);
      const int32_t before = list->size;
      if (VE::Object::OperatorNotEqual(other, this) && VE::Present(other) && other->group == group)
        other->Set(false, notify);
      // Listeners of the other toggle may add or remove toggles and shift the positions, so a
      // changed size restarts the scan. Started toggles that are already off return early from
      // Set.
      if (list->size != before)
        i = 0;
      else
        ++i;
    }
  }
  // Stored before the listeners run, so that they read the new value.
  isActive = state;
  const bool showAtOnce = instantTween || !TarqTools::GetActiveBehaviour(this);
  if (VE::Present(activeWidget)) {
    if (showAtOnce)
      activeWidget->set_alpha(WidgetAlpha(state));
    else
      TweenAlpha::Begin(activeWidget->get_gameObject(), kToggleFadeSeconds, WidgetAlpha(state));
  }
  // While listeners run, current is set, and a change they make to another toggle alters its state
  // and look without notifying anyone. The rest of the group was switched off above, before this
  // toggle took current.
  if (notify && !current) {
    UIToggle* remembered = current;
    current = this;
    // The legacy message is a fallback, sent only when onChange holds no valid delegate.
    if (EventDelegate::AnyValid(onChange)) {
      EventDelegate::ExecuteList(onChange);
    } else if (VE::Present(legacyReceiver) && legacyFunctionName && legacyFunctionName->GetLength() > 0) {
      legacyReceiver->SendMessage(legacyFunctionName, ToggleBoxBool(state), VE::SendMessageOptions::ReceiverOptional);
    }
    current = remembered;
  }
  ShowState(state);
}

// Picks one visual: the animator first, then the legacy animation, then the tween. Switching off
// plays it in reverse. If the change must show at once, playback is started and then moved
// straight to its end.
void UIToggle::ShowState(bool state) {
  const bool showAtOnce = instantTween || !TarqTools::GetActiveBehaviour(this);
  const PlayDirection direction = state ? PlayDirection::Forward : PlayDirection::Reverse;
  if (VE::Present(activeAnimator) || VE::Present(activeAnimation)) {
    ActiveAnimation* played = VE::Present(activeAnimator)
                                  ? ActiveAnimation::PlayAnimator(activeAnimator, nullptr, direction,
                                                                  InactiveRule::PlayAnyway, DisableRule::Never)
                                  : ActiveAnimation::PlayLegacy(activeAnimation, nullptr, direction,
                                                                InactiveRule::PlayAnyway, DisableRule::Never);
    if (played && showAtOnce) played->Finish();
    return;
  }
  if (!VE::Present(activeTween)) return;
  const float end = state ? 1.0f : 0.0f;
  if (activeTween->group == 0) {
    activeTween->PlayDirection(state);
    if (showAtOnce) activeTween->SetFactor(end);
    return;
  }
  // A non-zero group makes the tweens on this object and its children that share the number play
  // together, inactive children included.
  ManagedArrayOf<UITweenBase*>* tweens =
      activeTween->get_gameObject()->GetComponentsInChildrenGeneric<UITweenBase>(true);
  for (int32_t i = 0; tweens && i < tweens->Length(); ++i) {
    UITweenBase* tween = (*tweens)[size_t(i)];
    if (tween->group != activeTween->group) continue;
    tween->PlayDirection(state);
    if (showAtOnce) tween->SetFactor(end);
  }
}

void UIToggle::Start() {
  if (started) return;
  if (legacyStartsChecked) {
    legacyStartsChecked = false;
    startsActive = true;
  }
  // The opposite value makes Set see a change, and started must be true before the call or Set
  // would only store the state. instantTween is forced on for this one call, so the first display
  // does not fade.
  isActive = !startsActive;
  started = true;
  const bool instant = instantTween;
  instantTween = true;
  Set(startsActive, true);
  instantTween = instant;
}

void UIToggle::OnClick() {
  if (get_enabled() && IsColliderEnabled() && UICamera::currentPointerId != kToggleRightMouse) SetValue(!GetValue());
}

// --- UIToggledComponents -------------------------------------------------------------------------

void UIToggledComponents::Awake() {
  AdoptLegacyTarget(activate, deactivate, legacyTarget, legacyInverse);
  UIToggle* toggle = get_gameObject()->GetComponentGeneric<UIToggle>();
  if (!VE::Present(toggle)) return;
  // Toggle relies on being run from onChange, where UIToggle::current is set; with current null it
  // does nothing.
  EventDelegate::Add(toggle->onChange, MakeDelegate<EventDelegate::Callback, &UIToggledComponents::Toggle>(this));
}

void UIToggledComponents::Toggle() {
  if (!get_enabled() || !UIToggle::current) return;
  const bool on = UIToggle::current->GetValue();
  for (int32_t i = 0; i < activate->get_Count(); ++i) {
    VE::GameBehaviour* behaviour = activate->get_Item(i);
    if (VE::Present(behaviour)) behaviour->set_enabled(on);
  }
  // These get the opposite state, so they are enabled while the toggle is off. A behaviour named
  // in both lists ends up with this second value.
  for (int32_t i = 0; i < deactivate->get_Count(); ++i) {
    VE::GameBehaviour* behaviour = deactivate->get_Item(i);
    if (VE::Present(behaviour)) behaviour->set_enabled(!on);
  }
}

// --- UIToggledObjects ----------------------------------------------------------------------------

void UIToggledObjects::Awake() {
  AdoptLegacyTarget(activate, deactivate, legacyTarget, legacyInverse);
  UIToggle* toggle = get_gameObject()->GetComponentGeneric<UIToggle>();
  if (!VE::Present(toggle)) return;
  EventDelegate::Add(toggle->onChange, MakeDelegate<EventDelegate::Callback, &UIToggledObjects::Toggle>(this));
}

void UIToggledObjects::Toggle() {
  if (!UIToggle::current) return;
  const bool on = UIToggle::current->GetValue();
  if (!get_enabled()) return;
  // Whole objects are switched here, not single behaviours; again the second loop wins for an
  // object named in both lists.
  for (int32_t i = 0; i < activate->get_Count(); ++i) {
    VE::GameObject* object = activate->get_Item(i);
    if (VE::Present(object)) TarqTools::SetActive(object, on);
  }
  for (int32_t i = 0; i < deactivate->get_Count(); ++i) {
    VE::GameObject* object = deactivate->get_Item(i);
    if (VE::Present(object)) TarqTools::SetActive(object, !on);
  }
}

}  // namespace Tarq
