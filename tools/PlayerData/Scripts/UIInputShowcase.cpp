#include "tools/PlayerData/Scripts/UIInputShowcase.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Texture.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;
namespace ES = VeltoEngine::EventSystems;

namespace {
VE::Object* FindInputAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}

/// Under the canvas with its bottom-left corner at (x, y), keeping the builder's size.
VE::GameObject* PlaceControl(VE::GameObject* control, VE::GameObject* canvas, float x, float y) {
  control->get_transform()->SetParent(canvas->get_transform(), false);
  auto* rect = control->GetComponentGeneric<VE::RectTransform>();
  rect->set_anchorMin(VE::Vector2{0, 0});
  rect->set_anchorMax(VE::Vector2{0, 0});
  rect->set_pivot(VE::Vector2{0, 0});
  rect->set_anchoredPosition(VE::Vector2{x, y});
  return control;
}

/// Every text below the control (inactive ones too) in the font at the size, drawn from its glyph texture
/// through the material.
void UseInputFont(VE::GameObject* control, VE::Font* font, VE::Material* material, int32_t size) {
  ManagedArrayOf<UIC::Text*>* texts = control->GetComponentsInChildrenGeneric<UIC::Text>(true);
  for (int32_t i = 0; i < texts->Length(); ++i) {
    UIC::Text* text = (*texts)[size_t(i)];
    text->set_font(font);
    text->set_fontSize(size);
    text->set_material(material);
  }
}

/// Looks that change at once and keep the normal colour, so every captured frame is settled.
void SteadyLooks(UIC::Selectable* selectable) {
  UIC::UIColorBlock colors = selectable->get_colors();
  colors.set_highlightedColor(colors.get_normalColor());
  colors.set_pressedColor(colors.get_normalColor());
  colors.set_fadeDuration(0.0f);
  selectable->set_colors(colors);
}

/// A field from the default builder under the canvas, its box at (x, y) w x h, a steady caret,
/// and its end of editing logged under the name.
UIC::InputField* MakeInputField(const UIC::UIDefaultControls::Resources& resources, VE::GameObject* canvas,
                                const char* name, float y, VE::Font* font, VE::Material* material) {
  VE::GameObject* root =
      PlaceControl(UIC::UIDefaultControls::CreateInputField(resources), canvas, UIInputShowcase::kFieldX, y);
  root->set_name(MakeManagedString(name));
  root->GetComponentGeneric<VE::RectTransform>()->set_sizeDelta(
      VE::Vector2{UIInputShowcase::kFieldWidth, UIInputShowcase::kFieldHeight});
  UseInputFont(root, font, material, UIInputShowcase::kFontSize);
  auto* field = root->GetComponentGeneric<UIC::InputField>();
  SteadyLooks(field);
  field->set_caretBlinkRate(0.0f);
  field->set_shouldHideMobileInput(true);
  const std::string tag = std::string("UIInput: ") + name + " ended with \"";
  field->get_onEndEdit()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ManagedString*>>(
      [tag](ManagedString* text) { VE::Debug::Log(MakeManagedString(tag + RuntimeApi::StringToUTF8(text) + "\"")); }));
  return field;
}
}  // namespace

void UIInputShowcase::Start() {
  auto* font = ManagedCast<VE::Font>(FindInputAsset(VE::Object::TypeObjectOf<VE::Font>(), kFont));
  auto* glyphs = ManagedCast<VE::Texture2D>(FindInputAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kFontTexture));
  VE::GameObject* canvas = VE::GameObject::Find(MakeManagedString("Canvas"));
  VE::GameObject* events = VE::GameObject::Find(MakeManagedString("EventSystem"));
  if (!VE::Present(font) || !VE::Present(glyphs) || !VE::Present(canvas) || !VE::Present(events)) {
    VE::Debug::LogError(MakeManagedString("UIInput: the font, its texture, the canvas or the event system is missing"));
    return;
  }
  events->AddComponent(RuntimeApi::GetTypeObject(ClassOf<ES::EventSystem>()));
  events->AddComponent(RuntimeApi::GetTypeObject(ClassOf<ES::StandaloneInputModule>()));
  canvas->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::GraphicRaycaster>()));
  // The texts draw the font's glyph texture through a copy of the default UI material.
  auto* material = RuntimeApi::New<VE::Material>(UIC::UIGraphic::get_defaultUIMaterial());
  material->SetMainTexture(glyphs);
  VE::Sprite* sprites[7] = {};
  for (int32_t i = 0; i < 7; ++i) {
    sprites[i] = ManagedCast<VE::Sprite>(FindInputAsset(VE::Object::TypeObjectOf<VE::Sprite>(), kSprites[i].name));
    if (!VE::Present(sprites[i])) {
      VE::Debug::LogError(MakeManagedString(std::string("UIInput: the sprite ") + kSprites[i].name + " is missing"));
      return;
    }
  }
  UIC::UIDefaultControls::Resources resources{};
  resources.standard = sprites[0];
  resources.background = sprites[1];
  resources.inputField = sprites[2];
  resources.knob = sprites[3];
  resources.checkmark = sprites[4];
  resources.dropdown = sprites[5];
  resources.mask = sprites[6];
  MakeInputField(resources, canvas, "Name Field", kNameFieldY, font, material);
  UIC::InputField* password = MakeInputField(resources, canvas, "Password Field", kPasswordFieldY, font, material);
  password->set_contentType(UIC::UIInputContentType::Password);

  // The other controls at their builders' sizes, down the right half and in the top left.
  using Controls = UIC::UIDefaultControls;
  struct Placed {
    VE::GameObject* (*build)(Controls::Resources);
    float x, y;
  };
  const Placed placed[] = {{&Controls::CreateButton, 340, 420},   {&Controls::CreateToggle, 340, 390},
                           {&Controls::CreateSlider, 340, 360},   {&Controls::CreateScrollbar, 340, 330},
                           {&Controls::CreateDropdown, 340, 280}, {&Controls::CreateText, 340, 240},
                           {&Controls::CreateImage, 340, 120},    {&Controls::CreateRawImage, 460, 120},
                           {&Controls::CreateScrollView, 40, 240}};
  VE::GameObject* image = nullptr;
  for (const Placed& p : placed) {
    VE::GameObject* control = PlaceControl(p.build(resources), canvas, p.x, p.y);
    UseInputFont(control, font, material, kControlFontSize);
    if (auto* selectable = control->GetComponentGeneric<UIC::Selectable>()) SteadyLooks(selectable);
    if (p.build == &Controls::CreateImage) image = control;
  }
  // The panel stretches over the image it is placed under.
  VE::GameObject* panel = Controls::CreatePanel(resources);
  panel->get_transform()->SetParent(image->get_transform(), false);
  VE::Debug::Log(MakeManagedString("UIInput: built"));
}

}  // namespace Battle
