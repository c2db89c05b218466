#pragma once
// What cameras and renderers ask of the subsystems that the render loop, the per-frame scene
// bookkeeping, textures, lighting, quality settings and the display layer will provide: the
// camera list manager, the per-camera render loop, shadow-map cache and command-buffer lists,
// and the queries of CameraServices. Each is a small interface that its subsystem installs;
// without one the camera skips the step or takes the neutral answer noted below. Main thread.

#include <cstdint>
#include <utility>

#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"

class Behaviour;
class Camera;
class CullResults;
class Object;
struct RenderSurfaceBase;
class ShaderPropertySheet;
struct ColorRGBAf;
struct ShaderTextureSource;

/// A custom object the forward loop draws at its render queue among the transparent objects.
class Renderable {
 public:
  virtual ~Renderable();
  virtual void Render(const CullResults& results, ShaderPropertySheet& globals) = 0;
};

/// The engine-wide list of enabled cameras: the on-screen and off-screen cameras, each in
/// ascending depth, the current camera, the custom renderables by queue and the behaviours
/// that want "OnRenderObject". Once a frame it renders the off-screen cameras, then each
/// display's cameras. The lists hold instance ids (a destroyed camera is skipped); changes
/// made while a list is rendered are queued and applied when its walk ends. Stereo cameras render
/// once per eye (Camera::RenderStereo). Main thread.
class CameraListManager {
 public:
  CameraListManager();
  virtual ~CameraListManager();
  CameraListManager(const CameraListManager&) = delete;
  CameraListManager& operator=(const CameraListManager&) = delete;

  /// Files the camera in the on-screen or off-screen list at its depth place (queued while
  /// rendering).
  virtual void AddCamera(Camera& camera);
  virtual void RemoveCamera(Camera& camera);
  /// The queued removals, then the queued additions.
  void ApplyPendingChanges();

  /// Renders every off-screen camera in order, then applies the queued changes.
  void RenderOffscreenCameras();
  /// Renders the on-screen cameras of the display.
  void RenderCameras(int32_t display);
  /// On frames that are not rendered: pending bounds, then every camera's one-frame renderers.
  void UpdateAllCameras();
  /// The registry's one-frame renderers, then every camera's (between frames).
  void ReleaseIntermediateRenderers();
  void RefreshOnscreenCameraAspects();
  /// Each off-screen camera hears that the texture released its surfaces.
  void NotifyRenderTextureReleased(RenderSurfaceBase* surface, Object& texture);

  void AddRenderable(Renderable& renderable, int32_t queue);
  /// Removes every entry of the renderable.
  void RemoveRenderable(Renderable& renderable);
  /// The renderables in queue order (equal queues in insertion order).
  const dynamic_array<std::pair<int32_t, Renderable*>>& GetRenderables() const { return m_Renderables; }

  /// The camera being rendered (or last made current); null when none.
  Camera* GetCurrentCamera() const;
  void SetCurrentCamera(Camera* camera);
  int32_t GetCurrentCameraID() const { return m_CurrentCameraID; }
  /// Invokes "OnRenderObject" on the behaviours registered for render-object callbacks: the
  /// render-object call (SetRenderObjectCall) on each owner of the list, in joining order. A
  /// behaviour that leaves the list during a call is skipped; the list keeps its order.
  virtual void RunRenderObjectCallbacks(Camera& camera);
  /// The walk of RunRenderObjectCallbacks, whatever the camera.
  void RunRenderObjectCalls();
  /// Unlinks the node from any list and appends it to the render-object list.
  void AddRenderObjectNode(ObjectListNode<Behaviour>& node) { m_RenderObjectList.push_back(node); }
  size_t GetRenderObjectCount() const { return m_RenderObjectList.size(); }

  const dynamic_array<int32_t>& GetOnscreenCameras() const { return m_Onscreen; }
  const dynamic_array<int32_t>& GetOffscreenCameras() const { return m_Offscreen; }
  bool IsRendering() const { return m_Rendering; }
  /// Cameras for enumeration: the on-screen list, then the off-screen list.
  size_t GetCameraCount() const { return m_Onscreen.size() + m_Offscreen.size(); }

 protected:
  /// The current camera's instance id: the manager's first member, as the render code reads it.
  int32_t m_CurrentCameraID = 0;

