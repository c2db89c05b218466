#include "Game/Online/CustomRoomState.h"

#include <functional>

#include "Game/Content/GameContent.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {

CustomRoomState& CustomRoomState::GetInstance() {
  static CustomRoomState instance;
  return instance;
}

bool DecodeRoomMember(const Json& value, RoomMemberSlot& out) {
  namespace mk = game_content::room_member_record;
  if (value.is_null()) {
    out = RoomMemberSlot();
    return true;
  }
  if (!value.is_object()) return false;
  RoomMemberSlot slot;
  if (const auto it = value.find(mk::kMemberId); it != value.end() && !JsonToText(*it, slot.memberId)) return false;
  if (const auto it = value.find(mk::kDisplayName); it != value.end() && !JsonToText(*it, slot.displayName)) return false;
  if (const auto it = value.find(mk::kLevel); it != value.end() && !JsonToInt(*it, slot.level)) return false;
  if (const auto it = value.find(mk::kLeader); it != value.end() && !it->is_null()) {
    if (!it->is_object() || it->empty() || !JsonToInt(it->begin().value(), slot.leaderUnitId)) return false;
  }
  out = slot;
  return true;
}

void CustomRoomState::ApplyRecord(const Json* record) {
  namespace rk = game_content::room_record;
  if (!record || !record->is_object()) return;
  std::vector<std::function<void()>> commits;
  auto skip = [](const char* key, const Json& v) {
    ErrorString(std::string("CustomRoomState: record entry \"") + key + "\" skipped: a " + JsonTypeName(v) +
                " does not decode");
  };
  auto text = [&](const char* key, std::string* target) {
    const auto it = record->find(key);
    if (it == record->end()) return;
    std::string t;
    if (!JsonToText(*it, t)) return skip(key, *it);
    commits.push_back([target, t] { *target = t; });
  };
  auto integer = [&](const char* key, int32_t* target) {
    const auto it = record->find(key);
    if (it == record->end()) return;
    int32_t n = 0;
    if (!JsonToInt(*it, n)) return skip(key, *it);
    commits.push_back([target, n] { *target = n; });
  };
  text(rk::kRoomId, &roomId);
  integer(rk::kStatus, &status);
  integer(rk::kPhase, &phase);
  integer(rk::kFirstOption, &firstOption);
  integer(rk::kMinLevel, &minimumLevel);
  text(rk::kHostId, &hostId);
  if (const auto it = record->find(rk::kEntries); it != record->end()) {
    if (!it->is_array() && !it->is_null()) {
      skip(rk::kEntries, *it);
    } else {
      std::vector<Json> list;
      if (it->is_array())
        for (const Json& e : *it) list.push_back(e);
      commits.push_back([this, list] { entries = list; });
    }
  }
  if (const auto it = record->find(rk::kMembers); it != record->end()) {
    std::vector<RoomMemberSlot> slots;
    bool ok = it->is_array() && it->size() <= kSeats;
    if (ok)
      for (const Json& e : *it) {
        RoomMemberSlot slot;
        if (!DecodeRoomMember(e, slot)) {
          ok = false;
          break;
        }
        slots.push_back(slot);
      }
    if (!ok) {
      skip(rk::kMembers, *it);
    } else {
      slots.resize(kSeats);
      commits.push_back([this, slots] { members = slots; });
    }
  }
  for (const auto& commit : commits) commit();
}

void CustomRoomState::Reset() {
  roomId.clear();
  hostId.clear();
  phase = kPhase0;
  entries.clear();
  members.reset();
}

bool CustomRoomState::SidesBalanced() const {
  int even = 0, odd = 0;
  for (size_t seat = 0; seat < kSeats; ++seat)
    if (!IsFree(seat)) ++(seat % 2 == 0 ? even : odd);
  return even > 0 && odd > 0 && even == odd;
}

}  // namespace Game
