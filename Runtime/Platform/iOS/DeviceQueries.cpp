/*
 * Answers the engine's questions about the device and the application bundle through one
 * replaceable object. The free functions forward to the object s_Answers points at, which at first
 * is a neutral one built from the base class. An installed subclass changes only the answers it
 * overrides, and the rest keep the base replies below. SetAnswers swaps the pointer without taking
 * ownership, and puts the neutral object in place of null, so the forwarders need no null check.
 */
#include "Runtime/Platform/iOS/DeviceQueries.h"

#include <sys/utsname.h>

namespace DeviceQueries {

namespace {
constexpr int32_t kUnknownLanguage = 42;
Answers s_NeutralAnswers;
Answers* s_Answers = &s_NeutralAnswers;
}  // namespace

std::string Answers::GetDeviceModelAndVersion() {
  utsname name{};
  // A failed query gives an empty string; otherwise the system name and its release are joined by
  // a space.
  if (uname(&name) != 0) return std::string();
  return std::string(name.sysname) + " " + name.release;
}
std::string Answers::GetProcessorArchitectureName() { return "UNKNOWN"; }
std::string Answers::GetDeviceUniqueIdentifier() { return std::string(); }
std::string Answers::GetDeviceName() { return std::string(); }
std::string Answers::GetDeviceModel() { return std::string(); }
std::string Answers::GetBundleVersion() { return "1.0"; }
std::string Answers::GetBundleIdentifier() { return "com.velto.player"; }
int32_t Answers::GetInstallMode() { return 0; }
int32_t Answers::GetSystemLanguage() { return kUnknownLanguage; }
int32_t Answers::GetInternetReachability() { return 0; }
bool Answers::OpenURL(const char*) { return false; }

void SetAnswers(Answers* answers) { s_Answers = answers ? answers : &s_NeutralAnswers; }
Answers& GetAnswers() { return *s_Answers; }

std::string GetDeviceModelAndVersion() { return s_Answers->GetDeviceModelAndVersion(); }
std::string GetProcessorArchitectureName() { return s_Answers->GetProcessorArchitectureName(); }
std::string EngineGetDeviceUniqueIdentifier() { return s_Answers->GetDeviceUniqueIdentifier(); }
std::string EngineGetDeviceName() { return s_Answers->GetDeviceName(); }
std::string EngineGetDeviceModel() { return s_Answers->GetDeviceModel(); }
std::string GetBundleVersion() { return s_Answers->GetBundleVersion(); }
std::string GetBundleIdentifier() { return s_Answers->GetBundleIdentifier(); }
int32_t GetInstallMode() { return s_Answers->GetInstallMode(); }
int32_t EngineGetSystemLanguage() { return s_Answers->GetSystemLanguage(); }
int32_t GetInternetReachability() { return s_Answers->GetInternetReachability(); }
// A null URL is refused here, so an installed OpenURL never gets null from this function.
bool OpenURL(const char* url) { return url && s_Answers->OpenURL(url); }

}  // namespace DeviceQueries
