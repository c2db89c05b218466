/*
 * Shows one of four sprites for a button's normal, hover, pressed and disabled states, with the 3D
 * collider acting as the enabled switch. Events and enabling choose a name, and SetSprite applies
 * it if the target's atlas has it. RefreshImage works the state out afresh from the collider and
 * the pointer, so it serves both for enabling and for releases.
 */
#include "Game/Toolkits/Widgets/Interaction/UIImageButton.h"

#include "Managed/Engine/Physics.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool ImageNameEmpty(ManagedString* name) { return !name || name->GetLength() == 0; }
}  // namespace

bool UIImageButton::get_isEnabled() {
  VE::Collider* collider = get_gameObject()->GetComponentGeneric<VE::Collider>();
  return VE::Present(collider) && collider->get_enabled();
}

void UIImageButton::set_isEnabled(bool value) {
  VE::Collider* collider = get_gameObject()->GetComponentGeneric<VE::Collider>();
  // Without a collider the request has no effect, and get_isEnabled stays false.
  if (!VE::Present(collider) || collider->get_enabled() == value) return;
  collider->set_enabled(value);
  RefreshImage();
}

void UIImageButton::OnEnable() {
  if (!VE::Present(target)) target = get_gameObject()->GetComponentInChildrenGeneric<UISprite>();
  RefreshImage();
}

void UIImageButton::OnValidate() {
  if (!VE::Present(target)) return;
  ManagedString* shown = target->GetSpriteName();
  // Only empty names are filled in, so names already chosen survive.
  if (ImageNameEmpty(normalSprite)) normalSprite = shown;
  if (ImageNameEmpty(hoverSprite)) hoverSprite = shown;
  if (ImageNameEmpty(pressedSprite)) pressedSprite = shown;
  if (ImageNameEmpty(disabledSprite)) disabledSprite = shown;
}

void UIImageButton::RefreshImage() {
  if (!VE::Present(target)) return;
  if (get_isEnabled())
    SetSprite(UICamera::IsHovered(get_gameObject()) ? hoverSprite : normalSprite);
  else
    SetSprite(disabledSprite);
}

void UIImageButton::OnHover(bool over) {
  if (get_isEnabled() && VE::Present(target)) SetSprite(over ? hoverSprite : normalSprite);
}

void UIImageButton::OnPress(bool down) {
  // A disabled button keeps showing itself disabled: only an enabled one shows the press.
  if (down) {
    if (get_isEnabled()) SetSprite(pressedSprite);
  } else {
    RefreshImage();
  }
}

void UIImageButton::SetSprite(ManagedString* name) {
  if (!VE::Present(target) || ImageNameEmpty(name)) return;
  UIAtlas* atlas = target->GetAtlas();
  // A name the atlas lacks leaves the current sprite showing.
  if (!VE::Present(atlas) || !atlas->GetSprite(name)) return;
  target->SetSpriteName(name);
  if (pixelSnap) target->MakePixelPerfect();
}

}  // namespace Tarq
