/*
 * Drives the player from engine start to shutdown by calling the PlayerServices interface in a
 * fixed order. The two init stages bring up the engine and its managers, the first-scene functions
 * reset the clock and load build scene 0, and the pause and focus functions react to the platform
 * between frames. Shutdown first asks scripts whether the quit may go ahead, then tears down the
 * subsystems. The pause state is the one variable the functions share, and services are looked up
 * again on nearly every call rather than cached.
 */
#include "Runtime/Player/PlayerStartup.h"

#include <string>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/TimeManager.h"

// The extern declarations in the header give these const pointers external linkage; const alone at
// namespace scope would keep them local to this file.
const char* const kGlobalGameManagersFileName = "globalgamemanagers";
const char* const kGlobalGameManagersAssetsFileName = "globalgamemanagers.assets";
const char* const kFirstLevelFileName = "level0";
const char* const kFirstSharedAssetsFileName = "sharedassets0.assets";

namespace {
int32_t s_PauseState = kPlayerRunning;
// Content of this engine version or older gets no focus messages.
constexpr const char* kOldestFocusedEngineVersion = "0.9.0f1";

// Never returns null: with no services registered, a static do-nothing object answers. Its manager
// loads report no error, but GetBuildScenes returns false, so a start-up running on it ends in
// LoadFirstScene.
PlayerServices& Services() {
  static struct Neutral final : PlayerServices {
    std::string LoadGlobalManagersNoGraphics(const std::string&) override { return {}; }
    std::string LoadGlobalManagersGraphics(const std::string&, const std::string&, uint32_t) override { return {}; }
    bool GetBuildScenes(std::string*, int32_t*) override { return false; }
  } s_Neutral;
  PlayerServices* services = GetPlayerServices();
  return services ? *services : s_Neutral;
}

bool HasBuildSettings() { return Services().HasBuildSettings(); }
}  // namespace

// Runs after CreatePersistentManager and before InitializeEngine. Both remap keys are lower case,
// while the targets keep their original spelling.
void RegisterDefaultResourcePaths(const char* dataFolder) {
  Services().SetPathRemap("library/velto default resources",
                          JoinPath(CoreString(dataFolder), CoreString("velto default resources")).c_str());
  Services().SetPathRemap(ToLowerCopy("Resources/velto_builtin_extra"), "Resources/velto_builtin_extra");
}

