// The camera's cull and render sequence: the cull request and culling parameters, the fixed
// order of messages, set-up, scene, flares, image effects and clean-up of one render, and the
// standalone render outside the frame's camera walk.

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

/// Until the managed side binds the camera callbacks, scripting is unavailable.
class UnavailableScriptHost : public CameraScriptHost {
 public:
  bool IsScriptingAvailable() const override { return false; }
  void Invoke(CameraScriptEvent, Camera&) override {}
};
UnavailableScriptHost s_UnavailableHost;
// Never null: SetCameraScriptHost turns a null host into the unavailable one, so
// GetCameraScriptHost can dereference it without a test.
CameraScriptHost* s_ScriptHost = &s_UnavailableHost;

ShaderKeywordSet s_GlobalKeywords;
ShaderPropertySheet* s_GlobalProperties = nullptr;
const StartupCallbackRegistration s_GlobalPropertiesCleanup(nullptr, [](void*) { ReleaseGlobalShaderProperties(); });

constexpr uint32_t kCameraEventAfterEverything = 20;
constexpr uint32_t kCameraEventBeforeSkybox = 14;
constexpr uint32_t kCameraEventAfterSkybox = 15;

// Replacement tags are matched against subshader and material tags, which hold tag-registry
// ids ("RenderType" is a tag, not a keyword).
int32_t TagIndex(const char* tag) {
  // A null or empty tag gives -1, and so does a program without material services.
  if (!tag || !*tag) return -1;
  MaterialServices* materials = GetMaterialServices();
  return materials ? materials->GetShaderTagID(tag) : -1;
}

// The game object's components hear the message before the script host does. Both can run code
// that changes the camera, so callers read the enabled state and the matrices after this call, not
// before.
void SendCameraMessage(Camera& camera, const MessageIdentifier& message, CameraScriptEvent event) {
  if (camera.GetGameObjectPtr()) camera.SendMessage(message);
  CameraScriptHost& host = GetCameraScriptHost();
  if (host.IsScriptingAvailable()) host.Invoke(event, camera);
}

}  // namespace

CameraScriptHost::~CameraScriptHost() = default;
CameraScriptHost& GetCameraScriptHost() { return *s_ScriptHost; }
void SetCameraScriptHost(CameraScriptHost* host) { s_ScriptHost = host ? host : &s_UnavailableHost; }

// The material subsystem's global state (the shared pass context) when it has one, so that every
// pass sees what the cameras publish; the cameras' own otherwise.
ShaderKeywordSet& GetGlobalShaderKeywords() {
  if (MaterialServices* materials = GetMaterialServices())
    if (ShaderKeywordSet* keywords = materials->GetGlobalKeywords()) return *keywords;
  return s_GlobalKeywords;
}
ShaderPropertySheet& GetGlobalShaderProperties() {
  if (MaterialServices* materials = GetMaterialServices())
    if (ShaderPropertySheet* properties = materials->GetGlobalProperties()) return *properties;
  // Created on first use and kept until ReleaseGlobalShaderProperties, which clears the pointer so
  // that a later call creates a new sheet. A reference obtained before the release must not be
  // used after it.
  if (!s_GlobalProperties) s_GlobalProperties = NewWithLabel<ShaderPropertySheet>(kMemShader, kMemShader);
  return *s_GlobalProperties;
}
void ReleaseGlobalShaderProperties() {
  if (s_GlobalProperties) s_GlobalProperties->Release();
  s_GlobalProperties = nullptr;
}

// --- culling -------------------------------------------------------------------------------------

void Camera::CullWithDefaults(CullResults& results) {
  CullRequest request;
  request.camera = this;
  // Without kCullEvenWhenDisabled, a disabled camera gets no valid results from this path.
  request.flags = m_OcclusionCulling ? (kCullShadowCasters | kCullUseOcclusion) : kCullShadowCasters;
  Cull(request, results);
}

void Camera::CullWithReplacementShader(Object* shader, const char* tag, CullResults& results) {
  CullRequest request;
  request.camera = this;
  // The standalone render comes through here even with no replacement shader, and
  // kCullEvenWhenDisabled lets it work for a camera that is disabled.
  request.flags = kCullEvenWhenDisabled | kCullShadowCasters | (m_OcclusionCulling ? kCullUseOcclusion : 0u);
  request.replacementShader = shader;
  request.replacementTag = TagIndex(tag);
  Cull(request, results);
}

