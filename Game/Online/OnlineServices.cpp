/*
 * Builds the default callbacks of the online layer, each passing its argument on to a log line,
 * the waiting indicator or a singleton.
 */
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Online/WebSocketConnection.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {

OnlineServices DefaultOnlineServices() {
  OnlineServices services;
  // Until the game root's message box takes them, player-facing texts go to the log.
  services.showMessageBox = [](const std::string& text) { WarningString("message box: " + text); };
  // The singletons below are looked up when a callback runs, not when the set is built, so
  // building it touches none of them.
  services.showWaiting = [](int64_t id) { WaitingIndicator::Show(id); };
  services.hideWaiting = [](int64_t id) { WaitingIndicator::Hide(id); };
  services.applyPlayerRecord = [](const Json& record) { PlayerData::GetInstance().ApplyServerRecord(record); };
  services.applyClockRecord = [](const Json& record) { ServerClock::GetInstance().ApplyServerRecord(record); };
  services.applyRoomRecord = [](const Json& record) { CustomRoomState::GetInstance().ApplyRecord(&record); };
  return services;
}

}  // namespace Game
