/*
 * Builds a popup list, a hint with a tooltip and a colour picker from code, using a block font
 * made at run time so that no font asset is needed. Start prepares the camera and font first and
 * stops if the font fails, then lays the controls out in a screen panel and the tooltip window in
 * a higher one. The list and picker call Chosen and Picked by name, and these log the result. The
 * hint drives the tooltip through the static Show and Hide calls.
 */
#include "tools/PlayerData/Scripts/WidgetPopups.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// Takes channels from 0 to 255 and returns an opaque colour; 250 becomes about 0.98.
VE::Color PopupBytes(int r, int g, int b) {
  return VE::Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

// Parents first and positions second, so x and y are offsets from the parent.
VE::GameObject* PopupChild(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent, false);
  object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

Tarq::UISprite* PopupSprite(VE::GameObject* object, Tarq::UIAtlas* atlas, const char* sprite, int32_t w, int32_t h,
                            int32_t depth) {
  auto* widget = object->AddComponentGeneric<Tarq::UISprite>();
  widget->SetAtlas(atlas);
  widget->SetSpriteName(MakeManagedString(sprite));
  widget->SetDimensions(w, h);
  widget->SetDepth(depth);
  return widget;
}

Tarq::UIPanel* PopupPanel(VE::Transform* parent, const char* name, int32_t depth) {
  auto* panel = PopupChild(parent, name, 0.0f, 0.0f)->AddComponentGeneric<Tarq::UIPanel>();
  panel->SetDepth(depth);
  return panel;
}

// The pixel count is worked out in size_t and must equal w x h to fill the texture: 8 x 12 needs
// 96 entries. Point filtering keeps block edges sharp.
VE::Texture2D* PopupWhite(int32_t w, int32_t h) {
  auto* white = RuntimeApi::New<VE::Texture2D>(w, h, VE::TextureFormat::RGBA32, false);
  auto* pixels = ManagedArrayOf<VE::Color32>::New(size_t(w) * size_t(h));
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) (*pixels)[i] = VE::Color32{255, 255, 255, 255};
  white->SetPixels32(pixels);
  white->set_filterMode(VE::FilterMode::Point);
  white->Apply(false, false);
  return white;
}

/// The block font: 16-pixel lines, every printable character an 8 x 12 block whose top is the
/// line's top, 10 apart (the space only advances).
Tarq::UIFont* PopupBlockFont() {
  // The table is plain text, a header followed by one line per character for codes 32 to 126, 95
  // in all. Code 65 gives "g 65 0 0 8 12 0 12 10". The visible characters all use the same 8 x 12
  // rectangle, so text shows as a row of equal blocks.
  std::string table = "size 16\nline 16\ntexture 8 12\n";
  for (int32_t code = 32; code < 127; ++code)
    table += "g " + std::to_string(code) + (code == 32 ? " 0 0 0 0 0 12 10\n" : " 0 0 8 12 0 12 10\n");
  auto* font = RuntimeApi::New<VE::GameObject>(MakeManagedString("Block Font"))->AddComponentGeneric<Tarq::UIFont>();
  // A table that cannot be read ends in nullptr, which Start reports before it builds any widgets.
  if (!font->ownFont->ReadBakedTable(MakeManagedString(table.c_str()))) return nullptr;
  auto* material =
      RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString(Tarq::Texts::kDefaultWidgetShader)));
  // The size must match the "texture 8 12" line in the table, since the glyph rectangles are
  // measured against it.
  material->SetMainTexture(PopupWhite(8, 12));
  font->set_material(material);
  return font;
}
}  // namespace