// Fills the results in a fixed order: parameters, pending renderer changes, source arrays, then
// the scene cull. isValid is set at the very end, so a cull that returns early leaves it
// untouched, and Render refuses results that are not valid.
void Camera::Cull(const CullRequest& request, CullResults& results) {
  if (m_IsCulling) {
    ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
    return;
  }
  if (!IsValidToRender()) return;
  SendCameraMessage(*this, kOnPreCull, kCameraFireOnPreCull);
  // Read after the pre-cull message, so a script that switches the camera on or off there decides
  // whether this cull goes ahead.
  const bool active = IsActive() && GetEnabled();
  if (!active && !(request.flags & kCullEvenWhenDisabled)) return;

  // No return lies between here and the reset at the end. One added in between would have to clear
  // the flag, or later culls of this camera would be refused as recursive.
  m_IsCulling = 1;
  // Particle update jobs may still write what the particle renderers read.
  if (IParticleSystem* particles = GetParticleSystemInterface()) particles->WaitForUpdateJobs();
  PrepareCullingParameters(request, results);
  // PrepareCullingParameters starts by overwriting the whole parameter block, so the custom
  // callback and its data have to be copied in after it.
  results.parameters.userCullingCallback = results.customCullingCallback;
  results.parameters.userCullingData = results.customCullingData;
  // Pending changes go in before CollectCullingInputs, which hands out pointers to the registry's
  // node and bounds arrays together with their counts.
  if (RendererRegistry* registry = GetRendererRegistry()) registry->ApplyPendingRendererChanges();
  CollectCullingInputs(results);
  GetSceneCullingServices().PrepareCulling(*this, results.parameters);

  // A shader in the request wins over the replacement set on the camera itself, and shader and tag
  // are taken as a pair from the same place.
  if (request.replacementShader) {
    results.replacementShader = request.replacementShader->GetInstanceID();
    results.replacementTag = request.replacementTag;
  } else {
    results.replacementShader = m_ReplacementShader.GetInstanceID();
    results.replacementTag = TagIndex(m_ReplacementTag.c_str());
  }
  CullScene(results.parameters, *this, results);
  // The scene source walks every handle, so its surviving indices are handles.
  if (RendererRegistry* registry = GetRendererRegistry()) {
    const dynamic_array<int32_t>& visible = results.surviving[kCullingSourceScene];
    registry->ReportBecameVisible(visible.data(), visible.size(), nullptr, 0);
  }
  results.isValid = true;
  m_IsCulling = 0;
}

void Camera::PrepareCullingParameters(const CullRequest& request, CullResults& results) {
  CullingParameters& parameters = results.parameters;
  parameters = CullingParameters();
  // Occlusion data belongs to the lighting module, which this program does not carry.
  parameters.occlusionData = nullptr;
  CalculateCullingParameters(parameters);
  parameters.eyeSelector = m_DisplayEyeSelector;
  parameters.cullShadowCasters = (request.flags & kCullShadowCasters) != 0;
  parameters.renderingPath = GetRenderingPath();
  parameters.isForward = parameters.renderingPath == kRenderingPathForward;
}

