/*
 * Dresses named scene objects as working widgets: two texts, a scroll view with its bars, a slider
 * and a drop-down. Start first collects the loaded picture and fonts and the two event objects,
 * and stops if one is missing. It then adds graphics, puts the controls on top of them and links
 * the parts by their rect transforms. The slider and drop-down report later changes through
 * SayWidget. The widget objects themselves must already be in the scene, because the helpers use
 * the result of the name lookup directly.
 */
#include "tools/PlayerData/Scripts/UIWidgets.h"

#include <cstdio>
#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace UIC = VeltoEngine::UI;
namespace ES = VeltoEngine::EventSystems;

namespace {
// Walks the loaded objects of one type and compares names as UTF-8. With duplicate names the first
// in the array wins; a null array or no match gives nullptr, which Start tests for.
VE::Object* FindWidgetsAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}

VE::GameObject* WidgetNamed(const char* name) { return VE::GameObject::Find(MakeManagedString(name)); }

template <class T>
T* WidgetOn(const char* name) {
  return static_cast<T*>(WidgetNamed(name)->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

// The cast relies on the named object being a UI object, whose transform is a RectTransform.
VE::RectTransform* RectNamed(const char* name) {
  return ManagedCast<VE::RectTransform>(WidgetNamed(name)->get_transform());
}

UIC::Image* WidgetImage(const char* name, VE::Color color) {
  UIC::Image* image = WidgetOn<UIC::Image>(name);
  image->set_color(color);
  return image;
}

UIC::Text* WidgetText(const char* name, VE::Font* font, const char* text, VE::Color color) {
  UIC::Text* label = WidgetOn<UIC::Text>(name);
  label->set_font(font);
  label->set_fontSize(UIWidgets::kFontSize);
  label->set_alignment(VE::TextAnchor::MiddleLeft);
  label->set_color(color);
  label->set_text(MakeManagedString(text));
  return label;
}

/// Looks change at once, so that every captured frame shows a settled state.
void InstantWidgetLooks(UIC::Selectable* selectable) {
  // The fade is changed in a local block, so it takes effect only once the block is handed back
  // through set_colors.
  UIC::UIColorBlock colors = selectable->get_colors();
  colors.set_fadeDuration(0.0f);
  selectable->set_colors(colors);
}

// The line is cut to fit 96 bytes if it is too long. %g drops trailing zeros, so 0.25 logs
// "UIWidgets: slider at 0.25" and an int32 of 2 logs plain "2".
void SayWidget(const char* what, double value) {
  char line[96];
  std::snprintf(line, sizeof(line), "UIWidgets: %s %g", what, value);
  VE::Debug::Log(MakeManagedString(line));
}
}  // namespace

void UIWidgets::Start() {
  auto* picture = ManagedCast<VE::Texture2D>(FindWidgetsAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kPicture));
  auto* latin = ManagedCast<VE::Font>(FindWidgetsAsset(VE::Object::TypeObjectOf<VE::Font>(), kLatinFont));
  auto* chinese = ManagedCast<VE::Font>(FindWidgetsAsset(VE::Object::TypeObjectOf<VE::Font>(), kChineseFont));
  VE::GameObject* canvas = WidgetNamed("Canvas");
  VE::GameObject* events = WidgetNamed("EventSystem");
  // Everything is looked up before the first component is added, so a missing item leaves the
  // scene unchanged.
  if (!VE::Present(picture) || !VE::Present(latin) || !VE::Present(chinese) || !VE::Present(canvas) ||
      !VE::Present(events)) {
    VE::Debug::LogError(MakeManagedString("UIWidgets: the picture, a font, the canvas or the event system is missing"));
    return;
  }
  events->AddComponent(RuntimeApi::GetTypeObject(ClassOf<ES::EventSystem>()));
  events->AddComponent(RuntimeApi::GetTypeObject(ClassOf<ES::StandaloneInputModule>()));
  canvas->AddComponent(RuntimeApi::GetTypeObject(ClassOf<UIC::GraphicRaycaster>()));
  const VE::Color white{1.0f, 1.0f, 1.0f, 1.0f};
  const VE::Color track{0.3f, 0.3f, 0.3f, 1.0f};
  const VE::Color handle{0.9f, 0.9f, 0.9f, 1.0f};

  // --- texts -------------------------------------------------------------------------------------
  WidgetText("English Text", latin, "Hello, world", white);
  // Written as UTF-8 byte escapes, so the text does not depend on the compiler's source character
  // set. It uses the Chinese font, while the other labels use the Latin one.
  WidgetText("Chinese Text", chinese, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C",
             white);  // 你好，世界

  // --- scroll view -------------------------------------------------------------------------------
  WidgetImage("Scroll View", VE::Color{0.15f, 0.15f, 0.15f, 1.0f});
  WidgetOn<UIC::Rect2DMask>("Viewport");
  WidgetOn<UIC::RawImage>("Content")->set_texture(picture);
  WidgetImage("Scrollbar Horizontal", track);
  WidgetImage("Scrollbar Horizontal Handle", handle);
  WidgetImage("Scrollbar Vertical", track);
  WidgetImage("Scrollbar Vertical Handle", handle);
  // The bar component shares its object with the track image added above; the handle is a separate
  // object, passed in by its rect.
  UIC::Scrollbar* horizontal = WidgetOn<UIC::Scrollbar>("Scrollbar Horizontal");
  horizontal->set_handleRect(RectNamed("Scrollbar Horizontal Handle"));
  UIC::Scrollbar* vertical = WidgetOn<UIC::Scrollbar>("Scrollbar Vertical");
  vertical->set_handleRect(RectNamed("Scrollbar Vertical Handle"));
  vertical->set_direction(UIC::UIScrollbarDirection::BottomToTop);
  InstantWidgetLooks(horizontal);
  InstantWidgetLooks(vertical);
  // Comes after both bars because it takes their pointers, and after the mask and picture are on
  // the viewport and content.
  UIC::ScrollRect* scroll = WidgetOn<UIC::ScrollRect>("Scroll View");
  scroll->set_viewport(RectNamed("Viewport"));
  scroll->set_content(RectNamed("Content"));
  scroll->set_movementType(UIC::UIMovementType::Clamped);
  scroll->set_horizontalScrollbar(horizontal);
  scroll->set_verticalScrollbar(vertical);

  // --- slider ------------------------------------------------------------------------------------
  WidgetImage("Slider", track);
  WidgetImage("Slider Fill", VE::Color{0.2f, 0.6f, 1.0f, 1.0f});
  WidgetImage("Slider Handle", handle);
  UIC::Slider* slider = WidgetOn<UIC::Slider>("Slider");
  InstantWidgetLooks(slider);
  slider->set_fillRect(RectNamed("Slider Fill"));
  slider->set_handleRect(RectNamed("Slider Handle"));
  slider->set_value(0.25f);
  // Added after the starting 0.25 is set, so that call finds no listener and the log is left for
  // later changes.
  slider->get_onValueChanged()->AddListener(
      System::MakeCallableDelegate<VE::EventActionOf<float>>([](float value) { SayWidget("slider at", value); }));

  // --- drop-down ---------------------------------------------------------------------------------
  WidgetImage("Dropdown", VE::Color{0.2f, 0.4f, 0.8f, 1.0f});
  WidgetImage("Dropdown Template", track);
  WidgetImage("Dropdown Item", VE::Color{0.4f, 0.4f, 0.4f, 1.0f});
  UIC::Text* caption = WidgetText("Dropdown Label", latin, "", white);
  UIC::Text* itemLabel = WidgetText("Dropdown Item Label", latin, "", white);
  // The item gets its toggle before the drop-down is given the template that uses it.
  WidgetOn<UIC::Toggle>("Dropdown Item");
  VE::GameObject* templ = WidgetNamed("Dropdown Template");
  UIC::Dropdown* dropdown = WidgetOn<UIC::Dropdown>("Dropdown");
  InstantWidgetLooks(dropdown);
  dropdown->set_template(RectNamed("Dropdown Template"));
  dropdown->set_captionText(caption);
  dropdown->set_itemText(itemLabel);
  // The template is hidden only after the name lookups for it, its item and the item's label are
  // done.
  templ->SetActive(false);
  auto* options = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  // The order fixes the index passed to the listener: Red is 0, Green 1 and Blue 2, so choosing
  // Blue logs "UIWidgets: drop-down chose 2".
  for (const char* option : {"Red", "Green", "Blue"}) options->Add(MakeManagedString(option));
  dropdown->AddTextOptions(options);
  dropdown->get_onValueChanged()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<int32_t>>(
      [](int32_t value) { SayWidget("drop-down chose", value); }));
  VE::Debug::Log(MakeManagedString("UIWidgets: built"));
}

}  // namespace Battle
