/*
 * Looks up the game's store page, version and release notes at most once a day after a success,
 * and keeps them in PlayerPrefs. CheckDaily compares the stored date with today and starts a
 * coroutine on NativeReplyReceiver, which serves as the host. The coroutine builds the address,
 * waits for the reply, passes it to ApplyLookup and reports the end through LookupEnded. The date
 * is written last, after the results, so a lookup that fails leaves it unchanged and can be
 * repeated the same day.
 */
#include "Game/Services/StoreInfoCheck.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/NativeReplyReceiver.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
namespace prefs = game_content::preferences;
namespace store = game_content::store_lookup;

// Store replies beyond this are not the one record asked for: refused whole.
constexpr size_t kStoreReplyLimit = 256 * 1024;

std::string StoreUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
ManagedString* StoreText(const std::string& text) { return MakeManagedString(text.c_str()); }

// Today's local date, the time of day cleared.
System::DateTime Today() {
  const int64_t testNow = StoreInfoCheck::s_NowForTests;
  // A test time of 0 means the real clock.
  const System::DateTime now = testNow ? System::DateTime::FromUnixSecondsLocal(testNow) : System::DateTime::get_Now();
  return now.get_Date();
}

// Fills the first placeholder only; a format without one is returned unchanged.
std::string Fill(std::string format, const std::string& value) {
  const size_t at = format.find("{}");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}
}  // namespace

// The date in its binary form, which CheckDaily turns back with FromBinary.
int64_t StoreInfoCheck::TodayEncoded() { return Today().ToBinary(); }

ManagedString* StoreInfoCheck::GetStoreUrl() { return VE::PlayerPrefs::GetStringOrEmpty(StoreText(prefs::kStorePage)); }
void StoreInfoCheck::SetStoreUrl(ManagedString* url) {
  VE::PlayerPrefs::SetString(StoreText(prefs::kStorePage), url ? url : StoreText(""));
}
ManagedString* StoreInfoCheck::GetStoreVersion() {
  // The default version is used while none has been stored; an empty version that was stored comes
  // back empty.
  return VE::PlayerPrefs::GetString(StoreText(prefs::kStoreVersion), StoreText(store::texts::kDefaultVersion));
}
void StoreInfoCheck::SetStoreVersion(ManagedString* version) {
  VE::PlayerPrefs::SetString(StoreText(prefs::kStoreVersion), version ? version : StoreText(""));
}
ManagedString* StoreInfoCheck::GetStoreText3() {
  return VE::PlayerPrefs::GetStringOrEmpty(StoreText(prefs::kStoreThird));
}
void StoreInfoCheck::SetStoreText3(ManagedString* text) {
  VE::PlayerPrefs::SetString(StoreText(prefs::kStoreThird), text ? text : StoreText(""));
}

void StoreInfoCheck::CheckDaily() {
  const std::string stored = StoreUtf8(VE::PlayerPrefs::GetStringOrEmpty(StoreText(prefs::kStoreCheckDate)));
  uint64_t encoded = 0;
  // A missing or damaged date becomes 0, the earliest possible day, so the lookup runs.
  if (!NumberFormatting::ParseHex(stored, encoded)) encoded = 0;
  const System::DateTime last = System::DateTime::FromBinary(int64_t(encoded));
  // Whole days are compared, so a check late in the evening does not block one early next morning.
  // A stored date in the future also counts as done, for example after the clock was set back.
  if (last.get_Ticks() >= Today().get_Ticks() || IsLookupRunning()) return;
  // Marked as running before the coroutine starts, so that a second call can't start another
  // lookup beside it.
  lookupRunning = true;
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  lookupHost = receiver;
  receiver->StartCoroutineEnumerator(receiver->StoreLookup());
}

ManagedString* StoreInfoCheck::LookupAddress() {
  // The identifier is asked for once and then reused; while it is null, each call asks again.
  if (!cachedStoreId) cachedStoreId = MobileNativeBridge::GetAppId();
  return StoreText(Fill(store::texts::kLookupFormat,
                        StoreUtf8(VE::WWW::EscapeUrlUtf8(cachedStoreId ? cachedStoreId : StoreText("")))));
}

void StoreInfoCheck::ApplyLookup(ManagedString* replyText) {
  namespace reply = store::reply;
  const std::string text = StoreUtf8(replyText);
  // The size is tested before parsing, so an oversized reply costs no parsing work.
  if (text.size() > kStoreReplyLimit) {
    VE::Debug::LogWarning(StoreText("store information: reply too long, dropped"));
    return;
  }
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    VE::Debug::LogWarning(StoreText("store information: unreadable reply dropped"));
    return;
  }
  const auto results = parsed.find(reply::kResults);
  // A reply without a usable first result ends here: the stored values and the date stay as they
  // were.
  if (results == parsed.end() || !results->is_array() || results->empty() || !(*results)[0].is_object()) return;
  const nlohmann::json& first = (*results)[0];
  // A missing member or one that is no text gives empty text, and the setters below store that
  // over the earlier value.
  auto textOf = [&first](const char* key) {
    const auto found = first.find(key);
    return found != first.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // The identifier may come as a number or as a text: 12345 and "12345" lead to the same page
  // address.
  std::string identifier;
  if (const auto id = first.find(reply::kIdentifier); id != first.end()) {
    if (id->is_number_integer())
      identifier = std::to_string(id->get<int64_t>());
    else if (id->is_string())
      identifier = id->get<std::string>();
  }
  SetStoreUrl(
      StoreText(Fill(store::texts::kStorePageFormat, StoreUtf8(VE::WWW::EscapeUrlUtf8(StoreText(identifier))))));
  SetStoreVersion(StoreText(textOf(reply::kVersion)));
  SetStoreText3(StoreText(textOf(reply::kReleaseNotes)));
  char date[24];
  // Sixteen hex digits with leading zeros, the form that ParseHex reads back in CheckDaily; with
  // the closing zero they take 17 of the 24 characters.
  std::snprintf(date, sizeof date, "%016" PRIX64, uint64_t(TodayEncoded()));
  VE::PlayerPrefs::SetString(StoreText(prefs::kStoreCheckDate), StoreText(date));
}

CoroutineBody NativeReplyReceiver::StoreLookupBody() {
  ManagedString* address = StoreInfoCheck::LookupAddress();
  if (StoreUtf8(address).rfind("https://", 0) != 0) {
    VE::Debug::LogWarning(StoreText("store information: https only, lookup refused"));
    // Each way out of the coroutine has to report the end, because CheckDaily starts nothing while
    // a lookup counts as running.
    StoreInfoCheck::LookupEnded();
    co_return;
  }
  auto* request = RuntimeApi::New<VE::WWW>(address);
  co_yield request;
  ManagedString* error = request->get_error();
  if (StoreUtf8(error).empty())
    StoreInfoCheck::ApplyLookup(request->GetText());
  else
    VE::Debug::LogWarning(ManagedStrings::Concat(StoreText("store information lookup failed: "), error));
  // The reply text has been used by now, so the request can be released before the end is
  // reported.
  request->Dispose();
  StoreInfoCheck::LookupEnded();
}
}  // namespace Game
