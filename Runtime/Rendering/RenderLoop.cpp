/*
 * Turns a camera's culling results into two lists of per-material records and draws them around
 * the skybox and the opaque-only image effects. The passes read their camera values, lists and
 * queue range from the loop object, so Run fills these before it draws. The deferred and pre-pass
 * paths give back depth textures and a leftover list; RenderAfterDeferred draws the leftovers
 * forward, and the textures go on to the closing depth step. Final image effects, flares and the
 * release of the target slots are separate calls that Run does not make.
 */
#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/DeferredShading.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/LightPrePass.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderDepthTextures.h"
#include "Runtime/Rendering/ReplacementSubShader.h"
#include "Runtime/ShaderValues/ColorSpace.h"

namespace {

// Command-buffer events the loop raises itself.
constexpr int32_t kEventBeforeImageEffectsOpaque = 12;
constexpr int32_t kEventAfterImageEffectsOpaque = 13;
constexpr int32_t kEventBeforeImageEffects = 18;
constexpr int32_t kEventAfterImageEffects = 19;

// Renderers in this shadow casting mode get no record in either list.
constexpr int32_t kShadowsOnly = 3;
// With any sort mode other than these two, the camera's projection decides.
constexpr int32_t kTransparencySortPerspective = 1;
constexpr int32_t kTransparencySortOrthographic = 2;

// Does nothing for a camera without command buffers. The buffers see the shared pass context's
// properties, or the global sheet when there is no context.
void ExecuteEvent(Camera& camera, int32_t event) {
  if (CommandBufferLists* lists = camera.GetCommandBufferLists()) {
    PassContext* context = GetSharedPassContext();
    lists->Execute(event, context ? context->properties : GetGlobalShaderProperties(), camera.GetInstanceID());
  }
}

// An id of 0, a destroyed object and an object that is not a material all give the default
// material, so such a slot is still drawn.
Material* ResolveMaterial(int32_t instanceID) {
  Object* object = instanceID ? InstanceIDToObjectIfLive(instanceID) : nullptr;
  auto* material = dynamic_cast<Material*>(object);
  return material ? material : Material::GetDefault();
}

/// Restores the device's wireframe state when the run ends, also when a callee throws.
struct WireframeRestore {
  GfxDevice* device;
  bool saved;
  ~WireframeRestore() {
    if (device) device->SetWireframe(saved);
  }
};

}  // namespace

// The camera is kept as a plain pointer and not owned; it must be alive whenever the loop runs.
EngineRenderLoop::EngineRenderLoop(Camera& owner) : camera(&owner) {}

EngineRenderLoop::~EngineRenderLoop() { ReleaseBuiltinTargets(); }

// Uses the loop's own camera rather than the argument. A shadow cache of another type becomes null
// through the cast.
void EngineRenderLoop::Run(Camera& /*camera*/, CullResults& results, ShaderPropertySheet& /*globals*/) {
  Run(results.parameters.renderingPath, results, dynamic_cast<CameraShadowCache*>(camera->GetShadowMapCache()), false);
}

// Must run before BuildLists, which needs the matrix, position and sort mode set here and appends
// to the lists emptied here. The target slots are only set to null; giving their textures back is
// the work of ReleaseBuiltinTargets.
void EngineRenderLoop::PrepareCameraData(bool skipHooks, bool replacement) {
  worldToCamera = camera->GetWorldToCameraMatrix();
  cameraPosition = camera->GetPosition();
  renderRect = camera->GetPixelRect();
  switch (camera->GetTransparencySortMode()) {
    case kTransparencySortOrthographic: orthographicSort = true; break;
    case kTransparencySortPerspective: orthographicSort = false; break;
    default: orthographicSort = camera->GetOrthographic(); break;
  }
  skipRenderableHooks = skipHooks;
  hasReplacementShader = replacement;
  opaqueList.clear();
  transparentList.clear();
  for (Object*& slot : builtinTargets) slot = nullptr;
}

