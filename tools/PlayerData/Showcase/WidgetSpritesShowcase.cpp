// The widget sprite showcase: the widget atlas (a texture of flat shapes, drawn here point
// sampled) as a UIAtlas prefab over the widget shader with its entries (y from the top, borders),
// its premultiplied twin over the premultiplied widget shader, an engine sprite of the same
// texture with transparent padding, and a camera whose script draws them all (WidgetSprites).
// The atlas also holds the button and toggle state sprites of the button showcase.
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Renderer.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/WidgetSprites.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

constexpr int32_t kWidgetAtlasSize = 128;

/// One atlas entry: its name, its rectangle (y from the top) and its border on every side.
struct AtlasShape {
  const char* name;
  int32_t x, y, w, h, border;
};
constexpr AtlasShape kWidgetShapes[] = {
    {"frame", 0, 0, 32, 32, 8},    // a red band 8 wide round a light centre
    {"button", 32, 0, 16, 16, 0},  // solid blue
    {"tile", 48, 0, 16, 16, 0},    // left half yellow, right half green
    {"icon", 64, 0, 32, 32, 0},    // left half white, right half dark: shows a flip
    {"ring", 96, 0, 32, 32, 0},    // a magenta ring for the radial fills
    {"run01", 0, 32, 16, 16, 0},   // the frames: orange, cyan, grey
    {"run02", 16, 32, 16, 16, 0},
    {"walk01", 32, 32, 16, 16, 0},
    // The button and toggle states, solid (the button showcase's).
    {"button-normal", 0, 96, 16, 16, 0},
    {"button-hover", 16, 96, 16, 16, 0},
    {"button-pressed", 32, 96, 16, 16, 0},
    {"button-disabled", 48, 96, 16, 16, 0},
    {"toggle-box", 64, 96, 16, 16, 0},
    {"toggle-check", 80, 96, 16, 16, 0},
};
// The engine sprite's packed texels (y from the top) inside its 32 x 32 frame: 28 x 24 at (2, 4)
// from the frame's bottom left, the rest transparent padding.
constexpr int32_t kPaddedX = 0, kPaddedY = 64, kPaddedW = 28, kPaddedH = 24;

/// The texel at (x, y) from the top left of the atlas.
ColorRGBA32 WidgetAtlasTexel(int32_t x, int32_t y) {
  const ColorRGBA32 clear(0, 0, 0, 0);
  auto inside = [&](const AtlasShape& s) { return x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h; };
  for (const AtlasShape& s : kWidgetShapes) {
    if (!inside(s)) continue;
    const int32_t lx = x - s.x, ly = y - s.y;
    const std::string name = s.name;
    if (name == "frame") {
      const bool band = lx < 8 || ly < 8 || lx >= 24 || ly >= 24;
      return band ? ColorRGBA32(220, 60, 60, 255) : ColorRGBA32(240, 240, 240, 255);
    }
    if (name == "button") return ColorRGBA32(60, 160, 240, 255);
    if (name == "tile") return lx < 8 ? ColorRGBA32(250, 200, 40, 255) : ColorRGBA32(40, 180, 90, 255);
    if (name == "icon") return lx < 16 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(30, 30, 30, 255);
    if (name == "ring") {
      const float dx = float(lx) + 0.5f - 16.0f, dy = float(ly) + 0.5f - 16.0f, r2 = dx * dx + dy * dy;
      return r2 < 16.0f * 16.0f && r2 >= 8.0f * 8.0f ? ColorRGBA32(220, 80, 220, 255) : clear;
    }
    if (name == "run01") return ColorRGBA32(255, 150, 40, 255);
    if (name == "run02") return ColorRGBA32(40, 220, 220, 255);
    if (name == "button-normal") return ColorRGBA32(200, 200, 200, 255);
    if (name == "button-hover") return ColorRGBA32(240, 220, 120, 255);
    if (name == "button-pressed") return ColorRGBA32(120, 200, 120, 255);
    if (name == "button-disabled") return ColorRGBA32(160, 160, 160, 255);
    if (name == "toggle-box") return ColorRGBA32(90, 90, 110, 255);
    if (name == "toggle-check") return ColorRGBA32(250, 250, 250, 255);
    return ColorRGBA32(150, 150, 150, 255);
  }
  if (x >= kPaddedX && x < kPaddedX + kPaddedW && y >= kPaddedY && y < kPaddedY + kPaddedH)
    return ColorRGBA32(120, 90, 200, 255);
  return clear;
}

