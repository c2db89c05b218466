// The analytics client: start-up, custom events and transactions, sessions across pauses, the
// device and user information, the configuration download and the dispatcher's start; the
// relay component and the facade.
//
// Sections: Helpers; Start-up, events and dispatch; Configuration; Sessions; Device and user
// information; Unsupported platforms; Relay; Facade.
#include "Managed/Analytics/AnalyticsClient.h"

#include <cstdint>
#include <random>
#include <string>

#include "Managed/Analytics/AnalyticsHooks.h"
#include "Managed/Analytics/AnalyticsTexts.h"
#include "Managed/Engine/AnalyticsSettings.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/ConnectSettings.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace VeltoEngine::Analytics {

// --- Helpers -------------------------------------------------------------------------------------

namespace {

using Flags = Cloud::Service::CloudEventFlags;

ManagedString* Text(const char* text) { return MakeManagedString(text); }
bool IsEmpty(ManagedString* text) { return !text || RuntimeApi::GetStringLength(text) == 0; }
int32_t Length(ManagedString* text) { return text ? int32_t(RuntimeApi::GetStringLength(text)) : 0; }

bool SameText(ManagedString* a, ManagedString* b) {
  if (!a || !b) return a == b;
  return RuntimeApi::StringToUTF8(a) == RuntimeApi::StringToUTF8(b);
}

// The width of the box matters: the store's GetLong takes nothing but a boxed int64_t, so values
// read back that way must go in through BoxLong.
ManagedObject* BoxLong(int64_t value) { return RuntimeApi::Box(ClassOf<int64_t>(), &value); }
ManagedObject* BoxInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
ManagedObject* BoxBool(bool value) { return RuntimeApi::Box(ClassOf<bool>(), &value); }

/// A custom-event parameter value must be exactly one of the plain value types.
bool IsPlainParameterValue(ManagedObject* value) {
  // The exact class is compared, so an enum, which has a class of its own, is refused even though
  // it holds a number. The value must not be null; CustomEvent skips nulls before calling.
  ManagedClass* klass = value->m_Class;
  return klass == ClassOf<ManagedString>() || klass == ClassOf<char16_t>() || klass == ClassOf<bool>() ||
         klass == ClassOf<int8_t>() || klass == ClassOf<uint8_t>() || klass == ClassOf<int16_t>() ||
         klass == ClassOf<uint16_t>() || klass == ClassOf<int32_t>() || klass == ClassOf<uint32_t>() ||
         klass == ClassOf<int64_t>() || klass == ClassOf<uint64_t>() || klass == ClassOf<float>() ||
         klass == ClassOf<double>();
}

/// A random version-4 UUID in its 36-character lower-case form.
std::string NewUuidText() {
  std::random_device source;
  uint8_t bytes[16];
  for (size_t i = 0; i < 16; i += 4) {
    const uint32_t word = source();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
  }
  // The high half of byte 6 holds the version: 0xB7 becomes 0x07 and then 0x47, so the third group
  // starts with 4.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 must be 10 for the standard variant: 0xC5 becomes 0x05 and then
  // 0x85, so the fourth group starts with 8, 9, a or b.
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

ManagedString* ClientVersion() {
  ManagedString* engine = Application::get_veltoVersion();
  return MakeManagedString(std::string(Texts::kClientVersionPrefix) + (engine ? RuntimeApi::StringToUTF8(engine) : ""));
}

constexpr int64_t kCustomEventWindow = 3600000;

}  // namespace

// --- Start-up, events and dispatch ---------------------------------------------------------------

ManagedString* AnalyticsClient::GetServiceFolderName() {
  return channel ? channel->GetServiceFolderName() : Text(Texts::kNoClientFolderName);
}

// Brings the client up in a fixed order: channel, store, user id, configuration, header,
// configuration request, then the session. runState is 0 when stopped, 1 when running and 2 when
// paused. It stays unchanged when the start is refused, so the caller may try again with another
// project id.
AnalyticsStatus AnalyticsClient::StartUp(ManagedString* newProjectId, CloudServiceChannel* newChannel,
                                         ManagedString* configUrl, ManagedString* eventUrl) {
  if (IsEmpty(newProjectId)) return AnalyticsStatus::InvalidData;
  if (runState == 1) return AnalyticsStatus::Ok;
  // The first start's channel, state, configuration and header are kept.
  if (!channel) channel = newChannel;
  projectId = newProjectId;
  // The store made next reads its file through the channel, so the channel is initialized first.
  channel->Initialize(projectId);
  if (!state) {
    state = RuntimeApi::New<AnalyticsStateStore>(channel, Text(Texts::kStateFileName));
  }
  // The user id is made once and saved at once, so later starts on the same stored state report
  // the same user.
  userId = state->GetText(Text(Texts::kUserIdKey), nullptr);
  if (IsEmpty(userId)) {
    userId = MakeManagedString(NewUuidText());
    state->Set(Text(Texts::kUserIdKey), userId, true);
  }
  if (IsEmpty(userId)) return AnalyticsStatus::InvalidData;
  if (!config) config = RuntimeApi::New<AnalyticsConfig>(provider, configUrl, eventUrl);
  if (!header) header = RuntimeApi::New<SessionHeader>(projectId, userId, ClientVersion(), provider->GetPlatformName());
  // A start refused for its project id made the header: this start's identity replaces it.
  header->projectId = projectId;
  header->userId = userId;
  // The stored configuration is applied first, since the limit check and the session below read
  // it; the download is for later use and reports to StartDispatch.
  ReloadConfig();
  RequestConfig();
  // Checked only now because the stored configuration may have changed the limit, which is 100
  // characters by default.
  if (Length(projectId) > config->projectIdLimit) return AnalyticsStatus::SizeLimitReached;
  // Set before the session starts, as OnLevelLoaded returns at once while runState is 0. With
  // analytics off the start still counts as done, and valid calls for events and user data answer
  // AnalyticsDisabled.
  runState = 1;
  if (!config->analyticsOn) return AnalyticsStatus::Ok;
  lastActiveTime = state->GetLong(Text(Texts::kLastActiveTimeKey), 0);
  const int64_t now = AnalyticsNowMilliseconds();
  // A stored time of 0 means no earlier run. With the default timeout of 1800000 ms, a restart
  // after 10 minutes goes on with the old session and one after 40 minutes opens a new one.
  StartSession(lastActiveTime == 0 || now - lastActiveTime > config->sessionTimeout);
  OnLevelLoaded(provider->GetFirstSceneBuildIndex());
  return AnalyticsStatus::Ok;
}

// The one way from a record to the channel: the members are turned into text here, so what is set
// on the record afterwards is not sent. The flags travel beside the text, not in it.
void AnalyticsClient::QueueEventRecord(AnalyticsEventRecord* record) {
  ManagedString* json = record->ToJson();
  if (AnalyticsEventObserver observer = GetAnalyticsEventObserver()) observer(json, int32_t(record->flags));
  channel->QueueEvent(json, record->flags);
}

// Counts custom events in a window that opens with its first event and lasts an hour, rather than
// in clock hours. With a limit of 100, the first event sets the count to 1, the hundredth raises
// it to 100 and the next is refused until the hour is over. A refused event changes nothing.
bool AnalyticsClient::AllowCustomEvent(int64_t now) {
  ManagedString* startKey = Text(Texts::kCustomWindowStartKey);
  ManagedString* countKey = Text(Texts::kCustomWindowCountKey);
  // With no stored start the default lies a full window back, so the first event takes the branch
  // that opens a window.
  const int64_t windowStart = state->GetLong(startKey, now - kCustomEventWindow);
  int64_t count = state->GetLong(countKey, 0);
  if (now - windowStart >= kCustomEventWindow) {
    state->Set(startKey, BoxLong(now), false);
    count = 1;
  } else if (count >= config->customEventsPerHour) {
    return false;
  } else {
    ++count;
  }
  // Neither value is written to the file now, which spares a file write per event; both reach the
  // file with the next call that saves.
  state->Set(countKey, BoxLong(count), false);
  return true;
}

// Queues without checks or counting. OnLevelLoaded calls it directly, so level events do not use
// up the hourly allowance that CustomEvent guards.
void AnalyticsClient::QueueCustomEvent(ManagedString* name, AnalyticsMembers* parameters) {
  auto* record =
      RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kCustomEventType), Flags::None, AnalyticsNowMilliseconds());
  record->SetMember(Text(Texts::kCustomEventNameKey), name);
  if (parameters) record->SetMember(Text(Texts::kCustomEventParametersKey), parameters);
  QueueEventRecord(record);
}

