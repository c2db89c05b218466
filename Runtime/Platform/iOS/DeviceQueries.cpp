#include "Runtime/Platform/iOS/DeviceQueries.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Runtime/Player/PlatformQueries.h"

extern char** environ;

namespace {

constexpr int32_t kUnknownLanguage = 42;

struct BundleInfo {
  std::string version = "1.0";
  std::string identifier = "com.velto.player";
};

BundleInfo& Bundle() {
  static BundleInfo info;
  return info;
}

}  // namespace

namespace DeviceQueries {

std::string GetDeviceModelAndVersion() {
  utsname name{};
  if (uname(&name) != 0) return std::string();
  return std::string(name.sysname) + " " + name.release;
}

std::string GetProcessorArchitectureName() {
  utsname name{};
  return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

std::string EngineGetDeviceUniqueIdentifier() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  return id;
}

std::string EngineGetDeviceName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  return host;
}

std::string EngineGetDeviceModel() { return "PC"; }

std::string GetBundleVersion() { return Bundle().version; }
std::string GetBundleIdentifier() { return Bundle().identifier; }
void SetBundleInfo(const std::string& version, const std::string& identifier) {
  Bundle().version = version;
  Bundle().identifier = identifier;
}

int32_t GetInstallMode() { return 0; }

int32_t EngineGetSystemLanguage() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale || std::strlen(locale) < 2) return kUnknownLanguage;
  const std::string code(locale, 2);
  for (int32_t language = 0; language < kUnknownLanguage; ++language)
    if (code == GetSystemLanguageCode(language)) return language;
  return kUnknownLanguage;
}

int32_t GetInternetReachability() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return 0;
  int32_t reachability = 0;
  for (ifaddrs* i = interfaces; i; i = i->ifa_next)
    if (i->ifa_addr && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK)) reachability = 2;
  freeifaddrs(interfaces);
  return reachability;
}

bool OpenURL(const char* url) {
  if (!url) return false;
  const bool allowed = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0 ||
                       std::strncmp(url, "mailto:", 7) == 0;
  if (!allowed) return false;
  char opener[] = "xdg-open";
  std::string argument(url);
  char* argv[] = {opener, argument.data(), nullptr};
  pid_t pid = 0;
  return posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0;
}

}  // namespace DeviceQueries
