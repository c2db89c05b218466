#pragma once
// What the platform layer and the engine ask each other: the player settings and quality
// values the shell needs, string helpers, device and system facts, URLs, digests, and the
// forwarders of the video-ad service.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"

/// A target frame rate as the display link uses it: 30 for 0 or less, at most 60.
int32_t ClampTargetFrameRate(int32_t targetFrameRate);
/// ClampTargetFrameRate of the game's target frame rate.
int32_t EngineGetTargetFrameRate();
/// "iosAppInBackgroundBehavior" (0 without player settings).
int32_t EngineGetAppInBackgroundBehavior();
/// "useOSAutorotation" (true without player settings).
bool EngineGetUseOSAutorotation();
/// "disableDepthAndStencilBuffers" (false without player settings).
bool EngineGetDisableDepthAndStencilBuffers();
/// Whether the active colour space is linear.
bool EngineUsesLinearColorSpace();

// --- Strings, device and system facts, services --------------------------------------------------

class PlatformValue;
struct AdvertisingIdentity;

/// The engine string of a platform string's UTF-8 text (empty for none).
CoreString ObjCStringToString(const char* text);
/// A new dictionary for string pairs (request headers); the capacity is a hint.
PlatformValue CreateStringDictionary(size_t capacity);
void SetStringDictionaryValue(PlatformValue& dictionary, const CoreString& key, const CoreString& value);

const char* EngineGetDeviceModel();
const char* EngineGetDeviceUniqueIdentifier();
const char* EngineGetDeviceName();
const char* EngineGetSystemName();
const char* EngineGetSystemVersion();
/// "<system name> <system version>".
CoreString GetDeviceModelAndVersion();
/// The machine's architecture name (uname), "UNKNOWN" without one.
CoreString GetProcessorArchitectureName();
/// 0: not available on this platform.
int32_t GetProcessorFrequencyMHz();
int32_t EngineGetSystemLanguage();
/// "accelerometerFrequency" (updates per second, 0 off; 60 without player settings).
int32_t EngineGetAccelerometerFrequency();
/// The current quality level's anti-aliasing, else `defaultValue`; clamped to 0..4.
int32_t EngineGetQualityAntiAliasing(int32_t defaultValue = 0);
/// The clamp alone (the quality value, or the default without quality settings).
int32_t ClampQualityAntiAliasing(int32_t value);

/// Opens a URL: only http, https and mailto are taken (false otherwise). Every taken URL is
/// recorded; the system's opener (xdg-open, as a separate program with the URL as its only
/// argument) runs only when allowed (the player's --open-urls).
bool OpenURL(const CoreString& url);
void SetOpenURLLaunchAllowed(bool allowed);
const std::vector<std::string>& GetOpenedURLs();
void ClearOpenedURLs();

/// The MD5 digest (RFC 1321) of the data into 16 bytes; returns 1.
int MD5Digest(const void* data, size_t length, uint8_t digest[16]);

/// Makes the facts above the engine's device queries (DeviceQueries.h): bundle facts from
/// BundleInformation, device facts from DeviceInformation, OpenURL as here. Installed by the
/// engine bridge at start-up, removed at cleanup.
void InstallEngineDeviceQueries();
void UninstallEngineDeviceQueries();

/// Copies the device profile's advertising identity into the engine's advertising setting
/// (start-up); GetAdvertisingIdentity then answers it.
void InstallAdvertisingIdentityFromDevice();

// --- The video-ad service: engine to SDK, and the SDK's callbacks back to the engine -------------

void EngineAdsRegisterNative();
void EngineAdsSdkInitialize(const char* gameId, bool testMode, bool debugMode, const char* engineVersion);
bool EngineAdsSdkShow(const char* zoneId, const char* rewardItemKey, const char* options);
bool EngineAdsSdkCanShowZone(const char* zoneId);
void EngineAdsSdkSetDebugMode(int32_t level);
void EngineAdsSdkSetCampaignDataURL(const char* url);

void EngineOnAdsFetchCompleted();
void EngineOnAdsFetchFailed();
void EngineOnAdsShown();
void EngineOnAdsHidden();
void EngineOnAdsVideoStarted();
void EngineOnAdsVideoCompleted(const char* rewardItemKey, bool skipped);

/// Where the SDK's callbacks go (the ads settings manager's jobs); null drops them.
struct AdsEngineListener {
  virtual ~AdsEngineListener() = default;
  virtual void PostAdsCampaignsAvailable() {}
  virtual void PostAdsCampaignsFetchFailed() {}
  virtual void PostAdsShow() {}
  virtual void PostAdsHide() {}
  virtual void PostAdsVideoStarted() {}
  virtual void PostAdsVideoCompleted(const CoreString& /*rewardItemKey*/, bool /*skipped*/) {}
};
void SetAdsEngineListener(AdsEngineListener* listener);

/// The stand-in SDK: records every call ("Initialize gameId test debug version", "Show zone
/// key options", ...) and replays scripted callbacks ("fetched", "fetchfailed", "shown",
/// "hidden", "started", "completed KEY", "skipped KEY") on AdsSdkReplayCallbacks.
const std::vector<std::string>& GetAdsSdkCalls();
void AdsSdkScriptCallback(const std::string& callback);
void AdsSdkReplayCallbacks();
void ResetAdsSdk();

// --- The in-game web view: a recorded stand-in ---------------------------------------------------

class WebViewController {
 public:
  /// Shows the view and loads the URL (recorded).
  void Load(const std::string& url);
  /// The close button: hides the view and resumes the player.
  void Action();
  /// The error page, with the error text HTML-escaped.
  void DidFailLoadWithError(const std::string& description);
  bool IsShown() const { return m_Shown; }
  const std::string& GetLoadedURL() const { return m_URL; }
  const std::string& GetLoadedHTML() const { return m_HTML; }

 private:
  bool m_Shown = false;
  std::string m_URL;
  std::string m_HTML;
};
/// &, <, >, " and ' as entities.
std::string EscapeHTML(const std::string& text);
