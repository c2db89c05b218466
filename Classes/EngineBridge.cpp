#include "Classes/EngineBridge.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Classes/AssetCatalogFileSystem.h"
#include "Classes/HostGraphics.h"
#include "Classes/HostPlayerServices.h"
#include "Classes/MotionSensors.h"
#include "Classes/PlatformQueries.h"
#include "Classes/PlatformRequest.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/SendMessageQueue.h"
#include "Classes/SystemKeyboard.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Platform/iOS/WWWCached.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
// The ad service SDK's notifications become main-thread jobs for the managed ad class.
struct AdsNotificationForwarder final : AdsEngineListener {
  void PostAdsCampaignsAvailable() override { ::PostAdsCampaignsAvailable(); }
  void PostAdsCampaignsFetchFailed() override { ::PostAdsCampaignsFetchFailed(); }
  void PostAdsShow() override { ::PostAdsShow(); }
  void PostAdsHide() override { ::PostAdsHide(); }
  void PostAdsVideoStarted() override { ::PostAdsVideoStarted(); }
  void PostAdsVideoCompleted(const CoreString& rewardItemKey, bool skipped) override {
    ::PostAdsVideoCompleted(rewardItemKey.c_str(), skipped);
  }
};

void InstallAdsServiceBridge() {
  static AdsNotificationForwarder s_Forwarder;
  SetAdsEngineListener(&s_Forwarder);
  AdsServiceBridge bridge;
  bridge.initialize = &EngineAdsSdkInitialize;
  bridge.show = &EngineAdsSdkShow;
  bridge.canShowZone = &EngineAdsSdkCanShowZone;
  bridge.setDebugMode = &EngineAdsSdkSetDebugMode;
  bridge.setCampaignDataURL = &EngineAdsSdkSetCampaignDataURL;
  SetAdsServiceBridge(bridge);
}
}  // namespace

namespace {
std::unique_ptr<HostPlayerServices> s_Services;
bool s_CleanedUp = false;
EngineInputFeed s_InputFeed = nullptr;

/// The pending platform events, in delivery order.
enum PendingEvent : int32_t {
  kPendingDisplaysUpdated,
  kPendingBannerClicked,
  kPendingBannerLoaded,
  kPendingBannerFailed,
  kPendingInterstitialLoaded,
  kPendingInterstitialViewed,
  kPendingApplicationPause,
  kPendingApplicationResume,
  kPendingPlatformRequestAnswered,  // a ninth flag, after the table's eight
  kPendingEventCount
};
uint8_t s_Pending[kPendingEventCount] = {};
/// The managed static methods of the first six rows, found by name at start-up (null when the
/// engine assembly does not have them).
ScriptingMethodPtr s_PendingMethods[kPendingApplicationPause] = {};

[[noreturn]] void FailStartup(const char* what) {
  PrintLog("   %s\n", what);
  std::exit(1);
}

void FindPendingEventMethods() {
  struct Row {
    const char* nameSpace;
    const char* className;
    const char* method;
  };
  static const Row rows[kPendingApplicationPause] = {
      {"VeltoEngine", "Display", "FireDisplaysUpdated"},
      {"VeltoEngine.iOS", "ADBannerView", "FireBannerWasClicked"},
      {"VeltoEngine.iOS", "ADBannerView", "FireBannerWasLoaded"},
      {"VeltoEngine.iOS", "ADBannerView", "FireBannerFailedToLoad"},
      {"VeltoEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded"},
      {"VeltoEngine.iOS", "ADInterstitialAd", "FireInterstitialWasViewed"},
  };
  for (int i = 0; i < kPendingApplicationPause; ++i)
    s_PendingMethods[i] = FindScriptingMethod("VeltoEngine.dll", rows[i].nameSpace, rows[i].className, rows[i].method);
}

/// "defaultScreenOrientation" 0-4 as an orientation request: portrait, upside down, landscape
/// right, landscape left, auto-rotation; any other value requests nothing.
int32_t RequestedOrientationOfSetting(int32_t setting) {
  static const int32_t requests[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation};
  return setting >= 0 && setting <= 4 ? requests[setting] : 0;
}

bool QuitRequested() {
  if (s_Services && s_Services->IsQuitRequested()) return true;
  const InputManager* input = GetInputManager();
  return input && input->GetShouldQuit();
}
}  // namespace