bool PlayerInitEngineNoGraphics(const char* dataFolder) {
  SetCurrentDirectory(dataFolder);
  Services().CreatePersistentManager();
  RegisterDefaultResourcePaths(dataFolder);
  if (!InitializeEngine()) {
    PrintLog("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
    return false;
  }
  if (FileSystem* files = GetFileSystem()) {
    const CoreString archive = JoinPath(CoreString(dataFolder), CoreString(kPlayerDataArchiveName));
    MountPlayerDataArchive(*files, dataFolder, archive.c_str());  // optional: loose files otherwise
  }
  const CoreString managers = JoinPath(CoreString(dataFolder), CoreString(kGlobalGameManagersFileName));
  // The check uses the full joined path, while the loader below gets the bare file name. A missing
  // file stops start-up here with its own message.
  if (!FileExists(managers.c_str())) {
    PrintLog("No GlobalGameManagers file was found, quitting player!\n");
    return false;
  }
  const std::string error = Services().LoadGlobalManagersNoGraphics(kGlobalGameManagersFileName);
  if (!error.empty()) {
    PrintLog("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
    return false;
  }
  // Listeners run only once the managers have loaded without error; each earlier failure returns
  // before this point.
  GetEngineCallbackLists().didLoadGlobalGameManagers.Invoke();
  return true;
}

bool PlayerInitEngineGraphics() {
  if (!InitializeEngineGraphics()) {
    PrintLog("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
    return false;
  }
  const std::string gpu = Services().CheckRequiredGraphicsApiVersion();
  if (!gpu.empty()) {
    PrintLog("PlayerInitEngineGraphics: GPU not supported; %s\n", gpu.c_str());
    return false;
  }
  Services().SendFirstHardwareReport();
  const std::string error =
      Services().LoadGlobalManagersGraphics(kGlobalGameManagersFileName, kGlobalGameManagersAssetsFileName, ~0u);
  if (!error.empty()) {
    PrintLog("PlayerInitEngineGraphics: %s\n", error.c_str());
    return false;
  }
  Services().SetShaderTimeParameters(-1.0f);
  return true;
}

// The clear and the clock reset come before the scene list is read, so they have taken effect even
// when this returns false.
bool LoadFirstScene() {
  Services().ClearDontDestroyOnLoad();
  if (TimeManager* time = GetTimeManager()) time->ResetTime(true);
  std::string scenePath;
  int32_t sceneCount = 0;
  if (!Services().GetBuildScenes(&scenePath, &sceneCount) || sceneCount < 1) {
    PrintLog("PlayerStartFirstScene: the build settings list no scene to load\n");
    return false;
  }
  Services().LoadSceneSync(scenePath, kFirstLevelFileName, kFirstSharedAssetsFileName, 0, 2);
  return true;
}

bool PlayerStartFirstScene() {
  Services().CreateInitialScene();
  return LoadFirstScene();
}

int32_t GetPlayerPauseState() { return s_PauseState; }

// Any state other than kPlayerRunning pauses audio.
void SetPlayerAudioPause(int32_t state) { Services().SetAudioSecondaryPause(state != kPlayerRunning); }

// Repeating the current state does nothing, and without build settings the request is dropped and
// the stored state stays as it was.
void ChangePlayerPauseState(int32_t state, bool notify) {
  if (state == s_PauseState) return;
  if (!HasBuildSettings()) return;
  SetPlayerAudioPause(state);
  // The time manager arrives with the second start-up stage; a pause before it has no clock
  // to restart, and the reset of the first scene starts the clock gently anyway.
  if (TimeManager* time = GetTimeManager()) time->RestartAfterPause();
  if (state == kPlayerPaused) {
    Services().SetCursorInsideWindow(false);
    Services().SetAllowCursorLock(false);
  } else {
    Services().PlatformHookOnResume();
  }
  // Stored before the callbacks run, so a listener that calls GetPlayerPauseState sees the new
  // state.
  s_PauseState = state;
  if (notify) GetEngineCallbackLists().playerPauseChanged.Invoke(state == kPlayerPaused);
}

void SetPlayerFocus(bool focused) {
  if (!HasBuildSettings()) return;
  if (!focused) Services().PlatformHookOnFocusLost();
  // Worked out once, on the first call that gets past the build settings check, then kept for the
  // whole run. The comparison is strict: content of exactly 0.9.0f1 gets no messages.
  static const bool s_WantsFocusMessages =
      Services().GetContentEngineVersion() > VersionStringToNumber(kOldestFocusedEngineVersion);
  if (s_WantsFocusMessages) Services().SendMessageToAllActiveGameObjects("OnApplicationFocus", &focused);
}

bool PlayerPrepareQuit(bool force) {
  if (!Services().HasPlayerSettings()) return true;
  PlayerServices& services = Services();
  services.SetQuitRequested(true);
  services.SendMessageToAllActiveGameObjects("OnApplicationQuit", nullptr);
  // The flag was raised before the message went out, so finding it cleared means the quit was
  // cancelled during OnApplicationQuit. Nothing has been stopped yet, and the player can carry on.
  if (!force && !services.IsQuitRequested()) return false;
  services.StopAllAudioSources();
  for (int32_t slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot}) {
    if (GameManager* manager = FindManagerBySlot(slot)) manager->OnQuit();
  }
  services.SetCursorVisible(true);
  services.SetCursorInsideWindow(false);
  services.SetCursorLockState(0);
  services.SetAllowCursorLock(false);
  services.StopPreloadThread();
  return true;
}

bool ShutdownPlayer(bool force) {
  // Set directly rather than through ChangePlayerPauseState, so no hooks or pause callbacks fire.
  // A cancelled quit sets it to running; a completed one leaves it paused.
  s_PauseState = kPlayerPaused;
  if (!PlayerPrepareQuit(force)) {
    s_PauseState = kPlayerRunning;
    return false;
  }
  // Shutdown listeners run while the engine, the scripting runtime and the persistent manager
  // still exist; the calls below take them down in that order.
  GetEngineCallbackLists().playerShutdown.Invoke();
  PlayerServices& services = Services();
  services.DestroyPreloadManager();
  services.SavePlayerPrefs();
  CleanupEngine();
  services.ShutdownScriptingRuntime();
  services.ShutdownTouchInput();
  services.DestroyPersistentManager();
  services.ShutdownHardwareReporter();
  return true;
}
