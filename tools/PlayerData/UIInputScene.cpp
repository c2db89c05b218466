/*
 * Makes a dynamic font with its glyph texture and a set of two-coloured sprites, adds a bare
 * overlay canvas and an event system object, and passes all of it to the supplied writer. No
 * control is laid out here. The names, font size and sprite colours are read from the script
 * class's constants, so scene and script share one definition. Each asset is added to a single
 * list in creation order, and a failure returns false before the writer is called.
 */
#include "tools/PlayerData/UIInputScene.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/UIInputShowcase.h"

namespace {

/// A point-filtered 8 x 8 sprite of 100 pixels a unit (a texel a canvas unit): a 2-texel ring of
/// one colour around a centre of another, with a 2-texel slicing border.
bool MakeInputSceneSprite(const UIInputSpriteColours& colours, std::vector<Object*>& assets) {
  ColorRGBA32 texels[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Texels 2 to 5 in each direction are the centre: (2, 2), index 18, takes the centre's
      // colour, and (1, 2), index 17, the ring's.
      const bool ring = x < 2 || x > 5 || y < 2 || y > 5;
      // Only three bytes of the chosen colour are read; alpha is fixed at 255, so the sprites are
      // opaque.
      const uint8_t* c = ring ? colours.ring : colours.centre;
      texels[y * 8 + x] = ColorRGBA32(c[0], c[1], c[2], 255);
    }
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* sprite = static_cast<Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Everything that can fail is tested before the first setter, so a failed sprite adds nothing to
  // the asset list.
  if (!texture || !sprite || !texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  texture->SetName((std::string(colours.name) + " Texture").c_str());
  texture->SetPixels32(0, texels, 64);
  texture->SetFilterMode(0);
  sprite->ResetToDefaults();
  sprite->SetName(colours.name);
  const Rectf all(0, 0, 8, 8);
  sprite->SetRect(all);
  // Equal to the ring's width, so that slicing cuts exactly between ring and centre; change the
  // two together.
  sprite->SetBorder(Vector4f(2, 2, 2, 2));
  sprite->SetPixelsToUnits(100.0f);
  SpriteRenderData& rd = sprite->GetRenderData();
  // Refers to the texture by instance ID, so the texture must be a stored asset as well; hence
  // both are appended, texture first.
  rd.texture = PPtr<Texture2D>(texture->GetInstanceID());
  rd.textureRect = all;
  assets.push_back(texture);
  assets.push_back(sprite);
  return true;
}

}  // namespace

bool WriteUIInputLevel(const std::string& folder, UIInputLevelWriter write) {
  std::vector<Object*> assets;
  // A dynamic font over DejaVu Sans with the coverage texture it fills as texts ask for glyphs.
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Alpha8 holds one byte a texel, which is enough for glyph coverage. No texels are set here.
  if (!texture || !font || !texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0)) return false;
  texture->SetName(Battle::UIInputShowcase::kFontTexture);
  font->SetName(Battle::UIInputShowcase::kFont);
  // The dynamic mode is a value of this field, not a flag of its own, so setting a case conversion
  // here would replace it.
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = Battle::UIInputShowcase::kFontSize;
  font->m_FontNames.emplace_back("DejaVu Sans");
  // Ties the font to the texture made for it. Both go into the asset list, so the stored font can
  // refer to a stored texture.
  font->m_Texture = texture;
  assets.push_back(texture);
  assets.push_back(font);
  // The seven sprites the default controls are built with.
  for (const UIInputSpriteColours& colours : Battle::UIInputShowcase::kSprites)
    if (!MakeInputSceneSprite(colours, assets)) return false;

  GameObject* canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  if (auto* canvas = static_cast<UI::Canvas*>(canvasObject->QueryComponentExactClass(kCanvasClassID)))
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  // These two are the only objects besides the writer's camera.
  std::vector<GameObject*> objects = {canvasObject, MakeGameObjectWithComponents("EventSystem", "Transform", nullptr)};
  // The assets go over as glyph texture, font, then a texture and sprite pair for each entry of
  // the sprite table. They belong to the writer from here on.
  return write(folder, ClassOf<Battle::UIInputShowcase>(), ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f),
               assets, objects);
}
