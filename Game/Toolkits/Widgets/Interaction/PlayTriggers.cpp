/*
 * Turns UI events such as hover, press, click, selection, toggling and dragging into a played
 * animation, sound or group of tweens. The handlers filter an event by the component's trigger
 * setting and then funnel into one play method: PlayIfDifferent for animations, Play for sounds
 * and tweens. The animation and tween players listen to the toggle's change list only while
 * enabled and keep the last on/off state in activeState. Both end in RunDone, which publishes the
 * sender in a static current while its callbacks run. Start must come before hover is replayed,
 * because it resolves the target to play; the started flag enforces that order.
 */
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"

#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UIToggle.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
bool SameObject(VE::GameObject* a, VE::GameObject* b) { return VE::Object::OperatorEqual(a, b); }

// Works by arithmetic on the enum, so opposite directions must keep numbers of opposite sign. A
// direction whose value is 0 would come back unchanged.
PlayDirection Negated(PlayDirection direction) { return PlayDirection(-int32_t(direction)); }

// The button and the toggle of the same object: the button's drag highlight and enabled state,
// the toggle's change list and the value of the toggle reporting a change.
bool ButtonHighlightsOnDrag(VE::GameObject* go) {
  UIButton* button = go->GetComponentGeneric<UIButton>();
  return VE::Present(button) && button->dragHighlight;
}
bool ButtonAllowsPlay(VE::GameObject* go) {
  UIButton* button = go->GetComponentGeneric<UIButton>();
  // A missing button does not block playing; only a button that is present and disabled does.
  return !VE::Present(button) || button->get_isEnabled();
}
void JoinToggle(VE::GameObject* go, EventDelegate::Callback* handler) {
  UIToggle* toggle = go->GetComponentGeneric<UIToggle>();
  if (VE::Present(toggle)) EventDelegate::Add(toggle->onChange, handler);
}
// Must be given the same object and method as JoinToggle. The toggle is looked up afresh on both
// sides, so nothing is held between enabling and disabling.
void LeaveToggle(VE::GameObject* go, EventDelegate::Callback* handler) {
  UIToggle* toggle = go->GetComponentGeneric<UIToggle>();
  if (VE::Present(toggle)) EventDelegate::Remove(toggle->onChange, handler);
}
// The return value separates "no toggle is reporting" from "the toggle is off", since value is
// false in both cases. It relies on the static UIToggle::current and so has meaning only during a
// change notification.
bool CurrentToggleValue(bool& value) {
  UIToggle* toggle = UIToggle::current;
  value = VE::Present(toggle) && toggle->get_value();
  return VE::Present(toggle);
}

// The done sequence both play triggers share: callbacks, then the legacy message, which is sent
// once (the receiver is cleared).
template <class T>
void RunDone(T* self) {
  // The previous sender is put back at the end, so callbacks can read current to learn who
  // finished and the static does not keep pointing at this object afterwards.
  T* previous = T::current;
  T::current = self;
  EventDelegate::ExecuteList(self->finishedCallbacks);
  if (VE::Present(self->finishedReceiver) && !TarqTools::IsEmptyText(self->finishedMessage))
    self->finishedReceiver->SendMessage(self->finishedMessage, nullptr, VE::SendMessageOptions::ReceiverOptional);
  // Cleared even when no message went out, for example because its text was empty.
  self->finishedReceiver = nullptr;
  T::current = previous;
}

// If both ways of reporting the end are set up, the callback list wins and the receiver is
// dropped, so one finish is not announced twice. A receiver beside a list without a valid entry is
// kept.
template <class T>
void DropLegacyReceiver(T* self) {
  if (VE::Present(self->finishedReceiver) && EventDelegate::AnyValid(self->finishedCallbacks)) {
    self->finishedReceiver = nullptr;
    self->finishedMessage = nullptr;
  }
}
}  // namespace

// --- UIPlayAnimation -----------------------------------------------------------------------------

bool UIPlayAnimation::IgnoredPointer() { return UICamera::currentPointerId == -2 || UICamera::currentPointerId == -3; }

