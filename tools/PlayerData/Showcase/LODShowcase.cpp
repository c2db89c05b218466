// The LOD and lens-flare showcase: one place seen through two levels of detail, a red box 2
// units wide (the fine level, "Fine") and a blue box 1 unit wide just before it (the coarse
// level, "Coarse"), both about (0, 2), and the camera whose script registers the group and zooms
// out from a half height of 3 to 6 after a few frames: the culling then shows the coarse box
// alone. The camera has a flare layer, and a point lamp at (4, 4, 0) names a flare of two
// elements cut from a white texture: an orange square at the lamp and a green one half a line
// beyond the view's centre, both of size 5: 10 units before the camera that is half a unit
// from their centres to their edges. A second lamp at (-3, 4.5, 0) names the same flare, but an
// invisible wall (a collider with nothing drawn) stands half way along the line from the camera
// to it: the occlusion ray hits the wall, and that flare never shows.
#include <cstdio>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/Scripts/LODProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

/// The lamp's flare: a white 4 x 4 texture, and the two elements laid along the line from the
/// lamp through the view's centre (position 0 at the lamp, 1.5 half a line past the centre).
Flare* AddLampFlare(Scene& scene) {
  auto* texture = scene.AddAsset<Texture2D>(kTexture2DClassID);
  texture->SetName("Flare White");
  if (!texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0)) return nullptr;
  const std::vector<ColorRGBA32> texels(16, ColorRGBA32(255, 255, 255, 255));
  texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  texture->SetFilterMode(0);

  auto* flare = scene.AddAsset<Flare>(kFlareClassID);
  flare->SetName("Lamp Flare");
  flare->SetTexture(texture->GetInstanceID());
  flare->SetTextureLayout(0);
  flare->SetUseFog(false);
  FlareElement atLamp;
  atLamp.position = 0;
  atLamp.size = 5;
  atLamp.color = ColorRGBAf(1, 0.6f, 0.2f, 1);
  FlareElement beyondCentre = atLamp;
  beyondCentre.position = 1.5f;
  beyondCentre.color = ColorRGBAf(0.2f, 0.8f, 0.2f, 1);
  flare->GetElements().push_back(atLamp);
  flare->GetElements().push_back(beyondCentre);
  return flare;
}

}  // namespace

bool BuildLODFlares(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  scene.AddDrawn("Fine", scene.Cube(), palette.red, Vector3f(0, 2, 0), Vector3f(2, 2, 1));
  scene.AddDrawn("Coarse", scene.Cube(), palette.blue, Vector3f(0, 2, -1), Vector3f(1, 1, 0.5f));
  GameObject* camera = scene.FindRoot("Main Camera");
  if (!camera || !scene.AddScript(*camera, ClassOf<Battle::LODProbe>())) return false;

  Flare* flare = AddLampFlare(scene);
  if (!flare) return false;
  if (!AddComponentByClass(*camera, kFlareLayerClassID, nullptr, nullptr)) {
    std::fprintf(stderr, "velto_make_player_data: the camera cannot hold a flare layer\n");
    return false;
  }
  GameObject* lamp = scene.AddObject("Lamp", {"Light"}, Vector3f(4, 4, 0));
  auto* light = ComponentOf<Light>(*lamp, kLightClassID);
  light->SetType(kLightPoint);
  light->SetColor(ColorRGBAf(1, 1, 1, 1));
  light->SetIntensity(1);
  light->SetFlare(flare->GetInstanceID());

  GameObject* hiddenLamp = scene.AddObject("Hidden Lamp", {"Light"}, Vector3f(-3, 4.5f, 0));
  auto* hidden = ComponentOf<Light>(*hiddenLamp, kLightClassID);
  hidden->SetType(kLightPoint);
  hidden->SetColor(ColorRGBAf(1, 1, 1, 1));
  hidden->SetIntensity(1);
  hidden->SetFlare(flare->GetInstanceID());
  // The camera stands at (0, 2, -10): half way to the hidden lamp is (-1.5, 3.25, -5).
  scene.AddObject("Flare Wall", {"BoxCollider"}, Vector3f(-1.5f, 3.25f, -5));
  return true;
}

}  // namespace showcase
