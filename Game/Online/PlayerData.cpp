#include "Game/Online/PlayerData.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Online/ServerClock.h"
#include "Game/Online/WebSocketConnection.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace pk = game_content::player_record;
namespace Generic = System::Collections::Generic;

namespace {
void SkipPlayerEntry(const char* key, const std::string& why) {
  ErrorString(std::string("PlayerData: record entry \"") + key + "\" skipped: " + why);
}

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
  return value.is_object() && !value.empty() && JsonToInt(value.begin().value(), id);
}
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

Generic::Dictionary<int32_t, ManagedObject*>* UnitMap(const std::map<int32_t, Json>& values) {
  auto* map = RuntimeApi::New<Generic::Dictionary<int32_t, ManagedObject*>>();
  for (const auto& [id, record] : values) map->set_Item(id, JsonToLooseValue(record));
  return map;
}

ManagedObject* BoxPlayerInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }

void DispatchRewards(Generic::List<ManagedObject*>* arguments) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(arguments->get_Count());
  for (int32_t i = 0; i < arguments->get_Count(); ++i) array->Data()[i] = arguments->get_Item(i);
  GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, array);
}
}  // namespace

void PlayerData::Ctor() {
  counters1 = ManagedArrayOf<int32_t>::New(6);
  progress = ManagedArrayOf<int32_t>::New(6);
  changeList = RuntimeApi::New<Generic::List<ManagedObject*>>();
  unreadableDates = RuntimeApi::New<Generic::List<ManagedString*>>();
  shareText = nullptr;
  lastDailyDate = nullptr;
  rejoinBattleId = nullptr;
  Reset();
}

void PlayerData::Reset() {
  accountId = MakeManagedString(game_content::texts::kPlaceholderAccount);
  strictFlag = false;
  displayName = MakeManagedString("");
  avatarName = MakeManagedString(game_content::texts::kDefaultAvatar);
  experience = rankPoints = currencyA = currencyB = 0;
  for (int i = 0; i < 6; ++i) counters1->Data()[i] = 0;
  friendCapacity = 5;
  optionFlag = false;
  vipEnd = MakeManagedString("");
  benefitBEnd = MakeManagedString("");
  benefitAEnd = MakeManagedString("");
  accountCounterA = 0;
  unitMapB = nullptr;
}

void PlayerData::ApplyServerRecord(Generic::Dictionary<ManagedString*, ManagedObject*>* record) {
  if (record) ApplyServerRecordJson(LooseValueToJson(record));
}

