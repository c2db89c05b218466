// The pass in detail, as the loop below runs it.
//
// Before each pass the host feeds the input (Classes/HostInput.h): key states, pointer and scroll
// on the input manager, mouse and key events on the event queue. The platform layer then drives one
// pass of the player loop per display-link firing (RunFrame: input feed, the main surface bound,
// the loop, the display manager's end of frame rendering; the device's present goes back through
// NotifyPresent to the display manager: MSAA resolve, a requested screenshot, the back-buffer blit
// when the rendering size differs, the layer presented; on Metal the device's first rendering of
// the frame takes the layer's next drawable, the present encodes it on the frame's command buffer,
// and RunFrame commits that buffer after the display manager's end of frame): the time manager's
// frame step and the re-entry guard, the queued main-thread work, input and the frame-start delayed
// calls, the fixed-step loop (FixedUpdate behaviours, animation and physics hooks, fixed-step
// delayed calls) for as long as the time manager grants a step (with the director's fixed-step
// phases, where animators of update mode 1 prepare and evaluate), Update behaviours and their
// delayed calls, animation (the other animators prepare in the director's phase before the legacy
// components and evaluate in the one after), the legacy network update (packets dispatched, views'
// state sent), the particle begin hook (every playing system prepared on the main thread
// (sub-emitter records, event queues, collision planes), the frame's collision ray budget shared,
// then one update job each on the workers; the colliding systems' batch, whose physics casts run
// concurrently, is waited for before the hook returns), LateUpdate behaviours and their delayed
// calls, then audio (scheduled sources started, listener and source updates, the kit's update, the
// sound manager), the cloth update on rendered frames (the skinned renderers that carry cloth
// skinned and handed to their cloths, the cloth scene stepped once with the frame's delta time on
// the job workers while the main thread helps, each cloth's particles and normals written back into
// its renderer's skinned vertices, uploaded with the cloth's bounds), the particle end hook (the
// jobs waited for, each system ended with its queued sub-emitter events emitted,
// "OnParticleCollision" sent for the update's world collisions, finished one-shot systems stopped),
// renderers (the registry's invisible reports and bounds update), the GI hook (the worker count
// follows the settings, a busy kit skips the frame, queued albedo renders, the environment when its
// key changed, the lights whose hashes changed, changed worker properties and the albedo uploads
// are sent, one kit update is queued, then the atlas textures finished solves wrote are uploaded
// and atlases no system uses released), the shaders' queued changes, rendering (the camera list
// renders its off-screen cameras (never through the stereo path) and updates the reflection probes
// before that walk ends, then the main display's: each culls its renderers and lights on the
// workers (the particle batch callback builds the visible particle renderers' geometry in jobs;
// first its culling groups' spheres, whose changes reach their scripts before the renderer culling;
// with shadows asked for, the cull's shadow record and each shadowed light's caster culling), and
// its render loop (EngineRenderLoop) splits the visible renderers' material slots at queue 2500,
// draws the opaque list (forward rendering with the per-object light selection; path-2 cameras
// through the light pre-pass, the rest handed to forward), the skybox, the opaque-only image
// effects, the transparent list farther first with the halos as the queue-3000 renderable, the late
// objects of the depth textures, with the command buffers of each event between; then the camera's
// image effects and, once its rendering step is over and never in a replacement render, its GUI
// layer, then the shaders' queued changes; after the display's overlay canvases (whose batches the
// will-render hook regenerated on the workers after LateUpdate, and whose world and camera canvases
// were handed to the cameras before the displays rendered) the immediate-mode GUI repaints it, and
// its queued input events were dispatched to the GUI behaviours right after the fixed-step loop),
// end-of-frame calls, present, and the per-frame resets. Optional modules fill the slots of
// PlayerLoopHooks; subsystems not in the build yet are entries of PlayerLoopServices; the loop
// calls only what is set (Runtime/Player/PlayerLoop.h). The pass begins with the cloud-services
// hook (CloudWebServicesUpdateHook: each initialised service's downloads, flush timer and
// dispatcher poll; their disk and network work runs on the service's scheduler thread). Work from
// other threads comes in at fixed points: the callbacks that background workers queued for the main
// thread right after the frame-start hooks, the bundle downloads' stream loaders before the preload
// manager integrates finished loads, and the main-thread jobs after the frame-start delayed calls.
// The engine clean-up joins the background workers. Each frame also runs a bounded share of the due
// managed finalizers on the main thread. The player core answers its own loop entries at engine
// initialisation: the input manager's axis update and end-of-frame reset, the event queue's clear,
// the screen manager's pending request, and the build settings' mouse-event switch. Near the end of
// each pass, after the input reset and the memory maintenance, one queued Game Center callback is
// delivered (DeliverPendingGameCenterCallback, installed by the engine bridge).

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
