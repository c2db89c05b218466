#include "tools/PlayerData/Scripts/UIGraphics.h"

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;
namespace ES = VeltoEngine::EventSystems;

namespace {
VE::GameObject* GraphicNamed(const char* name) { return VE::GameObject::Find(MakeManagedString(name)); }

template <class T>
T* GraphicOn(VE::GameObject* object) {
  return static_cast<T*>(object->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

/// An image of a flat colour on the named object.
UIC::Image* FlatImage(const char* name, VE::Color color) {
  UIC::Image* image = GraphicOn<UIC::Image>(GraphicNamed(name));
  image->set_color(color);
  return image;
}
}  // namespace

void UIGraphics::Start() {
  VE::GameObject* canvas = GraphicNamed("Canvas");
  VE::GameObject* events = GraphicNamed("EventSystem");
  if (!VE::Present(canvas) || !VE::Present(events)) {
    VE::Debug::LogError(MakeManagedString("UIGraphics: the canvas or the event system is missing"));
    return;
  }
  GraphicOn<ES::EventSystem>(events);
  GraphicOn<ES::StandaloneInputModule>(events);
  GraphicOn<UIC::GraphicRaycaster>(canvas);

  // --- the stencil mask: its grey graphic shows, the green image inside is cut to it -------------
  FlatImage("Stencil Mask", VE::Color{0.4f, 0.4f, 0.4f, 1.0f});
  GraphicOn<UIC::Mask>(GraphicNamed("Stencil Mask"))->set_showMaskGraphic(true);
  FlatImage("Masked Image", VE::Color{0.2f, 0.8f, 0.2f, 1.0f});

  // --- the rectangular mask: the blue image is clipped to the backdrop's rectangle ---------------
  GraphicOn<UIC::Rect2DMask>(GraphicNamed("Rect Mask"));
  FlatImage("Rect Backdrop", VE::Color{0.2f, 0.2f, 0.2f, 1.0f});
  FlatImage("Rect Masked Image", VE::Color{0.2f, 0.4f, 1.0f, 1.0f});

  // --- the button: no transition of its own, the click fades its image ---------------------------
  UIC::Image* target = FlatImage("Tap Target", VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
  UIC::Button* button = GraphicOn<UIC::Button>(GraphicNamed("Tap Target"));
  button->set_transition(UIC::UITransition::None);
  button->get_onClick()->AddListener(System::MakeCallableDelegate<VE::EventAction>([target] {
    VE::Debug::Log(MakeManagedString("UIGraphics: Tap Target clicked"));
    target->FadeColor(VE::Color{1.0f, 0.6f, 0.2f, 1.0f}, kFadeSeconds, true, false, true);
  }));
  VE::Debug::Log(MakeManagedString("UIGraphics: built"));
}

}  // namespace Battle
