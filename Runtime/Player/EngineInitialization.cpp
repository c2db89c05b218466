#include "Runtime/Player/EngineInitialization.h"

#include "Runtime/Camera/BillboardShaderState.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/BatchDelete.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Materials/BuiltinClearShader.h"
#include "Runtime/Materials/BuiltinTimeValues.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderModule.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/SceneNodeCulling.h"
#include "Runtime/Rendering/SpeedTreeWind.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

const char* const kEngineVersionText = "1.0.0f1";

namespace {
bool s_GraphicsInitialized = false;

// The hide flag that keeps an object out of the first sweeps.
constexpr uint32_t kHideFlagDontSave = 4;

bool IsDontSave(const Object& object) { return (object.GetHideFlags() & kHideFlagDontSave) != 0; }

/// The instance ids of the objects of the class that pass the filter, collected before any is
/// touched: destroying one object can take others with it, so each id is looked up again.
template <class Filter>
void CollectObjectIDs(int32_t classID, dynamic_array<int32_t>& out, Filter filter) {
  dynamic_array<Object*> all(kMemTempAlloc);
  FindObjectsOfClass(classID, all, false);
  out.clear();
  for (Object* object : all)
    if (filter(*object)) out.push_back(object->GetInstanceID());
}

bool IsGameManager(const Object& object) { return IsDerivedFrom(object.GetClassID(), kGameManagerClassID); }

void DestroyGameObjects(bool dontSave) {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  CollectObjectIDs(kGameObjectClassID, ids,
                   [&](const Object& o) { return !o.IsPersistent() && (dontSave || !IsDontSave(o)); });
  for (int32_t id : ids) {
    if (Object* live = InstanceIDToObjectIfLive(id)) DestroyObjectChecked(live, 0);
  }
}

/// Deletes the live objects that pass the filter at once, without destroy messages. The caller
/// holds the object lock. Objects of files are deleted as they are: telling the persistent
/// manager to forget them would reopen their files during shutdown.
template <class Filter>
void DeleteObjects(Filter filter) {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  CollectObjectIDs(0, ids, filter);
  for (int32_t id : ids) {
    if (Object* live = InstanceIDToObjectIfLive(id)) Object::DeleteAndFree(live);
  }
}
}  // namespace

