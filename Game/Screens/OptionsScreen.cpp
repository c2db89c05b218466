/*
 * Runs the close and disconnect buttons of the options screen. Whether disconnect is offered is
 * settled in OnEnable from the client's connection, and is not looked at again while the screen
 * stays open.
 */
#include "Game/Screens/OptionsScreen.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace VE = VeltoEngine;

void OptionsScreen::Start() {
  Tarq::AddClick(closeButton, [this] { Close(); });
  Tarq::AddClick(disconnectButton, [this] { Disconnect(); });
}

void OptionsScreen::OnEnable() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(disconnectButton))
    disconnectButton->get_gameObject()->SetActive(VE::Present(client) && client->IsConnected());
}

void OptionsScreen::Close() {
  home_texts::Sound(game_content::sounds::kClose);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

void OptionsScreen::Disconnect() {
  // The screen closes first, so it goes away even when there is no game root to disconnect.
  Close();
  if (GameRoot* root = GameRoot::GetInstance()) root->DisconnectFromGameServer();
}

}  // namespace Game
