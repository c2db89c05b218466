/*
 * Draws a camera's opaque objects through the deferred path. Surface values go into colour targets
 * that share the camera target's depth-stencil, then reflections and lights are added into the
 * fourth target. That target is the camera target itself in HDR; otherwise a full-screen quad
 * carries it there at the end. DeferredShading::Render drives the order and passes one
 * DeferredState through the steps, while objects without a usable deferred pass land in the
 * leftover list. The stencil reference written per object links the steps, since the final quad
 * tests it. The sort has to finish before the G-buffer loop, and that loop has to finish before
 * shadow jobs are prepared, because it gathers the receivers' bounds.
 */
#include "Runtime/Rendering/DeferredShading.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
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
#include "Runtime/Rendering/DeferredReflections.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/OpaqueSortOrder.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {

constexpr int32_t kEventBeforeGBuffer = 4, kEventAfterGBuffer = 5;
constexpr int32_t kEventBeforeLighting = 6, kEventAfterLighting = 7;
constexpr int32_t kEventBeforeFinalPass = 8, kEventAfterFinalPass = 9;
constexpr int32_t kClearFlagsNothing = 4;
constexpr uint32_t kDepthTextureModeDepthNormals = 2;
constexpr int32_t kDeferredSubShaderSlot = 4;
// These numbers are also indices into the device's renderTextureFormatSupport table, so they have
// to stay equal to the texture format values.
constexpr int32_t kFormatARGB32 = 0, kFormatARGB2101010 = 8;

// The -1 values are constant initialisation, so they are in place before the constructor of
// s_DeferredPropertyIds runs and cannot overwrite the ids it stores.
int32_t s_GBufferIds[4] = {-1, -1, -1, -1};
int32_t s_CameraNormalsId = -1, s_LastCameraNormalsId = -1, s_LightBufferId = -1, s_StencilNonBackgroundId = -1;
struct DeferredPropertyIds {
  DeferredPropertyIds() {
    FastPropertyName::Init(s_GBufferIds[0], "_CameraGBufferTexture0");
    FastPropertyName::Init(s_GBufferIds[1], "_CameraGBufferTexture1");
    FastPropertyName::Init(s_GBufferIds[2], "_CameraGBufferTexture2");
    FastPropertyName::Init(s_GBufferIds[3], "_CameraGBufferTexture3");
    FastPropertyName::Init(s_CameraNormalsId, "_CameraNormalsTexture");
    FastPropertyName::Init(s_LastCameraNormalsId, "_LastCameraNormalsTexture");
    FastPropertyName::Init(s_LightBufferId, "_LightBuffer");
    FastPropertyName::Init(s_StencilNonBackgroundId, "_StencilNonBackground");
  }
};
const DeferredPropertyIds s_DeferredPropertyIds;

// The deferred shading and reflections materials of the graphics settings' shaders, for the
// program run.
PPtr<Object> s_DeferredMaterial;
PPtr<Object> s_ReflectionsMaterial;

// Carries the sort direction by value, so the comparison on job workers reads nothing from the
// camera.
struct DeferredLess {
  bool frontToBack;
  bool operator()(const RenderObjectData& a, const RenderObjectData& b) const {
    return CompareDeferredRenderObjects(frontToBack, a, b);
  }
};

// Splits a fade into negative, zero and positive; DeferredBatchKey::Differs applies a different
// tolerance to each class.
int LodFadeClass(float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); }

// The record's deferred subshader: the render loop's replacement choice, else the shader's first
// subshader with a "DEFERRED" pass; -1 when none.
int32_t DeferredSubShader(const RenderObjectData& record, const Glintform::LoadedShader*& loaded) {
  // The loaded shader goes back through the reference even when the answer is -1, and is null for
  // a record without a shader, so callers may use it only with an index of 0 or more.
  loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
  if (!loaded) return -1;
  int32_t index = record.ChosenSubShader();
  if (index < 0) index = loaded->renderPathSubShaders[kDeferredSubShaderSlot];
  // One range check covers both a shader with no deferred slot (-1) and a replacement choice past
  // the end of this shader's list.
  if (index < 0 || index >= int32_t(loaded->subShaders.size())) return -1;
  // An accepted subshader therefore has at least one pass for the G-buffer loop to draw. A chosen
  // subshader without one gives -1; the shader's own deferred slot is not tried after it.
  for (const Glintform::Pass* pass : loaded->subShaders[size_t(index)]->passes)
    if (pass->lightMode == kLightModeDeferred) return index;
  return -1;
}

