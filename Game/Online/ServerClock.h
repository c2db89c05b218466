#pragma once
// What the game server says about time and broadcasts: the server's date and its offset to the
// device clock, the notice list, the rotating announcements and the three dated (ranking)
// lists. Filled from the server-clock record of any server message, decoded whole first and
// then committed; a bad entry is skipped with a log line and the others apply. Dates are
// invariant ISO-8601.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Game/Online/OnlineJson.h"

namespace Game {

struct AnnouncementItem {
  std::string text;
  int32_t remaining = 0;
};

/// 100-ns ticks since 0001-01-01 of the device's local time now.
int64_t LocalNowTicks();

class ServerClock {
 public:
  static ServerClock& GetInstance();

  /// The device clock (local time); tests inject theirs.
  void SetLocalClock(std::function<int64_t()> clock) { m_LocalClock = std::move(clock); }
  int64_t LocalNow() const { return m_LocalClock ? m_LocalClock() : LocalNowTicks(); }

  void ApplyServerRecord(const Json& record);
  /// Local time now plus the server offset.
  int64_t GetServerNow() const { return LocalNow() + serverOffset; }
  /// The next announcement text to show, or none.
  std::optional<std::string> NextAnnouncementText();
  void ApplyAnnouncement(const AnnouncementItem& item);

  std::string serverDateText;
  std::vector<std::string> notices;
  std::vector<AnnouncementItem> announcements;
  Json firstList = Json::array(), secondList = Json::array(), thirdList = Json::array();
  int64_t firstUpdateTime = 0, secondUpdateTime = 0, thirdUpdateTime = 0;
  int64_t serverOffset = 0;
  static int32_t s_Cursor;

 private:
  std::function<int64_t()> m_LocalClock;
};

/// An announcement item from its record; false when the value is no such record.
bool DecodeAnnouncement(const Json& value, AnnouncementItem& out);

}  // namespace Game