void EngineParseCommandLine(int argc, const char* const* argv) {
  InitializeRuntime();
  CheckDebuggerAttachRequest();
  ParseCommandLine(argc, argv);
}

void EngineInitWithoutGraphics(const std::string& applicationFolder, const std::string& dataFolderOverride) {
  // Absolute: start-up makes the data folder the engine's current directory and then joins file
  // names to it, so a relative folder given on the command line would be applied twice.
  std::error_code failed;
  const std::string dataFolder =
      dataFolderOverride.empty()
          ? std::string(JoinPath(CoreString(applicationFolder.c_str()), CoreString("Data")).c_str())
          : std::filesystem::absolute(dataFolderOverride, failed).lexically_normal().string();
  // The managed classes are compiled in, so the runtime reads nothing from the managed folder
  // (no "Metadata/global-metadata.dat" is needed); the folder is its configuration and data
  // directory all the same.
  const CoreString managedFolder = JoinPath(CoreString(dataFolder.c_str()), CoreString("Managed"));
  const char* const arguments[] = {""};
  if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, arguments))
    FailStartup("Ostrel intialization failed");
  s_CleanedUp = false;  // a new launch is due its own cleanup
  for (uint8_t& flag : s_Pending) flag = 0;
  // The engine's device and bundle queries are answered by this layer from here on.
  InstallEngineDeviceQueries();
  s_Services = std::make_unique<HostPlayerServices>(dataFolder);
  SetPlayerServices(s_Services.get());
  GetPlayerLoopServices().deliverPendingPlatformEvents = &DeliverPendingPlatformEvents;
  GetPlayerLoopServices().updateCachedWWWRequests = &UpdateCachedWWWRequests;
  GetPlayerLoopServices().preloadManagerUpdate = &HostPlayerServices::UpdatePreloadManager;
  GetPlayerLoopServices().runManagedFinalizers = &RunScriptingFinalizersForFrame;
  // Native plug-ins' messages reach the scripts once a frame, after the LateUpdate behaviours.
  GetPlayerLoopServices().deliverQueuedSendMessages = &DeliverQueuedSendMessages;
  // Game Center results reach the managed platform one a frame, near the end of each pass; its
  // views are presented from the root view controller.
  GetPlayerLoopServices().deliverPendingGameCenterCallback = &DeliverPendingGameCenterCallback;
  SetGameCenterViewHost({+[](ViewController* controller) {
                           if (ViewController* root = GetRootViewController())
                             root->SetPresentedViewController(controller);
                         },
                         +[](ViewController* controller) {
                           ViewController* root = GetRootViewController();
                           if (root && root->GetPresentedViewController() == controller)
                             root->SetPresentedViewController(nullptr);
                         }});
  GetPlayerLoopServices().notifyFramerateChange = &NotifyFramerateChange;
  InstallHostScreenManager();
  // Touch input starts with the engine, before the first frame's input is fed.
  InstallTouchViewHooks();
  InitTouchInput();
  // The touch frame ends with the game controllers' axes and buttons.
  SetTouchFrameControllerUpdate(&UpdateGameControllers);
  SetGameControllerProvider(&HostGameControllers);
  // The audio classes join the class registry the engine builds next; the loop gets its audio steps.
  RegisterAudioModule();
  // The immediate-mode GUI: created with the engine's modules, its hooks run in the frame.
  RegisterIMGUIModule();
  // The canvas class joins the class registry; its initialiser makes the canvas manager, whose
  // hooks keep screen-space canvases sized and run the managed will-render handlers.
  UI::RegisterCanvasModule();
  // The font class joins the registry too; the text module is created with the module lists
  // and installs its frame, scene-load and device hooks.
  RegisterFontClasses();
  RegisterTextRenderingModule();
  // So do the 3D physics classes; their class initialisation starts the kit and the loop's hooks.
  RegisterPhysicsModule();
  // And the 2D physics settings, whose class initialisation makes the 2D world.
  RegisterPhysics2DClasses();
  // The services settings (ads, analytics, connect) and the cloud web services manager load
  // with the global managers; the ad service's calls and notifications go through the SDK.
  RegisterServicesSettingsClasses();
  InstallAdsServiceBridge();
  // The particle system class joins the registry; its class initialisation makes the update list
  // and fills the loop's particle hooks, and the module publishes the particle interface.
  RegisterParticleSystemClasses();
  // The animation module publishes its interface when the engine initialises its modules.
  RegisterAnimationModule();
  // The director player's class; the director itself starts with the start-up callbacks and
  // fills the loop's director hooks.
  RegisterDirectorClasses();
  // The legacy networking's manager and view classes; the manager sends state on the time
  // manager's real time and resets itself only on a quit the player asked for.
  RegisterNetworkingClasses();
  NetworkManager::SetRealtimeClock([] {
    const TimeManager* time = GetTimeManager();
    return time ? time->GetRealtimeSinceStartup() : 0.0;
  });
  NetworkManager::SetQuitRequestedQuery([] {
    const PlayerServices* services = GetPlayerServices();
    return !services || services->IsQuitRequested();
  });
  MountAssetCatalogFileSystem(applicationFolder);
  if (!PlayerInitEngineNoGraphics(dataFolder.c_str())) FailStartup("engine intialization failed");
  FindPendingEventMethods();
  if (ScreenManager* screen = GetScreenManagerPtr()) {
    screen->ApplyOrientationSettings();
    if (const PlayerSettings* settings = FindPlayerSettings()) {
      const int32_t request = RequestedOrientationOfSetting(settings->defaultScreenOrientation);
      if (request != 0) screen->RequestOrientation(request);
    }
  }
}

