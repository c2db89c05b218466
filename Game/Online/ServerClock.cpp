#include "Game/Online/ServerClock.h"

#include <chrono>
#include <ctime>

#include "Game/Content/GameContent.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {

int32_t ServerClock::s_Cursor = 0;

int64_t LocalNowTicks() {
  const auto now = std::chrono::system_clock::now();
  const int64_t unixTicks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return unixTicks + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond + 719162LL * kTicksPerDay;
}

ServerClock& ServerClock::GetInstance() {
  static ServerClock instance;
  return instance;
}

bool DecodeAnnouncement(const Json& value, AnnouncementItem& out) {
  namespace ak = game_content::announcement_item_record;
  if (!value.is_object()) return false;
  AnnouncementItem item;
  const auto text = value.find(ak::kText), left = value.find(ak::kRemaining);
  if (text != value.end() && !JsonToText(*text, item.text)) return false;
  if (left != value.end() && !JsonToInt(*left, item.remaining)) return false;
  out = item;
  return true;
}

namespace {
void SkipClockEntry(const char* key, const std::string& why) {
  ErrorString(std::string("ServerClock: record entry \"") + key + "\" skipped: " + why);
}

bool DecodeTexts(const Json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return false;
  out.clear();
  for (const Json& element : value) {
    std::string text;
    if (!JsonToText(element, text)) return false;
    out.push_back(text);
  }
  return true;
}
}  // namespace

void ServerClock::ApplyServerRecord(const Json& record) {
  namespace ck = game_content::clock_record;
  if (!record.is_object()) return;
  // Decode every entry first; commit only what decoded.
  std::optional<std::pair<std::string, int64_t>> date;
  std::optional<std::vector<std::string>> newNotices;
  std::optional<std::vector<AnnouncementItem>> newAnnouncements;
  std::optional<AnnouncementItem> single;
  std::optional<Json> lists[3];
  const int64_t localNow = LocalNow();
  if (const auto it = record.find(ck::kDate); it != record.end()) {
    int64_t ticks = 0;
    if (!it->is_string()) SkipClockEntry(ck::kDate, std::string("a ") + JsonTypeName(*it) + " is no date text");
    else if (!ParseIsoDateTime(it->get<std::string>(), ticks)) SkipClockEntry(ck::kDate, "not an ISO-8601 date");
    else date.emplace(it->get<std::string>(), ticks);
  }
  if (const auto it = record.find(ck::kNotices); it != record.end() && !it->is_null()) {
    std::vector<std::string> texts;
    if (DecodeTexts(*it, texts)) newNotices = std::move(texts);
    else SkipClockEntry(ck::kNotices, std::string("a ") + JsonTypeName(*it) + " is no list of texts");
  }
  if (const auto it = record.find(ck::kAnnouncements); it != record.end() && !it->is_null()) {
    std::vector<AnnouncementItem> items;
    bool ok = it->is_array();
    if (ok)
      for (const Json& element : *it) {
        AnnouncementItem item;
        if (!DecodeAnnouncement(element, item)) {
          ok = false;
          break;
        }
        items.push_back(item);
      }
    if (ok) newAnnouncements = std::move(items);
    else SkipClockEntry(ck::kAnnouncements, "not a list of announcement records");
  }
  if (const auto it = record.find(ck::kAnnouncement); it != record.end()) {
    AnnouncementItem item;
    if (DecodeAnnouncement(*it, item)) single = item;
    else SkipClockEntry(ck::kAnnouncement, std::string("a ") + JsonTypeName(*it) + " is no announcement record");
  }
  const char* listKeys[3] = {ck::kFirstList, ck::kSecondList, ck::kThirdList};
  for (int i = 0; i < 3; ++i) {
    const auto it = record.find(listKeys[i]);
    if (it == record.end() || it->is_null()) continue;
    if (it->is_array()) lists[i] = *it;
    else SkipClockEntry(listKeys[i], std::string("a ") + JsonTypeName(*it) + " is no list");
  }
  // Commit, in the table's order.
  if (date) {
    serverDateText = date->first;
    serverOffset = date->second - localNow;
  }
  if (newNotices) notices = std::move(*newNotices);
  if (newAnnouncements) announcements = std::move(*newAnnouncements);
  if (single) ApplyAnnouncement(*single);
  Json* targets[3] = {&firstList, &secondList, &thirdList};
  int64_t* times[3] = {&firstUpdateTime, &secondUpdateTime, &thirdUpdateTime};
  for (int i = 0; i < 3; ++i)
    if (lists[i]) {
      *targets[i] = std::move(*lists[i]);
      *times[i] = localNow;
    }
}

void ServerClock::ApplyAnnouncement(const AnnouncementItem& item) {
  if (item.text == game_content::texts::kClearAnnouncements) {
    announcements.clear();
    s_Cursor = 0;
    return;
  }
  announcements.push_back(item);
}

std::optional<std::string> ServerClock::NextAnnouncementText() {
  if (announcements.empty()) return std::nullopt;
  if (s_Cursor < 0 || s_Cursor >= static_cast<int32_t>(announcements.size())) s_Cursor = 0;
  AnnouncementItem& item = announcements[static_cast<size_t>(s_Cursor)];
  if (item.remaining < 1) return std::nullopt;
  --item.remaining;
  std::string text = item.text;
  if (item.remaining > 0) ++s_Cursor;
  else announcements.erase(announcements.begin() + s_Cursor);
  return text;
}

}  // namespace Game
