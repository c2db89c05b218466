// Internal calls of VeltoEngine.Connect.VeltoAnalyticsSettings over the connect settings of
// manager slot 22; an empty slot answers the record's defaults.
#include "Managed/Engine/ConnectSettings.h"

#include <string>

#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {
// The settings are looked up again on every call, so a settings object that appears later replaces
// the defaults at once. The defaults are static because a reference to them is returned and must
// outlive the call.
const VeltoAnalyticsSettings& ConnectRecord() {
  static const VeltoAnalyticsSettings s_Defaults;
  const VeltoConnectSettings* settings = FindVeltoConnectSettings();
  return settings ? settings->m_VeltoAnalyticsSettings : s_Defaults;
}
// The byte length is passed along with the text, so an empty setting is handed over with length 0.
ManagedString* ConnectString(const AlignedString& text) {
  return CreateScriptingStringFromUTF8(text.text.c_str(), text.text.size());
}

// The getters keep no copy of the record, so each read reflects its current value.
bool VeltoAnalyticsSettings_Get_Custom_PropEnabled() { return ConnectRecord().m_Enabled; }
bool VeltoAnalyticsSettings_Get_Custom_PropTestMode() { return ConnectRecord().m_TestMode; }
ManagedString* VeltoAnalyticsSettings_Get_Custom_PropTestEventUrl() {
  return ConnectString(ConnectRecord().m_TestEventUrl);
}
ManagedString* VeltoAnalyticsSettings_Get_Custom_PropTestConfigUrl() {
  return ConnectString(ConnectRecord().m_TestConfigUrl);
}
}  // namespace

// Only getters are bound here, so these calls give managed code no way to write the settings.
VELTO_INTERNAL_CALL("VeltoEngine.Connect.VeltoAnalyticsSettings::get_enabled",
                    VeltoAnalyticsSettings_Get_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Connect.VeltoAnalyticsSettings::get_testMode",
                    VeltoAnalyticsSettings_Get_Custom_PropTestMode);
VELTO_INTERNAL_CALL("VeltoEngine.Connect.VeltoAnalyticsSettings::get_testEventUrl",
                    VeltoAnalyticsSettings_Get_Custom_PropTestEventUrl);
VELTO_INTERNAL_CALL("VeltoEngine.Connect.VeltoAnalyticsSettings::get_testConfigUrl",
                    VeltoAnalyticsSettings_Get_Custom_PropTestConfigUrl);
