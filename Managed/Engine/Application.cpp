// Internal calls of the application state and system queries: Application, SystemInfo,
// Profiler, Cursor, Screen, QualitySettings, Debug, DebugLogHandler and the unhandled-exception
// hook.
#include "Managed/Engine/Application.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Platform/Foundation/StandardFolders.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformQueries.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace VeltoEngine {

// Each slot is read once: a handler set or cleared meanwhile on another thread does not
// split one message between two handlers.
void Application::CallLogCallback(ManagedString* logString, ManagedString* stackTrace, LogType type,
                                  bool invokedOnMainThread) {
  // This handler hears only messages logged on the main thread. A message from a worker thread
  // skips it and goes to the threaded handler alone.
  if (invokedOnMainThread) {
    if (LogMessageCallback* handler = s_LogCallbackHandler) handler->Invoke(logString, stackTrace, type);
  }
  // The threaded handler runs whatever the flag says, so a main-thread message reaches both
  // handlers, this one second. It can be invoked on whichever thread logged the message, so it
  // must not assume the main thread.
  if (LogMessageCallback* threaded = s_LogCallbackHandlerThreaded) threaded->Invoke(logString, stackTrace, type);
}

namespace {
/// A text for a native function: kept until the call returns.
struct NativeText {
  // Null and empty stay apart: a null managed string sets the flag and leaves the text empty
  // without calling the UTF-8 conversion, while an empty managed string converts to an empty text
  // with the flag clear.
  explicit NativeText(ManagedString* text)
      : m_Null(!text), m_Text(text ? RuntimeApi::StringToUTF8(text) : std::string()) {}
  // The pointer belongs to m_Text, so it is valid only while this NativeText exists. A null source
  // gives nullptr, an empty one gives a pointer to a terminating zero.
  const char* Get() const { return m_Null ? nullptr : m_Text.c_str(); }
  bool m_Null;
  std::string m_Text;
};
}  // namespace

// Adapts a plain C-style function to the managed delegate type. The lambda captures the function
// pointer by value, so the delegate depends on nothing from this call's stack frame.
Application::AdvertisingIdentifierCallback* Application::WrapNativeFunction(
    NativeAdvertisingIdentifierFunction* function) {
  return System::MakeCallableDelegate<AdvertisingIdentifierCallback>(
      [function](ManagedString* advertisingId, bool trackingEnabled, ManagedString* errorMsg) {
        // Both conversions are named locals so that their buffers outlive the native call on the
        // next line. Passing Get() of a shorter-lived object would hand over a dangling pointer.
        const NativeText id(advertisingId), error(errorMsg);
        // The native function must copy any text it wants to keep, since both buffers are freed as
        // soon as the lambda returns. Either pointer may be null.
        function(id.Get(), trackingEnabled, error.Get());
      });
}

// The same adaptation for log messages; the delegate it makes has the type that CallLogCallback
// invokes from its two slots.
Application::LogMessageCallback* Application::WrapNativeFunction(NativeLogMessageFunction* function) {
  return System::MakeCallableDelegate<LogMessageCallback>(
      [function](ManagedString* condition, ManagedString* stackTrace, LogType type) {
        // One conversion for each text on each message, released when the lambda ends. A missing
        // stack trace arrives as nullptr rather than as an empty text.
        const NativeText message(condition), trace(stackTrace);
        function(message.Get(), trace.Get(), type);
      });
}

}  // namespace VeltoEngine