// Builds the frustum planes and the per-layer cull distances. Points inside satisfy dot(normal, p)
// + distance >= 0; index 4 is the near plane and 5 the far plane.
void Camera::CalculateCullingParameters(CullingParameters& parameters) {
  const Matrix4x4f worldToClip = GetWorldToClipMatrix();
  const Vector3f position = GetPosition();
  parameters.worldToClip = worldToClip;
  parameters.lodPosition = position;

  Plane planes[6];
  ExtractFrustumPlanes(worldToClip, planes);
  float baseDistance;
  if (m_ImplicitWorldToCamera) {
    // The near and far planes again from the transform, for precision.
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f c = cameraToWorld.GetPosition();
    Vector3f d = cameraToWorld.GetAxisZ();
    const float length = Magnitude(d);
    d = length > 0.00001f ? d / length : Vector3f(0.0f, 0.0f, 0.0f);
    const float cd = Dot(c, d);
    // With the camera at z = 10, d = (0, 0, 1), near 1 and far 100, cd is 10. The near plane gets
    // distance 9 and keeps z <= 9; the far plane gets 90 and keeps z >= -90. The view runs along
    // -d.
    planes[4] = Plane(-d, cd - m_NearClip);
    planes[5] = Plane(d, -cd + m_FarClip);
    baseDistance = -cd;
  } else {
    // Recovers the same base from the extracted far plane: a distance of 90 with a far clip of 100
    // gives -10, the -cd of the other branch.
    baseDistance = planes[5].distance - m_FarClip;
  }

  parameters.isOrthographic = m_Orthographic;
  parameters.position = position;
  parameters.fieldOfView = GetFieldOfView();
  parameters.orthographicSize = m_OrthographicSize;
  parameters.pixelHeight = int32_t(GetPixelRect().height);
  SetCullingPlanes(parameters, planes, 6);
  parameters.layerCullPlaneNormal = planes[5].normal;
  parameters.layerCullMode = kLayerCullNone;
  parameters.cullingMask = m_CullingMask.m_Bits;

  // Spherical mode passes the distances on as they are, zeros included. In planar mode a zero
  // stands for the far clip distance.
  if (m_LayerCullSpherical) {
    std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, parameters.layerCullDistances);
    parameters.layerCullMode = kLayerCullSpherical;
  } else {
    // Each value becomes the distance of a plane that shares the far plane's normal. With a base
    // of -10, a layer distance of 50 gives 40, which is a plane 50 units in front of the camera.
    for (int i = 0; i < 32; ++i)
      parameters.layerCullDistances[i] =
          baseDistance + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
    parameters.layerCullMode = kLayerCullPlanar;
  }
}

void Camera::CollectCullingInputs(CullResults& results) {
  // The sources refer to arrays owned by the registry and by the camera, so those must not change
  // until the cull has finished. Without a registry, the camera's own intermediate renderers are
  // the one source filled in.
  CullingNodeSource* sources = results.parameters.sources;
  if (RendererRegistry* registry = GetRendererRegistry()) {
    sources[kCullingSourceScene] = {registry->GetSceneNodes(), registry->GetSceneBounds(),
                                    registry->GetSceneNodeCount()};
    IntermediateRenderers& shared = registry->GetIntermediateRenderers();
    sources[kCullingSourceRegistryIntermediate] = {shared.GetNodes(), shared.GetBounds(), shared.GetCount()};
  }
  IntermediateRenderers& own = *m_IntermediateRenderers;
  sources[kCullingSourceCameraIntermediate] = {own.GetNodes(), own.GetBounds(), own.GetCount()};
}

// --- rendering -----------------------------------------------------------------------------------

void Camera::RenderAfterCull(CullResults& results, ShaderPropertySheet& globals, uint32_t flags) {
  Render(results, globals, nullptr, flags);
}

