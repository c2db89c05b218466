// Internal calls of VeltoEngine.Analytics.VeltoAnalyticsManager: the advertising identity
// (only while the ad service is enabled in its settings) and the device identifier.
#include "Managed/Engine/AnalyticsSettings.h"

#include <string>

#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {
// The length travels with the pointer, so the conversion takes exactly the bytes the string holds
// and does not depend on a terminating zero.
ManagedString* AnalyticsString(const std::string& text) {
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}

// Nothing is kept here: each read asks for the identifier again, so a changed answer shows at the
// next read.
ManagedString* VeltoAnalyticsManager_Get_Custom_PropVeltoAdsId() {
  return AnalyticsString(GetAnalyticsAdvertisingId());
}
bool VeltoAnalyticsManager_Get_Custom_PropVeltoAdsTrackingEnabled() { return GetAnalyticsAdvertisingTrackingEnabled(); }
ManagedString* VeltoAnalyticsManager_Get_Custom_PropDeviceUniqueIdentifier() {
  return AnalyticsString(DeviceQueries::EngineGetDeviceUniqueIdentifier());
}
}  // namespace

// The text is the managed getter's full name: type, two colons, then the property's name behind
// get_. It has to match the managed side letter for letter, since the binding is made by this
// name.
VELTO_INTERNAL_CALL("VeltoEngine.Analytics.VeltoAnalyticsManager::get_veltoAdsId",
                    VeltoAnalyticsManager_Get_Custom_PropVeltoAdsId);
VELTO_INTERNAL_CALL("VeltoEngine.Analytics.VeltoAnalyticsManager::get_veltoAdsTrackingEnabled",
                    VeltoAnalyticsManager_Get_Custom_PropVeltoAdsTrackingEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Analytics.VeltoAnalyticsManager::get_deviceUniqueIdentifier",
                    VeltoAnalyticsManager_Get_Custom_PropDeviceUniqueIdentifier);
