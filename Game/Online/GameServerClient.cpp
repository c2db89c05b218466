/*
 * Turns the game server's messages into events and the game's requests into messages. Incoming
 * ones reach HandleMessageBody, which checks the payload for its type and invokes the matching
 * delegate. Outgoing ones start in a numbered sender, which passes its value bare, boxed by
 * SendInt or wrapped in a one-entry map by SendEntry, and end in the base's Send or
 * SendKeptPastTimeout. The flag matchSought is shared between them: the senders that lead towards
 * a match call SeekMatch first, while cancelling, leaving the room or losing the connection clears
 * it.
 */
#include "Game/Online/GameServerClient.h"

#include "Game/Content/GameContent.h"
#include "Game/Online/ServerMessage.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace gc = game_content::game_client_messages;
namespace gs = game_content::game_server_messages;
namespace Generic = System::Collections::Generic;
using TextMap = Generic::Dictionary<ManagedString*, ManagedString*>;

namespace {
// The most characters a notice's text keeps (a name, a short line: its bar shows no more), so that
// a server's notice of huge fields costs its bar no more than any other.
constexpr size_t kNoticeTextCharacters = 256;

// A JSON object's members as texts (each cut to `characters` when given); none when it is no
// object or a member is no scalar.
TextMap* ToTextMap(const Json& value, size_t characters = 0) {
  if (!value.is_object()) return nullptr;
  auto* out = RuntimeApi::New<TextMap>();
  for (const auto& [key, member] : value.items()) {
    std::string text;
    if (!JsonToText(member, text)) return nullptr;
    // A limit of 0 means no cut, and keys are kept whole in either case.
    out->set_Item(MakeManagedString(key), MakeManagedString(characters ? CutToCharacters(text, characters) : text));
  }
  return out;
}

// A missing key gives nullptr, which the room chat case uses to refuse an incomplete line.
ManagedString* TextOf(TextMap* map, const char* key) {
  ManagedString* value = nullptr;
  return map->TryGetValue(MakeManagedString(key), value) ? value : nullptr;
}
}  // namespace

GameServerClient* GameServerClient::GetInstance() {
  // The cached client is tested through the engine's object check, and a failed test starts a
  // scene search whose result is cached in turn. Callers must be ready for nullptr when the scene
  // has none.
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance)) {
    s_Instance = VeltoEngine::Object::FindObjectOfTypeGeneric<GameServerClient>();
  }
  return VeltoEngine::Object::ImplicitToBool(s_Instance) ? s_Instance : nullptr;
}

void GameServerClient::Awake() {
  // The base is set up before this class changes its settings and adds its handler.
  WebSocketConnection::Awake();
  // Goes with the kReady message, on which HandleMessageBody calls MarkReady.
  expectsReady = true;
  // A server that lost the connection lost the search with it.
  AddDisconnectedHandler(System::MakeCallableDelegate<System::Action>([this] { matchSought = false; }));
  // A client already registered keeps its place as long as it passes the object check, so a second
  // one does not take over.
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance)) s_Instance = this;
}

void GameServerClient::ConnectWithParams(ManagedString* serverUrl, ManagedString* value1, ManagedString* value2,
                                         ManagedString* value3, ManagedString* value4, ManagedString* value5) {
  namespace ck = game_content::game_cookies;
  // Cookies of an earlier login are dropped before the five are written, and all of this comes
  // before Connect. A null value is stored as an empty text, so the five names are present in each
  // case.
  headerValues->Clear();
  const std::pair<const char*, ManagedString*> cookies[] = {{ck::kAccount, value1},
                                                            {ck::kCredential, value2},
                                                            {ck::kDevice, value3},
                                                            {ck::kLanguage, value4},
                                                            {ck::kTableDigests, value5}};
  for (const auto& [name, value] : cookies)
    headerValues->set_Item(MakeManagedString(name), value ? value : MakeManagedString(""));
  Connect(serverUrl);
}

