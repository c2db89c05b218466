#include "Classes/HostPlayerServices.h"

#include "Classes/SerializedFileCheck.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/TimeManager.h"

namespace {
std::string FailedToLoad(int32_t slot) {
  return std::string("Failed to load ") + ClassIDToName(GetManagerTable().classIDs[slot]) + " (internal index #" +
         std::to_string(slot) +
         ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
         "versions.";
}

/// A manager as a load without stored data makes it: defaults, then the load completion.
template <class T>
void CreateDefaultManager(int32_t slot) {
  Object* object = CreateObjectFromClassID(T::kClassID, 0, kMemManager, kCreateObjectDefault);
  if (!object) return;
  object->ResetToDefaults();
  object->CheckConsistency();
  object->OnLoadComplete(0);
  SetManagerInSlot(slot, static_cast<GameManager*>(object));
}
}  // namespace

std::string HostPlayerServices::LoadGlobalManagersNoGraphics(const std::string& path) {
  if (!CheckSerializedFileHeader(InData(path).c_str())) return FailedToLoad(kPlayerSettingsSlot);
  m_ManagersLoaded = true;
  return {};
}

std::string HostPlayerServices::LoadGlobalManagersGraphics(const std::string& path, const std::string& assetsPath,
                                                           uint32_t slotMask) {
  if (!CheckSerializedFileHeader(InData(path).c_str())) return FailedToLoad(kPlayerSettingsSlot);
  if ((slotMask & (1u << kTimeManagerSlot)) && !FindManagerBySlot(kTimeManagerSlot))
    CreateDefaultManager<TimeManager>(kTimeManagerSlot);
  if (!CheckSerializedFileHeader(InData(assetsPath).c_str())) return "PreloadData is missing. It should always be there.";
  return {};
}

bool HostPlayerServices::GetBuildScenes(std::string* firstScene, int32_t* sceneCount) {
  if (!m_ManagersLoaded) return false;
  int32_t count = 0;
  while (FileExists(InData("level" + std::to_string(count)).c_str())) ++count;
  *sceneCount = count;
  *firstScene = "level0";
  return true;
}

void HostPlayerServices::LoadSceneSync(const std::string&, const std::string& levelFile,
                                       const std::string& sharedAssetsFile, int32_t, int32_t) {
  for (const std::string& file : {levelFile, sharedAssetsFile}) {
    if (!CheckSerializedFileHeader(InData(file).c_str()))
      ErrorString("The file '" + InData(file) + "' is corrupted! Remove it and launch velto again!");
  }
}

void HostPlayerServices::SendMessageToAllActiveGameObjects(const char*, const bool*) {
  // No managed scripts run in this build yet; nothing listens.
}