/// The loop's input, screen and renderer steps that the player core itself answers; a host or
/// test that set an entry already keeps its own.
static void InstallPlayerCoreLoopServices() {
  PlayerLoopServices& loop = GetPlayerLoopServices();
  const auto install = [](auto& entry, auto function) {
    if (!entry) entry = function;
  };
  // One-frame renderers that every camera sees live until the end of the frame.
  install(loop.clearIntermediateRenderers, &ClearRendererRegistryIntermediateRenderers);
  // The renderer registry: visibility aged at frame start, bounds before culling; the camera
  // list renders the off-screen cameras, then each display's.
  install(
      loop.processRendererUpdates, +[] {
        if (IsEngineGraphicsInitialized()) ReportRenderersBecameInvisible();
      });
  install(loop.updateAllRenderers, &UpdateAllRenderers);
  // The procedural-material system's frame step, while one exists (nothing creates it yet).
  install(
      loop.substanceUpdate, +[] {
        if (ISubstanceSystem* substance = GetSubstanceSystem()) substance->Update(false);
      });
  // A frozen procedural material refuses its operations with a managed error.
  SetProceduralFrozenErrorRaiser(+[](const char* message) { RaiseInvalidOperationException("%s", message); });
  // Skinned renderers without cloth deform on the job workers once per frame.
  install(
      loop.updateSkinnedMeshes, +[] { SkinnedMeshRenderer::SkinAll(1, nullptr); });
  install(
      loop.renderOffscreenCameras, +[] {
        if (CameraListManager* list = GetCameraListManager()) list->RenderOffscreenCameras();
      });
  install(
      loop.renderCameras, +[](int32_t display) {
        if (CameraListManager* list = GetCameraListManager()) list->RenderCameras(display);
      });
  // The temporary render-texture pool ages each frame (15) and empties before a scene load (0).
  install(loop.releaseUnusedTemporaryRenderTextures, &UpdateTemporaryRenderTexturePool);
  // Streamed texture pixels go up a time-sliced share per frame.
  install(loop.updateAsyncTextureUploads, &UpdateAsyncTextureUploads);
  install(
      loop.processInput, +[] {
        if (InputManager* input = GetInputManager()) input->ProcessInput();
      });
  install(
      loop.inputNextFrame, +[] {
        if (InputManager* input = GetInputManager()) input->NextFrame();
      });
  install(
      loop.clearInputEventQueue, +[] {
        if (InputEventQueue* queue = GetInputEventQueue()) queue->Clear();
      });
  install(
      loop.screenManagerUpdate, +[] {
        if (ScreenManager* screen = GetScreenManagerPtr()) screen->Update();
      });
  install(
      loop.usesOnMouseEvents, +[] {
        const BuildSettings* build = FindBuildSettings();
        return build && build->usesOnMouseEvents;
      });
  install(
      loop.getMousePosition, +[](float& x, float& y) {
        const InputManager* input = GetInputManager();
        if (!input) return false;
        x = input->GetMousePosition().x;
        y = input->GetMousePosition().y;
        return true;
      });
  static constexpr bool (*kScreenSize)(int32_t&, int32_t&) = +[](int32_t& width, int32_t& height) {
    const ScreenManager* screen = GetScreenManagerPtr();
    if (!screen) return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
  };
  install(loop.getScreenSize, kScreenSize);
  // The cameras' viewports are the screen's.
  SetCameraScreenSizeQuery(kScreenSize);
  // The flares' fades and the cameras' velocities follow the frame's delta time.
  SetCameraDeltaTimeQuery(+[] {
    const TimeManager* time = GetTimeManager();
    return time ? time->GetDeltaTime() : 1.0f;
  });
  install(
      loop.setCursorInsideWindow, +[](bool inside) {
        if (ScreenManager* screen = GetScreenManagerPtr()) screen->SetCursorInsideWindow(inside);
      });
  // Shaders whose programs failed while drawing are re-validated or switched between frames.
  install(loop.refreshActiveSubShaders, &Shader::ProcessPendingShaderChanges);
  // The shaders' time values read the time manager's clocks.
  SetShaderFrameTimesQuery(+[] {
    const TimeManager* time = GetTimeManager();
    if (!time) return ShaderFrameTimes{};
    return ShaderFrameTimes{time->GetTimeSinceLevelLoad(), time->GetDeltaTime(), time->GetSmoothDeltaTime()};
  });
  // Every camera's set-up refreshes them first.
  SetShaderTimeValuesFunc(static_cast<void (*)(BuiltinShaderParamValues&, float)>(&SetBuiltinTimeAndColorSpaceValues));
}

bool InitializeEngine() {
  SetCurrentThreadAsMainThread();
  CreateBatchDeleteThread();
  RegisterPlayerClasses();
  RegisterLoadingClasses();
  RegisterAllNativeClasses();
  // The procedural material and texture classes (185, 186), outside the generated list.
  RegisterProceduralClasses();
  InstallEngineMaterialServices();
  // Cameras replay their command buffers and draw their depth textures through the
  // rendering side's passes.
  InstallCameraCommandBuffers();
  InstallCameraDepthPasses();
  // Materials bind their saved textures through the texture side's binding values.
  SetTexEnvTextureResolver(+[](int32_t instanceId, ShaderTextureSource& out) {
    Object* texture = PPtr<Object>(instanceId).Dereference();
    return texture && FillShaderTextureSource(*texture, out);
  });
  // Every camera draws through the engine's render loop; reflection probes update after the
  // off-screen cameras of each rendered frame.
  InstallRenderLoopFactory();
  CreateReflectionProbeManager();
  // Tree winds advance once a frame at the time manager's time; billboards face the camera
  // position when the current quality level says so.
  GetPlayerLoopHooks().treeWindUpdate = +[] {
    if (const TimeManager* time = GetTimeManager()) UpdateSpeedTreeWinds(time->GetCurTime());
  };
  SetBillboardFaceCameraPositionQuery(+[] {
    const QualitySettings* quality = GetQualitySettings();
    return quality && !quality->GetLevels().empty() && quality->GetCurrentLevel().billboardsFaceCameraPosition;
  });
  InitializeAllClasses();
  CreateAsyncReadManager();
  CreateAsyncUploadManager();
  CreateMessageRegistry();
  CreateRendererRegistry();
  InstallSceneNodeCulling();
  // The light list and each camera's light culling for the forward path.
  InstallLighting();
  InitializeManagerTable();
  CreateTemporaryRenderTexturePool();
  RegisterJsonSerializationModule();
  RunModuleInitializeCallbacks(GetModuleCallbackLists());
  CreateScreenManager();
  RunClassInitializers();
  InstallPlayerCoreLoopServices();
  return true;
}