// The checks that only read come first, and AllowCustomEvent comes last because it counts the
// event: one refused for its name, size or values costs no allowance.
AnalyticsStatus AnalyticsClient::CustomEvent(ManagedString* eventName, AnalyticsMembers* parameters) {
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (IsEmpty(eventName)) return AnalyticsStatus::InvalidData;
  if (Length(eventName) > config->eventNameLimit) return AnalyticsStatus::SizeLimitReached;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  if (parameters) {
    if (parameters->get_Count() > config->parameterCountLimit) return AnalyticsStatus::TooManyParameters;
    // Keys and the text forms of values count together: the key score with the value 1200 adds 5 +
    // 4 = 9. A null value adds just its key.
    int64_t characters = 0;
    bool plain = true;
    parameters->ForEach([&](ManagedString* key, ManagedObject* value) {
      if (!plain) return;
      characters += Length(key);
      if (!value) return;
      if (!IsPlainParameterValue(value)) {
        plain = false;
        return;
      }
      characters += Length(ObjectToString(value));
    });
    if (!plain) return AnalyticsStatus::InvalidData;
    if (characters > config->parameterCharacterLimit) return AnalyticsStatus::SizeLimitReached;
  }
  if (!AllowCustomEvent(AnalyticsNowMilliseconds())) return AnalyticsStatus::TooManyRequests;
  QueueCustomEvent(eventName, parameters);
  return AnalyticsStatus::Ok;
}

