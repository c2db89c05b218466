/*
 * Sizes an object relative to a container or, without one, to the camera's view. Update first
 * finds the reference rectangle, then lets ComputeSize turn it into a size for the chosen style,
 * and finally writes that to a widget, a panel's clip region or the local scale. Awake caches the
 * components this relies on, and Start fills in the camera and the root before the first pass.
 */
#include "Game/Toolkits/Widgets/Interaction/UIStretch.h"

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Managed/Engine/Application.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UIStretch::Awake() {
  VE::GameObject* go = get_gameObject();
  animation = go->GetComponentGeneric<VE::Animation>();
  rect = VE::Rect{};
  cachedTransform = get_transform();
  widget = go->GetComponentGeneric<UIWidget>();
  sprite = go->GetComponentGeneric<UISprite>();
  panel = go->GetComponentGeneric<UIPanel>();
  resizeHandler = System::MakeCallableDelegate<UICamera::ScreenResizeHandler>([this] { ScreenSizeChanged(); });
  UICamera::screenResized =
      RuntimeApi::CombineDelegates(static_cast<UICamera::ScreenResizeHandler*>(UICamera::screenResized), resizeHandler);
}

// The event would otherwise go on holding a handler that points to the destroyed object.
void UIStretch::OnDestroy() {
  if (resizeHandler)
    UICamera::screenResized =
        RuntimeApi::RemoveDelegate(static_cast<UICamera::ScreenResizeHandler*>(UICamera::screenResized), resizeHandler);
}

void UIStretch::Start() {
  if (!VE::Present(container) && VE::Present(legacyContainerWidget)) {
    container = legacyContainerWidget->get_gameObject();
    legacyContainerWidget = nullptr;
  }
  if (!VE::Present(uiCamera)) uiCamera = TarqTools::FindCameraRenderingLayer(get_gameObject()->get_layer());
  root = TarqTools::FindComponentInParents<UIRoot*>(get_gameObject());
  Update();
  started = true;
}

// Styles that drive one axis pass the other through from s, the current size.
VE::Vector2 UIStretch::ComputeSize(float w, float h, VE::Vector3 s) const {
  switch (style) {
    case Style::Horizontal: return VE::Vector2{relativeSize.x * w, s.y};
    case Style::Vertical: return VE::Vector2{s.x, relativeSize.y * h};
    case Style::Both: return VE::Vector2{relativeSize.x * w, relativeSize.y * h};
    case Style::BasedOnHeight: return VE::Vector2{relativeSize.x * h, relativeSize.y * h};
    // Covers the whole rectangle, overflowing on one axis. An initial size of 200 by 100 in 300 by
    // 300 gives 600 by 300. Both parts of initialSize must be non-zero.
    case Style::FillKeepingRatio:
      if (initialSize.x / initialSize.y < w / h) return VE::Vector2{w, initialSize.y * w / initialSize.x};
      return VE::Vector2{initialSize.x * h / initialSize.y, h};
    // Stays inside the rectangle: the same 200 by 100 in 300 by 300 gives 300 by 150.
    case Style::FitInternalKeepingRatio:
      if (initialSize.x / initialSize.y > w / h) return VE::Vector2{w, initialSize.y * w / initialSize.x};
      return VE::Vector2{initialSize.x * h / initialSize.y, h};
    default: return VE::Vector2{s.x, s.y};
  }
}

