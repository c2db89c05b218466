#include "Runtime/Player/PlayerLoop.h"

#include <chrono>
#include <thread>

#include "Runtime/Core/Containers/MainThreadJobQueue.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/TimeManager.h"

namespace {
PlayerLoopHooks s_Hooks;
PlayerLoopServices s_Services;
FrameTimingStats s_Stats;
bool s_InsidePlayerLoop = false;
int32_t s_TargetFrameRate = -1;
uint16_t s_DynamicVBOFrame = 0;

uint64_t SteadyTicks() { return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }
TickClock s_TickClock = &SteadyTicks;

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
SleepFunction s_Sleeper = &SleepSeconds;

inline void Call(PlayerLoopHooks::Hook hook) {
  if (hook) hook();
}

/// Adds the ticks of its lifetime to one statistics field.
class TimedInto {
 public:
  explicit TimedInto(uint64_t& field) : m_Field(field), m_Start(s_TickClock()) {}
  ~TimedInto() { m_Field += s_TickClock() - m_Start; }
  TimedInto(const TimedInto&) = delete;
  TimedInto& operator=(const TimedInto&) = delete;

 private:
  uint64_t& m_Field;
  uint64_t m_Start;
};

/// Clears the re-entry guard when the frame ends, also when a step throws.
struct InsideLoopScope {
  InsideLoopScope() { s_InsidePlayerLoop = true; }
  ~InsideLoopScope() { s_InsidePlayerLoop = false; }
};

void UpdateDelayedCalls(int32_t mask) {
  TimedInto timed(s_Stats.delayedCallTicks);
  GetDelayedCallManager().Update(mask);
}

bool DeviceCanRender() {
  GfxDevice* device = GetMainGfxDevice();
  return device && device->CanRenderFrame();
}

bool StopRequested() { return s_Services.stopRequested && s_Services.stopRequested(); }

void RunFixedSteps(TimeManager* time) {
  uint32_t steps = 0;
  // A stop request (a termination signal) ends the catch-up early, so the frame it arrives in
  // is the last whatever the clock still owes.
  while (time && !StopRequested() && time->AdvanceFixedStep()) {
    Call(s_Hooks.directorFixedStepStart);
    if (steps == 0) Call(s_Hooks.physicsFirstFixedStep);
    Call(s_Services.audioFixedUpdate);
    {
      TimedInto timed(s_Stats.fixedBehaviourTicks);
      GetFixedBehaviourManager().Update();
      Call(s_Hooks.directorAfterFixedUpdate);
    }
    {
      TimedInto timed(s_Stats.animationTicks);
      Call(s_Hooks.animationUpdate);
    }
    {
      TimedInto timed(s_Stats.physicsTicks);
      Call(s_Hooks.physicsFixedStep);
      Call(s_Hooks.physics2DFixedStep);
    }
    Call(s_Hooks.directorEndFixedStep);
    UpdateDelayedCalls(kDelayedCallFixedStep);
    ++steps;
  }
  s_Stats.fixedStepCount = steps;
}

void UpdateNetworkManagers() {
  for (int32_t slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot}) {
    if (GameManager* manager = FindManagerBySlot(slot)) manager->OnFrameUpdate();
  }
}
}  // namespace

PlayerLoopHooks& GetPlayerLoopHooks() { return s_Hooks; }
PlayerLoopServices& GetPlayerLoopServices() { return s_Services; }
FrameTimingStats& GetFrameTimingStats() { return s_Stats; }
void SetPlayerLoopTickClock(TickClock clock) { s_TickClock = clock ? clock : &SteadyTicks; }

void PlayerUpdateFrameTiming() {
  TimeManager* time = GetTimeManager();
  if (!time) return;
  // The delayed calls read the clock of the manager in the slot, whichever object that is now.
  SetFrameTimeSource(&time->GetFrameTimeSource());
  time->Update();
}

