#pragma once
// The player services of this host: the persistent manager, the scene manager and the preload
// manager of the build do the loading, and the global managers load through the engine's two
// start-up phases (Runtime/Files/GlobalManagers.h). What the build does not have yet is stood
// in for: the build settings hold no scene list yet, so the list is the run of "level0",
// "level1", ... files in the data folder.

#include <cstdint>
#include <string>

#include "Runtime/Player/PlayerServices.h"

class HostPlayerServices final : public PlayerServices {
 public:
  explicit HostPlayerServices(std::string dataFolder) : m_DataFolder(std::move(dataFolder)) {}

  void CreatePersistentManager() override;
  void DestroyPersistentManager() override;
  void SetPathRemap(const std::string& from, const std::string& to) override;
  std::string LoadGlobalManagersNoGraphics(const std::string& path) override;
  std::string LoadGlobalManagersGraphics(const std::string& path, const std::string& assetsPath,
                                         uint32_t slotMask) override;
  void CreateInitialScene() override;
  void ClearDontDestroyOnLoad() override;
  void LoadSceneSync(const std::string& scenePath, const std::string& levelFile, const std::string& sharedAssetsFile,
                     int32_t buildIndex, int32_t mode) override;
  void StopPreloadThread() override;
  void SetAudioSecondaryPause(bool paused) override;
  void StopAllAudioSources() override;
  void DestroyPreloadManager() override;
  /// "OnApplicationPause", "OnApplicationFocus" and "OnApplicationQuit" to every active game
  /// object's components (script behaviours receive them by name).
  void SendMessageToAllActiveGameObjects(const char* message, const bool* argument) override;
  /// Writes the preference store now; counted.
  void SavePlayerPrefs() override;
  int64_t GetPreferenceSaveCount() const { return m_PreferenceSaves; }
  void ShutdownTouchInput() override;
  /// The capability record's API version against what the started renderer needs.
  std::string CheckRequiredGraphicsApiVersion() override;
  /// The one-time hardware report (and its pause-state registration), and its shutdown.
  void SendFirstHardwareReport() override;
  void ShutdownHardwareReporter() override;
  /// The managed runtime that the bridge started before the engine.
  void ShutdownScriptingRuntime() override;

  /// The preload manager's per-frame step, for the player loop.
  static void UpdatePreloadManager();

 private:
  std::string InData(const std::string& name) const { return m_DataFolder + "/" + name; }

  std::string m_DataFolder;
  int64_t m_PreferenceSaves = 0;
};

/// The services the engine bridge made at launch, or null outside a launch.
HostPlayerServices* GetHostPlayerServices();
