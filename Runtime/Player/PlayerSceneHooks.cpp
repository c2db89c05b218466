/*
 * Gives the scene loader one shared object with no fields of its own, handed out on install and
 * replaced by null on uninstall. One callback runs the engine reset, a fixed sequence ending with
 * the delayed calls; the other restarts the clock. Absent services and managers are skipped, so
 * the reset also works in a partly started engine.
 */
#include "Runtime/Player/PlayerSceneHooks.h"

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace {

class PlayerSceneHooks final : public IPlayerSceneHooks {
 public:
  void ResetAfterSceneLoad() override { RunBeforeSceneLoadCallbacks(); }
  void RestartTimeAfterLoad() override {
    if (TimeManager* time = GetTimeManager()) time->RestartTimeAfterLoad();
  }
};

PlayerSceneHooks g_PlayerSceneHooks;

}  // namespace

void RunBeforeSceneLoadCallbacks() {
  GetEngineCallbackLists().beforeSceneLoad.Invoke();
  const PlayerLoopServices& services = GetPlayerLoopServices();
  // Every pooled render texture not used in this very frame goes.
  if (services.releaseUnusedTemporaryRenderTextures) services.releaseUnusedTemporaryRenderTextures(0);
  if (GfxDevice* device = GetMainGfxDevice()) device->ForgetCachedState();
  ClearLogOnceSet();
  // Collecting after the listeners lets objects whose last references they dropped go in this same
  // pass.
  if (RuntimeApi::IsInitialized()) RuntimeApi::GcCollect();
  if (services.updateAllRenderers) services.updateAllRenderers();
  // The physics settings go to the physics scene again.
  if (GameManager* physics = FindManagerBySlot(kPhysicsManagerSlot))
    physics->OnLoadComplete(kLoadCompleteAfterCreation);
  // Comes last, so these calls find the renderers and physics settings already refreshed. The cast
  // is unchecked: this slot must hold a DelayedCallManager.
  if (GameManager* delayed = FindManagerBySlot(kDelayedCallManagerSlot))
    static_cast<DelayedCallManager*>(delayed)->Update(kDelayedCallBeforeSceneLoad);
}

void InstallPlayerSceneHooks() { SetPlayerSceneHooks(&g_PlayerSceneHooks); }
void UninstallPlayerSceneHooks() { SetPlayerSceneHooks(nullptr); }
