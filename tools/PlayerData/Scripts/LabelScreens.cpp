/*
 * Fills the scene with text labels that each show one feature: wrapping, alignment, colour markup,
 * shadow, outline, clamping, a second bitmap font and a dynamic font. Start first finds the fonts
 * among the loaded assets by name and stops with an error before creating the panel if one is
 * missing. Bitmap fonts are assembled from a texture and a text table, then handed to labels that
 * share one panel. The dynamic font's label gets its own material instead.
 */
#include "tools/PlayerData/Scripts/LabelScreens.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// Matches type and exact name and returns the first hit, or null. Absent entries are skipped
// before their name is read, and a null array ends the loop at once.
VE::Object* FindNamedAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (size_t i = 0; found && i < found->GetLength(); ++i)
    if (VE::Present((*found)[i]) && RuntimeApi::StringToUTF8((*found)[i]->get_name()) == name) return (*found)[i];
  return nullptr;
}

VE::GameObject* Child(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  // Passing false keeps the local transform rather than the world position, so x and y below count
  // from the parent's origin.
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

// Creates a bitmap-font label whose x and y give its top left corner, because the pivot is set to
// TopLeft. The box then extends right and down: the paragraph at (-440, 290) with 400 x 200 covers
// x from -440 to -40 and y from 290 to 90.
Tarq::UILabel* Label(Tarq::UIPanel* panel, Tarq::UIFont* font, const char* name, float x, float y, int32_t w, int32_t h,
                     const char* text) {
  auto* label = Child(panel->get_transform(), name, x, y)->AddComponentGeneric<Tarq::UILabel>();
  label->pivot = Tarq::UIWidget::Pivot::TopLeft;
  label->set_bitmapFont(font);
  // Printed at the font's own size: the glyphs' pixels map one to one.
  label->SetFontSize(font->get_defaultSize());
  label->SetDimensions(w, h);
  label->SetText(MakeManagedString(text));
  return label;
}
}  // namespace

// Turns a texture and its glyph table into a font on a new object named after the table. The table
// is read first: if that fails, the result is null and no material is created, which Start reports
// as an unusable font.
Tarq::UIFont* LabelScreens::MakeFont(VE::Texture2D* texture, VE::TextAsset* table) {
  auto* font = RuntimeApi::New<VE::GameObject>(table->get_name())->AddComponentGeneric<Tarq::UIFont>();
  if (!font->ownFont->ReadBakedTable(table->get_text())) return nullptr;
  auto* material =
      RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString(Tarq::Texts::kDefaultWidgetShader)));
  material->SetMainTexture(texture);
  font->set_material(material);
  return font;
}

// The texture and the table carry the same name and are told apart by type alone. Both must be
// present, otherwise the result is null.
Tarq::UIFont* LabelScreens::FindFont(const char* name) {
  auto* texture = ManagedCast<VE::Texture2D>(FindNamedAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), name));
  auto* table = ManagedCast<VE::TextAsset>(FindNamedAsset(VE::Object::TypeObjectOf<VE::TextAsset>(), name));
  return VE::Present(texture) && VE::Present(table) ? MakeFont(texture, table) : nullptr;
}

