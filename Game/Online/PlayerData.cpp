// Sections: the decoding helpers; the record's keys; the player data.

#include "Game/Online/PlayerData.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/RepeatedFaults.h"
#include "Game/Online/ServerClock.h"
#include "Game/Online/WebSocketConnection.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace pk = game_content::player_record;
namespace Generic = System::Collections::Generic;

namespace {
// --- the decoding helpers ------------------------------------------------------------------------

std::string SkippedEntryLine(const char* key, const std::string& why) {
  return std::string("PlayerData: record entry \"") + key + "\" skipped: " + why;
}

void SkipPlayerEntry(const char* key, const std::string& why) { ErrorString(SkippedEntryLine(key, why)); }

// Goes to RepeatedFaults::End together with the `skippedRecords` state, both when a record without
// skipped entries arrives and on Reset.
constexpr char kSkippedRecordsLine[] =
    "PlayerData: {} player records in a row had entries skipped (the first's logged)";

// Elements follow the loose rules of JsonToInt, so [1, "2", true, null] gives 1, 2, 1, 0. One
// element that does not convert fails the whole array and leaves `out` partly filled; the caller
// then drops the value.
bool DecodeIntArray(const Json& value, std::vector<int32_t>& out) {
  if (!value.is_array()) return false;
  out.clear();
  for (const Json& element : value) {
    int32_t number = 0;
    if (!JsonToInt(element, number)) return false;
    out.push_back(number);
  }
  return true;
}

bool DecodeRecordList(const Json& value, std::vector<Json>& out) {
  if (!value.is_array()) return false;
  out.clear();
  for (const Json& element : value) {
    if (!element.is_object()) return false;
    out.push_back(element);
  }
  return true;
}

// JSON keys are texts, so each is read as a number through JsonToInt. The std::map sorts by id,
// which makes the managed map and the announcements run in ascending order; of two keys with the
// same number the later one wins.
bool DecodeUnitMap(const Json& value, std::map<int32_t, Json>& out) {
  if (!value.is_object()) return false;
  out.clear();
  for (const auto& [key, record] : value.items()) {
    int32_t id = 0;
    if (!JsonToInt(Json(key), id) || !record.is_object()) return false;
    out[id] = record;
  }
  return true;
}

bool DecodeFriendMap(const Json& value, std::map<std::string, Json>& out) {
  if (!value.is_object()) return false;
  out.clear();
  for (const auto& [key, record] : value.items()) {
    if (!record.is_object()) return false;
    out[key] = record;
  }
  return true;
}

// A record's id is its first field.
bool DecodeUnitRecord(const Json& value, int32_t& id) {
  // begin() is the first field of the text only because Json keeps its members in order; with a
  // sorted JSON type this would pick another field.
  return value.is_object() && !value.empty() && JsonToInt(value.begin().value(), id);
}
// The string test is needed because JsonToText would also turn a number, a boolean or null into an
// id.
bool DecodeFriendRecord(const Json& value, std::string& id) {
  return value.is_object() && !value.empty() && value.begin().value().is_string() &&
         JsonToText(value.begin().value(), id);
}

std::string PlayerText(const ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

ManagedArrayOf<int32_t>* IntArray(const std::vector<int32_t>& values) {
  auto* array = ManagedArrayOf<int32_t>::New(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array->Data()[i] = values[i];
  return array;
}

// Makes a new managed map on each call, so a caller that replaces a field can still compare with
// the previous map.
Generic::Dictionary<int32_t, ManagedObject*>* UnitMap(const std::map<int32_t, Json>& values) {
  auto* map = RuntimeApi::New<Generic::Dictionary<int32_t, ManagedObject*>>();
  for (const auto& [id, record] : values) map->set_Item(id, JsonToLooseValue(record));
  return map;
}

ManagedObject* BoxPlayerInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }

// The arguments are a flat list of pairs, an id or key followed by an amount: unit 7 gives 7, 1.
// They are copied into an array before the dispatch, so a listener that causes the list to be
// cleared does not change what the others receive.
void DispatchRewards(Generic::List<ManagedObject*>* arguments) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(arguments->get_Count());
  for (int32_t i = 0; i < arguments->get_Count(); ++i) array->Data()[i] = arguments->get_Item(i);
  GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, array);
}
// --- the record's keys ---------------------------------------------------------------------------