// Makes one record per usable material slot, so a renderer with three materials can give three.
// Records point at the nodes inside results.visibleNodes, so that array must neither move nor be
// freed while the lists are in use.
void EngineRenderLoop::BuildLists(CullResults& results, Shader* replacement, int32_t replacementTag) {
  const Glintform::LoadedShader* replacementLoaded = replacement ? replacement->GetLoadedShader() : nullptr;
  for (const VisibleNode& node : results.visibleNodes) {
    BaseRenderer* renderer = node.renderer;
    if (!renderer || renderer->GetShadowCastingMode() == kShadowsOnly) continue;
    const Vector3f center = node.transform.worldAABB.GetCenter();
    const float viewZ = worldToCamera.MultiplyPoint3(center).z;
    const Vector3f toCenter = center - cameraPosition;
    // Both forms grow towards zero as objects come nearer. In perspective it is the negated
    // squared distance: an offset of (3, 0, 4) gives -25. In orthographic sorting it is the
    // view-space z, so an object 10 units in front gives -10.
    const float rawDistance = orthographicSort ? viewZ : -Dot(toCenter, toCenter);
    const float fudge = renderer->GetSortingFudge();
    const int32_t materialCount = renderer->GetMaterialCount();
    if (materialCount <= 0) continue;
    const int32_t staticBatch = renderer->GetStaticBatchIndex();
    // Packs two indices into one word, the realtime one in the upper half: lightmap 3 with
    // realtime lightmap 1 gives 0x00010003.
    const uint32_t lightmaps =
        uint32_t(renderer->GetLightmapIndex()) | (uint32_t(renderer->GetRealtimeLightmapIndex()) << 16);
    const uint32_t sortKey = renderer->GetSortingValues();
    // Shares one 16-bit word with the subshader number, into which it is merged below.
    const uint16_t signBit = (node.transform.transformType & 4) ? RenderObjectData::kTransformSignBit : 0;

    for (int32_t slot = 0; slot < materialCount; ++slot) {
      Material* material = ResolveMaterial(renderer->GetMaterial(slot));
      if (!material) continue;
      Shader* shader = material->GetShader();
      if (!shader) continue;
      int32_t chosen = -1;
      if (replacement) {
        // Without a replacement tag the tag value is -1 as well, and the choice is left to
        // ChooseReplacementSubShader.
        const int32_t tagValue = replacementTag >= 0 ? material->GetTag(replacementTag) : -1;
        chosen = ChooseReplacementSubShader(*shader, replacement, replacementTag, tagValue);
        // A negative answer means that no replacement subshader fits, so this slot is not drawn at
        // all.
        if (chosen < 0) continue;
      }
      // The material's own queue wins if it is not negative. Next comes the queue of the chosen
      // replacement subshader, then that of the material's shader, and 2000 if that shader is not
      // loaded.
      int32_t queue = material->GetCustomRenderQueue();
      if (queue < 0) {
        if (replacementLoaded && chosen < int32_t(replacementLoaded->subShaders.size())) {
          queue = replacementLoaded->GetSubShaderQueue(chosen);
        } else {
          const Glintform::LoadedShader* loaded = shader->GetLoadedShader();
          queue = loaded ? loaded->renderQueue : 2000;
        }
      }
      // Queue 2500 still goes to the opaque list and 2501 is the first transparent one, which
      // matches kOpaqueQueueEnd as the exclusive end of the opaque range.
      RenderObjectData& record = queue > 2500 ? transparentList.emplace_back() : opaqueList.emplace_back();
      record.material = material;
      record.queue = int16_t(queue);
      record.subsetIndex = uint16_t(renderer->GetSubsetIndex(slot));
      record.subShaderWord = uint16_t((chosen >= 0 ? uint16_t(chosen) : RenderObjectData::kNoSubShader) | signBit);
      record.materialIndex = uint16_t(slot);
      record.lightmapIndices = lightmaps;
      record.staticBatchIndex = staticBatch;
      // A positive fudge makes the object count as farther away: -25 with a fudge of 2 becomes
      // -27. In perspective the fudge therefore acts on squared distance.
      record.sortDistance = rawDistance - fudge;
      record.viewDepth = -viewZ;
      record.node = &node;
      record.shader = replacement ? replacement : shader;
      record.canvasSortKey = uint16_t(renderer->GetBatchOrder());
      record.globalSortKey = sortKey;
    }
  }
}