// Gathers what has to match for two neighbouring records to share one applied pass. Custom
// properties take part by hash, with 0 standing for a renderer that has none.
DeferredBatchKey MakeKey(const RenderObjectData& record) {
  DeferredBatchKey key;
  key.material = record.material;
  key.shader = record.shader;
  const SharedShaderPropertySheet* custom = record.node->renderer->GetCustomProperties();
  key.customPropertiesHash = custom ? custom->GetHash() : 0;
  key.subShaderWord = record.subShaderWord;
  key.lightmapIndices = record.lightmapIndices;
  key.lodFade = record.node->lodFade;
  return key;
}

// Asks for no depth buffer because BindSurfaces pairs the target with the camera target's depth. A
// null result is passed on and later makes BindSurfaces answer false.
Object* AcquireGBufferTarget(int32_t width, int32_t height, int32_t format, bool linear) {
  TemporaryRenderTextureRequest request;
  request.width = width;
  request.height = height;
  request.depthBuffer = 0;
  request.format = format;
  request.colorSpace = linear ? 1 : 0;
  request.antiAliasing = 1;
  request.name = "Deferred GBuffer";
  CameraServices& services = GetCameraServices();
  Object* texture = services.AcquireTemporaryRenderTexture(request);
  if (!texture) return nullptr;
  services.SetTextureFilterMode(*texture, 0);
  if (auto* rt = dynamic_cast<RenderTexture*>(texture)) rt->Create();
  return texture;
}

// Binds the targets as colour surfaces with the camera target's depth-stencil surface.
bool BindSurfaces(Object* const* targets, int32_t count, RenderTexture* cameraTarget, uint32_t flags) {
  // The count may be at most 4, the size of these arrays. A null or non-RenderTexture entry
  // returns false before anything is bound, so the previous targets stay active; a null camera
  // target binds colour without depth.
  RenderSurfaceBase* colors[4] = {};
  RenderTexture* textures[4] = {};
  for (int32_t i = 0; i < count; ++i) {
    textures[i] = dynamic_cast<RenderTexture*>(targets[i]);
    if (!textures[i]) return false;
    colors[i] = textures[i]->GetColorSurface();
  }
  RenderSurfaceBase* depth = cameraTarget ? cameraTarget->GetDepthSurface() : nullptr;
  return RenderTexture::SetActiveSurfaces(count, colors, depth, textures, 0, -1, flags);
}

// Lives only for the length of one Render call and holds references to the caller's lists. Render
// fills it by position, so the order of the members up to the layer map matters. RenderGBuffer
// writes the targets, receivers and count that the later steps read.
struct DeferredState {
  EngineRenderLoop& loop;
  Camera& camera;
  GfxDevice& device;
  PassContext& context;
  RenderObjectDataList& opaque;
  RenderObjectDataList& leftover;
  bool hdr;
  bool reflections;
  LightLayerStencilMap layers;
  Object* gBuffer[4] = {};
  // Has to be set before RenderGBuffer, which takes both the target size and the depth-stencil
  // surface from it.
  RenderTexture* cameraTarget = nullptr;
  ShadowReceiverBounds receivers;
  bool leftoverReceivesShadows = false;
  int32_t drawn = 0;

  void RenderGBuffer();
  void RenderFinalPass(Object& material);
};

