#pragma once
// The analytics client's fixed texts, chosen once here (listed in docs/ANALYTICS.md): event
// type names and member keys, the persisted keys, the configuration's section and member
// keys, the request's header keys, file names, the configuration URL's separator and suffix,
// and the hidden game object's name. A key of one role is one text everywhere.

namespace VeltoEngine::Analytics::Texts {

// Members every event record starts with.
inline constexpr const char* kEventTypeKey = "type";
inline constexpr const char* kTimestampKey = "ts";

// Type names of the event kinds.
inline constexpr const char* kFirstRunType = "appInstall";
inline constexpr const char* kSessionStartType = "appStart";
inline constexpr const char* kRunningTimeType = "appRunning";
inline constexpr const char* kCustomEventType = "custom";
inline constexpr const char* kDeviceInfoType = "deviceInfo";
inline constexpr const char* kUserInfoType = "userInfo";
inline constexpr const char* kTransactionType = "transaction";

// Identity and session: the session header's members, the configuration request's headers
// (platform, client version, user) and the persisted state share them.
inline constexpr const char* kProjectIdKey = "appid";
inline constexpr const char* kUserIdKey = "userid";
inline constexpr const char* kSessionIdKey = "sessionid";
inline constexpr const char* kPlatformKey = "platform";
inline constexpr const char* kClientVersionKey = "sdk_ver";

// Running time: the event's members and the persisted counters.
inline constexpr const char* kRunningSecondsKey = "duration";
inline constexpr const char* kInputCountKey = "inputs";

// Custom events and the level event.
inline constexpr const char* kCustomEventNameKey = "name";
inline constexpr const char* kCustomEventParametersKey = "params";
inline constexpr const char* kLevelEventName = "levelLoaded";
inline constexpr const char* kLevelIndexKey = "level_index";
inline constexpr const char* kSceneCountKey = "scene_count";
inline constexpr const char* kFirstSceneNameKey = "first_scene";

// Transactions (the number is also the persisted counter's key).
inline constexpr const char* kProductIdKey = "productid";
inline constexpr const char* kAmountKey = "amount";
inline constexpr const char* kCurrencyKey = "currency";
inline constexpr const char* kTransactionNumberKey = "transactionid";
inline constexpr const char* kTransactionExtraKey = "extra";
inline constexpr const char* kFirstExtraKey = "receipt";
inline constexpr const char* kSecondExtraKey = "signature";

// User attributes: the event's member and the persisted value.
inline constexpr const char* kUserIdAttributeKey = "custom_userid";
inline constexpr const char* kGenderKey = "sex";
inline constexpr const char* kBirthYearKey = "birth_year";
inline constexpr const char* kGenderTexts[3] = {"M", "F", "U"};  // 0, 1, any other value

// Device information: the event's members; the tracked ones are also persisted.
inline constexpr const char* kDeviceIdKey = "deviceid";
inline constexpr const char* kSystemMemoryKey = "system_memory_size";
inline constexpr const char* kEngineVersionKey = "engine_ver";
inline constexpr const char* kBundleIdKey = "app_name";
inline constexpr const char* kInstallModeKey = "install_mode";
inline constexpr const char* kDevelopmentBuildKey = "debug_build";
inline constexpr const char* kDeviceModelKey = "device_model";
inline constexpr const char* kProcessorTypeKey = "cpu";
inline constexpr const char* kAdvertisingIdKey = "adsid";
inline constexpr const char* kAdvertisingTrackingKey = "ads_tracking";
inline constexpr const char* kOperatingSystemKey = "os_ver";
inline constexpr const char* kAppVersionKey = "app_ver";
inline constexpr const char* kChangedKeysKey = "changed";
inline constexpr const char* kInstallModeTexts[5] = {"store", "developer", "adhoc", "enterprise",
                                                     "simulator"};  // 1 to 5

// Other persisted values.
inline constexpr const char* kLastActiveTimeKey = "last_active";
inline constexpr const char* kInstalledKey = "installed";
inline constexpr const char* kETagKey = "config_etag";
inline constexpr const char* kCustomWindowStartKey = "custom_window_start";
inline constexpr const char* kCustomWindowCountKey = "custom_window_count";

// The downloaded configuration's sections and members.
inline constexpr const char* kAnalyticsSectionKey = "analytics";
inline constexpr const char* kAnalyticsOnKey = "enabled";
inline constexpr const char* kEventUrlKey = "events_url";
inline constexpr const char* kPlatformListKey = "platforms";
inline constexpr const char* kLimitsSectionKey = "limits";
inline constexpr const char* kProjectIdLimitKey = "project_id_max";
inline constexpr const char* kUserIdLimitKey = "user_id_max";
inline constexpr const char* kCurrencyLimitKey = "currency_max";
inline constexpr const char* kProductIdLimitKey = "product_id_max";
inline constexpr const char* kEventNameLimitKey = "event_name_max";
inline constexpr const char* kSessionSectionKey = "session";
inline constexpr const char* kSessionTimeoutKey = "timeout";
inline constexpr const char* kRetryIntervalsKey = "retry_intervals";
inline constexpr const char* kDispatchSectionKey = "dispatch";
inline constexpr const char* kEventsPerBlockKey = "events_per_block";
inline constexpr const char* kEventsPerRequestKey = "events_per_request";
inline constexpr const char* kSessionExpiryKey = "session_expiry";
inline constexpr const char* kContinuousLimitKey = "continuous_request_limit";
inline constexpr const char* kContinuousPauseKey = "continuous_request_pause";
inline constexpr const char* kFlushIntervalKey = "flush_interval";
// Also the dispatcher's events key, as its batches carry the events under it.
inline constexpr const char* kEventsSectionKey = "events";
inline constexpr const char* kCustomSectionKey = "custom";
inline constexpr const char* kCustomPerHourKey = "per_hour";
inline constexpr const char* kParameterCountKey = "max_params";
inline constexpr const char* kParameterCharactersKey = "max_param_chars";

// The dispatcher's batch: the session header's key (the events key is kEventsSectionKey).
inline constexpr const char* kBatchHeaderKey = "header";
// The request header of editor and development runs.
inline constexpr const char* kDebugHeaderKey = "X-Analytics-Debug";
inline constexpr const char* kDebugHeaderValue = "1";

// Files of the service folder, and the configuration URL: base, separator, project, suffix.
inline constexpr const char* kStateFileName = "values";
inline constexpr const char* kConfigFileName = "config";
inline constexpr const char* kConfigUrlSeparator = "/";
inline constexpr const char* kConfigUrlSuffix = ".json";
// The default endpoints: none in our builds, so outside test mode nothing is contacted.
inline constexpr const char* kDefaultEventUrl = "";
inline constexpr const char* kDefaultConfigUrl = "";

// Names and fixed answers.
inline constexpr const char* kHiddenObjectName = "VeltoAnalyticsClient";
inline constexpr const char* kClientVersionPrefix = "analytics-";
inline constexpr const char* kUnsupportedFolderName = "Unsupported";
inline constexpr const char* kNoClientFolderName = "";
// Platform names by runtime platform number; other numbers are written in decimal.
inline constexpr const char* kIOSPlatformName = "ios";
inline constexpr const char* kAndroidPlatformName = "android";

}  // namespace VeltoEngine::Analytics::Texts
