#include "Classes/PlatformQueries.h"

#include <openssl/evp.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "Classes/BundleInformation.h"
#include "Classes/DeviceInformation.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"

int32_t ClampTargetFrameRate(int32_t targetFrameRate) {
  if (targetFrameRate <= 0) return 30;
  return targetFrameRate > 60 ? 60 : targetFrameRate;
}

int32_t EngineGetTargetFrameRate() { return ClampTargetFrameRate(GetTargetFrameRate()); }

int32_t EngineGetAppInBackgroundBehavior() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings ? settings->iosAppInBackgroundBehavior : 0;
}

bool EngineGetUseOSAutorotation() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings ? settings->useOSAutorotation : true;
}

bool EngineGetDisableDepthAndStencilBuffers() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings && settings->disableDepthAndStencilBuffers;
}

bool EngineUsesLinearColorSpace() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings && settings->GetActiveColorSpace() == 1;
}

// --- Strings, device and system facts, services --------------------------------------------------

namespace {
bool s_OpenURLLaunchAllowed = false;
std::vector<std::string>& OpenedURLs() {
  static std::vector<std::string>* urls = new std::vector<std::string>;
  return *urls;
}

struct AdsSdkState {
  bool initialized = false;
  bool debug = false;
  std::string campaignDataURL;
  std::vector<std::string> calls;
  std::vector<std::string> scripted;
  AdsEngineListener* listener = nullptr;
};
AdsSdkState& Ads() {
  static AdsSdkState* state = new AdsSdkState;
  return *state;
}
std::string Text(const char* text) { return text ? text : ""; }

bool HasScheme(const std::string& url, const char* scheme) {
  const size_t length = std::strlen(scheme);
  if (url.size() <= length || url[length] != ':') return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}
}  // namespace

CoreString ObjCStringToString(const char* text) { return CoreString(text ? text : ""); }

PlatformValue CreateStringDictionary(size_t /*capacity*/) { return PlatformValue::Dictionary(); }

void SetStringDictionaryValue(PlatformValue& dictionary, const CoreString& key, const CoreString& value) {
  dictionary.Set(key.c_str(), PlatformValue::String(value.c_str()));
}

const char* EngineGetDeviceModel() { return QueryDeviceModel(); }
const char* EngineGetDeviceUniqueIdentifier() { return QueryDeviceUniqueIdentifier(); }
const char* EngineGetDeviceName() { return QueryDeviceName(); }
const char* EngineGetSystemName() { return QuerySystemName(); }
const char* EngineGetSystemVersion() { return QuerySystemVersion(); }

CoreString GetDeviceModelAndVersion() {
  const char* name = QuerySystemName();
  const char* version = QuerySystemVersion();
  const std::string text = std::string(name ? name : "") + " " + (version ? version : "");
  return CoreString(text.c_str());
}

CoreString GetProcessorArchitectureName() {
  utsname machine{};
  if (uname(&machine) != 0 || machine.machine[0] == '\0') return CoreString("UNKNOWN");
  return CoreString(machine.machine);
}

int32_t GetProcessorFrequencyMHz() { return 0; }
int32_t EngineGetSystemLanguage() { return GetSystemLanguage(); }

int32_t EngineGetAccelerometerFrequency() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings ? settings->accelerometerFrequency : 60;
}

int32_t ClampQualityAntiAliasing(int32_t value) { return value < 0 ? 0 : value > 4 ? 4 : value; }

// The quality settings hold no levels yet, so the caller's default stands.
int32_t EngineGetQualityAntiAliasing(int32_t defaultValue) { return ClampQualityAntiAliasing(defaultValue); }

bool OpenURL(const CoreString& url) {
  const std::string text = url.c_str();
  if (!HasScheme(text, "http") && !HasScheme(text, "https") && !HasScheme(text, "mailto")) return false;
  OpenedURLs().push_back(text);
  // Logged, so a run without a system opener still shows where the game sent the user.
  LogString("open URL: " + text);
  if (!s_OpenURLLaunchAllowed) return true;
  // A program of its own with the URL as its only argument: no shell sees the text.
  const char* arguments[] = {"xdg-open", text.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
    return false;
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();  // reaped, never a zombie
  return true;
}

void SetOpenURLLaunchAllowed(bool allowed) { s_OpenURLLaunchAllowed = allowed; }
const std::vector<std::string>& GetOpenedURLs() { return OpenedURLs(); }
void ClearOpenedURLs() { OpenedURLs().clear(); }

namespace {
std::string Copy(const char* text) { return text ? text : ""; }

// The engine's device queries, answered by this layer.
class PlatformDeviceAnswers final : public DeviceQueries::Answers {
 public:
  std::string GetDeviceModelAndVersion() override { return ::GetDeviceModelAndVersion().c_str(); }
  std::string GetProcessorArchitectureName() override { return ::GetProcessorArchitectureName().c_str(); }
  std::string GetDeviceUniqueIdentifier() override { return Copy(QueryDeviceUniqueIdentifier()); }
  std::string GetDeviceName() override { return Copy(QueryDeviceName()); }
  std::string GetDeviceModel() override { return Copy(QueryDeviceModel()); }
  std::string GetBundleVersion() override { return ::GetBundleVersion(GetApplicationInfoRecord()).c_str(); }
  std::string GetBundleIdentifier() override { return ::GetBundleIdentifier(GetApplicationInfoRecord()).c_str(); }
  int32_t GetInstallMode() override { return ::GetInstallMode(GetApplicationInfoRecord()); }
  int32_t GetSystemLanguage() override { return ::EngineGetSystemLanguage(); }
  int32_t GetInternetReachability() override { return ::GetInternetReachability(); }
  bool OpenURL(const char* url) override { return ::OpenURL(CoreString(url)); }
};
PlatformDeviceAnswers s_DeviceAnswers;
}  // namespace

void InstallEngineDeviceQueries() { DeviceQueries::SetAnswers(&s_DeviceAnswers); }
void UninstallEngineDeviceQueries() {
  if (&DeviceQueries::GetAnswers() == &s_DeviceAnswers) DeviceQueries::SetAnswers(nullptr);
}

int MD5Digest(const void* data, size_t length, uint8_t digest[16]) {
  unsigned int size = 16;
  EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr);
  return 1;
}