// Walks the sorted records once, merging neighbours with equal key, pass and stencil reference
// into batches. Records it cannot draw go to the leftover list in the same sorted order.
void DeferredState::RenderGBuffer() {
  device.SetMirroredWinding(false);
  const DeviceStencilState* stencil = device.CreateStencilState(MakeBaseStencilState());
  CameraServices& services = GetCameraServices();
  int32_t width = -1, height = -1;
  if (cameraTarget) services.GetRenderTextureSize(*cameraTarget, width, height);
  const int32_t normalFormat = DeferredShading::GetGBufferNormalFormat();
  // In HDR only three targets are acquired, since the camera target takes the fourth place below.
  const int32_t count = hdr ? 3 : 4;
  for (int32_t i = 0; i < count; ++i) {
    // Targets 0 and 1 are ARGB32; target 2 and, without HDR, the light buffer in 3 use the
    // normals' format and ask for the linear colour space.
    gBuffer[i] = AcquireGBufferTarget(width, height, i < 2 ? kFormatARGB32 : normalFormat, i >= 2);
    loop.SetBuiltinTarget(kBuiltinTargetGBuffer0 + i, gBuffer[i]);
  }
  const bool clearNothing = int32_t(camera.GetClearFlags()) == kClearFlagsNothing;
  if (hdr) {
    // The camera target is the light buffer: cleared as the camera says, then bound as target 3.
    camera.SetRenderTarget();
    camera.Clear(false);
    gBuffer[3] = cameraTarget;
  }
  const uint32_t flags =
      (hdr ? kActiveKeepViewport : 0u) | kActiveDiscardColor | (clearNothing ? 0u : kActiveDiscardDepth);
  // In HDR the first binding leaves out the camera target, so the clear to zero below cannot wipe
  // the background the camera has just cleared into it. All four are bound together only
  // afterwards.
  const bool bound = BindSurfaces(gBuffer, count, cameraTarget, flags);
  // A camera that clears nothing keeps its existing depth and stencil here: only colour is
  // cleared, and the flags above leave out the depth discard.
  if (bound) device.Clear(clearNothing ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
  if (bound && hdr) BindSurfaces(gBuffer, 4, cameraTarget, flags);

  device.SetViewMatrix(loop.worldToCamera);
  ExecuteCameraEvent(camera, kEventBeforeGBuffer, context.properties);

  // Per-object values start from the same state as in the forward path; with deferred
  // reflections the objects see only the black cube (the reflections are added to the light
  // buffer instead).
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  ObjectShaderValueCache objectValues;
  objectValues.Reset(values);
  const LightmapRenderData& lightmaps = GetLightmapRenderData();
  lightmaps.SetGlobalShaderValues(context);
  ReflectionProbeBlendData defaultProbes = GetReflectionProbes().GetDefaultBlend();
  if (reflections) {
    const HdrDecodeConstants plain = GetHdrDecodeConstants(0, false);
    for (ReflectionProbeBlendEntry& entry : defaultProbes.probes) {
      entry.texture = BuiltinTextures::GetBlackCubeTextureID();
      entry.decodeValues = Vector4f(plain.x, plain.y, plain.z, plain.w);
    }
  }
  // With deferred reflections this one call serves the whole loop; otherwise it is the starting
  // value that each object's own probes replace.
  objectValues.SetReflectionProbes(defaultProbes, values);
  const bool realtimeGI = lightmaps.HasGISystems() && lightmaps.HasGIProbeSets();
  float ambientProbe[kLightProbeCoefficientCount] = {};
  GetCameraServices().ApplyAmbient(ambientProbe);
  const int32_t probePassFlag = lightmaps.HasLightProbeTetrahedra() ? 1 : 0;
  const uint32_t probeFlags = lightmaps.HasLightProbes() ? 1u : 0u;

  const float shadowDistance = camera.GetEffectiveShadowDistance();
  // Only a starting size, one leftover per sixteen records: 1600 opaque records reserve room for
  // 100.
  leftover.reserve(opaque.size() / 16);
  DrawBatcher batcher;
  DeferredBatchKey lastKey;
  // Guards the first record, when lastKey holds nothing to compare with. In the same way lastPass
  // at -1 matches no pass index, so the first pass is applied.
  bool haveKey = false;
  int32_t lastPass = -1;
  uint32_t lastRef = 0xFFFFFFFFu;
  DrawBatchPass drawPass;
  bool passValid = false;
  for (RenderObjectData& record : opaque) {
    const VisibleNode& node = *record.node;
    BaseRenderer& renderer = *node.renderer;
    const Glintform::LoadedShader* loaded = nullptr;
    // When the targets could not be bound, each record gets -1 and moves to the leftover list, so
    // nothing is drawn into whatever target is active.
    const int32_t subShader = bound ? DeferredSubShader(record, loaded) : -1;
    // Beyond the shadow distance when even the bounds' nearest point along the view axis is.
    const float reach = ViewAxisReach(loop.worldToCamera, node.transform.worldAABB);
    // With a shadow distance of 50, an object at depth 60 with reach 15 starts at 45 and still
    // receives shadows; with reach 5 it starts at 55 and counts as beyond.
    const bool beyond = record.viewDepth > shadowDistance && record.viewDepth - reach > shadowDistance;
    const bool receives = !beyond && renderer.GetReceiveShadows();
    if (subShader < 0) {
      if (receives) {
        // Leftover objects widen the receiver bounds too, so the shadow jobs prepared from these
        // bounds take them into account.
        receivers.Grow(node.transform.worldAABB);
        leftoverReceivesShadows = true;
      }
      leftover.push_back(record);
      continue;
    }
    const DeferredBatchKey key = MakeKey(record);
    const bool keyChanged = !haveKey || DeferredBatchKey::Differs(key, lastKey);
    if (keyChanged) {
      // Pending draws belong to the old key, so they have to go out before the fade and transform
      // sign change on the device.
      batcher.Flush();
      lastKey = key;
      haveKey = true;
      ApplyLodFade(device, context, node.lodFade);
      SetWorldTransformSign(device, (record.subShaderWord & RenderObjectData::kTransformSignBit) != 0);
    } else if (record.shader->GetDisableBatching(node.lodFade)) {
      // The key is unchanged, but the shader refuses batching at this fade, so the earlier object
      // is sent off by itself.
      batcher.Flush();
    }
    // The object's lightmap scale-offsets, ambient harmonics (its probes', else the scene's)
    // and, without deferred reflections, its reflection probes.
    objectValues.SetLightmapScaleOffsets(renderer, record.staticBatchIndex != 0, values);
    float sh[kLightProbeCoefficientCount];
    GetObjectLightProbeSH(renderer, node.transform.worldAABB, ambientProbe,
                          RendererUsesLightProbes(renderer, probePassFlag, probeFlags), sh);
    objectValues.SetAmbientSH(sh, values);
    if (!reflections) {
      ReflectionProbeBlendData probes;
      GetRendererReflectionProbes(renderer, node.transform.worldAABB, defaultProbes, probes);
      objectValues.SetReflectionProbes(probes, values);
    }
    StencilObjectFacts facts;
    // Indices 0xFFFE and 0xFFFF count as no lightmap here, and likewise for the realtime index
    // below.
    facts.bakedLightmap = renderer.GetLightmapIndex() < 0xFFFE;
    facts.usesLightProbesOrGI = realtimeGI && renderer.GetRealtimeLightmapIndex() < 0xFFFE;
    facts.beyondShadowDistance = beyond;
    facts.layer = renderer.GetLayer();
    const uint32_t ref = ComputeBaseStencilRef(facts, layers, 0);
    const Glintform::SubShader& sub = *loaded->subShaders[size_t(subShader)];
    const DrawBatchNode batchNode = MakeDeferredBatchNode(node);
    bool earlierPass = false;
    for (size_t k = 0; k < sub.passes.size(); ++k) {
      Glintform::Pass* pass = sub.passes[k];
      if (pass->lightMode != kLightModeDeferred) continue;
      // A run of objects batches fully only with a single deferred pass. With passes 0 and 1, each
      // object goes 0 then 1, and the next object's pass 0 differs from lastPass 1, so every step
      // flushes and applies again.
      const bool passChanged = int32_t(k) != lastPass || ref != lastRef;
      if (passChanged) batcher.Flush();
      if (passChanged || keyChanged || earlierPass) {
        lightmaps.SetupObjectLightmaps(renderer.GetLightmapIndex(), renderer.GetRealtimeLightmapIndex(), context);
        const ChannelBindings* bindings = record.material->ApplyPass(*pass, context);
        // The answer holds until the next apply: if the pass gives no bindings, the following
        // records that reuse it are skipped as well, though they still count as drawn.
        passValid = bindings != nullptr;
        if (passValid) drawPass = MakeDeferredDrawPass(*bindings, record, node.lodFade);
        // The pass hands its own reference over as the device's global bits.
        device.SetStencilState(stencil, int32_t(ref | device.GetGlobalStencilRefBits()));
        lastPass = int32_t(k);
        lastRef = ref;
      }
      earlierPass = true;
      if (receives) receivers.Grow(node.transform.worldAABB);
      if (passValid) batcher.AddDraw(renderer, batchNode, record.subsetIndex, drawPass);
    }
    ++drawn;
  }
  // The last batch is still pending when the loop ends and has to be drawn with its own stencil
  // state, before the reset below and before the event's commands.
  batcher.Flush();
  // While the passes hand their stencil over, later draws would keep the G-buffer's state.
  device.SetStencilState(device.CreateStencilState(GfxStencilState()), 0);
  ExecuteCameraEvent(camera, kEventAfterGBuffer, context.properties);
}

// Runs only without HDR: it clears the camera target's colour and draws the light buffer over it
// with pass 1 of the shading material.
void DeferredState::RenderFinalPass(Object& material) {
  device.SetMirroredWinding(false);
  camera.SetRenderTarget();
  const bool wireframe = device.GetWireframe();
  // A quad drawn as wireframe would fill only its edges, so the mode is off until the end of the
  // pass and then put back.
  device.SetWireframe(false);
  // The same bit as the 0x80 mask and reference used below, given to the shader as a float; the
  // values have to change together.
  context.properties.SetFloat(s_StencilNonBackgroundId, 128.0f);
  // Colour only: the stencil of the G-buffer pass decides where the light buffer lands.
  camera.Clear(true);
  BindDeferredTexture(context, s_LightBufferId, gBuffer[3]);
  ExecuteCameraEvent(camera, kEventBeforeFinalPass, context.properties);
  MaterialServices* materials = GetMaterialServices();
  if (materials && materials->SetMaterialPass(material, 1, context.properties)) {
    // Passes where bit 0x80 is set and writes nothing. A stencil of 0xC1 masks to 0x80 and is
    // drawn; 0x41 masks to 0 and keeps the cleared background.
    GfxStencilState geometry;
    geometry.stencilEnable = 1;
    geometry.readMask = 0x80;
    geometry.writeMask = 0;
    geometry.stencilFuncFront = geometry.stencilFuncBack = kFuncEqual;
    device.SetStencilState(device.CreateStencilState(geometry), 0x80);
    // Restores the matrices when this block ends, so the after-event's commands do not run under
    // the quad's projection.
    DeviceMatrixState saved(device);
    SetUnitSquareOrthoProjection(0, device, -1.0f, 100.0f);
    DrawUnitQuad();
  }
  ExecuteCameraEvent(camera, kEventAfterFinalPass, context.properties);
  device.SetWireframe(wireframe);
}

}  // namespace

