/*
 * Pins an object to a side, corner or centre of a rectangle taken from a container, a panel or a
 * camera's view. Awake caches the transform and subscribes to screen resizes, Start resolves the
 * container, root and camera and makes the first pass, and Update repeats it. Each pass picks the
 * rectangle, finds the point on it, adds the offsets and converts the result to world or parent
 * space before writing it.
 */
#include "Game/Toolkits/Widgets/Interaction/UIAnchor.h"

#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Managed/Engine/Application.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UIAnchor::Awake() {
  cachedTransform = get_transform();
  animation = get_gameObject()->GetComponentGeneric<VE::Animation>();
  resizeHandler = System::MakeCallableDelegate<UICamera::ScreenResizeHandler>([this] { ScreenSizeChanged(); });
  // resizeHandler is kept because OnDestroy must remove this same delegate; a leftover one would
  // call into a destroyed anchor.
  UICamera::screenResized =
      RuntimeApi::CombineDelegates(static_cast<UICamera::ScreenResizeHandler*>(UICamera::screenResized), resizeHandler);
}

void UIAnchor::OnDestroy() {
  if (resizeHandler)
    UICamera::screenResized =
        RuntimeApi::RemoveDelegate(static_cast<UICamera::ScreenResizeHandler*>(UICamera::screenResized), resizeHandler);
}

void UIAnchor::Start() {
  if (!VE::Present(container) && VE::Present(widgetContainer)) {
    container = widgetContainer->get_gameObject();
    widgetContainer = nullptr;
  }
  root = TarqTools::FindComponentInParents<UIRoot*>(get_gameObject());
  if (!VE::Present(uiCamera)) uiCamera = TarqTools::FindCameraRenderingLayer(get_gameObject()->get_layer());
  Update();
  started = true;
}

// With r = {0, 0, 200, 100}, TopRight gives (200, 100) and Bottom gives (100, 0); a side not
// listed falls to the lower left corner.
VE::Vector3 UIAnchor::SidePoint(VE::Rect r, Side s) {
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  switch (s) {
    case Side::Left: return VE::Vector3{x0, cy, 0.0f};
    case Side::TopLeft: return VE::Vector3{x0, y1, 0.0f};
    case Side::Top: return VE::Vector3{cx, y1, 0.0f};
    case Side::TopRight: return VE::Vector3{x1, y1, 0.0f};
    case Side::Right: return VE::Vector3{x1, cy, 0.0f};
    case Side::BottomRight: return VE::Vector3{x1, y0, 0.0f};
    case Side::Bottom: return VE::Vector3{cx, y0, 0.0f};
    case Side::Center: return VE::Vector3{cx, cy, 0.0f};
    default: return VE::Vector3{x0, y0, 0.0f};
  }
}

void UIAnchor::Update() {
  if (VE::Present(animation) && animation->get_enabled() && animation->get_isPlaying()) return;
  UIWidget* wc = VE::Present(container) ? container->GetComponentGeneric<UIWidget>() : nullptr;
  UIPanel* pc = VE::Present(container) ? container->GetComponentGeneric<UIPanel>() : nullptr;
  wc = VE::Present(wc) ? wc : nullptr;
  pc = VE::Present(pc) ? pc : nullptr;
  bool cameraMode = false;
  if (wc || (VE::Present(container) && !pc)) {
    VE::Transform* parent = container->get_transform()->get_parent();
    VE::Transform* relativeTo = VE::Present(parent) ? parent : container->get_transform();
    VE::Bounds b = TarqMath::CalculateRelativeBoundsOf(relativeTo, container->get_transform());
    const VE::Vector3 lo = b.MinCorner();
    const VE::Vector3 hi = b.MaxCorner();
    rect = VE::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  } else if (pc && pc->GetClippingMode() != UIDrawCall::Clipping::None) {
    // The clip region holds centre and size: (10, 0, 200, 100) becomes x -90, y -50, width 200,
    // height 100.
    const VE::Vector4 clip = pc->get_finalClipRegion();
    rect = VE::Rect{clip.x - clip.z * 0.5f, clip.y - clip.w * 0.5f, clip.z, clip.w};
  } else if (pc) {
    const float sw = float(VE::Screen::get_width());
    const float sh = float(VE::Screen::get_height());
    // An unclipped panel covers the screen, centred on zero in virtual units. With a 1920x1080
    // screen and virtual height 720, m is 1/3, giving x -640 and width 1280.
    const float m = VE::Present(root) ? float(root->get_virtualHeight()) / sh * 0.5f : 0.5f;
    rect = VE::Rect{-sw * m, -sh * m, 2.0f * sw * m, 2.0f * sh * m};
  } else if (VE::Present(uiCamera)) {
    rect = uiCamera->get_pixelRect();
    cameraMode = true;
  } else {
    return;
  }
  VE::Vector3 v = SidePoint(rect, side);
  v.x += pixelOffset.x + relativeOffset.x * rect.width;
  v.y += pixelOffset.y + relativeOffset.y * rect.height;
  VE::Transform* parent = cachedTransform->get_parent();
  if (cameraMode) {
    if (uiCamera->get_orthographic()) {
      v.x = std::nearbyint(v.x);
      v.y = std::nearbyint(v.y);
    }
    // ScreenToWorldPoint needs a depth; taking the object's own keeps its distance from the
    // camera.
    v.z = uiCamera->WorldToScreenPoint(cachedTransform->get_position()).z;
    v = uiCamera->ScreenToWorldPoint(v);
  } else {
    v.x = std::nearbyint(v.x);
    v.y = std::nearbyint(v.y);
    if (pc) {
      v = pc->GetCachedTransform()->TransformPoint(v);
    } else if (VE::Transform* containerParent = container->get_transform()->get_parent();
               VE::Present(containerParent)) {
      v = containerParent->TransformPoint(v);
    }
    v.z = cachedTransform->get_position().z;
  }
  if (cameraMode && uiCamera->get_orthographic() && VE::Present(parent)) {
    // Rounding is done in the parent's space so that the local position lands on whole units, and
    // the write is skipped when nothing moved.
    v = parent->InverseTransformPoint(v);
    v.x = float(VE::Mathf::RoundToInt(v.x));
    v.y = float(VE::Mathf::RoundToInt(v.y));
    if (VE::Vector3::OperatorNotEqual(cachedTransform->get_localPosition(), v)) cachedTransform->set_localPosition(v);
  } else if (VE::Vector3::OperatorNotEqual(cachedTransform->get_position(), v)) {
    cachedTransform->set_position(v);
  }
  // Reached only after a completed pass, so a run-once anchor stays enabled while an animation
  // plays or no rectangle can be found.
  if (runOnlyOnce && VE::Application::get_isPlaying()) set_enabled(false);
}

}  // namespace Tarq
