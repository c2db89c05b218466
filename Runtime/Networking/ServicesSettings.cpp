/*
 * Keeps the stored settings of the ad, analytics and connect services and carries ad notices into
 * managed code. A notice goes from a Post function onto the main-thread job queue, then through a
 * Call function to InvokeAdsInternal, which finds the managed method by name. The advertising
 * identity is handed out only while the ads settings are found and enabled. Loading the connect
 * settings also passes their test mode on to the cloud services.
 */
#include "Runtime/Networking/ServicesSettings.h"

#include "Runtime/Core/Containers/MainThreadJobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
constexpr int32_t kAndroidPlatform = 11;
constexpr int32_t kIPhonePlayerPlatform = 8;
const std::string s_InvalidGameId = "Invalid Game Id";
AdsServiceBridge s_AdsBridge;

/// Calls a static method of the managed ad class by name; its result is discarded.
void InvokeAdsInternal(const char* method, const std::string* text, const bool* flag) {
  ScriptingInvocation invocation;
  invocation.InitByName("VeltoEngine.dll", "VeltoEngine.Advertisements", "VeltoAdsInternal", method);
  // The method is looked up by name on each call; when the lookup leaves it null, the notice is
  // dropped silently.
  if (!invocation.scriptingMethod) return;
  // The order of adding is the managed parameter order, so the video-completed method receives the
  // key first and the skipped flag second. A null pointer leaves the argument out altogether
  // instead of passing an empty value.
  if (text) invocation.arguments.AddString(*text);
  if (flag) invocation.arguments.AddBoolean(*flag);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

// Without a queue the notice is dropped instead of being run on the calling thread, because
// managed code must be entered on the main thread.
void Post(void (*fn)()) {
  if (MainThreadJobQueue* queue = GetMainThreadJobQueue()) queue->Post(fn);
}

// Each wrapper binds its managed method name, so the queue needs to carry only a plain function
// pointer. A name changed on one side alone still compiles, but its lookup no longer matches.
void CallCampaignsAvailable() { InvokeAdsInternal("CallVeltoAdsCampaignsAvailable", nullptr, nullptr); }
void CallCampaignsFetchFailed() { InvokeAdsInternal("CallVeltoAdsCampaignsFetchFailed", nullptr, nullptr); }
void CallShow() { InvokeAdsInternal("CallVeltoAdsShow", nullptr, nullptr); }
void CallHide() { InvokeAdsInternal("CallVeltoAdsHide", nullptr, nullptr); }
void CallVideoStarted() { InvokeAdsInternal("CallVeltoAdsVideoStarted", nullptr, nullptr); }
void CallVideoCompleted(const std::string& key, bool skipped) {
  InvokeAdsInternal("CallVeltoAdsVideoCompleted", &key, &skipped);
}
}  // namespace

// --- VeltoAdsSettings ----------------------------------------------------------------------------

VeltoAdsSettings::VeltoAdsSettings(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  // Called from a constructor, the virtual function resolves to this class's version, not to an
  // override in a derived class.
  ResetToDefaults();
}
VeltoAdsSettings::~VeltoAdsSettings() = default;

void VeltoAdsSettings::ResetToDefaults() {
  m_Enabled = false;
  // With all 32 bits set, IsPlatformEnabled answers true for every platform number.
  m_EnabledPlatforms = 0xFFFFFFFFu;
  m_InitializeOnStartup = true;
  m_TestMode = false;
  m_IosGameId = AlignedString();
  m_AndroidGameId = AlignedString();
}

// The order of the calls is part of the stored layout for data read by position. Align after the
// three bools lets the 32-bit mask start on an aligned position, and Align after each string makes
// up for its varying length.
template <class TransferFunction>
void VeltoAdsSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Enabled, "m_Enabled");
  transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
  transfer.Transfer(m_TestMode, "m_TestMode");
  transfer.Align();
  transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
  transfer.Transfer(m_IosGameId, "m_IosGameId");
  transfer.Align();
  transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
  transfer.Align();
}

bool VeltoAdsSettings::IsPlatformEnabled(int32_t platform) const {
  // The remainder keeps the shift within 0 to 31, since shifting a 32-bit value by 32 or more is
  // undefined. Platform 11 tests bit 11, platform 43 shares that bit, and -1 becomes 4294967295
  // and tests bit 31.
  return (m_EnabledPlatforms >> (uint32_t(platform) % 32u)) & 1u;
}

std::string VeltoAdsSettings::GetGameId(int32_t platform) const {
  // Building the result from c_str() gives the caller its own copy, which ends at the first NUL.
  if (platform == kAndroidPlatform) return m_AndroidGameId.text.c_str();
  if (platform == kIPhonePlayerPlatform) return m_IosGameId.text.c_str();
  ErrorString("Error: Trying to get gameId on unsupported platform");
  // The fallback is not an empty string, so a caller cannot detect an unsupported platform by
  // testing for emptiness.
  return s_InvalidGameId;
}