// One record entry as it decoded: the part its kind reads is set, the rest stays empty.
struct RecordValue {
  // Besides plain text entries this holds the id of a friend to add or remove.
  std::string text;
  // Besides plain integers this holds a unit's id or a slot's index.
  int32_t number = 0;
  bool flag = false;
  // A typed entry that came as null: the field becomes none.
  bool none = false;
  std::vector<int32_t> ints;
  std::map<int32_t, Json> units;
  std::vector<Json> records;
  // A record kept as it came (a unit, a friend, the friend map, a slot).
  Json json;
  std::vector<std::pair<std::string, int32_t>> rewards;
};

std::string Mismatch(const Json& value, const char* what) {
  return std::string("a ") + JsonTypeName(value) + " " + what;
}

// The decoders by kind: each reads the entry's value or says why it is skipped.
bool ReadText(const Json& v, RecordValue& out, std::string& why) {
  // Null decodes to the empty text and is not skipped, so a null end date reaches its commit as an
  // empty one.
  if (JsonToText(v, out.text)) return true;
  why = Mismatch(v, "is no text");
  return false;
}

// Null, booleans and numeric texts convert as well, so a null entry commits 0 while an absent one
// keeps the field.
bool ReadInt(const Json& v, RecordValue& out, std::string& why) {
  if (JsonToInt(v, out.number)) return true;
  why = Mismatch(v, "is no 32-bit integer");
  return false;
}

// Only a JSON boolean.
bool ReadStrictBool(const Json& v, RecordValue& out, std::string& why) {
  // The number 1, the text "true" and null are all skipped here, unlike in ReadBool.
  if (!v.is_boolean()) {
    why = Mismatch(v, "is no boolean");
    return false;
  }
  out.flag = v.get<bool>();
  return true;
}

// A boolean, a number or a boolean text.
bool ReadBool(const Json& v, RecordValue& out, std::string& why) {
  if (JsonToBool(v, out.flag)) return true;
  why = Mismatch(v, "is no boolean");
  return false;
}

// The typed entries: null gives none, anything else must decode whole.
template <class T, bool (*Decode)(const Json&, T&), T RecordValue::*Out>
bool ReadTyped(const Json& v, RecordValue& out, std::string& why) {
  // Null and empty stay apart: null sets `none` and the commit stores a null pointer, while []
  // decodes to an empty container and the commit stores an empty managed one.
  out.none = v.is_null();
  if (out.none || Decode(v, out.*Out)) return true;
  why = Mismatch(v, "does not decode");
  return false;
}
// The template arguments fix the decoder and the member it fills, so each instance is a plain
// function that fits the `decode` pointer of a table row.
constexpr auto ReadIntList = ReadTyped<std::vector<int32_t>, DecodeIntArray, &RecordValue::ints>;
constexpr auto ReadUnitMap = ReadTyped<std::map<int32_t, Json>, DecodeUnitMap, &RecordValue::units>;
constexpr auto ReadRecordList = ReadTyped<std::vector<Json>, DecodeRecordList, &RecordValue::records>;

// The decoded map serves only as a check that each member is an object. The JSON itself is kept,
// because SetFriends converts it as a whole.
bool ReadFriendMap(const Json& v, RecordValue& out, std::string& why) {
  std::map<std::string, Json> friends;
  out.none = v.is_null();
  if (!out.none && !DecodeFriendMap(v, friends)) {
    why = Mismatch(v, "does not decode");
    return false;
  }
  out.json = v;
  return true;
}

bool ReadFriendRecord(const Json& v, RecordValue& out, std::string& why) {
  if (!DecodeFriendRecord(v, out.text)) {
    why = "not a record with a text id first";
    return false;
  }
  out.json = v;
  return true;
}

// Stricter than ReadText: a number or null is no id, so neither can lead to the removal of a
// friend.
bool ReadTextId(const Json& v, RecordValue& out, std::string& why) {
  if (!v.is_string()) {
    why = Mismatch(v, "is no text id");
    return false;
  }
  out.text = v.get<std::string>();
  return true;
}

