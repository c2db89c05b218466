#pragma once
// What the start-up stages, the pause and focus logic and the shutdown ask of subsystems that
// this build does not hold yet (the persistent manager and scene loading, audio, the screen
// manager's cursor, the managed runtime, the hardware reporter, the platform hooks). Every operation
// has a neutral default: the stage goes on as if the subsystem had nothing to do. Each
// subsystem overrides its share as it arrives; tests record the calls.

#include <cstdint>
#include <string>

class PlayerServices {
 public:
  virtual ~PlayerServices();

  // --- loading -----------------------------------------------------------------------------------
  virtual void CreatePersistentManager() {}
  virtual void DestroyPersistentManager() {}
  /// A stored path is opened under a real path; an empty target removes the remap.
  virtual void SetPathRemap(const std::string& /*from*/, const std::string& /*to*/) {}
  /// Loads manager slots 0, 1, 10, 6, 11 and 19 from the file; an error text on failure.
  virtual std::string LoadGlobalManagersNoGraphics(const std::string& path) = 0;
  /// Loads the remaining global managers of the mask and the preload data; an error text.
  virtual std::string LoadGlobalManagersGraphics(const std::string& path, const std::string& assetsPath,
                                                 uint32_t slotMask) = 0;
  virtual void CreateInitialScene() {}
  virtual void ClearDontDestroyOnLoad() {}
  virtual void LoadSceneSync(const std::string& /*scenePath*/, const std::string& /*levelFile*/,
                             const std::string& /*sharedAssetsFile*/, int32_t /*buildIndex*/, int32_t /*mode*/) {}
  virtual void StopPreloadThread() {}
  virtual void DestroyPreloadManager() {}

  // --- build settings ----------------------------------------------------------------------------
  /// Whether the build settings (manager slot 10) and the player settings (slot 0) are loaded.
  virtual bool HasBuildSettings() const;
  virtual bool HasPlayerSettings() const;
  /// The first scene path and the number of scenes of the build settings; false when they are
  /// not loaded.
  virtual bool GetBuildScenes(std::string* firstScene, int32_t* sceneCount);
  /// The numeric engine version of the content (0 when the build settings are not loaded).
  virtual uint32_t GetContentEngineVersion();

  // --- graphics ----------------------------------------------------------------------------------
  /// An error text when the device does not meet the content's requirements.
  virtual std::string CheckRequiredGraphicsApiVersion() { return {}; }
  /// The built-in shader time and colour-space values on the main device (a negative time is the
  /// time since the last scene load).
  virtual void SetShaderTimeParameters(float time);
  virtual void SendFirstHardwareReport() {}
  virtual void ShutdownHardwareReporter() {}

  // --- pause, focus and quit ---------------------------------------------------------------------
  virtual void SetAudioSecondaryPause(bool /*paused*/) {}
  virtual void StopAllAudioSources() {}
  /// The screen manager's cursor operations (nothing before it exists).
  virtual void SetCursorInsideWindow(bool inside);
  virtual void SetAllowCursorLock(bool allow);
  virtual void SetCursorVisible(bool visible);
  virtual void SetCursorLockState(int32_t state);
  virtual void PlatformHookOnResume() {}
  virtual void PlatformHookOnFocusLost() {}
  /// Sends a message to every active game object, with an optional boolean argument.
  virtual void SendMessageToAllActiveGameObjects(const char* /*message*/, const bool* /*argument*/) {}
  virtual void SetQuitRequested(bool requested) { m_QuitRequested = requested; }
  virtual bool IsQuitRequested() const { return m_QuitRequested; }
  virtual void SavePlayerPrefs() {}
  virtual void ShutdownScriptingRuntime() {}
  virtual void ShutdownTouchInput() {}

 private:
  bool m_QuitRequested = false;
};

/// The services in use; null until the host installs them.
PlayerServices* GetPlayerServices();
void SetPlayerServices(PlayerServices* services);
