/*
 * Fetches a JSON configuration record over https and serves its values from PlayerPrefs. A fetch
 * runs from Fetch or WhenDone through StartFetch and FetchRoutineBody to CompleteFetch, which
 * hands the reply to RemoteConfigStore::ApplyRecord before it calls anyone back. ApplyRecord keeps
 * the whole record for the typed lookups by key and copies known members to keys of their own for
 * the named getters. CachedText is a separate path: it returns a stored text at once and starts a
 * download that may replace it for later calls. Fetching needs a RemoteConfigFetcher component to
 * run its coroutines, while the store's lookups work without one.
 */
#include "Game/Services/RemoteConfig.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/ImagePopup.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
#include "Platform/ManagedRuntime/Corlib/Cryptography.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
namespace record = game_content::remote_config::record;
namespace defaults = game_content::remote_config::defaults;
namespace service = game_content::remote_config::service;
namespace prefs = game_content::preferences;

// Replies beyond this are not a configuration record this game writes: refused whole.
constexpr size_t kRemoteRecordLimit = 64 * 1024;
// Values of fetchState. With a value other than these three, WhenDone neither keeps nor calls its
// callbacks.
constexpr int32_t kRemoteRunning = 1;
constexpr int32_t kRemoteSucceeded = 2;
constexpr int32_t kRemoteFailed = 3;

std::string RemoteUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
// The text passes as a C string, so it ends at the first zero byte.
ManagedString* RemoteText(const std::string& text) { return MakeManagedString(text.c_str()); }

// Fills the "{}" placeholders of a format in order.
std::string FillFormat(std::string format, std::initializer_list<std::string> values) {
  // The search goes on behind each inserted value, so braces inside a value are not filled in
  // turn. The format "{}?id={}" with "a{}" and "7" gives "a{}?id=7": after the first value the
  // search resumes at 3, behind "a{}". Values left over are dropped, and placeholders left over
  // stay in the text.
  size_t at = 0;
  for (const std::string& value : values) {
    at = format.find("{}", at);
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
    at += value.size();
  }
  return format;
}

bool IsHttpsAddress(const std::string& address) { return address.rfind("https://", 0) == 0; }

// The configuration service: a test's address, else the settings asset's, else the built-in one.
std::string ServiceAddress() {
  // The first address that is not empty wins. A missing settings object counts the same as an
  // empty address in it.
  if (!RemoteConfigFetcher::s_ServiceAddress.empty()) return RemoteConfigFetcher::s_ServiceAddress;
  GameSettings* settings = GameSettings::GetInstance();
  const std::string configured = VE::Present(settings) ? RemoteUtf8(settings->remoteConfigAddress) : std::string();
  return configured.empty() ? std::string(service::kAddress) : configured;
}

// The record as a JSON object; none (logged) for a text that is too long or not an object.
bool ParseRecord(const std::string& text, nlohmann::json& out) {
  // An empty text is the normal state before a first record arrives, so it is refused without a
  // warning.
  if (text.empty()) return false;
  // The limit counts UTF-8 bytes: 65536 still pass, 65537 do not.
  if (text.size() > kRemoteRecordLimit) {
    VE::Debug::LogWarning(
        RemoteText("remote configuration: record of " + std::to_string(text.size()) + " bytes refused"));
    return false;
  }
  // With exceptions switched off, a syntax error gives a discarded value, which the next test
  // catches. A valid array or a bare number is refused there too, since the lookups search by
  // member name.
  out = nlohmann::json::parse(text, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    VE::Debug::LogWarning(RemoteText("remote configuration: unreadable record refused"));
    return false;
  }
  return true;
}

void StoreText(const char* key, const std::string& value) {
  VE::PlayerPrefs::SetString(RemoteText(key), RemoteText(value));
}
// The fallback applies while the key is absent; a text stored as empty is returned as empty.
std::string StoredText(const char* key, const char* fallback) {
  return RemoteUtf8(VE::PlayerPrefs::GetString(RemoteText(key), RemoteText(fallback)));
}

// The stored record, parsed once per change of its text: the typed lookups read it often (at
// start-up and on screens) and it changes only with a fetch.
const nlohmann::json* StoredRecord() {
  // The last text seen, with its parsed form and whether it could be read.
  struct Parsed {
    std::string text;
    nlohmann::json record;
    bool readable = false;
  };
  static Parsed* parsed = new Parsed;
  std::string text = StoredText(prefs::kRemoteRecord, "");
  // An unreadable text is remembered as well, so its warning appears once per change and not at
  // each lookup.
  if (text != parsed->text || text.empty()) {
    parsed->readable = ParseRecord(text, parsed->record);
    parsed->text = std::move(text);
  }
  // The pointer leads into the shared cache, and the next call that finds another text overwrites
  // what it points to. Use it at once and don't keep it.
  return parsed->readable ? &parsed->record : nullptr;
}
}  // namespace