// Without a graphics device it returns before touching any state of the loop.
void EngineRenderLoop::Run(int32_t renderingPath, CullResults& results, CameraShadowCache* shadowCache,
                           bool skipHooks) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  cullResults = &results;
  shadowCullData = results.shadowCullData;
  shadowMapCache = shadowCache;
  WireframeRestore wireframe{device, device->GetWireframe()};
  // These pointers belong to the caller and hold for one run only; the destructor clears them on
  // every way out, exceptions included.
  struct ClearRun {
    EngineRenderLoop& loop;
    ~ClearRun() {
      loop.cullResults = nullptr;
      loop.shadowCullData = nullptr;
      loop.shadowMapCache = nullptr;
    }
  } clearRun{*this};

  // An id of 0 or of a destroyed shader gives null, and the camera then draws with the materials'
  // own shaders.
  auto* replacement =
      dynamic_cast<Shader*>(results.replacementShader ? InstanceIDToObjectIfLive(results.replacementShader) : nullptr);
  const int32_t replacementTag = replacement ? results.replacementTag : -1;
  PrepareCameraData(skipHooks, replacement != nullptr);
  BuildLists(results, replacement, replacementTag);

  device->SetSrgbConversionOnWrite(GetActiveColorSpace() == kLinearColorSpace);

  queueMin = 0;
  queueMax = kOpaqueQueueEnd;
  Object* depthTexture = nullptr;
  Object* depthNormalsTexture = nullptr;
  bool depthCopied = false;
  if (renderingPath == kRenderLoopLightPrePass) {
    // The pre-pass draws what has a pre-pass subshader and hands the rest to forward rendering.
    RenderObjectDataList leftover(kMemDynamicArray);
    // Culling without per-object lights gives an empty light list, and the pass still runs.
    const ActiveLightList lights = results.perObjectLights ? results.perObjectLights->lights : ActiveLightList();
    const LightPrePass::Result prePass = LightPrePass::Render(*this, opaqueList, leftover, lights);
    depthTexture = prePass.depthTexture;
    depthNormalsTexture = prePass.depthNormalsTexture;
    depthCopied = prePass.depthCopied;
    RenderAfterDeferred(renderingPath, *this, results, depthCopied, depthTexture, depthNormalsTexture, leftover);
  } else if (renderingPath == kRenderLoopDeferredShading) {
    // Deferred shading draws what has a deferred pass and hands the rest to forward rendering;
    // without its shader it draws nothing and leaves nothing over.
    RenderObjectDataList leftover(kMemDynamicArray);
    const ActiveLightList lights = results.perObjectLights ? results.perObjectLights->lights : ActiveLightList();
    const DeferredShading::Result deferred = DeferredShading::Render(*this, opaqueList, leftover, lights);
    depthTexture = deferred.depthTexture;
    depthNormalsTexture = deferred.depthNormalsTexture;
    depthCopied = deferred.depthCopied;
    RenderAfterDeferred(renderingPath, *this, results, depthCopied, depthTexture, depthNormalsTexture, leftover);
  } else {
    // Takes vertex-lit, forward and any other path value. It leaves both depth textures null, so
    // the RenderDepthTextures call at the end returns at once.
    ForwardRenderLoop::Render(*this, opaqueList, true, false, true, 0);
  }

  PassContext* context = GetSharedPassContext();
  camera->RenderSkybox(context ? context->properties : GetGlobalShaderProperties());
  // Comes after the skybox and before the transparent list, so opaque-only effects work on an
  // image without transparent objects.
  RenderImageEffectsPass(camera->GetTargetTexture().Dereference(), true);

  // Moves the range on to the transparent queues before that list is drawn.
  queueMin = kOpaqueQueueEnd;
  queueMax = kTransparentQueueEnd;
  ForwardRenderLoop::Render(*this, transparentList, false, false, false, 0);

  if (context) {
    ReplacementDescription description;
    description.shader = replacement;
    description.tagID = replacementTag;
    RenderDepthTextures(*camera, depthTexture, depthNormalsTexture, transparentList, description, depthCopied, false,
                        false, *context);
  }
}

