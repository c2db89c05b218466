#pragma once
// One frame of the player, in the order every module and script relies on: time, input, the
// fixed-step loop, the script phases with the delayed calls between them, the optional modules,
// rendering of every display, presentation and the per-frame resets.
//
// Optional modules reach the loop through PlayerLoopHooks, which they fill once when they
// initialise. Neighbouring services that live in subsystems not part of this build yet (input,
// the screen, web requests, renderers, platform events...) are reached through
// PlayerLoopServices in the same way; every entry is optional and the loop calls only what is
// set. Main thread only. PlayerLoop.cpp's opening comment follows one pass step by step.

#include <cstdint>

/// Optional per-frame functions of the modules, in the order a frame first calls them.
struct PlayerLoopHooks {
  using Hook = void (*)();
  using DisplayHook = void (*)(int32_t display);

  Hook cloudWebServicesUpdate = nullptr;
  Hook textCacheExpire = nullptr;
  Hook canvasUpdate = nullptr;
  Hook directorFrameStart = nullptr;
  Hook directorFixedStepStart = nullptr;
  Hook physicsFirstFixedStep = nullptr;
  Hook directorAfterFixedUpdate = nullptr;
  Hook animationUpdate = nullptr;
  Hook physicsFixedStep = nullptr;
  Hook physics2DFixedStep = nullptr;
  Hook directorEndFixedStep = nullptr;
  Hook physicsInterpolate = nullptr;
  Hook physics2DInterpolate = nullptr;
  Hook guiInputEvents = nullptr;
  Hook treeWindUpdate = nullptr;
  Hook directorAfterUpdate = nullptr;
  Hook directorBeforeAnimation = nullptr;
  Hook directorAfterAnimation = nullptr;
  Hook particlesBeginUpdate = nullptr;
  Hook directorAfterLateUpdate = nullptr;
  Hook canvasUpdateCameras = nullptr;
  Hook canvasWillRender = nullptr;
  Hook clothUpdate = nullptr;
  Hook particlesEndUpdate = nullptr;
  Hook globalIlluminationUpdate = nullptr;
  Hook directorFrameEnd = nullptr;
  Hook canvasRenderWorld = nullptr;
  Hook canvasRenderCameras = nullptr;
  DisplayHook canvasRenderOverlay = nullptr;
  DisplayHook guiRepaint = nullptr;
};
PlayerLoopHooks& GetPlayerLoopHooks();

/// What the loop calls of subsystems that this build does not hold yet. Each owner fills its
/// entries when it starts; unset entries are skipped.
struct PlayerLoopServices {
  using Step = void (*)();

  Step updateAsyncTextureUploads = nullptr;
  Step updateCachedWWWRequests = nullptr;
  Step preloadManagerUpdate = nullptr;
  Step processRendererUpdates = nullptr;
  /// Releases temporary render textures unused for more than the given number of frames.
  void (*releaseUnusedTemporaryRenderTextures)(int32_t frames) = nullptr;
  Step processInput = nullptr;
  Step deliverPendingPlatformEvents = nullptr;
  Step audioFixedUpdate = nullptr;
  /// Whether the content uses mouse events, and the managed dispatch of them.
  bool (*usesOnMouseEvents)() = nullptr;
  void (*sendMouseEvents)(int32_t phase) = nullptr;
  Step audioUpdate = nullptr;
  Step substanceUpdate = nullptr;
  Step updateAllRenderers = nullptr;
  Step updateSkinnedMeshes = nullptr;
  Step deliverQueuedSendMessages = nullptr;
  Step audioEndOfFrame = nullptr;
  Step renderOffscreenCameras = nullptr;
  void (*renderCameras)(int32_t display) = nullptr;
  Step clearIntermediateRenderers = nullptr;
  Step screenManagerUpdate = nullptr;
  Step inputNextFrame = nullptr;
  Step clearInputEventQueue = nullptr;
  Step refreshActiveSubShaders = nullptr;
  /// The managed runtime's finalizers due this frame (a bounded share, main thread).
  Step runManagedFinalizers = nullptr;
  Step deliverPendingGameCenterCallback = nullptr;
  /// The input manager's mouse position; false when there is no input manager.
  bool (*getMousePosition)(float& x, float& y) = nullptr;
  /// The screen manager's size and cursor-inside flag.
  bool (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
  void (*setCursorInsideWindow)(bool inside) = nullptr;
  /// Tells the platform that the target frame rate changed.
  void (*notifyFramerateChange)(int32_t fps) = nullptr;
  /// True once the platform was asked to stop (a termination signal); the fixed-step loop
  /// grants no further step, so the frame ends promptly.
  bool (*stopRequested)() = nullptr;
};
PlayerLoopServices& GetPlayerLoopServices();

/// Tick accumulators of the frame, cleared after every present.
struct FrameTimingStats {
  uint64_t fixedBehaviourTicks;
  uint64_t physicsTicks;
  uint64_t behaviourTicks;
  uint64_t delayedCallTicks;
  uint64_t skinningTicks;
  uint64_t animationTicks;
  uint64_t renderTicks;
  uint32_t fixedStepCount;
};
FrameTimingStats& GetFrameTimingStats();

/// The monotonic tick clock the statistics read (differences only). Tests install their own.
using TickClock = uint64_t (*)();
void SetPlayerLoopTickClock(TickClock clock);

void PlayerLoop();
/// The time manager's frame step.
void PlayerUpdateFrameTiming();
/// Renders every display; the loop passes false (it presents itself).
void PlayerRenderFrame(bool present);
void RenderGUIForDisplay(int32_t display);
void RunEndOfFrameDelayedCalls();
void PresentFrameAndResetStats();
void UpdateMouseInsideScreen();

/// -1 until set.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t fps);

/// The dynamic-buffer frame index, advanced once a frame.
uint16_t NextDynamicVBOFrameIndex();

/// What the preload manager sleeps for while it waits: 0.01 s, through an injectable sleeper.
void SleepForPreloadPoll();
using SleepFunction = void (*)(double seconds);
void SetPreloadPollSleeper(SleepFunction sleeper);