// --- the fetcher ---------------------------------------------------------------------------------

RemoteConfigFetcher* RemoteConfigFetcher::GetInstance() {
  // Unlike NativeReplyReceiver, this creates no component: callers must expect null when none is
  // found.
  if (VE::Object::ImplicitToBool(instance)) return instance;
  instance = VE::Object::FindObjectOfTypeGeneric<RemoteConfigFetcher>();
  return VE::Object::ImplicitToBool(instance) ? instance : nullptr;
}

void RemoteConfigFetcher::Fetch(ManagedString* serverIdValue, ManagedString* channelValue, ManagedString* versionValue,
                                System::Action* done) {
  instance = this;
  // The values are kept in fields because WhenDone may start the fetch again later, without
  // getting them anew.
  serverId = serverIdValue;
  channel = channelValue;
  version = versionValue;
  VE::SystemLanguage typed = VE::SystemLanguage(VE::Application::get_systemLanguage());
  // Boxing the enum lets ToString give the language as a name, such as "English", instead of a
  // number.
  language = RuntimeApi::Box(ClassOf<VE::SystemLanguage>(), &typed)->ToString();
  onDone = done;
  StartFetch();
}

void RemoteConfigFetcher::WhenDone(System::Action* success, System::Action* failure) {
  // What happens depends on how far the fetch is. While it runs, the callbacks wait for
  // CompleteFetch; after success the first one is called at once; after a failure they are kept
  // and a new fetch begins. There is room for one pair, so the latest caller's pair is the one
  // kept.
  switch (fetchState) {
    case kRemoteRunning:
      onSuccess = success;
      onFailure = failure;
      break;
    case kRemoteSucceeded:
      if (success) success->Invoke();
      break;
    case kRemoteFailed:
      onSuccess = success;
      onFailure = failure;
      StartFetch();
      break;
    default: break;
  }
}

void RemoteConfigFetcher::StartFetch() {
  // Without a server id no coroutine starts, fetchState stays as it was and no callback is called.
  if (RemoteUtf8(serverId).empty()) {
    VE::Debug::LogWarning(RemoteText("remote configuration: no server id, nothing fetched"));
    return;
  }
  StartCoroutineEnumerator(FetchRoutine());
}

ManagedString* RemoteConfigFetcher::RequestAddress() {
  const std::string address = ServiceAddress();
  // A null value becomes empty text but still takes its place, so the values after it don't slip
  // into the wrong placeholder.
  auto escaped = [](ManagedString* value) {
    return RemoteUtf8(VE::WWW::EscapeUrlUtf8(value ? value : RemoteText("")));
  };
  // The order of the values must match the placeholders of the format. The service address goes in
  // unescaped because it is the start of the URL; the others are escaped so that a character such
  // as "&" can't split the query.
  return RemoteText(FillFormat(service::kQueryFormat,
                               {address, escaped(serverId), escaped(channel), escaped(version), escaped(language)}));
}

CoroutineBody RemoteConfigFetcher::FetchRoutineBody() {
  // Set before the download is awaited, so that a WhenDone call in the meantime waits for this
  // fetch.
  fetchState = kRemoteRunning;
  ManagedString* address = RequestAddress();
  VE::Debug::Log(ManagedStrings::Concat(RemoteText("remote configuration: "), address));
  // The finished address is tested, whichever source it came from. A refusal goes through
  // CompleteFetch like a network error, so the state becomes failed and onFailure is called.
  if (!IsHttpsAddress(RemoteUtf8(address))) {
    CompleteFetch(RemoteText("refused: the configuration service is reached over https only"), nullptr);
    co_return;
  }
  auto* request = RuntimeApi::New<VE::WWW>(address);
  // The routine is suspended here until the request is done; the error and the text are read only
  // after that.
  co_yield request;
  ManagedString* error = request->get_error();
  // The text is read only when there is no error, and before the request is disposed.
  CompleteFetch(error, RemoteUtf8(error).empty() ? request->GetText() : nullptr);
  request->Dispose();
}

void RemoteConfigFetcher::CompleteFetch(ManagedString* error, ManagedString* response) {
  // Null and empty both mean "no error".
  if (RemoteUtf8(error).empty()) {
    fetchState = kRemoteSucceeded;
    VE::Debug::Log(
        ManagedStrings::Concat(RemoteText("remote configuration received: "), response ? response : RemoteText("")));
    // The record is applied before the callbacks run, so they already read the new values. Success
    // refers to the transfer: a reply that ApplyRecord refuses still ends here as succeeded.
    RemoteConfigStore::ApplyRecord(response);
    if (onSuccess) onSuccess->Invoke();
    if (onDone) onDone->Invoke();
    return;
  }
  fetchState = kRemoteFailed;
  VE::Debug::LogWarning(ManagedStrings::Concat(RemoteText("remote configuration failed: "), error));
  // The failure path calls onFailure alone; onDone belongs to success.
  if (onFailure) onFailure->Invoke();
}

