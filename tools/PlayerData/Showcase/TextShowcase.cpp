// The text showcase: screen-space text elements drawn by the camera's GUI layer over its clear
// colour, in the built-in font, at pixel-correct sizes.
#include "Runtime/Objects/Transform.h"
#include "Runtime/Text/GUIText.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

void AddText(Scene& scene, const char* name, const char* text, float x, float y, int32_t size, ColorRGBA32 colour,
             int32_t style = 0) {
  GameObject* object = scene.AddObject(name, {"GUIText"}, Vector3f(x, y, 0));
  auto* element = ComponentOf<TextRenderingPrivate::GUIText>(*object, kGUITextClassID);
  element->m_Text = CoreString(text);
  element->m_FontSize = size;
  element->m_Color = colour;
  element->m_FontStyle = style;
}

}  // namespace

bool BuildText(Scene& scene) {
  GameObject* camera = scene.AddOrthographicCamera(0, 2, 3, kShowcaseSky);
  CoreString error;
  if (!AddComponentByName(*camera, "GUILayer", &error)) return false;
  AddText(scene, "Title", "HELLO", 0.1f, 0.9f, 40, ColorRGBA32(255, 204, 51, 255));
  AddText(scene, "Caption", "small text", 0.1f, 0.4f, 16, ColorRGBA32(255, 255, 255, 255));
  AddText(scene, "Bold", "BOLD", 0.6f, 0.4f, 24, ColorRGBA32(51, 204, 51, 255), 1);
  AddText(scene, "Kanji", "\xe6\xbc\xa2\xe5\xad\x97", 0.6f, 0.9f, 32, ColorRGBA32(255, 255, 255, 255));
  return true;
}

}  // namespace showcase
