#include "Game/Screens/BattleTypeDialog.h"

#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
using DialogCallback = Tarq::UIEventListener::VoidCallback;

void AddDialogClick(VE::GameObject* button, DialogCallback* handler) {
  if (!VE::Present(button)) return;
  Tarq::UIEventListener* listener = Tarq::UIEventListener::GetOrAdd(button);
  listener->onClick = RuntimeApi::CombineDelegates(listener->onClick, handler);
}
}  // namespace

void BattleTypeDialog::Awake() {
  DialogCallback* choice =
      System::MakeCallableDelegate<DialogCallback>([this](VE::GameObject* clicked) { OnChoice(clicked); });
  for (VE::GameObject* button : {firstChoice, secondChoice, thirdChoice, fourthChoice}) AddDialogClick(button, choice);
  AddDialogClick(closeButton,
                 System::MakeCallableDelegate<DialogCallback>([this](VE::GameObject* clicked) { OnClose(clicked); }));
}

int32_t BattleTypeDialog::BattleTypeOf(VE::GameObject* clicked) {
  if (!VE::Present(clicked)) return 0;
  if (clicked == firstChoice) return 1;
  if (clicked == secondChoice) return 2;
  if (clicked == thirdChoice) return 3;
  if (clicked == fourthChoice) return 4;
  return 0;
}

void BattleTypeDialog::OnChoice(VE::GameObject* clicked) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  const int32_t type = BattleTypeOf(clicked);
  if (type > 0)
    if (BattleStartOverlay* overlay = BattleStartOverlay::FindBattleStartOverlay(); VE::Present(overlay))
      overlay->Show(type);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

void BattleTypeDialog::OnClose(VE::GameObject*) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