bool ReadUnitRecord(const Json& v, RecordValue& out, std::string& why) {
  if (!DecodeUnitRecord(v, out.number)) {
    why = "not a record with an integer id first";
    return false;
  }
  out.json = v;
  return true;
}

// A slot: its index (0 or more) and its record.
bool ReadIndexedRecord(const Json& v, RecordValue& out, std::string& why) {
  namespace ik = game_content::player_indexed_record_record;
  int32_t index = -1;
  // The contains tests must come before the lookups, since operator[] on a const JSON object
  // requires the key to exist.
  if (!(v.is_object() && v.contains(ik::kIndex) && JsonToInt(v[ik::kIndex], index) && index >= 0 &&
        v.contains(ik::kRecord) && v[ik::kRecord].is_object())) {
    why = "not an index of 0 or more with a record";
    return false;
  }
  out.number = index;
  out.json = v[ik::kRecord];
  return true;
}

// The rewards: a map of keys to integer amounts, in map order.
bool ReadRewards(const Json& v, RecordValue& out, std::string& why) {
  // One amount that does not convert skips the whole entry, so a reward is not announced in part.
  // The pairs collected until then are dropped with the value.
  bool ok = v.is_object();
  if (ok)
    for (const auto& [key, amount] : v.items()) {
      int32_t n = 0;
      if (!JsonToInt(amount, n)) {
        ok = false;
        break;
      }
      out.rewards.emplace_back(key, n);
    }
  if (!ok) why = "not a map of integer amounts";
  return ok;
}

// The commits of the plain kinds: the decoded value into its field.
template <ManagedString* PlayerData::*Field>
void SetText(PlayerData& player, const RecordValue& v) {
  // The managed string is made here, at commit. The field gets an empty string for empty text, not
  // a null pointer.
  player.*Field = MakeManagedString(v.text);
}

template <int32_t PlayerData::*Field>
void SetInt(PlayerData& player, const RecordValue& v) {
  player.*Field = v.number;
}

// The number, then the field's event.
template <int32_t PlayerData::*Field, System::Action* PlayerData::*Changed>
void SetIntAndRaise(PlayerData& player, const RecordValue& v) {
  // The field is written before the event, so listeners read the new number. Entries further down
  // the table are not committed yet: a listener to the first currency still sees the old second
  // one when both arrive together.
  player.*Field = v.number;
  PlayerData::Raise(player.*Changed);
}

// Ctor makes both arrays used here with six elements, which covers the indexes 0 to 5 in the
// table; a higher index needs larger arrays there.
template <ManagedArrayOf<int32_t>* PlayerData::*Array, int Index>
void SetElement(PlayerData& player, const RecordValue& v) {
  (player.*Array)->Data()[Index] = v.number;
}

template <bool PlayerData::*Field>
void SetFlag(PlayerData& player, const RecordValue& v) {
  player.*Field = v.flag;
}

template <ManagedArrayOf<int32_t>* PlayerData::*Field>
void SetIntList(PlayerData& player, const RecordValue& v) {
  player.*Field = v.none ? nullptr : IntArray(v.ints);
}

template <Generic::Dictionary<int32_t, ManagedObject*>* PlayerData::*Field>
void SetUnitMap(PlayerData& player, const RecordValue& v) {
  player.*Field = v.none ? nullptr : UnitMap(v.units);
}

// The commits with more to them.
void SetIndexedRecords(PlayerData& player, const RecordValue& v) {
  if (v.none) {
    player.indexedRecords = nullptr;
  } else {
    // The list is built anew, so slots missing from the record are gone, and listeners hear of the
    // change for a null list too.
    player.indexedRecords = RuntimeApi::New<Generic::List<ManagedObject*>>();
    for (const Json& element : v.records) player.indexedRecords->Add(JsonToLooseValue(element));
  }
  PlayerData::Raise(player.slotsChanged);
}

