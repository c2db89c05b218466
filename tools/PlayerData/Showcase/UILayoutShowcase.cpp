// The managed UI's layout scene ("Showcase/ui-layout"): an overlay canvas whose script
// (Battle.UILayout) scales it to a 320 x 240 reference and lays out two rows of three flat
// cells with a vertical group over horizontal groups. The objects here carry no sizes of their
// own beyond the root's stretch over the canvas: the groups place and size everything, at any
// window size (tests/Managed/UI/layout_model.py computes the rectangles).
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Objects/RectTransform.h"
#include "tools/PlayerData/Scripts/UILayout.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildUILayout(Scene& scene) {
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 5, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameObject* canvasObject = scene.AddRectObject(nullptr, "Canvas", {"Canvas"}, Vector2f(0, 0), Vector2f(0, 0));
  ComponentOf<UI::Canvas>(*canvasObject, UI::Canvas::kClassID)->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  GameObject* root = scene.AddRectObject(canvasObject, "Layout Root", {}, Vector2f(0, 0), Vector2f(0, 0));
  auto* rootRect = static_cast<RectTransform*>(root->GetTransform());
  rootRect->SetAnchorMin(Vector2f(0, 0));
  rootRect->SetAnchorMax(Vector2f(1, 1));
  rootRect->SetSizeDelta(Vector2f(0, 0));
  const char* rows[2][3] = {{"Red Cell", "Green Cell", "Blue Cell"}, {"Yellow Cell", "Orange Cell", "White Cell"}};
  const char* rowNames[2] = {"Flexible Row", "Centred Row"};
  for (int r = 0; r < 2; ++r) {
    GameObject* row = scene.AddRectObject(root, rowNames[r], {}, Vector2f(0, 0), Vector2f(0, 0));
    for (const char* cell : rows[r]) scene.AddRectObject(row, cell, {"CanvasRenderer"}, Vector2f(0, 0), Vector2f(0, 0));
  }
  scene.AddObject("EventSystem", {}, Vector3f(0, 0, 0));
  return scene.AddScript(*camera, ClassOf<Battle::UILayout>()) != nullptr;
}

}  // namespace showcase
