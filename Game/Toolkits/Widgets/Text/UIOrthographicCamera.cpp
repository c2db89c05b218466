/*
 * Keeps the cached camera's orthographic size at half its viewport's pixel height times the
 * transform's vertical scale: a full-height view on a 1080-pixel screen at scale 1 gives 540.
 */
#include "Game/Toolkits/Widgets/Text/UIOrthographicCamera.h"

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Math/Mathf.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UIOrthographicCamera::Update() {
  if (!VE::Present(cachedCamera) || !VE::Present(cachedTransform)) return;
  const VE::Rect r = cachedCamera->get_rect();
  const float h = float(VE::Screen::get_height());
  const float s = cachedTransform->get_lossyScale().y;
  const float size = ((r.y + r.height) * h - r.y * h) * 0.5f * s;
  if (!VE::Mathf::NearlyEqual(size, cachedCamera->get_orthographicSize())) cachedCamera->set_orthographicSize(size);
}

}  // namespace Tarq
