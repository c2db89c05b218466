#pragma once
// The player services of this host until the persistent manager, the scene loader and the other
// subsystems are in the build: the global-manager loads check the files' headers and make the
// managers the player runs with (the time manager) with their defaults; the build's scene list
// is the run of "level0", "level1", ... files in the data folder; the application pause and
// resume messages are counted.

#include <string>

#include "Runtime/Player/PlayerServices.h"

class HostPlayerServices final : public PlayerServices {
 public:
  explicit HostPlayerServices(std::string dataFolder) : m_DataFolder(std::move(dataFolder)) {}

  std::string LoadGlobalManagersNoGraphics(const std::string& path) override;
  std::string LoadGlobalManagersGraphics(const std::string& path, const std::string& assetsPath,
                                         uint32_t slotMask) override;
  bool GetBuildScenes(std::string* firstScene, int32_t* sceneCount) override;
  void LoadSceneSync(const std::string& scenePath, const std::string& levelFile, const std::string& sharedAssetsFile,
                     int32_t buildIndex, int32_t mode) override;
  bool HasBuildSettings() const override { return m_ManagersLoaded; }
  bool HasPlayerSettings() const override { return m_ManagersLoaded; }
  void SendMessageToAllActiveGameObjects(const char* message, const bool* argument) override;
  void DestroyPersistentManager() override { m_ManagersLoaded = false; }

 private:
  std::string InData(const std::string& name) const { return m_DataFolder + "/" + name; }

  std::string m_DataFolder;
  bool m_ManagersLoaded = false;
};
