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

/// A field from the default builder under the canvas, its box at (x, y) w x h, its texts in the
/// font (drawn from its glyph texture through the material), looks that change at once and
/// stay white, a steady caret, and its end of editing logged under the name.
UIC::InputField* MakeInputField(VE::GameObject* canvas, const char* name, float y, VE::Font* font, VE::Material* material) {
  VE::GameObject* root = UIC::UIDefaultControls::CreateInputField(UIC::UIDefaultControls::Resources{});
  root->set_name(MakeManagedString(name));
  root->get_transform()->SetParent(canvas->get_transform(), false);
  auto* rect = root->GetComponentGeneric<VE::RectTransform>();
  rect->set_anchorMin(VE::Vector2{0, 0});
  rect->set_anchorMax(VE::Vector2{0, 0});
  rect->set_pivot(VE::Vector2{0, 0});
  rect->set_sizeDelta(VE::Vector2{UIInputShowcase::kFieldWidth, UIInputShowcase::kFieldHeight});
  rect->set_anchoredPosition(VE::Vector2{UIInputShowcase::kFieldX, y});
  auto* field = root->GetComponentGeneric<UIC::InputField>();
  UIC::UIColorBlock colors = field->get_colors();
  colors.set_highlightedColor(colors.get_normalColor());
  colors.set_pressedColor(colors.get_normalColor());
  colors.set_fadeDuration(0.0f);
  field->set_colors(colors);
  field->set_caretBlinkRate(0.0f);
  field->set_shouldHideMobileInput(true);
  for (UIC::Text* text : {field->get_textComponent(), ManagedCast<UIC::Text>(reinterpret_cast<ManagedObject*>(field->get_placeholder()))}) {
    text->set_font(font);
    text->set_fontSize(UIInputShowcase::kFontSize);
    text->set_material(material);
  }
  const std::string tag = std::string("UIInput: ") + name + " ended with \"";
  field->get_onEndEdit()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ManagedString*>>([tag](ManagedString* text) {
    VE::Debug::Log(MakeManagedString(tag + RuntimeApi::StringToUTF8(text) + "\""));
  }));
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
  MakeInputField(canvas, "Name Field", kNameFieldY, font, material);
  UIC::InputField* password = MakeInputField(canvas, "Password Field", kPasswordFieldY, font, material);
  password->set_contentType(UIC::UIInputContentType::Password);
  VE::Debug::Log(MakeManagedString("UIInput: built"));
}

}  // namespace Battle
