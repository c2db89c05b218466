// The managed UI's graphics scene ("Showcase/ui-graphics"): an overlay canvas over the 320 x 240
// view, one canvas unit a pixel from the bottom-left corner, whose objects the scene's script
// (Battle.UIGraphics) turns into images under a stencil mask and under a rectangular mask, and a
// button. The numbers the capture test derives its pixels from are here:
//  - the stencil mask's grey graphic over 20..120 x 120..200, its green child over
//    70..170 x 90..160 (seen over 70..120 x 120..160);
//  - the rectangular mask over 180..300 x 120..200, filled by its dark grey backdrop, its blue
//    child over 150..240 x 100..160 (seen over 180..240 x 120..160);
//  - the white button over 20..120 x 20..80.
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Objects/RectTransform.h"
#include "tools/PlayerData/Scripts/UIGraphics.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildUIGraphics(Scene& scene) {
  GameObject* camera = scene.AddOrthographicCamera(0, 0, 5, ColorRGBAf(20 / 255.0f, 24 / 255.0f, 36 / 255.0f, 1.0f));
  GameObject* canvasObject = scene.AddRectObject(nullptr, "Canvas", {"Canvas"}, Vector2f(0, 0), Vector2f(0, 0));
  ComponentOf<UI::Canvas>(*canvasObject, UI::Canvas::kClassID)->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
  // An element x0..x1 x y0..y1 of its parent, measured from the parent's bottom-left corner.
  auto element = [&](const char* name, GameObject* parent, float x0, float y0, float x1, float y1, bool drawn = true) {
    GameObject* object = scene.AddRectObject(
        parent, name, drawn ? std::vector<const char*>{"CanvasRenderer"} : std::vector<const char*>{}, Vector2f(x0, y0),
        Vector2f(x1 - x0, y1 - y0));
    auto* rect = static_cast<RectTransform*>(object->GetTransform());
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(x1 - x0, y1 - y0));
    rect->SetAnchoredPosition(Vector2f(x0, y0));
    return object;
  };
  GameObject* mask = element("Stencil Mask", canvasObject, 20, 120, 120, 200);
  element("Masked Image", mask, 50, -30, 150, 40);
  GameObject* rectMask = element("Rect Mask", canvasObject, 180, 120, 300, 200, false);
  element("Rect Backdrop", rectMask, 0, 0, 120, 80);
  element("Rect Masked Image", rectMask, -30, -20, 60, 40);
  element("Tap Target", canvasObject, 20, 20, 120, 80);
  scene.AddObject("EventSystem", {}, Vector3f(0, 0, 0));
  return scene.AddScript(*camera, ClassOf<Battle::UIGraphics>()) != nullptr;
}

}  // namespace showcase
