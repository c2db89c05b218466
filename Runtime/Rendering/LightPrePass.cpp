/*
 * Renders opaque objects in three stages: a base pass writes normals, depth and stencil, a light
 * pass gathers lighting into a buffer, and a final pass draws the objects again reading that
 * buffer. Render sorts the list once and keeps what the stages share in a PrePassState. The base
 * pass also moves objects without a usable subshader to the leftover list and collects the bounds
 * of shadow receivers, which the shadow jobs need. The stages must run in this order, as each
 * reads what the one before has left.
 */
#include "Runtime/Rendering/LightPrePass.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Rendering/CameraEvents.h"
#include "Runtime/Rendering/DeferredDepthSteps.h"
#include "Runtime/Rendering/DeferredLighting.h"
#include "Runtime/Rendering/DeferredPassSupport.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/OpaqueSortOrder.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
// Command-buffer events around the three passes.
constexpr int32_t kEventBeforeGBuffer = 4, kEventAfterGBuffer = 5;
constexpr int32_t kEventBeforeLighting = 6, kEventAfterLighting = 7;
constexpr int32_t kEventBeforeFinalPass = 8, kEventAfterFinalPass = 9;
constexpr int32_t kClearFlagsNothing = 4;
constexpr int32_t kPrePassSubShaderSlot = 3;

// These start as constants, before the object below runs its constructor, so the ids written there
// are not reset afterwards.
int32_t s_LightBufferId = -1, s_CameraNormalsId = -1, s_LastCameraNormalsId = -1;
struct PrePassPropertyIds {
  PrePassPropertyIds() {
    FastPropertyName::Init(s_LightBufferId, "_LightBuffer");
    FastPropertyName::Init(s_CameraNormalsId, "_CameraNormalsTexture");
    FastPropertyName::Init(s_LastCameraNormalsId, "_LastCameraNormalsTexture");
  }
};
const PrePassPropertyIds s_PrePassPropertyIds;

// The lighting material of the graphics settings' legacy-deferred shader, for the program run.
PPtr<Object> s_LightingMaterial;

struct PrePassLess {
  bool frontToBack;
  bool operator()(const RenderObjectData& a, const RenderObjectData& b) const {
    return CompareOpaqueRenderObjects(OpaqueSortOptions{frontToBack, false}, a, b);
  }
};

// The record's pre-pass subshader: the render loop's replacement choice, else the shader's own.
int32_t PrePassSubShader(const RenderObjectData& record, const Glintform::LoadedShader*& loaded) {
  // Both object passes call this, so they agree on which records take part. The answer is -1
  // without a loaded shader or for an index outside its subshaders; the base pass then hands the
  // record to the leftover list and the final pass skips it.
  loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
  if (!loaded) return -1;
  int32_t index = record.ChosenSubShader();
  if (index < 0) index = loaded->renderPathSubShaders[kPrePassSubShaderSlot];
  return index >= 0 && index < int32_t(loaded->subShaders.size()) ? index : -1;
}

Object* AcquireTarget(const char* name, int32_t width, int32_t height, int32_t format) {
  CameraServices& services = GetCameraServices();
  TemporaryRenderTextureRequest request;
  request.width = width;
  request.height = height;
  // No depth of its own: BindWithCameraDepth pairs the colour with the camera target's depth
  // surface.
  request.depthBuffer = 0;
  request.format = format;
  request.antiAliasing = 1;
  request.name = name;
  Object* texture = services.AcquireTemporaryRenderTexture(request);
  // Reached only when a texture was granted; callers get null otherwise and each handles that
  // itself.
  if (texture) services.SetTextureFilterMode(*texture, 0);
  return texture;
}

// Binds the texture as colour target with the camera target's depth-stencil surface, so that
// the base pass's depth and stencil classification serve the light pass.
void BindWithCameraDepth(Object* texture, Camera& camera, uint32_t flags) {
  auto* colorTexture = dynamic_cast<RenderTexture*>(texture);
  auto* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
  // When either side is not a render texture, there are no two surfaces to combine, and the
  // texture is made active by itself.
  if (!colorTexture || !cameraTarget) {
    GetCameraServices().SetActiveRenderTexture(texture, 0, -1);
    return;
  }
  // Both textures are created before their surfaces are asked for.
  colorTexture->Create();
  cameraTarget->Create();
  RenderSurfaceBase* color = colorTexture->GetColorSurface();
  RenderTexture* textures[1] = {colorTexture};
  RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurface(), textures, 0, -1, flags);
}

