/*
 * Connects the render paths to the shadow-map jobs at both ends of a job's life.
 * PrepareShadowMapJobForReceivers turns a light and its receivers' box into a job, and
 * LookUpShadowCasterPasses finds the passes of one caster renderer for it. DrawShadowMapJob waits
 * for that job, takes a temporary texture and hands DrawShadowMapCasters two callbacks,
 * BeginTarget and DrawPass, which share one JobDrawing through the user-data pointer. The results
 * end up in a CachedShadowData, from which SetCachedCascadeValues can set the receivers' values
 * again without another drawing.
 */
#include "Runtime/Lighting/ShadowMapDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowMapJob.h"
#include "Runtime/Lighting/ShadowMapRendering.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/ReplacementSubShader.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace {

/// The drawing of one job: the texture and the pass context the casters' passes apply in.
struct JobDrawing {
  Object* texture = nullptr;
  PassContext* context = nullptr;
  GfxDevice* device = nullptr;
  /// The light's command buffers; event 0 runs once the first target is cleared.
  CommandBufferEventLists* lightBuffers = nullptr;
  // BeginTarget can run for several faces of a cube; this flag lets event 0 run at the first one
  // only.
  bool beforeRan = false;
};

/// The entry's caster pass: the shader's own, or the one of the subshader a replacement chose.
const Glintform::Pass* CasterPassOf(const Shader& shader, const ShadowCasterPassEntry& entry) {
  // A negative subshader index marks an entry made without a replacement, and its pass index is
  // then ignored.
  if (entry.subShaderIndex < 0) return shader.GetShadowCasterPass();
  const Glintform::LoadedShader* loaded = shader.GetLoadedShader();
  // The indices were chosen earlier, in the job, so they are checked against the shader as it is
  // loaded now. A null result makes DrawPass skip the entry.
  if (!loaded || entry.subShaderIndex >= int32_t(loaded->subShaders.size())) return nullptr;
  const Glintform::SubShader& subShader = *loaded->subShaders[size_t(entry.subShaderIndex)];
  return entry.passIndex >= 0 && entry.passIndex < int32_t(subShader.passes.size())
             ? subShader.passes[size_t(entry.passIndex)]
             : nullptr;
}

void BeginTarget(void* userData, const ShadowMapJobHeader& /*job*/, int32_t face) {
  auto& drawing = *static_cast<JobDrawing*>(userData);
  GetCameraServices().SetActiveRenderTexture(drawing.texture, 0, face < 0 ? 0 : face);
  drawing.device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
  // The buffers run after the bind and the clear; any earlier, the clear would wipe what they
  // drew.
  if (drawing.lightBuffers && !drawing.beforeRan) {
    drawing.beforeRan = true;
    ExecuteCommandBuffersForEvent(*drawing.lightBuffers, 0, *drawing.context);
  }
}

void DrawPass(void* userData, const ShadowMapJobHeader& job, const ShadowCasterPart& part,
              const ShadowCasterPassEntry& pass) {
  auto& drawing = *static_cast<JobDrawing*>(userData);
  BaseRenderer* renderer = job.casters[size_t(part.casterIndex)].renderer;
  auto* material = dynamic_cast<Material*>(pass.material);
  auto* shader = dynamic_cast<Shader*>(pass.shader);
  const Glintform::Pass* casterPass = shader ? CasterPassOf(*shader, pass) : nullptr;
  // An entry whose renderer, material or pass cannot be resolved is passed over without stopping
  // the drawing.
  if (!renderer || !material || !casterPass) return;
  const TransformInfo& transform = renderer->GetTransformInfo();
  drawing.device->SetWorldMatrixWithScaleSign(transform.worldMatrix, transform.transformType);
  // Applying a pass reads it; the shader keeps it as its own.
  const ChannelBindings* bindings = material->ApplyPass(const_cast<Glintform::Pass&>(*casterPass), *drawing.context);
  // The vertex inputs follow from the bindings of the applied pass, so ApplyPass has to come
  // first. Null bindings mean that nothing is drawn.
  if (bindings) renderer->Render(pass.subMeshIndex, VertexInputsForBindings(*bindings));
}

}  // namespace