void PlayerData::ApplyServerRecordJson(const Json& record) {
  if (!record.is_object()) return;
  changeList->Clear();
  // Decode every present entry first; each decoded entry becomes one commit step. The steps
  // hold decoded native values only; managed values are made when they commit.
  std::vector<std::function<void()>> commits;
  auto find = [&](const char* key) -> const Json* {
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
  };
  auto text = [&](const char* key, std::function<void(std::string)> apply) {
    if (const Json* v = find(key)) {
      std::string t;
      if (!JsonToText(*v, t)) return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " is no text");
      commits.push_back([apply, t = std::move(t)]() mutable { apply(std::move(t)); });
    }
  };
  auto integer = [&](const char* key, std::function<void(int32_t)> apply) {
    if (const Json* v = find(key)) {
      int32_t n = 0;
      if (!JsonToInt(*v, n))
        return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " is no 32-bit integer");
      commits.push_back([apply, n] { apply(n); });
    }
  };
  auto boolean = [&](const char* key, bool strict, std::function<void(bool)> apply) {
    if (const Json* v = find(key)) {
      bool b = false;
      if (strict ? !v->is_boolean() : !JsonToBool(*v, b))
        return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " is no boolean");
      if (strict) b = v->get<bool>();
      commits.push_back([apply, b] { apply(b); });
    }
  };
  // A typed entry: null gives none, anything else must decode whole.
  auto intList = [&](const char* key, ManagedArrayOf<int32_t>** target) {
    if (const Json* v = find(key)) {
      std::vector<int32_t> decoded;
      if (!v->is_null() && !DecodeIntArray(*v, decoded))
        return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " does not decode");
      const bool none = v->is_null();
      commits.push_back([target, decoded, none] { *target = none ? nullptr : IntArray(decoded); });
    }
  };
  auto unitMap = [&](const char* key, Generic::Dictionary<int32_t, ManagedObject*>** target) {
    if (const Json* v = find(key)) {
      std::map<int32_t, Json> decoded;
      if (!v->is_null() && !DecodeUnitMap(*v, decoded))
        return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " does not decode");
      const bool none = v->is_null();
      commits.push_back([target, decoded, none] { *target = none ? nullptr : UnitMap(decoded); });
    }
  };

  text(pk::kAccountId, [this](std::string t) { accountId = MakeManagedString(t); });
  boolean(pk::kStrictFlag, true, [this](bool b) { strictFlag = b; });
  text(pk::kAvatarName, [this](std::string t) { avatarName = MakeManagedString(t); });
  integer(pk::kExperience, [this](int32_t n) { experience = n; });
  integer(pk::kRankPoints, [this](int32_t n) { rankPoints = n; });
  const char* counterKeys[6] = {pk::kCounter1_0, pk::kCounter1_1, pk::kCounter1_2,
                                pk::kCounter1_3, pk::kCounter1_4, pk::kCounter1_5};
  for (int i = 0; i < 6; ++i) integer(counterKeys[i], [this, i](int32_t n) { counters1->Data()[i] = n; });
  boolean(pk::kOptionFlag, false, [this](bool b) { optionFlag = b; });
  text(pk::kBenefitBEnd, [this](std::string t) { benefitBEnd = MakeManagedString(t); });
  text(pk::kBenefitAEnd, [this](std::string t) { benefitAEnd = MakeManagedString(t); });
  integer(pk::kAccountCounterA, [this](int32_t n) { accountCounterA = n; });
  text(pk::kLastDailyDate, [this](std::string t) { lastDailyDate = MakeManagedString(t); });
  const char* progressKeys[6] = {pk::kProgress0, pk::kProgress1, pk::kProgress2,
                                 pk::kProgress3, pk::kProgress4, pk::kProgress5};
  for (int i = 0; i < 6; ++i) integer(progressKeys[i], [this, i](int32_t n) { progress->Data()[i] = n; });
  boolean(pk::kHideNameFlag, false, [this](bool b) { hideNameFlag = b; });
  text(pk::kRejoinBattleId, [this](std::string t) { rejoinBattleId = MakeManagedString(t); });
  unitMap(pk::kUnitMapA, &unitMapA);
  intList(pk::kDeck, &deck);
  intList(pk::kIntListB, &intListB);
  text(pk::kShareText, [this](std::string t) { shareText = MakeManagedString(t); });
  if (const Json* v = find(pk::kIndexedRecords)) {
    std::vector<Json> decoded;
    if (!v->is_null() && !DecodeRecordList(*v, decoded)) {
      SkipPlayerEntry(pk::kIndexedRecords, std::string("a ") + JsonTypeName(*v) + " does not decode");
    } else {
      const bool none = v->is_null();
      commits.push_back([this, decoded, none] {
        if (none) {
          indexedRecords = nullptr;
          return;
        }
        indexedRecords = RuntimeApi::New<Generic::List<ManagedObject*>>();
        for (const Json& element : decoded) indexedRecords->Add(JsonToLooseValue(element));
      });
    }
  }
  integer(pk::kAccountCounterB, [this](int32_t n) { accountCounterB = n; });
  if (const Json* v = find(pk::kUnitMapB)) {
    std::map<int32_t, Json> decoded;
    if (!v->is_null() && !DecodeUnitMap(*v, decoded)) {
      SkipPlayerEntry(pk::kUnitMapB, std::string("a ") + JsonTypeName(*v) + " does not decode");
    } else {
      const bool none = v->is_null();
      commits.push_back([this, decoded, none] {
        // New-unit detection: a count change announces the ids the previous map lacked.
        Generic::Dictionary<int32_t, ManagedObject*>* previous = unitMapB;
        if (none) {
          unitMapB = nullptr;
          return;
        }
        unitMapB = UnitMap(decoded);
        if (previous && previous->get_Count() != unitMapB->get_Count())
          for (const auto& entry : decoded)
            if (!previous->ContainsKey(entry.first)) {
              changeList->Add(BoxPlayerInt(entry.first));
              changeList->Add(BoxPlayerInt(1));
            }
      });
    }
  }
  text(pk::kDisplayName, [this](std::string t) {
    displayName = MakeManagedString(t);
    StoreName(displayName);
  });
  text(pk::kVipEnd, [this](std::string t) {
    vipEnd = MakeManagedString(t);
    SetAdFree(t.empty() ? 0 : 1);
  });
  integer(pk::kCurrencyA, [this](int32_t n) {
    currencyA = n;
    Raise(currencyAChanged);
  });
  integer(pk::kCurrencyB, [this](int32_t n) {
    currencyB = n;
    Raise(currencyBChanged);
  });
  integer(pk::kResourceC, [this](int32_t n) { resourceC = n; });
  integer(pk::kFriendCapacity, [this](int32_t n) {
    friendCapacity = n;
    Raise(friendsUpdated);
  });
  if (const Json* v = find(pk::kFriendUpsert)) {
    std::string id;
    if (!DecodeFriendRecord(*v, id)) {
      SkipPlayerEntry(pk::kFriendUpsert, "not a record with a text id first");
    } else {
      commits.push_back([this, id, value = *v] {
        if (!friends) friends = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
        ManagedString* key = MakeManagedString(id);
        const bool present = friends->ContainsKey(key);
        friends->set_Item(key, JsonToLooseValue(value));
        Raise(present ? friendsUpdated : friendsChanged);
      });
    }
  }
  if (const Json* v = find(pk::kFriendRemove)) {
    if (!v->is_string()) {
      SkipPlayerEntry(pk::kFriendRemove, std::string("a ") + JsonTypeName(*v) + " is no text id");
    } else {
      commits.push_back([this, id = v->get<std::string>()] {
        if (friends) friends->Remove(MakeManagedString(id));
        Raise(friendsChanged);
      });
    }
  }
  const std::pair<const char*, Generic::Dictionary<int32_t, ManagedObject*>**> upserts[] = {
      {pk::kUnitAUpsert, &unitMapA}, {pk::kUnitBUpsert, &unitMapB}};
  for (const auto& [key, target] : upserts) {
    if (const Json* v = find(key)) {
      int32_t id = 0;
      if (!DecodeUnitRecord(*v, id)) {
        SkipPlayerEntry(key, "not a record with an integer id first");
        continue;
      }
      commits.push_back([this, target = target, id, value = *v] {
        if (!*target) *target = RuntimeApi::New<Generic::Dictionary<int32_t, ManagedObject*>>();
        const bool isNew = !(*target)->ContainsKey(id);
        (*target)->set_Item(id, JsonToLooseValue(value));
        if (isNew) {
          changeList->Add(BoxPlayerInt(id));
          changeList->Add(BoxPlayerInt(1));
        }
      });
    }
  }
  if (const Json* v = find(pk::kFriends)) {
    std::map<std::string, Json> decoded;
    if (!v->is_null() && !DecodeFriendMap(*v, decoded)) {
      SkipPlayerEntry(pk::kFriends, std::string("a ") + JsonTypeName(*v) + " does not decode");
    } else {
      const bool none = v->is_null();
      commits.push_back([this, value = *v, none] {
        friends =
            none ? nullptr : static_cast<Generic::Dictionary<ManagedString*, ManagedObject*>*>(JsonToLooseValue(value));
        Raise(friendsChanged);
      });
    }
  }
  if (const Json* v = find(pk::kIndexedRecord)) {
    namespace ik = game_content::player_indexed_record_record;
    int32_t index = -1;
    const bool ok = v->is_object() && v->contains(ik::kIndex) && JsonToInt((*v)[ik::kIndex], index) && index >= 0 &&
                    v->contains(ik::kRecord) && (*v)[ik::kRecord].is_object();
    if (!ok) {
      SkipPlayerEntry(pk::kIndexedRecord, "not an index of 0 or more with a record");
    } else {
      commits.push_back([this, index, value = (*v)[ik::kRecord]] {
        if (!indexedRecords) {
          SkipPlayerEntry(pk::kIndexedRecord, "there is no slot list to update");
          return;
        }
        if (index >= indexedRecords->get_Count())
          indexedRecords->Add(JsonToLooseValue(value));
        else
          indexedRecords->set_Item(index, JsonToLooseValue(value));
      });
    }
  }
  if (const Json* v = find(pk::kRewards)) {
    std::vector<std::pair<std::string, int32_t>> rewards;
    bool ok = v->is_object();
    if (ok)
      for (const auto& [key, amount] : v->items()) {
        int32_t n = 0;
        if (!JsonToInt(amount, n)) {
          ok = false;
          break;
        }
        rewards.emplace_back(key, n);
      }
    if (!ok) {
      SkipPlayerEntry(pk::kRewards, "not a map of integer amounts");
    } else if (!rewards.empty()) {
      commits.push_back([rewards] {
        auto* arguments = RuntimeApi::New<Generic::List<ManagedObject*>>();
        for (const auto& [key, amount] : rewards) {
          arguments->Add(MakeManagedString(key));
          arguments->Add(BoxPlayerInt(amount));
        }
        // The popup hears this announcement even when no screen holds its subscription.
        if (OnlineHooks::acquireRewardListener) OnlineHooks::acquireRewardListener->Invoke();
        DispatchRewards(arguments);
        if (OnlineHooks::releaseRewardListener) OnlineHooks::releaseRewardListener->Invoke();
      });
    }
  }
  for (const auto& commit : commits) commit();
  if (changeList->get_Count() > 0) DispatchRewards(changeList);
}

