// The LOD showcase: one place seen through two levels of detail, a red box 2 units wide (the
// fine level, "Fine") and a blue box 1 unit wide just before it (the coarse level, "Coarse"),
// both about (0, 2), and the camera whose script registers the group and zooms out from a half
// height of 3 to 6 after a few frames: the culling then shows the coarse box alone. No lens
// flare yet: no flare asset or flare component class exists in this build.
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "tools/PlayerData/Scripts/LODProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildLODFlares(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  scene.AddDrawn("Fine", scene.Cube(), palette.red, Vector3f(0, 2, 0), Vector3f(2, 2, 1));
  scene.AddDrawn("Coarse", scene.Cube(), palette.blue, Vector3f(0, 2, -1), Vector3f(1, 1, 0.5f));
  GameObject* camera = scene.FindRoot("Main Camera");
  return camera && scene.AddScript(*camera, ClassOf<Battle::LODProbe>()) != nullptr;
}

}  // namespace showcase