// Also used by UIPlayTween. Press triggers look at the object the pointer pressed, hover triggers
// at the object now under it. Without a current pointer, or for other triggers, it returns false
// and leaves state untouched, so the caller keeps its old activeState.
bool UIPlayAnimation::EnabledState(VE::GameObject* self, PlayTrigger trigger, bool& state) {
  UICamera::MouseOrTouch* touch = UICamera::currentPointer;
  if (!touch) return false;
  if (trigger == PlayTrigger::PressDown || trigger == PlayTrigger::Press) {
    state = SameObject(touch->pressedObject, self);
    return true;
  }
  if (trigger == PlayTrigger::Hover || trigger == PlayTrigger::HoverEnter) {
    state = SameObject(touch->currentObject, self);
    return true;
  }
  return false;
}

void UIPlayAnimation::Awake() {
  // Read once, so a later change to the button's setting is not noticed.
  highlightOnDrag = ButtonHighlightsOnDrag(get_gameObject());
  DropLegacyReceiver(this);
}

void UIPlayAnimation::Start() {
  started = true;
  // Searched only when neither target was assigned; an assigned Animation is never replaced by an
  // Animator found in the children.
  if (!VE::Present(animationTarget) && !VE::Present(animatorTarget))
    animatorTarget = get_gameObject()->GetComponentInChildrenGeneric<VE::Animator>();
  if (VE::Present(animatorTarget)) {
    // The playback samples it; the engine's own update must not move it meanwhile.
    if (animatorTarget->get_enabled()) animatorTarget->set_enabled(false);
    // With an animator present, the Animation component is neither looked for nor disabled.
    return;
  }
  if (!VE::Present(animationTarget)) animationTarget = get_gameObject()->GetComponentInChildrenGeneric<VE::Animation>();
  if (VE::Present(animationTarget) && animationTarget->get_enabled()) animationTarget->set_enabled(false);
}

void UIPlayAnimation::OnEnable() {
  // On the first enable Start has not run and there may be no target yet, so hover is replayed
  // only when the component is enabled again.
  if (started) OnHover(UICamera::IsHovered(get_gameObject()));
  bool state = false;
  // Takes the state from the pointer as it is now, so the next PlayIfDifferent compares against
  // the present and not against what held before the component was disabled.
  if (EnabledState(get_gameObject(), trigger, state)) activeState = state;
  JoinToggle(get_gameObject(), MakeDelegate<EventDelegate::Callback, &UIPlayAnimation::OnToggle>(this));
}

void UIPlayAnimation::OnDisable() {
  LeaveToggle(get_gameObject(), MakeDelegate<EventDelegate::Callback, &UIPlayAnimation::OnToggle>(this));
}

// Hover plays both ways, HoverEnter and HoverExit only on their own edge. The flag is passed on as
// forward, so HoverExit plays with false, which means the negated direction.
void UIPlayAnimation::OnHover(bool isOver) {
  if (!get_enabled()) return;
  if (trigger == PlayTrigger::Hover || (trigger == PlayTrigger::HoverEnter && isOver) ||
      (trigger == PlayTrigger::HoverExit && !isOver))
    PlayIfDifferent(isOver, get_dualState());
}

void UIPlayAnimation::OnPress(bool isPressed) {
  // Presses and clicks from the two pointer ids in IgnoredPointer are dropped; the tween player
  // has no such filter.
  if (!get_enabled() || IgnoredPointer()) return;
  if (trigger == PlayTrigger::Press || (trigger == PlayTrigger::PressDown && isPressed) ||
      (trigger == PlayTrigger::PressUp && !isPressed))
    PlayIfDifferent(isPressed, get_dualState());
}

void UIPlayAnimation::OnClick() {
  if (IgnoredPointer()) return;
  // Passing false for onlyIfDifferent makes repeated clicks play again and leaves activeState as
  // it was.
  if (get_enabled() && trigger == PlayTrigger::Click) PlayIfDifferent(true, false);
}

void UIPlayAnimation::OnDoubleClick() {
  if (IgnoredPointer()) return;
  if (get_enabled() && trigger == PlayTrigger::DoubleClick) PlayIfDifferent(true, false);
}

