// The back buttons and the back key's press.
#include "Game/Flow/BackButton.h"

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Managed/Engine/Physics.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

/// Whether a tap at the button's middle would reach the button itself (nothing drawn over it
/// catches the tap first). The event camera's hit record is left as the event pass set it.
bool ReachedAtItsPlace(BackButton* button) {
  VE::GameObject* object = button->get_gameObject();
  Tarq::UICamera* eventCamera = Tarq::UICamera::FindEventCameraForLayer(object->get_layer());
  VE::Camera* camera = VE::Present(eventCamera) ? eventCamera->GetCachedCamera() : nullptr;
  if (!VE::Present(camera)) return false;
  auto* box = object->GetComponentGeneric<VE::BoxCollider>();
  const VE::Vector3 middle =
      object->get_transform()->TransformPoint(VE::Present(box) ? box->get_center() : VE::Vector3{0.0f, 0.0f, 0.0f});
  return Tarq::UICamera::ObjectAt(camera->WorldToScreenPoint(middle)) == object;
}
}  // namespace

VE::GameObject* BackButton::PressTopBody() {
  // An open drop-down list is on top of everything: the back key closes it, and only it.
  if (Tarq::UIPopupList::IsOpen()) {
    Tarq::UIPopupList* list = Tarq::UIPopupList::current;
    Tarq::UIPopupList::Close();
    return VE::Present(list) ? list->get_gameObject() : nullptr;
  }
  for (int32_t i = shown->get_Count() - 1; i >= 0; --i) {
    BackButton* button = shown->get_Item(i);
    if (!VE::Present(button) || !button->get_gameObject()->get_activeInHierarchy() || !ReachedAtItsPlace(button))
      continue;
    VE::GameObject* object = button->get_gameObject();
    Tarq::UICamera::Notify(object, MakeManagedString(Tarq::Texts::kOnClick), nullptr);
    return object;
  }
  return nullptr;
}

}  // namespace Game
