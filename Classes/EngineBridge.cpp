#include "Classes/EngineBridge.h"

#include <cstdlib>
#include <memory>

#include "Classes/HostGraphics.h"
#include "Classes/HostPlayerServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/WWWCached.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
std::unique_ptr<HostPlayerServices> s_Services;
bool s_PendingPause = false;
bool s_PendingResume = false;
bool s_CleanedUp = false;

[[noreturn]] void FailStartup(const char* what) {
  PrintLog("   %s\n", what);
  std::exit(1);
}

/// Sends "OnApplicationPause" with `paused` once when the event is pending, and clears it.
void DeliverApplicationPause(bool& pending, bool paused) {
  if (!pending) return;
  pending = false;
  if (PlayerServices* services = GetPlayerServices())
    services->SendMessageToAllActiveGameObjects("OnApplicationPause", &paused);
}
}  // namespace

void EngineParseCommandLine(int argc, const char* const* argv) {
  InitializeRuntime();
  CheckDebuggerAttachRequest();
  ParseCommandLine(argc, argv);
}

void EngineInitWithoutGraphics(const std::string& applicationFolder, const std::string& dataFolder) {
  // The managed classes are compiled in, so the runtime reads nothing from the managed folder
  // (no "Metadata/global-metadata.dat" is needed); the folder is its configuration and data
  // directory all the same.
  const CoreString managedFolder = JoinPath(CoreString(dataFolder.c_str()), CoreString("Managed"));
  const char* const arguments[] = {""};
  if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, arguments))
    FailStartup("Ostrel intialization failed");
  s_CleanedUp = false;  // a new launch is due its own cleanup
  s_Services = std::make_unique<HostPlayerServices>(dataFolder);
  SetPlayerServices(s_Services.get());
  GetPlayerLoopServices().deliverPendingPlatformEvents = &DeliverPendingPlatformEvents;
  GetPlayerLoopServices().updateCachedWWWRequests = &UpdateCachedWWWRequests;
  GetPlayerLoopServices().preloadManagerUpdate = &HostPlayerServices::UpdatePreloadManager;
  GetPlayerLoopServices().runManagedFinalizers = &RunScriptingFinalizersForFrame;
  if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), applicationFolder.c_str()))
    FailStartup("engine intialization failed");
}

void EngineInitGraphics() {
  // The OpenGL ES device over EGL, unless the engine's switches ask for the null device.
  const bool nullDevice = HostUsesNullDevice();
  if (!nullDevice) InstallHostGraphicsPlatform();
  const uint32_t flags = nullDevice ? static_cast<uint32_t>(kGfxCreateNullDevice) : 0u;
  if (!StartGraphicsDevice(flags)) FailStartup("gfx device intialization failed");
  if (!PlayerInitEngineGraphics()) FailStartup("gfx intialization failed");
}

void EngineLoadFirstScene() {
  if (!PlayerStartFirstScene()) FailStartup("first scene intialization failed");
  if (GfxDevice* device = GetMainGfxDevice()) device->BeginFrameStats();
}

bool EnginePlayerLoop() {
  PlayerLoop();
  if (s_Services && s_Services->IsQuitRequested()) {
    EngineCleanup();
    return false;
  }
  return true;
}

void EngineCleanup() {
  if (s_CleanedUp) return;
  s_CleanedUp = true;
  ShutdownPlayer(true);
  ReleaseHostGraphicsResources();
  DestroyMainGfxDevice();
  ShutdownHostGraphics();
  SetPlayerServices(nullptr);
  GetPlayerLoopServices() = PlayerLoopServices{};
  s_Services.reset();
  CleanupRuntime();
}

void EngineSetApplicationFocus(bool focused) { SetPlayerFocus(focused); }

void EngineSetPaused(bool paused) {
  ChangePlayerPauseState(paused ? kPlayerPaused : kPlayerRunning, true);
  if (s_Services) s_Services->SavePlayerPrefs();
}

bool EngineIsPaused() { return GetPlayerPauseState() == kPlayerPaused; }
void EngineQueueApplicationPause() { s_PendingPause = true; }
void EngineQueueApplicationResume() { s_PendingResume = true; }

void DeliverPendingPlatformEvents() {
  DeliverApplicationPause(s_PendingPause, true);
  DeliverApplicationPause(s_PendingResume, false);
}