void UIPlayAnimation::OnSelect(bool isSelected) {
  if (!get_enabled()) return;
  if (trigger == PlayTrigger::Select || (trigger == PlayTrigger::SelectOn && isSelected) ||
      (trigger == PlayTrigger::SelectOff && !isSelected))
    PlayIfDifferent(isSelected, get_dualState());
}

void UIPlayAnimation::OnToggle() {
  bool value = false;
  if (!get_enabled() || !CurrentToggleValue(value)) return;
  if (trigger == PlayTrigger::Toggle || (trigger == PlayTrigger::ToggleOn && value) ||
      (trigger == PlayTrigger::ToggleOff && !value))
    PlayIfDifferent(value, get_dualState());
}

// Plays forward in two cases: the object's own drag comes back over it, or something else is
// dragged over it while it reacts to presses and its button highlights on drag.
void UIPlayAnimation::OnDragOver(VE::GameObject*) {
  if (!get_enabled() || !get_dualState()) return;
  UICamera::MouseOrTouch* touch = UICamera::currentPointer;
  if (touch && SameObject(touch->draggedObject, get_gameObject()))
    PlayIfDifferent(true, true);
  else if (highlightOnDrag && trigger == PlayTrigger::Press)
    PlayIfDifferent(true, true);
}

// Ignored while the pointer still hovers over this object, so the animation is not turned back too
// early.
void UIPlayAnimation::OnDragOut(VE::GameObject*) {
  if (get_enabled() && get_dualState() && !SameObject(UICamera::GetHoveredObject(), get_gameObject()))
    PlayIfDifferent(false, true);
}

void UIPlayAnimation::OnDrop(VE::GameObject*) {
  if (!get_enabled() || trigger != PlayTrigger::Press) return;
  UICamera::MouseOrTouch* touch = UICamera::currentPointer;
  // Something else was dropped here, so the highlight OnDragOver may have started is played back.
  // The object's own drag is left alone.
  if (!touch || !SameObject(touch->draggedObject, get_gameObject())) PlayIfDifferent(false, true);
}

void UIPlayAnimation::PlayIfDifferent(bool forward, bool onlyIfDifferent) {
  if (!VE::Present(animationTarget) && !VE::Present(animatorTarget)) return;
  if (onlyIfDifferent) {
    // With activeState false, a call with forward true plays and stores true; a second such call
    // stops here, before the selection or the animation is touched.
    if (activeState == forward) return;
    activeState = forward;
  }
  if (dropSelection && SameObject(UICamera::GetSelectedObject(), get_gameObject()))
    UICamera::SetSelectedObject(nullptr);
  const PlayDirection played = forward ? direction : Negated(direction);
  // If both targets are set, the Animation component is the one played.
  ActiveAnimation* anim =
      VE::Present(animationTarget)
          ? ActiveAnimation::PlayLegacy(animationTarget, clipToPlay, played, whenInactive, disableWhenDone)
          : ActiveAnimation::PlayAnimator(animatorTarget, clipToPlay, played, whenInactive, disableWhenDone);
  if (!VE::Present(anim)) return;
  if (restartEachTime) anim->RewindToStart();
  // Added as one-shot to the animation just started, so repeated plays do not pile up handlers.
  if (finishedCallbacks->size > 0)
    EventDelegate::AddWithOneShot(anim->onFinished,
                                  MakeDelegate<EventDelegate::Callback, &UIPlayAnimation::OnFinished>(this), true);
}

void UIPlayAnimation::OnFinished() {
  // The static current is shared by all players of this type, so an animation that ends inside
  // another's done sequence does not start its own.
  if (current) return;
  RunDone(this);
}

// --- UIPlaySound ---------------------------------------------------------------------------------

bool UIPlaySound::get_canPlay() { return get_enabled() && ButtonAllowsPlay(get_gameObject()); }

// Sounds for enabling and disabling skip get_canPlay, so a disabled button does not silence them.
void UIPlaySound::OnEnable() {
  if (trigger == SoundTrigger::Enabled) Play();
}

void UIPlaySound::OnDisable() {
  if (trigger == SoundTrigger::Disabled) Play();
}

