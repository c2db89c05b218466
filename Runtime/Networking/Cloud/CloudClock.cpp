#include "Runtime/Networking/Cloud/CloudClock.h"

#include <atomic>
#include <cctype>
#include <ctime>

namespace VeltoEngine::CloudWebService {

namespace {
int64_t SystemWallClock() { return int64_t(std::time(nullptr)); }
std::atomic<WallClockSeconds> s_WallClock{&SystemWallClock};
std::atomic<bool> s_TestMode{false};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

/// The host of an http URL (after the scheme, before the port, path, query or fragment),
/// lower-cased; user information makes the URL unusable here.
bool LoopbackHost(const std::string& url, size_t start) {
  const size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return false;
  for (char& c : authority) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (authority.rfind("[::1]", 0) == 0) {
    const std::string rest = authority.substr(5);
    return rest.empty() || rest[0] == ':';
  }
  const size_t colon = authority.find(':');
  const std::string host = authority.substr(0, colon);
  if (host == "localhost") return true;
  // 127.a.b.c with decimal parts below 256.
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t j = i;
    int value = 0;
    while (j < host.size() && std::isdigit(static_cast<unsigned char>(host[j])) && j - i < 3)
      value = value * 10 + (host[j++] - '0');
    if (j == i || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (j == host.size()) break;
    if (host[j] != '.') return false;
    i = j + 1;
  }
  return parts == 4;
}
}  // namespace

int64_t GetWallClockSeconds() { return s_WallClock.load()(); }
void SetWallClock(WallClockSeconds clock) { s_WallClock.store(clock ? clock : &SystemWallClock); }

void SetServiceTestMode(bool enabled) { s_TestMode.store(enabled); }
bool IsServiceTestMode() { return s_TestMode.load(); }

bool IsAllowedServiceUrl(const std::string& url) {
  if (StartsWithNoCase(url, "https://")) return url.size() > 8;
  if (!StartsWithNoCase(url, "http://")) return false;
  return IsServiceTestMode() && LoopbackHost(url, 7);
}

}  // namespace VeltoEngine::CloudWebService