// --- VeltoAnalyticsManager -----------------------------------------------------------------------

VeltoAnalyticsManager::VeltoAnalyticsManager(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
VeltoAnalyticsManager::~VeltoAnalyticsManager() = default;

// --- VeltoConnectSettings ------------------------------------------------------------------------

template <class TransferFunction>
void VeltoAnalyticsSettings::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_Enabled, "m_Enabled");
  transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
  transfer.Transfer(m_TestMode, "m_TestMode");
  transfer.Align();
  transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
  transfer.Align();
  transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
  transfer.Align();
}

VeltoConnectSettings::VeltoConnectSettings(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  // The record is a member of this object, so the back pointer stays valid as long as the record
  // itself does.
  m_VeltoAnalyticsSettings.owner = this;
}
VeltoConnectSettings::~VeltoConnectSettings() = default;

// The constructor does not need this call: the record's member initializers already give the same
// three values.
void VeltoConnectSettings::ResetToDefaults() {
  m_VeltoAnalyticsSettings.m_Enabled = false;
  m_VeltoAnalyticsSettings.m_InitializeOnStartup = true;
  m_VeltoAnalyticsSettings.m_TestMode = false;
}

// The flag is passed on whether true or false, so loading settings with test mode off also
// switches the service back. A later change to m_TestMode does not reach the service until this
// runs again.
void VeltoConnectSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The analytics test mode is what lets the cloud services reach loopback http endpoints.
  VeltoEngine::CloudWebService::SetServiceTestMode(m_VeltoAnalyticsSettings.m_TestMode);
}

template <class TransferFunction>
void VeltoConnectSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_VeltoAnalyticsSettings, "VeltoAnalyticsSettings");
  transfer.Align();
}

VeltoAdsSettings* FindVeltoAdsSettings() {
  // The checked cast yields null when the slot holds an object of another class, so callers have
  // to test the result.
  return dynamic_object_cast<VeltoAdsSettings>(FindManagerBySlot(kVeltoAdsSettingsSlot));
}
VeltoAnalyticsManager* FindVeltoAnalyticsManager() {
  return dynamic_object_cast<VeltoAnalyticsManager>(FindManagerBySlot(kVeltoAnalyticsManagerSlot));
}
VeltoConnectSettings* FindVeltoConnectSettings() {
  return dynamic_object_cast<VeltoConnectSettings>(FindManagerBySlot(kVeltoConnectSettingsSlot));
}

std::string GetAnalyticsAdvertisingId() {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  // The ads switch decides here, not the analytics one, and missing settings count as disabled.
  // The system is not asked for the identity in either case.
  if (!ads || !ads->m_Enabled) return std::string();
  AdvertisingIdentity identity;
  GetAdvertisingIdentity(identity);
  return identity.identifier;
}

// Fetches the identity anew, so this flag and the identifier from GetAnalyticsAdvertisingId are
// two separate readings.
bool GetAnalyticsAdvertisingTrackingEnabled() {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  if (!ads || !ads->m_Enabled) return false;
  AdvertisingIdentity identity;
  GetAdvertisingIdentity(identity);
  return identity.trackingEnabled;
}

void PostAdsCampaignsAvailable() { Post(&CallCampaignsAvailable); }
void PostAdsCampaignsFetchFailed() { Post(&CallCampaignsFetchFailed); }
void PostAdsShow() { Post(&CallShow); }
void PostAdsHide() { Post(&CallHide); }
void PostAdsVideoStarted() { Post(&CallVideoStarted); }
void PostAdsVideoCompleted(const char* rewardItemKey, bool skipped) {
  // The key is copied into a string before queuing, because the caller's pointer may be gone when
  // the job runs. Null becomes "", as a std::string must not be built from a null pointer.
  if (MainThreadJobQueue* queue = GetMainThreadJobQueue())
    queue->Post(&CallVideoCompleted, std::string(rewardItemKey ? rewardItemKey : ""), skipped);
}

// Replaces the whole record: an entry left null in the new bridge clears the one installed before.
void SetAdsServiceBridge(const AdsServiceBridge& bridge) { s_AdsBridge = bridge; }
const AdsServiceBridge& GetAdsServiceBridge() { return s_AdsBridge; }

VELTO_INSTANTIATE_TRANSFER(VeltoAdsSettings)
VELTO_IMPLEMENT_TRANSFER_SLOTS(VeltoAdsSettings)
VELTO_INSTANTIATE_TRANSFER(VeltoAnalyticsManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(VeltoAnalyticsManager)
VELTO_INSTANTIATE_TRANSFER(VeltoConnectSettings)
VELTO_IMPLEMENT_TRANSFER_SLOTS(VeltoConnectSettings)

void RegisterServicesSettingsClasses() {
  AddClassImplementation(MakeClassImplementation<VeltoAdsSettings>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<VeltoAnalyticsManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<VeltoConnectSettings>(nullptr, nullptr, nullptr));
  RegisterCloudWebServicesClasses();
}