void UIPlaySound::OnHover(bool isOver) {
  if (trigger == SoundTrigger::PointerEnter) {
    // Repeated enter events sound once until the pointer has left. The state is stored before
    // get_canPlay is asked, so entering a disabled button and enabling it afterwards stays silent
    // until the pointer comes in again.
    if (pointerState == isOver) return;
    pointerState = isOver;
  }
  if (get_canPlay() &&
      ((isOver && trigger == SoundTrigger::PointerEnter) || (!isOver && trigger == SoundTrigger::PointerExit)))
    Play();
}

// Reuses pointerState for presses. That works because one component has a single trigger, so hover
// and press never both write it.
void UIPlaySound::OnPress(bool isPressed) {
  if (trigger == SoundTrigger::Press) {
    if (pointerState == isPressed) return;
    pointerState = isPressed;
  }
  if (get_canPlay() &&
      ((isPressed && trigger == SoundTrigger::Press) || (!isPressed && trigger == SoundTrigger::Release)))
    Play();
}

void UIPlaySound::OnClick() {
  if (get_canPlay() && trigger == SoundTrigger::Click) Play();
}

// Selection stands in for hover. Gaining it counts only under the controller scheme, while losing
// it is passed on under any scheme.
void UIPlaySound::OnSelect(bool isSelected) {
  if (!get_canPlay()) return;
  if (!isSelected)
    OnHover(false);
  else if (UICamera::GetControlScheme() == UICamera::ControlScheme::Controller)
    OnHover(true);
}

void UIPlaySound::Play() { TarqTools::PlaySound(sound, volume, pitch); }

// --- UIPlayTween ---------------------------------------------------------------------------------

void UIPlayTween::Awake() { DropLegacyReceiver(this); }

void UIPlayTween::Start() {
  started = true;
  if (!VE::Present(tweenObject)) tweenObject = get_gameObject();
}

void UIPlayTween::OnEnable() {
  if (started) OnHover(UICamera::IsHovered(get_gameObject()));
  bool state = false;
  if (UIPlayAnimation::EnabledState(get_gameObject(), trigger, state)) activeState = state;
  JoinToggle(get_gameObject(), MakeDelegate<EventDelegate::Callback, &UIPlayTween::OnToggle>(this));
}

void UIPlayTween::OnDisable() {
  LeaveToggle(get_gameObject(), MakeDelegate<EventDelegate::Callback, &UIPlayTween::OnToggle>(this));
}

void UIPlayTween::OnHover(bool isOver) {
  if (!get_enabled()) return;
  if (trigger == PlayTrigger::Hover || (trigger == PlayTrigger::HoverEnter && isOver) ||
      (trigger == PlayTrigger::HoverExit && !isOver)) {
    // True only for the two-way Hover trigger while the pointer is over. OnDragOut reads it to
    // decide whether there is something to play back; a one-way HoverEnter leaves it false.
    activeState = isOver && trigger == PlayTrigger::Hover;
    Play(isOver);
  }
}

void UIPlayTween::OnPress(bool isPressed) {
  if (!get_enabled()) return;
  if (trigger == PlayTrigger::Press || (trigger == PlayTrigger::PressDown && isPressed) ||
      (trigger == PlayTrigger::PressUp && !isPressed)) {
    activeState = isPressed && trigger == PlayTrigger::Press;
    Play(isPressed);
  }
}

void UIPlayTween::OnClick() {
  if (get_enabled() && trigger == PlayTrigger::Click) Play(true);
}

void UIPlayTween::OnDoubleClick() {
  if (get_enabled() && trigger == PlayTrigger::DoubleClick) Play(true);
}

void UIPlayTween::OnSelect(bool isSelected) {
  if (!get_enabled()) return;
  if (trigger == PlayTrigger::Select || (trigger == PlayTrigger::SelectOn && isSelected) ||
      (trigger == PlayTrigger::SelectOff && !isSelected)) {
    activeState = isSelected && trigger == PlayTrigger::Select;
    Play(isSelected);
  }
}