AnalyticsStatus AnalyticsClient::Transaction(ManagedString* productId, double amount, ManagedString* currency,
                                             ManagedString* receipt, ManagedString* signature) {
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (IsEmpty(productId) || IsEmpty(currency)) return AnalyticsStatus::InvalidData;
  if (Length(productId) > config->productIdLimit || Length(currency) > config->currencyLimit)
    return AnalyticsStatus::SizeLimitReached;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  ManagedString* numberKey = Text(Texts::kTransactionNumberKey);
  // Numbers start at 1. The new number is stored before the record is built, so the next
  // transaction cannot get the same one.
  const int64_t number = state->GetLong(numberKey, 0) + 1;
  state->Set(numberKey, BoxLong(number), true);
  auto* record = RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kTransactionType), Flags::HighPriority,
                                                       AnalyticsNowMilliseconds());
  if (receipt || signature) {
    auto* extra = RuntimeApi::New<AnalyticsMembers>();
    if (receipt) extra->set_Item(Text(Texts::kFirstExtraKey), receipt);
    if (signature) extra->set_Item(Text(Texts::kSecondExtraKey), signature);
    record->SetMember(Text(Texts::kTransactionExtraKey), extra);
  }
  record->SetMember(Text(Texts::kProductIdKey), productId);
  record->SetMember(Text(Texts::kAmountKey), RuntimeApi::Box(ClassOf<double>(), &amount));
  record->SetMember(Text(Texts::kCurrencyKey), currency);
  record->SetMember(numberKey, BoxLong(number));
  QueueEventRecord(record);
  return AnalyticsStatus::Ok;
}

// Hands the channel the header as text, so project, user and session ids must be set before the
// call; a later change of the header needs another call.
void AnalyticsClient::StartEventHandler() {
  channel->StartEventHandler(header->ToJson(), config->eventsPerBlock, config->flushInterval);
}

void AnalyticsClient::StartDispatcher() {
  auto* headers = RuntimeApi::New<AnalyticsHeaders>();
  if (Application::get_isEditor() || Debug::get_isDebugBuild())
    headers->set_Item(Text(Texts::kDebugHeaderKey), Text(Texts::kDebugHeaderValue));
  auto* dispatch = RuntimeApi::New<Cloud::Service::CloudServiceConfig>();
  dispatch->maxNumberOfEventInRequest = config->eventsPerRequest;
  dispatch->sessionExpiry = config->sessionExpiry;
  dispatch->continuousRequestLimit = config->continuousRequestLimit;
  dispatch->continuousRequestPause = config->continuousRequestPause;
  dispatch->headerKey = Text(Texts::kBatchHeaderKey);
  dispatch->eventsKey = Text(Texts::kEventsSectionKey);
  dispatch->eventUrl = config->eventUrl;
  dispatch->networkFailureRetryIntervals = config->retryIntervals;
  serviceConfig = dispatch;
  channel->StartEventDispatcher(dispatch, headers);
}

// --- Configuration -------------------------------------------------------------------------------

void AnalyticsClient::ReloadConfig() { config->ApplyJson(channel->RestoreFile(Text(Texts::kConfigFileName))); }