// The unlocked units; a count change announces the ids the previous map lacked.
void SetUnlockedUnits(PlayerData& player, const RecordValue& v) {
  // The old map has to be kept before the field is replaced. With {1, 2} before and {1, 2, 5} now,
  // the pair 5, 1 is added to the change list. Without a previous map, as after Reset, nothing is
  // announced.
  Generic::Dictionary<int32_t, ManagedObject*>* previous = player.unitMapB;
  if (v.none) {
    player.unitMapB = nullptr;
    return;
  }
  player.unitMapB = UnitMap(v.units);
  if (previous && previous->get_Count() != player.unitMapB->get_Count())
    for (const auto& entry : v.units)
      if (!previous->ContainsKey(entry.first)) {
        player.changeList->Add(BoxPlayerInt(entry.first));
        player.changeList->Add(BoxPlayerInt(1));
      }
}

// The name, kept on the device as well.
void SetDisplayName(PlayerData& player, const RecordValue& v) {
  // IsAdFree and GetStoredName read the device's copies, not the fields, so this commit and the
  // next write both places.
  player.displayName = MakeManagedString(v.text);
  PlayerData::StoreName(player.displayName);
}

// The ad-free end date; any date marks the device ad-free, none clears it.
void SetVipEnd(PlayerData& player, const RecordValue& v) {
  player.vipEnd = MakeManagedString(v.text);
  PlayerData::SetAdFree(v.text.empty() ? 0 : 1);
}

// A friend added (friendsChanged) or replaced (friendsUpdated).
void UpsertFriend(PlayerData& player, const RecordValue& v) {
  if (!player.friends) player.friends = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  ManagedString* key = MakeManagedString(v.text);
  // Asked before set_Item, after which the key would be present in either case and the choice of
  // event would be lost.
  const bool present = player.friends->ContainsKey(key);
  player.friends->set_Item(key, JsonToLooseValue(v.json));
  PlayerData::Raise(present ? player.friendsUpdated : player.friendsChanged);
}

// The event is raised even when there is no map or the friend was not in it.
void RemoveFriend(PlayerData& player, const RecordValue& v) {
  if (player.friends) player.friends->Remove(MakeManagedString(v.text));
  PlayerData::Raise(player.friendsChanged);
}

// A unit record added or replaced; a new id is announced.
template <Generic::Dictionary<int32_t, ManagedObject*>* PlayerData::*Field>
void UpsertUnit(PlayerData& player, const RecordValue& v) {
  // A reference to the pointer, so a map made here lands in the player's field. Unlike
  // SetUnlockedUnits, this announces a unit even when there was no map before.
  Generic::Dictionary<int32_t, ManagedObject*>*& map = player.*Field;
  if (!map) map = RuntimeApi::New<Generic::Dictionary<int32_t, ManagedObject*>>();
  // Has to be read before set_Item adds the id.
  const bool isNew = !map->ContainsKey(v.number);
  map->set_Item(v.number, JsonToLooseValue(v.json));
  if (isNew) {
    player.changeList->Add(BoxPlayerInt(v.number));
    player.changeList->Add(BoxPlayerInt(1));
  }
}

void SetFriends(PlayerData& player, const RecordValue& v) {
  // The cast relies on ReadFriendMap having accepted only an object, which the conversion turns
  // into a dictionary keyed by text.
  player.friends =
      v.none ? nullptr : static_cast<Generic::Dictionary<ManagedString*, ManagedObject*>*>(JsonToLooseValue(v.json));
  PlayerData::Raise(player.friendsChanged);
}

// One slot replaced, or appended past the list's end; without a list there is none to update.
void SetIndexedRecord(PlayerData& player, const RecordValue& v) {
  // This skip is found only at commit, so it is logged directly and does not count towards the run
  // of skipped records.
  if (!player.indexedRecords) {
    SkipPlayerEntry(pk::kIndexedRecord, "there is no slot list to update");
    return;
  }
  // An index past the end is not kept as such: index 7 on a list of three slots becomes the fourth
  // slot, at index 3.
  if (v.number >= player.indexedRecords->get_Count())
    player.indexedRecords->Add(JsonToLooseValue(v.json));
  else
    player.indexedRecords->set_Item(v.number, JsonToLooseValue(v.json));
  PlayerData::Raise(player.slotsChanged);
}

