/*
 * Gathers a snapshot of the device and player settings, turns it into form text and posts it to
 * the statistics endpoint. SendFirstReport makes the reporter active and hooks the pause callback
 * before it checks whether a first report is due; later updates go through MaybeSendUpdate, on a
 * pause change or when an advertising identifier arrives. Both reports take their facts from
 * s_FactsSource and leave through PostReport, and each request is held until the next of its kind,
 * Shutdown or the destructor releases it. The active reporter, next update time, facts source and
 * endpoint are shared without a lock, so calls belong on one thread.
 */
#include "Runtime/Networking/HardwareInfoReporter.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformQueries.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

#ifndef VELTO_HWSTATS_SALT
#define VELTO_HWSTATS_SALT ""
#endif
#ifndef VELTO_HWSTATS_ENDPOINT
#define VELTO_HWSTATS_ENDPOINT ""
#endif

namespace {
constexpr int32_t kAdvertisingIdPlatform = 11;
// In seconds, as it is added to GetWallClockSeconds.
constexpr int64_t kUpdateInterval = 1800;
constexpr const char* kStatsDoneKey = "StatsDone";

// The pause callback is static and carries no instance, so MaybeSendUpdate finds its reporter
// here.
HardwareInfoReporter* s_ActiveReporter = nullptr;
int64_t s_NextUpdateTime = 0;
HardwareFactsSource s_FactsSource = &GatherHardwareFacts;
std::string s_Endpoint = VELTO_HWSTATS_ENDPOINT;

// Without player settings the answer is no, so nothing is sent before they exist.
bool SubmitAnalyticsAllowed() {
  const PlayerSettings* settings = FindPlayerSettings();
  return settings && settings->GetSubmitAnalytics();
}

WWW::HeaderMap FormHeaders() {
  WWW::HeaderMap headers;
  headers.insert({"Content-Type", "application/x-www-form-urlencoded"});
  return headers;
}

/// A POST of the body to the endpoint's path, or null when no usable endpoint is set.
WWW* PostReport(const char* path, const std::string& body) {
  // Null is an ordinary result here: the callers store it, and each release tests for it.
  if (s_Endpoint.empty()) return nullptr;
  const std::string url = s_Endpoint + path;
  if (!VeltoEngine::CloudWebService::IsAllowedServiceUrl(url)) return nullptr;
  return WWW::Create(url.c_str(), body.data(), int32_t(body.size()), FormHeaders());
}

// Bit 0 is set in advance and entry i lands in bit i + 1: true, false, true gives 1 + 2 + 8 = 11.
// A gathered mask is therefore never 0.
int32_t Mask(const bool* bits, int count) {
  uint32_t mask = 1u;
  for (int i = 0; i < count; ++i)
    if (bits[i]) mask |= 1u << (i + 1);
  return int32_t(mask);
}

std::string Md5Hex(const std::string& text) {
  uint8_t digest[16] = {};
  unsigned int size = sizeof digest;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return BytesToHexString(digest, sizeof digest).c_str();
}
}  // namespace

HardwareInfoReporter& GetHardwareInfoReporter() {
  static HardwareInfoReporter s_Reporter;
  return s_Reporter;
}

void SetHardwareFactsSource(HardwareFactsSource source) { s_FactsSource = source ? source : &GatherHardwareFacts; }
void SetHardwareStatsEndpoint(const std::string& endpoint) { s_Endpoint = endpoint; }
const std::string& GetHardwareStatsEndpoint() { return s_Endpoint; }
const char* GetHardwareStatsSalt() { return VELTO_HWSTATS_SALT; }
// The facts source, the endpoint and a registered pause callback stay as they are, so a test that
// changed them must restore them itself.
void ResetHardwareReporterStateForTests() {
  s_ActiveReporter = nullptr;
  s_NextUpdateTime = 0;
}

