/*
 * Turns named objects of an existing scene into working UI controls: buttons, toggles, images, a
 * shadow and an outline. Start first looks up the shared assets, the canvas and the event system,
 * and stops with an error before adding anything if one is missing. It then finds the controls by
 * name, adds and configures their components, and attaches listeners that log clicks and toggle
 * changes. The named objects must already be in the scene, because only components are created
 * here.
 */
#include "tools/PlayerData/Scripts/UIControls.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;
namespace ES = VeltoEngine::EventSystems;

namespace {
// Matches the exact name and returns the first hit, or null when the search gives no array or no
// match; Start checks the results before using them.
VE::Object* FindControlsAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}

template <class T>
T* ControlOn(VE::GameObject* object) {
  return static_cast<T*>(object->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

VE::GameObject* ControlNamed(const char* name) { return VE::GameObject::Find(MakeManagedString(name)); }

/// An image of a flat colour on the named object.
UIC::Image* ControlImage(const char* name, VE::Color color) {
  UIC::Image* image = ControlOn<UIC::Image>(ControlNamed(name));
  image->set_color(color);
  return image;
}

/// Looks change at once, so that every captured frame shows a settled state.
void InstantLooks(UIC::Selectable* selectable) {
  // The colour block is a local copy, so the new fade time has no effect on the control until the
  // block is written back.
  UIC::UIColorBlock colors = selectable->get_colors();
  colors.set_fadeDuration(0.0f);
  selectable->set_colors(colors);
}
}  // namespace

// The click listeners capture just the button's object, not this component, so this works without
// any member state.
void UIControls::SayClicked(VE::GameObject* button) {
  VE::Debug::Log(
      MakeManagedString(("UIControls: " + RuntimeApi::StringToUTF8(button->get_name()) + " clicked").c_str()));
}

void UIControls::SayToggled(VE::GameObject* toggle, bool on) {
  VE::Debug::Log(MakeManagedString(
      ("UIControls: " + RuntimeApi::StringToUTF8(toggle->get_name()) + (on ? " on" : " off")).c_str()));
}

void UIControls::Start() {
  auto* frame = ManagedCast<VE::Sprite>(FindControlsAsset(VE::Object::TypeObjectOf<VE::Sprite>(), kFrameSprite));
  auto* white = ManagedCast<VE::Sprite>(FindControlsAsset(VE::Object::TypeObjectOf<VE::Sprite>(), kWhiteSprite));
  auto* picture = ManagedCast<VE::Texture2D>(FindControlsAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kPicture));
  VE::GameObject* canvas = ControlNamed("Canvas");
  VE::GameObject* events = ControlNamed("EventSystem");
  if (!VE::Present(frame) || !VE::Present(white) || !VE::Present(picture) || !VE::Present(canvas) ||
      !VE::Present(events)) {
    VE::Debug::LogError(
        MakeManagedString("UIControls: a sprite, the picture, the canvas or the event system is missing"));
    return;
  }
  ControlOn<ES::EventSystem>(events);
  ControlOn<ES::StandaloneInputModule>(events);
  ControlOn<UIC::GraphicRaycaster>(canvas);

  // --- buttons -----------------------------------------------------------------------------------
  const VE::Color buttonColor{0.2f, 0.4f, 0.8f, 1.0f};
  // The four buttons get the same setup; the pressed and disabled ones are adjusted after the
  // loop. Nothing here puts a button into the selected or pressed state, despite the object names.
  for (const char* name : {"Normal Button", "Selected Button", "Pressed Button", "Disabled Button"}) {
    ControlImage(name, buttonColor);
    UIC::Button* button = ControlOn<UIC::Button>(ControlNamed(name));
    InstantLooks(button);
    VE::GameObject* object = button->get_gameObject();
    button->get_onClick()->AddListener(System::MakeCallableDelegate<VE::EventAction>([object] { SayClicked(object); }));
  }
  // Held down without taking the selection, so the selected button stays highlighted.
  auto* pressed = ControlNamed("Pressed Button")->GetComponentGeneric<UIC::Button>();
  UIC::UINavigation navigation = pressed->get_navigation();
  navigation.set_mode(UIC::UINavigationMode::None);
  pressed->set_navigation(navigation);
  ControlNamed("Disabled Button")->GetComponentGeneric<UIC::Button>()->set_interactable(false);

  // --- toggles -----------------------------------------------------------------------------------
  UIC::ToggleGroup* group = ControlOn<UIC::ToggleGroup>(ControlNamed("Toggles"));
  for (const char* name : {"Toggle A", "Toggle B", "Toggle C"}) {
    ControlImage(name, VE::Color{0.3f, 0.3f, 0.3f, 1.0f});
    // The checkmark is a separate object named after its toggle, so "Toggle A" uses "Toggle A
    // Check".
    UIC::Image* check = ControlImage((std::string(name) + " Check").c_str(), VE::Color{1.0f, 0.8f, 0.0f, 1.0f});
    UIC::Toggle* toggle = ControlOn<UIC::Toggle>(ControlNamed(name));
    InstantLooks(toggle);
    toggle->toggleTransition = UIC::UIToggleTransition::None;
    toggle->graphic = check;
    // The name becomes a std::string so that the text is compared and not the pointers. Toggle A
    // starts on, B and C off, and each state is set before the toggle joins the group, which
    // therefore receives a single active toggle.
    toggle->set_isOn(std::string(name) == "Toggle A");
    toggle->set_group(group);
    VE::GameObject* object = toggle->get_gameObject();
    // Added after the starting state and the group are set, so this toggle's own setup is not
    // logged as a change.
    toggle->onValueChanged->AddListener(
        System::MakeCallableDelegate<VE::EventActionOf<bool>>([object](bool on) { SayToggled(object, on); }));
  }

  // --- images ------------------------------------------------------------------------------------
  UIC::Image* sliced = ControlOn<UIC::Image>(ControlNamed("Sliced"));
  sliced->set_sprite(frame);
  sliced->set_type(UIC::UIImageType::Sliced);
  UIC::Image* tiled = ControlOn<UIC::Image>(ControlNamed("Tiled"));
  tiled->set_sprite(frame);
  tiled->set_type(UIC::UIImageType::Tiled);
  UIC::Image* filled = ControlImage("Filled", VE::Color{0.9f, 0.3f, 0.3f, 1.0f});
  filled->set_sprite(white);
  filled->set_type(UIC::UIImageType::Filled);
  filled->set_fillMethod(UIC::UIFillMethod::Radial360);
  // With a full-circle radial fill, 0.75 shows three quarters of the image, a sweep of 270 out of
  // 360 degrees.
  filled->set_fillAmount(0.75f);
  UIC::RawImage* raw = ControlOn<UIC::RawImage>(ControlNamed("Raw"));
  raw->set_texture(picture);

  // --- effects -----------------------------------------------------------------------------------
  ControlImage("Shadowed", VE::Color{0.9f, 0.9f, 0.9f, 1.0f});
  UIC::Shadow* shadow = ControlOn<UIC::Shadow>(ControlNamed("Shadowed"));
  // Positive x points right and negative y points down, so the shadow falls 4 units to the lower
  // right.
  shadow->set_effectDistance(VE::Vector2{4.0f, -4.0f});
  ControlImage("Outlined", VE::Color{0.2f, 0.8f, 0.4f, 1.0f});
  UIC::Outline* outline = ControlOn<UIC::Outline>(ControlNamed("Outlined"));
  outline->set_effectColor(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
  outline->set_effectDistance(VE::Vector2{3.0f, 3.0f});
  VE::Debug::Log(MakeManagedString("UIControls: built"));
}

}  // namespace Battle
