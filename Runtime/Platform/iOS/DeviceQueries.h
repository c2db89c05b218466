#pragma once
// What the platform layer tells the engine about the device and the application bundle: the
// operating system and processor, the device's identity, the bundle's version and identifier,
// the install mode, the system language, the network reachability, and opening a URL. On
// Linux they come from uname, the host name, /etc/machine-id and the locale.

#include <cstdint>
#include <string>

// In a namespace of their own: the platform layer (Classes/) answers the same facts under the
// shell's names, from the device profile and the bundle's files.
namespace DeviceQueries {

/// "<system> <release>" (uname).
std::string GetDeviceModelAndVersion();
/// The processor architecture (uname's machine).
std::string GetProcessorArchitectureName();
/// A stable identifier of this machine (/etc/machine-id), or "" when there is none.
std::string EngineGetDeviceUniqueIdentifier();
/// The host name.
std::string EngineGetDeviceName();
std::string EngineGetDeviceModel();
/// The bundle's short version text and identifier (settings of the host; "1.0" and
/// "com.velto.player" unless set).
std::string GetBundleVersion();
std::string GetBundleIdentifier();
void SetBundleInfo(const std::string& version, const std::string& identifier);
/// 0: the install mode is not known on this host.
int32_t GetInstallMode();
/// The system language's enumeration value from the locale (LC_ALL, LC_MESSAGES, LANG); the
/// unknown value (42) when the code is no known language.
int32_t EngineGetSystemLanguage();
/// 2 (the local network) when a network interface other than loopback is up, else 0.
int32_t GetInternetReachability();
/// Hands an http, https or mailto URL to the desktop's opener (xdg-open, as one argument, no
/// shell); other URLs are refused. False when refused or the opener cannot start.
bool OpenURL(const char* url);

}  // namespace DeviceQueries