void AnnounceRewards(PlayerData&, const RecordValue& v) {
  // An empty map raises no event.
  if (v.rewards.empty()) return;
  auto* arguments = RuntimeApi::New<Generic::List<ManagedObject*>>();
  for (const auto& [key, amount] : v.rewards) {
    arguments->Add(MakeManagedString(key));
    arguments->Add(BoxPlayerInt(amount));
  }
  // The popup hears this announcement even when no screen holds its subscription.
  if (OnlineHooks::acquireRewardListener) OnlineHooks::acquireRewardListener->Invoke();
  // Goes out in the middle of the commits, before the change list is dispatched at the end of
  // ApplyServerRecordJson.
  DispatchRewards(arguments);
  if (OnlineHooks::releaseRewardListener) OnlineHooks::releaseRewardListener->Invoke();
}

// One key of the record: how its value decodes and what it sets.
struct RecordKey {
  // A new key takes one row in the table. `decode` sees only the JSON and may refuse it; `commit`
  // alone writes to the player and has no way to report failure.
  const char* key;
  bool (*decode)(const Json& value, RecordValue& out, std::string& why);
  void (*commit)(PlayerData& player, const RecordValue& value);
};

// The record's keys in commit order (the record's entry order).
using Data = PlayerData;
// Order matters when one record holds both a whole collection and a single change. Unit maps and
// the slot list come before their single entries, so these apply on top. The friend map comes
// after the friend changes and therefore replaces their result.
const RecordKey kRecordKeys[] = {
    {pk::kAccountId, ReadText, SetText<&Data::accountId>},
    {pk::kStrictFlag, ReadStrictBool, SetFlag<&Data::strictFlag>},
    {pk::kAvatarName, ReadText, SetText<&Data::avatarName>},
    {pk::kExperience, ReadInt, SetInt<&Data::experience>},
    {pk::kRankPoints, ReadInt, SetInt<&Data::rankPoints>},
    {pk::kCounter1_0, ReadInt, SetElement<&Data::accountCounters, 0>},
    {pk::kCounter1_1, ReadInt, SetElement<&Data::accountCounters, 1>},
    {pk::kCounter1_2, ReadInt, SetElement<&Data::accountCounters, 2>},
    {pk::kCounter1_3, ReadInt, SetElement<&Data::accountCounters, 3>},
    {pk::kCounter1_4, ReadInt, SetElement<&Data::accountCounters, 4>},
    {pk::kCounter1_5, ReadInt, SetElement<&Data::accountCounters, 5>},
    {pk::kOptionFlag, ReadBool, SetFlag<&Data::openNowOffered>},
    {pk::kBenefitBEnd, ReadText, SetText<&Data::extraChestSlotEnd>},
    {pk::kBenefitAEnd, ReadText, SetText<&Data::doubleCoinsEnd>},
    {pk::kAccountCounterA, ReadInt, SetInt<&Data::accountCounterA>},
    {pk::kLastDailyDate, ReadText, SetText<&Data::lastDailyDate>},
    {pk::kProgress0, ReadInt, SetElement<&Data::progress, 0>},
    {pk::kProgress1, ReadInt, SetElement<&Data::progress, 1>},
    {pk::kProgress2, ReadInt, SetElement<&Data::progress, 2>},
    {pk::kProgress3, ReadInt, SetElement<&Data::progress, 3>},
    {pk::kProgress4, ReadInt, SetElement<&Data::progress, 4>},
    {pk::kProgress5, ReadInt, SetElement<&Data::progress, 5>},
    {pk::kHideNameFlag, ReadBool, SetFlag<&Data::hideNameFlag>},
    {pk::kRejoinBattleId, ReadText, SetText<&Data::rejoinBattleId>},
    {pk::kUnitMapA, ReadUnitMap, SetUnitMap<&Data::unitMapA>},
    {pk::kDeck, ReadIntList, SetIntList<&Data::deck>},
    {pk::kIntListB, ReadIntList, SetIntList<&Data::serverIds>},
    {pk::kShareText, ReadText, SetText<&Data::shareText>},
    {pk::kIndexedRecords, ReadRecordList, SetIndexedRecords},
    {pk::kAccountCounterB, ReadInt, SetInt<&Data::accountCounterB>},
    {pk::kUnitMapB, ReadUnitMap, SetUnlockedUnits},
    {pk::kDisplayName, ReadText, SetDisplayName},
    {pk::kVipEnd, ReadText, SetVipEnd},
    {pk::kCurrencyA, ReadInt, SetIntAndRaise<&Data::currencyA, &Data::currencyAChanged>},
    {pk::kCurrencyB, ReadInt, SetIntAndRaise<&Data::currencyB, &Data::currencyBChanged>},
    {pk::kResourceC, ReadInt, SetInt<&Data::thirdCurrency>},
    {pk::kFriendCapacity, ReadInt, SetIntAndRaise<&Data::friendCapacity, &Data::friendsUpdated>},
    {pk::kFriendUpsert, ReadFriendRecord, UpsertFriend},
    {pk::kFriendRemove, ReadTextId, RemoveFriend},
    {pk::kUnitAUpsert, ReadUnitRecord, UpsertUnit<&Data::unitMapA>},
    {pk::kUnitBUpsert, ReadUnitRecord, UpsertUnit<&Data::unitMapB>},
    {pk::kFriends, ReadFriendMap, SetFriends},
    {pk::kIndexedRecord, ReadIndexedRecord, SetIndexedRecord},
    {pk::kRewards, ReadRewards, AnnounceRewards},
    {pk::kGuidesDone, ReadIntList, SetIntList<&Data::guidesDone>},
};
}  // namespace