ManagedString* RemoteConfigFetcher::CachedText(ManagedString* key) {
  // The text is read before the download starts, so the caller gets the stored version and a newer
  // one shows at a later call. Without a fetcher there is just no refresh.
  ManagedString* stored = VE::PlayerPrefs::GetStringOrEmpty(key);
  RemoteConfigFetcher* fetcher = GetInstance();
  if (fetcher) fetcher->StartCoroutineEnumerator(fetcher->CachedDownload(key));
  return stored;
}

CoroutineBody RemoteConfigFetcher::CachedDownloadBody(ManagedString* key) {
  const std::string stored = RemoteUtf8(VE::PlayerPrefs::GetStringOrEmpty(key));
  std::string digest;
  // With nothing stored, the digest stays empty and the request carries an empty value in its
  // place.
  if (!stored.empty()) {
    auto* bytes = ManagedArrayOf<uint8_t>::New(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) bytes->Data()[i] = uint8_t(stored[i]);
    ManagedArrayOf<uint8_t>* hash = System::Security::Cryptography::SHA1::Create()->ComputeHash(bytes);
    // Two hex digits and the closing zero. The padding matters: byte 10 must give "0a", since a
    // bare "a" would shorten the digest, which has 40 digits for the 20 bytes of SHA-1.
    char hex[3];
    for (size_t i = 0; i < hash->GetLength(); ++i) {
      std::snprintf(hex, sizeof hex, "%02x", hash->Data()[i]);
      digest += hex;
    }
  }
  const std::string address = ServiceAddress();
  const std::string url =
      FillFormat(service::kDownloadFormat, {address, RemoteUtf8(VE::WWW::EscapeUrlUtf8(key)), digest});
  if (!IsHttpsAddress(url)) {
    VE::Debug::LogWarning(RemoteText("cached download refused: https only"));
    co_return;
  }
  auto* request = RuntimeApi::New<VE::WWW>(RemoteText(url));
  co_yield request;
  ManagedString* error = request->get_error();
  // The error is logged but not thrown. An empty reply without an error also leaves the stored
  // text alone, because the byte count must be above zero.
  if (!RemoteUtf8(error).empty()) VE::Debug::LogWarning(error);
  // A failed download keeps the stored text: only a good reply replaces it.
  if (RemoteUtf8(error).empty() && request->get_bytesDownloaded() > 0)
    VE::PlayerPrefs::SetString(key, request->GetText());
  request->Dispose();
}

// --- the store -----------------------------------------------------------------------------------

void RemoteConfigStore::ApplyRecord(ManagedString* text) {
  const std::string recordText = RemoteUtf8(text);
  nlohmann::json parsed;
  // Parsing comes before the first write, so a refused reply leaves the previous record and its
  // copies in place.
  if (!ParseRecord(recordText, parsed)) return;
  StoreText(prefs::kRemoteRecord, recordText);
  // Gives true only for a member that is present and a text; otherwise the caller stores nothing
  // and the earlier value of that key stays. An absent member is normal and passes silently, one
  // of another type is logged.
  auto text_of = [&parsed](const char* key, std::string& out) {
    const auto found = parsed.find(key);
    if (found == parsed.end()) return false;
    if (!found->is_string()) {
      VE::Debug::LogWarning(RemoteText(std::string("remote configuration: ") + key + " is not a text, skipped"));
      return false;
    }
    out = found->get<std::string>();
    return true;
  };
  std::string value;
  if (text_of(record::kVersion, value)) StoreText(prefs::kRemoteLatestVersion, value);
  if (text_of(record::kNotice, value)) StoreText(prefs::kRemoteNotice, value);
  if (text_of(record::kShare, value) && value != defaults::kShare) StoreText(prefs::kRemoteShare, value);
  if (const auto flags = parsed.find(record::kFlags); flags != parsed.end()) {
    // The flags are a bit pattern, so the casts keep the low 32 bits: 4294967295 is stored as -1,
    // with all bits set. A number with a fraction, such as 1.5, is not an integer and is skipped.
    if (flags->is_number_integer())
      VE::PlayerPrefs::SetInt(RemoteText(prefs::kRemoteFlags), int32_t(uint32_t(uint64_t(flags->get<int64_t>()))));
    else
      VE::Debug::LogWarning(
          RemoteText(std::string("remote configuration: ") + record::kFlags + " is not an integer, skipped"));
  }
  if (text_of(record::kSupport, value)) StoreText(prefs::kRemoteSupport, value);
  // Both forms reach ImagePopup as JSON text, since an object is written out again with dump. A
  // promotion of another type is ignored.
  if (const auto promo = parsed.find(record::kPromotion); promo != parsed.end()) {
    // The service may send the promotion as a JSON text or as the object itself.
    if (promo->is_string())
      ImagePopup::Schedule(RemoteText(promo->get<std::string>()));
    else if (promo->is_object())
      ImagePopup::Schedule(RemoteText(promo->dump()));
  }
  if (text_of(record::kUpdateAddress, value)) StoreText(prefs::kRemoteUpdateAddress, value);
  if (text_of(record::kSpecialAddress, value)) StoreText(prefs::kRemoteSpecialAddress, value);
}

