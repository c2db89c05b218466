// The joystick showcase: a character controller (drawn as a yellow block 0.8 x 2) at (2, 2)
// under the flat showcases' camera, and an object whose script adds the default virtual joystick
// driving the controller and two touch buttons in the lower right corner. Every control texture
// is drawn here as one flat opaque colour, point-filtered: the zone blue, the knob red, the dead
// zone near white, the buttons green (Fire) and orange (Jump), both grey while pressed. The GUI's
// texture shaders double a texel times the GUI colour, so each channel is at most 127 and a
// frame shows twice it exactly. The buttons' 100 x 50 textures give their virtual size.
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/JoystickShowcase.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

bool AddFlatTexture(Scene& scene, const char* name, int32_t width, int32_t height, ColorRGBA32 colour) {
  auto* texture = scene.AddAsset<Texture2D>(kTexture2DClassID);
  texture->SetName(name);
  if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  std::vector<ColorRGBA32> texels(size_t(width) * size_t(height), colour);
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);
  return true;
}

}  // namespace

bool BuildTouchJoystick(Scene& scene) {
  FlatPalette colour;
  if (!AddFlatPaletteAndCamera(scene, colour)) return false;
  const struct {
    const char* name;
    int32_t width, height;
    ColorRGBA32 colour;
  } textures[] = {
      {"Joystick Area", 8, 8, ColorRGBA32(25, 51, 127, 255)},
      {"Joystick Knob", 8, 8, ColorRGBA32(102, 25, 25, 255)},
      {"Joystick Dead Zone", 8, 8, ColorRGBA32(127, 127, 127, 255)},
      {"Fire Button", 100, 50, ColorRGBA32(25, 102, 25, 255)},
      {"Fire Button Pressed", 100, 50, ColorRGBA32(51, 51, 51, 255)},
      {"Jump Button", 100, 50, ColorRGBA32(127, 76, 25, 255)},
      {"Jump Button Pressed", 100, 50, ColorRGBA32(51, 51, 51, 255)},
  };
  for (const auto& t : textures)
    if (!AddFlatTexture(scene, t.name, t.width, t.height, t.colour)) return false;

  // The controller's capsule (radius 0.4, height 2), nothing under it: the joystick alone moves it.
  GameObject* character =
      scene.AddObject(Battle::JoystickShowcase::kCharacterName, {"CharacterController"}, Vector3f(2, 2, 0));
  auto* controller = ComponentOf<CharacterController>(*character, kCharacterControllerClassID);
  controller->SetRadius(0.4f);
  controller->SetHeight(2);
  scene.AddDrawnChild(*character, "Character Body", scene.Cube(), colour.yellow, Vector3f(0, 0, 0),
                      Vector3f(0.8f, 2, 0.8f));

  GameObject* controls = scene.AddObject("Controls", {}, Vector3f(0, 0, 0));
  return scene.AddScript(*controls, ClassOf<Battle::JoystickShowcase>()) != nullptr;
}

}  // namespace showcase