// --- the player data -----------------------------------------------------------------------------

void PlayerData::Ctor() {
  // The arrays and lists must exist before Reset runs, because it writes zeros through
  // `accountCounters`.
  accountCounters = ManagedArrayOf<int32_t>::New(6);
  progress = ManagedArrayOf<int32_t>::New(6);
  changeList = RuntimeApi::New<Generic::List<ManagedObject*>>();
  unreadableDates = RuntimeApi::New<Generic::List<ManagedString*>>();
  // Reset does not touch these three fields, so they get their starting value here.
  shareText = nullptr;
  lastDailyDate = nullptr;
  rejoinBattleId = nullptr;
  Reset();
}

void PlayerData::Reset() {
  // Ends the run of skipped records, so faults that follow are counted as a new run.
  RepeatedFaults::End(skippedRecords, kSkippedRecordsLine);
  accountId = MakeManagedString(game_content::texts::kPlaceholderAccount);
  strictFlag = false;
  displayName = MakeManagedString("");
  avatarName = MakeManagedString(game_content::texts::kDefaultAvatar);
  experience = rankPoints = currencyA = currencyB = 0;
  for (int i = 0; i < 6; ++i) accountCounters->Data()[i] = 0;
  friendCapacity = int32_t(game_content::tuning::kFriendCapacity);
  openNowOffered = false;
  vipEnd = MakeManagedString("");
  extraChestSlotEnd = MakeManagedString("");
  doubleCoinsEnd = MakeManagedString("");
  accountCounterA = 0;
  // With no previous map, the next unlocked-unit map is stored without announcing its units as
  // new.
  unitMapB = nullptr;
  guidesDone = nullptr;
}

// Converts the managed form to JSON so that both forms share one path; a null record is ignored.
void PlayerData::ApplyServerRecord(Generic::Dictionary<ManagedString*, ManagedObject*>* record) {
  if (record) ApplyServerRecordJson(LooseValueToJson(record));
}

// Works in two passes: the first decodes the present entries into native values, the second
// commits them. A bad entry costs only itself: if the deck does not decode, its old value stays
// while a valid experience in the same record is still set.
void PlayerData::ApplyServerRecordJson(const Json& record) {
  if (!record.is_object()) return;
  // The change list belongs to one record. Commits of unit entries add pairs to it, and pairs left
  // from the previous record would be announced again.
  changeList->Clear();
  // Decode every present entry first; each decoded entry commits afterwards, in the table's
  // order. The decoded values are native; managed values are made when they commit.
  std::vector<std::pair<const RecordKey*, RecordValue>> decoded;
  std::vector<std::string> skipped;
  // Walking the table instead of the record makes the commit order independent of the server's
  // order, and keys without a row are ignored.
  for (const RecordKey& entry : kRecordKeys) {
    const auto it = record.find(entry.key);
    if (it == record.end()) continue;
    RecordValue value;
    std::string why;
    if (!entry.decode(*it, value, why)) {
      skipped.push_back(SkippedEntryLine(entry.key, why));
      continue;
    }
    decoded.emplace_back(&entry, std::move(value));
  }
  if (skipped.empty()) {
    // A record without a skipped entry ends the run, so the next fault starts a new one.
    RepeatedFaults::End(skippedRecords, kSkippedRecordsLine);
  } else if (RepeatedFaults::Note(skippedRecords)) {
    // Lines are logged only when Note answers true, which keeps a server that repeats the same
    // fault from filling the log.
    for (const std::string& line : skipped) ErrorString(line);
  }
  for (const auto& [entry, value] : decoded) entry->commit(*this, value);
  // Sent once, after all commits, so listeners find the whole record applied and get the new units
  // of both maps in one event.
  if (changeList->get_Count() > 0) DispatchRewards(changeList);
}

