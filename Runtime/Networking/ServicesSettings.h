#pragma once
// The three global settings managers of the online services, loaded with the global managers
// and read by managed code through internal calls: the video-ad service's settings (class 292,
// slot 17), the analytics manager that answers the analytics client's identity questions
// (class 303, slot 21) and the connect settings with their analytics record (class 310,
// slot 22). Also the ad service's notifications, posted from any thread and delivered to the
// managed "VeltoAdsInternal" class on the main thread through the main-thread job queue.
//
// VeltoAdsSettings (292, slot 17), VeltoAnalyticsManager (303, slot 21) and VeltoConnectSettings
// (310, slot 22) with its VeltoAnalyticsSettings record, whose test mode, once loaded, lets the
// cloud services reach loopback http. RegisterServicesSettingsClasses registers them with their
// factories (the host's engine bridge and the data builder call it), so they load with the global
// managers. The ad SDK's notices are posted from any thread to the main-thread job queue and
// delivered to "VeltoAdsInternal"'s static methods by name; AdsServiceBridge holds the SDK entries
// the host installs.

#include <cstdint>
#include <string>

#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"

class VeltoAdsSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(VeltoAdsSettings, GlobalGameManager)

 public:
  VeltoAdsSettings(MemoryLabel label, ObjectCreationMode mode);
  ~VeltoAdsSettings() override;
  void CheckConsistency() override {}
  void ResetToDefaults() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Whether bit (platform mod 32) of the enabled platforms is set.
  bool IsPlatformEnabled(int32_t platform) const;
  /// The game id of platform 11 or 8; any other logs "Error: Trying to get gameId on
  /// unsupported platform" and gives "Invalid Game Id".
  std::string GetGameId(int32_t platform) const;

  bool m_Enabled = false;
  uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
  bool m_InitializeOnStartup = true;
  bool m_TestMode = false;
  AlignedString m_IosGameId;
  AlignedString m_AndroidGameId;
};

class VeltoAnalyticsManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(VeltoAnalyticsManager, GlobalGameManager)

 public:
  VeltoAnalyticsManager(MemoryLabel label, ObjectCreationMode mode);
  ~VeltoAnalyticsManager() override;
  void CheckConsistency() override {}

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
};

class VeltoConnectSettings;

/// The analytics switches and test endpoints of the connect settings.
struct VeltoAnalyticsSettings {
  VeltoConnectSettings* owner = nullptr;  // never serialized
  bool m_Enabled = false;
  bool m_InitializeOnStartup = true;
  bool m_TestMode = false;
  AlignedString m_TestEventUrl;
  AlignedString m_TestConfigUrl;

  static const char* GetTypeString() { return "VeltoAnalyticsSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

class VeltoConnectSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(VeltoConnectSettings, GlobalGameManager)

 public:
  VeltoConnectSettings(MemoryLabel label, ObjectCreationMode mode);
  ~VeltoConnectSettings() override;
  void CheckConsistency() override {}
  /// The switches to their defaults; the test URLs stay.
  void ResetToDefaults() override;
  /// Puts the cloud services in test mode when the analytics settings are.
  void OnLoadComplete(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  VeltoAnalyticsSettings m_VeltoAnalyticsSettings;
};

/// The managers of slots 17, 21 and 22, or null.
VeltoAdsSettings* FindVeltoAdsSettings();
VeltoAnalyticsManager* FindVeltoAnalyticsManager();
VeltoConnectSettings* FindVeltoConnectSettings();

/// The advertising identity the analytics client sees: the system's identifier and tracking
/// flag while the ads settings exist and are enabled, else "" and false.
std::string GetAnalyticsAdvertisingId();
bool GetAnalyticsAdvertisingTrackingEnabled();

/// The ad service bridge's notifications, from any thread; each reaches the static method of
/// "VeltoEngine.Advertisements.VeltoAdsInternal" named after it on the main thread.
void PostAdsCampaignsAvailable();
void PostAdsCampaignsFetchFailed();
void PostAdsShow();
void PostAdsHide();
void PostAdsVideoCompleted(const char* rewardItemKey, bool skipped);
void PostAdsVideoStarted();

/// Registers the three classes (with their factories) and the cloud web services manager.
void RegisterServicesSettingsClasses();

/// The ad service bridge's entries the internal calls forward to; the platform layer installs
/// them at start-up. Without them the calls do nothing and answer false.
struct AdsServiceBridge {
  void (*initialize)(const char* gameId, bool testMode, bool debugMode, const char* engineVersion) = nullptr;
  bool (*show)(const char* zoneId, const char* rewardItemKey, const char* options) = nullptr;
  bool (*canShowZone)(const char* zoneId) = nullptr;
  void (*setDebugMode)(int32_t level) = nullptr;
  void (*setCampaignDataURL)(const char* url) = nullptr;
};
void SetAdsServiceBridge(const AdsServiceBridge& bridge);
const AdsServiceBridge& GetAdsServiceBridge();
