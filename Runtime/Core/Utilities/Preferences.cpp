/*
 * Keeps settings as text in PlayerPrefs, converting between the engine's strings and std::string,
 * and layers yes/no values over the text functions. It also ties the platform layer's diagnostic
 * hook to the log through a start-up registration.
 */
#include "Runtime/Core/Utilities/Preferences.h"

#include <string>

#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

namespace {
std::string ToStd(const CoreString& text) { return std::string(text.c_str(), text.size()); }

void ForwardReport(const char* message) { WarningString(message); }
void InstallReportRoute(void*) { RoutePlatformReportsToLog(); }
void RemoveReportRoute(void*) { SetFoundationDiagnosticHook(nullptr); }
// Constructing this global registers the pair: the first callback sets the hook, the second takes
// it away by setting null.
StartupCallbackRegistration g_ReportRoute(&InstallReportRoute, &RemoveReportRoute);
}  // namespace

void RoutePlatformReportsToLog() { SetFoundationDiagnosticHook(&ForwardReport); }

CoreString GetPreferenceText(const CoreString& key) {
  const std::string value = PlayerPrefs::GetString(ToStd(key), std::string());
  return CoreString(value.c_str(), value.size());
}

void SetPreferenceText(const CoreString& key, const CoreString& value) {
  PlayerPrefs::SetString(ToStd(key), ToStd(value));
}

bool GetPreferenceBool(const CoreString& key, bool defaultValue) {
  // An absent key reads as the empty text, which matches neither word and so falls through to the
  // default.
  const CoreString text = GetPreferenceText(key);
  if (text == "yes") return true;
  if (text == "no") return false;
  return defaultValue;
}

void SetPreferenceBool(const CoreString& key, bool value) { SetPreferenceText(key, value ? "yes" : "no"); }