void WidgetPopups::Start() {
  VE::GameObject* eye = get_gameObject();
  VE::Camera* camera = eye->GetComponentGeneric<VE::Camera>();
  camera->set_orthographicSize(kDesignHalfHeight);
  // The picker's marker and the tooltip window are placed on the camera's own plane (the
  // pointer's point at depth 0): the near plane sits just behind it.
  camera->set_nearClipPlane(-1.0f);
  auto* events = eye->AddComponentGeneric<Tarq::UICamera>();
  // Lets a held press raise the tooltip event, which the hint's listener below depends on.
  events->tooltipOnLongPress = true;
  Tarq::UIFont* font = PopupBlockFont();
  if (!font) {
    VE::Debug::LogError(MakeManagedString("WidgetPopups: the block font could not be made"));
    return;
  }
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  VE::Transform* screen = PopupPanel(ui, "Screen", 0)->get_transform();

  // The popup's button: a 160 x 24 sprite at (-300, 200); its list opens below it, unanimated,
  // on the atlas's grey-blue box with the pressed green as its highlight, both untinted.
  VE::GameObject* button = PopupChild(screen, "Popup", -300.0f, 200.0f);
  PopupSprite(button, atlas, "button", 160, 24, 1);
  // The collider has the sprite's size, so the area that reacts is the area drawn.
  button->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{160.0f, 24.0f, 1.0f});
  popup = button->AddComponentGeneric<Tarq::UIPopupList>();
  popup->atlas = atlas;
  popup->bitmapFont = font;
  popup->backgroundSprite = MakeManagedString("toggle-box");
  popup->highlightSprite = MakeManagedString("button-pressed");
  popup->position = Tarq::UIPopupList::Position::Below;
  popup->isAnimated = false;
  popup->highlightColor = VE::Color::White();
  popup->textColor = PopupBytes(250, 250, 250);
  for (const char* item : {"One", "Two", "Three"}) popup->AddItem(MakeManagedString(item));
  // Registered after the items are added, so filling the list cannot reach Chosen. The method is
  // found by its name, so the string must follow a rename.
  Tarq::EventDelegate::AddCopy(popup->onChange,
                               RuntimeApi::New<Tarq::EventDelegate>(this, MakeManagedString("Chosen")));

  // The hint: a 100 x 40 orange sprite at (250, 200); held, it shows the tooltip "Hint".
  VE::GameObject* hint = PopupChild(screen, "Hint", 250.0f, 200.0f);
  PopupSprite(hint, atlas, "run01", 100, 40, 1);
  hint->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{100.0f, 40.0f, 1.0f});
  // One callback handles both directions: true shows the text and false hides it again.
  Tarq::UIEventListener::GetOrAdd(hint)->onTooltip =
      System::MakeCallableDelegate<Tarq::UIEventListener::BoolCallback>([](VE::GameObject*, bool show) {
        if (show)
          Tarq::UITooltip::Show(MakeManagedString("Hint"));
        else
          Tarq::UITooltip::Hide();
      });

  // The tooltip window in a panel above the rest: its pale yellow background hangs from the
  // window's top left, the dark text 8 in from it; it fades in without scaling.
  VE::Transform* tips = PopupPanel(ui, "Tips", 20)->get_transform();
  VE::GameObject* window = PopupChild(tips, "Tooltip", 0.0f, 0.0f);
  Tarq::UISprite* back =
      PopupSprite(PopupChild(window->get_transform(), "Back", 0.0f, 0.0f), atlas, "button-hover", 16, 16, 0);
  // Background and label both hang from their top left corners, so the label's offset of (8, -8)
  // is a margin of 8 to the right and 8 down, whatever size either one has.
  back->pivot = Tarq::UIWidget::Pivot::TopLeft;
  auto* text = PopupChild(window->get_transform(), "Text", 8.0f, -8.0f)->AddComponentGeneric<Tarq::UILabel>();
  text->pivot = Tarq::UIWidget::Pivot::TopLeft;
  text->set_bitmapFont(font);
  text->SetFontSize(16);
  // Above the background's depth of 0 within the same panel, so the text is not covered.
  text->SetDepth(1);
  text->SetColor(PopupBytes(30, 30, 30));
  // Added after the background and label exist, because both are handed to it below.
  auto* tooltip = window->AddComponentGeneric<Tarq::UITooltip>();
  tooltip->uiCamera = eye->GetComponentGeneric<VE::Camera>();
  tooltip->textLabel = text;
  tooltip->background = back;
  tooltip->scalingTransitions = false;

  // The colour picker: a 256 x 128 field centred at (0, -150) with a black 8 x 8 marker.
  VE::GameObject* field = PopupChild(screen, "Picker", 0.0f, -150.0f);
  auto* fieldWidget = field->AddComponentGeneric<Tarq::UITexture>();
  fieldWidget->SetDimensions(256, 128);
  fieldWidget->SetDepth(1);
  field->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{256.0f, 128.0f, 1.0f});
  // The marker is a child of the screen, not of the field, so it repeats the field's centre to
  // start in its middle. Its depth of 2 keeps it above the field's 1.
  auto* marker = PopupChild(screen, "Marker", 0.0f, -150.0f)->AddComponentGeneric<Tarq::UITexture>();
  marker->set_mainTexture(PopupWhite(2, 2));
  marker->SetDimensions(8, 8);
  marker->SetDepth(2);
  marker->SetColor(PopupBytes(0, 0, 0));
  picker = field->AddComponentGeneric<Tarq::UIColorPickerWidget>();
  picker->selectionWidget = marker;
  // Picked reads the picker member, so that is assigned before the callback is registered.
  Tarq::EventDelegate::AddCopy(picker->onChange,
                               RuntimeApi::New<Tarq::EventDelegate>(this, MakeManagedString("Picked")));
  VE::Debug::Log(MakeManagedString("WidgetPopups: built the popup screen"));
}

// Takes the choice from the list that is current during the callback, logging for example
// "WidgetPopups: chose Two". With no current list a null is passed as the value.
void WidgetPopups::Chosen() {
  Tarq::UIPopupList* list = Tarq::UIPopupList::current;
  VE::Debug::Log(ManagedStrings::FormatValues(MakeManagedString("WidgetPopups: chose {0}"),
                                              VE::Present(list) ? list->get_value() : nullptr));
}

// Logs red, green and blue to two decimals and leaves out alpha; pure red reads "1.00 0.00 0.00".
void WidgetPopups::Picked() {
  const VE::Color c = picker->value;
  VE::Debug::Log(
      ManagedStrings::FormatValues(MakeManagedString("WidgetPopups: picked {0:F2} {1:F2} {2:F2}"), c.r, c.g, c.b));
}

}  // namespace Battle
