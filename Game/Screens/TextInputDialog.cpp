/*
 * Opens a screen for entering a text, fills it and reports the confirm press through a callback.
 * Open sets up the dialog that ScreenStack opened, and OnButton turns a click into that callback
 * or into closing the screen.
 */
#include "Game/Screens/TextInputDialog.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"

namespace Game {
namespace VE = VeltoEngine;

// A null result means the screen or its dialog component was not there; confirm is then neither
// stored nor called.
TextInputDialog* TextInputDialog::Open(ManagedString* title, ManagedString* text, int32_t inputType,
                                       System::ActionOf<TextInputDialog*>* confirm) {
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kTextInput));
  if (!VE::Present(screen)) return nullptr;
  TextInputDialog* dialog = screen->GetComponentGeneric<TextInputDialog>();
  if (!VE::Present(dialog)) return nullptr;
  if (VE::Present(dialog->titleLabel)) dialog->titleLabel->SetText(title);
  if (VE::Present(dialog->messageLabel)) dialog->messageLabel->SetText(MakeManagedString(""));
  if (VE::Present(dialog->input)) {
    ManagedString* initial = text ? text : MakeManagedString("");
    dialog->input->set_value(initial);
    if (VE::Present(dialog->input->label)) dialog->input->label->SetText(initial);
    dialog->input->inputType = static_cast<Tarq::UIInput::InputType>(inputType);
  }
  dialog->onConfirm = confirm;
  return dialog;
}

void TextInputDialog::Awake() {
  for (VE::GameObject* button : {confirmButton, cancelButton})
    Tarq::AddClick(button, [this](VE::GameObject* clicked) { OnButton(clicked); });
}

void TextInputDialog::OnButton(VE::GameObject* clicked) {
  // Both buttons share this handler, so the clicked object decides which action runs.
  if (VE::Present(confirmButton) && clicked == confirmButton) {
    Confirm();
  } else if (VE::Present(cancelButton) && clicked == cancelButton) {
    ScreenStack::CloseScreen(MakeManagedString(""));
  }
}

// Confirming does not close the dialog. The callback receives the dialog itself, so it can read
// the input and decide when to close.
void TextInputDialog::Confirm() {
  if (onConfirm) onConfirm->Invoke(this);
}

}  // namespace Game
