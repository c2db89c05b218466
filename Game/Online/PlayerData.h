#pragma once
// The local player's account as the game server last described it, filled from the player
// record of server messages. A record is decoded whole first and then committed in the
// record's entry order; an entry that does not decode is skipped with a log line and the rest
// applies. Screens read the fields and a few derived values (level, tier, days left of a
// benefit, whether a new day began).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Game/Online/OnlineJson.h"

namespace Game {

class ServerClock;

/// A list of callbacks raised in registration order; Add answers a token for Remove.
template <class... Args>
class Event {
 public:
  int Add(std::function<void(Args...)> callback) {
    m_Entries.push_back({m_Next, std::move(callback)});
    return m_Next++;
  }
  void Remove(int token) {
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
      if (it->first == token) {
        m_Entries.erase(it);
        return;
      }
  }
  bool HasSubscribers() const { return !m_Entries.empty(); }
  void Raise(const Args&... args) const {
    const auto copy = m_Entries;  // callbacks may add or remove callbacks
    for (const auto& entry : copy)
      if (entry.second) entry.second(args...);
  }

 private:
  std::vector<std::pair<int, std::function<void(Args...)>>> m_Entries;
  int m_Next = 1;
};

class PlayerData {
 public:
  static PlayerData& GetInstance();
  PlayerData();

  void ApplyServerRecord(const Json& record);
  /// Restores the fields the game-server close resets.
  void Reset();

  int32_t GetLevel() const { return LevelOf(experience); }
  static int32_t LevelOf(int32_t xp);
  static int32_t XpForLevel(int32_t level) { return level * (level - 1) / 2; }
  static float LevelProgress(int32_t xp);
  int32_t TierOf() const { return TierOf(rankPoints); }
  static int32_t TierOf(int32_t points);
  int32_t VipDaysLeft() const;
  int32_t BenefitADaysLeft();
  int32_t BenefitBDaysLeft();
  bool IsVip() const { return VipDaysLeft() > 0; }
  std::string DecoratedName() const { return IsVip() ? DecorateName(displayName) : displayName; }
  static std::string DecorateName(const std::string& text);
  bool IsNewDay() const;
  bool IsInDeck(int32_t id) const;
  bool HasUnitA(int32_t id) const { return unitMapA && unitMapA->count(id) > 0; }
  bool HasUnitB(int32_t id) const { return unitMapB && unitMapB->count(id) > 0; }
  static bool GetStrictFlag() { return GetInstance().strictFlag; }
  static bool IsAdFree();
  static void SetAdFree(int32_t value);
  static std::string GetStoredName();
  static void StoreName(const std::string& name);

  /// The clock whose server date the dated benefits count from (the game's by default).
  void SetServerClock(ServerClock* clock) { m_Clock = clock; }
  /// Event 1001 of the game event bus with its arguments (unit id and 1 pairs, or reward key
  /// and amount pairs).
  std::function<void(const std::vector<Json>& arguments)> dispatchEvent1001;

  std::string accountId;
  bool strictFlag = false;
  std::string displayName;
  std::string avatarName;
  int32_t experience = 0;
  int32_t rankPoints = 0;
  int32_t currencyA = 0;
  int32_t currencyB = 0;
  int32_t resourceC = 0;
  std::array<int32_t, 6> counters1{};
  int32_t friendCapacity = 5;
  std::optional<std::vector<int32_t>> intListB;
  std::optional<std::string> shareText;
  bool optionFlag = false;
  std::string vipEnd, benefitBEnd, benefitAEnd;
  int32_t accountCounterA = 0;
  std::optional<std::string> lastDailyDate;
  std::optional<std::map<std::string, Json>> friends;
  std::optional<std::map<int32_t, Json>> unitMapA;
  std::optional<std::map<int32_t, Json>> unitMapB;
  std::optional<std::vector<int32_t>> deck;
  std::array<int32_t, 6> progress{};
  bool hideNameFlag = false;
  std::optional<std::string> rejoinBattleId;
  std::optional<std::vector<Json>> indexedRecords;
  int32_t accountCounterB = 0;
  std::vector<Json> changeList;

  Event<> CurrencyAChanged, CurrencyBChanged, FriendsChanged, FriendsUpdated;

 private:
  int32_t DaysLeft(const std::string& end) const;
  ServerClock* m_Clock = nullptr;
};

}  // namespace Game