void InstallTouchViewHooks() {
  TouchViewHooks hooks;
  hooks.mainView = [] { return static_cast<const void*>(static_cast<const View*>(GetMainView())); };
  hooks.boundsSize = [](const void* view, float size[2]) {
    if (!view) return false;
    const Rect& bounds = static_cast<const View*>(view)->GetBounds();
    size[0] = float(bounds.width);
    size[1] = float(bounds.height);
    return bounds.width > 0 && bounds.height > 0;
  };
  hooks.multipleTouchEnabled = [] {
    const VeltoView* view = GetMainView();
    return !view || view->multipleTouchEnabled;
  };
  SetTouchViewHooks(hooks);
}

void EngineInitGraphics() {
  // The OpenGL ES device over EGL, unless the engine's switches ask for the null device.
  const bool nullDevice = HostUsesNullDevice();
  if (!nullDevice) InstallHostGraphicsPlatform();
  const uint32_t flags = nullDevice ? static_cast<uint32_t>(kGfxCreateNullDevice) : 0u;
  if (!StartGraphicsDevice(flags)) FailStartup("gfx device intialization failed");
  NotifyGfxInited();
  if (!PlayerInitEngineGraphics()) FailStartup("gfx intialization failed");
  StartMotionSensors();
}

void EngineLoadFirstScene() {
  if (!PlayerStartFirstScene()) FailStartup("first scene intialization failed");
  if (GfxDevice* device = GetMainGfxDevice()) device->BeginFrameStats();
}

void EnginePlayerLoop() { EngineRunPlayerLoop(false); }

void EngineRunPlayerLoop(bool batchMode) {
  (void)batchMode;  // the loop renders unless the device is the null one
  PlayerLoop();
  if (!QuitRequested()) return;
  EngineCleanup();
  RequestApplicationQuit();
}