 private:
  /// `onscreen`: a camera with stereo output takes the stereo path (offscreen cameras never do).
  void RenderCamera(Camera& camera, bool onscreen);
  static void OnGraphicsDeviceEvent(int32_t eventKind, int32_t rendererType);

  dynamic_array<int32_t> m_Onscreen;
  dynamic_array<int32_t> m_Offscreen;
  dynamic_array<int32_t> m_PendingAdditions;
  dynamic_array<int32_t> m_PendingRemovals;
  bool m_Rendering = false;
  dynamic_array<std::pair<int32_t, Renderable*>> m_Renderables;
  ObjectList<Behaviour> m_RenderObjectList;
};

/// What the render-object list calls on each owner after a camera rendered; installed by the
/// script host (null: nothing is called).
using RenderObjectCall = void (*)(Behaviour& behaviour);
void SetRenderObjectCall(RenderObjectCall call);

/// The singleton; null until started (and in builds without a list manager).
CameraListManager* GetCameraListManager();
/// How the list manager is made and destroyed (tests install recording ones).
struct CameraListManagerFactory {
  CameraListManager* (*create)() = nullptr;
  void (*destroy)(CameraListManager* manager) = nullptr;
};
void SetCameraListManagerFactory(const CameraListManagerFactory& factory);
/// Creates the singleton through the factory, or the plain manager without one (nothing when
/// it exists).
void StartCameraListManager();
/// Destroys the singleton and clears it.
void StopCameraListManager();

/// Called with (context, source texture, destination texture).
using ImageFilterFunction = void (*)(Object* context, Object* source, Object* destination);
/// One image filter of a camera.
struct ImageFilter {
  Object* context = nullptr;
  ImageFilterFunction callback = nullptr;
  bool convertsToLDR = false;
  bool afterOpaque = false;
};

/// The per-camera render-loop object: its image-effect list and temporary targets.
class RenderLoop {
 public:
  virtual ~RenderLoop();
  virtual void AddImageFilter(const ImageFilter& filter) = 0;
  virtual void RemoveImageFilter(Object* context, ImageFilterFunction callback) = 0;
  /// Returns the temporary targets of the last render to the temporary pool.
  virtual void CleanupAfterRendering() = 0;

  /// Draws the visible nodes of the results into the bound target (nothing by default).
  virtual void Run(Camera& /*camera*/, CullResults& /*results*/, ShaderPropertySheet& /*globals*/) {}
  /// Draws the depth pass of the visible opaque nodes, with a replacement shader (instance id,
  /// 0 none) matched by tag (-1 none).
  virtual void RenderDepthPass(Camera& /*camera*/, CullResults& /*results*/, int32_t /*shader*/, int32_t /*tag*/) {}
  virtual bool HasImageEffects() const { return false; }
  /// Acquires the image filters' temporary targets for this render.
  virtual void PrepareImageFilters(bool /*force*/, bool /*hdr*/, int32_t /*antiAliasing*/) {}
  /// The image filters' temporary target (0: with depth, 1: without), none when not acquired.
  virtual Object* GetImageFilterTarget(int32_t /*index*/) const { return nullptr; }
  /// Runs the camera's image effects into the final target (none: the back buffer).
  virtual void RenderImageEffects(Camera& /*camera*/, Object* /*finalTarget*/) {}
  /// Draws the lens flares the camera (the current one) shows, after its scene.
  virtual void RenderFlares(Camera& /*camera*/, ShaderPropertySheet& /*globals*/) {}
  /// The render loop's built-in target of a type 3 to 14 that command buffers name (none
  /// when this render has not filled it).
  virtual Object* GetBuiltinTarget(int32_t /*type*/) const { return nullptr; }
};

/// The camera's own depth and depth-normals passes over its visible nodes, drawn into the
/// bound target: the depth pass with the results' replacement shader and tag, the
/// depth-normals pass with the shader given (instance id). Installed by the rendering side;
/// without them the camera asks its render loop's RenderDepthPass.
struct CameraDepthPasses {
  void (*depth)(Camera& camera, CullResults& results, int32_t shader, int32_t tag) = nullptr;
  void (*depthNormals)(Camera& camera, CullResults& results, int32_t shader) = nullptr;
};
/// The caller keeps the record alive; null uninstalls.
void SetCameraDepthPasses(const CameraDepthPasses* passes);
const CameraDepthPasses* GetCameraDepthPasses();

