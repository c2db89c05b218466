#include "Game/Online/PlayerData.h"

#include <cmath>
#include <utility>

#include "Game/Content/GameContent.h"
#include "Game/Online/ServerClock.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace pk = game_content::player_record;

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
}  // namespace

PlayerData& PlayerData::GetInstance() {
  static PlayerData instance;
  return instance;
}

PlayerData::PlayerData() { Reset(); }

void PlayerData::Reset() {
  accountId = game_content::texts::kPlaceholderAccount;
  strictFlag = false;
  displayName.clear();
  avatarName = game_content::texts::kDefaultAvatar;
  experience = rankPoints = currencyA = currencyB = 0;
  counters1.fill(0);
  friendCapacity = 5;
  optionFlag = false;
  vipEnd.clear();
  benefitBEnd.clear();
  benefitAEnd.clear();
  accountCounterA = 0;
  unitMapB.reset();
}

void PlayerData::ApplyServerRecord(const Json& record) {
  if (!record.is_object()) return;
  changeList.clear();
  // Decode every present entry first; each decoded entry becomes one commit step.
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
      if (!JsonToInt(*v, n)) return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " is no 32-bit integer");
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
  auto typed = [&](const char* key, auto decode, auto apply) {
    if (const Json* v = find(key)) {
      if (v->is_null()) {
        commits.push_back([apply] { apply(std::nullopt); });
        return;
      }
      std::decay_t<decltype(*apply.argument)> decoded;
      if (!decode(*v, decoded)) return SkipPlayerEntry(key, std::string("a ") + JsonTypeName(*v) + " does not decode");
      commits.push_back([apply, decoded = std::move(decoded)]() mutable { apply(std::move(decoded)); });
    }
  };
  // A small carrier of each typed entry's target type (decoded value and optional target).
  struct UnitMapApply {
    std::optional<std::map<int32_t, Json>>* target;
    const std::map<int32_t, Json>* argument = nullptr;
    void operator()(std::optional<std::map<int32_t, Json>> v) const { *target = std::move(v); }
  };
  struct IntListApply {
    std::optional<std::vector<int32_t>>* target;
    const std::vector<int32_t>* argument = nullptr;
    void operator()(std::optional<std::vector<int32_t>> v) const { *target = std::move(v); }
  };
  struct RecordListApply {
    std::optional<std::vector<Json>>* target;
    const std::vector<Json>* argument = nullptr;
    void operator()(std::optional<std::vector<Json>> v) const { *target = std::move(v); }
  };

  text(pk::kAccountId, [this](std::string t) { accountId = std::move(t); });
  boolean(pk::kStrictFlag, true, [this](bool b) { strictFlag = b; });
  text(pk::kAvatarName, [this](std::string t) { avatarName = std::move(t); });
  integer(pk::kExperience, [this](int32_t n) { experience = n; });
  integer(pk::kRankPoints, [this](int32_t n) { rankPoints = n; });
  const char* counterKeys[6] = {pk::kCounter1_0, pk::kCounter1_1, pk::kCounter1_2,
                                pk::kCounter1_3, pk::kCounter1_4, pk::kCounter1_5};
  for (int i = 0; i < 6; ++i) integer(counterKeys[i], [this, i](int32_t n) { counters1[static_cast<size_t>(i)] = n; });
  boolean(pk::kOptionFlag, false, [this](bool b) { optionFlag = b; });
  text(pk::kBenefitBEnd, [this](std::string t) { benefitBEnd = std::move(t); });
  text(pk::kBenefitAEnd, [this](std::string t) { benefitAEnd = std::move(t); });
  integer(pk::kAccountCounterA, [this](int32_t n) { accountCounterA = n; });
  text(pk::kLastDailyDate, [this](std::string t) { lastDailyDate = std::move(t); });
  const char* progressKeys[6] = {pk::kProgress0, pk::kProgress1, pk::kProgress2,
                                 pk::kProgress3, pk::kProgress4, pk::kProgress5};
  for (int i = 0; i < 6; ++i) integer(progressKeys[i], [this, i](int32_t n) { progress[static_cast<size_t>(i)] = n; });
  boolean(pk::kHideNameFlag, false, [this](bool b) { hideNameFlag = b; });
  text(pk::kRejoinBattleId, [this](std::string t) { rejoinBattleId = std::move(t); });
  typed(pk::kUnitMapA, DecodeUnitMap, UnitMapApply{&unitMapA});
  typed(pk::kDeck, DecodeIntArray, IntListApply{&deck});
  typed(pk::kIntListB, DecodeIntArray, IntListApply{&intListB});
  text(pk::kShareText, [this](std::string t) { shareText = std::move(t); });
  typed(pk::kIndexedRecords, DecodeRecordList, RecordListApply{&indexedRecords});
  integer(pk::kAccountCounterB, [this](int32_t n) { accountCounterB = n; });
  if (const Json* v = find(pk::kUnitMapB)) {
    std::map<int32_t, Json> decoded;
    if (!v->is_null() && !DecodeUnitMap(*v, decoded)) {
      SkipPlayerEntry(pk::kUnitMapB, std::string("a ") + JsonTypeName(*v) + " does not decode");
    } else {
      const bool none = v->is_null();
      commits.push_back([this, decoded = std::move(decoded), none]() mutable {
        // New-unit detection: a count change announces the ids the previous map lacked.
        const std::optional<std::map<int32_t, Json>> previous = std::move(unitMapB);
        if (none) {
          unitMapB.reset();
          return;
        }
        unitMapB = std::move(decoded);
        if (previous && previous->size() != unitMapB->size())
          for (const auto& entry : *unitMapB)
            if (!previous->count(entry.first)) {
              changeList.push_back(entry.first);
              changeList.push_back(1);
            }
      });
    }
  }
  text(pk::kDisplayName, [this](std::string t) {
    displayName = t;
    StoreName(t);
  });
  text(pk::kVipEnd, [this](std::string t) {
    vipEnd = t;
    SetAdFree(t.empty() ? 0 : 1);
  });
  integer(pk::kCurrencyA, [this](int32_t n) {
    currencyA = n;
    CurrencyAChanged.Raise();
  });
  integer(pk::kCurrencyB, [this](int32_t n) {
    currencyB = n;
    CurrencyBChanged.Raise();
  });
  integer(pk::kResourceC, [this](int32_t n) { resourceC = n; });
  integer(pk::kFriendCapacity, [this](int32_t n) {
    friendCapacity = n;
    FriendsUpdated.Raise();
  });
  if (const Json* v = find(pk::kFriendUpsert)) {
    std::string id;
    if (!DecodeFriendRecord(*v, id)) {
      SkipPlayerEntry(pk::kFriendUpsert, "not a record with a text id first");
    } else {
      commits.push_back([this, id, value = *v] {
        if (!friends) friends.emplace();
        const bool present = friends->count(id) > 0;
        (*friends)[id] = value;
        if (present) FriendsUpdated.Raise();
        else FriendsChanged.Raise();
      });
    }
  }
  if (const Json* v = find(pk::kFriendRemove)) {
    if (!v->is_string()) {
      SkipPlayerEntry(pk::kFriendRemove, std::string("a ") + JsonTypeName(*v) + " is no text id");
    } else {
      commits.push_back([this, id = v->get<std::string>()] {
        if (friends) friends->erase(id);
        FriendsChanged.Raise();
      });
    }
  }
  const std::pair<const char*, std::optional<std::map<int32_t, Json>>*> upserts[] = {{pk::kUnitAUpsert, &unitMapA},
                                                                                    {pk::kUnitBUpsert, &unitMapB}};
  for (const auto& [key, target] : upserts) {
    if (const Json* v = find(key)) {
      int32_t id = 0;
      if (!DecodeUnitRecord(*v, id)) {
        SkipPlayerEntry(key, "not a record with an integer id first");
        continue;
      }
      commits.push_back([this, target = target, id, value = *v] {
        if (!*target) target->emplace();
        const bool isNew = (*target)->count(id) == 0;
        (**target)[id] = value;
        if (isNew) {
          changeList.push_back(id);
          changeList.push_back(1);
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
      commits.push_back([this, decoded = std::move(decoded), none]() mutable {
        if (none) friends.reset();
        else friends = std::move(decoded);
        FriendsChanged.Raise();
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
        if (static_cast<size_t>(index) >= indexedRecords->size()) indexedRecords->push_back(value);
        else (*indexedRecords)[static_cast<size_t>(index)] = value;
      });
    }
  }
  if (const Json* v = find(pk::kRewards)) {
    std::vector<Json> arguments;
    bool ok = v->is_object();
    if (ok)
      for (const auto& [key, amount] : v->items()) {
        int32_t n = 0;
        if (!JsonToInt(amount, n)) {
          ok = false;
          break;
        }
        arguments.push_back(key);
        arguments.push_back(n);
      }
    if (!ok) {
      SkipPlayerEntry(pk::kRewards, "not a map of integer amounts");
    } else if (!arguments.empty()) {
      commits.push_back([this, arguments] {
        if (dispatchEvent1001) dispatchEvent1001(arguments);
      });
    }
  }
  for (const auto& commit : commits) commit();
  if (!changeList.empty() && dispatchEvent1001) dispatchEvent1001(changeList);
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

int32_t PlayerData::DaysLeft(const std::string& end) const {
  const ServerClock& clock = m_Clock ? *m_Clock : ServerClock::GetInstance();
  int64_t endTicks = 0, nowTicks = 0;
  if (!ParseIsoDateTime(end, endTicks) || !ParseIsoDateTime(clock.serverDateText, nowTicks)) {
    ErrorString("PlayerData: a benefit date is not an ISO-8601 date");
    return 0;
  }
  const int64_t span = endTicks - nowTicks;
  const int64_t days = span / kTicksPerDay + (span % kTicksPerDay > 0 ? 1 : 0);
  return static_cast<int32_t>(days);
}

int32_t PlayerData::VipDaysLeft() const {
  if (vipEnd.empty()) return 0;  // the earliest date: never a day left
  return DaysLeft(vipEnd);
}

int32_t PlayerData::BenefitADaysLeft() {
  if (benefitAEnd.empty()) benefitAEnd = game_content::texts::kDefaultBenefitDate;
  return DaysLeft(benefitAEnd);
}

int32_t PlayerData::BenefitBDaysLeft() {
  if (benefitBEnd.empty()) benefitBEnd = game_content::texts::kDefaultBenefitDate;
  return DaysLeft(benefitBEnd);
}

std::string PlayerData::DecorateName(const std::string& text) {
  return std::string(game_content::texts::kVipPrefix) + text + game_content::texts::kVipSuffix;
}

bool PlayerData::IsNewDay() const {
  if (!lastDailyDate || lastDailyDate->empty()) return true;
  int64_t last = 0;
  if (!ParseIsoDateTime(*lastDailyDate, last)) {
    ErrorString("PlayerData: the last daily date is not an ISO-8601 date");
    return true;
  }
  const ServerClock& clock = m_Clock ? *m_Clock : ServerClock::GetInstance();
  int y1, m1, d1, y2, m2, d2;
  TicksToDate(last, y1, m1, d1);
  TicksToDate(clock.GetServerNow(), y2, m2, d2);
  return y1 != y2 || m1 != m2 || d1 != d2;
}

bool PlayerData::IsInDeck(int32_t id) const {
  if (!deck) return false;
  for (const int32_t unit : *deck)
    if (unit == id) return true;
  return false;
}

bool PlayerData::IsAdFree() { return PlayerPrefs::GetInt(game_content::preferences::kAdFree, 0) == 1; }
void PlayerData::SetAdFree(int32_t value) { PlayerPrefs::SetInt(game_content::preferences::kAdFree, value); }
std::string PlayerData::GetStoredName() { return PlayerPrefs::GetString(game_content::preferences::kDisplayName); }
void PlayerData::StoreName(const std::string& name) {
  PlayerPrefs::SetString(game_content::preferences::kDisplayName, name);
}

}  // namespace Game
