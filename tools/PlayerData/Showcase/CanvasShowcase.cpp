// The canvas showcase: a screen-space overlay canvas over the 320 x 240 view (one canvas unit a
// pixel, the origin at the view's centre) with three panels its script fills: a red one 120 x 80
// at (-60, 20), a green one of the same size at (0, 0) drawn over the red one where they meet,
// and a white one 80 x 60 at (100, -70) under a canvas group of alpha 0.5. The camera behind
// only clears to the showcases' sky.
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "tools/PlayerData/Scripts/CanvasPanels.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildCanvas(Scene& scene) {
  scene.AddOrthographicCamera(0, 2, 3, kShowcaseSky);
  GameObject* canvasObject = scene.AddRectObject(nullptr, "Canvas", {"Canvas"}, Vector2f(0, 0), Vector2f(0, 0));
  ComponentOf<UI::Canvas>(*canvasObject, UI::Canvas::kClassID)->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  scene.AddRectObject(canvasObject, "Red Panel", {"CanvasRenderer"}, Vector2f(-60, 20), Vector2f(120, 80));
  scene.AddRectObject(canvasObject, "Green Panel", {"CanvasRenderer"}, Vector2f(0, 0), Vector2f(120, 80));
  GameObject* faded = scene.AddRectObject(canvasObject, "Faded Panel", {"CanvasRenderer", "CanvasGroup"},
                                          Vector2f(100, -70), Vector2f(80, 60));
  ComponentOf<UI::CanvasGroup>(*faded, UI::CanvasGroup::kClassID)->SetAlpha(0.5f);
  return scene.AddScript(*canvasObject, ClassOf<Battle::CanvasPanels>()) != nullptr;
}

}  // namespace showcase
