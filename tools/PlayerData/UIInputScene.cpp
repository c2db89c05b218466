#include "tools/PlayerData/UIInputScene.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/UIInputShowcase.h"

bool WriteUIInputLevel(const std::string& folder, UIInputLevelWriter write) {
  std::vector<Object*> assets;
  // A dynamic font over DejaVu Sans with the coverage texture it fills as texts ask for glyphs.
  auto* texture = static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!texture || !font || !texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0)) return false;
  texture->SetName(Battle::UIInputShowcase::kFontTexture);
  font->SetName(Battle::UIInputShowcase::kFont);
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = Battle::UIInputShowcase::kFontSize;
  font->m_FontNames.emplace_back("DejaVu Sans");
  font->m_Texture = texture;
  assets.push_back(texture);
  assets.push_back(font);

  GameObject* canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  if (auto* canvas = static_cast<UI::Canvas*>(canvasObject->QueryComponentExactClass(kCanvasClassID)))
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  std::vector<GameObject*> objects = {canvasObject, MakeGameObjectWithComponents("EventSystem", "Transform", nullptr)};
  return write(folder, ClassOf<Battle::UIInputShowcase>(), ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f), assets, objects);
}
