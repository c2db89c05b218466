/*
 * Turns the server's clock record into state the game can poll: a server date with its offset to
 * local time, notices, announcements and three timestamped lists. A record held as loose managed
 * objects is first converted to Json by way of text, so both entry points share
 * ApplyServerRecordJson. That method decodes into locals before it writes a field, which keeps a
 * bad entry from leaving its field half updated. Announcements are then drained by
 * NextAnnouncementText, which shares s_Cursor and the announcement list with ApplyAnnouncement.
 */
#include "Game/Online/ServerClock.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Game/Flow/SimpleJson.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace Generic = System::Collections::Generic;

int64_t LocalNowTicks() {
  const auto now = std::chrono::system_clock::now();
  const int64_t unixTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is the zone's offset in seconds east of UTC, and 719162 is the number of days from
  // 0001-01-01 to 1970-01-01. At the Unix epoch in a UTC+1 zone the result is therefore 719162
  // days plus one hour, in ticks.
  return unixTicks + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond + 719162LL * kTicksPerDay;
}

ManagedObject* JsonToLooseValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return nullptr;
    case Json::value_t::boolean: {
      const bool b = value.get<bool>();
      return RuntimeApi::Box(ClassOf<bool>(), &b);
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      // Integers are boxed as int64_t wherever they fit, so readers meet one integer type for
      // ordinary values. Only a value above INT64_MAX, such as 9223372036854775808, stays
      // unsigned, because get<int64_t> would turn it negative.
      if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) {
        const uint64_t u = value.get<uint64_t>();
        return RuntimeApi::Box(ClassOf<uint64_t>(), &u);
      }
      const int64_t n = value.get<int64_t>();
      return RuntimeApi::Box(ClassOf<int64_t>(), &n);
    }
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return RuntimeApi::Box(ClassOf<double>(), &d);
    }
    case Json::value_t::string: return MakeManagedString(value.get<std::string>());
    case Json::value_t::array: {
      auto* list = RuntimeApi::New<Generic::List<ManagedObject*>>();
      for (const Json& element : value) list->Add(JsonToLooseValue(element));
      return list;
    }
    case Json::value_t::object: {
      auto* map = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
      for (const auto& [key, member] : value.items()) map->set_Item(MakeManagedString(key), JsonToLooseValue(member));
      return map;
    }
    default: return nullptr;
  }
}