// Answers true when the second record needs a new batch.
bool DeferredBatchKey::Differs(const DeferredBatchKey& a, const DeferredBatchKey& b) {
  if (a.material != b.material || a.shader != b.shader || a.customPropertiesHash != b.customPropertiesHash ||
      a.subShaderWord != b.subShaderWord || a.lightmapIndices != b.lightmapIndices)
    return true;
  const int classA = LodFadeClass(a.lodFade), classB = LodFadeClass(b.lodFade);
  if (classA != classB) return true;
  // Negative fades have to be practically equal. Positive ones are compared in sixteenths: 0.50
  // and 0.55 give 8.0 and 8.8, both step 8, and share a batch; 0.57 gives 9.12, step 9, and starts
  // a new one.
  if (classA < 0) return std::fabs(a.lodFade - b.lodFade) > 1e-6f;
  if (classA > 0) return std::floor(16.0f * a.lodFade) != std::floor(16.0f * b.lodFade);
  return false;
}

bool CompareDeferredRenderObjects(bool frontToBack, const RenderObjectData& a, const RenderObjectData& b) {
  return CompareOpaqueRenderObjects(OpaqueSortOptions{frontToBack, false}, a, b);
}

namespace DeferredShading {

int32_t GetGBufferNormalFormat() {
  return GetGpuCapabilities().renderTextureFormatSupport[kFormatARGB2101010] ? kFormatARGB2101010 : kFormatARGB32;
}

Result Render(EngineRenderLoop& loop, RenderObjectDataList& opaque, RenderObjectDataList& leftover,
              const ActiveLightList& lights) {
  // Each early return below leaves result.drawn at its default and both lists untouched.
  Result result;
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  GraphicsSettings* graphics = GetGraphicsSettings();
  if (!device || !context || !loop.camera || !graphics) return result;
  const BuiltinShaderSettings& settings = graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred);
  // Two passes are asked for because pass 0 draws the lights and pass 1 the final quad.
  if (!settings.m_Shader.Dereference() || !PrepareRenderPathMaterial(settings.m_Shader, s_DeferredMaterial, 2))
    return result;
  Object* material = s_DeferredMaterial.Dereference();
  if (!material) return result;
  // Reflections when the graphics settings ask for them and their shader has a pass.
  const BuiltinShaderSettings& reflections = graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
  // A null material only turns deferred reflections off; the objects then get their reflection
  // probes in the G-buffer pass instead.
  Object* reflectionsMaterial = reflections.m_Mode != 0 && reflections.m_Shader.Dereference() &&
                                        PrepareRenderPathMaterial(reflections.m_Shader, s_ReflectionsMaterial, 1)
                                    ? s_ReflectionsMaterial.Dereference()
                                    : nullptr;
  result.drawn = true;
  Camera& camera = *loop.camera;