// An unknown or null key counts as coins; only the two gem keys give gems.
Currency PlayerData::CurrencyOfKey(ManagedString* key) {
  namespace texts = game_content::texts;
  const bool gems = key && (ManagedStrings::EqualsUTF8(key, texts::kRewardGemsKey) ||
                            ManagedStrings::EqualsUTF8(key, texts::kRewardGemsAltKey));
  return gems ? Currency::Gems : Currency::Coins;
}

// The sheet's level table is the level rule: a level is reached at its row's experience.
int32_t PlayerData::LevelOf(int32_t xp) {
  // Needs the table in ascending order. upper_bound counts the rows at or below `xp`: with rows 0,
  // 100 and 250, an xp of 99 gives level 1 and 100 gives level 2. Below the first row the count is
  // 0, raised to 1.
  const auto& levels = game_content::growth::kLevelExperience;
  const auto reached = std::upper_bound(levels.begin(), levels.end(), xp) - levels.begin();
  return std::max<int32_t>(1, static_cast<int32_t>(reached));
}

int32_t PlayerData::XpForLevel(int32_t level) {
  const auto& levels = game_content::growth::kLevelExperience;
  const int32_t top = static_cast<int32_t>(levels.size());
  // Levels outside the table use its first or last row. Level 1 is row 0, hence the - 1.
  return levels[static_cast<size_t>(std::clamp(level, 1, top) - 1)];
}

float PlayerData::LevelProgress(int32_t xp) {
  const int32_t level = LevelOf(xp);
  // The top level has no next row. XpForLevel would clamp a level past the table to the last row,
  // making the divisor below zero, so this has to come first.
  if (level >= game_content::rules::kTopLevel) return 0.0f;
  // With rows 0, 100 and 250, an xp of 150 is level 2 and gives 50 / 150, about 0.33.
  return static_cast<float>(xp - XpForLevel(level)) / static_cast<float>(XpForLevel(level + 1) - XpForLevel(level));
}

// The sheet's rank tiers: the first whose most points the points do not pass, else the one past them.
int32_t PlayerData::TierOf(int32_t points) {
  // A tier's most points still belong to it: with limits 99 and 199, 99 points give tier 1, 100
  // give tier 2 and 200 give tier 3. The limits must ascend.
  const auto& tiers = game_content::rank_tiers::kMostPoints;
  return static_cast<int32_t>(std::lower_bound(tiers.begin(), tiers.end(), points) - tiers.begin()) + 1;
}

// Logs an unreadable text once for as long as it is remembered, so a screen that asks again and
// again does not flood the log. On false `ticks` keeps the caller's value.
bool PlayerData::ReadDate(ManagedString* text, const char* role, int64_t& ticks) {
  const std::string date = PlayerText(text);
  if (ParseIsoDateTime(date, ticks)) return true;
  ManagedString* kept = MakeManagedString(date);
  for (int32_t i = 0; i < unreadableDates->get_Count(); ++i)
    if (ManagedStrings::Equals(unreadableDates->get_Item(i), kept)) return false;
  // At most eight texts are remembered. The oldest makes room, and would be logged again if it
  // came back.
  if (unreadableDates->get_Count() >= 8) unreadableDates->RemoveAt(0);
  unreadableDates->Add(kept);
  ErrorString(std::string("PlayerData: ") + role + " \"" + RedactForLog(date, 64) + "\" is not an ISO-8601 date");
  return false;
}

