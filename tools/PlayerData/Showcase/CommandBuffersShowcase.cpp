// The command-buffer showcase: a red box 2 wide and 1 high at (0, 2.5) drawn as usual, and a
// camera whose script records a buffer that draws the scene's unit cube, scaled by 2 about
// (1, 2.5), in the palette's blue (the material "Buffer Blue", which nothing else uses) and
// attaches it after everything the camera draws: the blue square covers the right half of the
// box, and nothing but the buffer's replay draws blue.
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Materials/Material.h"
#include "tools/PlayerData/Scripts/CommandBufferProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildCommandBuffers(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  palette.blue->SetName(Battle::CommandBufferProbe::kMaterialName);
  scene.AddDrawn("Box", scene.Cube(), palette.red, Vector3f(0, 2.5f, 0), Vector3f(2, 1, 1));
  GameObject* camera = scene.FindRoot("Main Camera");
  return camera && scene.AddScript(*camera, ClassOf<Battle::CommandBufferProbe>()) != nullptr;
}

}  // namespace showcase