// Asks for the configuration file of this project. The stored ETag goes out as If-None-Match, so a
// server that still has the same file can answer 304 without a body.
void AnalyticsClient::RequestConfig() {
  auto* headers = RuntimeApi::New<AnalyticsHeaders>();
  headers->set_Item(Text(Texts::kPlatformKey), provider->GetPlatformName());
  headers->set_Item(Text(Texts::kClientVersionKey), header->clientVersion);
  headers->set_Item(Text(Texts::kUserIdKey), userId);
  ManagedString* eTag = state->GetText(Text(Texts::kETagKey), nullptr);
  if (!IsEmpty(eTag)) headers->set_Item(Text("If-None-Match"), eTag);
  const std::string url = RuntimeApi::StringToUTF8(config->configUrl) + Texts::kConfigUrlSeparator +
                          RuntimeApi::StringToUTF8(projectId) + Texts::kConfigUrlSuffix;
  // On the web player and on platform 17 the request goes without headers, and so without the ETag
  // as well.
  if (provider->IsWebPlayer() || Application::get_platform() == 17) headers = nullptr;
  // StartDispatch is named as text here, so the method and this text must be renamed together.
  channel->SaveFileFromServer(Text(Texts::kConfigFileName), MakeManagedString(url), headers, this,
                              Text("StartDispatch"));
}

// Runs when the configuration request reports. The ETag is stored even with analytics off; the
// file is applied only when it changed, since StartUp has already applied the stored one.
void AnalyticsClient::StartDispatch(ManagedString*, ManagedString* eTag, bool changed, int32_t) {
  if (!IsEmpty(eTag)) state->Set(Text(Texts::kETagKey), eTag, true);
  if (!config->analyticsOn) return;
  if (changed) ReloadConfig();
  StartDispatcher();
}

// --- Sessions ------------------------------------------------------------------------------------

void AnalyticsClient::NewSessionId() {
  header->sessionId = provider->NewSessionId();
  state->Set(Text(Texts::kSessionIdKey), BoxLong(header->sessionId), true);
}

// Opens a new session or goes on with the stored one. In both cases the session id is settled
// before StartEventHandler, which copies it into the header text, and the handler is started
// before the session's first event is queued.
void AnalyticsClient::StartSession(bool newSession) {
  channel->ResetNetworkRetryIndex();
  if (newSession) {
    runningSeconds = 0;
    inputCount = 0;
    state->Set(Text(Texts::kRunningSecondsKey), BoxLong(0), true);
    state->Set(Text(Texts::kInputCountKey), BoxLong(0), true);
    NewSessionId();
    StartEventHandler();
    const int64_t now = AnalyticsNowMilliseconds();
    QueueEventRecord(RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kSessionStartType), Flags::HighPriority, now));
    // The flag is saved the first time, so the first-run event is sent once for a stored state. It
    // shares its time with the session start.
    if (!state->GetBool(Text(Texts::kInstalledKey), false)) {
      state->Set(Text(Texts::kInstalledKey), BoxBool(true), true);
      QueueEventRecord(RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kFirstRunType), Flags::HighPriority, now));
    }
  } else {
    runningSeconds = state->GetLong(Text(Texts::kRunningSecondsKey), 0);
    inputCount = state->GetLong(Text(Texts::kInputCountKey), 0);
    const int64_t stored = state->GetLong(Text(Texts::kSessionIdKey), 0);
    if (stored == 0)
      NewSessionId();
    else
      header->sessionId = stored;
    StartEventHandler();
  }
  SendDeviceInfo();
  lastActiveTime = AnalyticsNowMilliseconds();
  auto* values = RuntimeApi::New<AnalyticsMembers>();
  values->set_Item(Text(Texts::kLastActiveTimeKey), BoxLong(lastActiveTime));
  values->set_Item(Text(Texts::kSessionIdKey), BoxLong(header->sessionId));
  state->Merge(values, true);
}

// Adds the whole seconds since the last report to the session total and queues that total, not the
// step. Below one second it returns without moving the report time, so short spans add up: 400 ms
// gives nothing, and a call 700 ms later sees 1100 ms and adds 1 second. A clock set back also
// ends here.
void AnalyticsClient::UpdateRunningTime(int64_t now) {
  const int64_t since = lastRunningReport ? lastRunningReport : lastActiveTime;
  const int64_t elapsed = (now - since) / 1000;
  if (elapsed <= 0) return;
  runningSeconds += elapsed;
  state->Set(Text(Texts::kRunningSecondsKey), BoxLong(runningSeconds), true);
  state->Set(Text(Texts::kInputCountKey), BoxLong(inputCount), true);
  auto* record = RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kRunningTimeType), Flags::None, now);
  record->SetMember(Text(Texts::kRunningSecondsKey), BoxLong(runningSeconds));
  if (inputCount > 0) record->SetMember(Text(Texts::kInputCountKey), BoxLong(inputCount));
  QueueEventRecord(record);
  lastRunningReport = now;
}

