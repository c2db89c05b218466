#pragma once
// The game's connection to the game server: the login cookies, the dispatcher of the server's
// message types 300 to 346 with one event per notification type, and one typed sender per
// client message type 100 to 233. Envelopes, request ids, time-outs, records and reconnects are
// the base's.

#include <functional>
#include <map>
#include <string>

#include "Game/Online/WebSocketConnection.h"

namespace Game {

class GameServerClient : public WebSocketConnection {
 public:
  using TextMap = std::map<std::string, std::string>;

  GameServerClient();
  ~GameServerClient() override;

  /// The scene's client (the one made last and not yet destroyed), or none.
  static GameServerClient* GetInstance();

  /// Replaces the five login cookies and connects (while connected only stores them and the URL).
  void ConnectWithParams(const std::string& url, const std::string& value1, const std::string& value2,
                         const std::string& value3, const std::string& value4, const std::string& value5);

  /// A server notice (kind 0 to 5) with its text map; shown by the server notices.
  std::function<void(int32_t kind, const TextMap& notice)> showServerNotice;

  // Events, in the order of their declaration.
  Event<int32_t> on304;
  Event<> on308, on334;
  Event<std::string, std::string, std::string> on336;
  Event<> on333, on335, on306, on313, on314;
  Event<std::string, std::string> on346;

  // Typed senders. A callback receives the answer's result, or false after the time-out.
  void Send100(const std::string& key, const std::string& value, Callback callback = {});
  void Send102(const Json& value, Callback callback = {});
  void Send103(int32_t value, Callback callback = {});
  void Send104(Callback callback = {});
  void Send106(int32_t value, const std::string& key, Callback callback = {});
  void Send107(int32_t value, Callback callback = {});
  void Send108(int32_t value, Callback callback = {});
  void Send120(int32_t code, Callback callback = {});
  void Send121(Callback callback = {});
  void Send123(Callback callback = {});
  void Send124(const Json& value, Callback callback = {});
  void Send125(int32_t value, Callback callback = {});
  void Send125Variant2(int32_t value, Callback callback = {});
  void Send125Variant3(int32_t value, Callback callback = {});
  void Send126(Callback callback = {});
  void Send127(const Json& value);
  void Send128(int32_t value);
  void Send140(const Json& value);
  void Send141();
  void Send147(int32_t value, int32_t keyNumber, Callback callback = {});
  void Send148(Callback callback = {});
  void Send149(int32_t value, Callback callback = {});
  void Send150(int32_t value, Callback callback = {});
  void Send151(int32_t value, Callback callback = {});
  void Send210(const std::string& value, const std::string& key);
  void Send211(const Json& value);
  void Send212(const Json& value);
  void Send213(const Json& value, Callback callback = {});
  void Send230(const std::string& key, const std::string& value);
  void Send231(const Json& value);
  void Send232(const Json& value);
  void Send233(const Json& value);

 protected:
  bool HandleMessage(const ServerMessage& message) override;

 private:
  static GameServerClient* s_Instance;
};

}  // namespace Game