void InstallAdvertisingIdentityFromDevice() {
  AdvertisingIdentity identity;
  const char* identifier = QueryAdvertisingIdentifier();
  identity.identifier = identifier ? identifier : "";
  identity.trackingEnabled = QueryAdvertisingTrackingEnabled();
  SetAdvertisingIdentitySetting(identity);
}

void EngineAdsRegisterNative() {}

void EngineAdsSdkInitialize(const char* gameId, bool testMode, bool debugMode, const char* engineVersion) {
  AdsSdkState& ads = Ads();
  ads.calls.push_back("Initialize " + Text(gameId) + (testMode ? " test" : " live") +
                      (debugMode ? " debug " : " quiet ") + Text(engineVersion));
  ads.initialized = true;
  ads.debug = debugMode;
}

bool EngineAdsSdkShow(const char* zoneId, const char* rewardItemKey, const char* options) {
  AdsSdkState& ads = Ads();
  ads.calls.push_back("Show " + Text(zoneId) + " " + Text(rewardItemKey) + " " + Text(options));
  return ads.initialized;
}

bool EngineAdsSdkCanShowZone(const char* zoneId) {
  AdsSdkState& ads = Ads();
  ads.calls.push_back("CanShowZone " + Text(zoneId));
  return ads.initialized;
}

void EngineAdsSdkSetDebugMode(int32_t level) {
  Ads().debug = level != 0;
  Ads().calls.push_back(std::string("SetDebugMode ") + (level != 0 ? "1" : "0"));
}

void EngineAdsSdkSetCampaignDataURL(const char* url) {
  Ads().campaignDataURL = Text(url);
  Ads().calls.push_back("SetCampaignDataURL " + Text(url));
}

void EngineOnAdsFetchCompleted() {
  if (AdsEngineListener* listener = Ads().listener) listener->PostAdsCampaignsAvailable();
}
void EngineOnAdsFetchFailed() {
  if (AdsEngineListener* listener = Ads().listener) listener->PostAdsCampaignsFetchFailed();
}
void EngineOnAdsShown() {
  if (AdsEngineListener* listener = Ads().listener) listener->PostAdsShow();
}
void EngineOnAdsHidden() {
  if (AdsEngineListener* listener = Ads().listener) listener->PostAdsHide();
}
void EngineOnAdsVideoStarted() {
  if (AdsEngineListener* listener = Ads().listener) listener->PostAdsVideoStarted();
}
void EngineOnAdsVideoCompleted(const char* rewardItemKey, bool skipped) {
  if (AdsEngineListener* listener = Ads().listener)
    listener->PostAdsVideoCompleted(CoreString(Text(rewardItemKey).c_str()), skipped);
}

void SetAdsEngineListener(AdsEngineListener* listener) { Ads().listener = listener; }
const std::vector<std::string>& GetAdsSdkCalls() { return Ads().calls; }
void AdsSdkScriptCallback(const std::string& callback) { Ads().scripted.push_back(callback); }

void AdsSdkReplayCallbacks() {
  std::vector<std::string> scripted;
  scripted.swap(Ads().scripted);
  for (const std::string& callback : scripted) {
    const size_t space = callback.find(' ');
    const std::string kind = callback.substr(0, space);
    const std::string key = space == std::string::npos ? std::string() : callback.substr(space + 1);
    if (kind == "fetched")
      EngineOnAdsFetchCompleted();
    else if (kind == "fetchfailed")
      EngineOnAdsFetchFailed();
    else if (kind == "shown")
      EngineOnAdsShown();
    else if (kind == "hidden")
      EngineOnAdsHidden();
    else if (kind == "started")
      EngineOnAdsVideoStarted();
    else if (kind == "completed" || kind == "skipped")
      EngineOnAdsVideoCompleted(key.c_str(), kind == "skipped");
  }
}

void ResetAdsSdk() {
  AdsEngineListener* listener = Ads().listener;
  Ads() = AdsSdkState();
  Ads().listener = listener;
}

std::string EscapeHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void WebViewController::Load(const std::string& url) {
  m_Shown = true;
  m_URL = url;
  m_HTML.clear();
}

void WebViewController::Action() {
  m_Shown = false;
  ChangePlayerPauseState(0, true);
}

void WebViewController::DidFailLoadWithError(const std::string& description) {
  m_HTML = "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHTML(description) +
           "</font></center></html>";
}
