#include "Classes/HostPlayerServices.h"

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LoadSceneOperation.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerSceneHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
constexpr int32_t kLastGlobalManagerSlot = 22;

std::string FailedToLoad(int32_t slot) {
  return std::string("Failed to load ") + ClassIDToName(GetManagerTable().classIDs[slot]) +
         " (internal index #" + std::to_string(slot) +
         ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
         "versions.";
}

/// Object `pathID` of the file, loaded through the persistent manager; null when absent.
Object* LoadFileObject(PersistentManager& files, const std::string& path, int64_t pathID) {
  if (files.GetSerializedClassIDForPath(path, pathID) < 0) return nullptr;
  return files.LoadObjectGuarded(files.InstanceIDFromPathAndLocalID(path, pathID));
}
}  // namespace

void HostPlayerServices::CreatePersistentManager() {
  ::CreatePersistentManager();
  InstallSceneLoadingHooks();
  InstallAssetBundlePersistence(GetPersistentManager());  // bundles load through the same files
  InstallAssetBundlePreloadExpansion();
  InstallPlayerSceneHooks();
}

void HostPlayerServices::DestroyPersistentManager() {
  SetSceneLoadingHooks(nullptr);
  UninstallPlayerSceneHooks();
  UninstallAssetBundlePreloadExpansion();
  InstallAssetBundlePersistence(nullptr);
  ::DestroyPersistentManager();
  m_ManagersLoaded = false;
}

void HostPlayerServices::SetPathRemap(const std::string& from, const std::string& to) {
  if (PersistentManager* files = GetPersistentManager()) files->SetPathRemap(from, to);
}

std::string HostPlayerServices::LoadGlobalManagersNoGraphics(const std::string& path) {
  PersistentManager* files = GetPersistentManager();
  if (!files || !files->GetFileForPath(InData(path))) return FailedToLoad(kPlayerSettingsSlot);
  m_ManagersLoaded = true;
  return {};
}

std::string HostPlayerServices::LoadGlobalManagersGraphics(const std::string& path,
                                                           const std::string& assetsPath, uint32_t slotMask) {
  PersistentManager* files = GetPersistentManager();
  if (!files) return "PreloadData is missing. It should always be there.";
  const std::string managers = InData(path);
  for (int32_t slot = 0; slot <= kLastGlobalManagerSlot; ++slot) {
    const int32_t expected = GetManagerTable().classIDs[slot];
    if (!(slotMask & (1u << slot)) || expected == -1 || FindManagerBySlot(slot)) continue;
    Object* object = LoadFileObject(*files, managers, slot + 1);
    if (object && object->IsDerivedFromClassID(expected))
      SetManagerInSlot(slot, static_cast<GameManager*>(object));
  }

  const std::string assets = InData(assetsPath);
  Object* loaded = LoadFileObject(*files, assets, 1);
  PreloadData* preload = loaded && loaded->IsDerivedFromClassID(kPreloadDataClassID)
                             ? static_cast<PreloadData*>(loaded)
                             : nullptr;
  if (!preload) return "PreloadData is missing. It should always be there.";
  dynamic_array<int32_t> ids(kMemTempAlloc);
  preload->GetAssetInstanceIDs(ids);
  if (!ids.empty()) files->LoadObjectsBatch(ids.data(), int32_t(ids.size()), nullptr);
  if (files->LoadFileCompletelyAndAwake(assets) != 0)
    return "PlayerInitEngineGraphics: Loading game manager assets failed";
  files->ReserveInstanceIDs();
  return {};
}

void HostPlayerServices::CreateInitialScene() { GetRuntimeSceneManager().CreateInitialScene(); }

void HostPlayerServices::ClearDontDestroyOnLoad() { GetRuntimeSceneManager().ClearDontDestroyObjects(); }

bool HostPlayerServices::GetBuildScenes(std::string* firstScene, int32_t* sceneCount) {
  if (!m_ManagersLoaded) return false;
  int32_t count = 0;
  while (FileExists(InData("level" + std::to_string(count)).c_str())) ++count;
  *sceneCount = count;
  *firstScene = "level0";
  return true;
}

void HostPlayerServices::LoadSceneSync(const std::string& scenePath, const std::string& levelFile,
                                       const std::string& sharedAssetsFile, int32_t buildIndex,
                                       int32_t mode) {
  GetRuntimeSceneManager().LoadSceneSync(CoreString(scenePath.c_str()), CoreString(InData(levelFile).c_str()),
                                         CoreString(InData(sharedAssetsFile).c_str()), Hash128(), buildIndex,
                                         mode);
}

void HostPlayerServices::StopPreloadThread() { StopPreloadManager(); }

void HostPlayerServices::DestroyPreloadManager() { ::DestroyPreloadManager(); }

void HostPlayerServices::UpdatePreloadManager() {
  if (PreloadManager* preload = GetPreloadManagerIfExists()) preload->UpdateFromMainThread();
}

void HostPlayerServices::SendMessageToAllActiveGameObjects(const char*, const bool*) {
  // No managed scripts run in this build yet; nothing listens.
}

void HostPlayerServices::ShutdownScriptingRuntime() { ::ShutdownScriptingRuntime(); }
