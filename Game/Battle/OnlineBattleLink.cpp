/*
 * Joins the battle to the game server and match server clients. Install fills BattleOnline's
 * callbacks, so that the battle can ask about the connection and send reports, and passes incoming
 * match records on to BattleSync. BattleConnectionWatcher listens for the game server becoming
 * ready or closing and decides whether the current battle and match may go on.
 */
#include "Game/Flow/GuideHooks.h"
#include "Game/Battle/OnlineBattleLink.h"

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/SimpleJson.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

// Can be called again: the callbacks are simply replaced, and the match handlers are added only
// when the client is a different one.
void OnlineBattleLink::Install() {
  BattleOnline::connectionOpen = System::MakeCallableDelegate<ConnectionQuery>([] {
    GameServerClient* client = GameServerClient::GetInstance();
    return VE::Present(client) && client->IsConnected();
  });
  // Read anew at each call, so a later change of account is seen.
  BattleOnline::localAccountId = System::MakeCallableDelegate<AccountQuery>(
      []() -> ManagedString* { return PlayerData::GetInstance()->accountId; });
  BattleOnline::mainUnitOf =
      System::MakeCallableDelegate<MainUnitQuery>([](ManagedString* playerName) -> MatchMainUnit* {
        // Gives null when there is no sync object or it does not know the player.
        BattleSync* sync = BattleSync::Existing();
        MatchPlayerEntry* entry = sync ? sync->FindPlayer(playerName) : nullptr;
        return entry ? entry->mainUnit : nullptr;
      });
  BattleOnline::matchReport = System::MakeCallableDelegate<MatchReport>([](ManagedString* key, ManagedObject* value) {
    MatchServerClient* client = MatchServerClient::FindMatchServerClient();
    if (!VE::Present(client)) return;
    // The key selects the report, and an unknown key is dropped. A selected unit must arrive as a
    // boxed int32, so its class is checked before the value is unboxed; a pause report ignores its
    // value.
    if (ManagedStrings::Equals(key, MakeManagedString(game_content::match_record::kUnits)))
      client->ReportRemovedUnits(value);
    else if (ManagedStrings::Equals(key, MakeManagedString(game_content::player_numbers_record::kHpRatio)))
      client->ReportHitPointRatios(value);
    else if (ManagedStrings::Equals(key, MakeManagedString(game_content::match_record::kAuthority)))
      client->ReportPause();
    else if (ManagedStrings::Equals(key, MakeManagedString(game_content::keys::kInteger)) && value &&
             value->GetClass() == ClassOf<int32_t>())
      client->AnnounceSelectedUnit(*static_cast<int32_t*>(RuntimeApi::Unbox(value)));
  });
  // The match state arrives as the wire's JSON; the battle reads the game's JSON values.
  WebSocketConnection::SetMatchRecordSink([](const Json& record) {
    using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
    // The record goes through text because the two sides use different JSON types. The text is
    // traced before it is parsed, so a record that yields no map still leaves a trace.
    const std::string text = JsonText(record);
    BattleController::TraceMatchState(text);
    auto* map = ManagedCast<JsonMap>(SimpleJson::Deserialize(MakeManagedString(text.c_str())));
    if (map) BattleSync::GetInstance()->ApplyMatchState(map);
  });
  MatchServerClient* client = MatchServerClient::FindMatchServerClient();
  if (VE::Present(client) && client != s_Client) {
    // The handlers leave the old client before joining the new one, or one event could be raised
    // twice. The same delegate objects are kept and reused, so what is removed is what was added.
    if (VE::Present(s_Client) && s_Started) s_Client->RemoveMatchStartedHandler(s_Started);
    if (VE::Present(s_Client) && s_Presence) s_Client->RemovePlayerPresenceHandler(s_Presence);
    if (!s_Started) s_Started = System::MakeCallableDelegate<System::Action>([] { BattleOnline::RaiseMatchStarted(); });
    if (!s_Presence)
      s_Presence = System::MakeCallableDelegate<PlayerPresenceHandler>(
          [](ManagedString* player, bool away, int32_t) { BattleSync::GetInstance()->SetPresence(player, away); });
    client->AddMatchStartedHandler(s_Started);
    client->AddPlayerPresenceHandler(s_Presence);
    s_Client = client;
  }
}

// --- BattleConnectionWatcher ---------------------------------------------------------------------

void BattleConnectionWatcher::Start() {
  // The catalogue and the level scaling join the data-table cache's update on their first load.
  client = GameServerClient::GetInstance();
  if (!VE::Present(client)) return;
  // Both delegates capture this component and are kept in fields so that OnDestroy can remove them
  // before it goes away.
  readyHandler = System::MakeCallableDelegate<System::Action>([this] { OnServerReady(); });
  closedHandler = System::MakeCallableDelegate<System::Action>([this] { OnServerClosed(); });
  client->AddReadyHandler(readyHandler);
  client->AddClosedHandler(closedHandler);
}

void BattleConnectionWatcher::OnDestroy() {
  if (!VE::Present(client)) return;
  if (readyHandler) client->RemoveReadyHandler(readyHandler);
  if (closedHandler) client->RemoveClosedHandler(closedHandler);
}

// Does nothing when there is no match client.
void BattleConnectionWatcher::CloseMatch() {
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  if (VE::Present(match)) match->Close(MakeManagedString(game_content::reasons::kLeaveBattle));
}

bool BattleConnectionWatcher::MatchOpenOrOpening() {
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  return VE::Present(match) && match->IsOpenOrOpening();
}

void BattleConnectionWatcher::OnServerReady() {
  BattleController* controller = BattleController::FindBattleController();
  // A guided or practice battle has no match to lose: the connection's return leaves it running.
  if (!VE::Present(controller) || controller->IsDecidedLocally()) return;
  ManagedString* rejoin = PlayerData::GetInstance()->rejoinBattleId;
  // Only a running battle with an id to rejoin survives the connection's return. In every other
  // case the participants are dropped and the match is closed.
  if (!controller->running || !rejoin || RuntimeApi::GetStringLength(rejoin) == 0) {
    controller->ClearParticipants();
    CloseMatch();
  }
}

// Makes no exception for battles decided locally: losing the server clears the participants of
// guided and practice battles too, and resets the player's data.
void BattleConnectionWatcher::OnServerClosed() {
  GuideHooks::StopCurrentGuide();
  if (BattleController* controller = BattleController::FindBattleController(); VE::Present(controller))
    controller->ClearParticipants();
  PlayerData::GetInstance()->Reset();
  CloseMatch();
}
}  // namespace Game
