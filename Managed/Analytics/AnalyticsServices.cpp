// The analytics client's building blocks: the JSON-backed store, the engine information
// provider, the configuration with its defaults and the downloaded layout, the event record
// and the session header.
#include "Managed/Analytics/AnalyticsServices.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "Managed/Analytics/AnalyticsHooks.h"
#include "Managed/Analytics/AnalyticsTexts.h"
#include "Managed/Engine/AnalyticsSettings.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/ClockUtil.h"
#include "Managed/Engine/ConnectSettings.h"
#include "Managed/Engine/JsonCodec.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/SceneManager.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine::Analytics {

namespace {

AnalyticsClockFunction s_Clock = nullptr;
AnalyticsEventObserver s_EventObserver = nullptr;

using StoreDictionary = System::Collections::Generic::IDictionary<ManagedString*, ManagedObject*>;
using ObjectList = System::Collections::Generic::List<ManagedObject*>;

ManagedString* Key(const char* text) { return MakeManagedString(text); }

// Compares the UTF-16 units themselves, so case matters. Null matches only null, not the empty
// text.
bool TextsEqual(ManagedString* a, ManagedString* b) {
  if (!a || !b) return a == b;
  const size_t length = RuntimeApi::GetStringLength(a);
  return length == RuntimeApi::GetStringLength(b) &&
         std::char_traits<char16_t>::compare(RuntimeApi::GetStringChars(a), RuntimeApi::GetStringChars(b), length) == 0;
}

/// The text form of a stored value ("" for null), as the store compares values.
ManagedString* TextForm(ManagedObject* value) {
  if (!value) return RuntimeApi::EmptyString();
  if (value->m_Class == ClassOf<ManagedString>()) return static_cast<ManagedString*>(value);
  ManagedString* text = ObjectToString(value);
  return text ? text : RuntimeApi::EmptyString();
}

/// Value equality of stored values: the same kind and the same text form.
bool ValuesEqual(ManagedObject* a, ManagedObject* b) {
  // Stricter than the comparison in Set: the classes must match, so a boxed int32_t 5 and a boxed
  // int64_t 5 differ, and null equals nothing but null.
  if (!a || !b) return a == b;
  return a->m_Class == b->m_Class && TextsEqual(TextForm(a), TextForm(b));
}

/// The host of an http or https URL, lower-cased without its port; empty when the URL has
/// none, has another scheme or carries user information.
std::string UrlHost(const std::string& url, bool& https) {
  std::string lower = url;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t start;
  // rfind with position 0 tests only the start of the text, so a scheme further in does not count.
  // https keeps the caller's value when neither scheme fits.
  if (lower.rfind("https://", 0) == 0) {
    https = true;
    start = 8;
  } else if (lower.rfind("http://", 0) == 0) {
    https = false;
    start = 7;
  } else {
    return std::string();
  }
  const size_t end = lower.find_first_of("/?#", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Whatever stands before an at sign is user information and could look like the host, so such a
  // URL gives an empty host, which ApplyAnalyticsSection does not accept.
  if (authority.find('@') != std::string::npos) return std::string();
  // A bracketed IPv6 host has colons of its own, so it is cut after the closing bracket. With no
  // closing bracket, npos + 1 is 0 and the result is empty.
  if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
  // The port goes: host:8443 becomes host. With no colon, npos keeps the whole text.
  return authority.substr(0, authority.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // A host starting with 127. must also consist of digits and dots, so a domain name that merely
  // begins that way is not taken for loopback.
  if (host.rfind("127.", 0) != 0) return false;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

}  // namespace

int64_t AnalyticsNowMilliseconds() {
  if (s_Clock) return s_Clock();
  return ClockUtil::ToUnixTimeMilliseconds(System::DateTime::get_UtcNow());
}

void SetAnalyticsClock(AnalyticsClockFunction clock) { s_Clock = clock; }
void SetAnalyticsEventObserver(AnalyticsEventObserver observer) { s_EventObserver = observer; }
AnalyticsEventObserver GetAnalyticsEventObserver() { return s_EventObserver; }

// --- AnalyticsStateStore -------------------------------------------------------------------------

StoreDictionary* AnalyticsStateStore::ParseObject(ManagedString* json) {
  // A missing text, one that does not parse and one whose root is not an object all give a new
  // empty dictionary. The constructors can therefore rely on getting one, and a damaged state file
  // reads as one without keys.
  ManagedObject* value = nullptr;
  if (json && JsonCodec::TryDeserializeObject(json, value))
    if (auto* object = ManagedCast<StoreDictionary>(value)) return object;
  return reinterpret_cast<StoreDictionary*>(RuntimeApi::New<AnalyticsMembers>());
}

// Takes whole numbers of either width. One outside the 32-bit range, such as 3000000000, is
// refused instead of cut off, and out stays as it was.
bool AnalyticsStateStore::AsInt32(ManagedObject* value, int32_t& out) {
  if (!value) return false;
  if (value->m_Class == ClassOf<int32_t>()) {
    out = *UnboxedValue<int32_t>(value);
    return true;
  }
  if (value->m_Class == ClassOf<int64_t>()) {
    const int64_t wide = *UnboxedValue<int64_t>(value);
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    out = int32_t(wide);
    return true;
  }
  return false;
}

// Of the three constructors this one sets a channel and file name, which Save needs; a store made
// by the two below lives in memory.
void AnalyticsStateStore::Ctor(CloudServiceChannel* channel, ManagedString* fileName) {
  m_Channel = channel;
  m_FileName = fileName;
  m_Members = ParseObject(channel ? channel->RestoreFile(fileName) : nullptr);
}

void AnalyticsStateStore::Ctor(ManagedString* json) { m_Members = ParseObject(json); }

// The dictionary is shared, not copied: a value set on a section from GetSection shows in its
// parent too.
void AnalyticsStateStore::Ctor(StoreDictionary* members) {
  m_Members = members ? members : reinterpret_cast<StoreDictionary*>(RuntimeApi::New<AnalyticsMembers>());
}

bool AnalyticsStateStore::GetBool(ManagedString* key, bool defaultValue) {
  ManagedObject* value = nullptr;
  // A value of another class counts as missing, so a text such as true does not turn a switch on.
  if (!m_Members->TryGetValue(key, value) || !value || value->m_Class != ClassOf<bool>()) return defaultValue;
  return *UnboxedValue<bool>(value);
}

int32_t AnalyticsStateStore::GetInt(ManagedString* key, int32_t defaultValue) {
  ManagedObject* value = nullptr;
  int32_t result = 0;
  if (!m_Members->TryGetValue(key, value) || !AsInt32(value, result)) return defaultValue;
  return result;
}

// Unlike GetInt, this takes a boxed int64_t and nothing else; a value stored as int32_t gives the
// default. The client therefore stores its times and counters through BoxLong.
int64_t AnalyticsStateStore::GetLong(ManagedString* key, int64_t defaultValue) {
  ManagedObject* value = nullptr;
  if (!m_Members->TryGetValue(key, value) || !value || value->m_Class != ClassOf<int64_t>()) return defaultValue;
  return *UnboxedValue<int64_t>(value);
}

ManagedString* AnalyticsStateStore::GetText(ManagedString* key, ManagedString* defaultValue) {
  ManagedObject* value = nullptr;
  if (!m_Members->TryGetValue(key, value)) return defaultValue;
  // A key that is present with null gives null, not the default; the default is for a missing key
  // or a value that is not text.
  if (!value) return nullptr;
  return value->m_Class == ClassOf<ManagedString>() ? static_cast<ManagedString*>(value) : defaultValue;
}

AnalyticsTextList* AnalyticsStateStore::GetTextList(ManagedString* key, AnalyticsTextList* defaultValue) {
  ManagedObject* value = nullptr;
  if (!m_Members->TryGetValue(key, value)) return defaultValue;
  auto* list = ManagedCast<ObjectList>(value);
  if (!list) return defaultValue;
  auto* texts = RuntimeApi::New<AnalyticsTextList>();
  for (int32_t i = 0; i < list->get_Count(); ++i) {
    ManagedObject* element = list->get_Item(i);
    // One element that is not text rejects the whole list, so a caller gets the full list or the
    // default, not a part of it.
    if (!element || element->m_Class != ClassOf<ManagedString>()) return defaultValue;
    texts->Add(static_cast<ManagedString*>(element));
  }
  return texts;
}

ManagedArrayOf<int32_t>* AnalyticsStateStore::GetIntArray(ManagedString* key, ManagedArrayOf<int32_t>* defaultValue) {
  ManagedObject* value = nullptr;
  if (!m_Members->TryGetValue(key, value) || !value) return defaultValue;
  // A value that is already an int array comes back as the same object, without a copy; an object
  // list is converted element by element below, and one unfit element gives the default.
  if (auto* array = ManagedCast<ManagedArrayOf<int32_t>>(value)) return array;
  auto* list = ManagedCast<ObjectList>(value);
  if (!list) return defaultValue;
  auto* numbers = ManagedArrayOf<int32_t>::New(list->get_Count());
  for (int32_t i = 0; i < list->get_Count(); ++i)
    if (!AsInt32(list->get_Item(i), (*numbers)[size_t(i)])) return defaultValue;
  return numbers;
}

AnalyticsStateStore* AnalyticsStateStore::GetSection(ManagedString* key) {
  ManagedObject* value = nullptr;
  if (!m_Members->TryGetValue(key, value)) return nullptr;
  auto* members = ManagedCast<StoreDictionary>(value);
  if (!members) return nullptr;
  auto* section = static_cast<AnalyticsStateStore*>(RuntimeApi::NewObject(ClassOf<AnalyticsStateStore>()));
  section->Ctor(members);
  return section;
}

// With save, a value whose text form equals the present one is dropped, which spares the file
// write; null and the empty text count as equal here. Without save the value goes to memory at
// once and reaches the file with a later save, since Save writes the whole dictionary.
void AnalyticsStateStore::Set(ManagedString* key, ManagedObject* value, bool save) {
  ManagedObject* existing = nullptr;
  if (save && m_Members->TryGetValue(key, existing) && TextsEqual(TextForm(existing), TextForm(value))) return;
  m_Members->set_Item(key, value);
  if (save) Save();
}

void AnalyticsStateStore::Merge(AnalyticsMembers* values, bool save) {
  if (!values || values->get_Count() == 0) return;
  bool differed = false;
  values->ForEach([&](ManagedString* key, ManagedObject* value) {
    ManagedObject* existing = nullptr;
    // Entries are skipped while they equal the stored ones. After the first difference the rest
    // are set without comparing, since the file will be written anyway, once, at the end.
    if (save && !differed && m_Members->TryGetValue(key, existing) && ValuesEqual(existing, value)) return;
    m_Members->set_Item(key, value);
    differed = true;
  });
  if (save && differed) Save();
}

void AnalyticsStateStore::Save() {
  if (!m_Channel || !m_FileName) return;
  // When serializing gives no text, SaveFile is not called and the stored file is left alone.
  if (ManagedString* text = JsonCodec::SerializeObject(reinterpret_cast<ManagedObject*>(m_Members)))
    m_Channel->SaveFile(m_FileName, text);
}

// --- EngineInfoProvider --------------------------------------------------------------------------

ManagedString* EngineInfoProvider::GetAppVersion() { return Application::get_version(); }
ManagedString* EngineInfoProvider::GetBundleIdentifier() { return Application::get_bundleIdentifier(); }

ManagedString* EngineInfoProvider::GetInstallModeText() {
  const int32_t mode = Application::get_installMode();
  // Modes 1 to 5 map to the entries 0 to 4. Any other mode gives null, and SendDeviceInfo then
  // leaves the member out.
  return mode >= 1 && mode <= 5 ? MakeManagedString(Texts::kInstallModeTexts[mode - 1]) : nullptr;
}

bool EngineInfoProvider::IsWebPlayer() { return Application::get_isWebPlayer(); }
bool EngineInfoProvider::IsEditor() { return Application::get_isEditor(); }
bool EngineInfoProvider::IsAndroid() { return Application::get_platform() == 11; }
int32_t EngineInfoProvider::GetSceneCount() { return SceneManagement::SceneManager::get_sceneCountInBuildSettings(); }

int32_t EngineInfoProvider::GetFirstSceneBuildIndex() {
  // No loaded scene (the lookup raises for index 0): no build index.
  try {
    return SceneManagement::SceneManager::GetSceneAt(0).GetBuildIndex();
  } catch (const ManagedException&) {
    return -1;
  }
}

ManagedString* EngineInfoProvider::GetFirstSceneName() {
  try {
    ManagedString* name = SceneManagement::SceneManager::GetSceneAt(0).GetName();
    return name ? name : RuntimeApi::EmptyString();
  } catch (const ManagedException&) {
    return RuntimeApi::EmptyString();
  }
}

// iOS and Android have names; another platform is sent as its number, so 7 becomes the text 7. The
// configuration's platform list is compared with this same text.
ManagedString* EngineInfoProvider::PlatformName(int32_t platform) {
  if (platform == 8) return MakeManagedString(Texts::kIOSPlatformName);
  if (platform == 11) return MakeManagedString(Texts::kAndroidPlatformName);
  return MakeManagedString(std::to_string(platform));
}

ManagedString* EngineInfoProvider::GetPlatformName() { return PlatformName(Application::get_platform()); }
ManagedString* EngineInfoProvider::GetEngineVersion() { return Application::get_veltoVersion(); }
ManagedString* EngineInfoProvider::GetDeviceModel() { return SystemInfo::get_deviceModel(); }
ManagedString* EngineInfoProvider::GetDeviceUniqueIdentifier() {
  return VeltoAnalyticsManager::get_deviceUniqueIdentifier();
}
ManagedString* EngineInfoProvider::GetOperatingSystem() { return SystemInfo::get_operatingSystem(); }
ManagedString* EngineInfoProvider::GetProcessorType() { return SystemInfo::get_processorType(); }
int32_t EngineInfoProvider::GetSystemMemorySize() { return SystemInfo::get_systemMemorySize(); }
int64_t EngineInfoProvider::NewSessionId() { return Mathf::RandomNonNegativeLong(random); }

// --- AnalyticsConfig -----------------------------------------------------------------------------

void AnalyticsConfig::Ctor(EngineInfoProvider* infoProvider, ManagedString* configUrlOverride,
                           ManagedString* eventUrlOverride) {
  provider = infoProvider;
  analyticsOn = true;
  platforms = nullptr;
  const auto nonEmpty = [](ManagedString* text) { return text && RuntimeApi::GetStringLength(text) > 0; };
  // Null and empty overrides both lead to the default URL, so Start can pass null outside test
  // mode.
  eventUrl = nonEmpty(eventUrlOverride) ? eventUrlOverride : MakeManagedString(Texts::kDefaultEventUrl);
  configUrl = nonEmpty(configUrlOverride) ? configUrlOverride : MakeManagedString(Texts::kDefaultConfigUrl);
  eventsPerRequest = 30;
  flushInterval = 300;
  eventsPerBlock = 300;
  sessionExpiry = 2592000;
  continuousRequestLimit = 20;
  continuousRequestPause = 60;
  // In milliseconds, as the client compares it with clock differences: 30 minutes. The
  // configuration gives it in seconds.
  sessionTimeout = 1800000;
  retryIntervals = ManagedArrayOf<int32_t>::New(6);
  for (size_t i = 0; i < 6; ++i) (*retryIntervals)[i] = kDefaultRetryIntervals[i];
  projectIdLimit = 100;
  userIdLimit = 100;
  currencyLimit = 20;
  productIdLimit = 100;
  eventNameLimit = 100;
  customEventsPerHour = 100;
  parameterCountLimit = 10;
  parameterCharacterLimit = 500;
}

// Changes what the JSON names and keeps nearly all the rest, starting from the present values and
// not from the defaults. The result tells that there was text, not that a section was found.
bool AnalyticsConfig::ApplyJson(ManagedString* json) {
  if (!json || RuntimeApi::GetStringLength(json) == 0) return false;
  auto* root = static_cast<AnalyticsStateStore*>(RuntimeApi::NewObject(ClassOf<AnalyticsStateStore>()));
  root->Ctor(json);
  if (AnalyticsStateStore* section = root->GetSection(Key(Texts::kAnalyticsSectionKey))) ApplyAnalyticsSection(section);
  return true;
}

void AnalyticsConfig::ApplyAnalyticsSection(AnalyticsStateStore* section) {
  analyticsOn = section->GetBool(Key(Texts::kAnalyticsOnKey), analyticsOn);
  // A configuration may move the events only to https on the configured host (or, in test
  // mode, to a loopback peer), never elsewhere.
  if (ManagedString* url = section->GetText(Key(Texts::kEventUrlKey), nullptr)) {
    bool https = false, currentHttps = false;
    const std::string host = UrlHost(RuntimeApi::StringToUTF8(url), https);
    const std::string configured = UrlHost(eventUrl ? RuntimeApi::StringToUTF8(eventUrl) : std::string(), currentHttps);
    // UrlHost has removed ports, and paths are not compared, so the URL may change both on the
    // same host. An empty host does not match, even when both are empty.
    const bool sameHost = https && !host.empty() && host == configured;
    const bool loopback = Connect::VeltoAnalyticsSettings::get_testMode() && IsLoopbackHost(host);
    if (sameHost || loopback) eventUrl = url;
  }
  // Unlike the other values, a missing list clears the earlier one, and no list or an empty one
  // means no restriction.
  platforms = section->GetTextList(Key(Texts::kPlatformListKey), nullptr);
  if (platforms && platforms->get_Count() > 0 && analyticsOn) {
    ManagedString* name = provider ? provider->GetPlatformName() : nullptr;
    bool listed = false;
    for (int32_t i = 0; i < platforms->get_Count() && !listed; ++i) listed = TextsEqual(platforms->get_Item(i), name);
    // The list can turn analytics off but not on: a list with just the iOS name gives false on
    // Android, and the test is skipped when analytics is already off.
    analyticsOn = listed;
  }
  if (AnalyticsStateStore* limits = section->GetSection(Key(Texts::kLimitsSectionKey))) {
    // Passing the present value as the default keeps a limit whose key is missing or not a whole
    // number.
    projectIdLimit = limits->GetInt(Key(Texts::kProjectIdLimitKey), projectIdLimit);
    userIdLimit = limits->GetInt(Key(Texts::kUserIdLimitKey), userIdLimit);
    currencyLimit = limits->GetInt(Key(Texts::kCurrencyLimitKey), currencyLimit);
    productIdLimit = limits->GetInt(Key(Texts::kProductIdLimitKey), productIdLimit);
    eventNameLimit = limits->GetInt(Key(Texts::kEventNameLimitKey), eventNameLimit);
  }
  if (AnalyticsStateStore* session = section->GetSection(Key(Texts::kSessionSectionKey))) {
    // Seconds are widened before the multiplication so that it cannot overflow. 1800 gives 1800000
    // ms; 3000000 would give 3000000000, which does not fit 32 bits, so the old timeout stays. 0
    // stands for a missing key.
    const int64_t seconds = session->GetInt(Key(Texts::kSessionTimeoutKey), 0);
    if (seconds != 0 && seconds * 1000 >= INT32_MIN && seconds * 1000 <= INT32_MAX)
      sessionTimeout = int32_t(seconds * 1000);
    // A list replaces the intervals only when every element is a whole number of seconds.
    if (ManagedArrayOf<int32_t>* intervals = session->GetIntArray(Key(Texts::kRetryIntervalsKey), nullptr)) {
      // An empty list is refused, and so is one like 5, 0, 10, because of its 0.
      bool usable = intervals->Length() > 0;
      for (size_t i = 0; i < size_t(intervals->Length()); ++i) usable = usable && (*intervals)[i] >= 1;
      if (usable) retryIntervals = intervals;
    }
    if (AnalyticsStateStore* dispatch = session->GetSection(Key(Texts::kDispatchSectionKey))) {
      eventsPerBlock = dispatch->GetInt(Key(Texts::kEventsPerBlockKey), eventsPerBlock);
      eventsPerRequest = dispatch->GetInt(Key(Texts::kEventsPerRequestKey), eventsPerRequest);
      sessionExpiry = dispatch->GetInt(Key(Texts::kSessionExpiryKey), sessionExpiry);
      continuousRequestLimit = dispatch->GetInt(Key(Texts::kContinuousLimitKey), continuousRequestLimit);
      continuousRequestPause = dispatch->GetInt(Key(Texts::kContinuousPauseKey), continuousRequestPause);
      flushInterval = dispatch->GetInt(Key(Texts::kFlushIntervalKey), flushInterval);
    }
  }
  if (AnalyticsStateStore* events = section->GetSection(Key(Texts::kEventsSectionKey)))
    if (AnalyticsStateStore* custom = events->GetSection(Key(Texts::kCustomSectionKey))) {
      // AllowCustomEvent and CustomEvent read these at each call, so a reloaded configuration
      // applies from the next event on.
      customEventsPerHour = custom->GetInt(Key(Texts::kCustomPerHourKey), customEventsPerHour);
      parameterCountLimit = custom->GetInt(Key(Texts::kParameterCountKey), parameterCountLimit);
      parameterCharacterLimit = custom->GetInt(Key(Texts::kParameterCharactersKey), parameterCharacterLimit);
    }
}

// --- AnalyticsEventRecord and SessionHeader ------------------------------------------------------

void AnalyticsEventRecord::Ctor(ManagedString* typeName, Cloud::Service::CloudEventFlags eventFlags,
                                int64_t timestamp) {
  // Type and time are set first, for each record; the client adds the rest with SetMember before
  // QueueEventRecord.
  members = RuntimeApi::New<AnalyticsMembers>();
  flags = eventFlags;
  members->set_Item(Key(Texts::kEventTypeKey), typeName);
  members->set_Item(Key(Texts::kTimestampKey), RuntimeApi::Box(ClassOf<int64_t>(), &timestamp));
}

ManagedString* AnalyticsEventRecord::ToJson() { return JsonCodec::SerializeObject(members); }

// Builds the text from the fields as they are at the call, so a new sessionId shows only in text
// made after it was set.
ManagedString* SessionHeader::ToJson() {
  auto* object = RuntimeApi::New<AnalyticsMembers>();
  object->set_Item(Key(Texts::kProjectIdKey), projectId);
  object->set_Item(Key(Texts::kUserIdKey), userId);
  object->set_Item(Key(Texts::kSessionIdKey), RuntimeApi::Box(ClassOf<int64_t>(), &sessionId));
  object->set_Item(Key(Texts::kPlatformKey), platformName);
  object->set_Item(Key(Texts::kClientVersionKey), clientVersion);
  return JsonCodec::SerializeObject(object);
}

}  // namespace VeltoEngine::Analytics