namespace Shadows {

void LookUpShadowCasterPasses(BaseRenderer& renderer, int32_t replacementShader, int32_t replacementTag,
                              dynamic_array<ShadowCasterPassEntry>& out) {
  // This runs in the shadow-map job on a worker: live objects only, nothing loaded.
  auto* replacement =
      replacementShader != 0 ? dynamic_cast<Shader*>(InstanceIDToObjectIfLive(replacementShader)) : nullptr;
  const Glintform::LoadedShader* replacementLoaded = replacement ? replacement->GetLoadedShader() : nullptr;
  // A replacement that is not live or not loaded yields no passes at all. Going on with a null
  // replacement would pick the materials' own passes instead.
  if (replacementShader != 0 && (!replacementLoaded || replacementLoaded->subShaders.empty())) return;
  const int32_t count = renderer.GetMaterialCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    auto* material = dynamic_cast<Material*>(InstanceIDToObjectIfLive(renderer.GetMaterial(slot)));
    auto* shader =
        material ? dynamic_cast<Shader*>(InstanceIDToObjectIfLive(material->GetShaderInstanceID())) : nullptr;
    // Slots without a live material and shader add nothing, so entries do not line up with slots;
    // each one carries its own subset index.
    if (!shader) continue;
    if (!replacement) {
      if (!shader->GetShadowCasterPass()) continue;
      out.push_back(
          ShadowCasterPassEntry{renderer.GetSubsetIndex(slot), 0, shader, material, uint32_t(shader->GetInstanceID())});
      continue;
    }
    // A replacement draws the caster pass of the subshader its tag picks for this material.
    const int32_t subShader = ChooseReplacementSubShader(*shader, replacement, replacementTag,
                                                         replacementTag >= 0 ? material->GetTag(replacementTag) : -1);
    // A negative choice leaves out this slot only, and the loop goes on with the next material.
    if (subShader < 0 || subShader >= int32_t(replacementLoaded->subShaders.size())) continue;
    const int32_t pass = replacementLoaded->subShaders[size_t(subShader)]->shadowCasterPass;
    if (pass < 0) continue;
    // The shader and id are the replacement's while the material stays the slot's, so DrawPass
    // applies the replacement's pass with the original material.
    out.push_back(ShadowCasterPassEntry{renderer.GetSubsetIndex(slot), pass, replacement, material,
                                        uint32_t(replacement->GetInstanceID()), subShader});
  }
}

ShadowMapJobHeader* PrepareShadowMapJobForReceivers(CullResults& results, const ActiveLight& light,
                                                    const AABB& receivers) {
  CameraActiveLights& state = GetResultsLightingState(results);
  ShadowedLight* shadowed = state.FindShadowedLight(light);
  Camera* camera = state.shadowCullData.camera;
  // The camera supplies the field of view, aspect and projection kind below, so a cull without one
  // gives no job.
  if (!shadowed || !camera) return nullptr;
  // The receivers' box bounds the fit: a close fit clips the view slices to it, and the map's
  // depth range spans it with the casters in view.
  const MinMaxAABB casterBounds(receivers);
  // The budget leaves out what the device's render textures already take (the only video
  // memory it counts).
  const GfxDevice* device = GetMainGfxDevice();
  const int64_t usedVideoBytes = device ? device->GetFrameStats().GetRenderTextureBytes() : 0;
  return PrepareShadowMapJob(state.shadowCullData, light, *shadowed, casterBounds, GetSettings(), GetGpuCapabilities(),
                             camera->GetFieldOfView(), camera->GetAspect(), camera->GetOrthographic(), usedVideoBytes);
}

bool DrawShadowMapJob(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out) {
  // A worker fills the caster parts and matrices, so none of them may be read before this wait.
  WaitForJobCompletion(job.fence);
  GfxDevice* device = GetMainGfxDevice();
  // An empty list means that no caster had a shadow pass. Leaving before the texture is acquired
  // means there is none to give back.
  if (!device || job.casterParts.empty()) return false;
  TemporaryRenderTextureRequest request;
  request.width = job.width;
  request.height = job.height;
  request.depthBuffer = 1;
  request.format = job.format;
  request.flags = job.cube ? uint32_t(kTempRenderTextureCube) : 0u;
  request.name = "Shadow map";
  Object* texture = GetCameraServices().AcquireTemporaryRenderTexture(request);
  if (!texture) return false;
  // A cube map holds packed distances, which no filtering may blend.
  if (job.cube) GetCameraServices().SetTextureFilterMode(*texture, kTexFilterNearest);
  CommandBufferEventLists* lightBuffers =
      job.light && job.light->lightData ? job.light->lightData->commandBuffers : nullptr;
  JobDrawing drawing{texture, &context, device, lightBuffers};
  ShadowMapDrawTarget target;
  // The drawing lives in this stack frame, so the callbacks can use it only until this function
  // returns.
  target.userData = &drawing;
  target.beginTarget = &BeginTarget;
  target.drawPass = &DrawPass;
  const GpuCapabilities& caps = GetGpuCapabilities();
  const ShadowSetupSettings settings = GetSettings();
  const float normalBiasScale = GetNormalBiasScale(job.shadowType, caps.shaderLevel, settings.useScreenSpaceShadows,
                                                   UseScreenSpaceShadows(settings, caps));
  DrawShadowMapCasters(job, *device, normalBiasScale, false, target);
  if (lightBuffers) ExecuteCommandBuffersForEvent(*lightBuffers, 1, context);
  // The temporary texture is not released here but passes on to the caller. The output is first
  // written after the last early return, which is why a failure leaves it untouched.
  out.shadowMap = texture;
  for (int k = 0; k < 4; ++k) {
    out.worldToShadow[k] = job.worldToShadow[k];
    out.splitSpheres[k] = job.splitSpheres[k];
  }
  // Zero marks a map without cascades, such as a spot or point light's.
  out.cascadeCount = job.lightType == kLightDirectional ? job.cascadeCount : 0;
  // Four cascades need five distances, as cascade k spans entries k to k + 1.
  for (int k = 0; k < 5; ++k) out.splitDistances[k] = job.splitDistances[k];
  SetCachedCascadeValues(out, context.keywords);
  return true;
}

void SetCachedCascadeValues(const CachedShadowData& data, ShaderKeywordSet& keywords) {
  // A count of 0 leaves the device's cascade values and the keyword as they were.
  if (data.cascadeCount > 0)
    SetCascadeMatrices(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres, keywords);
}

}  // namespace Shadows
