/*
 * Builds a screen of four sprite buttons and three grouped toggles under one panel, all drawn from
 * the same atlas. Start adds sprite and collider first, then adds the control while the object is
 * inactive and activates it once its fields are filled in. The controls call back into Clicked and
 * Toggled by method name, and those read the static current control to learn which one fired.
 */
#include "tools/PlayerData/Scripts/WidgetButtons.h"

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {

VE::GameObject* ButtonRowObject(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

// The size is given by the caller, so a sprite is drawn at w x h whatever its size in the atlas.
Tarq::UISprite* ButtonRowSprite(VE::GameObject* object, Tarq::UIAtlas* atlas, const char* sprite, int32_t w, int32_t h,
                                int32_t depth) {
  auto* widget = object->AddComponentGeneric<Tarq::UISprite>();
  widget->SetAtlas(atlas);
  widget->SetSpriteName(MakeManagedString(sprite));
  widget->SetDimensions(w, h);
  widget->SetDepth(depth);
  return widget;
}

void ButtonRowCollider(VE::GameObject* object, float w, float h) {
  object->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{w, h, 1.0f});
}

}  // namespace

void WidgetButtons::Start() {
  VE::GameObject* eye = get_gameObject();
  eye->GetComponentGeneric<VE::Camera>()->set_orthographicSize(kDesignHalfHeight);
  eye->AddComponentGeneric<Tarq::UICamera>();
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  VE::GameObject* panelObject = ButtonRowObject(ui, "Controls", 0.0f, 0.0f);
  panelObject->AddComponentGeneric<Tarq::UIPanel>();
  VE::Transform* p = panelObject->get_transform();
  // The button row: 140 x 70 sprites at y = 150; the own sprite is each button's target.
  struct RowButton {
    const char* name;
    float x;
  };
  // Centres are 200 apart and the buttons 140 wide, so neighbours have a gap of 60.
  const RowButton row[] = {{"Plain", -300.0f}, {"Scaled", -100.0f}, {"Press", 100.0f}, {"Off", 300.0f}};
  // One counter runs through both loops, so no two sprites in the panel share a depth: buttons
  // take 0 to 3, then the toggles take 4 and 5, 6 and 7, 8 and 9. Each check mark therefore lies
  // above its box.
  int32_t depth = 0;
  for (const RowButton& entry : row) {
    VE::GameObject* object = ButtonRowObject(p, entry.name, entry.x, 150.0f);
    ButtonRowSprite(object, atlas, "button-normal", 140, 70, depth++);
    ButtonRowCollider(object, 140.0f, 70.0f);
    // Scene data sets a button's fields before it is enabled: so does this, on an inactive object.
    object->SetActive(false);
    auto* button = object->AddComponentGeneric<Tarq::UIButton>();
    button->tweenTarget = object;
    button->hoverSprite = MakeManagedString("button-hover");
    button->pressedSprite = MakeManagedString("button-pressed");
    button->disabledSprite = MakeManagedString("button-disabled");
    // Wrapping the name in a string_view compares the characters; == on two char pointers would
    // compare addresses.
    if (std::string_view(entry.name) == "Scaled") object->AddComponentGeneric<Tarq::UIButtonScale>();
    // Only this button reports clicks. The callback is named by a string, so renaming Clicked
    // means changing it here too.
    if (std::string_view(entry.name) == "Press")
      Tarq::EventDelegate::AddCopy(button->onClick,
                                   RuntimeApi::New<Tarq::EventDelegate>(this, MakeManagedString("Clicked")));
    // Done while the object is inactive, so the button is first enabled with its collider already
    // off.
    if (std::string_view(entry.name) == "Off") object->GetComponentGeneric<VE::Collider>()->set_enabled(false);
    object->SetActive(true);
  }
  // The toggle group: 60 x 60 boxes at y = -100 with a 40 x 40 check mark each, the first on.
  const char* toggles[] = {"First", "Second", "Third"};
  for (int32_t i = 0; i < 3; ++i) {
    // Gives x = -200, 0 and 200 for the three toggles.
    VE::GameObject* object = ButtonRowObject(p, toggles[i], -200.0f + 200.0f * float(i), -100.0f);
    ButtonRowSprite(object, atlas, "toggle-box", 60, 60, depth++);
    ButtonRowCollider(object, 60.0f, 60.0f);
    VE::GameObject* mark = ButtonRowObject(object->get_transform(), "Check", 0.0f, 0.0f);
    Tarq::UISprite* check = ButtonRowSprite(mark, atlas, "toggle-check", 40, 40, depth++);
    // Inactive for the same reason as the buttons: group, start state and check mark must be in
    // place before the toggle is first enabled.
    object->SetActive(false);
    auto* toggle = object->AddComponentGeneric<Tarq::UIToggle>();
    // The shared number ties the three together as one group; exactly one of them, the first, is
    // set to start on.
    toggle->group = 1;
    toggle->startsActive = i == 0;
    toggle->activeWidget = check;
    Tarq::EventDelegate::AddCopy(toggle->onChange,
                                 RuntimeApi::New<Tarq::EventDelegate>(this, MakeManagedString("Toggled")));
    object->SetActive(true);
  }
  VE::Debug::Log(MakeManagedString("WidgetButtons: built the button screen"));
}

// Relies on the current button being set while the callback runs; without one the log shows "?" in
// place of the name.
void WidgetButtons::Clicked() {
  Tarq::UIButton* button = Tarq::UIButton::current;
  VE::Debug::Log(
      ManagedStrings::Concat(MakeManagedString("WidgetButtons: clicked "),
                             VE::Present(button) ? button->get_gameObject()->get_name() : MakeManagedString("?")));
}

// Serves all three toggles and takes the name from the current one, logging for example
// "WidgetButtons: Second on". With no current toggle it logs nothing.
void WidgetButtons::Toggled() {
  Tarq::UIToggle* toggle = Tarq::UIToggle::current;
  if (!VE::Present(toggle)) return;
  ManagedString* text =
      ManagedStrings::Concat(MakeManagedString("WidgetButtons: "), toggle->get_gameObject()->get_name());
  VE::Debug::Log(ManagedStrings::Concat(text, MakeManagedString(toggle->GetValue() ? " on" : " off")));
}

}  // namespace Battle
