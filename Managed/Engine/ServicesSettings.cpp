// Internal calls of VeltoEngine.Advertisements.VeltoAdsManager (over the ads settings of
// manager slot 17; an empty slot answers the settings' defaults) and VeltoAdsInternal (over
// the ad service bridge the platform layer installs).
#include "Managed/Engine/ServicesSettings.h"

#include <string>

#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine::Advertisements {

// Drops the handlers of all six events at once. Code that still wants an event has to subscribe
// again afterwards.
void VeltoAdsInternal::RemoveAllEventHandlers() {
  CampaignsAvailableEvent = nullptr;
  CampaignsFetchFailedEvent = nullptr;
  ShowEvent = nullptr;
  HideEvent = nullptr;
  VideoCompletedEvent = nullptr;
  VideoStartedEvent = nullptr;
}

}  // namespace VeltoEngine::Advertisements

namespace {

// A null managed string becomes empty text, so the bridge functions below receive a real C string
// in place of a null pointer.
std::string AdsText(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

/// The loaded settings, or a default-constructed record's values when the slot is empty.
struct AdsDefaults {
  bool enabled = false;
  // One bit for each platform, all of them set, so an empty slot reports a platform as enabled.
  uint32_t platforms = 0xFFFFFFFFu;
  bool initializeOnStartup = true;
  bool testMode = false;
};

bool VeltoAdsManager_Get_Custom_PropEnabled() {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  // With an empty slot this answers false, although the platform bits and the start-up default are
  // on.
  return ads ? ads->m_Enabled : AdsDefaults().enabled;
}
bool VeltoAdsManager_CUSTOM_IsPlatformEnabled(int32_t platform) {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  // The remainder keeps the shift below 32, the width of the mask: platform 35 tests bit 3. The
  // unsigned cast comes first so that a negative platform still gives a bit from 0 to 31; -1 gives
  // bit 31.
  return ads ? ads->IsPlatformEnabled(platform) : ((AdsDefaults().platforms >> (uint32_t(platform) % 32u)) & 1u);
}
bool VeltoAdsManager_Get_Custom_PropInitializeOnStartup() {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  return ads ? ads->m_InitializeOnStartup : AdsDefaults().initializeOnStartup;
}
bool VeltoAdsManager_Get_Custom_PropTestMode() {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  return ads ? ads->m_TestMode : AdsDefaults().testMode;
}
ManagedString* VeltoAdsManager_CUSTOM_GetGameId(int32_t platform) {
  const VeltoAdsSettings* ads = FindVeltoAdsSettings();
  // Without loaded settings the ID is an empty string, so the managed side gets a string object
  // rather than null from this path.
  const std::string id = ads ? ads->GetGameId(platform) : std::string();
  return CreateScriptingStringFromUTF8(id.data(), id.size());
}

void VeltoAdsInternal_CUSTOM_RegisterNative() {}
// Forwards to the function the platform layer has installed. If it has installed none, the call
// does nothing and reports nothing.
void VeltoAdsInternal_CUSTOM_Init(ManagedString* gameId, bool testMode, bool debugMode, ManagedString* version) {
  // The texts are temporaries that last until this call returns. A bridge that needs them later
  // has to keep copies, not the pointers.
  if (auto initialize = GetAdsServiceBridge().initialize)
    initialize(AdsText(gameId).c_str(), testMode, debugMode, AdsText(version).c_str());
}
bool VeltoAdsInternal_CUSTOM_Show(ManagedString* zoneId, ManagedString* rewardItemKey, ManagedString* options) {
  auto show = GetAdsServiceBridge().show;
  // Without an installed function the answer is false, and the strings are not even converted.
  // Otherwise the bridge's own answer is passed on.
  return show && show(AdsText(zoneId).c_str(), AdsText(rewardItemKey).c_str(), AdsText(options).c_str());
}
bool VeltoAdsInternal_CUSTOM_CanShowAds(ManagedString* zoneId) {
  // The managed call asks about a zone, so it is served by the bridge's canShowZone entry. A
  // missing entry means that ads cannot be shown.
  auto canShow = GetAdsServiceBridge().canShowZone;
  return canShow && canShow(AdsText(zoneId).c_str());
}
void VeltoAdsInternal_CUSTOM_SetLogLevel(int32_t level) {
  // The level is passed on unchanged as the bridge's debug mode; there is no range check on this
  // side.
  if (auto setDebugMode = GetAdsServiceBridge().setDebugMode) setDebugMode(level);
}
void VeltoAdsInternal_CUSTOM_SetCampaignDataURL(ManagedString* url) {
  if (auto setUrl = GetAdsServiceBridge().setCampaignDataURL) setUrl(AdsText(url).c_str());
}

}  // namespace

// The settings calls come first and the bridge calls after them. RegisterNative is bound as well,
// though its body is empty, so a managed call to it finds a target.
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsManager::get_enabled", VeltoAdsManager_Get_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsManager::IsPlatformEnabled",
                    VeltoAdsManager_CUSTOM_IsPlatformEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsManager::get_initializeOnStartup",
                    VeltoAdsManager_Get_Custom_PropInitializeOnStartup);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsManager::get_testMode",
                    VeltoAdsManager_Get_Custom_PropTestMode);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsManager::GetGameId", VeltoAdsManager_CUSTOM_GetGameId);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::RegisterNative",
                    VeltoAdsInternal_CUSTOM_RegisterNative);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::Init", VeltoAdsInternal_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::Show", VeltoAdsInternal_CUSTOM_Show);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::CanShowAds", VeltoAdsInternal_CUSTOM_CanShowAds);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::SetLogLevel", VeltoAdsInternal_CUSTOM_SetLogLevel);
VELTO_INTERNAL_CALL("VeltoEngine.Advertisements.VeltoAdsInternal::SetCampaignDataURL",
                    VeltoAdsInternal_CUSTOM_SetCampaignDataURL);