void AnalyticsClient::OnPause() {
  if (runState != 1) return;
  runState = 2;
  if (config->analyticsOn) {
    const int64_t now = AnalyticsNowMilliseconds();
    // Runs before lastActiveTime moves, because it may measure from that value.
    UpdateRunningTime(now);
    lastActiveTime = now;
    state->Set(Text(Texts::kLastActiveTimeKey), BoxLong(now), true);
    // UpdateRunningTime returns early under one second and then saves nothing, so the totals are
    // saved here too; Set skips the file when they are unchanged.
    state->Set(Text(Texts::kRunningSecondsKey), BoxLong(runningSeconds), true);
    state->Set(Text(Texts::kInputCountKey), BoxLong(inputCount), true);
  }
  channel->PauseEventHandler(true);
}

void AnalyticsClient::OnResume() {
  if (runState != 2 || !config->analyticsOn) return;
  // Drops the report from before the pause, so the time spent paused is not counted: the next span
  // starts at the lastActiveTime that StartSession sets.
  lastRunningReport = 0;
  runState = 1;
  // The gap is worked out before StartSession overwrites lastActiveTime. A pause of exactly the
  // timeout still keeps the session.
  StartSession(AnalyticsNowMilliseconds() - lastActiveTime > config->sessionTimeout);
}

void AnalyticsClient::OnQuit() {
  if (runState == 0) return;
  // A running client goes through OnPause first, which saves its times and needs runState to be 1;
  // a paused one has done so already.
  if (runState == 1) OnPause();
  runState = 0;
  channel->StopEventHandler();
  channel->StopEventDispatcher();
}

// Accepted while paused as well as running. StartUp calls it once for the first scene, with -1
// when no scene is loaded.
void AnalyticsClient::OnLevelLoaded(int32_t level) {
  if (runState == 0 || !config->analyticsOn) return;
  if (lastActiveTime > 0) UpdateRunningTime(AnalyticsNowMilliseconds());
  auto* parameters = RuntimeApi::New<AnalyticsMembers>();
  parameters->set_Item(Text(Texts::kLevelIndexKey), BoxInt(level));
  parameters->set_Item(Text(Texts::kSceneCountKey), BoxInt(provider->GetSceneCount()));
  parameters->set_Item(Text(Texts::kFirstSceneNameKey), provider->GetFirstSceneName());
  QueueCustomEvent(Text(Texts::kLevelEventName), parameters);
}

// --- Device and user information -----------------------------------------------------------------