/// The per-camera cache of shadow maps.
class ShadowMapCache {
 public:
  virtual ~ShadowMapCache();
  /// Returns every cached shadow map to the temporary pool and empties the cache.
  virtual void ReleaseAll() = 0;
};

/// The command buffers attached to the events of one camera or light.
class CommandBufferLists {
 public:
  virtual ~CommandBufferLists();
  virtual void RemoveAll() = 0;
  virtual void CleanupAfterExecution() = 0;
  /// Runs the command buffers of one event.
  virtual void Execute(int32_t /*event*/, ShaderPropertySheet& /*globals*/, int32_t /*cameraID*/) {}
};

/// How the command-buffer side makes and destroys the lists of a camera; installed by the
/// rendering side at engine start-up (both null: cameras have none).
struct CommandBufferListsFactory {
  CommandBufferLists* (*create)(int32_t eventCount) = nullptr;
  void (*destroy)(CommandBufferLists* lists) = nullptr;
};
void SetCommandBufferListsFactory(const CommandBufferListsFactory& factory);

/// What a temporary render texture is asked for with.
struct TemporaryRenderTextureRequest {
  int32_t width = -1;
  int32_t height = -1;
  /// 0 none, 1 16-bit, 2 24-bit with stencil.
  int32_t depthBuffer = 0;
  int32_t format = 0;
  uint32_t flags = 0;
  int32_t colorSpace = 0;
  int32_t antiAliasing = 1;
  const char* name = "";
};

/// Number of command-buffer events of a camera.
constexpr int32_t kCameraCommandBufferEventCount = 23;

/// The current quality level's shadow values (no shadows before the quality settings exist).
struct CameraShadowQuality {
  /// 0 none; 1 and 2 allow shadows; 2 or more allows screen-space collection.
  int32_t shadows = 0;
  /// 0..3.
  int32_t resolution = 0;
  /// 0 close fit, 1 stable fit.
  int32_t projection = 1;
  int32_t cascades = 1;
  float distance = 0.0f;
  float nearPlaneOffset = 2.0f;
  float cascade2Split = 1.0f / 3.0f;
  float cascade4Split[3] = {1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
};

/// The queries and factories of the neighbouring subsystems. Every operation has the neutral
/// default given in its comment; each subsystem overrides its share as it arrives.
class CameraServices {
 public:
  virtual ~CameraServices();

  // --- per-camera resources (none by default) ----------------------------------------------------
  /// The installed render-loop factory's loop (SetRenderLoopFactory), else none.
  virtual RenderLoop* CreateRenderLoop(Camera& camera);
  virtual void DeleteRenderLoop(RenderLoop* loop);
  /// A `CameraShadowCache` unless the services make their own.
  virtual ShadowMapCache* CreateShadowMapCache();
  virtual void DeleteShadowMapCache(ShadowMapCache* cache);
  /// Through the installed CommandBufferListsFactory (none without one).
  virtual CommandBufferLists* CreateCommandBufferLists(int32_t eventCount);
  virtual void DestroyCommandBufferLists(CommandBufferLists* lists);
  /// Drops the camera's record from every per-camera LOD data owner.
  virtual void RemoveCameraFromLODData(Camera& /*camera*/) {}
  /// Releases the camera's depth textures and other per-render resources.
  virtual void ReleaseCameraRenderResources(Camera& /*camera*/) {}

  // --- screen and player settings (a 0 x 0 screen, forward rendering) ----------------------------
  /// The installed screen-size query's answer (SetCameraScreenSizeQuery), else 0 x 0.
  virtual void GetScreenSize(int32_t& width, int32_t& height);
  virtual bool IsScreenStereoOutput() { return false; }
  /// The delta time of the frame in progress as the installed query answers it
  /// (SetCameraDeltaTimeQuery), else 1, as outside play.
  virtual float GetDeltaTime();
  /// 1 / GetDeltaTime() (1 when that delta time is at most 0.00001).
  virtual float GetInverseDeltaTime();
  /// The player settings' rendering path, used for cameras whose own path is -1.
  virtual int32_t GetPlayerRenderingPath() { return 1; }

