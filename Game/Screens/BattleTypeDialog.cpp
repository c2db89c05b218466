/*
 * Turns a click on one of four buttons into a practice battle mode and passes it to the battle
 * start overlay. Awake wires the buttons, BattleTypeOf maps the clicked object to a mode, and
 * OnChoice shows the overlay before closing the screen. The close button skips the mapping and
 * just closes.
 */
#include "Game/Screens/BattleTypeDialog.h"

#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
using DialogCallback = Tarq::UIEventListener::VoidCallback;
}  // namespace

void BattleTypeDialog::Awake() {
  DialogCallback* choice =
      System::MakeCallableDelegate<DialogCallback>([this](VE::GameObject* clicked) { OnChoice(clicked); });
  // One delegate serves all four buttons, so OnChoice can tell them apart only by the clicked
  // object.
  for (VE::GameObject* button : {firstChoice, secondChoice, thirdChoice, fourthChoice}) Tarq::AddClick(button, choice);
  Tarq::AddClick(closeButton, [this](VE::GameObject* clicked) { OnClose(clicked); });
}

BattleMode BattleTypeDialog::BattleTypeOf(VE::GameObject* clicked) {
  // Checked before the comparisons, since a null click would otherwise equal a button field that
  // is null.
  if (!VE::Present(clicked)) return kBattleModeNone;
  if (clicked == firstChoice) return kBattleModePracticeRecruit;
  if (clicked == secondChoice) return kBattleModePracticeVeteran;
  if (clicked == thirdChoice) return kBattleModePracticeCaptain;
  if (clicked == fourthChoice) return kBattleModePracticeWarlord;
  return kBattleModeNone;
}

void BattleTypeDialog::OnChoice(VE::GameObject* clicked) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  const BattleMode type = BattleTypeOf(clicked);
  if (type != kBattleModeNone)
    if (BattleStartOverlay* overlay = BattleStartOverlay::FindBattleStartOverlay(); VE::Present(overlay))
      overlay->Show(type);
  // Runs for every outcome, even when no mode matched or no overlay was found.
  ScreenStack::CloseScreen(MakeManagedString(""));
}

void BattleTypeDialog::OnClose(VE::GameObject*) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