// Unlike hover, press and selection, a toggle change does not write activeState.
void UIPlayTween::OnToggle() {
  bool value = false;
  if (!get_enabled() || !CurrentToggleValue(value)) return;
  if (trigger == PlayTrigger::Toggle || (trigger == PlayTrigger::ToggleOn && value) ||
      (trigger == PlayTrigger::ToggleOff && !value))
    Play(value);
}

void UIPlayTween::OnDragOver(VE::GameObject*) {
  if (trigger == PlayTrigger::Hover) OnHover(true);
}

void UIPlayTween::OnDragOut(VE::GameObject*) {
  if (get_enabled() && activeState) {
    // Cleared before playing, so a second drag-out does nothing.
    activeState = false;
    Play(false);
  }
}

void UIPlayTween::Play(bool forward) {
  // Counts the tweens started below. OnFinished takes one off for each that ends, and the done
  // sequence runs at zero.
  runningCount = 0;
  VE::GameObject* go = VE::Present(tweenObject) ? tweenObject : get_gameObject();
  if (!TarqTools::GetActive(go)) {
    // Only ActivateFirst wakes an inactive object; under the other rules nothing plays.
    if (whenInactive != InactiveRule::ActivateFirst) return;
    TarqTools::SetActive(go, true);
  }
  foundTweens =
      searchChildren ? go->GetComponentsInChildrenGeneric<UITweenBase>(false) : go->GetComponentsGeneric<UITweenBase>();
  if (!foundTweens || foundTweens->Length() == 0) {
    // With no tweens there is nothing to wait for, so the object is hidden at once unless the rule
    // is Never.
    if (disableWhenDone != DisableRule::Never) TarqTools::SetActive(go, false);
    return;
  }
  // Reverse swaps the meaning of the event: a release, which passes false, then plays forward.
  if (direction == PlayDirection::Reverse) forward = !forward;
  bool activated = false;
  for (int32_t i = 0; i < foundTweens->Length(); ++i) {
    UITweenBase* tween = (*foundTweens)[size_t(i)];
    if (tween->group != group) continue;
    if (!activated && !TarqTools::GetActive(go)) {
      activated = true;
      TarqTools::SetActive(go, true);
    }
    ++runningCount;
    EventDelegate::Callback* done = MakeDelegate<EventDelegate::Callback, &UIPlayTween::OnFinished>(this);
    // Opposite ignores forward and lets each tween turn around from its own current direction.
    if (direction == PlayDirection::Opposite) {
      EventDelegate::AddWithOneShot(tween->finishedCallbacks, done, true);
      tween->Toggle();
    } else {
      // restartIfIdle rewinds only a tween that is not running; one in motion carries on from
      // where it is. restartEachTime rewinds both.
      if (restartEachTime || (restartIfIdle && !tween->get_enabled())) {
        tween->PlayDirection(forward);
        tween->Rewind();
      }
      // Added before the final PlayDirection, so a finish raised inside that call still finds the
      // handler.
      EventDelegate::AddWithOneShot(tween->finishedCallbacks, done, true);
      tween->PlayDirection(forward);
    }
  }
}

// Polls until no tween of the group is enabled, then hides the object if all of them ended in the
// direction disableWhenDone asks for. The numbers of DisableRule must therefore match those
// GetDirection returns. Destroyed tweens are passed over.
void UIPlayTween::Update() {
  if (disableWhenDone == DisableRule::Never || !foundTweens) return;
  bool properDirection = true;
  for (int32_t i = 0; i < foundTweens->Length(); ++i) {
    UITweenBase* tween = (*foundTweens)[size_t(i)];
    if (!VE::Present(tween) || tween->group != group) continue;
    if (tween->get_enabled()) return;
    if (tween->GetDirection() != int32_t(disableWhenDone)) properDirection = false;
  }
  if (properDirection) TarqTools::SetActive(VE::Present(tweenObject) ? tweenObject : get_gameObject(), false);
  // Ends the polling until the next Play fills the list again.
  foundTweens = nullptr;
}

void UIPlayTween::OnFinished() {
  // The count goes down even while another done sequence is running; only this object's own
  // sequence is skipped then.
  if (--runningCount == 0 && !current) RunDone(this);
}

}  // namespace Tarq