void AnalyticsClient::SendDeviceInfo() {
  ManagedString* appVersion = provider->GetAppVersion();
  ManagedString* processor = provider->GetProcessorType();
  ManagedString* clientVersion = header->clientVersion;
  const bool development = Debug::get_isDebugBuild();
  auto* changedKeys = RuntimeApi::New<AnalyticsTextList>();
  const auto track = [&](const char* key, ManagedString* current) {
    if (current && !SameText(current, state->GetText(Text(key), nullptr))) changedKeys->Add(Text(key));
  };
  track(Texts::kAppVersionKey, appVersion);
  track(Texts::kProcessorTypeKey, processor);
  track(Texts::kClientVersionKey, clientVersion);
  if (development != state->GetBool(Text(Texts::kDevelopmentBuildKey), false))
    changedKeys->Add(Text(Texts::kDevelopmentBuildKey));
  // Nothing changed since the last record, so an ordinary session start sends no device record.
  if (changedKeys->get_Count() == 0) return;

  auto* record = RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kDeviceInfoType), Flags::CacheImmediately,
                                                       AnalyticsNowMilliseconds());
  const auto setUnlessEmpty = [&](const char* key, ManagedString* value) {
    if (!IsEmpty(value)) record->SetMember(Text(key), value);
  };
  record->SetMember(Text(Texts::kPlatformKey), provider->GetPlatformName());
  record->SetMember(Text(Texts::kDeviceIdKey), provider->GetDeviceUniqueIdentifier());
  record->SetMember(Text(Texts::kSystemMemoryKey), MakeManagedString(std::to_string(provider->GetSystemMemorySize())));
  record->SetMember(Text(Texts::kEngineVersionKey), provider->GetEngineVersion());
  setUnlessEmpty(Texts::kBundleIdKey, provider->GetBundleIdentifier());
  setUnlessEmpty(Texts::kInstallModeKey, provider->GetInstallModeText());
  record->SetMember(Text(Texts::kDevelopmentBuildKey), BoxBool(development));
  setUnlessEmpty(Texts::kDeviceModelKey, provider->GetDeviceModel());
  record->SetMember(Text(Texts::kProcessorTypeKey), processor);
  ManagedString* advertisingId = VeltoAnalyticsManager::get_veltoAdsId();
  if (!IsEmpty(advertisingId)) {
    record->SetMember(Text(Texts::kAdvertisingIdKey), advertisingId);
    record->SetMember(Text(Texts::kAdvertisingTrackingKey),
                      BoxBool(VeltoAnalyticsManager::get_veltoAdsTrackingEnabled()));
  }
  record->SetMember(Text(Texts::kOperatingSystemKey), provider->GetOperatingSystem());
  setUnlessEmpty(Texts::kAppVersionKey, appVersion);
  if (provider->IsAndroid()) {
    // The callback holds the client through a handle of its own, released after its call.
    const uint32_t handle = RuntimeApi::GCHandleNew(this, false);
    Application::RequestAdvertisingIdentifierAsync(
        System::MakeCallableDelegate<Application::AdvertisingIdentifierCallback>(
            [handle](ManagedString* id, bool tracking, ManagedString* error) {
              if (auto* client = static_cast<AnalyticsClient*>(RuntimeApi::GCHandleGetTarget(handle)))
                client->OnAdvertisingIdentifier(id, tracking, error);
              RuntimeApi::GCHandleFree(handle);
            }));
  }
  // The four values stored here are the ones compared above. A newly tracked key must be stored
  // here too, or each session start would send the record again.
  auto* stored = RuntimeApi::New<AnalyticsMembers>();
  stored->set_Item(Text(Texts::kClientVersionKey), clientVersion);
  stored->set_Item(Text(Texts::kProcessorTypeKey), processor);
  stored->set_Item(Text(Texts::kDevelopmentBuildKey), BoxBool(development));
  if (appVersion) stored->set_Item(Text(Texts::kAppVersionKey), appVersion);
  state->Merge(stored, true);
  record->SetMember(Text(Texts::kChangedKeysKey), changedKeys);
  QueueEventRecord(record);
}

// A lookup that failed is not an error for the caller: it returns Ok and queues nothing. The
// client may have paused or quit meanwhile, so runState is tested again.
AnalyticsStatus AnalyticsClient::OnAdvertisingIdentifier(ManagedString* advertisingId, bool trackingEnabled,
                                                         ManagedString* errorText) {
  if (!IsEmpty(errorText)) return AnalyticsStatus::Ok;
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (IsEmpty(advertisingId)) return AnalyticsStatus::InvalidData;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  auto* record = RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kDeviceInfoType), Flags::CacheImmediately,
                                                       AnalyticsNowMilliseconds());
  record->SetMember(Text(Texts::kAdvertisingIdKey), advertisingId);
  record->SetMember(Text(Texts::kAdvertisingTrackingKey), BoxBool(trackingEnabled));
  auto* changedKeys = RuntimeApi::New<AnalyticsTextList>();
  changedKeys->Add(Text(Texts::kAdvertisingIdKey));
  record->SetMember(Text(Texts::kChangedKeysKey), changedKeys);
  QueueEventRecord(record);
  return AnalyticsStatus::Ok;
}

// Stores the value under the key it is sent with, so the setters can compare the next value with
// it and skip repeats. It checks nothing itself; the setters test runState and analyticsOn first.
AnalyticsStatus AnalyticsClient::SetUserAttribute(const char* key, ManagedObject* value) {
  auto* record = RuntimeApi::New<AnalyticsEventRecord>(Text(Texts::kUserInfoType), Flags::CacheImmediately,
                                                       AnalyticsNowMilliseconds());
  record->SetMember(Text(key), value);
  state->Set(Text(key), value, true);
  QueueEventRecord(record);
  return AnalyticsStatus::Ok;
}