std::string UrlEscapeValue(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  // Plus and percent must be in this set, since a plain plus would read back as a space and a
  // percent as the start of an escape: "a+b c" becomes "a%2bb+c".
  static const std::string kReserved = "@&;:<>=?\"'/\\!#%+";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that bytes from 0x80 up compare above 0x7E and the shift gives a valid index into
  // kHex; 0xC3 becomes "%c3".
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '+';
    } else if (c < 0x20 || c > 0x7E || kReserved.find(char(c)) != std::string::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string TrimGraphicsVersion(const std::string& version, const std::string& driver) {
  if (driver.empty() || driver.size() > version.size()) return version;
  const size_t at = version.find(driver);
  // At least one character of version text and one separator must stand before the driver text,
  // otherwise the erase below would start too early or leave nothing.
  if (at == std::string::npos || at < 2) return version;
  std::string trimmed = version;
  // Takes the character before the driver text as well, whatever it is: "Metal 2 71.1" with driver
  // "71.1" is found at 8, five characters go from 7, and "Metal 2" remains.
  trimmed.erase(at - 1, driver.size() + 1);
  return trimmed;
}

HardwareFacts GatherHardwareFacts() {
  HardwareFacts facts;
  const GpuCapabilities& caps = GetGpuCapabilities();
  facts.os = DeviceQueries::GetDeviceModelAndVersion();
  facts.cpu = DeviceQueries::GetProcessorArchitectureName();
  facts.gfxName = caps.rendererString.c_str();
  facts.gfxVendor = caps.vendorString.c_str();
  facts.gfxVersion = TrimGraphicsVersion(caps.versionString.c_str(), caps.driverVersionString.c_str());
  facts.gfxDriver = caps.driverVersionString.c_str();
  facts.gfxShader = caps.shaderLevel;
  bool metal = false;
  // Without a device gfxApi stays -1 and the first report leaves that field out.
  if (HasMainGfxDevice()) {
    facts.gfxApi = int32_t(GetMainGfxDevice()->GetRenderer());
    metal = facts.gfxApi == kRendererMetal;
  }
  // An entry's position decides its bit in the mask, so reordering or inserting changes what the
  // sent number means. The array sizes and loop counts below must follow these lists.
  static constexpr int kTextureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
  static constexpr int kRenderTextureFormats[] = {1, 3, 2, 11, 8, 14, 13};
  bool tex[9], rt[7];
  for (int i = 0; i < 9; ++i) tex[i] = caps.textureFormatSupport[kTextureFormats[i]] != 0;
  for (int i = 0; i < 7; ++i) rt[i] = caps.renderTextureFormatSupport[kRenderTextureFormats[i]] != 0;
  facts.gfxTex = Mask(tex, 9);
  facts.gfxRt = Mask(rt, 7);
  // Position counts here too: the constant entries hold their places, so that metal, at index 8,
  // stays in bit 9.
  const bool features[13] = {caps.npotSupport == kNPOTFull,
                             caps.hasComputeShaders,
                             caps.hasInstancing,
                             true,
                             caps.hasShadowSamplers,
                             caps.hasSparseTextures,
                             caps.hasHalfFloatVertex,
                             false,
                             metal,
                             true,
                             false,
                             caps.hasTimerQuery,
                             caps.has3DTextures};
  facts.gfxFlags = Mask(features, 13);
  facts.cpuCount = GetProcessorCount();
  facts.cpuFreq = 0;
  facts.ram = GetPhysicalMemoryMB();
  facts.vram = int32_t(caps.videoMemoryMB);
  if (const ScreenManager* screen = GetScreenManagerPtr()) {
    facts.screenWidth = uint32_t(screen->GetWidth());
    facts.screenHeight = uint32_t(screen->GetHeight());
    facts.dpi = int32_t(screen->GetDPI());
  }
  facts.platform = GetRuntimePlatform();
  // Put together unsigned because bit 31 is the sign bit of the int32_t it ends in. The report
  // prints it with %d, so with neither capability below it reads -1073739710.
  uint32_t flags = (1u << 1) | (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
  if (caps.hasDepthTextures) flags |= 1u << 24;
  if (caps.hasShadowSamplers) flags |= 1u << 25;
  facts.flags = int32_t(flags);
  if (const PlayerSettings* settings = FindPlayerSettings()) {
    facts.appId = settings->bundleIdentifier.text.c_str();
    facts.projectId = settings->cloudProjectId.text.c_str();
  }
  facts.uuid = DeviceQueries::EngineGetDeviceUniqueIdentifier();
  facts.model = DeviceQueries::EngineGetDeviceModel();
  facts.veltoVersion = WWW::GetEngineVersionText();
  if (const BuildSettings* build = FindBuildSettings()) facts.build = build->m_Version.text.c_str();
  facts.language = DeviceQueries::EngineGetSystemLanguage();
  return facts;
}

std::string BuildFirstReportBody(const HardwareFacts& f) {
  std::string body = "os=" + UrlEscapeValue(f.os);
  body += "&cpu=" + UrlEscapeValue(f.cpu);
  body += "&gfxname=" + UrlEscapeValue(f.gfxName);
  body += "&gfxvendor=" + UrlEscapeValue(f.gfxVendor);
  body += "&gfxversion=" + UrlEscapeValue(f.gfxVersion);
  body += "&gfxdriver=" + UrlEscapeValue(f.gfxDriver);
  body += FormatString("&gfxshader=%d", f.gfxShader);
  if (f.gfxApi >= 0) body += FormatString("&gfxapi=%d", f.gfxApi);
  body += FormatString("&gfxtex=%d&gfxrt=%d&gfxflags=%d", f.gfxTex, f.gfxRt, f.gfxFlags);
  body += FormatString("&cpucount=%d&cpufreq=%d&ram=%d&vram=%d", f.cpuCount, f.cpuFreq, f.ram, f.vram);
  // The spaces are escaped like any other value, so 1170 by 2532 is sent as "1170+x+2532".
  body += "&screen=" + UrlEscapeValue(FormatString("%u x %u", f.screenWidth, f.screenHeight));
  body += FormatString("&dpi=%d&platform=%d&flags=%d", f.dpi, f.platform, f.flags);
  // The digest covers the raw values, before escaping, joined in this order with no separators;
  // changing the order or a value's form changes the hash.
  const std::string digestInput =
      std::string(GetHardwareStatsSalt()) + f.uuid + f.os + f.cpu + f.gfxName + f.gfxVendor + f.gfxVersion;
  body += "&hash=" + Md5Hex(digestInput);
  body += "&appId=" + UrlEscapeValue(f.appId);
  body += "&uuid=" + f.uuid;
  body += "&model=" + f.model;
  body += "&velto=" + f.veltoVersion;
  body += "&build=" + f.build;
  if (!f.projectId.empty()) body += "&projectId=" + f.projectId;
  return body;
}

// Each piece brings its own leading ampersand, so the optional ones can drop out without touching
// their neighbours.
std::string BuildUpdateReportBody(const HardwareFacts& f, const std::string& advertisingId, bool trackingEnabled) {
  std::string body;
  if (!f.projectId.empty()) body += "&projectId=" + f.projectId;
  if (!advertisingId.empty()) {
    body += FormatString("&adId=%s", advertisingId.c_str());
    // The meaning is turned round: tracking enabled is sent as 0, disabled as 1.
    body += FormatString("&limitAdTracking=%d", trackingEnabled ? 0 : 1);
  }
  body += std::string("&lang=") + GetSystemLanguageCode(f.language);
  body += "&velto=" + f.veltoVersion;
  body += "&os=" + f.os;
  body += "&appId=" + UrlEscapeValue(f.appId);
  body += "&uuid=" + f.uuid;
  body += FormatString("&platform=%d", f.platform);
  return body;
}

HardwareInfoReporter::~HardwareInfoReporter() {
  if (m_FirstRequest) m_FirstRequest->Release();
  if (m_UpdateRequest) m_UpdateRequest->Release();
}

void HardwareInfoReporter::SendFirstReport() {
  // Done once, and ahead of the checks below, because updates are still wanted in runs where the
  // first report was already sent earlier.
  if (!s_ActiveReporter) {
    s_ActiveReporter = this;
    GetEngineCallbackLists().playerPauseChanged.Register(&MaybeSendUpdate);
    if (GetRuntimePlatform() == kAdvertisingIdPlatform)
      if (AdvertisingIdService* service = GetAdvertisingIdService()) service->RequestForListener(this);
  }
  if (!IsInteractiveSession() || !SubmitAnalyticsAllowed() || GetPreferenceBool(kStatsDoneKey, false)) return;
  // Stored first, so that a failed or interrupted send is never repeated.
  SetPreferenceBool(kStatsDoneKey, true);
  const std::string body = BuildFirstReportBody(s_FactsSource());
  if (m_FirstRequest) m_FirstRequest->Release();
  m_FirstRequest = PostReport("/HWStats.cgi", body);
}

// Each permitted call moves the next time on, whether or not it sends, so the interval runs from
// the latest call. A pause at 1000 sets 2800; a resume at 1500 sends nothing and sets 3300; a
// pause at 5000 sets 6800, and a resume at 6900 sends.
void HardwareInfoReporter::MaybeSendUpdate(bool pausing) {
  if (!SubmitAnalyticsAllowed()) return;
  const int64_t now = VeltoEngine::CloudWebService::GetWallClockSeconds();
  if (s_ActiveReporter && !pausing && now >= s_NextUpdateTime) s_ActiveReporter->SendUpdateReport();
  s_NextUpdateTime = now + kUpdateInterval;
}

void HardwareInfoReporter::SendUpdateReport() {
  const std::string body = BuildUpdateReportBody(s_FactsSource(), m_AdvertisingId, m_TrackingEnabled);
  if (m_UpdateRequest) m_UpdateRequest->Release();
  m_UpdateRequest = PostReport("/HWStatsUpdate.cgi", body);
}

void HardwareInfoReporter::OnAdvertisingId(const std::string& identifier, bool trackingEnabled,
                                           const std::string& error) {
  if (!error.empty()) return;
  // Stored before the call below, because the update's body reads it along with the identifier.
  m_TrackingEnabled = trackingEnabled;
  // The first identifier that is not empty is kept; later answers only refresh the tracking flag
  // and trigger no update.
  if (m_AdvertisingId.empty()) {
    m_AdvertisingId = identifier;
    MaybeSendUpdate(false);
  }
}

void HardwareInfoReporter::Shutdown() {
  if (m_FirstRequest) m_FirstRequest->Release();
  if (m_UpdateRequest) m_UpdateRequest->Release();
  // Cleared so that the destructor does not release the same requests again.
  m_FirstRequest = m_UpdateRequest = nullptr;
  GetEngineCallbackLists().playerPauseChanged.Unregister(&MaybeSendUpdate);
}
