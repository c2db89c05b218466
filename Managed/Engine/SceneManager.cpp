// Internal calls of VeltoEngine.SceneManagement.Scene and SceneManager, over the scene manager
// and the build's scene list.
#include "Managed/Engine/SceneManager.h"

#include <cstring>

#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

using VeltoEngine::SceneManagement::Scene;

namespace {

// Answers a null string, not an empty one, when there is no scene manager or when the manager has
// no name for the handle.
ManagedString* Scene_CUSTOM_GetNameInternal(int32_t handle) {
  RuntimeSceneManager* scenes = GetRuntimeSceneManagerIfExists();
  const char* name = scenes ? scenes->GetSceneNameByHandle(handle) : nullptr;
  return name ? CreateScriptingStringFromUTF8(name, std::strlen(name)) : nullptr;
}

int32_t Scene_CUSTOM_GetBuildIndexInternal(int32_t handle) {
  RuntimeSceneManager* scenes = GetRuntimeSceneManagerIfExists();
  // Without a scene manager the answer is -1, which cannot be mistaken for a real index, since
  // those start at 0.
  return scenes ? scenes->GetSceneBuildIndexByHandle(handle) : -1;
}

// Counts the scenes listed in the build settings, whereas GetSceneAt below indexes the scene
// manager's own scenes. The two counts can differ, so neither bounds the other's index.
int32_t SceneManager_Get_Custom_PropSceneCountInBuildSettings() {
  const BuildSettings* build = FindBuildSettings();
  return build ? build->GetSceneCount() : 0;
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt(int32_t index, Scene& scene) {
  RuntimeSceneManager* scenes = GetRuntimeSceneManagerIfExists();
  // A missing manager counts as zero scenes. The range check then raises for whatever index is
  // given, so the manager is not null where it is used below.
  const int32_t count = scenes ? int32_t(scenes->GetSceneCount()) : 0;
  if (index < 0 || index >= count) RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
  static_assert(sizeof(Scene) == sizeof(int32_t), "a scene crosses as its handle");
  const int32_t handle = scenes->GetSceneAt(size_t(index))->GetHandle();
  // The managed Scene is filled by copying the handle over its bytes, which is right just as long
  // as the size check above holds.
  std::memcpy(static_cast<void*>(&scene), &handle, sizeof handle);
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.SceneManagement.Scene::GetNameInternal", Scene_CUSTOM_GetNameInternal);
VELTO_INTERNAL_CALL("VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal", Scene_CUSTOM_GetBuildIndexInternal);
VELTO_INTERNAL_CALL("VeltoEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                    SceneManager_Get_Custom_PropSceneCountInBuildSettings);
VELTO_INTERNAL_CALL("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt",
                    SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt);
