#pragma once
// The one-time hardware report ("/HWStats.cgi": operating system, processor, graphics device
// and capabilities, memory, screen, application and build identity, and a digest tying the
// report to the engine) and the later update report ("/HWStatsUpdate.cgi": language, ids, the
// advertising identifier when known), both form-encoded POSTs to the statistics endpoint,
// sent only while the player setting "submitAnalytics" is on, and the first only once per
// installation (preference "StatsDone"). Nothing reads their answers. Main thread.
//
// The first report comes from PlayerInitEngineGraphics through the player services, once per
// installation ("StatsDone" stored first), the update report on a resume 1800 s after the previous
// pause-state change; both are form-encoded POSTs through WWW to the build configuration's endpoint
// (VELTO_HWSTATS_ENDPOINT; empty, nothing is sent), the digest's salt from VELTO_HWSTATS_SALT.
// Released by ShutdownPlayer.

#include <cstdint>
#include <string>

#include "Runtime/Player/AdvertisingIdService.h"

class WWW;

/// What the first report says, gathered from the engine (replaceable for tests).
struct HardwareFacts {
  std::string os, cpu, gfxName, gfxVendor, gfxVersion, gfxDriver;
  int32_t gfxShader = 0;
  int32_t gfxApi = -1;  // the main device's renderer kind, -1 without a device
  int32_t gfxTex = 0, gfxRt = 0, gfxFlags = 0;
  int32_t cpuCount = 0, cpuFreq = 0, ram = 0, vram = 0;
  uint32_t screenWidth = 0, screenHeight = 0;
  int32_t dpi = 0;
  int32_t platform = 0;
  int32_t flags = 0;
  std::string appId, uuid, model, veltoVersion, build, projectId;
  int32_t language = 0;
};

class HardwareInfoReporter : public IAdsIdListener {
 public:
  HardwareInfoReporter() = default;
  ~HardwareInfoReporter() override;

  void OnAdvertisingId(const std::string& identifier, bool trackingEnabled, const std::string& error) override;

  /// From the player's graphics start-up, after the GPU check.
  void SendFirstReport();
  void SendUpdateReport();
  /// From ShutdownPlayer: releases the requests and leaves the pause-state list.
  void Shutdown();
  /// The pause-state callback: 1 when pausing, 0 when resuming.
  static void MaybeSendUpdate(bool pausing);

  WWW* GetFirstRequest() const { return m_FirstRequest; }
  WWW* GetUpdateRequest() const { return m_UpdateRequest; }

 private:
  WWW* m_FirstRequest = nullptr;
  WWW* m_UpdateRequest = nullptr;
  std::string m_AdvertisingId;
  bool m_TrackingEnabled = false;
};

/// The process's reporter.
HardwareInfoReporter& GetHardwareInfoReporter();

/// Form encoding: space to '+', bytes below 0x20 or above 0x7E and @&;:<>=?"'/\!#%+ to "%xx".
std::string UrlEscapeValue(const std::string& text);
/// The version text without " <driver>" when the driver text is found at position 2 or later.
std::string TrimGraphicsVersion(const std::string& version, const std::string& driver);
/// The first report's body (including its digest), and the update report's.
std::string BuildFirstReportBody(const HardwareFacts& facts);
std::string BuildUpdateReportBody(const HardwareFacts& facts, const std::string& advertisingId, bool trackingEnabled);
/// Reads the facts from the graphics capabilities, the device queries and the settings.
HardwareFacts GatherHardwareFacts();
using HardwareFactsSource = HardwareFacts (*)();
/// Replaces the gatherer; null restores GatherHardwareFacts.
void SetHardwareFactsSource(HardwareFactsSource source);

/// The statistics endpoint ("https://host", no path); empty (the default) sends nothing. Test
/// mode allows a loopback http endpoint.
void SetHardwareStatsEndpoint(const std::string& endpoint);
const std::string& GetHardwareStatsEndpoint();
/// The salt of the digest, from the build configuration.
const char* GetHardwareStatsSalt();
/// Forgets the process-wide state (the active reporter and the next update time). Tests.
void ResetHardwareReporterStateForTests();