// Runs one complete render from results that Cull has already filled. Null matrices mean the
// camera's own. The steps depend on their order, since messages can change the camera and set-up
// decides where the scene is drawn.
void Camera::Render(CullResults& results, ShaderPropertySheet& globals, const CameraRenderMatrices* matrices,
                    uint32_t flags) {
  if (!IsValidToRender() || !results.isValid) return;
  if (m_IsRendering) {
    WarningStringObject(
        "Attempting to render from a camera that is currently rendering. Create a copy of the camera "
        "(Camera.CopyFrom) if you wish to do this.",
        GetInstanceID());
    return;
  }
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  // A frame begun here is not ended here. StandaloneRender begins its own frame beforehand so that
  // it knows whether it has to end it.
  if (!device->IsInsideFrame()) device->BeginFrame();
  // From here to the reset below there is no return; an early one would leave the camera refusing
  // every later render.
  m_IsRendering = 1;

  const Vector3f position = GetPosition();
  // Uses the position of the previous render, so it must come before m_LastPosition is updated. A
  // move of 0.5 units with an inverse delta time of 60 gives a velocity of 30 units per second.
  m_Velocity = (position - m_LastPosition) * GetCameraServices().GetInverseDeltaTime();
  m_LastPosition = position;
  if (CameraListManager* list = GetCameraListManager()) list->SetCurrentCamera(this);

  if (!(flags & kRenderNoScriptCallbacks)) SendCameraMessage(*this, kOnPreRender, kCameraFireOnPreRender);

  // Taken after the pre-render message, so a camera moved by a script there is drawn from its new
  // place.
  const CameraRenderMatrices ownMatrices = matrices ? *matrices : GetRenderMatrices();
  UpdateDepthTextures(results, globals);
  // Follows UpdateDepthTextures, so the target, viewport and matrices set here are the ones in
  // force when the scene is drawn.
  SetupRender(globals, ownMatrices, flags | kRenderPrepareImageFilters);
  RenderScene(results, globals, nullptr, flags);

  // A standalone render runs the extras even for a disabled camera. Otherwise the enabled state is
  // read after the scene, because the post-render message may have changed it.
  const bool runExtras = (flags & kRenderStandalone) || GetEnabled();
  if (runExtras) {
    // Flares, then the render-object callbacks; neither in a replacement render.
    if (results.replacementShader == 0) {
      if (m_RenderLoop && HasEnabledFlareLayer()) m_RenderLoop->RenderFlares(*this, globals);
      if (CameraListManager* list = GetCameraListManager()) list->RunRenderObjectCallbacks(*this);
    }
    if (m_RenderLoop) m_RenderLoop->RenderImageEffects(*this, m_TargetTexture.Dereference());
  }
  // Set-up may have made an image filter target current; from here on the current target is the
  // camera's own texture again, or none.
  SetCurrentTargetTexture(m_TargetTexture.Dereference());
  m_IsRendering = 0;

  if (runExtras) {
    // The GUI layer draws onto the final target, and never in a replacement render.
    if (!(flags & kRenderNoScriptCallbacks)) RenderGUILayer();
    if (m_CommandBuffers) m_CommandBuffers->Execute(kCameraEventAfterEverything, globals, GetInstanceID());
  }
  // The jobs must be done before the intermediate renderers are cleared and the clean-up releases
  // the depth textures.
  results.WaitForPendingJobs();
  if (!(flags & kRenderKeepIntermediateRenderers)) ClearIntermediateRenderers(0);
  CleanupAfterRendering(&results);
}

bool Camera::HasEnabledFlareLayer() const {
  const GameObject* gameObject = GetGameObjectPtr();
  const auto* layer =
      gameObject ? dynamic_cast<const Behaviour*>(gameObject->QueryComponentExactClass(kFlareLayerClassID)) : nullptr;
  return layer && layer->GetEnabled();
}

void Camera::RenderGUILayer() {
  GameObject* gameObject = GetGameObjectPtr();
  auto* layer = gameObject ? dynamic_cast<GUILayer*>(gameObject->QueryComponentExactClass(kGUILayerClassID)) : nullptr;
  if (layer && layer->GetEnabled()) layer->Render();
}

void Camera::RenderScene(CullResults& results, ShaderPropertySheet& globals, CustomRenderFunction custom,
                         uint32_t flags) {
  if (!IsValidToRender()) return;
  // A custom function replaces the render loop but not what follows: shader changes, the
  // post-render message and the engine callbacks run in both cases.
  if (custom) {
    custom(*this, m_RenderLoop, results, flags);
  } else if (m_RenderLoop) {
    m_RenderLoop->Run(*this, results, globals);
  }
  if (MaterialServices* materials = GetMaterialServices()) materials->ProcessPendingShaderChanges();
  if (!(flags & kRenderNoScriptCallbacks)) SendCameraMessage(*this, kOnPostRender, kCameraFireOnPostRender);
  GetEngineCallbackLists().cameraRendered.Invoke(*this, flags);
  // Resets the winding so that a mirrored state left by the scene does not carry over into later
  // drawing.
  if (GfxDevice* device = GetMainGfxDevice()) device->SetMirroredWinding(false);
}

