/*
 * Four independent behaviours: one shows or hides an object by input scheme, one ties a slider to
 * the sound volume, one fits a camera's viewport between two marker transforms, and one tags its
 * object. They share no state among themselves. The first stays subscribed to a static delegate
 * while enabled, so enabling and disabling must remain paired.
 */
#include "Game/Toolkits/Widgets/Interaction/SchemeAndViewport.h"

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The tag of a snapshot point's object.
constexpr char kSnapshotPointTag[] = "EditorOnly";
}  // namespace

// --- UIControlSchemeVisibility -------------------------------------------------------------------

void UIControlSchemeVisibility::OnEnable() {
  // Made once and kept, so OnDisable removes the same delegate that was added.
  if (!schemeHandler)
    schemeHandler = System::MakeCallableDelegate<UICamera::SchemeChangeHandler>([this] { OnSchemeChange(); });
  UICamera::schemeChanged =
      RuntimeApi::CombineDelegates(static_cast<UICamera::SchemeChangeHandler*>(UICamera::schemeChanged), schemeHandler);
  // The delegate reports only changes, so the scheme already in force is applied here.
  OnSchemeChange();
}

void UIControlSchemeVisibility::OnDisable() {
  if (schemeHandler)
    UICamera::schemeChanged =
        RuntimeApi::RemoveDelegate(static_cast<UICamera::SchemeChangeHandler*>(UICamera::schemeChanged), schemeHandler);
}

void UIControlSchemeVisibility::OnSchemeChange() {
  if (!VE::Present(target)) return;
  switch (UICamera::GetControlScheme()) {
    case UICamera::ControlScheme::Mouse: target->SetActive(showForMouse); break;
    case UICamera::ControlScheme::Touch: target->SetActive(showForTouch); break;
    case UICamera::ControlScheme::Controller: target->SetActive(showForController); break;
    default: break;
  }
}

// --- UISoundVolume -------------------------------------------------------------------------------

void UISoundVolume::Awake() {
  UISlider* slider = get_gameObject()->GetComponentGeneric<UISlider>();
  if (!VE::Present(slider)) return;
  // Set before subscribing, so this first assignment does not come back through OnChange.
  slider->set_value(TarqTools::GetSoundVolume());
  EventDelegate::Add(slider->onChange, System::MakeCallableDelegate<EventDelegate::Callback>([this] { OnChange(); }));
}

void UISoundVolume::OnChange() {
  UIProgressBar* bar = UIProgressBar::current;
  if (bar) TarqTools::SetSoundVolume(bar->get_value());
}

// --- UIViewportCamera ----------------------------------------------------------------------------

void UIViewportCamera::Start() {
  viewportCamera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  if (!VE::Present(sourceCamera)) sourceCamera = VE::Camera::get_main();
}

// Converts screen pixels to the 0 to 1 viewport range, measured from the bottom left. On a 1000 by
// 500 screen, corners (100, 400) and (600, 100) give x 0.1, y 0.2, width 0.5 and height 0.6.
VE::Rect UIViewportCamera::ViewportOf(VE::Vector3 tl, VE::Vector3 br, float w, float h) {
  return VE::Rect{tl.x / w, br.y / h, (br.x - tl.x) / w, (tl.y - br.y) / h};
}

void UIViewportCamera::LateUpdate() {
  if (!VE::Present(topLeft) || !VE::Present(bottomRight) || !VE::Present(viewportCamera)) return;
  if (!topLeft->get_gameObject()->get_activeInHierarchy()) {
    // Hiding the top left marker switches the camera off; a missing source camera leaves it as it
    // was.
    viewportCamera->set_enabled(false);
    return;
  }
  if (!VE::Present(sourceCamera)) return;
  const VE::Vector3 tl = sourceCamera->WorldToScreenPoint(topLeft->get_position());
  const VE::Vector3 br = sourceCamera->WorldToScreenPoint(bottomRight->get_position());
  const VE::Rect viewport = ViewportOf(tl, br, float(VE::Screen::get_width()), float(VE::Screen::get_height()));
  if (VE::Rect::OperatorNotEqual(viewportCamera->get_rect(), viewport)) viewportCamera->set_rect(viewport);
  // Shrinks the view with the viewport, so objects keep their on-screen size: fullSize 1 at height
  // 0.6 gives 0.6.
  const float size = fullSize * viewport.height;
  if (viewportCamera->get_orthographicSize() != size) viewportCamera->set_orthographicSize(size);
  viewportCamera->set_enabled(true);
}

// --- UISnapshotPoint -----------------------------------------------------------------------------

void UISnapshotPoint::Start() {
  VE::GameObject* go = get_gameObject();
  if (!ManagedStrings::EqualsUTF8(go->get_tag(), kSnapshotPointTag)) go->set_tag(MakeManagedString(kSnapshotPointTag));
}

}  // namespace Tarq
