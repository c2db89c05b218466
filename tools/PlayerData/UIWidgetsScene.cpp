#include "tools/PlayerData/UIWidgetsScene.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/DefaultResources/FontMaterial.h"
#include "tools/PlayerData/Scripts/UIWidgets.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace {

/// A dynamic font over the named system font, with the coverage texture it fills as texts ask
/// for glyphs and its material on the font shader, through which the text graphics find that
/// texture.
bool MakeWidgetsFont(showcase::Scene& scene, const char* name, const char* textureName, const char* family) {
  auto* texture = scene.AddAsset<Texture2D>(kTexture2DClassID);
  auto* material = scene.AddAsset<Material>(kMaterialClassID);
  auto* font = scene.AddAsset<TextRenderingPrivate::Font>(TextRenderingPrivate::Font::kClassID);
  Shader* fontShader = scene.DefaultShader("Font.shader");
  if (!texture || !material || !font || !fontShader || !texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0))
    return false;
  texture->SetName(textureName);
  material->SetShader(fontShader);
  default_resources::SetUpFontMaterial(*material, *texture);
  font->SetName(name);
  font->m_ConvertCase = TextRenderingPrivate::Font::kDynamicFont;
  font->m_FontSize = Battle::UIWidgets::kFontSize;
  font->m_FontNames.emplace_back(family);
  font->m_Texture = texture;
  font->m_DefaultMaterial = material;
  return true;
}

}  // namespace

bool WriteUIWidgetsLevel(const std::string& folder) {
  showcase::Scene scene;
  // The scroll view's content: red bottom left, green bottom right, blue top left, yellow top right.
  const ColorRGBA32 pictureTexels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                        ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
  auto* picture = scene.AddAsset<Texture2D>(kTexture2DClassID);
  if (!picture || !picture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  picture->SetName(Battle::UIWidgets::kPicture);
  picture->SetPixels32(0, pictureTexels, 4);
  picture->SetFilterMode(0);
  if (!MakeWidgetsFont(scene, Battle::UIWidgets::kLatinFont, "Widgets Latin Font Texture", "DejaVu Sans") ||
      !MakeWidgetsFont(scene, Battle::UIWidgets::kChineseFont, "Widgets Chinese Font Texture", "Noto Sans CJK SC"))
    return false;

  GameObject* cameraObject =
      scene.AddOrthographicCamera(0, 0, 5, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameObject* canvasObject = scene.AddRectObject(nullptr, "Canvas", {"Canvas"}, Vector2f(0, 0), Vector2f(0, 0));
  showcase::ComponentOf<UI::Canvas>(*canvasObject, kCanvasClassID)->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  // An element at `position` from the anchors, w x h more than them; the anchors and pivot
  // default to the parent's bottom-left corner.
  auto element = [&](const char* name, GameObject* parent, Vector2f position, Vector2f size, bool drawn = true,
                     Vector2f anchorMin = Vector2f(0, 0), Vector2f anchorMax = Vector2f(0, 0),
                     Vector2f pivot = Vector2f(0, 0)) {
    GameObject* object = scene.AddRectObject(
        parent, name, drawn ? std::vector<const char*>{"CanvasRenderer"} : std::vector<const char*>{}, position, size);
    auto* rect = static_cast<RectTransform*>(object->GetTransform());
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return object;
  };
  const Vector2f zero(0, 0), one(1, 1);
  // Texts along the top.
  element("English Text", canvasObject, Vector2f(10, 200), Vector2f(140, 30));
  element("Chinese Text", canvasObject, Vector2f(170, 200), Vector2f(140, 30));
  // The scroll view over 10..150 x 60..180: a 130 x 110 viewport, a 260 x 220 content hung from
  // its top-left corner, a horizontal bar along the bottom and a vertical one on the right.
  GameObject* scroll = element("Scroll View", canvasObject, Vector2f(10, 60), Vector2f(140, 120));
  GameObject* viewport = element("Viewport", scroll, Vector2f(0, 10), Vector2f(130, 110), false);
  element("Content", viewport, zero, Vector2f(260, 220), true, Vector2f(0, 1), Vector2f(0, 1), Vector2f(0, 1));
  GameObject* horizontal = element("Scrollbar Horizontal", scroll, zero, Vector2f(130, 10));
  element("Scrollbar Horizontal Handle", horizontal, zero, zero, true, zero, one, Vector2f(0.5f, 0.5f));
  GameObject* vertical = element("Scrollbar Vertical", scroll, Vector2f(130, 10), Vector2f(10, 110));
  element("Scrollbar Vertical Handle", vertical, zero, zero, true, zero, one, Vector2f(0.5f, 0.5f));
  // The slider over 170..310 x 150..170: its track, the fill from the left, a 10 wide handle.
  GameObject* slider = element("Slider", canvasObject, Vector2f(170, 150), Vector2f(140, 20));
  element("Slider Fill", slider, zero, zero, true, zero, one, Vector2f(0.5f, 0.5f));
  element("Slider Handle", slider, zero, Vector2f(10, 0), true, zero, one, Vector2f(0.5f, 0.5f));
  // The drop-down over 170..310 x 100..124 with its caption, and the list's template hanging
  // below it: 72 high, its content holding one 24 high item with a toggle and a label.
  GameObject* dropdown = element("Dropdown", canvasObject, Vector2f(170, 100), Vector2f(140, 24));
  element("Dropdown Label", dropdown, Vector2f(8, 0), Vector2f(-8, 0), true, zero, one, zero);
  GameObject* templ =
      element("Dropdown Template", dropdown, zero, Vector2f(0, 72), true, zero, Vector2f(1, 0), Vector2f(0.5f, 1));
  GameObject* content =
      element("Dropdown Content", templ, zero, Vector2f(0, 24), false, Vector2f(0, 1), one, Vector2f(0.5f, 1));
  GameObject* item = element("Dropdown Item", content, zero, Vector2f(0, 24), true, Vector2f(0, 0.5f),
                             Vector2f(1, 0.5f), Vector2f(0.5f, 0.5f));
  element("Dropdown Item Label", item, Vector2f(8, 0), Vector2f(-8, 0), true, zero, one, zero);
  scene.AddObject("EventSystem", {}, Vector3f(0, 0, 0));
  return scene.AddScript(*cameraObject, ClassOf<Battle::UIWidgets>()) && scene.Write(folder);
}
