#include "Game/Screens/PlayerActionPopup.h"

#include <string>

#include "Game/Battle/BattleMode.h"
#include "Game/Battle/OnlineBattleLink.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

void PlayerActionPopup::SetButtonEnabled(VE::GameObject* button, bool enabled) {
  if (!VE::Present(button)) return;
  Tarq::UIButton* component = button->GetComponentGeneric<Tarq::UIButton>();
  if (VE::Present(component)) component->set_isEnabled(enabled);
}

void PlayerActionPopup::Start() {
  for (VE::GameObject* button : {firstButton, secondButton})
    Tarq::AddClick(button, [this](VE::GameObject* go) { OnButtonClick(go); });
  if (IsFriend(playerId)) SetButtonEnabled(secondButton, false);
}

bool PlayerActionPopup::IsFriend(ManagedString* id) {
  PlayerData* player = PlayerData::GetInstance();
  return id && id->GetLength() > 0 && player->friends && player->friends->ContainsKey(id);
}

void PlayerActionPopup::OnButtonClick(VE::GameObject* clicked) {
  if (!clicked) return;
  if (VE::Present(firstButton) && clicked == firstButton) Report();
  if (VE::Present(secondButton) && clicked == secondButton) {
    SetButtonEnabled(secondButton, false);
    if (FriendListHasRoom()) {
      if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
        client->RequestFriend(playerId, MakeManagedString(game_content::keys::kPlayer), FriendRequestAnswer());
    } else {
      MessageBox::ShowMessageBox(FriendLimitText(),
                                 System::MakeCallableDelegate<System::Action>([this] { OpenFriendScreen(); }), nullptr);
    }
  }
}

void PlayerActionPopup::Report() {
  SetButtonEnabled(firstButton, false);
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  ManagedString* reported = playerId;
  if (!VE::Present(match) || !BattleConnectionWatcher::MatchOpenOrOpening()) {
    OnReportAnswered(reported, false);
    return;
  }
  MatchServerClient::SendPlayerAction(
      match, reported, System::MakeCallableDelegate<System::ActionOf<bool>>([this, reported](bool received) {
        if (VE::Present(this)) OnReportAnswered(reported, received);
      }));
}

void PlayerActionPopup::OnReportAnswered(ManagedString* reported, bool received) {
  // A row filled since with another player (the screen shown for a later match) hears nothing.
  if (!ManagedStrings::Equals(reported, playerId)) return;
  if (received) {
    SetReportLabel(game_content::localisation::kPlayerActionReported);
    return;
  }
  // Pressed again, the report goes again while the match connection is open, and otherwise says
  // again why it cannot.
  const bool open = BattleConnectionWatcher::MatchOpenOrOpening();
  SetButtonEnabled(firstButton, true);
  MessageBox::ShowMessageBox(
      Tarq::Localization::Get(MakeManagedString(open ? game_content::localisation::kReportNotReceived
                                                     : game_content::localisation::kReportNotSentClosed)),
      nullptr, nullptr);
}

void PlayerActionPopup::SetReportLabel(const char* key) { SetButtonTextKey(firstButton, key); }

void PlayerActionPopup::RequestFriend() { OnButtonClick(secondButton); }

void PlayerActionPopup::OpenFriendScreen() {
  // The enlargement for coins by its growing price, as the add-friend panel offers it; once
  // bought, the request goes out.
  PurchaseDialog::OpenScreenComponent(kFriendSlotsItem, System::MakeCallableDelegate<System::Action>([this] {
                                        if (VE::Present(this)) RequestFriend();
                                      }),
                                      nullptr);
}

void PlayerActionPopup::ShowEntry(MatchPlayerEntry* entry) {
  if (!entry || !entry->name || entry->name->GetLength() == 0) {
    get_gameObject()->SetActive(false);
    return;
  }
  playerId = entry->name;
  get_gameObject()->SetActive(true);
  // A new fill is a report still to make (the screen shows each match's players afresh).
  SetReportLabel(game_content::localisation::kPlayerActionFirst);
  if (VE::Present(nameLabel)) {
    // Another player's name: its markup is shown as typed.
    nameLabel->SetSupportEncoding(false);
    nameLabel->SetText(entry->displayName ? entry->displayName : MakeManagedString(""));
  }
  // Without a match connection to take it, a press says why the report cannot go.
  SetButtonEnabled(firstButton, BattleSync::GetInstance()->mode != BattleMode::NoReports);
  const bool other = !ManagedStrings::Equals(entry->name, PlayerData::GetInstance()->accountId);
  if (VE::Present(firstButton)) firstButton->SetActive(other);
  if (VE::Present(secondButton)) secondButton->SetActive(other);
  // A row filled after its start keeps the friend request off for a player who is a friend already.
  SetButtonEnabled(secondButton, !IsFriend(entry->name));
  if (VE::Present(portrait)) {
    const int32_t leader = entry->mainUnit ? entry->mainUnit->typeId : 0;
    portrait->SetSpriteName(
        MakeManagedString(FillBraces(game_content::texts::kPortraitFormat, {std::to_string(leader)}).c_str()));
  }
}

}  // namespace Game