  const bool frontToBack = IsOpaqueSortFrontToBack(camera.GetOpaqueSortMode(), GetGpuCapabilities().glesTargetFlag);
  // The sort runs on job workers while the frame's values are set up; waited for before drawing.
  JobCompletionToken sortFence;
  // Lists under 64 records are given no job queue. Until the wait below, the list belongs to the
  // sort and must not be read or changed.
  ScheduleParallelSort(opaque.data(), opaque.size(), DeferredLess{frontToBack}, sortFence,
                       opaque.size() >= 64 ? GetJobQueue() : nullptr);

  // The shadow fade vector and the ambient colour for the lighting shaders.
  const Vector4f fade = SetupDeferredFrameValues(camera, *device);

  DeferredState state{
      loop, camera, *device, *context, opaque, leftover, camera.IsHDRInEffect(), reflectionsMaterial != nullptr, {}};
  state.cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
  if (state.cameraTarget) state.cameraTarget->Create();
  // Needed before the G-buffer pass, which builds each object's stencil reference from this map;
  // the lights later read the same map, so both sides agree on the layer bits.
  BuildLightsLayerStencilMap(lights, state.layers);

  // The object passes hand their stencil reference to the device as global bits, which the
  // G-buffer pass ORs into its own.
  context->stencilFromPass = false;
  // The last two components stay at 1 for the object passes only; the full fade vector is set
  // again before the lights.
  SetLightmapFade(*device, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
  if (!sortFence.IsEmpty()) WaitForJobCompletion(sortFence);
  state.RenderGBuffer();
  result.gBufferObjectCount = state.drawn;
  // Shadow-map jobs for the lights over the receivers (the main light drawn last).
  const AABB receivers = state.receivers.JobBounds();
  DeferredLighting::LightShadowJobList jobs;
  const bool shadowsOn = Shadows::AreEnabled(camera);
  // Called with shadows off as well, because RenderLights takes its lights from these jobs.
  DeferredLighting::PrepareLightShadowJobs(jobs, lights, loop.cullResults, loop.shadowMapCache, receivers, shadowsOn);
  // The maps are drawn before the lights read them; the G-buffer's four targets come back after,
  // as the drawing puts back only a single target.
  if (shadowsOn) {
    const RectInt viewport = device->GetViewport();
    DeferredLighting::RenderLightShadowMaps(jobs, *device, *context, loop.shadowMapCache);
    BindSurfaces(state.gBuffer, 4, state.cameraTarget, kActiveKeepViewport);
    device->SetViewport(viewport);
  }
  // The leftover objects' depth joins the camera depth when the camera wants a depth texture or
  // a main directional light casts shadows (then only shadow receivers with a caster pass).
  const bool depthWanted = (camera.GetDepthTextureMode() & 1u) != 0;
  const bool mainShadows = MainLightCastsShadows(lights);
  if (GetGpuCapabilities().hasDepthTextures && (depthWanted || mainShadows)) {
    result.leftoverDepthRecords = RenderLeftoverDepth(state.cameraTarget, leftover, state.gBuffer[0], depthWanted);
    if (state.hdr) camera.SetRenderTarget();
  }
  // The camera depth as a texture for the lighting: copied where the device can, else the
  // camera target's own.
  const DeferredDepthCopy depthCopy = CopyDeferredDepth(loop, state.cameraTarget);
  result.depthTexture = depthCopy.texture;
  result.depthCopied = depthCopy.copied;
  // The copy is taken after the leftover depth has been drawn, so reflections and lights see those
  // objects in it too.
  BindCameraDepthTexture(depthCopy, state.cameraTarget);
  for (int32_t i = 0; i < 4; ++i) BindDeferredTexture(*context, s_GBufferIds[i], state.gBuffer[i]);
  if (reflectionsMaterial) {
    Object* buffer =
        DeferredReflections::Render(loop, camera, *device, *context, state.cameraTarget, *reflectionsMaterial);
    // Without a buffer the frame carries on and is lit without the deferred reflections.
    if (buffer) {
      result.reflectionsComposited = DeferredReflections::Composite(
          camera, *device, *context, buffer, state.gBuffer[3], state.cameraTarget, *reflectionsMaterial, state.hdr);
    }
  }

  // Lights: every visible light into the light buffer (target 3, or the camera target in HDR).
  BindDeferredTexture(*context, s_CameraNormalsId, state.gBuffer[2]);
  BindDeferredTexture(*context, s_LastCameraNormalsId, state.gBuffer[2]);
  const bool wireframe = device->GetWireframe();
  device->SetWireframe(false);
  device->SetMirroredWinding(false);
  const GfxStencilState disabled;
  // Put back after the lights and again after the final pass, so their stencil tests do not affect
  // the event commands or later drawing.
  const DeviceStencilState* disabledState = device->CreateStencilState(disabled);
  SetLightmapFade(*device, fade);
  {
    // Covers both lighting events, so the identity world matrix and any changes by the light draws
    // end with this block.
    DeviceMatrixState savedMatrices(*device);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
    ExecuteCameraEvent(camera, kEventBeforeLighting, context->properties);
    DeferredLighting::LoadLightShapeMeshes();
    // Directional maps are collected on screen against the depth bound above.
    if (shadowsOn) {
      const RectInt viewport = device->GetViewport();
      if (DeferredLighting::CollectScreenSpaceShadows(jobs, camera, *device, *context)) device->SetViewport(viewport);
    }
    // Only the light buffer is bound as colour, since the lights sample the other G-buffer targets
    // as textures. If binding fails or there are no lights, the after-lighting event still runs.
    Object* lightTargets[1] = {state.gBuffer[3]};
    if (state.gBuffer[3] && BindSurfaces(lightTargets, 1, state.cameraTarget, kActiveKeepViewport) && lights.lights) {
      DeferredLighting::LightingSetup setup;
      setup.material = material;
      setup.pass = 0;
      setup.setsBlendFactors = true;
      setup.hdr = state.hdr;
      setup.layers = &state.layers;
      setup.shadowsOn = shadowsOn;
      setup.fade = fade;
      result.lightDraws += DeferredLighting::RenderLights(camera, *device, *context, jobs, setup);
    }
    device->SetStencilState(disabledState, 0);
    ExecuteCameraEvent(camera, kEventAfterLighting, context->properties);
  }
  device->SetWireframe(wireframe);
  // Matches the false set before the G-buffer pass: from here passes apply their own stencil
  // again, including the final quad's material.
  context->stencilFromPass = true;

  // In HDR the lights already went into the camera target, so there is nothing to copy; both
  // events still fire so that commands attached to them run.
  if (state.hdr) {
    ExecuteCameraEvent(camera, kEventBeforeFinalPass, context->properties);
    ExecuteCameraEvent(camera, kEventAfterFinalPass, context->properties);
  } else {
    state.RenderFinalPass(*material);
  }
  device->SetStencilState(disabledState, 0);
  if (camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals)
    result.depthNormalsTexture = CombineDepthNormals(loop);
  camera.SetRenderTarget();
  device->SetViewMatrix(loop.worldToCamera);
  device->SetMirroredWinding(false);
  SetWorldTransformSign(*device, false);
  // Released last, once the lighting that reads the jobs' shadow maps is finished.
  DeferredLighting::ReleaseLightShadowJobs(jobs);
  return result;
}

}  // namespace DeferredShading