namespace {

/// The engine version text the managed side reads.
constexpr char kVeltoVersionText[] = "1.0.0v1";

// Passes the length explicitly, so the conversion does not depend on a terminator and an empty
// string is handed on as a length of 0.
ManagedString* Text(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }

// --- Application ---------------------------------------------------------------------------------

bool Application_Get_Custom_PropIsPlaying() { return IsPlayModeActive(); }
// A constant: managed code that branches on isEditor takes its player branch in this runtime.
bool Application_Get_Custom_PropIsEditor() { return false; }
// Reads the platform number once and compares it with two values, so 3 and 5 answer true and 4
// answers false. It is the same number that get_platform returns, so the two properties agree.
bool Application_Get_Custom_PropIsWebPlayer() {
  const int32_t platform = GetRuntimePlatform();
  return platform == 3 || platform == 5;
}
int32_t Application_Get_Custom_PropPlatform() { return GetRuntimePlatform(); }
bool Application_Get_Custom_PropIsHumanControllingUs() { return IsInteractiveSession(); }
// Reading the property also creates the folder, so a script can write to the path straight away.
// mkdir makes one level only, which means the parent must already exist.
ManagedString* Application_Get_Custom_PropPersistentDataPath() {
  const std::string folder = EngineGetDocumentsDirectory();
  // The result is ignored because the usual case is a folder that already exists, for which mkdir
  // fails and changes nothing. The path is returned even if creation failed for another reason. An
  // empty path skips the call and is returned as an empty text.
  if (!folder.empty()) mkdir(folder.c_str(), 0755);
  return Text(folder);
}
ManagedString* Application_Get_Custom_PropVeltoVersion() { return Text(kVeltoVersionText); }
ManagedString* Application_Get_Custom_PropVersion() { return Text(DeviceQueries::GetBundleVersion()); }
ManagedString* Application_Get_Custom_PropBundleIdentifier() { return Text(DeviceQueries::GetBundleIdentifier()); }
int32_t Application_Get_Custom_PropInstallMode() { return DeviceQueries::GetInstallMode(); }
// Without player settings the answer is an empty text, not null. Going through c_str() means the
// copy ends at the first zero character.
ManagedString* Application_Get_Custom_PropCloudProjectId() {
  PlayerSettings* settings = FindPlayerSettings();
  return Text(settings ? std::string(settings->cloudProjectId.text.c_str()) : std::string());
}
bool Application_CUSTOM_RequestAdvertisingIdentifierAsync(ManagedObject* callback) {
  AdvertisingIdService* service = GetAdvertisingIdService();
  // The short circuit makes a missing service answer false without touching the callback. With a
  // service, the result is whatever RequestForScript reports.
  return service && service->RequestForScript(callback);
}
// The converted URL is a temporary that lives until the end of the full expression, so its c_str()
// stays valid for the whole OpenURL call.
void Application_CUSTOM_OpenURL(ManagedString* url) { DeviceQueries::OpenURL(ScriptingStringToUTF8(url).c_str()); }
int32_t Application_Get_Custom_PropTargetFrameRate() { return GetTargetFrameRate(); }
// The value is handed on without a range check, so the meaning of zero or a negative rate is
// settled in SetTargetFrameRate.
void Application_Set_Custom_PropTargetFrameRate(int32_t fps) { SetTargetFrameRate(fps); }
int32_t Application_Get_Custom_PropSystemLanguage() { return DeviceQueries::EngineGetSystemLanguage(); }
int32_t Application_Get_Custom_PropInternetReachability() { return DeviceQueries::GetInternetReachability(); }

// --- SystemInfo, Profiler, Cursor ----------------------------------------------------------------

ManagedString* SystemInfo_Get_Custom_PropOperatingSystem() { return Text(DeviceQueries::GetDeviceModelAndVersion()); }
ManagedString* SystemInfo_Get_Custom_PropProcessorType() { return Text(DeviceQueries::GetProcessorArchitectureName()); }
int32_t SystemInfo_Get_Custom_PropProcessorCount() { return GetProcessorCount(); }
int32_t SystemInfo_Get_Custom_PropSystemMemorySize() { return GetPhysicalMemoryMB(); }
int32_t SystemInfo_Get_Custom_PropGraphicsMemorySize() { return int32_t(GetGpuCapabilities().videoMemoryMB); }
// Unlike Text, this passes no length, so the managed string ends at the first zero character of
// the renderer string.
ManagedString* SystemInfo_Get_Custom_PropGraphicsDeviceName() {
  return CreateScriptingString(GetGpuCapabilities().rendererString.c_str());
}
ManagedString* SystemInfo_Get_Custom_PropGraphicsDeviceVersion() {
  return CreateScriptingString(GetGpuCapabilities().versionString.c_str());
}
int32_t SystemInfo_Get_Custom_PropGraphicsShaderLevel() { return GetGpuCapabilities().shaderLevel; }
ManagedString* SystemInfo_Get_Custom_PropDeviceUniqueIdentifier() {
  return Text(DeviceQueries::EngineGetDeviceUniqueIdentifier());
}
ManagedString* SystemInfo_Get_Custom_PropDeviceName() { return Text(DeviceQueries::EngineGetDeviceName()); }
ManagedString* SystemInfo_Get_Custom_PropDeviceModel() { return Text(DeviceQueries::EngineGetDeviceModel()); }
// A constant, so the answer does not depend on the device queried by the neighbouring properties.
int32_t SystemInfo_Get_Custom_PropDeviceType() { return 1; }

// Both totals are narrowed to 32 bits, the width of the managed return value; totals below 4 GiB
// come through unchanged.
uint32_t Profiler_CUSTOM_GetTotalAllocatedMemory() { return uint32_t(GetMemoryManager().GetTotalAllocatedMemory()); }
uint32_t Profiler_CUSTOM_GetTotalReservedMemory() { return uint32_t(GetMemoryManager().GetTotalReservedMemory()); }

// Outside engine initialisation there is no screen manager: the queries answer 0 and the
// setters do nothing.
void Cursor_CUSTOM_set_visible(bool visible) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorVisible(visible);
}
// The state travels as a raw integer and is not checked here, so SetCursorLockState receives
// exactly what the managed side sent.
void Cursor_CUSTOM_set_lockState(int32_t state) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorLockState(state);
}

