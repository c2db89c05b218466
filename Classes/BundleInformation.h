#pragma once
// What the application is and where its things are: the bundle's information keys (read from
// "Info.json" in the data folder, written by the data builder), the user folders, the install
// mode read from the provisioning profile beside the program ("embedded.mobileprovision", its
// property-list part parsed by our own reader). The system fonts are the text module's
// (Runtime/Text/SystemFonts.h).
// Returned C strings belong to process-lifetime caches; callers never free them.

#include <cstdint>
#include <string>

#include "Platform/Foundation/BundlePaths.h"  // QueryBundlePath, QueryCachesDirectory, backup flag
#include "Runtime/Core/Memory/EngineRuntimeStatics.h"
#include "Runtime/Core/Strings/CoreString.h"

class PlatformValue;

/// The bundle information file in the data folder.
extern const char* const kBundleInfoFileName;

// The cached application facts are the engine's one record (`ApplicationInfoRecord`,
// `GetApplicationInfoRecord` of EngineRuntimeStatics.h).

/// Reads "Info.json" of the data folder into the main bundle's information dictionary.
/// A missing file leaves it empty (true); malformed JSON is an error (false, message).
bool LoadBundleInfo(const std::string& dataFolder, std::string& error);
/// JSON text → platform value (objects → dictionaries, arrays, texts, numbers, true/false).
bool ParseJSONPlatformValue(const std::string& json, PlatformValue& out, std::string& error);

const char* QueryDocumentsDirectory();
const char* QueryLibraryDirectory();

CoreString GetBundleIdentifier(ApplicationInfoRecord& record);
/// "CFBundleVersion", else "CFBundleShortVersionString", else empty.
CoreString GetBundleVersion(ApplicationInfoRecord& record);
/// "UILaunchStoryboardName", or NULL; the dictionary is read once.
const char* GetLaunchStoryboardName();
/// Forgets the cached storyboard name, bundle facts and install mode (tests).
void ResetBundleInformationCaches();

/// The bundle's "embedded.mobileprovision", or empty when the bundle has none.
std::string GetProvisioningProfilePath();
/// The whole file as text (bytes kept as they are, ISO Latin 1); false when unreadable.
bool ReadProvisioningProfile(const std::string& path, std::string& text);
/// The "<plist" ... "</plist>" part of the text; false when either end is missing.
bool ExtractProvisioningPlist(const std::string& text, std::string& plist);
/// An XML property list (dict, array, key, string, integer, real, true, false, date, data).
bool ParsePropertyList(const std::string& xml, PlatformValue& out, std::string& error);
/// The provisioning dictionary of a profile file; false without one.
bool LoadProvisioningPlist(const std::string& path, PlatformValue& out);
/// 0 no profile, 1 without device information, 2 development, 3 ad hoc, 4 enterprise.
int32_t InstallModeFromProvisioning(const PlatformValue* dictionary);
/// The install mode of the bundle's profile, determined once per process.
int32_t GetInstallMode(ApplicationInfoRecord& record);
