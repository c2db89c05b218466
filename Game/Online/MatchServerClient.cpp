/*
 * Carries the messages of one online battle between the game and its match server.
 * ConnectWithParams writes the cookies and opens the connection, unless one is already open or
 * opening. Incoming messages go through HandleMessageBody, which raises events, closes the
 * connection or hands presence changes to RaisePresence. The senders mostly wrap their value in a
 * one-entry map through SendEntry, while chat and player actions go to Send directly.
 */
#include "Game/Online/MatchServerClient.h"

#include <algorithm>

#include "Game/Content/GameContent.h"
#include "Game/Online/ServerMessage.h"
#include "Managed/Engine/Object.h"

namespace Game {
namespace mc = game_content::match_client_messages;
namespace ms = game_content::match_server_messages;
namespace Generic = System::Collections::Generic;

MatchServerClient* MatchServerClient::FindMatchServerClient() {
  // Searches the scene only when the cached client fails the engine's object check, and may still
  // return nullptr.
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance))
    s_Instance = VeltoEngine::Object::FindObjectOfTypeGeneric<MatchServerClient>();
  return VeltoEngine::Object::ImplicitToBool(s_Instance) ? s_Instance : nullptr;
}

void MatchServerClient::Awake() {
  WebSocketConnection::Awake();
  openingMessages = 2;  // the match's first record, then its start (701)
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance)) s_Instance = this;
}

bool MatchServerClient::ConnectWithParams(ManagedString* serverUrl, ManagedString* value1, ManagedString* value2,
                                          ManagedString* value3) {
  namespace ck = game_content::match_cookies;
  // Checked before the cookies are touched, so a refused call leaves those of the running
  // connection as they were. A result of true says that the connect was begun, not that the
  // connection is open.
  if (IsOpenOrOpening()) {
    Warn("a match connection is open or opening: the connect is refused");
    return false;
  }
  headerValues->Clear();
  const std::pair<const char*, ManagedString*> cookies[] = {
      {ck::kAccountId, value1}, {ck::kDisplayName, value2}, {ck::kTicket, value3}};
  for (const auto& [name, value] : cookies)
    headerValues->set_Item(MakeManagedString(name), value ? value : MakeManagedString(""));
  Connect(serverUrl);
  return true;
}

bool MatchServerClient::HandleMessageBody(ServerMessage* message) {
  switch (message->type) {
    case ms::kMatchStarted: RaiseEvent(onMatchStarted); return true;
    // The server's closing message makes this side close too, with the leave-battle reason and
    // without raising an event.
    case ms::kMatchClosed: Close(MakeManagedString(game_content::reasons::kLeaveBattle)); return true;
    case ms::kMatchOver: RaiseEvent(onMatchOver); return true;
    case ms::kPlayerPresence: return RaisePresence(message->data);
    case ms::kMatchChatLine: {
      if (!message->data.is_object()) return false;
      // With no listener the line counts as handled and its fields are not checked; otherwise both
      // must be there and be texts.
      if (!onMatchChatLine) return true;
      namespace k = game_content::keys;
      const auto player = message->data.find(k::kPlayer), text = message->data.find(k::kText);
      if (player == message->data.end() || text == message->data.end()) return false;
      std::string playerText, lineText;
      if (!JsonToText(*player, playerText) || !JsonToText(*text, lineText)) return false;
      onMatchChatLine->Invoke(MakeManagedString(playerText), MakeManagedString(lineText));
      return true;
    }
    default: return true;
  }
}

// Returns false for a malformed record and raises nothing then. A valid one returns true even when
// nobody listens.
bool MatchServerClient::RaisePresence(const Json& data) {
  namespace k = game_content::keys;
  if (!data.is_object()) return false;
  const auto player = data.find(k::kPlayer), away = data.find(k::kAway), grace = data.find(k::kGraceSeconds);
  if (player == data.end() || away == data.end()) return false;
  std::string playerText;
  bool isAway = false;
  int32_t seconds = 0;
  if (!JsonToText(*player, playerText) || !JsonToBool(*away, isAway)) return false;
  // Back (not away) needs no grace; away without a readable one is malformed.
  if (isAway && (grace == data.end() || !JsonToInt(*grace, seconds))) return false;
  // Away with a grace of 30 raises 30, and a negative grace such as -5 is raised as 0. For a
  // player who is back the grace is not read, so it is 0 whatever the record says.
  if (onPlayerPresence) onPlayerPresence->Invoke(MakeManagedString(playerText), isAway, std::max(seconds, 0));
  return true;
}

// Wraps the value in a new map and sends it without a callback, so callers get no word of the
// outcome.
void MatchServerClient::SendEntry(int32_t type, const char* key, ManagedObject* value) {
  auto* data = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  data->set_Item(MakeManagedString(key), value);
  Send(type, data, nullptr, false);
}

void MatchServerClient::Send601Object(ManagedObject* serials) {
  SendEntry(mc::kReportRemovedUnits, game_content::keys::kSerialList, serials);
}
void MatchServerClient::Send601Int(int32_t value) {
  // The number is boxed because the map holds managed objects.
  SendEntry(mc::kAnnounceSelectedUnit, game_content::keys::kInteger, RuntimeApi::Box(ClassOf<int32_t>(), &value));
}
void MatchServerClient::Send601Value(ManagedObject* ratios) {
  SendEntry(mc::kReportHpRatios, game_content::keys::kRatio, ratios);
}
// The entry has a key with a null value, so the key alone carries the meaning.
void MatchServerClient::Send601Null() { SendEntry(mc::kReportPause, game_content::keys::kNullValued, nullptr); }
void MatchServerClient::Send603(ManagedString* text) {
  // Chat goes out as a bare text and not as a map, with null turned into an empty text.
  Send(mc::kBattleChat, text ? text : MakeManagedString(""), nullptr, false);
}
// Static, so that it can be called when there may be no client left. In that case answered is
// invoked with false before this call returns, so a caller must be ready for its callback to run
// at once.
void MatchServerClient::Send604(MatchServerClient* client, ManagedObject* value, System::ActionOf<bool>* answered) {
  if (VeltoEngine::Object::ImplicitToBool(client))
    client->Send(mc::kPlayerAction, value, answered, false);
  else if (answered)
    answered->Invoke(false);
}

}  // namespace Game
