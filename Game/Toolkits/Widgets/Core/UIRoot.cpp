/*
 * Chooses a virtual height for the screen and scales the root so that this many units span two
 * world units. The height comes from the design size in the constrained modes and from the limited
 * screen height in the flexible one. ApplyScale turns it into the transform's scale and can tell
 * the hierarchy to refresh its anchors, while the pixel scale relates virtual units to real
 * pixels. The broadcasts reach the live roots listed in activeRoots.
 */
#include "Game/Toolkits/Widgets/Core/UIRoot.h"

#include <cmath>
#include <limits>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Text/UIOrthographicCamera.h"
#include "Managed/Engine/Debug.h"

namespace Tarq {
namespace VE = VeltoEngine;

UIRoot::Constraint UIRoot::get_constraint() {
  if (fitToWidth) return fitToHeight ? Constraint::Fit : Constraint::FitWidth;
  return fitToHeight ? Constraint::FitHeight : Constraint::Fill;
}

int32_t UIRoot::get_virtualHeight() {
  const VE::Vector2 screen = TarqTools::GetScreenSize();
  const float aspect = screen.x / screen.y;
  if (scaleMode != ScaleMode::Flexible) {
    const Constraint fit = get_constraint();
    if (fit == Constraint::FitHeight) return designHeight;
    const float designAspect = float(designWidth) / float(designHeight);
    switch (fit) {
      case Constraint::Fit:
        // Fit keeps the whole design visible. A 1280 by 720 design on a 1024 by 768 screen has the
        // wider aspect, so the height becomes 1280 / 1.333 = 960 and the full width of 1280 still
        // fits. Fill keeps 720 in that case.
        return designAspect > aspect ? VE::Mathf::RoundToInt(float(designWidth) / aspect) : designHeight;
      case Constraint::Fill:
        return designAspect < aspect ? VE::Mathf::RoundToInt(float(designWidth) / aspect) : designHeight;
      default: return VE::Mathf::RoundToInt(float(designWidth) / aspect);
    }
  }
  float height = screen.y, width = screen.x;
  if (height < float(minHeight)) {
    height = float(minHeight);
    width = height * aspect;
  } else if (height > float(maxHeight)) {
    height = float(maxHeight);
    width = height * aspect;
  }
  // The width has followed the limits above by its aspect. In portrait the height grows: 720 by
  // 1280, if within the limits, gives 1280 / 0.5625, rounded to 2276.
  if (shrinkPortrait && height > width) height /= aspect;
  const int32_t rounded = VE::Mathf::RoundToInt(height);
  return dpiAdjust ? TarqMath::AdjustByDpi(float(rounded)) : rounded;
}

float UIRoot::GetPixelScaleForHeight(int32_t height) {
  // Keeps the divisions below away from zero and negative heights.
  height = height < 2 ? 2 : height;
  if (scaleMode == ScaleMode::Constrained || scaleMode == ScaleMode::ConstrainedOnMobile)
    return float(get_virtualHeight()) / float(height);
  // Below the minimum a pixel covers more than one unit: a minimum of 320 on a height of 240 gives
  // 1.33.
  if (height < minHeight) return float(minHeight) / float(height);
  if (height > maxHeight) return float(maxHeight) / float(height);
  return 1.0f;
}

float UIRoot::GetPixelScaleBody(VE::GameObject* target) {
  UIRoot* root = TarqTools::FindComponentInParents<UIRoot*>(target);
  return root ? root->get_pixelScale() : 1.0f;
}

void UIRoot::Start() {
  UIOrthographicCamera* orthographic = get_gameObject()->GetComponentInChildrenGeneric<UIOrthographicCamera>();
  if (!VE::Present(orthographic)) {
    ApplyScale(false);
    return;
  }
  VE::Debug::LogWarningWithContext(MakeManagedString(Texts::kRootDisablesOrthoCamera), orthographic);
  // That component is switched off and its camera set to the size of 1 that the root's scale is
  // made for.
  orthographic->set_enabled(false);
  VE::Camera* camera = orthographic->get_gameObject()->GetComponentGeneric<VE::Camera>();
  if (VE::Present(camera)) camera->set_orthographicSize(1.0f);
}

void UIRoot::ApplyScale(bool broadcast) {
  if (!VE::Present(cachedTransform)) return;
  const int32_t height = get_virtualHeight();
  if (height <= 0) return;
  // A virtual height of 720 gives about 0.00278, so 720 units become two world units.
  const float s = 2.0f / float(height);
  const VE::Vector3 scale = cachedTransform->get_localScale();
  constexpr float kEpsilon = std::numeric_limits<float>::denorm_min();
  // The tolerance is the smallest float, so in effect this asks for equality. An unchanged scale
  // is not written again and sends no message.
  if (std::fabs(scale.x - s) <= kEpsilon && std::fabs(scale.y - s) <= kEpsilon && std::fabs(scale.z - s) <= kEpsilon)
    return;
  cachedTransform->set_localScale(VE::Vector3{s, s, s});
  if (broadcast)
    BroadcastMessage(MakeManagedString(Texts::kAnchorUpdateMessage), nullptr, VE::SendMessageOptions::RequireReceiver);
}

void UIRoot::BroadcastBody(ManagedString* message) {
  TarqList<UIRoot*>* roots = activeRoots;
  for (int32_t i = 0; i < roots->size; ++i) {
    UIRoot* root = (*roots->buffer)[size_t(i)];
    // Destroyed roots can remain in the list, so each one is checked before it is used.
    if (VE::Present(root)) root->BroadcastMessage(message, nullptr, VE::SendMessageOptions::ReceiverOptional);
  }
}

void UIRoot::BroadcastWithArgumentBody(ManagedString* message, ManagedObject* argument) {
  if (!argument) {
    VE::Debug::LogError(MakeManagedString(Texts::kBroadcastNullArgument));
    return;
  }
  TarqList<UIRoot*>* roots = activeRoots;
  for (int32_t i = 0; i < roots->size; ++i) {
    UIRoot* root = (*roots->buffer)[size_t(i)];
    if (VE::Present(root)) root->BroadcastMessage(message, argument, VE::SendMessageOptions::ReceiverOptional);
  }
}

}  // namespace Tarq
