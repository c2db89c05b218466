#pragma once
// The match-server connection of an online battle: three cookies, the dispatcher of 701, 702,
// 704 and 706, and the senders of 601, 603 and 604. No message of this connection asks for an
// answer, so none carries a request id.

#include <string>

#include "Game/Online/WebSocketConnection.h"

namespace Game {

class MatchServerClient : public WebSocketConnection {
 public:
  MatchServerClient();
  ~MatchServerClient() override;

  /// The scene's client (the one made last and not yet destroyed), or none.
  static MatchServerClient* FindMatchServerClient();

  void ConnectWithParams(const std::string& url, const std::string& value1, const std::string& value2,
                         const std::string& value3);

  Event<> on701;
  Event<std::string, std::string> on704;  // sender, text
  Event<> on706;

  void Send601Object(const Json& serials);
  void Send601Int(int32_t value);
  void Send601Value(const Json& ratios);
  void Send601Null();
  void Send603(const std::string& text);
  static void Send604(MatchServerClient* client, const Json& value);

 protected:
  bool HandleMessage(const ServerMessage& message) override;

 private:
  static MatchServerClient* s_Instance;
};

}  // namespace Game