void PlayerLoop() {
  PlayerUpdateFrameTiming();
  Call(s_Services.updateAsyncTextureUploads);
  if (s_InsidePlayerLoop) {
    ErrorString(
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
        "Please "
        "contact Customer Support with a sample project so that we can reproduce the problem and "
        "troubleshoot it.");
    return;
  }
  InsideLoopScope inside;

  Call(s_Hooks.cloudWebServicesUpdate);
  GetBackgroundJobQueue().ExecuteMainThreadCallbacks();  // the first frame makes the pool
  UpdateMouseInsideScreen();
  Call(s_Services.updateCachedWWWRequests);
  Call(s_Services.preloadManagerUpdate);
  Call(s_Services.processRendererUpdates);
  if (s_Services.releaseUnusedTemporaryRenderTextures) s_Services.releaseUnusedTemporaryRenderTextures(15);
  Call(s_Hooks.textCacheExpire);
  Call(s_Hooks.canvasUpdate);
  Call(s_Services.processInput);
  UpdateDelayedCalls(kDelayedCallFrameStart);
  Call(s_Services.deliverPendingPlatformEvents);
  if (MainThreadJobQueue* queue = GetMainThreadJobQueue()) queue->RunAll();
  Call(s_Hooks.directorFrameStart);

  RunFixedSteps(GetTimeManager());

  Call(s_Hooks.physicsInterpolate);
  Call(s_Hooks.physics2DInterpolate);
  Call(s_Hooks.guiInputEvents);
  if (s_Services.usesOnMouseEvents && s_Services.usesOnMouseEvents() && s_Services.sendMouseEvents)
    s_Services.sendMouseEvents(1);
  Call(s_Hooks.treeWindUpdate);
  {
    TimedInto timed(s_Stats.behaviourTicks);
    GetBehaviourManager().Update();
    Call(s_Hooks.directorAfterUpdate);
  }
  UpdateDelayedCalls(kDelayedCallFrame);
  {
    TimedInto timed(s_Stats.animationTicks);
    Call(s_Hooks.directorBeforeAnimation);
    Call(s_Hooks.animationUpdate);
    Call(s_Hooks.directorAfterAnimation);
  }
  UpdateNetworkManagers();
  Call(s_Hooks.particlesBeginUpdate);
  {
    TimedInto timed(s_Stats.behaviourTicks);
    GetLateBehaviourManager().Update();
    Call(s_Hooks.directorAfterLateUpdate);
  }
  UpdateDelayedCalls(kDelayedCallFrame);
  Call(s_Hooks.canvasUpdate);
  Call(s_Hooks.canvasUpdateCameras);
  Call(s_Hooks.canvasWillRender);
  Call(s_Services.audioUpdate);
  if (DeviceCanRender()) Call(s_Hooks.clothUpdate);
  Call(s_Hooks.particlesEndUpdate);
  Call(s_Services.substanceUpdate);
  Call(s_Services.updateAllRenderers);
  Call(s_Hooks.globalIlluminationUpdate);
  {
    TimedInto timed(s_Stats.skinningTicks);
    if (DeviceCanRender()) Call(s_Services.updateSkinnedMeshes);
  }
  Call(s_Services.deliverQueuedSendMessages);
  GetUpdateManager().Update();
  if (DeviceCanRender()) {
    Call(s_Services.audioEndOfFrame);
    Call(s_Hooks.directorFrameEnd);
  }
  Call(s_Hooks.canvasRenderWorld);
  if (JobQueue* jobs = GetJobQueue()) jobs->ExecuteOneJob();
  Call(s_Hooks.canvasRenderCameras);
  {
    TimedInto timed(s_Stats.renderTicks);
    PlayerRenderFrame(false);
    RunEndOfFrameDelayedCalls();
    if (GfxDevice* device = GetMainGfxDevice()) device->EndFrame();
    PresentFrameAndResetStats();
  }
  Call(s_Services.clearIntermediateRenderers);
  Call(s_Services.screenManagerUpdate);
  Call(s_Services.inputNextFrame);
  Call(s_Services.clearInputEventQueue);
  Call(s_Services.refreshActiveSubShaders);
  Call(s_Services.runManagedFinalizers);
  GetMemoryManager().FrameMaintenance(false);
  Call(s_Services.deliverPendingGameCenterCallback);
  if (GfxDevice* device = GetMainGfxDevice()) {
    device->AdvanceDynamicVBOFrame(NextDynamicVBOFrameIndex());
    device->ResetFrameStats();
  }
}

void PlayerRenderFrame(bool present) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  while (!device->CanRenderFrame()) {
    if (!device->TryRecoverDevice()) {
      LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
      return;
    }
  }
  Call(s_Services.renderOffscreenCameras);
  SetBackBufferActive(*device);
  if (!device->IsInsideFrame()) device->BeginFrame();
  // One display in this build: the main one.
  const int32_t display = 0;
  device->SetActiveDisplay(display);
  if (s_Services.renderCameras) s_Services.renderCameras(display);
  if (s_Hooks.canvasRenderOverlay) s_Hooks.canvasRenderOverlay(display);
  RenderGUIForDisplay(display);
  device->FinishPendingGeometryJobs();
  SetBackBufferActive(*device);
  if (present) {
    device->EndFrame();
    device->SetProjectionFlipY(false);
    device->PresentFrame(nullptr);
  }
}

void RenderGUIForDisplay(int32_t display) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) {
    if (s_Hooks.guiRepaint) s_Hooks.guiRepaint(display);
    return;
  }
  const bool srgb = device->GetSrgbConversionOnWrite();
  device->SetSrgbConversionOnWrite(false);
  if (s_Hooks.guiRepaint) s_Hooks.guiRepaint(display);
  device->SetSrgbConversionOnWrite(srgb);
}

void RunEndOfFrameDelayedCalls() { UpdateDelayedCalls(kDelayedCallEndOfFrame); }

void PresentFrameAndResetStats() {
  if (GfxDevice* device = GetMainGfxDevice()) {
    device->SetProjectionFlipY(false);
    device->PresentFrame(nullptr);
  }
  s_Stats = FrameTimingStats{};
}

void UpdateMouseInsideScreen() {
  if (!s_Services.setCursorInsideWindow) return;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  const bool known = s_Services.getMousePosition && s_Services.getMousePosition(x, y) && s_Services.getScreenSize &&
                     s_Services.getScreenSize(width, height);
  s_Services.setCursorInsideWindow(known && x >= 0 && y >= 0 && x <= float(width) && y <= float(height));
}

int32_t GetTargetFrameRate() { return s_TargetFrameRate; }

void SetTargetFrameRate(int32_t fps) {
  s_TargetFrameRate = fps;
  if (s_Services.notifyFramerateChange) s_Services.notifyFramerateChange(fps);
}

uint16_t NextDynamicVBOFrameIndex() { return ++s_DynamicVBOFrame; }

void SleepForPreloadPoll() { s_Sleeper(0.01); }
void SetPreloadPollSleeper(SleepFunction sleeper) { s_Sleeper = sleeper ? sleeper : &SleepSeconds; }
