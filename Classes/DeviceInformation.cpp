// Sections: Caches, identifiers and languages; The device profile; Locale, identifiers and the
// device name; Generation and screen density; System language, reachability and feature flags.

#include "Classes/DeviceInformation.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "Platform/Curl/WWWConnection.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "Platform/Foundation/PrivateFile.h"
#include "Platform/Foundation/RandomUUID.h"
#include "Platform/Foundation/StandardFolders.h"
#include "Platform/StoreKit/StoreKit.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Threads/ProcessorCount.h"

// Looked for in the data folder when LoadDeviceProfile is given no file of its own.
const char* const kDeviceProfileFileName = "DeviceProfile.json";
bool g_GyroscopeEnabled = false;
bool g_StylusDetailEnabled = false;

// --- Caches, identifiers and languages -----------------------------------------------------------

namespace {

// The query caches: text caches are empty until filled; numbers as the queries describe.
struct DeviceCaches {
  DeviceProfile profile;
  std::string advertisingIdentifier;
  bool hasAdvertisingIdentifier = false;
  std::string vendorIdentifier;
  std::string deviceName;
  std::string preferredLanguage;
  // 0 doubles as not determined yet and unknown model, so an unknown model is examined again on
  // each query.
  int32_t generation = 0;
  // Starts below zero because 0 is a real answer, for a generation without a known density; the
  // language below starts at -1 for the same reason, as 0 is the value of "af".
  float dpi = -1.0f;
  int32_t systemLanguage = -1;
  std::string vendorFile;
  LastLocation location;
  LastHeading heading;
};

DeviceCaches& Caches() {
  static DeviceCaches* caches = new DeviceCaches;  // process lifetime; read at exit too
  return *caches;
}

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The number after the prefix, as atoi reads it.
int NumberAfter(const char* text, const char* prefix) { return std::atoi(text + std::strlen(prefix)); }

std::string NewUUIDText() {
  uint8_t bytes[16];
  PlatformCreateRandomUUID(bytes);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// The kept identifier when the file holds one the game makes (a random UUID, a line end after
// it at most); empty otherwise. The file is read no further than such a line.
std::string ReadVendorIdentifier(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A UUID takes 36 characters, which leaves room for a line end and shows when more text follows
  // on the line. A shorter file puts the stream in a failed state, but gcount still tells how many
  // bytes arrived; a missing file gives 0 and so an empty text.
  char bytes[40] = {};
  in.read(bytes, sizeof bytes);
  std::string text(bytes, size_t(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return PlatformIsRandomUUIDText(text) ? text : std::string();
}

// Reads the kept identifier, or makes one and keeps it when the file is missing or holds
// anything else (damaged, or written by another hand). The identifier is the guest account's
// only credential: its file is private (0600, and an older one readable by others is made so),
// and replaced atomically, so a killed process never leaves half an identifier.
std::string LoadOrCreateVendorIdentifier(const std::string& file) {
  if (!file.empty()) {
    const std::string kept = ReadVendorIdentifier(file);
    if (!kept.empty()) {
      struct stat status {};
      // The mask picks the rights of the group and of others: a file with mode 0644 gives 044 and
      // is narrowed, one with 0600 gives 0 and is left alone.
      if (stat(file.c_str(), &status) == 0 && (status.st_mode & 077) != 0) chmod(file.c_str(), 0600);
      return kept;
    }
  }
  std::string id = NewUUIDText();
  // Without a path the identifier lasts as long as the process's cache. The same holds when the
  // folder cannot be made or the write fails: the new identifier is returned anyway and the next
  // start makes another.
  if (file.empty()) return id;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  if (!folder.empty() && !MakePrivateFolders(folder)) return id;
  WritePrivateFileAtomically(file, id + "\n");
  return id;
}

struct LanguagePair {
  const char* code;
  int32_t value;
};
// The order matters for the two-letter search in LanguageFromCode, which takes the first match:
// plain "zh" has to stand before its variants. Several codes may share a value, as "he" and "iw"
// do.
constexpr LanguagePair kLanguages[] = {
    {"af", 0},       {"ar", 1},     {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"zh-Hans", 40},
    {"zh-Hant", 41}, {"zh-HK", 41}, {"hr", 31}, {"cs", 7},  {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11},
    {"fo", 12},      {"fi", 13},    {"fr", 14}, {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18},
    {"is", 19},      {"id", 20},    {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25},
    {"no", 26},      {"nb", 26},    {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33},      {"es", 34},    {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
// A new row needs this count raised too, or the build stops.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 47);

}  // namespace

// --- The device profile --------------------------------------------------------------------------

bool ParseDeviceProfile(const std::string& json, DeviceProfile& out, std::string& error) {
  const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    error = "the device profile is not a JSON object";
    return false;
  }
  // Filled aside and copied to the caller at the very end, so a profile with one bad key changes
  // nothing. An absent key leaves the field's default.
  DeviceProfile profile;
  struct TextKey {
    const char* key;
    std::string* field;
  };
  const TextKey texts[] = {{"model", &profile.model},
                           {"deviceName", &profile.deviceName},
                           {"systemName", &profile.systemName},
                           {"systemVersion", &profile.systemVersion}};
  for (const TextKey& text : texts) {
    auto it = document.find(text.key);
    if (it == document.end()) continue;
    if (!it->is_string()) {
      error = std::string("the device profile's \"") + text.key + "\" is not a text";
      return false;
    }
    *text.field = it->get<std::string>();
  }
  if (auto it = document.find("languages"); it != document.end()) {
    if (!it->is_array() || it->size() > 8) {
      error = "the device profile's \"languages\" is not an array of at most 8 texts";
      return false;
    }
    // A given list sets the count to 0 even when it is empty. QueryPreferredLanguage takes any
    // count from 0 up as the profile's own answer, and a negative one as a request to ask the
    // locale.
    profile.languageCount = 0;
    for (const auto& language : *it) {
      if (!language.is_string()) {
        error = "the device profile's \"languages\" holds a value that is not a text";
        return false;
      }
      profile.languages[profile.languageCount++] = language.get<std::string>();
    }
  }
  // A null counts the same as an absent key. An empty text does set the flag, so it is an
  // identifier that exists but is empty.
  if (auto it = document.find("advertisingIdentifier"); it != document.end() && !it->is_null()) {
    if (!it->is_string()) {
      error = "the device profile's \"advertisingIdentifier\" is not a text";
      return false;
    }
    profile.advertisingIdentifier = it->get<std::string>();
    profile.hasAdvertisingIdentifier = true;
  }
  struct FlagKey {
    const char* key;
    bool* field;
  };
  const FlagKey flags[] = {{"advertisingTrackingEnabled", &profile.advertisingTrackingEnabled},
                           {"cameraPermission", &profile.cameraPermission}};
  for (const FlagKey& flag : flags) {
    auto it = document.find(flag.key);
    if (it == document.end()) continue;
    if (!it->is_boolean()) {
      error = std::string("the device profile's \"") + flag.key + "\" is not true or false";
      return false;
    }
    *flag.field = it->get<bool>();
  }
  if (auto it = document.find("trustedCertificates"); it != document.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) {
      error = "the device profile's \"trustedCertificates\" is not a file name";
      return false;
    }
    profile.trustedCertificates = it->get<std::string>();
  }
  if (auto it = document.find("storeKit"); it != document.end()) {
    const std::string kit = it->is_string() ? it->get<std::string>() : std::string();
    if (kit != "absent" && kit != "product-page" && kit != "no-product-page") {
      error = "the device profile's \"storeKit\" is not \"absent\", \"product-page\" or \"no-product-page\"";
      return false;
    }
    profile.storeKit = kit;
  }
  if (auto it = document.find("processorCount"); it != document.end()) {
    // The type is tested before the value is read, because get throws on a text. 4 passes, while
    // 4.0 is a floating-point number and is refused.
    if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 256) {
      error = "the device profile's \"processorCount\" is not a whole number of 1 to 256";
      return false;
    }
    profile.processorCount = int32_t(it->get<int64_t>());
  }
  out = profile;
  return true;
}

void SetDeviceProfile(const DeviceProfile& profile) {
  DeviceCaches& caches = Caches();
  // The path comes from SetVendorIdentifierFile and not from the profile, so it survives the
  // reset. All other cached answers go, the last location and heading included; pointers returned
  // by earlier queries may no longer be valid after this.
  const std::string vendorFile = caches.vendorFile;
  caches = DeviceCaches();
  caches.profile = profile;
  caches.vendorFile = vendorFile;
}

const DeviceProfile& GetDeviceProfile() { return Caches().profile; }

// Chooses, reads and applies a profile. A failure does not stop it: the error is recorded, and the
// defaults or the part that was read are applied all the same, so that the device answers are set
// in either case.
bool LoadDeviceProfile(const std::string& file, const std::string& dataFolder, std::string& error) {
  DeviceProfile profile;
  std::string path = file;
  if (path.empty() && !dataFolder.empty()) {
    const std::string candidate = dataFolder + "/" + kDeviceProfileFileName;
    std::error_code failed;
    if (std::filesystem::is_regular_file(candidate, failed)) path = candidate;
  }
  bool ok = true;
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "cannot read the device profile " + path;
      ok = false;
    } else if (!ParseDeviceProfile(text.str(), profile, error)) {
      error = path + ": " + error;
      ok = false;
    }
  }
  if (!profile.trustedCertificates.empty()) {
    std::filesystem::path anchors = profile.trustedCertificates;
    // A relative name starts at the profile's folder: "certs/ca.pem" in /data/DeviceProfile.json
    // means /data/certs/ca.pem.
    if (anchors.is_relative()) anchors = std::filesystem::path(path).parent_path() / anchors;
    std::error_code failed;
    if (!std::filesystem::is_regular_file(anchors, failed)) {
      error = "the device profile's trusted certificates " + anchors.string() + " are not a file";
      ok = false;
      // Cleared so that the stored profile does not name a file which was not installed.
      profile.trustedCertificates.clear();
    } else {
      SetWWWConnectionCAFile(anchors.string());
      // The game's WebSocket connections trust the same anchors as its web requests.
      SetWebSocketCAFile(anchors.string());
    }
  }
  SetDeviceProfile(profile);
  Device& device = Device::Current();
  device.systemVersion = profile.systemVersion;
  device.tablet = StartsWith(profile.model.c_str(), "iPad");
  // Has to come before QueryProcessorCount below, whose result goes into the device.
  SetProcessorCountOverride(profile.processorCount);
  if (profile.storeKit == "absent") {
    storekit::InstallScriptedStoreKit(nullptr);
  } else {
    auto kit = std::make_unique<storekit::ScriptedStoreKit>();
    kit->hasProductViewController = profile.storeKit == "product-page";
    storekit::InstallScriptedStoreKit(std::move(kit));
  }
  device.processorCount = QueryProcessorCount();
  return ok;
}