Object* CreateLightBuffer(Camera& camera, bool hdr) {
  Object* buffer = AcquireTarget("Light Buffer", -1, -1, 0);
  if (!buffer) return nullptr;
  // Only the colour is discarded. The depth and stencil from the base pass have to survive,
  // because the light pass tests against them.
  BindWithCameraDepth(buffer, camera, kActiveDiscardColor);
  const float v = hdr ? 0.0f : 1.0f;
  GetCameraServices().ClearTarget(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0);
  return buffer;
}

// Lives for one call of Render and refers to the caller's lists and device, so it must not outlive
// them.
struct PrePassState {
  EngineRenderLoop& loop;
  Camera& camera;
  GfxDevice& device;
  PassContext& context;
  RenderObjectDataList& opaque;
  RenderObjectDataList& leftover;
  LightLayerStencilMap layers;
  ShadowReceiverBounds receivers;
  // Set when an object that goes to the leftover list lies in shadow range and receives shadows.
  bool leftoverReceivesShadows = false;
  // Objects drawn by the base pass, reported as the result's pre-pass count.
  int32_t drawn = 0;

  Object* RenderBasePass();
  void RenderFinalPass(Object* lightBuffer);
};

Object* PrePassState::RenderBasePass() {
  device.SetMirroredWinding(false);
  const DeviceStencilState* stencil = device.CreateStencilState(MakeBaseStencilState());
  // A camera that clears nothing keeps its existing depth: below, neither the discard flags nor
  // the clear touch it, and only the fresh normals texture is emptied.
  const bool clearNothing = int32_t(camera.GetClearFlags()) == kClearFlagsNothing;
  Object* normals = AcquireTarget("Deferred NormalsSpec", -1, -1, 0);
  CameraServices& services = GetCameraServices();
  if (normals) {
    BindWithCameraDepth(normals, camera,
                        clearNothing ? kActiveDiscardColor : kActiveDiscardColor | kActiveDiscardDepth);
    loop.SetBuiltinTarget(kBuiltinTargetNormalsSpec, normals);
    services.ClearTarget(clearNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
  }
  device.SetViewMatrix(loop.worldToCamera);
  ExecuteCameraEvent(camera, kEventBeforeGBuffer, context.properties);

  const float shadowDistance = camera.GetEffectiveShadowDistance();
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  ObjectShaderValueCache objectValues;
  const ReflectionProbeBlendData defaultProbes = GetReflectionProbes().GetDefaultBlend();
  const LightmapRenderData& lightmaps = GetLightmapRenderData();
  const int32_t probePassFlag = lightmaps.HasLightProbeTetrahedra() ? 1 : 0;
  const uint32_t probeFlags = lightmaps.HasLightProbes() ? 1u : 0u;
  // A starting guess of one leftover in sixteen, so 160 opaque objects reserve 10 places; the list
  // still grows if more turn up.
  leftover.reserve(opaque.size() / 16);
  DrawBatcher batcher;
  const RenderObjectData* lastRecord = nullptr;
  int32_t lastPass = -1;
  uint32_t lastRef = 0xFFFFFFFFu;
  DrawBatchPass drawPass;
  bool passValid = false;
  for (RenderObjectData& record : opaque) {
    const VisibleNode& node = *record.node;
    BaseRenderer& renderer = *node.renderer;
    // The object's nearest view depth: its depth less the bounds' extent along the view axis.
    const float reach = ViewAxisReach(loop.worldToCamera, node.transform.worldAABB);
    // An object at view depth 52 whose bounds reach 4 along the axis starts at 48, so with a
    // shadow distance of 50 it still counts as in range.
    const bool inShadowRange = record.viewDepth - reach <= shadowDistance;
    const bool receiver = inShadowRange && renderer.GetReceiveShadows();
    const Glintform::LoadedShader* loaded = nullptr;
    const int32_t subShader = PrePassSubShader(record, loaded);
    if (subShader < 0) {
      // A leftover object is not drawn here, but shadows still fall on it, so its bounds have to
      // count for the shadow jobs.
      if (receiver) {
        receivers.Grow(node.transform.worldAABB);
        leftoverReceivesShadows = true;
      }
      leftover.push_back(record);
      continue;
    }
    // Compares everything that affects the applied pass: material, shader, subshader word,
    // lightmaps and fade. The stencil reference is checked separately below because it can differ
    // between objects that agree on all of these.
    const bool sameState = lastRecord && lastRecord->material == record.material &&
                           lastRecord->shader == record.shader && lastRecord->subShaderWord == record.subShaderWord &&
                           lastRecord->lightmapIndices == record.lightmapIndices &&
                           lastRecord->node->lodFade == node.lodFade;
    if (!sameState) {
      // Collected draws have to go out before device state changes; otherwise they would be drawn
      // with the next object's fade and winding.
      batcher.Flush();
      ApplyLodFade(device, context, node.lodFade);
      SetWorldTransformSign(device, (record.subShaderWord & RenderObjectData::kTransformSignBit) != 0);
      // No pass has index -1, so the next matching pass is applied anew even when its number
      // equals the last one.
      lastPass = -1;
    }
    lastRecord = &record;
    ReflectionProbeBlendData probes;
    GetRendererReflectionProbes(renderer, node.transform.worldAABB, defaultProbes, probes);
    objectValues.SetReflectionProbes(probes, values);
    StencilObjectFacts facts;
    // Lightmap indices up to 0xFFFD count as a baked lightmap; the values above it do not.
    facts.bakedLightmap = renderer.GetLightmapIndex() <= 0xFFFD;
    facts.usesLightProbesOrGI = RendererUsesLightProbes(renderer, probePassFlag, probeFlags);
    facts.beyondShadowDistance = !inShadowRange;
    facts.layer = renderer.GetLayer();
    // Packs the object's facts into the reference value the base pass writes, which lets the light
    // pass tell surfaces apart by stencil alone.
    const uint32_t ref = ComputeBaseStencilRef(facts, layers, device.GetGlobalStencilRefBits());
    const Glintform::SubShader& sub = *loaded->subShaders[size_t(subShader)];
    const DrawBatchNode batchNode = MakeDeferredBatchNode(node);
    bool any = false;
    for (size_t j = 0; j < sub.passes.size(); ++j) {
      Glintform::Pass* pass = sub.passes[j];
      if (pass->lightMode != kLightModePrePassBase) continue;
      any = true;
      // A new reference value ends the batch as well, because one batch is drawn with a single
      // stencil state.
      if (int32_t(j) != lastPass || ref != lastRef) {
        batcher.Flush();
        const ChannelBindings* bindings = record.material->ApplyPass(*pass, context);
        // A pass that cannot be applied is remembered like any other, so following objects with
        // the same state skip their draws without trying again.
        passValid = bindings != nullptr;
        if (passValid) drawPass = MakeDeferredDrawPass(*bindings, record, node.lodFade);
        device.SetStencilState(stencil, int32_t(ref));
        lastPass = int32_t(j);
        lastRef = ref;
      }
      // Grows the receivers only for objects that have a base pass, and does so whether or not the
      // pass could be applied.
      if (receiver) receivers.Grow(node.transform.worldAABB);
      if (passValid) batcher.AddDraw(renderer, batchNode, record.subsetIndex, drawPass);
    }
    // Counts an object once, however many base passes its subshader has.
    if (any) ++drawn;
  }
  // The last batch is still pending here and needs the base pass's stencil state, so it must go
  // out before that state is replaced.
  batcher.Flush();
  // While the passes hand their stencil over, later draws would keep the base pass's state.
  device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
  ExecuteCameraEvent(camera, kEventAfterGBuffer, context.properties);
  return normals;
}

void PrePassState::RenderFinalPass(Object* lightBuffer) {
  device.SetMirroredWinding(false);
  // The earlier stages left other targets bound, so the camera's own target comes back before
  // anything is cleared or drawn.
  camera.SetRenderTarget();
  camera.Clear(true);
  if (lightBuffer) {
    BindDeferredTexture(context, s_LightBufferId, lightBuffer);
  } else {
    // No buffer at all: the built-in texture of "no light" stands in.
    Texture2D* fallback =
        camera.IsHDRInEffect() ? BuiltinTextures::GetBlackTexture() : BuiltinTextures::GetWhiteTexture();
    if (fallback) context.properties.SetTextureId(s_LightBufferId, fallback->GetTextureId().m_ID, kShaderTexDim2D);
  }
  ExecuteCameraEvent(camera, kEventBeforeFinalPass, context.properties);
  const LightmapRenderData& lightmaps = GetLightmapRenderData();
  lightmaps.SetGlobalShaderValues(context);
  // Set again, since the light pass and the camera event may have left another view matrix on the
  // device.
  device.SetViewMatrix(loop.worldToCamera);
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  ObjectShaderValueCache objectValues;
  objectValues.Reset(values);
  float ambientProbe[kLightProbeCoefficientCount] = {};
  GetCameraServices().ApplyAmbient(ambientProbe);
  const int32_t probePassFlag = lightmaps.HasLightProbeTetrahedra() ? 1 : 0;
  const uint32_t probeFlags = lightmaps.HasLightProbes() ? 1u : 0u;

  DrawBatcher batcher;
  const RenderObjectData* lastRecord = nullptr;
  int32_t lastPass = -1;
  DrawBatchPass drawPass;
  bool passValid = false;
  for (RenderObjectData& record : opaque) {
    const Glintform::LoadedShader* loaded = nullptr;
    const int32_t subShader = PrePassSubShader(record, loaded);
    // These records are in the leftover list already; drawing them here would need a subshader
    // they do not have.
    if (subShader < 0) continue;
    const VisibleNode& node = *record.node;
    BaseRenderer& renderer = *node.renderer;
    // Same comparison as in the base pass, written as its opposite. Here it also decides whether
    // the pass and the lightmaps are applied again.
    const bool changed = !lastRecord || lastRecord->material != record.material ||
                         lastRecord->shader != record.shader || lastRecord->subShaderWord != record.subShaderWord ||
                         lastRecord->lightmapIndices != record.lightmapIndices ||
                         lastRecord->node->lodFade != node.lodFade;
    if (changed) {
      batcher.Flush();
      ApplyLodFade(device, context, node.lodFade);
      SetWorldTransformSign(device, (record.subShaderWord & RenderObjectData::kTransformSignBit) != 0);
    }
    lastRecord = &record;
    // The object's lightmap scale-offsets and ambient harmonics (its probes', else the scene's).
    objectValues.SetLightmapScaleOffsets(renderer, record.staticBatchIndex != 0, values);
    float sh[kLightProbeCoefficientCount];
    GetObjectLightProbeSH(renderer, node.transform.worldAABB, ambientProbe,
                          RendererUsesLightProbes(renderer, probePassFlag, probeFlags), sh);
    objectValues.SetAmbientSH(sh, values);
    const Glintform::SubShader& sub = *loaded->subShaders[size_t(subShader)];
    const DrawBatchNode batchNode = MakeDeferredBatchNode(node);
    for (size_t j = 0; j < sub.passes.size(); ++j) {
      Glintform::Pass* pass = sub.passes[j];
      if (pass->lightMode != kLightModePrePassFinal) continue;
      // A change of object state has flushed already, so this covers an object with several final
      // passes, where the pass changes while the state does not.
      if (int32_t(j) != lastPass) batcher.Flush();
      if (int32_t(j) != lastPass || changed) {
        // Lightmaps are bound only along with the pass. That is enough because the lightmap
        // indices are part of the comparison above, so objects sharing a pass setup share their
        // lightmaps.
        lightmaps.SetupObjectLightmaps(renderer.GetLightmapIndex(), renderer.GetRealtimeLightmapIndex(), context);
        const ChannelBindings* bindings = record.material->ApplyPass(*pass, context);
        passValid = bindings != nullptr;
        if (passValid) drawPass = MakeDeferredDrawPass(*bindings, record, node.lodFade);
        lastPass = int32_t(j);
      }
      if (passValid) batcher.AddDraw(renderer, batchNode, record.subsetIndex, drawPass);
    }
  }
  // Sends out the last batch before the camera event can change device state.
  batcher.Flush();
  ExecuteCameraEvent(camera, kEventAfterFinalPass, context.properties);
}
}  // namespace