  // --- displays (the main display only) ----------------------------------------------------------
  virtual int32_t GetDisplayCount() { return 1; }
  /// The rendering size of a display; false for displays the display manager does not know.
  virtual bool GetDisplayRenderingSize(int32_t /*display*/, int32_t& /*width*/, int32_t& /*height*/) { return false; }

  // --- quality settings and lighting (no shadows, no skybox) -------------------------------------
  /// The current quality level's values once the quality settings installed their query
  /// (SetCameraQualityQuery); 0 before.
  virtual float GetShadowDistance();
  /// The current level's shadow values (the defaults, without shadows, before the query).
  virtual CameraShadowQuality GetShadowQuality();
  virtual int32_t GetAntiAliasing();
  /// The number of lights an object may take as per-pixel lights (0 without the query).
  virtual int32_t GetPixelLightCount();
  virtual bool GetSoftVegetation();
  virtual bool GetRealtimeReflectionProbes();
  /// Whether shadows are available for lights of the type (1 directional); false until the
  /// lighting side installs its shadow query (SetCameraShadowQuery).
  virtual bool ShadowsEnabledForLight(int32_t lightType);
  /// The render settings' skybox material (instance id, 0 for none).
  virtual int32_t GetRenderSettingsSkybox();
  /// The material of a skybox component (instance id, 0 for none).
  virtual int32_t GetSkyboxComponentMaterial(Object& /*skybox*/) { return 0; }
  /// The render settings' squared-exponential fog factor at a distance (0 without fog).
  virtual float ComputeFogFactorExp2(float distance);
  /// The render settings' fog switch (off without settings) and its setter (which rewrites the
  /// fog shader values).
  virtual bool GetUseFog();
  virtual void SetUseFog(bool fog);
  /// Writes the ambient built-in vectors and copies the scene's ambient probe (27 values) into
  /// `sh`; false (and `sh` untouched) without settings.
  virtual bool ApplyAmbient(float* sh);
  /// The render settings' ambient sky colour times the ambient intensity into `rgba`; false
  /// (and `rgba` untouched) without settings.
  virtual bool GetAmbientSkyColorScaled(float* rgba);
  /// The render settings' spot cookie texture (instance id, 0 for none).
  virtual int32_t GetRenderSettingsSpotCookie();
  /// Draws the skybox material (instance id) around the camera (nothing without settings).
  virtual void DrawSkybox(int32_t material, Camera& camera, ShaderPropertySheet& globals);

  // --- render textures (textures of no size that release nothing) --------------------------------
  virtual void GetRenderTextureSize(Object& /*texture*/, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
  }
  /// Releases the texture's GPU surfaces.
  virtual void ReleaseRenderTexture(Object& /*texture*/) {}
  virtual bool IsRenderTextureFormatSupported(int32_t /*format*/) { return false; }
  /// What a shader sheet binds for the texture (its device id, size and texel size); false
  /// for objects the texture side does not know.
  virtual bool GetShaderTextureSource(Object& /*texture*/, ShaderTextureSource& /*source*/) { return false; }

  // --- temporary render textures and the active target (no pool, the back buffer) ----------------
  /// A texture of the temporary pool (width and height -1: the current camera's pixel size).
  virtual Object* AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& /*request*/) { return nullptr; }
  virtual void ReleaseTemporaryRenderTexture(Object& /*texture*/) {}
  /// Makes the texture's surfaces (none: the back buffer's) the bound target.
  virtual void SetActiveRenderTexture(Object* /*texture*/, int32_t /*mip*/, int32_t /*face*/) {}
  virtual Object* GetActiveRenderTexture() { return nullptr; }
  virtual void SetTextureFilterMode(Object& /*texture*/, int32_t /*mode*/) {}
  /// Clears the current target within the viewport (the default: the device's own clear).
  virtual void ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil);
  /// Copies the source (none: the screen) into the destination (face -1: not a cube face)
  /// with the blit-copy material.
  virtual void BlitToTarget(Object* /*source*/, Object* /*destination*/, int32_t /*face*/ = -1) {}
  /// A render texture's dimension (2 flat, 4 cube), format and anti-aliasing.
  virtual void GetRenderTextureInfo(Object& /*texture*/, int32_t& dimension, int32_t& format, int32_t& antiAliasing) {
    dimension = 2;
    format = 0;
    antiAliasing = 1;
  }
  /// Whether a cubemap texture's pixels are readable, and its format (-1 when not set).
  virtual void GetCubemapTextureInfo(Object& /*cubemap*/, bool& readable, int32_t& format) {
    readable = false;
    format = -1;
  }
  /// Reads the active target's (0, 0, size, size) into one face of a cubemap texture.
  virtual void ReadPixelsIntoCubemapFace(Object& /*cubemap*/, int32_t /*face*/, int32_t /*size*/, bool /*flipped*/) {}
  /// Sets a cubemap texture's colour space and uploads its pixels.
  virtual void ApplyCubemap(Object& /*cubemap*/, int32_t /*colorSpace*/) {}
  /// The current quality level's soft-particles setting (false without the query).
  virtual bool GetSoftParticles();
  /// The graphics settings' screen-space shadows flag (false without the shadow query).
  virtual bool UseScreenSpaceShadows();
};