// With nothing left over, it returns before fog or any target is touched.
void RenderAfterDeferred(int32_t renderingPath, EngineRenderLoop& loop, CullResults& /*results*/, bool depthCopied,
                         Object* depthTexture, Object* depthNormalsTexture, RenderObjectDataList& leftover) {
  if (leftover.empty()) return;
  // Fog is off while deferred shading's forward leftovers and depth textures are drawn; the
  // light pre-pass leaves it as it is.
  CameraServices& services = GetCameraServices();
  // Remembers the setting so that a scene with fog already off does not come out with it on.
  const bool fog = services.GetUseFog();
  const bool deferred = renderingPath == kRenderLoopDeferredShading;
  if (deferred) services.SetUseFog(false);
  ForwardRenderLoop::Render(loop, leftover, true, true, false, kForwardAfterDeferredSetupFlags);
  if (PassContext* context = GetSharedPassContext()) {
    ReplacementDescription description;
    // The first true marks the objects as deferred leftovers, which leaves out the depth pass;
    // only the depth-normals texture can gain them.
    RenderDepthTextures(*loop.camera, depthTexture, depthNormalsTexture, leftover, description, depthCopied, true, true,
                        *context);
  }
  if (deferred) services.SetUseFog(fog);
}

void EngineRenderLoop::RenderImageEffects(Camera& /*camera*/, Object* finalTarget) {
  RenderImageEffectsPass(finalTarget, false);
}

void EngineRenderLoop::RenderFlares(Camera& /*camera*/, ShaderPropertySheet& globals) {
  GetFlareManager().RenderFlares(globals, GetCameraServices().GetDeltaTime());
}

// The two events are raised even when there is no effect to run, so command buffers attached to
// them still execute.
void EngineRenderLoop::RenderImageEffectsPass(Object* cameraTarget, bool opaqueOnly) {
  ExecuteEvent(*camera, opaqueOnly ? kEventBeforeImageEffectsOpaque : kEventBeforeImageEffects);
  const bool any = opaqueOnly ? !imageEffects.GetAfterOpaqueFilters().empty() : !imageEffects.GetFinalFilters().empty();
  if (any) {
    imageEffects.DoRender(cameraTarget, 0, opaqueOnly, false, camera->IsHDRInEffect());
  } else if (!opaqueOnly && camera->NeedsImageEffectTarget()) {
    // A camera drawn through an intermediate target without effects (the pre-pass and deferred
    // paths) still gets its image copied to the target.
    imageEffects.DoRender(cameraTarget, 1, false, false, camera->IsHDRInEffect());
  }
  ExecuteEvent(*camera, opaqueOnly ? kEventAfterImageEffectsOpaque : kEventAfterImageEffects);
}

// Slot 1 is refused because GetBuiltinTarget answers it with the active render texture. Stored
// textures must be temporary ones, as ReleaseBuiltinTargets hands them back to that pool.
void EngineRenderLoop::SetBuiltinTarget(int32_t index, Object* texture) {
  if (index >= 0 && index < kBuiltinTargetCount && index != 1) builtinTargets[index] = texture;
}

Object* EngineRenderLoop::GetBuiltinTarget(int32_t index) const {
  if (index == 1) return GetCameraServices().GetActiveRenderTexture();
  return index >= 0 && index < kBuiltinTargetCount ? builtinTargets[index] : nullptr;
}

// Runs after each camera rendering and again from the destructor; nulling the slots keeps a
// texture from being released twice.
void EngineRenderLoop::ReleaseBuiltinTargets() {
  for (Object*& slot : builtinTargets) {
    if (slot) GetCameraServices().ReleaseTemporaryRenderTexture(*slot);
    slot = nullptr;
  }
  Glintform::ReleaseGrabPassTextures();
}

// The loop is allocated under kMemRenderer and must be freed under the same label, which
// DeleteRenderLoop does.
RenderLoop* CreateRenderLoop(Camera& camera) { return NewWithLabel<EngineRenderLoop>(kMemRenderer, camera); }

void DeleteRenderLoop(RenderLoop* loop) {
  // The cast is unchecked, so the pointer must come from CreateRenderLoop.
  if (loop) DeleteWithLabel(static_cast<EngineRenderLoop*>(loop), kMemRenderer);
}

// Installs creation and deletion as a pair, so each loop is freed by the function that matches its
// allocation.
void InstallRenderLoopFactory() { SetRenderLoopFactory(RenderLoopFactory{&CreateRenderLoop, &DeleteRenderLoop}); }
// Cameras made before (a scene's objects still held by the file loader at shutdown) are destroyed
// later, so their loops can still be given back; only new cameras go without one.
void UninstallRenderLoopFactory() { SetRenderLoopFactory(RenderLoopFactory{nullptr, &DeleteRenderLoop}); }
