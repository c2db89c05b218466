/*
 * Builds a screen with a name field and a password field in code and then selects the name field.
 * Start sets the camera's size, finds the bitmap font, makes a white texture and assembles both
 * fields under one panel through MakeField. Update selects the name field at a set frame, and the
 * two callbacks log its value on change and on submit. Without a font nothing is built and
 * nameField is not set, which Update checks.
 */
#include "tools/PlayerData/Scripts/InputFieldScreen.h"

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tools/PlayerData/Scripts/LabelScreens.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {

// The position is set after parenting, so x and y are relative to the parent.
VE::GameObject* FieldChild(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

// A field: its backdrop, and its label (text 8 pixels in from the backdrop's left edge) carrying the input.
Tarq::UIInput* MakeField(Tarq::UIPanel* panel, Tarq::UIFont* font, VE::Texture2D* white, const char* name, float top,
                         const char* placeholder) {
  // Backdrop and label are both children of the panel, not of one another, so the label's position
  // repeats the field's left and top with its own inset added.
  VE::Transform* screen = panel->get_transform();
  auto* backdrop = FieldChild(screen, name, InputFieldScreen::kFieldLeft, top)->AddComponentGeneric<Tarq::UITexture>();
  backdrop->pivot = Tarq::UIWidget::Pivot::TopLeft;
  backdrop->texture = white;
  backdrop->SetDimensions(InputFieldScreen::kFieldWidth, InputFieldScreen::kFieldHeight);
  // Bytes to the range 0 to 1: 51 becomes 0.2.
  const uint8_t* c = InputFieldScreen::kBackdrop;
  backdrop->color = VE::Color{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
  auto* label =
      FieldChild(screen, "Text", InputFieldScreen::kFieldLeft + 8.0f, top - 6.0f)->AddComponentGeneric<Tarq::UILabel>();
  label->pivot = Tarq::UIWidget::Pivot::TopLeft;
  label->depth = 1;
  label->set_bitmapFont(font);
  label->SetFontSize(font->get_defaultSize());
  // Takes off the inset on both sides: 8 left and right make 16, 6 above and below make 12.
  label->SetDimensions(InputFieldScreen::kFieldWidth - 16, InputFieldScreen::kFieldHeight - 12);
  label->overflowMethod = Tarq::UILabel::Overflow::ClampContent;
  label->maxLineCount = 1;
  label->color = VE::Color{0.6f, 0.6f, 0.6f, 1.0f};
  label->SetText(MakeManagedString(placeholder));
  // The input sits on the label's object, not on the backdrop's.
  auto* input = label->get_gameObject()->AddComponentGeneric<Tarq::UIInput>();
  input->label = label;
  return input;
}

}  // namespace

void InputFieldScreen::Start() {
  // Needs a camera on this same object.
  get_gameObject()->GetComponentGeneric<VE::Camera>()->set_orthographicSize(kDesignHalfHeight);
  Tarq::UIFont* font = LabelScreens::FindFont(LabelScreens::kFontName);
  if (!font) {
    VE::Debug::LogError(MakeManagedString("InputFieldScreen: the scene has no usable bitmap font"));
    return;
  }
  // A small white texture that both backdrops share; each gets its look from the widget's colour.
  auto* white = RuntimeApi::New<VE::Texture2D>(2, 2, VE::TextureFormat::RGBA32, false);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) white->SetPixel(x, y, VE::Color::White());
  white->set_filterMode(VE::FilterMode::Point);
  white->Apply(false, false);
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  Tarq::UIPanel* panel = FieldChild(ui, "Screen", 0.0f, 0.0f)->AddComponentGeneric<Tarq::UIPanel>();
  nameField = MakeField(panel, font, white, "Name Field", kNameTop, "Your name");
  nameField->hideInput = true;
  // Set before the callbacks are added, so this first value is not logged by OnNameChanged.
  nameField->set_value(MakeManagedString("a b"));
  Tarq::EventDelegate::Add(nameField->onChange,
                           MakeDelegate<Tarq::EventDelegate::Callback, &InputFieldScreen::OnNameChanged>(this));
  Tarq::EventDelegate::Add(nameField->onSubmit,
                           MakeDelegate<Tarq::EventDelegate::Callback, &InputFieldScreen::OnNameSubmitted>(this));
  passwordField = MakeField(panel, font, white, "Password Field", kPasswordTop, "Password");
  // The type is set before the value, so the field is already a password field when the text
  // arrives. It gets no callbacks here, so its text is not logged by this class.
  passwordField->inputType = Tarq::UIInput::InputType::Password;
  passwordField->set_value(MakeManagedString("secret"));
  VE::Debug::Log(MakeManagedString("InputFieldScreen: built the input field screen"));
}

void InputFieldScreen::Update() {
  // The test is for equality, so the selection happens on that one frame and is not repeated
  // later.
  if (VE::Time::get_frameCount() != kSelectFrame || !nameField) return;
  nameField->set_isSelected(true);
  VE::Debug::Log(MakeManagedString("InputFieldScreen: selected the name field"));
}

void InputFieldScreen::OnNameChanged() {
  // Takes the value from the toolkit's current input rather than from nameField, so it holds for
  // whichever input raised the event.
  VE::Debug::Log(
      ManagedStrings::Concat(MakeManagedString("InputFieldScreen: name is "), Tarq::UIInput::current->get_value()));
}

void InputFieldScreen::OnNameSubmitted() {
  // Reads the current input in the same way as OnNameChanged.
  VE::Debug::Log(
      ManagedStrings::Concat(MakeManagedString("InputFieldScreen: submitted "), Tarq::UIInput::current->get_value()));
}

}  // namespace Battle