int32_t PlayerData::LevelOf(int32_t xp) {
  if (xp <= 0) return 1;
  const float root = std::sqrt(2.0f * static_cast<float>(xp) + 0.25f) - 0.5f;
  const int32_t level = static_cast<int32_t>(root) + 1;
  return level < 30 ? level : 30;
}

float PlayerData::LevelProgress(int32_t xp) {
  const int32_t level = LevelOf(xp);
  if (level >= 30) return 0.0f;
  return static_cast<float>(xp - XpForLevel(level)) / static_cast<float>(XpForLevel(level + 1) - XpForLevel(level));
}

int32_t PlayerData::TierOf(int32_t points) {
  if (points <= 50) return 1;
  if (points <= 150) return 2;
  if (points <= 300) return 3;
  if (points <= 500) return 4;
  return 5;
}

bool PlayerData::ReadDate(ManagedString* text, const char* role, int64_t& ticks) {
  const std::string date = PlayerText(text);
  if (ParseIsoDateTime(date, ticks)) return true;
  ManagedString* kept = MakeManagedString(date);
  for (int32_t i = 0; i < unreadableDates->get_Count(); ++i)
    if (ManagedStrings::Equals(unreadableDates->get_Item(i), kept)) return false;
  if (unreadableDates->get_Count() >= 8) unreadableDates->RemoveAt(0);
  unreadableDates->Add(kept);
  ErrorString(std::string("PlayerData: ") + role + " \"" + RedactForLog(date, 64) + "\" is not an ISO-8601 date");
  return false;
}