void EngineCleanup() {
  if (s_CleanedUp) return;
  s_CleanedUp = true;
  // The accelerometer's thread ends before the engine it queues into.
  StopMotionSensors();
  ShutdownPlayer(true);
  // What managed objects still own (native curves, coroutine records) goes before the exit.
  RuntimeApi::FinalizeEverythingForExit();
  ReleaseHostGraphicsResources();
  DestroyMainGfxDevice();
  ShutdownHostGraphics();
  SetPlayerServices(nullptr);
  SetTouchFrameControllerUpdate(nullptr);
  SetGameControllerProvider(nullptr);
  ForgetHostGameControllers();
  ShutdownSystemKeyboard();
  SetGameCenterViewHost({});
  GetPlayerLoopServices() = PlayerLoopServices{};
  s_Services.reset();
  UninstallHostScreenManager();
  UnmountAssetCatalogFileSystem();
  ResetPendingPlatformRequest();
  UninstallEngineDeviceQueries();
  CleanupRuntime();
}

bool EngineIsCleanedUp() { return s_CleanedUp; }
HostPlayerServices* GetHostPlayerServices() { return s_Services.get(); }

void EngineSetApplicationFocus(bool focused) { SetPlayerFocus(focused); }

void EngineSetPaused(bool paused) {
  ChangePlayerPauseState(paused ? kPlayerPaused : kPlayerRunning, true);
  if (s_Services) s_Services->SavePlayerPrefs();
}

bool EngineIsPaused() { return GetPlayerPauseState() == kPlayerPaused; }
void EngineQueueApplicationPause() { s_Pending[kPendingApplicationPause] = 1; }
void EngineQueueApplicationResume() { s_Pending[kPendingApplicationResume] = 1; }
void EngineOnBannerActionFinished() { s_Pending[kPendingBannerClicked] = 1; }
void EngineOnBannerLoaded() { s_Pending[kPendingBannerLoaded] = 1; }
void EngineOnBannerFailedToLoad() { s_Pending[kPendingBannerFailed] = 1; }
void EngineOnInterstitialLoaded() { s_Pending[kPendingInterstitialLoaded] = 1; }
void EngineOnInterstitialActionBegin() { s_Pending[kPendingInterstitialViewed] = 1; }
void EngineSetDisplaysUpdatedPending() { s_Pending[kPendingDisplaysUpdated] = 1; }
void EngineOnPlatformRequestAnswered() { s_Pending[kPendingPlatformRequestAnswered] = 1; }

void DeliverPendingPlatformEvents() {
  for (int i = 0; i < kPendingEventCount; ++i) {
    if (s_Pending[i] != 1) continue;
    if (i < kPendingApplicationPause) {
      // Looked up again while missing: at start-up the engine assembly may not be open yet.
      if (!s_PendingMethods[i]) FindPendingEventMethods();
      if (s_PendingMethods[i]) {
        ScriptingInvocation invocation(s_PendingMethods[i]);
        invocation.InvokeDiscardException();
      }
    } else if (i == kPendingPlatformRequestAnswered) {
      CompletePendingPlatformRequest();
    } else if (PlayerServices* services = GetPlayerServices()) {
      const bool paused = i == kPendingApplicationPause;
      services->SendMessageToAllActiveGameObjects("OnApplicationPause", &paused);
    }
    s_Pending[i] = 0;
  }
}

void EngineUpdateInputForFrame() {
  if (GetPlayerPauseState() != kPlayerRunning) return;
  if (s_InputFeed) s_InputFeed();
  // The sensors' readings, then the frame's touches (and the controllers after them); the shown
  // on-screen keyboard takes the text typed.
  UpdateMotionSensors();
  UpdateTouchesForFrame();
  UpdateOnScreenKeyboard();
}

void EngineSetInputFeed(EngineInputFeed feed) { s_InputFeed = feed; }

void EngineOnRepaint() { FlushPendingKeyboardShow(); }

void EngineSetLogCallback(EngineLogCallback callback, int) { SetConsoleOutputHook(callback); }

int ReturnTrueStub() { return 1; }

bool EngineIsMainDisplay(int displayIndex) { return displayIndex == 0; }
