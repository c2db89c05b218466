#pragma once
// The custom room the player is in (up to four seats; seats 0 and 2 form one side, 1 and 3 the
// other), from the room record of server messages. A record is decoded whole first, then
// committed; an entry of the wrong type is skipped with a log line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Game/Online/OnlineJson.h"

namespace Game {

struct RoomMemberSlot {
  std::string memberId;  // empty: the seat is free
  std::string displayName;
  int32_t level = 0;
  int32_t leaderUnitId = 0;  // the leader record's first field
};

class CustomRoomState {
 public:
  static constexpr int32_t kPhase0 = 0, kPhase1 = 1, kPhase2 = 2, kPhase3 = 3;
  static constexpr size_t kSeats = 4;

  static CustomRoomState& GetInstance();

  void ApplyRecord(const Json* record);
  void Reset();
  bool IsLocalHost(const std::string& localPlayerId) const { return hostId == localPlayerId; }
  bool IsTwoPlayerRoom() const { return IsFree(2) && IsFree(3); }
  bool SidesBalanced() const;

  std::string roomId;
  int32_t status = 0;
  int32_t phase = kPhase0;
  std::vector<Json> entries;
  int32_t firstOption = 0;
  int32_t minimumLevel = 0;
  std::optional<std::vector<RoomMemberSlot>> members;
  std::string hostId;

 private:
  bool IsFree(size_t seat) const {
    return !members || seat >= members->size() || (*members)[seat].memberId.empty();
  }
};

/// A member slot from its record; false when the value is no such record.
bool DecodeRoomMember(const Json& value, RoomMemberSlot& out);

}  // namespace Game
