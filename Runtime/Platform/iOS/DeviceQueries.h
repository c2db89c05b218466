#pragma once
// What the engine asks the platform layer about the device and the application bundle: the
// operating system and processor, the device's identity, the bundle's version and identifier,
// the install mode, the system language, the network reachability, and opening a URL.
//
// The engine keeps only this interface: the platform layer (Classes/) installs its answers at
// start-up (from the device profile and the bundle's files) and removes them at cleanup. Without
// it (tools, tests of the engine alone) a neutral default answers: the host's operating system,
// no identity, version "1.0" of "com.velto.player", install mode 0, the unknown language (42),
// no reachability, and every URL refused.

#include <cstdint>
#include <string>

namespace DeviceQueries {

class Answers {
 public:
  virtual ~Answers() = default;
  /// "<system> <version>".
  virtual std::string GetDeviceModelAndVersion();
  virtual std::string GetProcessorArchitectureName();
  virtual std::string GetDeviceUniqueIdentifier();
  virtual std::string GetDeviceName();
  virtual std::string GetDeviceModel();
  virtual std::string GetBundleVersion();
  virtual std::string GetBundleIdentifier();
  /// 0 unknown or none, 1 without device information, 2 development, 3 ad hoc, 4 enterprise.
  virtual int32_t GetInstallMode();
  virtual int32_t GetSystemLanguage();
  /// 0 not reachable, 1 through the carrier, 2 through the local network.
  virtual int32_t GetInternetReachability();
  /// True when the URL was taken.
  virtual bool OpenURL(const char* url);
};

/// Installs the platform layer's answers; null restores the neutral default. The answers must
/// outlive their installation. Main thread, at start-up and cleanup.
void SetAnswers(Answers* answers);
Answers& GetAnswers();

// The queries, each answered by the installed answers.
std::string GetDeviceModelAndVersion();
std::string GetProcessorArchitectureName();
std::string EngineGetDeviceUniqueIdentifier();
std::string EngineGetDeviceName();
std::string EngineGetDeviceModel();
std::string GetBundleVersion();
std::string GetBundleIdentifier();
int32_t GetInstallMode();
int32_t EngineGetSystemLanguage();
int32_t GetInternetReachability();
bool OpenURL(const char* url);

}  // namespace DeviceQueries
