#pragma once
// The incoming message of a server connection, read by ParseServerMessage (OnlineJson.cpp) with
// the size and nesting caps of OnlineJson.h. Only the units that read messages include this
// header, and with it the JSON library.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/Online/OnlineJson.h"

namespace Game {

struct ServerMessage {
  // The type of a message that names none (its member absent, or 0): nothing of it is handled.
  static constexpr int32_t kNoType = 0;
  int32_t type = kNoType;
  int32_t requestId = 0;
  bool result = false;
  std::optional<std::string> errorKey;
  Json data;  // null when absent
  std::optional<Json> playerRecord, clockRecord, roomRecord, matchRecord, pairRecord, tableRecord;
};

/// Reads one incoming text; on failure answers false with the reason in `error` (the message is
/// then dropped whole). Absent members keep their defaults; a record member that is null counts
/// as absent.
bool ParseServerMessage(const std::string& text, ServerMessage& out, std::string& error);

}  // namespace Game
