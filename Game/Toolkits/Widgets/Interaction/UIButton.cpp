/*
 * Drives a button's look from pointer events: UIButtonColor tints a target by state, and UIButton
 * adds sprite swapping, enabling through colliders and click callbacks. Event handlers choose a
 * state and pass it to SetState; the state body records it, tweens the colour and, for UIButton,
 * picks the sprite. Initialisation captures the target's present colour and sprite as the normal
 * look, so the accessors for that look call EnsureInitialized first.
 */
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Renderer.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool ButtonNameEmpty(ManagedString* name) { return !name || name->GetLength() == 0; }
bool ButtonSameObject(VE::Object* a, VE::Object* b) { return VE::Object::OperatorEqual(a, b); }
// Mouse buttons 1 and 2 as the event camera numbers its pointers.
constexpr int32_t kButtonRightMouse = -2;
constexpr int32_t kButtonMiddleMouse = -3;
}  // namespace

// --- UIButtonColor -------------------------------------------------------------------------------

void UIButtonColor::OnInitBody() {
  initDone = true;
  // Outside play mode the button's own object is the default target; in play mode a missing target
  // means no tint.
  if (!VE::Present(tweenTarget) && !VE::Application::get_isPlaying()) tweenTarget = get_gameObject();
  if (VE::Present(tweenTarget)) widget = tweenTarget->GetComponentGeneric<UIWidget>();
  VE::Color colour{};
  if (VE::Present(widget)) {
    colour = widget->color;
  } else {
    // With no target at all, initDone stays true, unlike the untintable target below.
    if (!VE::Present(tweenTarget)) return;
    VE::Renderer* renderer = tweenTarget->GetComponentGeneric<VE::Renderer>();
    VE::Light* light = nullptr;
    if (VE::Present(renderer)) {
      VE::Material* material =
          VE::Application::get_isPlaying() ? renderer->get_material() : renderer->get_sharedMaterial();
      if (VE::Present(material)) colour = material->GetMainColor();
    } else if (light = tweenTarget->GetComponentGeneric<VE::Light>(); VE::Present(light)) {
      colour = light->get_color();
    } else {
      // Nothing to tint: the target is dropped and initialisation runs again at the next event.
      tweenTarget = nullptr;
      initDone = false;
      return;
    }
  }
  startingColor = colour;
  normalColor = colour;
}

void UIButtonColor::Start() {
  EnsureInitialized();
  if (!get_isEnabled()) SetState(State::Disabled, true);
}

void UIButtonColor::OnEnableBody() {
  if (initDone) OnHover(UICamera::IsHovered(get_gameObject()));
  UICamera::MouseOrTouch* pointer = UICamera::currentPointer;
  if (!pointer) return;
  // A press on this object outranks hovering, so a button re-enabled mid-press shows itself
  // pressed.
  if (ButtonSameObject(pointer->pressedObject, get_gameObject()))
    OnPress(true);
  else if (ButtonSameObject(pointer->currentObject, get_gameObject()))
    OnHover(true);
}

void UIButtonColor::OnDisableBody() {
  if (!initDone || stateValue == State::Normal) return;
  SetState(State::Normal, true);
  if (!VE::Present(tweenTarget)) return;
  TweenColor* tween = tweenTarget->GetComponentGeneric<TweenColor>();
  if (!VE::Present(tween)) return;
  // Stops a running tween at the normal colour, so the object does not freeze half-way through a
  // fade.
  tween->set_value(normalColor);
  tween->set_enabled(false);
}

void UIButtonColor::OnHoverBody(bool over) {
  if (!get_isEnabled()) return;
  EnsureInitialized();
  if (VE::Present(tweenTarget)) SetState(over ? State::Hover : State::Normal, false);
}

void UIButtonColor::OnPressBody(bool isPressed) {
  if (!get_isEnabled() || !UICamera::currentPointer) return;
  EnsureInitialized();
  if (!VE::Present(tweenTarget)) return;
  if (isPressed) {
    SetState(State::Pressed, false);
    return;
  }
  VE::GameObject* self = get_gameObject();
  // A release elsewhere ends at Normal. Over the button it depends on the input: a controller
  // keeps its focus, so Hover stays; a mouse is asked whether it still hovers; other schemes
  // return to Normal.
  if (!ButtonSameObject(UICamera::currentPointer->currentObject, self)) {
    SetState(State::Normal, false);
    return;
  }
  switch (UICamera::GetControlScheme()) {
    case UICamera::ControlScheme::Controller: SetState(State::Hover, false); break;
    case UICamera::ControlScheme::Mouse:
      SetState(UICamera::IsHovered(self) ? State::Hover : State::Normal, false);
      break;
    default: SetState(State::Normal, false); break;
  }
}

