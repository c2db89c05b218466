#include "Game/Screens/NameEntryScreen.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/PopEffect.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

}  // namespace

void NameEntryScreen::Start() {
  Tarq::AddClick(randomButton, [this] { ProposeRandomName(); });
  Tarq::AddClick(confirmButton, [this] { Confirm(); });
}

void NameEntryScreen::ProposeRandomName() {
  if (VE::Present(errorLabel)) errorLabel->set_alpha(0.0f);
  if (VE::Present(nameInput)) nameInput->set_value(RandomDisplayName());
}

void NameEntryScreen::Confirm() {
  ManagedString* name = TrimText(VE::Present(nameInput) ? nameInput->get_value() : nullptr);
  if (const char* refusal = DisplayNameRefusal(name)) {
    ShowError(home_texts::Text(refusal));
    return;
  }
  if (!s_Completion)
    s_Completion = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) { OnNameReply(ok); });
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client)) client->SetDisplayName(name, s_Completion);
}

void NameEntryScreen::OnNameReply(bool success) {
  // A refusal has shown the server's message already; the screen stays with the typed name.
  if (!success) return;
  // The screen was opened over the home page: it closes, and the game goes home.
  ScreenStack::CloseScreen(MakeManagedString(game_content::screens::kNameEntry));
  // A home page shown under the screen already is not shown anew: it goes on with what follows
  // the naming (the daily reward, the guides) itself.
  HomeScreen* home = HomeScreen::GetInstance();
  const bool homeShown = VE::Present(home) && home->get_gameObject()->get_activeInHierarchy();
  if (GameRoot* root = GameRoot::GetInstance()) root->ShowHomePage();
  if (homeShown) home->ContinueFirstVisit();
}

void NameEntryScreen::ShowError(ManagedString* text) {
  if (!VE::Present(errorLabel)) return;
  errorLabel->SetText(text);
  errorLabel->set_alpha(1.0f);
  PopEffect::Play(errorLabel->get_gameObject(), false);
}

}  // namespace Game