// This id comes from the caller and is kept under its own key, apart from the generated userId in
// the header.
AnalyticsStatus AnalyticsClient::SetUserId(ManagedString* id) {
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (IsEmpty(id)) return AnalyticsStatus::InvalidData;
  if (Length(id) > config->userIdLimit) return AnalyticsStatus::SizeLimitReached;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  if (SameText(id, state->GetText(Text(Texts::kUserIdAttributeKey), nullptr))) return AnalyticsStatus::Ok;
  return SetUserAttribute(Texts::kUserIdAttributeKey, id);
}

AnalyticsStatus AnalyticsClient::SetUserGender(int32_t gender) {
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  // 0 and 1 pick the first two texts, and any other number, such as 5 or -1, picks the third.
  ManagedString* text = Text(Texts::kGenderTexts[gender == 0 ? 0 : gender == 1 ? 1 : 2]);
  if (SameText(text, state->GetText(Text(Texts::kGenderKey), nullptr))) return AnalyticsStatus::Ok;
  return SetUserAttribute(Texts::kGenderKey, text);
}

AnalyticsStatus AnalyticsClient::SetUserBirthYear(int32_t birthYear) {
  if (runState != 1) return AnalyticsStatus::NotStarted;
  if (!config->analyticsOn) return AnalyticsStatus::AnalyticsDisabled;
  // -1 stands for no stored year. GetInt takes both box widths, so a year stored as 32 bits
  // compares the same if it is read back from the file as 64 bits.
  if (state->GetInt(Text(Texts::kBirthYearKey), -1) == birthYear) return AnalyticsStatus::Ok;
  return SetUserAttribute(Texts::kBirthYearKey, BoxInt(birthYear));
}

// --- Unsupported platforms -----------------------------------------------------------------------

AnalyticsStatus UnsupportedAnalyticsClient::StartUp(ManagedString*, CloudServiceChannel*, ManagedString*,
                                                    ManagedString*) {
  // These calls ignore their arguments and give the same answer, so the facade can forward to this
  // client as it does to a working one.
  return AnalyticsStatus::UnsupportedPlatform;
}
AnalyticsStatus UnsupportedAnalyticsClient::SetUserId(ManagedString*) { return AnalyticsStatus::UnsupportedPlatform; }
AnalyticsStatus UnsupportedAnalyticsClient::SetUserGender(int32_t) { return AnalyticsStatus::UnsupportedPlatform; }
AnalyticsStatus UnsupportedAnalyticsClient::SetUserBirthYear(int32_t) { return AnalyticsStatus::UnsupportedPlatform; }
AnalyticsStatus UnsupportedAnalyticsClient::Transaction(ManagedString*, double, ManagedString*, ManagedString*,
                                                        ManagedString*) {
  return AnalyticsStatus::UnsupportedPlatform;
}
AnalyticsStatus UnsupportedAnalyticsClient::CustomEvent(ManagedString*, AnalyticsMembers*) {
  return AnalyticsStatus::UnsupportedPlatform;
}

// --- Relay ---------------------------------------------------------------------------------------

void AnalyticsLifecycleRelay::Update() {
  if (!client) return;
  // mouseInput chooses the source: the press of mouse button 0, or the first touch alone, so a
  // second finger adds nothing.
  const bool pressed = mouseInput ? Input::GetMouseButtonDown(0)
                                  : Input::get_touchCount() > 0 && int32_t(Input::GetTouch(0).GetPhase()) == 0;
  if (pressed) client->OnUserInput();
}

void AnalyticsLifecycleRelay::OnApplicationPause(bool paused) {
  if (!client) return;
  if (paused)
    client->OnPause();
  else
    client->OnResume();
}

// --- Facade --------------------------------------------------------------------------------------

void AnalyticsFacade::AutoStart() { AutoStartOn(Application::get_platform(), Application::get_isWebPlayer()); }

void AnalyticsFacade::AutoStartOn(int32_t platform, bool webPlayer) {
  if (webPlayer || platform == 28) return;
  Start(Application::get_cloudProjectId());
}

void AnalyticsFacade::CreateClientFor(int32_t platform) { s_Client = CreateClient(platform); }