/// How the active scene's render settings answer the camera services' questions.
struct CameraRenderSettingsQuery {
  int32_t (*skybox)() = nullptr;
  float (*fogFactorExp2)(float distance) = nullptr;
  bool (*useFog)() = nullptr;
  void (*setUseFog)(bool fog) = nullptr;
  bool (*ambient)(float* sh) = nullptr;
  void (*drawSkybox)(int32_t material, Camera& camera, ShaderPropertySheet& globals) = nullptr;
  /// The ambient sky colour times the ambient intensity (r, g, b, a); false without settings.
  bool (*ambientSkyColorScaled)(float* rgba) = nullptr;
  /// The spot cookie texture (instance id, 0 for none).
  int32_t (*spotCookie)() = nullptr;
};
void SetCameraRenderSettingsQuery(const CameraRenderSettingsQuery* query);

/// How the quality settings answer the camera services' quality questions.
struct CameraQualityQuery {
  float (*shadowDistance)() = nullptr;
  int32_t (*antiAliasing)() = nullptr;
  bool (*softParticles)() = nullptr;
  int32_t (*pixelLightCount)() = nullptr;
  bool (*softVegetation)() = nullptr;
  bool (*realtimeReflectionProbes)() = nullptr;
  void (*shadowQuality)(CameraShadowQuality& out) = nullptr;
};
/// How the lighting side answers the cameras' shadow questions; installed with its shadow
/// operations (null entries answer false).
struct CameraShadowQuery {
  bool (*enabledForLight)(int32_t lightType) = nullptr;
  bool (*useScreenSpaceShadows)() = nullptr;
};
/// The caller keeps the record alive; null takes it out.
void SetCameraShadowQuery(const CameraShadowQuery* query);
/// Run by the camera list after the off-screen cameras of each rendered frame: the reflection
/// probes' update, installed by the probe manager (null: nothing).
void SetReflectionProbeUpdate(void (*update)());
void RunReflectionProbeUpdate();

/// How the screen manager answers the cameras' screen size; installed by engine start-up (null:
/// a 0 x 0 screen). False when there is no screen yet.
using CameraScreenSizeQuery = bool (*)(int32_t& width, int32_t& height);
void SetCameraScreenSizeQuery(CameraScreenSizeQuery query);

/// How the time manager answers the frame's delta time; installed by engine start-up (null: 1).
using CameraDeltaTimeQuery = float (*)();
void SetCameraDeltaTimeQuery(CameraDeltaTimeQuery query);

/// Installed by the quality settings class at start-up (null at shutdown); the caller keeps
/// the record alive.
void SetCameraQualityQuery(const CameraQualityQuery* query);

/// How the engine makes and destroys each camera's render loop; the rendering subsystem installs
/// it at start-up (null entries: cameras get no render loop).
struct RenderLoopFactory {
  RenderLoop* (*create)(Camera& camera) = nullptr;
  void (*destroy)(RenderLoop* loop) = nullptr;
};
void SetRenderLoopFactory(const RenderLoopFactory& factory);

/// The services in use: the installed ones, or the neutral defaults.
CameraServices& GetCameraServices();
/// Installs services (null puts the defaults back); the caller keeps ownership.
void SetCameraServices(CameraServices* services);
