/*
 * Builds the scene's data in memory and leaves storing it to the writer passed in. Three small
 * textures are made from texel arrays first, then two sprites that refer to two of them, then a
 * canvas whose elements are placed at fixed positions. The elements get names, rects and at most a
 * canvas renderer here, so nothing in this code gives them a graphic. A failed texture or sprite
 * ends the work with false before the writer is called; otherwise the result is the writer's own.
 */
#include "tools/PlayerData/UIControlsScene.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/UIControls.h"

namespace {

/// A point-filtered RGBA texture of the texels, bottom row first.
Texture2D* MakeControlsTexture(const char* name, int32_t width, int32_t height, const ColorRGBA32* texels) {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Both a missing object and a failed pixel allocation come back as null, so callers have one
  // thing to check.
  if (!texture || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0)) return nullptr;
  texture->SetName(name);
  // The count passed is width * height, so the caller's array must hold at least that many texels:
  // 64 for the 8 x 8 frame, 4 for the 2 x 2 textures.
  texture->SetPixels32(0, texels, width * height);
  texture->SetFilterMode(0);
  return texture;
}

/// A sprite of the whole texture, 100 pixels a unit (one canvas unit a pixel on the canvas).
Sprite* MakeControlsSprite(const char* name, Texture2D& texture, const Vector4f& border) {
  auto* sprite = static_cast<Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!sprite) return nullptr;
  sprite->ResetToDefaults();
  sprite->SetName(name);
  const Rectf all(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight()));
  sprite->SetRect(all);
  // The border is in texels, so it has to be chosen to fit the texture's drawing: 2 on each side
  // for the frame's ring, 0 for the plain white sprite.
  sprite->SetBorder(border);
  sprite->SetPixelsToUnits(100.0f);
  SpriteRenderData& rd = sprite->GetRenderData();
  // The sprite refers to its texture by instance ID, which is why the texture has to exist before
  // the sprite is made.
  rd.texture = PPtr<Texture2D>(texture.GetInstanceID());
  rd.textureRect = all;
  return sprite;
}

}  // namespace

bool WriteUIControlsLevel(const std::string& folder, UIControlsLevelWriter write) {
  // The frame: a 2-texel red ring around a 4 x 4 centre, green on its left half, blue on its right.
  ColorRGBA32 frameTexels[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The ring leaves x and y from 2 to 5 for the centre. In row 4, x = 1 is red, x = 3 (index
      // 35) is green and x = 4 (index 36) is blue.
      const bool ring = x < 2 || x > 5 || y < 2 || y > 5;
      frameTexels[y * 8 + x] = ring    ? ColorRGBA32(255, 0, 0, 255)
                               : x < 4 ? ColorRGBA32(0, 255, 0, 255)
                                       : ColorRGBA32(0, 0, 255, 255);
    }
  const ColorRGBA32 whiteTexels[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                      ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
  // The picture: red bottom left, green bottom right, blue top left, yellow top right.
  const ColorRGBA32 pictureTexels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                        ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
  Texture2D* frameTexture = MakeControlsTexture("Controls Frame Texture", 8, 8, frameTexels);
  Texture2D* whiteTexture = MakeControlsTexture("Controls White Texture", 2, 2, whiteTexels);
  Texture2D* picture = MakeControlsTexture(Battle::UIControls::kPicture, 2, 2, pictureTexels);
  // This check must come before the sprites are made, because the textures are dereferenced there
  // to be passed by reference.
  if (!frameTexture || !whiteTexture || !picture) return false;
  Sprite* frame = MakeControlsSprite(Battle::UIControls::kFrameSprite, *frameTexture, Vector4f(2, 2, 2, 2));
  Sprite* white = MakeControlsSprite(Battle::UIControls::kWhiteSprite, *whiteTexture, Vector4f(0, 0, 0, 0));
  if (!frame || !white) return false;

  GameObject* canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
  if (auto* canvas = static_cast<UI::Canvas*>(canvasObject->QueryComponentExactClass(kCanvasClassID)))
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  // A flat list of the canvas and everything made after it, children included; the writer is given
  // this list and not just the roots.
  std::vector<GameObject*> objects = {canvasObject};
  // An element at (x, y) from its parent's bottom-left corner, w x h.
  auto element = [&](const char* name, GameObject* parent, float x, float y, float w, float h, bool drawn = true) {
    // Without the canvas renderer an element is only a rect, as for the "Toggles" object, which
    // has nothing of its own to draw.
    GameObject* object = drawn ? MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr)
                               : MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    auto* rect = static_cast<RectTransform*>(object->GetTransform());
    rect->SetParent(parent->GetTransform(), 0);
    // With both anchors on the parent's bottom-left corner the size delta is the element's full
    // size, and with the pivot at (0, 0) the anchored position is its bottom-left corner. "Normal
    // Button" so covers 10..70 x 180..220. Moving an anchor or the pivot would change the meaning
    // of all the numbers below.
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(w, h));
    rect->SetAnchoredPosition(Vector2f(x, y));
    objects.push_back(object);
    return object;
  };
  element("Normal Button", canvasObject, 10, 180, 60, 40);
  element("Selected Button", canvasObject, 90, 180, 60, 40);
  element("Pressed Button", canvasObject, 170, 180, 60, 40);
  element("Disabled Button", canvasObject, 250, 180, 60, 40);
  // An empty rect beside the toggles, not above them: the three toggles are parented to the
  // canvas, so their positions are canvas positions.
  element("Toggles", canvasObject, 0, 0, 0, 0, false);
  const char* toggleNames[3][2] = {
      {"Toggle A", "Toggle A Check"}, {"Toggle B", "Toggle B Check"}, {"Toggle C", "Toggle C Check"}};
  for (int i = 0; i < 3; ++i) {
    // The toggles start at x = 10, 50 and 90; each is 30 wide, which leaves gaps of 10.
    GameObject* toggle = element(toggleNames[i][0], canvasObject, 10.0f + 40.0f * float(i), 120, 30, 30);
    // Placed relative to its toggle: 6 + 18 + 6 fills the 30 units, so the check is centred. For
    // "Toggle A" it covers 16..34 x 126..144 on the canvas.
    element(toggleNames[i][1], toggle, 6, 6, 18, 18);
  }
  element("Raw", canvasObject, 150, 120, 64, 40);
  element("Filled", canvasObject, 250, 100, 60, 60);
  element("Sliced", canvasObject, 10, 20, 100, 60);
  element("Tiled", canvasObject, 120, 20, 80, 60);
  element("Shadowed", canvasObject, 220, 30, 40, 40);
  element("Outlined", canvasObject, 270, 30, 40, 40);
  // This object has a plain Transform and no parent, so it stays outside the canvas and its
  // layout.
  objects.push_back(MakeGameObjectWithComponents("EventSystem", "Transform", nullptr));
  // The textures are listed ahead of the sprites that refer to them. The writer destroys what it
  // is given, so none of these pointers may be used after the call.
  return write(folder, ClassOf<Battle::UIControls>(), ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f),
               {frameTexture, whiteTexture, picture, frame, white}, objects);
}