bool InitializeEngineGraphics() {
  if (s_GraphicsInitialized) return true;
  PrintLog("Initialize engine version: %s\n", kEngineVersionText);
  CreateJobQueue();
  RunClassPostInitializers();
  // The textures no asset provides, once the device is up (the render settings' hook later).
  BuiltinTextures::CreateAll();
  BuildMessageHandlerTable();
  InitializeBuiltinResourceTable();
  // The error shader's runtime form becomes the default every unusable shader draws with.
  InitializeShaderModuleGlobals();
  Shader::GetErrorShader();
  // The programs of the graphics settings' preloaded variant collections are made now rather
  // than at their first draw.
  if (GraphicsSettings* graphics = GetGraphicsSettings()) graphics->WarmUpPreloadedShaders();
  // Render-target clears that cannot use the device's clear draw with the clear shader asset.
  InstallBuiltinClearShader();
  s_GraphicsInitialized = true;
  GetEngineCallbackLists().didInitializeGraphics.Invoke();
  return true;
}

void CleanupAllObjects() {
  GetEngineCallbackLists().beforeCleanupAllObjects.Invoke();
  DestroyGameObjects(false);
  DestroyGameObjects(true);
  // The managers leave their files first: the files' lock is always taken before the object
  // lock, never inside it, or a loading thread holding the files' lock would wait on us.
  if (IPersistentManager* files = GetPersistentManagerInterface())
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
      if (GameManager* manager = FindManagerBySlot(slot))
        files->MakeObjectUnpersistent(manager->GetInstanceID(), kMakeUnpersistentKeepLoadable);
  // From here to the end the object lock is held: nothing else may find an object half gone.
  ObjectRegistryLock lock;
  DeleteObjects([](const Object& o) { return !IsGameManager(o) && !IsDontSave(o); });
  DeleteObjects([](const Object& o) { return !IsGameManager(o); });
  for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot) {
    if (GameManager* manager = FindManagerBySlot(slot)) Object::DeleteAndFree(manager);
    SetManagerInSlot(slot, nullptr);
  }
  DeleteObjects([](const Object&) { return true; });
}

bool CleanupEngineGraphics() {
  if (s_GraphicsInitialized) {
    UninstallBuiltinClearShader();
    Shader::CleanupModule();
    if (BuiltinResourceTable* builtins = GetBuiltinResourceTable()) builtins->DestroyLoadedResources();
    s_GraphicsInitialized = false;
  }
  return true;
}

bool IsEngineGraphicsInitialized() { return s_GraphicsInitialized; }

void CleanupEngine() {
  if (GfxDevice* device = GetMainGfxDevice()) device->WaitForGpuIdle();
  // The probe manager's hidden camera goes before the remaining objects.
  DestroyReflectionProbeManager();
  ReleaseSkyboxBuffers();
  CleanupAllObjects();
  // After the objects: each light gave its flare back as it went.
  DestroyFlareManager();
  CleanupAllClasses();
  UninstallEngineMaterialServices();
  UninstallCameraDepthPasses();
  UninstallCameraCommandBuffers();
  SetTexEnvTextureResolver(nullptr);
  // After the objects: destroyed cameras gave their loops back through the factory.
  UninstallRenderLoopFactory();
  SetCameraScreenSizeQuery(nullptr);
  SetCameraDeltaTimeQuery(nullptr);
  GetPlayerLoopHooks().treeWindUpdate = nullptr;
  SetBillboardFaceCameraPositionQuery(nullptr);
  RunModuleCleanupCallbacks(GetModuleCallbackLists());
  DestroyTemporaryRenderTexturePool();
  CleanupEngineGraphics();
  StopBatchDeleteThread();
  if (BackgroundJobQueue* background = GetBackgroundJobQueueIfCreated()) background->Shutdown();
  // Streamed uploads finish (their reads included) before the read thread and the jobs stop.
  DestroyAsyncUploadManager();
  DestroyJobQueue();
  DestroyAsyncReadManager();
  UninstallLighting();
  UninstallSceneNodeCulling();
  DestroyRendererRegistry();
  DestroyMessageRegistry();
  DestroyCursorRecord();
  ReleaseScreenManager();
}