// Goes through serialized text rather than walking the managed objects. Text that does not parse
// gives a null Json instead of an exception, and ApplyServerRecordJson ignores that because it is
// not an object.
Json LooseValueToJson(ManagedObject* value) {
  if (!value) return Json();
  const std::string text = RuntimeApi::StringToUTF8(SimpleJson::Serialize(value));
  // Our own writer's output.
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

namespace {
// Holds the replacement clock for the whole process. While the function is empty, LocalNow falls
// back to the device clock.
std::function<int64_t()>& LocalClock() {
  static std::function<int64_t()> clock;
  return clock;
}

void SkipClockEntry(const char* key, const std::string& why) {
  ErrorString(std::string("ServerClock: record entry \"") + key + "\" skipped: " + why);
}

// All or nothing: one element that is no text fails the whole list. On false, `out` may already
// hold the elements before the bad one, so use it only after true.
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

// An absent member keeps its default (empty text, 0 remaining), but a member that is present and
// does not decode rejects the whole item with nullptr.
AnnouncementItem* DecodeAnnouncement(const Json& value) {
  namespace ak = game_content::announcement_item_record;
  if (!value.is_object()) return nullptr;
  std::string text;
  int32_t remaining = 0;
  const auto textIt = value.find(ak::kText), left = value.find(ak::kRemaining);
  if (textIt != value.end() && !JsonToText(*textIt, text)) return nullptr;
  if (left != value.end() && !JsonToInt(*left, remaining)) return nullptr;
  auto* item = RuntimeApi::New<AnnouncementItem>();
  item->text = MakeManagedString(text);
  item->remaining = remaining;
  return item;
}

// Gives each list an empty object, since ApplyAnnouncement and NextAnnouncementText use
// `announcements` without a null check.
void ServerClock::Ctor() {
  serverDateText = MakeManagedString("");
  notices = RuntimeApi::New<Generic::List<ManagedString*>>();
  announcements = RuntimeApi::New<Generic::List<AnnouncementItem*>>();
  firstList = RuntimeApi::New<Generic::List<ManagedObject*>>();
  secondList = RuntimeApi::New<Generic::List<ManagedObject*>>();
  thirdList = RuntimeApi::New<Generic::List<ManagedObject*>>();
}

void ServerClock::SetLocalClock(std::function<int64_t()> clock) { LocalClock() = std::move(clock); }
int64_t ServerClock::LocalNow() { return LocalClock() ? LocalClock()() : LocalNowTicks(); }

void ServerClock::ApplyServerRecord(Generic::Dictionary<ManagedString*, ManagedObject*>* record) {
  if (record) ApplyServerRecordJson(LooseValueToJson(record));
}

void ServerClock::ApplyServerRecordJson(const Json& record) {
  namespace ck = game_content::clock_record;
  if (!record.is_object()) return;
  // Decode every entry first; commit only what decoded.
  std::optional<std::pair<std::string, int64_t>> date;
  std::optional<std::vector<std::string>> newNotices;
  Generic::List<AnnouncementItem*>* newAnnouncements = nullptr;
  AnnouncementItem* single = nullptr;
  const Json* lists[3] = {nullptr, nullptr, nullptr};
  // Read once, so that the offset and the list update times of one record all refer to the same
  // instant.
  const int64_t localNow = LocalNow();
  if (const auto it = record.find(ck::kDate); it != record.end()) {
    int64_t ticks = 0;
    if (!it->is_string())
      SkipClockEntry(ck::kDate, std::string("a ") + JsonTypeName(*it) + " is no date text");
    else if (!ParseIsoDateTime(it->get<std::string>(), ticks))
      SkipClockEntry(ck::kDate, "not an ISO-8601 date");
    else
      date.emplace(it->get<std::string>(), ticks);
  }
  // A null entry counts as absent and leaves the current notices alone, without a log line. An
  // empty array does decode, and replaces them with an empty list.
  if (const auto it = record.find(ck::kNotices); it != record.end() && !it->is_null()) {
    std::vector<std::string> texts;
    if (DecodeTexts(*it, texts))
      newNotices = std::move(texts);
    else
      SkipClockEntry(ck::kNotices, std::string("a ") + JsonTypeName(*it) + " is no list of texts");
  }
  if (const auto it = record.find(ck::kAnnouncements); it != record.end() && !it->is_null()) {
    bool ok = it->is_array();
    if (ok) {
      newAnnouncements = RuntimeApi::New<Generic::List<AnnouncementItem*>>();
      for (const Json& element : *it) {
        AnnouncementItem* item = DecodeAnnouncement(element);
        if (!item) {
          ok = false;
          break;
        }
        newAnnouncements->Add(item);
      }
    }
    if (!ok) {
      // Drops the items gathered before the bad one, so the commit below keeps the old list rather
      // than a shortened new one.
      newAnnouncements = nullptr;
      SkipClockEntry(ck::kAnnouncements, "not a list of announcement records");
    }
  }
  // Here null is not treated as absent: DecodeAnnouncement refuses it and the skip is logged.
  if (const auto it = record.find(ck::kAnnouncement); it != record.end()) {
    single = DecodeAnnouncement(*it);
    if (!single)
      SkipClockEntry(ck::kAnnouncement, std::string("a ") + JsonTypeName(*it) + " is no announcement record");
  }
  const char* listKeys[3] = {ck::kFirstList, ck::kSecondList, ck::kThirdList};
  for (int i = 0; i < 3; ++i) {
    const auto it = record.find(listKeys[i]);
    if (it == record.end() || it->is_null()) continue;
    // Points into `record` instead of copying; the pointers are used only within this call, while
    // the caller's record is alive.
    if (it->is_array())
      lists[i] = &*it;
    else
      SkipClockEntry(listKeys[i], std::string("a ") + JsonTypeName(*it) + " is no list");
  }
  // Commit, in the table's order.
  if (date) {
    serverDateText = MakeManagedString(date->first);
    // A server date of 12:00:10 read at local 12:00:00 stores ten seconds of ticks. Adding the
    // offset to a later local time gives the server's time then, with any time zone difference
    // already included.
    serverOffset = date->second - localNow;
  }
  if (newNotices) {
    notices = RuntimeApi::New<Generic::List<ManagedString*>>();
    for (const std::string& text : *newNotices) notices->Add(MakeManagedString(text));
  }
  // The whole list goes in before the single item, so that item is appended to the new list, or
  // clears it if it carries the clear text.
  if (newAnnouncements) announcements = newAnnouncements;
  if (single) ApplyAnnouncement(single);
  // Both arrays follow the order of listKeys, so index i means the same list in all of them. The
  // cast below relies on lists[i] being set only for arrays, which JsonToLooseValue turns into a
  // List.
  Generic::List<ManagedObject*>** targets[3] = {&firstList, &secondList, &thirdList};
  int64_t* times[3] = {&firstUpdateTime, &secondUpdateTime, &thirdUpdateTime};
  for (int i = 0; i < 3; ++i)
    if (lists[i]) {
      *targets[i] = static_cast<Generic::List<ManagedObject*>*>(JsonToLooseValue(*lists[i]));
      *times[i] = localNow;
    }
}

void ServerClock::ApplyAnnouncement(AnnouncementItem* item) {
  if (!item) return;
  // The clear text is a command: it empties the queue, rewinds the cursor and is not queued
  // itself. Items that arrive in a whole list do not pass through here, so their text is not
  // compared.
  if (RuntimeApi::StringToUTF8(item->text) == game_content::texts::kClearAnnouncements) {
    announcements->Clear();
    s_Cursor = 0;
    return;
  }
  announcements->Add(item);
}

// Shows items in rotation, using up one showing per call. With A at 2 and B at 1, the calls give
// A, B, A and then nullptr: B is removed after its only showing, the cursor wraps to A, and A's
// last showing empties the list.
ManagedString* ServerClock::NextAnnouncementText() {
  const int32_t count = announcements->get_Count();
  if (count == 0) return nullptr;
  // The cursor can lie past the end after a removal or after a shorter list was committed, so it
  // is brought back into range before use.
  if (s_Cursor < 0 || s_Cursor >= count) s_Cursor = 0;
  AnnouncementItem* item = announcements->get_Item(s_Cursor);
  if (item->remaining < 1) return nullptr;
  --item->remaining;
  ManagedString* text = item->text;
  // After a removal the cursor stays put, because the next item has moved into this index;
  // advancing as well would skip it.
  if (item->remaining > 0)
    ++s_Cursor;
  else
    announcements->RemoveAt(s_Cursor);
  return text;
}

}  // namespace Game
