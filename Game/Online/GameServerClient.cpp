#include "Game/Online/GameServerClient.h"

#include "Game/Content/GameContent.h"

namespace Game {
namespace gc = game_content::game_client_messages;
namespace gs = game_content::game_server_messages;

GameServerClient* GameServerClient::s_Instance = nullptr;

namespace {
// A JSON object's members as texts; false when it is no object or a member is no scalar.
bool ToTextMap(const Json& value, GameServerClient::TextMap& out) {
  if (!value.is_object()) return false;
  out.clear();
  for (const auto& [key, member] : value.items()) {
    std::string text;
    if (!JsonToText(member, text)) return false;
    out[key] = text;
  }
  return true;
}

Json OneEntry(const std::string& key, Json value) {
  Json map = Json::object();
  map[key] = std::move(value);
  return map;
}
}  // namespace

GameServerClient::GameServerClient() : WebSocketConnection("GameServerClient") { s_Instance = this; }

GameServerClient::~GameServerClient() {
  if (s_Instance == this) s_Instance = nullptr;
}

GameServerClient* GameServerClient::GetInstance() { return s_Instance; }

void GameServerClient::ConnectWithParams(const std::string& url, const std::string& value1, const std::string& value2,
                                         const std::string& value3, const std::string& value4,
                                         const std::string& value5) {
  namespace ck = game_content::game_cookies;
  headerValues.clear();
  headerValues[ck::kAccount] = value1;
  headerValues[ck::kCredential] = value2;
  headerValues[ck::kDevice] = value3;
  headerValues[ck::kLanguage] = value4;
  headerValues[ck::kTableDigests] = value5;
  Connect(url);
}

bool GameServerClient::HandleMessage(const ServerMessage& message) {
  int32_t noticeKind = -1;
  switch (message.type) {
    case gs::kReady: MarkReady(); return true;
    case gs::kEvent304: {
      int32_t value = 0;
      if (!JsonToInt(message.data, value)) return false;
      if (on304.HasSubscribers()) on304.Raise(value);
      return true;
    }
    case gs::kEvent306: on306.Raise(); return true;
    case gs::kEvent308: on308.Raise(); return true;
    case gs::kEvent313: on313.Raise(); return true;
    case gs::kEvent314: on314.Raise(); return true;
    case gs::kEvent333: on333.Raise(); return true;
    case gs::kEvent334: on334.Raise(); return true;
    case gs::kEvent335: on335.Raise(); return true;
    case gs::kNoticeKind0: noticeKind = 0; break;
    case gs::kNoticeKind1: noticeKind = 1; break;
    case gs::kNoticeKind2: noticeKind = 2; break;
    case gs::kNoticeKind3: noticeKind = 3; break;
    case gs::kNoticeKind4: noticeKind = 4; break;
    case gs::kNoticeKind5: noticeKind = 5; break;
    case gs::kRoomChatLine: {
      TextMap map;
      if (!ToTextMap(message.data, map)) return false;
      if (!on336.HasSubscribers()) return true;
      namespace k = game_content::keys;
      const auto player = map.find(k::kPlayer), room = map.find(k::kRoomId), text = map.find(k::kText);
      if (player == map.end() || room == map.end() || text == map.end()) return false;
      on336.Raise(player->second, room->second, text->second);
      return true;
    }
    case gs::kRoomPair: {
      if (!message.pairRecord) return false;
      namespace pr = game_content::pair_record;
      const auto room = message.pairRecord->find(pr::kRoomId), fourth = message.pairRecord->find(pr::kFourth);
      if (room == message.pairRecord->end() || fourth == message.pairRecord->end()) return false;
      std::string roomText, fourthText;
      if (!JsonToText(*room, roomText) || !JsonToText(*fourth, fourthText)) return false;
      if (on346.HasSubscribers()) on346.Raise(roomText, fourthText);
      return true;
    }
    default: return true;
  }
  TextMap notice;
  if (!ToTextMap(message.data, notice)) return false;
  if (showServerNotice) showServerNotice(noticeKind, notice);
  return true;
}

void GameServerClient::Send100(const std::string& key, const std::string& value, Callback callback) {
  const Json data = OneEntry(key, value);
  Send(gc::kBindAccount, &data, std::move(callback), true);
}
void GameServerClient::Send102(const Json& value, Callback callback) {
  Send(gc::kSetDisplayName, &value, std::move(callback), true);
}
void GameServerClient::Send103(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kRefreshRanking, &data, std::move(callback), true);
}
void GameServerClient::Send104(Callback callback) { Send(gc::kMenuRequest, nullptr, std::move(callback), true); }
void GameServerClient::Send106(int32_t value, const std::string& key, Callback callback) {
  const Json data = OneEntry(key, value);
  Send(gc::kPurchaseItem, &data, std::move(callback), true);
}
void GameServerClient::Send107(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kUnlockUnit, &data, std::move(callback), true);
}
void GameServerClient::Send108(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kUpgradeUnit, &data, std::move(callback), true);
}
void GameServerClient::Send120(int32_t code, Callback callback) {
  const Json data = code;
  Send(gc::kStartMatchmaking, &data, std::move(callback), true);
}
void GameServerClient::Send121(Callback callback) { Send(gc::kCancelMatchmaking, nullptr, std::move(callback), true); }
void GameServerClient::Send123(Callback callback) { Send(gc::kCreateRoom, nullptr, std::move(callback), true); }
void GameServerClient::Send124(const Json& value, Callback callback) {
  Send(gc::kJoinRoom, &value, std::move(callback), true);
}
void GameServerClient::Send125(int32_t value, Callback callback) {
  const Json data = OneEntry(game_content::keys::kRoomFirstOption, value);
  Send(gc::kRoomFirstOption, &data, std::move(callback), false);
}
void GameServerClient::Send125Variant2(int32_t value, Callback callback) {
  const Json data = OneEntry(game_content::keys::kRoomMinLevel, value);
  Send(gc::kRoomMinLevel, &data, std::move(callback), false);
}
void GameServerClient::Send125Variant3(int32_t value, Callback callback) {
  const Json data = OneEntry(game_content::keys::kRoomPhase, value);
  Send(gc::kRoomPhase, &data, std::move(callback), false);
}
void GameServerClient::Send126(Callback callback) { Send(gc::kLeaveRoom, nullptr, std::move(callback), true); }
void GameServerClient::Send127(const Json& value) { Send(gc::kRoomChat, &value, {}, false); }
void GameServerClient::Send128(int32_t value) {
  const Json data = value;
  Send(gc::kRoomReady, &data, {}, false);
}
void GameServerClient::Send140(const Json& value) { Send(gc::kRejoinBattle, &value, {}, true); }
void GameServerClient::Send141() { Send(gc::kLeaveBattle, nullptr, {}, false); }
void GameServerClient::Send147(int32_t value, int32_t keyNumber, Callback callback) {
  const Json data = OneEntry(std::to_string(keyNumber), value);
  Send(gc::kSetSquadSlot, &data, std::move(callback), true);
}
void GameServerClient::Send148(Callback callback) { Send(gc::kShareRequest, nullptr, std::move(callback), true); }
void GameServerClient::Send149(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kMenuRequestB, &data, std::move(callback), true);
}
void GameServerClient::Send150(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kMenuRequestC, &data, std::move(callback), true);
}
void GameServerClient::Send151(int32_t value, Callback callback) {
  const Json data = value;
  Send(gc::kMenuRequestD, &data, std::move(callback), true);
}
void GameServerClient::Send210(const std::string& value, const std::string& key) {
  const Json data = OneEntry(key, value);
  Send(gc::kRequestFriend, &data, {}, true);
}
void GameServerClient::Send211(const Json& value) { Send(gc::kAcceptFriend, &value, {}, false); }
void GameServerClient::Send212(const Json& value) { Send(gc::kDeclineFriend, &value, {}, false); }
void GameServerClient::Send213(const Json& value, Callback callback) {
  Send(gc::kRemoveFriend, &value, std::move(callback), true);
}
void GameServerClient::Send230(const std::string& key, const std::string& value) {
  const Json data = OneEntry(key, value);
  Send(gc::kInviteToRoom, &data, {}, false);
}
void GameServerClient::Send231(const Json& value) { Send(gc::kAnswerInvite, &value, {}, false); }
void GameServerClient::Send232(const Json& value) { Send(gc::kAcceptNotice, &value, {}, false); }
void GameServerClient::Send233(const Json& value) { Send(gc::kDeclineNotice, &value, {}, false); }

}  // namespace Game