void UIStretch::Update() {
  // A playing animation may drive the same values, so nothing is written until it ends.
  if (VE::Present(animation) && animation->get_isPlaying()) return;
  if (style == Style::None) return;
  float adjustment = 1.0f;
  UIWidget* containerWidget = VE::Present(container) ? container->GetComponentGeneric<UIWidget>() : nullptr;
  UIPanel* containerPanel = VE::Present(container) ? container->GetComponentGeneric<UIPanel>() : nullptr;
  VE::Transform* parent = cachedTransform->get_parent();
  if (VE::Present(containerWidget) || (VE::Present(container) && !VE::Present(containerPanel))) {
    // Measured in the parent's space, so the result is in the units of this object's own local
    // size.
    VE::Transform* relativeTo = VE::Present(parent) ? parent : container->get_transform();
    VE::Bounds b = TarqMath::CalculateRelativeBoundsOf(relativeTo, container->get_transform());
    const VE::Vector3 lo = b.MinCorner();
    const VE::Vector3 hi = b.MaxCorner();
    rect = VE::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  } else if (VE::Present(containerPanel)) {
    if (containerPanel->GetClippingMode() != UIDrawCall::Clipping::None) {
      const VE::Vector4 clip = containerPanel->get_finalClipRegion();
      rect = VE::Rect{clip.x - clip.z * 0.5f, clip.y - clip.w * 0.5f, clip.z, clip.w};
    } else {
      const float sw = float(VE::Screen::get_width());
      const float sh = float(VE::Screen::get_height());
      // Converts pixels to virtual units and halves them. A 1920 by 1080 screen with a virtual
      // height of 720 gives f = 1/3, so a centred rectangle of 1280 by 720.
      const float f = VE::Present(root) ? float(root->get_virtualHeight()) / sh * 0.5f : 0.5f;
      rect = VE::Rect{-sw * f, -sh * f, sw * f * 2.0f, sh * f * 2.0f};
    }
  } else if (VE::Present(uiCamera)) {
    rect = uiCamera->get_pixelRect();
    if (VE::Present(root)) adjustment = root->get_pixelScale();
  } else {
    return;
  }
  float w = rect.width;
  float h = rect.height;
  // adjustment differs from 1 only when a root was found, so root can be used here. The height
  // test avoids scaling by a vanishing view.
  if (adjustment != 1.0f && h > 1.0f) {
    const float scale = float(root->get_virtualHeight()) / h;
    w *= scale;
    h *= scale;
  }
  const VE::Vector3 size = VE::Present(widget)
                               ? VE::Vector3{float(widget->GetWidth()), float(widget->GetHeight()), 0.0f}
                               : cachedTransform->get_localScale();
  const VE::Vector2 next = ComputeSize(w, h, size);
  VE::Vector3 scaleTarget = cachedTransform->get_localScale();
  if (VE::Present(sprite) || VE::Present(widget)) {
    UIWidget* target = VE::Present(sprite) ? static_cast<UIWidget*>(sprite) : static_cast<UIWidget*>(widget);
    const float p = VE::Present(sprite) && VE::Present(sprite->atlas) ? sprite->atlas->GetPixelSize() : 1.0f;
    if (style != Style::Vertical) target->SetWidth(VE::Mathf::RoundToInt(next.x - p * borderAllowance.x));
    if (style != Style::Horizontal) target->SetHeight(VE::Mathf::RoundToInt(next.y - p * borderAllowance.y));
    // Widgets and panels carry the size themselves; any other scale would apply it a second time.
    scaleTarget = VE::Vector3{1.0f, 1.0f, 1.0f};
  } else if (VE::Present(panel)) {
    VE::Vector4 clip = panel->get_baseClipRegion();
    // The axis a style does not drive keeps its old value.
    if (style != Style::Vertical) clip.z = next.x - borderAllowance.x;
    if (style != Style::Horizontal) clip.w = next.y - borderAllowance.y;
    panel->set_baseClipRegion(clip);
    scaleTarget = VE::Vector3{1.0f, 1.0f, 1.0f};
  } else {
    if (style != Style::Vertical) scaleTarget.x = next.x - borderAllowance.x;
    if (style != Style::Horizontal) scaleTarget.y = next.y - borderAllowance.y;
  }
  const VE::Vector3 now = cachedTransform->get_localScale();
  // Writes the scale only when it differs, so an unchanged transform is left alone.
  if (now.x != scaleTarget.x || now.y != scaleTarget.y || now.z != scaleTarget.z)
    cachedTransform->set_localScale(scaleTarget);
  // Reached only after a full pass; the early returns above leave the component enabled to try
  // again.
  if (runOnlyOnce) set_enabled(false);
}

}  // namespace Tarq