int32_t PlayerData::DaysLeft(ManagedString* end) {
  ServerClock* clock = ServerClock::GetInstance();
  int64_t endTicks = 0, nowTicks = 0;
  // An unreadable date on either side counts as no day left.
  if (!ReadDate(end, "a benefit date", endTicks) || !ReadDate(clock->serverDateText, "the server date", nowTicks))
    return 0;
  const int64_t span = endTicks - nowTicks;
  // A started day counts as a whole one: 36 hours left give 2, exactly 24 hours give 1. For a past
  // end the division truncates towards zero, so one hour ago gives 0 and 36 hours ago gives -1.
  const int64_t days = span / kTicksPerDay + (span % kTicksPerDay > 0 ? 1 : 0);
  return static_cast<int32_t>(days);
}

int32_t PlayerData::VipDaysLeft() {
  if (PlayerText(vipEnd).empty()) return 0;  // the earliest date: never a day left
  return DaysLeft(vipEnd);
}

int32_t PlayerData::BenefitADaysLeft() {
  // The default date is written into the field, so later calls and other readers of the field see
  // it in place of the empty text.
  if (PlayerText(doubleCoinsEnd).empty()) doubleCoinsEnd = MakeManagedString(game_content::texts::kDefaultBenefitDate);
  return DaysLeft(doubleCoinsEnd);
}

int32_t PlayerData::BenefitBDaysLeft() {
  if (PlayerText(extraChestSlotEnd).empty())
    extraChestSlotEnd = MakeManagedString(game_content::texts::kDefaultBenefitDate);
  return DaysLeft(extraChestSlotEnd);
}

ManagedString* PlayerData::DecorateName(ManagedString* text) {
  return MakeManagedString(std::string(game_content::texts::kVipPrefix) + PlayerText(text) +
                           game_content::texts::kVipSuffix);
}

bool PlayerData::IsNewDay() {
  // No date means no daily claim yet, so the day counts as new; an unreadable date is treated the
  // same way below, after ReadDate has logged it.
  if (PlayerText(lastDailyDate).empty()) return true;
  int64_t last = 0;
  if (!ReadDate(lastDailyDate, "the last daily date", last)) return true;
  int y1, m1, d1, y2, m2, d2;
  // Calendar dates are compared, not the time between: 23:50 and 00:10 are twenty minutes apart
  // but count as two days. An offset in the stored text is already applied, so the day is the UTC
  // one.
  TicksToDate(last, y1, m1, d1);
  TicksToDate(ServerClock::GetInstance()->GetServerNow(), y2, m2, d2);
  // Only a later calendar day is a new one: a server clock set back reopens no claimed day.
  return std::tie(y2, m2, d2) > std::tie(y1, m1, d1);
}

namespace {
bool ArrayHolds(const ManagedArrayOf<int32_t>* values, int32_t id) {
  // A list that was never received or came as null holds nothing, so IsInDeck and HasFinishedGuide
  // answer false for it.
  if (!values) return false;
  for (size_t i = 0; i < values->GetLength(); ++i)
    if (values->Data()[i] == id) return true;
  return false;
}
}  // namespace

bool PlayerData::IsInDeck(int32_t id) { return ArrayHolds(deck, id); }
bool PlayerData::HasFinishedGuide(int32_t guideId) { return ArrayHolds(guidesDone, guideId); }

// Reads the device's mark, which SetVipEnd writes, and does not look at the end date itself.
// Without a stored value the answer is false.
bool PlayerData::IsAdFree() { return PlayerPrefs::GetInt(game_content::preferences::kAdFree, 0) == 1; }
void PlayerData::SetAdFree(int32_t value) { PlayerPrefs::SetInt(game_content::preferences::kAdFree, value); }
ManagedString* PlayerData::GetStoredName() {
  return MakeManagedString(PlayerPrefs::GetString(game_content::preferences::kDisplayName));
}
// A null name is stored as the empty text, since PlayerText turns null into that.
void PlayerData::StoreName(ManagedString* name) {
  PlayerPrefs::SetString(game_content::preferences::kDisplayName, PlayerText(name));
}

}  // namespace Game