void Camera::RenderSkybox(ShaderPropertySheet& globals) {
  // When the sky is not drawn, the command buffers attached before and after it do not run either.
  if (m_ClearFlags != kCameraClearSkybox || GetSkyboxMaterial() == 0) return;
  if (m_CommandBuffers) m_CommandBuffers->Execute(kCameraEventBeforeSkybox, globals, GetInstanceID());
  GetCameraServices().DrawSkybox(GetSkyboxMaterial(), *this, globals);
  if (m_CommandBuffers) m_CommandBuffers->Execute(kCameraEventAfterSkybox, globals, GetInstanceID());
}

// Renders both eyes in turn, each with its own set-up and fresh cull results. The enabled state is
// tested before each eye and again after its cull, because the pre-cull message may disable the
// camera.
void Camera::RenderStereo(ShaderPropertySheet& globals, uint32_t renderFlags) {
  CameraMatrices saved;
  SaveMatrices(saved);
  m_IsStereoRendering = 1;
  for (int32_t eye = 0; eye < 2 && GetEnabled(); ++eye) {
    SetupStereoEye(eye);
    CullResults results;
    CullWithDefaults(results);
    if (GetEnabled()) RenderAfterCull(results, globals, renderFlags);
  }
  m_IsStereoRendering = 0;
  RestoreMatrices(saved);
  // CleanupAfterRendering leaves the shadow maps alone while stereo is enabled, so they outlast
  // the first eye; they are released here after the second.
  if (m_ShadowMapCache) m_ShadowMapCache->ReleaseAll();
}

void Camera::CleanupAfterRendering(CullResults* results) {
  // Null results skip the command buffer clean-up; the remaining steps run regardless.
  if (results && m_CommandBuffers) m_CommandBuffers->CleanupAfterExecution();
  if (m_RenderLoop) m_RenderLoop->CleanupAfterRendering();
  ReleaseDepthTextures();
  if (!GetStereoEnabled() && m_ShadowMapCache) m_ShadowMapCache->ReleaseAll();
}

void Camera::StandaloneRender(uint32_t flags, Object* replacementShader, const char* tag) {
  if (RendererRegistry* registry = GetRendererRegistry()) registry->ApplyPendingRendererChanges();
  GetEngineEventCallbacks().standaloneRender.Invoke(*this);
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  CameraRenderState state;
  // Saved before this camera becomes the current one, so that the state records the camera to go
  // back to.
  if (!(flags & kRenderDontSaveState)) SaveRenderState(state, globals);
  if (CameraListManager* list = GetCameraListManager()) list->SetCurrentCamera(this);
  // The aspect feeds the projection, so it is brought up to date before the cull builds its
  // planes.
  if (m_ImplicitAspect) ResetAspect();

  CullResults results;
  CullWithReplacementShader(replacementShader, tag, results);

  // The early ways out restore the state saved above too.
  struct Restore {
    Camera& camera;
    CameraRenderState& state;
    ShaderPropertySheet& globals;
    bool pending;
    void Now() {
      // Clearing pending makes a second call do nothing: the normal path restores by hand before
      // the frame ends, and the destructor then has no work left.
      if (pending) camera.RestoreRenderState(state, globals);
      pending = false;
    }
    ~Restore() { Now(); }
  } restore{*this, state, globals, !(flags & kRenderDontSaveState)};
  GfxDevice* device = GetMainGfxDevice();
  if (!device) {
    results.WaitForPendingJobs();
    return;
  }
  // Records whether the frame was begun here. A render started from inside a running frame must
  // leave that frame open for its owner.
  bool beganFrame = false;
  if (!device->IsInsideFrame()) {
    device->BeginFrame();
    beganFrame = true;
    if (!device->CanRenderFrame()) {
      results.WaitForPendingJobs();
      device->EndFrame();
      return;
    }
  }
  // A replacement render also drops script callbacks, which suppresses the pre-render and
  // post-render messages and the GUI layer. The pre-cull message has already been sent by the cull
  // above.
  Render(results, globals, nullptr,
         replacementShader ? (flags | kRenderStandalone | kRenderNoScriptCallbacks) : (flags | kRenderStandalone));
  restore.Now();
  results.WaitForPendingJobs();
  if (beganFrame) device->EndFrame();
}
