/*
 * Answers the services that need only loaded managers: build scenes, content version, shader time
 * and the cursor. Managers are looked up again at every call, so nothing is cached across loading
 * or shutdown, and a missing one yields false, 0 or no action.
 */
#include "Runtime/Player/PlayerServices.h"

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Materials/BuiltinTimeValues.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace {
PlayerServices* s_Services = nullptr;
}  // namespace

PlayerServices::~PlayerServices() = default;

bool PlayerServices::HasBuildSettings() const { return FindManagerBySlot(kBuildSettingsSlot) != nullptr; }
bool PlayerServices::HasPlayerSettings() const { return HasManagerInSlot(kPlayerSettingsSlot); }

// On false neither output is written, so callers test the result first. Loaded settings with an
// empty scene list still return true, with an empty path.
bool PlayerServices::GetBuildScenes(std::string* firstScene, int32_t* sceneCount) {
  const BuildSettings* build = FindBuildSettings();
  if (!build) return false;
  *sceneCount = build->GetSceneCount();
  *firstScene = build->scenes.empty() ? std::string() : std::string(build->scenes.front().text.c_str());
  return true;
}

void PlayerServices::SetShaderTimeParameters(float time) { SetBuiltinTimeAndColorSpaceValues(time); }

uint32_t PlayerServices::GetContentEngineVersion() {
  const BuildSettings* build = FindBuildSettings();
  return build ? build->GetNumericVersion() : 0;
}

PlayerServices* GetPlayerServices() { return s_Services; }
// Stores the bare pointer without taking ownership; whoever destroys the object must first install
// null or a replacement.
void SetPlayerServices(PlayerServices* services) { s_Services = services; }

void PlayerServices::SetCursorInsideWindow(bool inside) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorInsideWindow(inside);
}
void PlayerServices::SetAllowCursorLock(bool allow) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetAllowCursorLock(allow);
}
void PlayerServices::SetCursorVisible(bool visible) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorVisible(visible);
}
void PlayerServices::SetCursorLockState(int32_t state) {
  if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorLockState(state);
}
