#pragma once
// The device the engine runs on: identifiers, names, model, processors, language, generation
// and screen density, reachability, and the location records. On this machine the facts come
// from a device profile (JSON: "DeviceProfile.json" in the data folder, or --device-profile
// FILE); what the profile leaves out takes the defaults below or the machine's own answer.
// Returned C strings belong to process-lifetime caches; callers never free them.

#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/ProcessorCount.h"  // QueryProcessorCount

/// The name of the profile file looked for in the data folder.
extern const char* const kDeviceProfileFileName;

/// The device profile's values. Absent text stays empty (the queries then answer their
/// default or NULL).
struct DeviceProfile {
  std::string model = "iPhone8,1";
  std::string deviceName;  // default: the machine's host name
  std::string systemName = "iPhone OS";
  std::string systemVersion = "9.3";
  std::string languages[8];           // the preferred languages, in order; empty: from LANG
  int32_t languageCount = -1;         // -1: not given (LANG decides)
  std::string advertisingIdentifier;  // empty: absent
  bool hasAdvertisingIdentifier = false;
  bool advertisingTrackingEnabled = false;
  bool cameraPermission = true;
  int32_t processorCount = 0;  // 1 to 256: the device's processors; 0: the machine's
  // A PEM file of certificate authorities the device's trust store holds beside the system's
  // (relative to the profile's folder); empty: the system's only. Verification stays on.
  std::string trustedCertificates;
  // The store kit the device has: "absent" (the default), "product-page" (the store's
  // product page opens in the application) or "no-product-page" (the kit without its view
  // controller, so store pages open as addresses).
  std::string storeKit = "absent";
};

/// Reads a profile file; false with a message for an unreadable file or malformed JSON
/// (the profile then keeps its defaults).
bool ParseDeviceProfile(const std::string& json, DeviceProfile& out, std::string& error);
/// Makes `profile` the device's profile and empties every query cache (start-up and tests).
void SetDeviceProfile(const DeviceProfile& profile);
const DeviceProfile& GetDeviceProfile();
/// Loads the profile: `file` when given (an unreadable one is an error), else the data
/// folder's "DeviceProfile.json" when present, else the defaults. Also sets the UIKit
/// device's system version, tablet flag and processor count from it (a profile's processor
/// count stands in for the machine's everywhere), and hands its trusted certificates to the
/// web transport (SetWWWConnectionCAFile).
bool LoadDeviceProfile(const std::string& file, const std::string& dataFolder, std::string& error);

/// "pt_BR.UTF-8" → "pt-BR", "C"/"POSIX" (untranslated messages) → "en", empty → empty.
std::string LanguageFromLocaleName(const char* locale);
/// The locale the messages follow: LC_ALL, else LC_MESSAGES, else LANG (the first set); none → null.
const char* MessagesLocaleName();

/// Where the vendor identifier is kept; empty restores the settings folder's "vendor-id".
void SetVendorIdentifierFile(const std::string& path);

const char* QueryAdvertisingIdentifier();
bool QueryAdvertisingTrackingEnabled();
/// A UUIDv4 made on first use and kept in the settings folder.
const char* QueryVendorIdentifier();
const char* QueryDeviceUniqueIdentifier();
const char* QueryDeviceName();
const char* QuerySystemName();
const char* QuerySystemVersion();
const char* QueryDeviceModel();
/// The first preferred language, or NULL without one.
const char* QueryPreferredLanguage();
int32_t QueryDeviceGeneration();
/// The generation of a model identifier (0 for an unknown family).
int32_t DeviceGenerationFromModel(const char* model);
bool DeviceSupportsStylus();
float QueryScreenDPI();
/// Dots per inch of a generation.
float ScreenDPIFromGeneration(int32_t generation);
int32_t LanguageFromCode(const char* code);
int32_t GetSystemLanguage();
/// 2 with a non-loopback interface up, else 0.
int32_t GetInternetReachability();
bool QueryCameraPermission();

/// Gyroscope and stylus-detail switches (read by the motion sensors and the touch code).
extern bool g_GyroscopeEnabled;
extern bool g_StylusDetailEnabled;
void ResetPlatformFeatureFlags();

struct LastLocation {
  double timestamp = 0;
  float latitude = 0, longitude = 0, altitude = 0, horizontalAccuracy = 0, verticalAccuracy = 0;
};
struct LastHeading {
  float magneticHeading = 0, trueHeading = 0, headingAccuracy = 0, rawX = 0, rawY = 0, rawZ = 0;
  double timestamp = 0;
};
void EngineSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                           float verticalAccuracy);
void EngineSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
                          double timestamp);
const LastLocation& GetLastLocation();
const LastHeading& GetLastHeading();