// --- Locale, identifiers and the device name -----------------------------------------------------

const char* MessagesLocaleName() {
  // The order in which the C library picks the messages' locale: the first that is set.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return nullptr;
}

std::string LanguageFromLocaleName(const char* locale) {
  if (!locale) return std::string();
  std::string text(locale);
  // Cuts the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE" here and "de-DE" below. This
  // comes before the test for the C locale, so "C.UTF-8" is caught by it too.
  text = text.substr(0, text.find_first_of(".@"));
  if (text.empty()) return std::string();
  // The C (POSIX) locale's messages are the untranslated English ones.
  if (text == "C" || text == "POSIX") return "en";
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

void SetVendorIdentifierFile(const std::string& path) {
  Caches().vendorFile = path;
  Caches().vendorIdentifier.clear();
}

const char* QueryAdvertisingIdentifier() {
  DeviceCaches& caches = Caches();
  const DeviceProfile& profile = caches.profile;
  // Read again on every call, so a changed identifier is noticed.
  if (profile.hasAdvertisingIdentifier &&
      (!caches.hasAdvertisingIdentifier || caches.advertisingIdentifier != profile.advertisingIdentifier)) {
    // Copied when it differs, so repeated calls with an unchanged identifier leave the text and
    // earlier pointers to it alone.
    caches.advertisingIdentifier = profile.advertisingIdentifier;
    caches.hasAdvertisingIdentifier = true;
  }
  return caches.hasAdvertisingIdentifier ? caches.advertisingIdentifier.c_str() : nullptr;
}

bool QueryAdvertisingTrackingEnabled() {
  const DeviceProfile& profile = Caches().profile;
  return profile.hasAdvertisingIdentifier && profile.advertisingTrackingEnabled;
}

const char* QueryVendorIdentifier() {
  DeviceCaches& caches = Caches();
  // The file is touched on the first query and after the cache was emptied. A path set by the
  // caller wins over the one in the configuration folder; with neither, the identifier is made
  // without being kept.
  if (caches.vendorIdentifier.empty()) {
    std::string file = caches.vendorFile;
    if (file.empty()) {
      const std::string folder = GetApplicationConfigDirectory();
      if (!folder.empty()) file = folder + "/vendor-id";
    }
    caches.vendorIdentifier = LoadOrCreateVendorIdentifier(file);
  }
  return caches.vendorIdentifier.c_str();
}

const char* QueryDeviceUniqueIdentifier() { return QueryVendorIdentifier(); }

const char* QueryDeviceName() {
  DeviceCaches& caches = Caches();
  if (caches.deviceName.empty()) {
    caches.deviceName = caches.profile.deviceName;
    if (caches.deviceName.empty()) {
      // One byte less is offered below, because gethostname need not end a shortened name with a
      // zero; the last byte of the zeroed buffer does it.
      char host[256] = {};
      if (gethostname(host, sizeof host - 1) == 0) caches.deviceName = host;
    }
  }
  return TextOrNull(caches.deviceName);
}

const char* QuerySystemName() { return TextOrNull(Caches().profile.systemName); }
const char* QuerySystemVersion() { return TextOrNull(Caches().profile.systemVersion); }
// Unlike its neighbours this gives an empty text, never null, when the profile has no model.
const char* QueryDeviceModel() { return Caches().profile.model.c_str(); }

const char* QueryPreferredLanguage() {
  DeviceCaches& caches = Caches();
  if (caches.preferredLanguage.empty()) {
    const DeviceProfile& profile = caches.profile;
    // 0 means the profile names no language, which gives null in the end; the locale is asked for
    // a negative count.
    if (profile.languageCount >= 0)
      caches.preferredLanguage = profile.languageCount > 0 ? profile.languages[0] : std::string();
    else
      caches.preferredLanguage = LanguageFromLocaleName(MessagesLocaleName());
  }
  return TextOrNull(caches.preferredLanguage);
}

// --- Generation and screen density ---------------------------------------------------------------

int32_t DeviceGenerationFromModel(const char* model) {
  // Particular models are tested first and the three general prefixes last, so "iPhone10,3"
  // matches none of the numbered rows and gives 10001. The comma belongs to the prefix: it keeps
  // "iPhone3," from matching "iPhone30,1". An empty or unrelated text gives 0.
  if (!model) return 0;
  if (std::strcmp(model, "iPhone2,1") == 0) return 3;
  if (StartsWith(model, "iPhone3,")) return 8;
  if (StartsWith(model, "iPhone4,")) return 11;
  if (StartsWith(model, "iPhone5,")) return NumberAfter(model, "iPhone5,") > 2 ? 17 : 13;
  if (StartsWith(model, "iPhone6,")) return 18;
  if (StartsWith(model, "iPhone7,2")) return 21;
  if (StartsWith(model, "iPhone7,1")) return 22;
  if (StartsWith(model, "iPhone8,1")) return 25;
  if (StartsWith(model, "iPhone8,2")) return 26;
  if (StartsWith(model, "iPhone8,4")) return 29;
  if (std::strcmp(model, "iPod4,1") == 0) return 9;
  if (StartsWith(model, "iPod5,")) return 14;
  if (StartsWith(model, "iPad2,")) return NumberAfter(model, "iPad2,") > 4 ? 15 : 10;
  if (StartsWith(model, "iPad3,")) return NumberAfter(model, "iPad3,") > 3 ? 16 : 12;
  if (StartsWith(model, "iPad4,")) {
    const int n = NumberAfter(model, "iPad4,");
    // "iPad4,3" gives 19, "iPad4,4" gives 20 and "iPad4,7" gives 23; the larger limit must be
    // tested first.
    return n >= 7 ? 23 : n >= 4 ? 20 : 19;
  }
  if (StartsWith(model, "iPad5,")) {
    const int n = NumberAfter(model, "iPad5,");
    // Numbers outside these ranges drop to the general iPad answer, as "iPad6,11" does with 10002.
    if (n == 1 || n == 2) return 28;
    if (n >= 3) return 24;
  } else if (StartsWith(model, "iPad6,")) {
    const int n = NumberAfter(model, "iPad6,");
    if (n == 7 || n == 8) return 27;
    if (n == 3 || n == 4) return 30;
  }
  if (StartsWith(model, "iPhone")) return 10001;
  if (StartsWith(model, "iPad")) return 10002;
  if (StartsWith(model, "iPod")) return 10003;
  return 0;
}

int32_t QueryDeviceGeneration() {
  DeviceCaches& caches = Caches();
  if (caches.generation == 0) caches.generation = DeviceGenerationFromModel(QueryDeviceModel());
  return caches.generation;
}

bool DeviceSupportsStylus() {
  const int32_t generation = QueryDeviceGeneration();
  return generation == 27 || generation == 30;
}

float ScreenDPIFromGeneration(int32_t generation) {
  // Generations without a row, 0 among them, give 0, so callers can tell that the density is
  // unknown. The general values have rows of their own: an unlisted iPad with 10002 gets 264.
  switch (generation) {
    case 3:
    case 15: return 163.0f;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 29:
    case 10001:
    case 10003: return 326.0f;
    case 10: return 132.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 10002: return 264.0f;
    case 22:
    case 26: return 401.0f;
    default: return 0.0f;
  }
}

float QueryScreenDPI() {
  DeviceCaches& caches = Caches();
  if (caches.dpi < 0.0f) caches.dpi = ScreenDPIFromGeneration(QueryDeviceGeneration());
  return caches.dpi;
}

// --- System language, reachability and feature flags ---------------------------------------------

int32_t LanguageFromCode(const char* code) {
  if (!code) return 42;
  // The exact codes go first, so "zh-Hant" gives 41. Then the first two letters decide: "de-DE"
  // finds "de" and gives 15. 42 is the answer for null and for codes without a match.
  for (const LanguagePair& pair : kLanguages)
    if (std::strcmp(pair.code, code) == 0) return pair.value;
  if (std::strlen(code) >= 2)
    for (const LanguagePair& pair : kLanguages)
      if (std::strncmp(pair.code, code, 2) == 0) return pair.value;
  return 42;
}

int32_t GetSystemLanguage() {
  DeviceCaches& caches = Caches();
  if (caches.systemLanguage < 0) {
    const char* language = QueryPreferredLanguage();
    // No preferred language gives 42, which is kept like any other answer until the profile is set
    // again.
    caches.systemLanguage = language ? LanguageFromCode(language) : 42;
  }
  return caches.systemLanguage;
}

int32_t GetInternetReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  // The answer is 0 or 2: 2 as soon as one interface is up, is not the loopback and has an IPv4 or
  // IPv6 address. Nothing is sent, so it does not tell whether a server can be reached.
  int32_t reachability = 0;
  for (const ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || (it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const int family = it->ifa_addr->sa_family;
    if (family == AF_INET || family == AF_INET6) {
      reachability = 2;
      // Leaves by break and not by return, so that the list is freed below.
      break;
    }
  }
  freeifaddrs(list);
  return reachability;
}

bool QueryCameraPermission() { return Caches().profile.cameraPermission; }

void ResetPlatformFeatureFlags() {
  g_GyroscopeEnabled = false;
  g_StylusDetailEnabled = false;
}

void EngineSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                           float verticalAccuracy) {
  // Overwritten in place, so a reference from GetLastLocation shows the new values. No history is
  // kept, and times are not compared: an older reading replaces a newer one.
  LastLocation& location = Caches().location;
  location.timestamp = timestamp;
  location.latitude = latitude;
  location.longitude = longitude;
  location.altitude = altitude;
  location.horizontalAccuracy = horizontalAccuracy;
  location.verticalAccuracy = verticalAccuracy;
}

void EngineSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
                          double timestamp) {
  LastHeading& heading = Caches().heading;
  heading.magneticHeading = magneticHeading;
  heading.trueHeading = trueHeading;
  heading.rawX = rawX;
  heading.rawY = rawY;
  heading.rawZ = rawZ;
  heading.timestamp = timestamp;
}

// Before the first reading, and after a new profile is set, these give the default values.
const LastLocation& GetLastLocation() { return Caches().location; }
const LastHeading& GetLastHeading() { return Caches().heading; }
