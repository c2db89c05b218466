// The popup showcase: an orthographic camera whose WidgetPopups script builds a popup list, a
// tooltip over a hint object and a colour picker from the widget atlas, with an event camera
// beside it, so that scripted touches open the list, pick an item, hold the hint and tap the
// colour field.
#include "tools/PlayerData/Scripts/WidgetPopups.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildWidgetPopups(Scene& scene) {
  Tarq::UIAtlas* atlas = AddWidgetAtlas(scene);
  if (!atlas) return false;
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 320, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameBehaviour* behaviour = scene.AddScript(*camera, ClassOf<Battle::WidgetPopups>());
  if (!behaviour) return false;
  static_cast<Battle::WidgetPopups*>(behaviour->GetInstance())->atlas = atlas;
  return true;
}

}  // namespace showcase
