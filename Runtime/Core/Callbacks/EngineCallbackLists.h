#pragma once
// The process-wide record of the engine's event lists. Each list belongs to the subsystem
// that raises the event; modules register in it when they start. The record is
// zero-initialised before any code runs and never torn down.

#include <cstdint>
#include <string>

#include "Runtime/Core/Callbacks/CallbackList.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class AwakeFromLoadQueue;
class Camera;
class CullResults;
struct CullingParameters;
class RuntimeScene;
class UnusedAssetMarker;
struct RenderContext;
struct RenderNode;
enum LogType : int32_t;

constexpr int kEngineRendererTypeCount = 11;

/// Members are in their fixed order (positions 0 to 42); lists named reserved* are never
/// raised.
struct EngineCallbackLists {
  // 0: a single-mode or first-scene activation has finished.
  CallbackList<void()> levelLoaded;
  // 1: never raised; modules that reset managed-side caches register here.
  CallbackList<void()> scriptingDomainReloaded;
  // 2: a scene was unloaded: its roots are destroyed, its managers not yet (scene handle).
  CallbackList<void(int32_t sceneHandle)> sceneUnloaded;
  // 3: the previous scenes have been unloaded during a scene load.
  CallbackList<void()> didUnloadScenes;
  // 4: the loading thread woke up, before its quit check (called on the loading thread).
  CallbackList<void()> loadingThreadWake;
  // 5, 6: a loaded scene is activated on the main thread, before / after its objects wake.
  CallbackList<void(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t loadMode)> sceneLoadedBeforeAwake;
  CallbackList<void(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t loadMode)> sceneLoadedAfterAwake;
  // 7: unloading unused assets knows the live objects; callbacks mark further roots.
  CallbackList<void(UnusedAssetMarker& marker)> unusedAssetRoots;
  // 8: the objects of a single-mode or first-scene load have been woken.
  CallbackList<void()> beforeSceneLoad;
  CallbackList<void()> reserved9;
  // 10: engine initialisation without graphics has succeeded.
  CallbackList<void()> didLoadGlobalGameManagers;
  // 11: the graphics device is about to start.
  CallbackList<void()> beforeGraphicsDeviceStart;
  // 12: the end of the engine's graphics initialisation.
  CallbackList<void()> didInitializeGraphics;
  // 13, 14: engine cleanup, before the remaining objects are destroyed, and later on.
  CallbackList<void()> beforeCleanupAllObjects;
  CallbackList<void()> duringCleanupAllObjects;
  CallbackList<void()> reserved15;
  CallbackList<void()> reserved16;
  CallbackList<void()> reserved17;
  CallbackList<void()> reserved18;
  // 19: the player's pause state changed (true: now paused).
  CallbackList<void(bool paused)> playerPauseChanged;
  // 20: player shutdown begins.
  CallbackList<void()> playerShutdown;
  CallbackList<void()> reserved21;
  CallbackList<void()> reserved22;
  // 23: never raised; modules that leave play mode register here.
  CallbackList<void()> exitPlayMode;
  // 24: a camera is about to render (camera, its velocity).
  CallbackList<void(Camera& camera, float velocityX, float velocityY, float velocityZ)> cameraWillRender;
  // 25: a camera's rendering starts, before culling.
  CallbackList<void(Camera& camera)> beforeCameraCull;
  // 26: a shadowed light's casters are culled, as its shadow-map job is prepared (the light's
  // five caster index lists over the renderer lists of the parameters, the light's copy).
  CallbackList<void(const dynamic_array<int32_t>* casterLists, const CullingParameters& parameters)> prepareShadowJobs;
  // 27 to 37: renderers of each renderer type are rendered, culled or batched.
  CallbackList<void(RenderNode* nodes, uint32_t count, RenderContext& context)>
      renderNodesOfType[kEngineRendererTypeCount];
  // 38: every log entry (message, listener trace, log type, raised on the main thread).
  // Raised from any thread: change it only through RegisterLogMessageCallback and
  // UnregisterLogMessageCallback (Runtime/Core/Logging/Log.h), which lock.
  CallbackList<void(const std::string& message, const std::string& trace, LogType type, bool isMainThread)> logMessage;
  // 39: the active scene changed (previous, new).
  CallbackList<void(RuntimeScene* previous, RuntimeScene* active)> activeSceneChanged;
  // 40: a graphics device event (kind: 0 initialised, 1 shutting down; renderer type).
  CallbackList<void(int32_t eventKind, int32_t rendererType)> graphicsDeviceEvent;
  // 41: a camera's culling jobs are done (their output; the parameters hold the scene inputs).
  CallbackList<void(CullResults& results, const CullingParameters& parameters)> cullingHooks;
  // 42: a camera renders standalone, before it saves the render state.
  CallbackList<void(Camera& camera)> standaloneRender;
  // 43: a camera has rendered its scene (with its render flags).
  CallbackList<void(Camera& camera, uint32_t flags)> cameraRendered;
};

EngineCallbackLists& GetEngineCallbackLists();

/// The same record under the name some subsystems use.
using EngineEventCallbacks = EngineCallbackLists;
inline EngineCallbackLists& GetEngineEventCallbacks() { return GetEngineCallbackLists(); }