void UIButtonColor::OnDragOverBody() {
  if (!get_isEnabled()) return;
  EnsureInitialized();
  if (VE::Present(tweenTarget)) SetState(State::Pressed, false);
}

void UIButtonColor::OnDragOutBody() {
  if (!get_isEnabled()) return;
  EnsureInitialized();
  if (VE::Present(tweenTarget)) SetState(State::Normal, false);
}

void UIButtonColor::SetStateBody(State newState, bool instant) {
  EnsureInitialized();
  // Repeated states stop here, so a tween already heading for the right colour is not restarted.
  if (stateValue == newState) return;
  stateValue = newState;
  UpdateColor(instant);
}

void UIButtonColor::UpdateColor(bool instant) {
  if (!VE::Present(tweenTarget)) return;
  VE::Color goal = normalColor;
  switch (stateValue) {
    case State::Hover: goal = hover; break;
    case State::Pressed: goal = pressed; break;
    case State::Disabled: goal = disabledColor; break;
    default: break;
  }
  TweenColor* tween = TweenColor::Begin(tweenTarget, duration, goal);
  // An instant change still goes through the tween, then jumps it to its end and disables it.
  if (instant && tween) {
    tween->set_value(tween->to);
    tween->set_enabled(false);
  }
}

VE::Color UIButtonColor::GetNormalColor() {
  EnsureInitialized();
  return normalColor;
}

void UIButtonColor::SetNormalColor(VE::Color colour) {
  EnsureInitialized();
  normalColor = colour;
  // Forcing the state through Disabled applies the current state's colour (and sprite) again.
  const State remembered = stateValue;
  // SetStateBody ignores an unchanged state. A button that really is Disabled therefore starts no
  // tween, and needs none: its colour does not depend on normalColor.
  stateValue = State::Disabled;
  SetState(remembered, false);
}

// --- UIButton ------------------------------------------------------------------------------------

bool UIButton::get_isEnabledBody() {
  // Enabled means that the component is on and has an enabled collider, 3D or 2D; a disabled 3D
  // collider does not rule out an enabled 2D one.
  if (!get_enabled()) return false;
  VE::GameObject* go = get_gameObject();
  VE::Collider* collider = go->GetComponentGeneric<VE::Collider>();
  if (VE::Present(collider) && collider->get_enabled()) return true;
  VE::Collider2D* collider2D = go->GetComponentGeneric<VE::Collider2D>();
  return VE::Present(collider2D) && collider2D->get_enabled();
}

void UIButton::set_isEnabledBody(bool value) {
  if (get_isEnabled() == value) return;
  VE::GameObject* go = get_gameObject();
  VE::Collider* collider = go->GetComponentGeneric<VE::Collider>();
  // One collider is switched, the 3D one by preference, and the component is left alone. Without a
  // collider the component itself is the switch, and no state is set here.
  VE::Collider2D* collider2D = VE::Present(collider) ? nullptr : go->GetComponentGeneric<VE::Collider2D>();
  if (VE::Present(collider)) {
    collider->set_enabled(value);
  } else if (VE::Present(collider2D)) {
    collider2D->set_enabled(value);
  } else {
    set_enabled(value);
    return;
  }
  // Buttons on one object share its collider, so all of them take the new state.
  ManagedArrayOf<UIButton*>* buttons = go->GetComponentsGeneric<UIButton>();
  for (int32_t i = 0; buttons && i < buttons->Length(); ++i)
    (*buttons)[size_t(i)]->SetState(value ? State::Normal : State::Disabled, false);
}

void UIButton::OnInitBody() {
  // The base must run first: it fills widget, which both casts read. The sprite shown at that
  // moment becomes the normal one, replacing any stored name.
  UIButtonColor::OnInitBody();
  UIWidget* target = widget;
  sprite = VE::Present(target) ? ManagedCast<UISprite>(target) : nullptr;
  sprite2D = VE::Present(target) ? ManagedCast<UISprite2D>(target) : nullptr;
  if (sprite) normalSprite = sprite->GetSpriteName();
  if (sprite2D) normalSprite2D = sprite2D->GetSprite();
}