// --- Screen, QualitySettings ---------------------------------------------------------------------

VeltoEngine::Resolution Screen_Get_Custom_PropCurrentResolution() {
  // Value initialisation zeroes the fields, so without a screen manager the caller gets 0 by 0 at
  // a refresh rate of 0 instead of indeterminate values.
  VeltoEngine::Resolution resolution{};
  if (ScreenManager* screen = GetScreenManagerPtr()) {
    // One query supplies all three fields, so width, height and refresh rate come from the same
    // answer.
    const ScreenResolution current = screen->GetCurrentResolution();
    resolution.m_Width = current.width;
    resolution.m_Height = current.height;
    resolution.m_RefreshRate = current.refreshRate;
  }
  return resolution;
}
int32_t Screen_Get_Custom_PropWidth() {
  // The manager is looked up again on every call and not cached, so the answer follows the manager
  // as it appears and goes away.
  ScreenManager* screen = GetScreenManagerPtr();
  return screen ? screen->GetWidth() : 0;
}
int32_t Screen_Get_Custom_PropHeight() {
  ScreenManager* screen = GetScreenManagerPtr();
  return screen ? screen->GetHeight() : 0;
}
float Screen_Get_Custom_PropDpi() {
  ScreenManager* screen = GetScreenManagerPtr();
  // A caller that divides by the density must allow for 0, which is the answer while there is no
  // manager.
  return screen ? screen->GetDPI() : 0.0f;
}
int32_t Screen_Get_Custom_PropOrientation() {
  ScreenManager* screen = GetScreenManagerPtr();
  return screen ? screen->GetScreenOrientation() : 0;
}
void Screen_CUSTOM_set_sleepTimeout(int32_t timeout) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetSleepTimeout(timeout);
}
// Without the manager, or with no level at the current index, the count reads 0 and a set
// does nothing.
int32_t QualitySettings_Get_Custom_PropVSyncCount() {
  const QualitySettings* quality = GetQualitySettings();
  if (!quality) return 0;
  const int32_t index = quality->GetCurrentIndex();
  // The index is checked before GetCurrentLevel is called. With three levels, 0 to 2 pass while -1
  // and 3 give 0. Testing for a negative index first means that the cast to size_t only sees
  // values it can represent.
  if (index < 0 || size_t(index) >= quality->GetLevels().size()) return 0;
  return quality->GetCurrentLevel().vSyncCount;
}
void QualitySettings_Set_Custom_PropVSyncCount(int32_t value) {
  QualitySettings* quality = GetQualitySettings();
  if (!quality) return;
  const int32_t index = quality->GetCurrentIndex();
  // The same guard as in the getter, so the two agree: in the states where a set is dropped, the
  // count also reads 0. The value itself is passed on without a range check.
  if (index < 0 || size_t(index) >= quality->GetLevels().size()) return;
  quality->SetVSyncCount(value);
}
int32_t QualitySettings_Get_Custom_PropActiveColorSpace() {
  PlayerSettings* settings = FindPlayerSettings();
  // Missing player settings answer 0, so a caller cannot tell that case from a colour space whose
  // number is 0.
  return settings ? settings->GetActiveColorSpace() : 0;
}

void UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler() {
  // On the main thread the process ends at once with status 1; _Exit runs no static destructors
  // and no atexit handlers, so cleanup that matters must not rely on them. On another thread the
  // call simply returns and the process goes on.
  if (CurrentThreadIsMainThread()) std::_Exit(1);
}

}  // namespace

