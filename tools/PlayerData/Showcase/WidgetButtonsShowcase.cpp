// The widget button showcase: the widget atlas (with its button and toggle state sprites) and a
// camera whose script builds a button row and a toggle group over it and serves their input
// (WidgetButtons).
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "tools/PlayerData/Scripts/WidgetButtons.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildWidgetButtons(Scene& scene) {
  Tarq::UIAtlas* atlas = AddWidgetAtlas(scene);
  if (!atlas) return false;
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 320, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameBehaviour* behaviour = scene.AddScript(*camera, ClassOf<Battle::WidgetButtons>());
  if (!behaviour) return false;
  static_cast<Battle::WidgetButtons*>(behaviour->GetInstance())->atlas = atlas;
  return true;
}

}  // namespace showcase