namespace LightPrePass {

void SortOpaqueList(RenderObjectDataList& opaque, bool frontToBack) {
  // A stable sort leaves equal records in their incoming order. Both object passes walk this order
  // and merge neighbours with equal state, so the sort also shapes the batches.
  std::stable_sort(opaque.begin(), opaque.end(), PrePassLess{frontToBack});
}

Result Render(EngineRenderLoop& loop, RenderObjectDataList& opaque, RenderObjectDataList& leftover,
              const ActiveLightList& lights) {
  Result result;
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  // Leaves with an empty result before any list is sorted or any context flag changed.
  if (!device || !context || !loop.camera) return result;
  Camera& camera = *loop.camera;

  // Sorted once for both object passes; the direction depends on the camera's sort mode and a
  // device capability.
  SortOpaqueList(opaque, IsOpaqueSortFrontToBack(camera.GetOpaqueSortMode(), GetGpuCapabilities().glesTargetFlag));

  // The shadow fade vector and the ambient colour for the lighting shader.
  const Vector4f fade = SetupDeferredFrameValues(camera, *device);
  SetLightmapFade(*device, fade);

  // The two empty braces start the layer map and the receiver bounds; the first is filled just
  // below, the second during the base pass.
  PrePassState state{loop, camera, *device, *context, opaque, leftover, {}, {}};
  auto* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
  if (cameraTarget) cameraTarget->Create();
  // The layers the culled lights leave out get the stencil's light-layer bits.
  BuildLightsLayerStencilMap(lights, state.layers);
  // The object passes hand their stencil reference to the device as global bits.
  context->stencilFromPass = false;

  // Has to come before everything that follows: it fills the leftover list, the receiver bounds
  // and the stencil, and its normals texture is an input of the lighting.
  Object* normals = state.RenderBasePass();
  result.prePassObjectCount = state.drawn;
  // The base pass's depth as a texture for the light pass: drawn again into a texture of its
  // own on OpenGL ES 2.0, copied elsewhere (where the device can).
  DeferredDepthCopy depthCopy;
  // The OpenGL ES 2.0 branch leaves depthCopy at its defaults when the separate depth draw yields
  // no render texture.
  if (device->GetRenderer() == kRendererOpenGLES2) {
    auto* baseDepth = dynamic_cast<RenderTexture*>(RenderBasePassDepth(loop, opaque));
    if (baseDepth) {
      depthCopy.texture = baseDepth;
      depthCopy.textureId = baseDepth->GetTextureId();
      depthCopy.copied = true;
    }
  } else {
    depthCopy = CopyDeferredDepth(loop, cameraTarget);
  }
  result.depthTexture = depthCopy.texture;
  result.depthCopied = depthCopy.copied;
  const GpuCapabilities& caps = GetGpuCapabilities();
  // Bit 0 of the mode asks for a depth texture; bit 1, tested near the end, asks for depth and
  // normals combined.
  const bool depthWanted = (camera.GetDepthTextureMode() & 1u) != 0;
  const bool mainShadows = MainLightCastsShadows(lights);
  // Leftover objects are missing from the base pass's depth. They are drawn into it when the
  // camera wants a depth texture or the main light casts shadows, so that both take these objects
  // into account.
  if (caps.hasStencilInDepthTexture && (depthWanted || mainShadows)) {
    result.leftoverDepthRecords = RenderLeftoverDepth(cameraTarget, leftover, normals, depthWanted);
  }
  // The lighting reads the depth only where the depth texture carries the stencil too.
  if (caps.hasStencilInDepthTexture) BindCameraDepthTexture(depthCopy, cameraTarget);
  // Both names are given the same normals texture, so a shader may read it under either one.
  BindDeferredTexture(*context, s_CameraNormalsId, normals);
  BindDeferredTexture(*context, s_LastCameraNormalsId, normals);

  // Light pass: the lighting material needs the graphics settings' shader with two passes.
  ExecuteCameraEvent(camera, kEventBeforeLighting, context->properties);
  Object* lightBuffer = nullptr;
  const bool hdr = camera.IsHDRInEffect();
  Object* lightingShader = nullptr;
  if (GraphicsSettings* graphics = GetGraphicsSettings()) {
    const BuiltinShaderSettings& settings = graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred);
    lightingShader =
        settings.m_Shader.Dereference() ? PrepareRenderPathMaterial(settings.m_Shader, s_LightingMaterial, 2) : nullptr;
  }
  Object* lightingMaterial = lightingShader ? s_LightingMaterial.Dereference() : nullptr;
  MaterialServices* materials = GetMaterialServices();
  if (lightingMaterial && materials && lights.lights) {
    DeviceMatrixState savedMatrices(*device);
    // Light shapes drawn as wireframe would light only the pixels along their edges, so the mode
    // is turned off here and put back after the lights.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetMirroredWinding(false);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
    DeferredLighting::LoadLightShapeMeshes();
    DeferredLighting::LightingSetup setup;
    setup.material = lightingMaterial;
    // Pass 1 lights an HDR buffer and pass 0 the other kind, which is why the material above is
    // prepared with a demand for two passes.
    setup.pass = hdr ? 1 : 0;
    setup.hdr = hdr;
    // The lights read the same layer map that the base pass used for its stencil references, so
    // the two agree on the bits.
    setup.layers = &state.layers;
    setup.shadowsOn = Shadows::AreEnabled(camera);
    setup.fade = fade;
    // One entry per light with its shadow job over the receivers; the main light comes last.
    const AABB receivers = state.receivers.JobBounds();
    DeferredLighting::LightShadowJobList jobs;
    // Needs the finished receiver bounds; run before the base pass, it would see none of the
    // receivers.
    DeferredLighting::PrepareLightShadowJobs(jobs, lights, loop.cullResults, loop.shadowMapCache, receivers,
                                             setup.shadowsOn);
    // The maps are drawn before the light buffer is bound.
    if (setup.shadowsOn) DeferredLighting::RenderLightShadowMaps(jobs, *device, *context, loop.shadowMapCache);
    // Directional maps are collected on screen against the base pass's depth first.
    if (setup.shadowsOn) DeferredLighting::CollectScreenSpaceShadows(jobs, camera, *device, *context);
    // The light buffer comes with the first light drawn; without lights the fake one stands in.
    if (!jobs.entries.empty() || jobs.main.light) lightBuffer = CreateLightBuffer(camera, hdr);
    if (lightBuffer) DeferredLighting::RenderLights(camera, *device, *context, jobs, setup);
    // Runs whether or not the lights were drawn, since the jobs were prepared either way.
    DeferredLighting::ReleaseLightShadowJobs(jobs);
    if (lightBuffer) result.lightBufferCreated = true;
    device->SetWireframe(wireframe);
  }
  // Keeps the first two fade values and sets the other two to 1 for the draws after the light
  // pass.
  SetLightmapFade(*device, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
  const GfxStencilState disabled;
  // Turns off whatever stencil state the lights left, so it cannot affect the final pass.
  device->SetStencilState(device->CreateStencilState(disabled), 0);
  // Covers every way to arrive without a buffer: no material, no lights, or a texture that was not
  // granted. If this one fails too, the final pass falls back to a built-in texture.
  if (!lightBuffer) {
    // No light drawn: the final pass reads a small buffer of "no light" (black for HDR, white).
    lightBuffer = AcquireTarget("Fake Light Buffer", 16, 16, 0);
    if (lightBuffer) {
      GetCameraServices().SetActiveRenderTexture(lightBuffer, 0, -1);
      const float v = hdr ? 0.0f : 1.0f;
      GetCameraServices().ClearTarget(kGfxClearColor, ColorRGBAf(v, v, v, v), 1.0f, 0);
    }
  }
  // Registered before the event that follows, so commands attached there can already refer to the
  // light buffer.
  loop.SetBuiltinTarget(kBuiltinTargetLightBuffer, lightBuffer);
  ExecuteCameraEvent(camera, kEventAfterLighting, context->properties);
  // Undoes the setting made before the base pass. The early return above comes before that point,
  // so it cannot leave the shared context changed.
  context->stencilFromPass = true;

  state.RenderFinalPass(lightBuffer);
  // The light buffer's surfaces lose their two lowest device flags (a device without surface
  // flags, as the OpenGL ES one, ignores it).
  if (auto* buffer = dynamic_cast<RenderTexture*>(result.lightBufferCreated ? lightBuffer : nullptr)) {
    // The value -4 is 0xFFFFFFFC as an unsigned number: every bit is kept except the lowest two,
    // and the 0 before it sets none.
    device->UpdateSurfaceFlags(buffer->GetColorSurface(), 0, uint32_t(-4));
    device->UpdateSurfaceFlags(buffer->GetDepthSurface(), 0, uint32_t(-4));
  }
  if (camera.GetDepthTextureMode() & 2u) {
    result.depthNormalsTexture = CombineDepthNormals(loop);
    // Producing the combined texture needs a target of its own, so the camera's target is bound
    // again for whatever is drawn next.
    camera.SetRenderTarget();
  }
  // Leaves the device with the camera's view and normal winding for the drawing that follows,
  // whatever the last object used.
  device->SetViewMatrix(loop.worldToCamera);
  device->SetMirroredWinding(false);
  return result;
}

}  // namespace LightPrePass
