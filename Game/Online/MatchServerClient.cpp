#include "Game/Online/MatchServerClient.h"

#include "Game/Content/GameContent.h"

namespace Game {
namespace mc = game_content::match_client_messages;
namespace ms = game_content::match_server_messages;

MatchServerClient* MatchServerClient::s_Instance = nullptr;

MatchServerClient::MatchServerClient() : WebSocketConnection("MatchServerClient") { s_Instance = this; }

MatchServerClient::~MatchServerClient() {
  if (s_Instance == this) s_Instance = nullptr;
}

MatchServerClient* MatchServerClient::FindMatchServerClient() { return s_Instance; }

void MatchServerClient::ConnectWithParams(const std::string& url, const std::string& value1,
                                          const std::string& value2, const std::string& value3) {
  namespace ck = game_content::match_cookies;
  headerValues.clear();
  headerValues[ck::kAccountId] = value1;
  headerValues[ck::kDisplayName] = value2;
  headerValues[ck::kTicket] = value3;
  Connect(url);
}

bool MatchServerClient::HandleMessage(const ServerMessage& message) {
  switch (message.type) {
    case ms::kMatchStarted: on701.Raise(); return true;
    case ms::kMatchClosed: Close(game_content::reasons::kLeaveBattle); return true;
    case ms::kMatchOver: on706.Raise(); return true;
    case ms::kMatchChatLine: {
      if (!message.data.is_object()) return false;
      if (!on704.HasSubscribers()) return true;
      namespace k = game_content::keys;
      const auto player = message.data.find(k::kPlayer), text = message.data.find(k::kText);
      if (player == message.data.end() || text == message.data.end()) return false;
      std::string playerText, lineText;
      if (!JsonToText(*player, playerText) || !JsonToText(*text, lineText)) return false;
      on704.Raise(playerText, lineText);
      return true;
    }
    default: return true;
  }
}

void MatchServerClient::Send601Object(const Json& serials) {
  Json data = Json::object();
  data[game_content::keys::kSerialList] = serials;
  Send(mc::kReportRemovedUnits, &data, {}, false);
}
void MatchServerClient::Send601Int(int32_t value) {
  Json data = Json::object();
  data[game_content::keys::kInteger] = value;
  Send(mc::kAnnounceSelectedUnit, &data, {}, false);
}
void MatchServerClient::Send601Value(const Json& ratios) {
  Json data = Json::object();
  data[game_content::keys::kRatio] = ratios;
  Send(mc::kReportHpRatios, &data, {}, false);
}
void MatchServerClient::Send601Null() {
  Json data = Json::object();
  data[game_content::keys::kNullValued] = nullptr;
  Send(mc::kReportPause, &data, {}, false);
}
void MatchServerClient::Send603(const std::string& text) {
  const Json data = text;
  Send(mc::kBattleChat, &data, {}, false);
}
void MatchServerClient::Send604(MatchServerClient* client, const Json& value) {
  if (client) client->Send(mc::kPlayerAction, &value, {}, false);
}

}  // namespace Game
