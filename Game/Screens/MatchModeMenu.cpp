/*
 * Turns a press in the mode menu into a matchmaking search or into the custom room screen. Awake
 * wires the four buttons, and the two mode buttons share one handler that differs only in the seat
 * count it is given. Each handler plays its sound first, then hands over to the home screen or the
 * screen stack.
 */
#include "Game/Screens/MatchModeMenu.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/MatchMode.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

}  // namespace

void MatchModeMenu::Awake() {
  Tarq::AddClick(firstModeButton, [this] { OnModeClicked(kTwoSeats); });
  Tarq::AddClick(secondModeButton, [this] { OnModeClicked(kFourSeats); });
  Tarq::AddClick(customRoomButton, [this] { OnCustomRoomClicked(); });
  Tarq::AddClick(closeButton, [this] { OnCloseClicked(); });
}

void MatchModeMenu::OnModeClicked(int32_t seats) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // The home screen closes this menu (the top screen) and sends the search with its mode.
  if (HomeScreen* home = HomeScreen::GetInstance()) {
    home->StartMatchmaking(seats);
    return;
  }
  // The home screen would have closed the menu, so without one the menu has to be closed here
  // after the error is logged.
  VE::Debug::LogError(MakeManagedString("No home screen to start matchmaking from"));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

void MatchModeMenu::OnCustomRoomClicked() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // The room screen takes the menu's place over the home page.
  ScreenStack::CloseScreen(MakeManagedString(""));
  // The menu has been closed by now and a failed open does not bring it back, so the log line is
  // the only trace.
  if (!VE::Present(ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kCustomRoom))))
    VE::Debug::LogError(MakeManagedString("No custom room screen to open"));
}

void MatchModeMenu::OnCloseClicked() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