void LabelScreens::Start() {
  VE::Camera* camera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  camera->set_orthographicSize(kDesignHalfHeight);
  Tarq::UIFont* font = FindFont(kFontName);
  Tarq::UIFont* chinese = FindFont(kChineseFontName);
  // Both bitmap fonts are required, since Label reads the default size through the font pointer
  // without testing it.
  if (!font || !chinese) {
    VE::Debug::LogError(MakeManagedString("LabelScreens: the scene has no usable bitmap font"));
    return;
  }
  auto* dynamicFont = ManagedCast<VE::Font>(FindNamedAsset(VE::Object::TypeObjectOf<VE::Font>(), kDynamicFontName));
  auto* dynamicTexture =
      ManagedCast<VE::Texture2D>(FindNamedAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kDynamicTextureName));
  // This test also comes before any UI object exists, so a missing dynamic font leaves no
  // half-built screen behind.
  if (!VE::Present(dynamicFont) || !VE::Present(dynamicTexture)) {
    VE::Debug::LogError(MakeManagedString("LabelScreens: the scene has no dynamic font"));
    return;
  }
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  Tarq::UIPanel* panel = Child(ui, "Screen", 0.0f, 0.0f)->AddComponentGeneric<Tarq::UIPanel>();

  Tarq::UILabel* paragraph =
      Label(panel, font, "Paragraph", -440.0f, 290.0f, 400, 200,
            "Labels wrap their text at the edge of the rectangle and keep whole words together.");
  // The box stays at 400 x 200 and the text has to fit into it, which is what makes the wrapping
  // visible.
  paragraph->overflowMethod = Tarq::UILabel::Overflow::ClampContent;
  paragraph->alignment = Tarq::TarqText::Alignment::Left;
  Tarq::UILabel* centred = Label(panel, font, "Centred", 20.0f, 290.0f, 420, 40, "Centred in its box");
  centred->alignment = Tarq::TarqText::Alignment::Center;
  // The markup names a colour as six hex digits in brackets, and [-] ends it, so the comma and the
  // word between the coloured words keep the label's own tint.
  Label(panel, font, "Colours", 20.0f, 230.0f, 420, 40, "[ff4040]Red[-], [40ff40]green[-] and [4080ff]blue[-]");
  Tarq::UILabel* shadowed = Label(panel, font, "Shadow", -440.0f, 60.0f, 400, 40, "A shadowed line");
  shadowed->effect = Tarq::UILabel::Effect::Shadow;
  // The offset moves the shadow copy away from the text; the tint below colours that copy and not
  // the text itself.
  shadowed->effectOffset = VE::Vector2{2.0f, 2.0f};
  shadowed->effectTint = VE::Color{0.8f, 0.2f, 0.2f, 1.0f};
  Tarq::UILabel* outlined = Label(panel, font, "Outline", -440.0f, 0.0f, 400, 40, "[ffd040]An outlined line[-]");
  outlined->effect = Tarq::UILabel::Effect::Outline;
  outlined->effectTint = VE::Color{0.2f, 0.4f, 0.9f, 1.0f};
  // The box is only 200 x 30, too small for the sentence, so the clamping and the ellipsis set
  // below have something to cut.
  Tarq::UILabel* clamped =
      Label(panel, font, "Clamped", 20.0f, 60.0f, 200, 30, "A line far too long for its box is cut");
  clamped->overflowMethod = Tarq::UILabel::Overflow::ClampContent;
  clamped->ellipsisOnClamp = true;
  // A solid glyph whose middle is the markup colour at full coverage.
  Label(panel, font, "Block", -440.0f, -200.0f, 200, 40, "[ff8000]\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88[-]");
  // The same helper serves the second font, so this label is printed at that font's own default
  // size.
  Label(panel, chinese, "Chinese", 20.0f, -100.0f, 420, 40, kChineseLine);
  // The engine font's glyphs are 8-bit coverage: the text shader takes the colour from the
  // vertices and the coverage from the texture.
  auto* dynamicLabel = Child(panel->get_transform(), "Dynamic", 20.0f, -200.0f)->AddComponentGeneric<Tarq::UILabel>();
  // This label is set up by hand because Label assigns a bitmap font and takes the size from it.
  // The pivot is the same, so the position is again the top left corner.
  dynamicLabel->pivot = Tarq::UIWidget::Pivot::TopLeft;
  dynamicLabel->set_engineFont(dynamicFont);
  dynamicLabel->SetFontSize(kDynamicFontSize);
  dynamicLabel->SetDimensions(420, 40);
  // The material is built here because MakeFont makes one only for bitmap fonts. It must carry the
  // dynamic font's own texture, as the glyph coordinates refer to that image.
  auto* textMaterial = RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString("Font/Text")));
  textMaterial->SetMainTexture(dynamicTexture);
  dynamicLabel->set_material(textMaterial);
  dynamicLabel->SetText(MakeManagedString("[40c0ff]\xE2\x96\x88\xE2\x96\x88[-] A dynamic font"));
  VE::Debug::Log(MakeManagedString("LabelScreens: built the label screen"));
}

}  // namespace Battle
