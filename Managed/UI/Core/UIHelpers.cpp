/*
 * Reports whether a colour really changed, and destroys engine objects in the way the current run
 * mode calls for, ignoring null or already destroyed ones.
 */
#include "Managed/UI/Core/UIHelpers.h"

#include "Managed/Engine/Application.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

bool UIPropertySetter::SetColor(VeltoEngine::Color& currentValue, VeltoEngine::Color newValue) {
  // An exact comparison, so a NaN component counts as a change on each call.
  if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b &&
      currentValue.a == newValue.a)
    return false;
  currentValue = newValue;
  return true;
}

void UIObjectHelpers::Destroy(VeltoEngine::Object* obj) {
  if (!VeltoEngine::Object::ImplicitToBool(obj)) return;
  if (!VeltoEngine::Application::get_isPlaying()) {
    VeltoEngine::Object::DestroyImmediateKeepAssets(obj);
    return;
  }
  // Unparented first, so the old parent's child list drops it whatever the timing of the
  // destruction.
  if (auto* gameObject = ManagedCast<VeltoEngine::GameObject>(obj)) gameObject->get_transform()->set_parent(nullptr);
  VeltoEngine::Object::DestroyWithoutDelay(obj);
}

void UIObjectHelpers::DestroyImmediate(VeltoEngine::Object* obj) {
  if (!VeltoEngine::Object::ImplicitToBool(obj)) return;
  if (VeltoEngine::Application::get_isEditor())
    VeltoEngine::Object::DestroyImmediateKeepAssets(obj);
  else
    VeltoEngine::Object::DestroyWithoutDelay(obj);
}

}  // namespace VeltoEngine::UI