ManagedString* RemoteConfigStore::GetString(ManagedString* key, ManagedString* defaultValue) {
  const nlohmann::json* parsed = StoredRecord();
  if (!parsed) return defaultValue;
  const auto found = parsed->find(RemoteUtf8(key));
  if (found == parsed->end()) return defaultValue;
  // An absent key gives the default, but a member that is no text gives null: a stored 5 does not
  // come back as "5".
  return found->is_string() ? RemoteText(found->get<std::string>()) : nullptr;
}

int32_t RemoteConfigStore::GetInt(ManagedString* key, int32_t defaultValue) {
  const nlohmann::json* parsed = StoredRecord();
  if (!parsed) return defaultValue;
  const auto found = parsed->find(RemoteUtf8(key));
  if (found == parsed->end()) return defaultValue;
  // Numbers are read in the invariant form whatever the device's culture.
  if (found->is_number_integer()) return int32_t(found->get<int64_t>());
  // The default stands for "no record" or "no such key". A member that is there but can't be used
  // gives 0 instead.
  if (!found->is_string()) return 0;
  const std::string text = found->get<std::string>();
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
  // otherwise spoil a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be one number in the 32-bit range. "12" gives 12; "12a" stops at the "a"
  // and gives 0; "3000000000" fits a long long but not an int32_t and gives 0 as well.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    VE::Debug::LogWarning(RemoteText("remote configuration: " + RemoteUtf8(key) + " is not an integer: " + text));
    return 0;
  }
  return int32_t(value);
}

float RemoteConfigStore::GetFloat(ManagedString* key, float defaultValue) {
  const nlohmann::json* parsed = StoredRecord();
  if (!parsed) return defaultValue;
  const auto found = parsed->find(RemoteUtf8(key));
  if (found == parsed->end()) return defaultValue;
  // Whole numbers are accepted too, so a member 2 reads as 2.0.
  if (found->is_number()) return found->get<float>();
  if (!found->is_string()) return 0.0f;
  const std::string text = found->get<std::string>();
  // The invariant form: a point as the decimal separator, whatever the locale.
  nlohmann::json number = nlohmann::json::parse(text, nullptr, false);
  // The text must follow JSON's number syntax: "1.5" is read, while "1,5" and ".5" are refused and
  // give 0.
  if (text.empty() || number.is_discarded() || !number.is_number()) {
    VE::Debug::LogWarning(RemoteText("remote configuration: " + RemoteUtf8(key) + " is not a number: " + text));
    return 0.0f;
  }
  return number.get<float>();
}

// This and the getters below read the copies made by ApplyRecord, not the record itself, so they
// don't depend on its being readable now.
ManagedString* RemoteConfigStore::GetLatestVersion() {
  return RemoteText(StoredText(prefs::kRemoteLatestVersion, defaults::kLatestVersion));
}
ManagedString* RemoteConfigStore::GetNoticeText() { return RemoteText(StoredText(prefs::kRemoteNotice, "")); }
ManagedString* RemoteConfigStore::GetShareText() {
  return RemoteText(StoredText(prefs::kRemoteShare, defaults::kShare));
}
// With no flags stored, the result is 0, so no bit is set.
int32_t RemoteConfigStore::GetFlags() { return VE::PlayerPrefs::GetInt(RemoteText(prefs::kRemoteFlags), 0); }
ManagedString* RemoteConfigStore::GetSupportText() {
  return RemoteText(StoredText(prefs::kRemoteSupport, defaults::kSupport));
}
ManagedString* RemoteConfigStore::GetUpdateUrl() { return RemoteText(StoredText(prefs::kRemoteUpdateAddress, "")); }
ManagedString* RemoteConfigStore::GetSpecialUpdateUrl() {
  return RemoteText(StoredText(prefs::kRemoteSpecialAddress, ""));
}

}  // namespace Game