Texture2D* MakeWidgetAtlasTexture(Scene& scene) {
  auto* texture = scene.AddAsset<Texture2D>(kTexture2DClassID);
  texture->SetName("Widget Atlas");
  if (!texture->InitTexture(kWidgetAtlasSize, kWidgetAtlasSize, kTexFormatRGBA32, 0, 1, -1, 0)) return nullptr;
  std::vector<ColorRGBA32> texels(size_t(kWidgetAtlasSize) * kWidgetAtlasSize);
  for (int32_t row = 0; row < kWidgetAtlasSize; ++row)  // texture rows run bottom up
    for (int32_t x = 0; x < kWidgetAtlasSize; ++x)
      texels[size_t(row) * kWidgetAtlasSize + size_t(x)] = WidgetAtlasTexel(x, kWidgetAtlasSize - 1 - row);
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);
  return texture;
}

/// An atlas prefab object: a UIAtlas over a material of the shader and the texture, with the
/// entries of the shapes.
Tarq::UIAtlas* AddAtlas(Scene& scene, const char* name, const char* shaderResource, Texture2D* texture) {
  Shader* shader = scene.DefaultShader(shaderResource);
  if (!shader) return nullptr;
  auto* material = scene.AddAsset<Material>(kMaterialClassID);
  material->SetName(name);
  material->SetShader(shader);
  material->GetSavedProperties().texEnvs[GetShaderPropertyId("_MainTex")].texture = texture->GetInstanceID();
  GameObject* object = scene.AddObject(name, {}, Vector3f(0, 0, 0));
  GameBehaviour* behaviour = scene.AddScript(*object, ClassOf<Tarq::UIAtlas>());
  if (!behaviour) return nullptr;
  auto* atlas = static_cast<Tarq::UIAtlas*>(behaviour->GetInstance());
  atlas->material = static_cast<VeltoEngine::Material*>(GetOrCreateScriptingWrapper(material));
  for (const AtlasShape& s : kWidgetShapes) {
    auto* entry = RuntimeApi::New<Tarq::UISpriteEntry>();
    entry->name = MakeManagedString(s.name);
    entry->SetRect(s.x, s.y, s.w, s.h);
    entry->SetBorder(s.border, s.border, s.border, s.border);
    atlas->sprites->Add(entry);
  }
  return atlas;
}

}  // namespace

Tarq::UIAtlas* AddWidgetAtlas(Scene& scene) {
  Texture2D* texture = MakeWidgetAtlasTexture(scene);
  return texture ? AddAtlas(scene, "Widget Atlas", "TarqWidget.shader", texture) : nullptr;
}

bool BuildWidgetSprites(Scene& scene) {
  Texture2D* texture = MakeWidgetAtlasTexture(scene);
  if (!texture) return false;
  Tarq::UIAtlas* atlas = AddAtlas(scene, "Widget Atlas", "TarqWidget.shader", texture);
  Tarq::UIAtlas* twin = AddAtlas(scene, "Widget Atlas Premultiplied", "TarqWidgetPremultiplied.shader", texture);
  if (!atlas || !twin) return false;
  auto* sprite = scene.AddAsset<Sprite>(kSpriteClassID);
  sprite->SetName("Padded");
  sprite->SetRect(Rectf(0, 0, 32, 32));
  SpriteRenderData& rd = sprite->GetRenderData();
  rd.texture = PPtr<Texture2D>(texture->GetInstanceID());
  rd.textureRect =
      Rectf(float(kPaddedX), float(kWidgetAtlasSize - kPaddedY - kPaddedH), float(kPaddedW), float(kPaddedH));
  rd.textureRectOffset = Vector2f(2, 4);
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 320, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameBehaviour* behaviour = scene.AddScript(*camera, ClassOf<Battle::WidgetSprites>());
  if (!behaviour) return false;
  auto* script = static_cast<Battle::WidgetSprites*>(behaviour->GetInstance());
  script->atlas = atlas;
  script->premultipliedAtlas = twin;
  script->paddedSprite = static_cast<VeltoEngine::Sprite*>(GetOrCreateScriptingWrapper(sprite));
  return true;
}

}  // namespace showcase
