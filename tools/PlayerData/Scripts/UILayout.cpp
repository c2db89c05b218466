/*
 * Turns a set of named scene objects into a layout screen, finding them by name, adding layout
 * components and writing their settings. The root's vertical group stacks its children, the
 * horizontal groups arrange the rows, and the cells bring images with size limits. Parent links
 * come from the scene, since nothing here sets a parent, and the rows and cells must exist under
 * the names used.
 */
#include "tools/PlayerData/Scripts/UILayout.h"

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;

namespace {
VE::GameObject* LayoutNamed(const char* name) { return VE::GameObject::Find(MakeManagedString(name)); }

// AddComponent is asked for T's own type object, which is what makes the unchecked cast to T
// valid.
template <class T>
T* LayoutOn(VE::GameObject* object) {
  return static_cast<T*>(object->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

/// A flat image with its layout element.
void LayoutCell(const char* name, VE::Color color, bool flexibleWidth) {
  VE::GameObject* object = LayoutNamed(name);
  LayoutOn<UIC::Image>(object)->set_color(color);
  UIC::LayoutElement* element = LayoutOn<UIC::LayoutElement>(object);
  element->set_minWidth(40);
  element->set_preferredWidth(60);
  // Weight 1 lets a cell take a share of the row's spare width; weight 0 leaves it at its
  // preferred 60.
  element->set_flexibleWidth(flexibleWidth ? 1.0f : 0.0f);
  element->set_minHeight(20);
  element->set_preferredHeight(40);
  element->set_flexibleHeight(1);
}
}  // namespace

void UILayout::Start() {
  VE::GameObject* canvas = LayoutNamed("Canvas");
  // Tested before anything is added, so a failed start leaves the scene as it was.
  if (!VE::Present(canvas) || !VE::Present(LayoutNamed("Layout Root"))) {
    VE::Debug::LogError(MakeManagedString("UILayout: the canvas or the layout root is missing"));
    return;
  }
  UIC::CanvasScaler* scaler = LayoutOn<UIC::CanvasScaler>(canvas);
  scaler->set_scaleMode(UIC::UIScaleMode::ScreenSizeRelative);
  scaler->set_referenceResolution(VE::Vector2{320, 240});
  scaler->set_screenMatchMode(UIC::UIScreenMatchMode::BlendWidthHeight);
  scaler->set_widthOrHeightWeight(1);

  UIC::VerticalLayoutGroup* root = LayoutOn<UIC::VerticalLayoutGroup>(LayoutNamed("Layout Root"));
  root->get_padding()->set_left(10);
  root->get_padding()->set_right(10);
  root->get_padding()->set_top(10);
  root->get_padding()->set_bottom(10);
  root->set_spacing(10);
  root->set_childForceExpandWidth(true);
  root->set_childForceExpandHeight(false);
  for (const char* row : {"Flexible Row", "Centred Row"}) {
    UIC::HorizontalLayoutGroup* group = LayoutOn<UIC::HorizontalLayoutGroup>(LayoutNamed(row));
    group->set_spacing(10);
    group->set_childForceExpandWidth(false);
    group->set_childForceExpandHeight(false);
  }
  // Fetches the group the loop above added, so this must follow the loop.
  LayoutNamed("Centred Row")
      ->GetComponentGeneric<UIC::HorizontalLayoutGroup>()
      ->set_childAlignment(VE::TextAnchor::MiddleCenter);
  LayoutCell("Red Cell", VE::Color{0.8f, 0.2f, 0.2f, 1.0f}, true);
  LayoutCell("Green Cell", VE::Color{0.2f, 0.8f, 0.2f, 1.0f}, true);
  LayoutCell("Blue Cell", VE::Color{0.2f, 0.4f, 1.0f, 1.0f}, true);
  LayoutCell("Yellow Cell", VE::Color{1.0f, 0.8f, 0.2f, 1.0f}, false);
  LayoutCell("Orange Cell", VE::Color{1.0f, 0.6f, 0.2f, 1.0f}, false);
  LayoutCell("White Cell", VE::Color{1.0f, 1.0f, 1.0f, 1.0f}, false);
  VE::Debug::Log(MakeManagedString("UILayout: built"));
}

}  // namespace Battle