void UIButton::OnEnableBody() {
  if (!get_isEnabled())
    SetState(State::Disabled, true);
  else if (IsInitDone())
    OnHover(UICamera::IsHovered(get_gameObject()));
}

void UIButton::OnDragOverBody() {
  if (!get_isEnabled()) return;
  // Without dragHighlight, a drag affects the button only if the press began on it.
  if (dragHighlight ||
      (UICamera::currentPointer && ButtonSameObject(UICamera::currentPointer->pressedObject, get_gameObject())))
    UIButtonColor::OnDragOverBody();
}

void UIButton::OnDragOutBody() {
  if (!get_isEnabled()) return;
  if (dragHighlight ||
      (UICamera::currentPointer && ButtonSameObject(UICamera::currentPointer->pressedObject, get_gameObject())))
    UIButtonColor::OnDragOutBody();
}

void UIButton::SetStateBody(State newState, bool instant) {
  // The base returns early on an unchanged state, yet the sprite step still runs; SetSprite skips
  // a sprite that is already shown.
  UIButtonColor::SetStateBody(newState, instant);
  if (sprite) {
    switch (newState) {
      case State::Normal: SetSprite(normalSprite); break;
      // Hover falls back to the normal sprite, because SetSprite ignores an empty name and going
      // from Pressed to Hover would otherwise leave the pressed sprite up. Pressed and Disabled
      // have no fallback and keep the current sprite.
      case State::Hover: SetSprite(ButtonNameEmpty(hoverSprite) ? normalSprite : hoverSprite); break;
      case State::Pressed: SetSprite(pressedSprite); break;
      case State::Disabled: SetSprite(disabledSprite); break;
    }
  } else if (sprite2D) {
    switch (newState) {
      case State::Normal: SetSprite2D(normalSprite2D); break;
      case State::Hover: SetSprite2D(VE::Present(hoverSprite2D) ? hoverSprite2D : normalSprite2D); break;
      case State::Pressed: SetSprite2D(pressedSprite2D); break;
      case State::Disabled: SetSprite2D(disabledSprite2D); break;
    }
  }
}

ManagedString* UIButton::GetNormalSprite() {
  EnsureInitialized();
  return normalSprite;
}

void UIButton::SetNormalSprite(ManagedString* name) {
  EnsureInitialized();
  // Compares with the old normalSprite before replacing it. If that sprite is on screen, the new
  // one appears at once in any state, for example under Hover without a hover sprite.
  if (sprite && !ButtonNameEmpty(normalSprite) && ManagedStrings::Equals(normalSprite, sprite->GetSpriteName())) {
    normalSprite = name;
    SetSprite(name);
    return;
  }
  normalSprite = name;
  if (get_state() == State::Normal) SetSprite(name);
}

VE::Sprite* UIButton::GetNormalSprite2D() {
  EnsureInitialized();
  return normalSprite2D;
}

void UIButton::SetNormalSprite2D(VE::Sprite* value) {
  EnsureInitialized();
  // Same rule as for named sprites, comparing sprite objects.
  if (sprite2D && VE::Present(normalSprite2D) && ButtonSameObject(normalSprite2D, sprite2D->GetSprite())) {
    normalSprite2D = value;
    SetSprite2D(value);
    return;
  }
  normalSprite2D = value;
  if (get_state() == State::Normal) SetSprite2D(value);
}

void UIButton::OnClick() {
  // While current is set, further clicks are dropped, so a callback cannot start the list again
  // through OnClick.
  if (current || !get_isEnabled()) return;
  const int32_t pointer = UICamera::currentPointerId;
  if (pointer == kButtonRightMouse || pointer == kButtonMiddleMouse) return;
  current = this;
  EventDelegate::ExecuteList(onClick);
  current = nullptr;
}

void UIButton::SetSprite(ManagedString* name) {
  if (!sprite || ButtonNameEmpty(name) || ManagedStrings::Equals(sprite->GetSpriteName(), name)) return;
  sprite->SetSpriteName(name);
  // Pixel snapping runs only after a real change of sprite.
  if (pixelSnap) sprite->MakePixelPerfect();
}

void UIButton::SetSprite2D(VE::Sprite* value) {
  if (!VE::Present(value) || !sprite2D || ButtonSameObject(sprite2D->GetSprite(), value)) return;
  sprite2D->SetSprite(value);
  if (pixelSnap) sprite2D->MakePixelPerfect();
}

}  // namespace Tarq