// The result tells whether the message was understood, not whether somebody listened: false means
// that a payload did not decode, while a message without a listener still gives true. Payloads are
// decoded before the delegate is looked at, so a malformed number or map is refused even when
// nobody listens.
bool GameServerClient::HandleMessageBody(ServerMessage* message) {
  NoticeKind noticeKind = NoticeKind::None;
  switch (message->type) {
    case gs::kReady: MarkReady(); return true;
    case gs::kMatchSearchStarted: {
      int32_t value = 0;
      if (!JsonToInt(message->data, value)) return false;
      if (onMatchSearchStarted) onMatchSearchStarted->Invoke(MatchMode(value));
      return true;
    }
    case gs::kMatchSearching: {
      int32_t value = 0;
      if (!JsonToInt(message->data, value)) return false;
      if (onMatchSearching) onMatchSearching->Invoke(value);
      return true;
    }
    case gs::kMenuNotification: RaiseEvent(onMenuNotification); return true;
    case gs::kCloseAllScreens: RaiseEvent(onCloseAllScreens); return true;
    case gs::kLoginConfirmed: RaiseEvent(onLoginConfirmed); return true;
    case gs::kAccountSwitch: RaiseEvent(onAccountSwitch); return true;
    case gs::kCountChanged: RaiseEvent(onCountChanged); return true;
    case gs::kRoomChanged: RaiseEvent(onRoomChanged); return true;
    case gs::kHomeNotification: RaiseEvent(onHomeNotification); return true;
    // The notice cases only choose a kind and break out of the switch, so that they share the
    // decoding and showing below it. The other cases return on their own.
    case gs::kFriendRequestNotice: noticeKind = NoticeKind::FriendRequest; break;
    case gs::kMessageNotice: noticeKind = NoticeKind::Message; break;
    case gs::kRoomInvitationNotice: noticeKind = NoticeKind::RoomInvitation; break;
    case gs::kFriendAcceptedNotice: noticeKind = NoticeKind::FriendAccepted; break;
    case gs::kFriendOnlineNotice: noticeKind = NoticeKind::FriendOnline; break;
    case gs::kGiftNotice: noticeKind = NoticeKind::Gift; break;
    case gs::kRoomInvitationWithdrawn: {
      // A withdrawal has its own delegate and a fixed kind, so it returns here instead of joining
      // the notices below.
      TextMap* withdrawn = ToTextMap(message->data);
      if (!withdrawn) return false;
      if (withdrawServerNotice) withdrawServerNotice->Invoke(NoticeKind::RoomInvitation, withdrawn);
      return true;
    }
    case gs::kRoomChatLine: {
      TextMap* map = ToTextMap(message->data);
      if (!map) return false;
      // Without a listener the line counts as handled before its three fields are looked up.
      if (!onRoomChatLine) return true;
      namespace k = game_content::keys;
      ManagedString* player = TextOf(map, k::kPlayer);
      ManagedString* room = TextOf(map, k::kRoomId);
      ManagedString* text = TextOf(map, k::kText);
      if (!player || !room || !text) return false;
      onRoomChatLine->Invoke(player, room, text);
      return true;
    }
    case gs::kRoomPair: {
      // This message is read from pairRecord and not from data, so without that record there is
      // nothing to raise.
      if (!message->pairRecord) return false;
      namespace pr = game_content::pair_record;
      const Json& pair = *message->pairRecord;
      // The ticket is the match server's credential of this player for this battle, passed on as
      // it came (its third cookie): nothing else reads it.
      const auto ticket = pair.find(pr::kTicket), matchUrl = pair.find(pr::kMatchUrl);
      // The ticket and the address are needed together; if either is absent or is no text, the
      // event is not raised at all.
      if (ticket == pair.end() || matchUrl == pair.end()) return false;
      std::string ticketText, matchUrlText;
      if (!JsonToText(*ticket, ticketText) || !JsonToText(*matchUrl, matchUrlText)) return false;
      if (onMatchTicket) onMatchTicket->Invoke(MakeManagedString(ticketText), MakeManagedString(matchUrlText));
      return true;
    }
    // A type that has no case here counts as handled, so it is not reported as malformed.
    default: return true;
  }
  // Reached by the notice kinds alone. A field of 300 characters is cut to 256 here, and one of 20
  // passes unchanged.
  TextMap* notice = ToTextMap(message->data, kNoticeTextCharacters);
  if (!notice) return false;
  // With no delegate set, just the number of the kind is logged, not the notice's text.
  if (showServerNotice)
    showServerNotice->Invoke(noticeKind, notice);
  else
    Log("server notice " + std::to_string(int32_t(noticeKind)));
  return true;
}

