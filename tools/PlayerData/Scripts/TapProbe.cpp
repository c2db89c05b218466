/*
 * Logs what lies under each touch in the frame it begins, by casting a ray from the camera on the
 * same object through the touch position. Touches in other phases are skipped, so a held finger is
 * not reported again.
 */
#include "tools/PlayerData/Scripts/TapProbe.h"

#include <cstdio>
#include <limits>
#include <string>

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {

void TapProbe::Update() {
  namespace VE = VeltoEngine;
  VE::Camera* camera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  if (!VE::Object::ImplicitToBool(camera)) return;
  for (int32_t i = 0; i < VE::Input::get_touchCount(); ++i) {
    VE::Touch touch = VE::Input::GetTouch(i);
    if (touch.GetPhase() != VE::TouchPhase::Began) continue;
    const VE::Vector2 at = touch.GetPosition();
    const VE::Ray ray = camera->ScreenPointToRay(VE::Vector3{at.x, at.y, 0});
    VE::RaycastHit hit{};
    std::string what = "nothing";
    // The ray has no length limit. The hit is read only after a successful cast and a check of its
    // collider; otherwise the log says "nothing".
    if (VE::Physics::RaycastRayHit(ray, hit, std::numeric_limits<float>::infinity(),
                                   VE::Physics::DefaultRaycastLayers) &&
        VE::Object::ImplicitToBool(hit.get_collider()))
      what = ScriptingStringToUTF8(hit.get_collider()->get_gameObject()->get_name());
    PrintLog("TapProbe: tap at (%g, %g) hit %s\n", double(at.x), double(at.y), what.c_str());
  }
}

}  // namespace Battle