IAnalyticsClient* AnalyticsFacade::CreateClient(int32_t platform) {
  for (int32_t unsupported : {3, 5, 9, 10, 24, 25, 26, 27, 30})
    if (platform == unsupported)
      return reinterpret_cast<IAnalyticsClient*>(RuntimeApi::New<UnsupportedAnalyticsClient>());
  auto* provider = RuntimeApi::New<EngineInfoProvider>();
  auto* client = RuntimeApi::New<AnalyticsClient>(provider);
  // The hidden object carries the relay, which passes input and pause changes on to the client.
  // DontDestroyOnLoad keeps it alive when scenes change; without it, pauses after the first scene
  // would go unnoticed.
  auto* holder = RuntimeApi::New<GameObject>(Text(Texts::kHiddenObjectName));
  holder->set_hideFlags(HideFlags(61));
  auto* relay = holder->AddComponentGeneric<AnalyticsLifecycleRelay>();
  Object::DontDestroyOnLoad(holder);
  if (relay) {
    relay->set_hideFlags(HideFlags(3));
    relay->holder = holder;
    relay->client = reinterpret_cast<IAnalyticsLifecycle*>(client);
    relay->mouseInput = Application::get_isWebPlayer() || Application::get_isEditor();
  }
  return reinterpret_cast<IAnalyticsClient*>(client);
}

// In test mode the start goes ahead with the test URLs even when analytics is disabled in the
// settings. Otherwise it needs both the setting and a human in control, and the null URLs make
// AnalyticsConfig use its defaults.
AnalyticsStatus AnalyticsFacade::Start(ManagedString* projectId) {
  const bool enabled = Connect::VeltoAnalyticsSettings::get_enabled();
  const bool interactive = enabled && Application::get_isHumanControllingUs();
  ManagedString* configUrl = nullptr;
  ManagedString* eventUrl = nullptr;
  if (Connect::VeltoAnalyticsSettings::get_testMode()) {
    configUrl = Connect::VeltoAnalyticsSettings::get_testConfigUrl();
    eventUrl = Connect::VeltoAnalyticsSettings::get_testEventUrl();
  } else if (!enabled || !interactive) {
    return AnalyticsStatus::AnalyticsDisabled;
  }
  auto* channel = RuntimeApi::New<CloudServiceChannel>();
  if (!s_Client) CreateClientFor(Application::get_platform());
  IAnalyticsClient* client = s_Client;
  return client->StartUp(projectId, channel, configUrl, eventUrl);
}

void AnalyticsFacade::ReleaseAtShutdown() {
  // The cast picks out the working client, whose channel has to be released while s_Client still
  // leads to it; the unsupported client has none to release.
  if (auto* client = ManagedCast<AnalyticsClient>(reinterpret_cast<ManagedObject*>(GetClient())))
    if (client->channel) client->channel->Release();
  s_Client = nullptr;
}

namespace {
// The constant exists for its initializer, which registers the shutdown release during static
// initialization, without a call from elsewhere.
const bool s_ShutdownReleaseRegistered = [] {
  return GetModuleScriptingClassCleanupCallbacks().Register(&AnalyticsFacade::ReleaseAtShutdown);
}();
}  // namespace

ManagedString* AnalyticsFacade::GetServiceFolderName() {
  // The pointer is read once, so the test and the call use the same object; the calls below do
  // likewise and answer NotStarted when there is no client.
  IAnalyticsClient* client = s_Client;
  return client ? client->GetServiceFolderName() : Text(Texts::kNoClientFolderName);
}

AnalyticsStatus AnalyticsFacade::SetUserId(ManagedString* userId) {
  IAnalyticsClient* client = s_Client;
  return client ? client->SetUserId(userId) : AnalyticsStatus::NotStarted;
}

AnalyticsStatus AnalyticsFacade::SetUserGender(int32_t gender) {
  IAnalyticsClient* client = s_Client;
  return client ? client->SetUserGender(gender) : AnalyticsStatus::NotStarted;
}

AnalyticsStatus AnalyticsFacade::SetUserBirthYear(int32_t birthYear) {
  IAnalyticsClient* client = s_Client;
  return client ? client->SetUserBirthYear(birthYear) : AnalyticsStatus::NotStarted;
}

AnalyticsStatus AnalyticsFacade::Transaction(ManagedString* productId, double amount, ManagedString* currency,
                                             ManagedString* receipt, ManagedString* signature) {
  IAnalyticsClient* client = s_Client;
  return client ? client->Transaction(productId, amount, currency, receipt, signature) : AnalyticsStatus::NotStarted;
}

AnalyticsStatus AnalyticsFacade::CustomEvent(ManagedString* eventName, AnalyticsMembers* parameters) {
  IAnalyticsClient* client = s_Client;
  return client ? client->CustomEvent(eventName, parameters) : AnalyticsStatus::NotStarted;
}

}  // namespace VeltoEngine::Analytics