// Boxes the number, since Send takes its payload as a managed object. The number is the whole
// payload, with no key around it.
void GameServerClient::SendInt(int32_t type, int32_t value, System::ActionOf<bool>* callback, bool waiting) {
  Send(type, RuntimeApi::Box(ClassOf<int32_t>(), &value), callback, waiting);
}

void GameServerClient::SendEntry(int32_t type, const char* key, ManagedObject* value, System::ActionOf<bool>* callback,
                                 bool waiting) {
  // A fresh one-entry map per send.
  auto* data = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  data->set_Item(MakeManagedString(key), value);
  Send(type, data, callback, waiting);
}

namespace {
ManagedObject* BoxServerInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
// The returned pointer belongs to storage, so storage must outlive its use and stay unchanged
// meanwhile; that is why each caller declares its own string first. A null key becomes an empty
// text.
const char* KeyText(ManagedString* key, std::string& storage) {
  storage = key ? RuntimeApi::StringToUTF8(key) : std::string();
  return storage.c_str();
}
}  // namespace

void GameServerClient::Send100(ManagedString* key, ManagedString* value, System::ActionOf<bool>* callback) {
  std::string k;
  // The key is the caller's text and not a fixed name, so the message is a map from key to value.
  SendEntry(gc::kBindAccount, KeyText(key, k), value, callback, true);
}
void GameServerClient::Send102(ManagedObject* value, System::ActionOf<bool>* callback) {
  Send(gc::kSetDisplayName, value, callback, true);
}
void GameServerClient::Send103(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kRefreshRanking, value, callback, true);
}
void GameServerClient::Send104(System::ActionOf<bool>* callback) {
  Send(gc::kClaimDailyReward, nullptr, callback, true);
}
void GameServerClient::Send106(int32_t value, ManagedString* key, System::ActionOf<bool>* callback) {
  std::string k;
  // Builds its one-entry map by hand because SendEntry ends in Send, which lacks the special
  // treatment of the time-out.
  auto* data = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  data->set_Item(MakeManagedString(KeyText(key, k)), BoxServerInt(value));
  // A purchase the server may have made already is never given up by the time-out: its answer,
  // however late, completes it (or the socket's close does, with false).
  SendKeptPastTimeout(gc::kPurchaseItem, data, callback, true);
}
void GameServerClient::Send107(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kUnlockUnit, value, callback, true);
}
void GameServerClient::Send108(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kUpgradeUnit, value, callback, true);
}
void GameServerClient::Send109(int32_t value) { SendInt(gc::kGuideDone, value, nullptr, false); }
void GameServerClient::Send120(MatchMode mode, System::ActionOf<bool>* callback) {
  // Called before the message goes out, as in the senders for creating or joining a room, being
  // ready and rejoining a battle.
  SeekMatch();
  SendInt(gc::kStartMatchmaking, int32_t(mode), callback, true);
}
void GameServerClient::Send121(System::ActionOf<bool>* callback) {
  // Cleared at once and not on the answer, so the callback's result has no effect on the flag.
  matchSought = false;
  Send(gc::kCancelMatchmaking, nullptr, callback, true);
}
void GameServerClient::Send123(System::ActionOf<bool>* callback) {
  SeekMatch();
  Send(gc::kCreateRoom, nullptr, callback, true);
}
void GameServerClient::Send124(ManagedObject* value, System::ActionOf<bool>* callback) {
  SeekMatch();
  Send(gc::kJoinRoom, value, callback, true);
}
void GameServerClient::Send125(int32_t value, System::ActionOf<bool>* callback) {
  // This and the two variants below each send a single room setting under its own key: a value of
  // 3 goes out as a map with 3 under kRoomFirstOption.
  SendEntry(gc::kRoomFirstOption, game_content::keys::kRoomFirstOption, BoxServerInt(value), callback, false);
}
void GameServerClient::Send125Variant2(int32_t value, System::ActionOf<bool>* callback) {
  SendEntry(gc::kRoomMinLevel, game_content::keys::kRoomMinLevel, BoxServerInt(value), callback, false);
}
void GameServerClient::Send125Variant3(int32_t value, System::ActionOf<bool>* callback) {
  SendEntry(gc::kRoomPhase, game_content::keys::kRoomPhase, BoxServerInt(value), callback, false);
}
void GameServerClient::Send126(System::ActionOf<bool>* callback) {
  // Leaving the room ends the search just as cancelling does, again before the answer.
  matchSought = false;
  Send(gc::kLeaveRoom, nullptr, callback, true);
}
void GameServerClient::Send127(ManagedObject* value) { Send(gc::kRoomChat, value, nullptr, false); }
void GameServerClient::Send128(int32_t value) {
  SeekMatch();
  SendInt(gc::kRoomReady, value, nullptr, false);
}
void GameServerClient::Send140(ManagedObject* value) {
  SeekMatch();
  Send(gc::kRejoinBattle, value, nullptr, true);
}
void GameServerClient::Send141(System::ActionOf<bool>* callback) { Send(gc::kLeaveBattle, nullptr, callback, false); }
void GameServerClient::Send147(int32_t value, int32_t keyNumber, System::ActionOf<bool>* callback) {
  // The slot number becomes the key in decimal: value 12 with keyNumber 3 is sent as 12 under "3".
  // The temporary string lives until the call returns, which is long enough for SendEntry to copy
  // the key.
  SendEntry(gc::kSetSquadSlot, std::to_string(keyNumber).c_str(), BoxServerInt(value), callback, true);
}
void GameServerClient::Send148(System::ActionOf<bool>* callback) { Send(gc::kShareRequest, nullptr, callback, true); }
void GameServerClient::Send149(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kStartChestUnlock, value, callback, true);
}
void GameServerClient::Send150(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kOpenChest, value, callback, true);
}
void GameServerClient::Send151(int32_t value, System::ActionOf<bool>* callback) {
  SendInt(gc::kOpenChestNow, value, callback, true);
}
// Takes the value first and the key second, the reverse of Send230. Both parameters are strings,
// so the compiler does not notice a swap.
void GameServerClient::Send210(ManagedString* value, ManagedString* key) { RequestFriend(value, key, nullptr); }
void GameServerClient::RequestFriend(ManagedString* player, ManagedString* key, System::ActionOf<bool>* answered) {
  std::string k;
  // The player is the entry's value and the given key its name.
  SendEntry(gc::kRequestFriend, KeyText(key, k), player, answered, true);
}
void GameServerClient::Send211(ManagedObject* value) { Send(gc::kAcceptFriend, value, nullptr, false); }
void GameServerClient::Send212(ManagedObject* value) { Send(gc::kDeclineFriend, value, nullptr, false); }
void GameServerClient::Send213(ManagedObject* value, System::ActionOf<bool>* callback) {
  Send(gc::kRemoveFriend, value, callback, true);
}
// Here the key comes first: the friend's id names the entry and the own id is its value. Without a
// callback the caller does not learn the result; InviteToRoom is the form that reports it.
void GameServerClient::Send230(ManagedString* key, ManagedString* value) { InviteToRoom(key, value, nullptr); }
void GameServerClient::InviteToRoom(ManagedString* friendId, ManagedString* ownId, System::ActionOf<bool>* answered) {
  std::string k;
  SendEntry(gc::kInviteToRoom, KeyText(friendId, k), ownId, answered, false);
}
// This sender and the two after it pass the caller's object on unwrapped and take no callback.
void GameServerClient::Send231(ManagedObject* value) { Send(gc::kSendGift, value, nullptr, false); }
void GameServerClient::Send232(ManagedObject* value) { Send(gc::kAcceptNotice, value, nullptr, false); }
void GameServerClient::Send233(ManagedObject* value) { Send(gc::kDeclineNotice, value, nullptr, false); }

}  // namespace Game
