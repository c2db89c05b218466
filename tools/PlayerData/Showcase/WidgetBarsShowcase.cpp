// The bars showcase: an orthographic camera whose WidgetBars script builds a slider, a progress
// bar and a scroll view with its scroll bar, with an event camera beside it, so that scripted
// touches drag the slider and the list.
#include "tools/PlayerData/Scripts/WidgetBars.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildWidgetBars(Scene& scene) {
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 320, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  return scene.AddScript(*camera, ClassOf<Battle::WidgetBars>()) != nullptr;
}

}  // namespace showcase