int32_t PlayerData::DaysLeft(ManagedString* end) {
  ServerClock* clock = ServerClock::GetInstance();
  int64_t endTicks = 0, nowTicks = 0;
  if (!ReadDate(end, "a benefit date", endTicks) || !ReadDate(clock->serverDateText, "the server date", nowTicks))
    return 0;
  const int64_t span = endTicks - nowTicks;
  const int64_t days = span / kTicksPerDay + (span % kTicksPerDay > 0 ? 1 : 0);
  return static_cast<int32_t>(days);
}

int32_t PlayerData::VipDaysLeft() {
  if (PlayerText(vipEnd).empty()) return 0;  // the earliest date: never a day left
  return DaysLeft(vipEnd);
}

int32_t PlayerData::BenefitADaysLeft() {
  if (PlayerText(benefitAEnd).empty()) benefitAEnd = MakeManagedString(game_content::texts::kDefaultBenefitDate);
  return DaysLeft(benefitAEnd);
}

int32_t PlayerData::BenefitBDaysLeft() {
  if (PlayerText(benefitBEnd).empty()) benefitBEnd = MakeManagedString(game_content::texts::kDefaultBenefitDate);
  return DaysLeft(benefitBEnd);
}

ManagedString* PlayerData::DecorateName(ManagedString* text) {
  return MakeManagedString(std::string(game_content::texts::kVipPrefix) + PlayerText(text) +
                           game_content::texts::kVipSuffix);
}

bool PlayerData::IsNewDay() {
  if (PlayerText(lastDailyDate).empty()) return true;
  int64_t last = 0;
  if (!ReadDate(lastDailyDate, "the last daily date", last)) return true;
  int y1, m1, d1, y2, m2, d2;
  TicksToDate(last, y1, m1, d1);
  TicksToDate(ServerClock::GetInstance()->GetServerNow(), y2, m2, d2);
  return y1 != y2 || m1 != m2 || d1 != d2;
}

bool PlayerData::IsInDeck(int32_t id) {
  if (!deck) return false;
  for (size_t i = 0; i < deck->GetLength(); ++i)
    if (deck->Data()[i] == id) return true;
  return false;
}

bool PlayerData::IsAdFree() { return PlayerPrefs::GetInt(game_content::preferences::kAdFree, 0) == 1; }
void PlayerData::SetAdFree(int32_t value) { PlayerPrefs::SetInt(game_content::preferences::kAdFree, value); }
ManagedString* PlayerData::GetStoredName() {
  return MakeManagedString(PlayerPrefs::GetString(game_content::preferences::kDisplayName));
}
void PlayerData::StoreName(ManagedString* name) {
  PlayerPrefs::SetString(game_content::preferences::kDisplayName, PlayerText(name));
}

}  // namespace Game
