/*
 * Keeps the state of a custom room and answers questions about its seats. A record arrives as a
 * managed dictionary or as JSON, and both go through ApplyRecordJson, which decodes each known
 * entry first and writes the fields afterwards. Members are replaced as one full array of seats,
 * and IsFree is the one place that decides whether a seat is taken, so HasOtherMember and
 * SidesBalanced build on it.
 */
#include "Game/Online/CustomRoomState.h"

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace Generic = System::Collections::Generic;

RoomMemberSlot* DecodeRoomMember(const Json& value) {
  namespace mk = game_content::room_member_record;
  // A null stands for a free seat and gives a fresh slot, while nullptr as the result means that
  // the value does not decode.
  if (value.is_null()) return RuntimeApi::New<RoomMemberSlot>();
  if (!value.is_object()) return nullptr;
  // Absent keys keep these defaults, so a record without a member id decodes to a slot that IsFree
  // counts as free.
  std::string memberId, displayName;
  int32_t level = 0, leader = 0;
  if (const auto it = value.find(mk::kMemberId); it != value.end() && !JsonToText(*it, memberId)) return nullptr;
  if (const auto it = value.find(mk::kDisplayName); it != value.end() && !JsonToText(*it, displayName)) return nullptr;
  if (const auto it = value.find(mk::kLevel); it != value.end() && !JsonToInt(*it, level)) return nullptr;
  // The leader is an object of which just the first value is read: one whose first value is 12
  // gives leaderUnitId 12. A null leader leaves 0, but an empty object fails the whole member.
  if (const auto it = value.find(mk::kLeader); it != value.end() && !it->is_null()) {
    if (!it->is_object() || it->empty() || !JsonToInt(it->begin().value(), leader)) return nullptr;
  }
  auto* slot = RuntimeApi::New<RoomMemberSlot>();
  slot->memberId = MakeManagedString(memberId);
  slot->displayName = MakeManagedString(displayName);
  slot->level = level;
  slot->leaderUnitId = leader;
  return slot;
}

void CustomRoomState::Ctor() {
  // The strings and the list start as real objects because IsLocalHost reads hostId and Reset
  // clears entries without a null check.
  roomId = MakeManagedString("");
  hostId = MakeManagedString("");
  phase = kPhaseWaiting;
  entries = RuntimeApi::New<Generic::List<ManagedObject*>>();
}

void CustomRoomState::ApplyRecord(Generic::Dictionary<ManagedString*, ManagedObject*>* record) {
  if (!record) return;
  const Json json = LooseValueToJson(record);
  ApplyRecordJson(&json);
}

void CustomRoomState::ApplyRecordJson(const Json* record) {
  namespace rk = game_content::room_record;
  if (!record || !record->is_object()) return;
  // Holds the writes of the text and number entries until all entries have been decoded. An absent
  // key adds no write, so its field keeps its old value.
  std::vector<std::function<void()>> commits;
  auto skip = [](const char* key, const Json& v) {
    ErrorString(std::string("CustomRoomState: record entry \"") + key + "\" skipped: a " + JsonTypeName(v) +
                " does not decode");
  };
  auto text = [&](const char* key, ManagedString** target) {
    const auto it = record->find(key);
    if (it == record->end()) return;
    std::string t;
    if (!JsonToText(*it, t)) return skip(key, *it);
    // The decoded text is captured by value because t ends with this call, before the commit runs.
    commits.push_back([target, t] { *target = MakeManagedString(t); });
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
  const Json* newEntries = nullptr;
  bool entriesPresent = false;
  if (const auto it = record->find(rk::kEntries); it != record->end()) {
    if (!it->is_array() && !it->is_null()) {
      skip(rk::kEntries, *it);
    } else {
      // A null list counts as present and empties entries, unlike a missing key, which leaves them
      // alone.
      entriesPresent = true;
      newEntries = &*it;
    }
  }
  // The decoded slots stay on this frame's stack, which the collector scans.
  ManagedArrayOf<RoomMemberSlot*>* slots = nullptr;
  if (const auto it = record->find(rk::kMembers); it != record->end()) {
    // More members than seats is refused as a whole rather than cut.
    bool ok = it->is_array() && it->size() <= static_cast<size_t>(kSeats);
    if (ok) {
      slots = ManagedArrayOf<RoomMemberSlot*>::New(kSeats);
      int32_t seat = 0;
      for (const Json& e : *it) {
        RoomMemberSlot* slot = DecodeRoomMember(e);
        if (!slot) {
          // One member that does not decode drops the new array, and the members held so far stay
          // in place.
          ok = false;
          break;
        }
        slots->Data()[seat++] = slot;
      }
      // Fills the seats after the last member, so that two members take seats 0 and 1 while 2 and
      // 3 get fresh slots.
      for (; ok && seat < kSeats; ++seat) slots->Data()[seat] = RuntimeApi::New<RoomMemberSlot>();
    }
    if (!ok) {
      slots = nullptr;
      skip(rk::kMembers, *it);
    }
  }
  for (const auto& commit : commits) commit();
  if (entriesPresent) {
    entries = RuntimeApi::New<Generic::List<ManagedObject*>>();
    if (newEntries->is_array())
      for (const Json& e : *newEntries) entries->Add(JsonToLooseValue(e));
  }
  if (slots) members = slots;
}

void CustomRoomState::Reset() {
  roomId = MakeManagedString("");
  hostId = MakeManagedString("");
  phase = kPhaseWaiting;
  entries->Clear();
  // With no array, IsFree reports each seat as free.
  members = nullptr;
}

bool CustomRoomState::IsLocalHost(ManagedString* localPlayerId) {
  return RuntimeApi::StringToUTF8(hostId) == (localPlayerId ? RuntimeApi::StringToUTF8(localPlayerId) : std::string());
}

bool CustomRoomState::HasOtherMember(ManagedString* localPlayerId) {
  // A null local id compares as an empty text, which no taken seat has, so then any taken seat
  // counts as another member. IsFree must be asked first, since it rules out a null array, slot or
  // id.
  const std::string local = localPlayerId ? RuntimeApi::StringToUTF8(localPlayerId) : std::string();
  for (int32_t seat = 0; seat < kSeats; ++seat)
    if (!IsFree(seat) && RuntimeApi::StringToUTF8(members->Data()[seat]->memberId) != local) return true;
  return false;
}

bool CustomRoomState::IsFree(int32_t seat) {
  if (!members || seat < 0 || static_cast<size_t>(seat) >= members->GetLength()) return true;
  RoomMemberSlot* slot = members->Data()[seat];
  return !slot || !slot->memberId || RuntimeApi::StringToUTF8(slot->memberId).empty();
}

bool CustomRoomState::SidesBalanced() {
  int even = 0, odd = 0;
  for (int32_t seat = 0; seat < kSeats; ++seat)
    if (!IsFree(seat)) ++(seat % 2 == 0 ? even : odd);
  // An empty room is not balanced. Seats 0 and 1 taken give 1 against 1 and pass; seats 0 and 2
  // give 2 against 0 and fail.
  return even > 0 && odd > 0 && even == odd;
}

}  // namespace Game