// Ties each managed method name to its function above. Those functions have internal linkage, so
// they are reachable from elsewhere only through these entries. The name is plain text that the
// compiler does not compare with the managed declaration, so a renamed method needs its entry
// changed too.
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_isPlaying", Application_Get_Custom_PropIsPlaying);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_isEditor", Application_Get_Custom_PropIsEditor);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_isWebPlayer", Application_Get_Custom_PropIsWebPlayer);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_platform", Application_Get_Custom_PropPlatform);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_isHumanControllingUs",
                    Application_Get_Custom_PropIsHumanControllingUs);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_persistentDataPath", Application_Get_Custom_PropPersistentDataPath);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_veltoVersion", Application_Get_Custom_PropVeltoVersion);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_version", Application_Get_Custom_PropVersion);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_bundleIdentifier", Application_Get_Custom_PropBundleIdentifier);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_installMode", Application_Get_Custom_PropInstallMode);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_cloudProjectId", Application_Get_Custom_PropCloudProjectId);
VELTO_INTERNAL_CALL("VeltoEngine.Application::RequestAdvertisingIdentifierAsync",
                    Application_CUSTOM_RequestAdvertisingIdentifierAsync);
VELTO_INTERNAL_CALL("VeltoEngine.Application::OpenURL", Application_CUSTOM_OpenURL);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_targetFrameRate", Application_Get_Custom_PropTargetFrameRate);
VELTO_INTERNAL_CALL("VeltoEngine.Application::set_targetFrameRate", Application_Set_Custom_PropTargetFrameRate);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_systemLanguage", Application_Get_Custom_PropSystemLanguage);
VELTO_INTERNAL_CALL("VeltoEngine.Application::get_internetReachability",
                    Application_Get_Custom_PropInternetReachability);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_operatingSystem", SystemInfo_Get_Custom_PropOperatingSystem);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_processorType", SystemInfo_Get_Custom_PropProcessorType);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_processorCount", SystemInfo_Get_Custom_PropProcessorCount);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_systemMemorySize", SystemInfo_Get_Custom_PropSystemMemorySize);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_graphicsMemorySize", SystemInfo_Get_Custom_PropGraphicsMemorySize);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_graphicsDeviceName", SystemInfo_Get_Custom_PropGraphicsDeviceName);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_graphicsDeviceVersion",
                    SystemInfo_Get_Custom_PropGraphicsDeviceVersion);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_graphicsShaderLevel", SystemInfo_Get_Custom_PropGraphicsShaderLevel);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_deviceUniqueIdentifier",
                    SystemInfo_Get_Custom_PropDeviceUniqueIdentifier);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_deviceName", SystemInfo_Get_Custom_PropDeviceName);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_deviceModel", SystemInfo_Get_Custom_PropDeviceModel);
VELTO_INTERNAL_CALL("VeltoEngine.SystemInfo::get_deviceType", SystemInfo_Get_Custom_PropDeviceType);
// These two are ordinary methods on the managed side, not properties, so their names carry no get_
// prefix.
VELTO_INTERNAL_CALL("VeltoEngine.Profiler::GetTotalAllocatedMemory", Profiler_CUSTOM_GetTotalAllocatedMemory);
VELTO_INTERNAL_CALL("VeltoEngine.Profiler::GetTotalReservedMemory", Profiler_CUSTOM_GetTotalReservedMemory);
VELTO_INTERNAL_CALL("VeltoEngine.Cursor::set_visible", Cursor_CUSTOM_set_visible);
VELTO_INTERNAL_CALL("VeltoEngine.Cursor::set_lockState", Cursor_CUSTOM_set_lockState);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::get_currentResolution", Screen_Get_Custom_PropCurrentResolution);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::get_width", Screen_Get_Custom_PropWidth);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::get_height", Screen_Get_Custom_PropHeight);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::get_dpi", Screen_Get_Custom_PropDpi);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::get_orientation", Screen_Get_Custom_PropOrientation);
VELTO_INTERNAL_CALL("VeltoEngine.Screen::set_sleepTimeout", Screen_CUSTOM_set_sleepTimeout);
VELTO_INTERNAL_CALL("VeltoEngine.QualitySettings::get_vSyncCount", QualitySettings_Get_Custom_PropVSyncCount);
VELTO_INTERNAL_CALL("VeltoEngine.QualitySettings::set_vSyncCount", QualitySettings_Set_Custom_PropVSyncCount);
VELTO_INTERNAL_CALL("VeltoEngine.QualitySettings::get_activeColorSpace",
                    QualitySettings_Get_Custom_PropActiveColorSpace);
VELTO_INTERNAL_CALL("VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                    UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler);
