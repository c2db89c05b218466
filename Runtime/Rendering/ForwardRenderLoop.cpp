// Sections: collection; shadow preparation and sorting; drawing.

#include "Runtime/Rendering/ForwardRenderLoop.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Rendering/CameraEvents.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/OpaqueSortOrder.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"

namespace {

// Command-buffer events of the forward passes.
constexpr int32_t kEventBeforeForwardOpaque = 10;
constexpr int32_t kEventAfterForwardOpaque = 11;
constexpr int32_t kEventBeforeForwardAlpha = 16;
constexpr int32_t kEventAfterForwardAlpha = 17;

// Bit tested against the option mask that Render builds from the camera services' soft vegetation
// setting.
constexpr uint32_t kSoftVegetationOption = 1;
constexpr int32_t kLightDirectional = 1;
// ORed into the caller's set-up flags when the camera is set up again after shadow maps were
// drawn.
constexpr int32_t kSetupRenderShadowTarget = 2;
// Below this many passes the sort runs here: no job, nothing allocated.
constexpr size_t kMinimumJobSortCount = 64;

/// What decides whether two consecutive passes can share set-up and batch.
struct ForwardDrawState {
  // Compared by address. The same record with the same pass counts as equal before any other field
  // is looked at.
  const RenderObjectData* record = nullptr;
  Material* material = nullptr;
  Shader* shader = nullptr;
  const SharedShaderPropertySheet* propertyBlock = nullptr;
  uint16_t subShaderWord = 0;
  uint32_t lightmapIndices = 0;
  // Compared in steps, not exactly; see ForwardDrawStateEquals.
  float lodFade = 0.0f;
  const Glintform::Pass* pass = nullptr;
  const ForwardLightBlock* lights = nullptr;
};

// Splits LOD fades into negative, zero and positive, since each class has its own rule for what
// counts as equal.
int32_t SignClass(float value) { return value < 0.0f ? -1 : (value > 0.0f ? 1 : 0); }

// Compares the lists by light pointer and in order, so the same two lights in swapped places count
// as different. A missing block makes the states unequal, which costs a batch but cannot mix
// lighting.
bool SameLights(const ForwardLightBlock* a, const ForwardLightBlock* b) {
  if (!a || !b) return false;
  if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount ||
      a->vertexLightCount != b->vertexLightCount)
    return false;
  // Pixel and vertex lights are compared as one run of pointers. With both counts zero the memcmp
  // is skipped and only the fades decide.
  const int32_t n = a->pixelLightCount + a->vertexLightCount;
  if (n && std::memcmp(a->GetLights(), b->GetLights(), size_t(n) * sizeof(const ActiveLight*)) != 0) return false;
  return std::fabs(a->lastPixelLightFade - b->lastPixelLightFade) <= 1e-6f &&
         std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) <= 1e-6f;
}

// Renderers' own property values are the same state when their contents agree (the sprites of
// one atlas each hold the same texture), not only when they are one sheet.
bool SamePropertyBlocks(const SharedShaderPropertySheet* a, const SharedShaderPropertySheet* b) {
  if (a == b) return true;
  // Differing hashes reject the pair cheaply. Equal hashes prove nothing yet, so the contents are
  // compared afterwards. A renderer with a sheet never matches one without.
  if (!a || !b || a->GetHash() != b->GetHash()) return false;
  return a->GetProperties().HasSameContents(b->GetProperties());
}

// True when entry a can join the batch that b opened without applying the pass again. Whatever is
// set only on a state change has to be covered here, or a draw would inherit the wrong value from
// the batch's first object.
bool ForwardDrawStateEquals(const ForwardDrawState& a, const ForwardDrawState& b) {
  if (a.record == b.record && a.pass == b.pass) return true;
  if (a.material != b.material || a.shader != b.shader || a.subShaderWord != b.subShaderWord ||
      a.lightmapIndices != b.lightmapIndices || a.pass != b.pass ||
      !SamePropertyBlocks(a.propertyBlock, b.propertyBlock))
    return false;
  const int32_t sign = SignClass(a.lodFade);
  if (sign != SignClass(b.lodFade)) return false;
  // Negative fades must agree to within 1e-6, while positive ones are grouped in sixteenths: 0.50
  // and 0.55 both floor to step 8 and match, but 0.57 gives 9.12, step 9, and starts a new state.
  if (sign < 0 && std::fabs(a.lodFade - b.lodFade) > 1e-6f) return false;
  if (sign > 0 && std::floor(16.0f * a.lodFade) != std::floor(16.0f * b.lodFade)) return false;
  return SameLights(a.lights, b.lights);
}

}  // namespace

// CollectOne calls this twice for a pass, once to count and once to emit, so the answer must
// depend on nothing but the arguments.
bool AcceptForwardPass(const Glintform::Pass& pass, uint32_t requiredOptionMask, bool lightmapped, bool rgbmDecoding,
                       bool vertexLitSubShader, bool hasPixelLights) {
  const uint32_t required = pass.softVegetation ? kSoftVegetationOption : 0u;
  // A pass without the soft vegetation requirement has required == 0 and gets through with any
  // mask. With required == 1 and mask 0 the test is 0 != 1 and the pass is dropped.
  if ((required & requiredOptionMask) != required) return false;
  const int32_t mode = pass.lightMode;
  // The three vertex modes exclude each other: for a given lightmap state and decoding, exactly
  // one of them runs, besides the passes marked Always.
  if (vertexLitSubShader) {
    switch (mode) {
      case kLightModeAlways: return true;
      case kLightModeVertex: return !lightmapped;
      case kLightModeVertexLM: return lightmapped && !rgbmDecoding;
      case kLightModeVertexLMRGBM: return lightmapped && rgbmDecoding;
      default: return false;
    }
  }
  // Additive passes are dropped for objects without pixel lights, because the draw loop issues one
  // draw per pixel light and would have nothing to do.
  return mode == kLightModeAlways || mode == kLightModeForwardBase || (mode == kLightModeForwardAdd && hasPixelLights);
}

// The entry adds what the shared comparison cannot read from a record: the first-pass bit, the
// pass index and the record index.
bool ForwardOpaqueLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const {
  const OpaquePassKeys passA{(a.passWord & ForwardPassEntry::kFirstPassBit) != 0, a.GetPassIndex(), a.recordIndex};
  const OpaquePassKeys passB{(b.passWord & ForwardPassEntry::kFirstPassBit) != 0, b.GetPassIndex(), b.recordIndex};
  return CompareOpaqueRenderObjects(OpaqueSortOptions{frontToBack, true}, records[a.recordIndex],
                                    records[b.recordIndex], passA, passB);
}

// Each key is consulted only when all earlier ones tie. Sort key, queue and distance come first
// because blending depends on draw order; the state keys further down merely bring equal states
// together among objects at the same depth.
bool ForwardTransparentLess::operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const {
  const RenderObjectData& A = records[a.recordIndex];
  const RenderObjectData& B = records[b.recordIndex];
  if (A.globalSortKey != B.globalSortKey) return A.globalSortKey < B.globalSortKey;
  if (A.queue != B.queue) return A.queue < B.queue;
  if (A.sortDistance != B.sortDistance) return A.sortDistance < B.sortDistance;
  if (A.canvasSortKey != B.canvasSortKey) return A.canvasSortKey < B.canvasSortKey;
  if (A.materialIndex != B.materialIndex) return A.materialIndex < B.materialIndex;
  const uint32_t firstA = a.passWord & ForwardPassEntry::kFirstPassBit,
                 firstB = b.passWord & ForwardPassEntry::kFirstPassBit;
  // Reversed comparison: the entry carrying the first-pass bit has the larger value and goes ahead
  // of the object's other passes.
  if (firstA != firstB) return firstA > firstB;
  if (A.lightmapIndices != B.lightmapIndices) return A.lightmapIndices < B.lightmapIndices;
  // Descending, so objects with a positive static batch index precede those with index 0, which
  // the draw loop treats as outside a static batch.
  if (A.staticBatchIndex != B.staticBatchIndex) return A.staticBatchIndex > B.staticBatchIndex;
  // The shader can be dereferenced without a check because CollectOne emits no entry for a record
  // whose shader is null.
  const int32_t shaderA = A.shader->GetInstanceID(), shaderB = B.shader->GetInstanceID();
  if (shaderA != shaderB) return shaderA < shaderB;
  const int32_t materialA = A.material->GetInstanceID(), materialB = B.material->GetInstanceID();
  if (materialA != materialB) return materialA < materialB;
  if (a.GetPassIndex() != b.GetPassIndex()) return a.GetPassIndex() < b.GetPassIndex();
  // The final tie-break on the record index keeps the order independent of how the sort splits its
  // work.
  return a.recordIndex < b.recordIndex;
}

namespace {

/// The per-object light lists of the results: waited for, or run here over the visible nodes
/// when the lighting side handed only the active lights. Null without lights.
const PerObjectLightLists* ReadyLightLists(CullResults& results) {
  PerObjectLightLists* lists = results.perObjectLights;
  if (!lists || lists->lights.GetCount() == 0 || !lists->lights.lights) return nullptr;
  // The lists may still be being written by jobs, so not even the size of offsets may be read
  // before this wait.
  if (!lists->fence.IsEmpty()) WaitForJobCompletion(lists->fence);
  const size_t nodeCount = results.visibleNodes.size();
  // Offsets hold one more element than there are nodes: node i owns the pairs from offsets[i] up
  // to, not including, offsets[i + 1]. With offsets 0, 2, 2, 5, node 1 has no lights and node 2
  // has pairs 2 to 4. Any other size means the lists do not fit these nodes and are built here.
  if (lists->offsets.size() != nodeCount + 1) {
    // The new elements hold garbage until the loop below assigns them, so a field added to the
    // record needs an assignment there too.
    lists->records.resize_uninitialized(nodeCount);
    for (size_t i = 0; i < nodeCount; ++i) {
      const VisibleNode& node = results.visibleNodes[i];
      VisibleRendererRecord& record = lists->records[i];
      record.localToWorld = node.transform.worldMatrix;
      record.worldAABB = node.transform.worldAABB;
      record.localAABB = node.transform.localAABB;
      record.transformType = node.transform.transformType;
      record.renderer = node.renderer;
      record.lateGroup = 0;
    }
    PerObjectLightSettings settings;
    settings.renderingPath = results.parameters.renderingPath;
    const LightmapRenderData& lightmapData = GetLightmapRenderData();
    settings.hasGIProbeSets = lightmapData.HasGIProbeSets();
    settings.hasGISystems = lightmapData.HasGISystems();
    lists->offsets.clear();
    lists->pairs.clear();
    CullPerObjectLights(lists->records.data(), nodeCount, lists->lights, settings, lists->pairs, lists->offsets,
                        lists->fence, nullptr);
    // The culling may have left work behind the fence, and the callers read offsets and pairs
    // straight away.
    if (!lists->fence.IsEmpty()) WaitForJobCompletion(lists->fence);
    // If the offsets still do not fit, the objects are lit as if there were no lights, rather than
    // indexed out of range.
    if (lists->offsets.size() != nodeCount + 1) return nullptr;
  }
  return lists;
}

// Turns records into light blocks and pass entries during one Render call. It holds references, so
// the loop, results and scratch must outlive it. Render fills in setup, considerShadows and lights
// after construction, and all three must be final before Collect runs.
struct Collector {
  EngineRenderLoop& loop;
  CullResults& results;
  ForwardScratch& scratch;
  bool opaque;
  bool vertexLitCamera;
  bool considerShadows;
  uint32_t optionMask;
  bool rgbm;
  ForwardLightSetup setup;
  const PerObjectLightLists* lights;

  void Collect(RenderObjectDataList& objects) {
    const size_t count = objects.size();
    // Left uninitialized because CollectOne writes its slot before any of its early returns.
    scratch.lightBlockOffset.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i) CollectOne(objects[i], int32_t(i));
  }

  void CollectOne(RenderObjectData& record, int32_t recordIndex) {
    // Stored as an offset, not a pointer, because lightData can move as it grows. A record that
    // returns early leaves an offset with no block of its own behind it, which is harmless since
    // it gets no pass entry to read it through.
    scratch.lightBlockOffset[size_t(recordIndex)] = int32_t(scratch.lightData.size());
    const Glintform::LoadedShader* loaded = record.shader ? record.shader->GetLoadedShader() : nullptr;
    if (!loaded || loaded->subShaders.empty()) return;
    // A copy per record: the flags set below belong to this object and must not carry over to the
    // next.
    ForwardLightSetup recordSetup = setup;
    // The low 16 bits are the lightmap index, and 0xFFFE and 0xFFFF both mean none. An index of 3
    // is lightmapped, 0xFFFF is not.
    const bool lightmapped = (record.lightmapIndices & 0xFFFF) < 0xFFFE;
    if (lightmapped) recordSetup.flags |= ForwardLightSetup::kLightmapped;

    int32_t subShader = record.ChosenSubShader();
    bool vertexLit = false;
    if (subShader < 0) {
      // Slot 2 holds the forward subshader. A vertex-lit camera, or a shader without that slot,
      // falls back to slot 1 for lightmapped objects and slot 0 for the rest; if that is missing
      // too, the object is not drawn.
      if (vertexLitCamera || loaded->renderPathSubShaders[2] < 0) {
        subShader = loaded->renderPathSubShaders[lightmapped ? 1 : 0];
        vertexLit = true;
        recordSetup.flags |= ForwardLightSetup::kVertexLitSubShader;
        if (subShader < 0) return;
      } else {
        subShader = loaded->renderPathSubShaders[2];
      }
      // Writes the choice back while keeping the transform sign bit, which the draw loop reads
      // from the same word and which also takes part in the state comparison.
      record.subShaderWord =
          uint16_t((record.subShaderWord & RenderObjectData::kTransformSignBit) | uint16_t(subShader));
    }
    if (subShader >= int32_t(loaded->subShaders.size())) return;
    const Glintform::SubShader& sub = *loaded->subShaders[size_t(subShader)];
    if (!vertexLit && !sub.forwardAddPass) recordSetup.flags |= ForwardLightSetup::kNoForwardAddPass;

    const PerObjectLightPair* pairs = nullptr;
    int32_t pairCount = 0;
    // Lights are stored by visible node, so the index comes from the node's position in that
    // array. A node before the array gives a negative difference that turns into a huge unsigned
    // value, so the single upper-bound test rejects it as well.
    const size_t nodeIndex = size_t(record.node - results.visibleNodes.data());
    if (lights && nodeIndex < results.visibleNodes.size()) {
      const int32_t begin = lights->offsets[nodeIndex], end = lights->offsets[nodeIndex + 1];
      pairs = lights->pairs.data() + begin;
      pairCount = end - begin;
    }
    const size_t offset = scratch.lightData.size();
    AppendObjectLightData(scratch.lightData, pairs, pairCount, lights ? lights->lights : ActiveLightList(),
                          *record.node, recordSetup);
    // Taken after the append, which may have moved the buffer. The pointer holds until the next
    // record appends its own block.
    const auto* block = reinterpret_cast<const ForwardLightBlock*>(scratch.lightData.data() + offset);

    BaseRenderer* renderer = record.node->renderer;
    if (considerShadows && renderer->GetReceiveShadows() &&
        Shadows::IsReceiverVisible(loop.shadowCullData, record.node->transform.worldAABB))
      AddShadowReceivers(*block, sub, record.node->transform.worldAABB);

    const bool hasPixelLights = block->pixelLightCount > 0;
    // Counted ahead of emitting because the multi-pass bit has to be on the object's first entry
    // too. Counting stops at two, since nothing needs the exact number.
    int32_t accepted = 0;
    for (const Glintform::Pass* pass : sub.passes) {
      if (AcceptForwardPass(*pass, optionMask, lightmapped, rgbm, vertexLit, hasPixelLights) && ++accepted == 2) break;
    }
    bool first = true;
    for (size_t p = 0; p < sub.passes.size(); ++p) {
      Glintform::Pass* pass = sub.passes[p];
      if (!AcceptForwardPass(*pass, optionMask, lightmapped, rgbm, vertexLit, hasPixelLights)) continue;
      // Pass index 2 with light mode 5 packs to 0x0502, and to 0x01000502 once the first-pass bit
      // is added.
      uint32_t word = uint32_t(p & 0xFF) | (uint32_t(pass->lightMode & 0xFF) << 8);
      if (first) word |= ForwardPassEntry::kFirstPassBit;
      if (accepted >= 2) word |= ForwardPassEntry::kMultiPassBit;
      first = false;
      scratch.passes.push_back(ForwardPassEntry{pass, recordIndex, word});
    }
  }

  // The main light's shadow is registered for any subshader, while the other pixel lights count
  // only if the subshader's additive passes use shadows. Otherwise maps would be drawn that no
  // pass samples.
  void AddShadowReceivers(const ForwardLightBlock& block, const Glintform::SubShader& sub, const AABB& bounds) {
    ForwardShadowState& shadows = scratch.shadows;
    const ActiveLight* main = block.mainLight;
    if (main && main->shadowType != 0) AddReceiver(*main, bounds);
    if (!sub.forwardAddShadows) return;
    for (int32_t i = 0; i < block.pixelLightCount; ++i) {
      const ActiveLight* light = block.GetPixelLights()[i];
      if (light->shadowType != 0 && light != shadows.mainLight.light && light->shadowVisible)
        AddReceiver(*light, bounds);
    }
  }

  // The first shadowed directional light met becomes the main light for the whole camera, and
  // others go to the additional list. If object A brings directional light D1 and object B then
  // brings D2, D1 is the main one and D2 an additional one, so record order matters.
  void AddReceiver(const ActiveLight& light, const AABB& bounds) {
    ForwardShadowState& shadows = scratch.shadows;
    // Assigned before the comparison below, so that the first receiver's bounds also go into the
    // main light.
    if (!shadows.mainLight.light && light.type == kLightDirectional) shadows.mainLight.light = &light;
    if (shadows.mainLight.light == &light) {
      shadows.mainLight.GrowBounds(bounds);
    } else {
      ForwardShadows::AddReceiver(bounds, light, loop.worldToCamera, shadows.additionalLights, shadows.shadowDistance);
    }
  }
};

}  // namespace

namespace ForwardRenderLoop {

// Runs on the calling thread in a fixed order: collect blocks and passes, start the sort, draw
// shadow maps while it runs, restore the camera's target, then draw the sorted passes. Nothing may
// resize objects or the scratch arrays between the start of the sort and the end of drawing,
// because both work on their storage directly.
void Render(EngineRenderLoop& loop, RenderObjectDataList& objects, bool opaque, bool flushEveryObject, bool clearTarget,
            uint32_t setupFlags) {
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  if (!device || !context || !loop.cullResults) return;
  Camera& camera = *loop.camera;
  CullResults& results = *loop.cullResults;
  CameraServices& services = GetCameraServices();
  ForwardScratch& scratch = loop.GetForwardScratch();
  scratch.lightData.clear();
  // An estimate per object to avoid repeated growth; the buffer can still grow beyond it.
  scratch.lightData.reserve(objects.size() * 160);
  scratch.passes.clear();
  scratch.shadows.Reset();

  // --- collection --------------------------------------------------------------------------------
  const GpuCapabilities& caps = GetGpuCapabilities();
  // Positional initialization, so the values must stay in the order of Collector's fields. The
  // shadow flag and the light lists are placeholders until they are assigned below.
  Collector collector{loop,
                      results,
                      scratch,
                      opaque,
                      results.parameters.renderingPath == kRenderLoopVertexLit,
                      false,
                      services.GetSoftVegetation() ? kSoftVegetationOption : 0u,
                      caps.textureUnitLimit > 2 && caps.isDesktopGLCore,
                      ForwardLightSetup(),
                      nullptr};
  // A vertex-lit camera gets a budget of zero pixel lights.
  collector.setup.pixelLightBudget = collector.vertexLitCamera ? 0 : services.GetPixelLightCount();
  const LightmapRenderData& lightmapData = GetLightmapRenderData();
  collector.setup.lightProbePassFlag = lightmapData.HasLightProbeTetrahedra() ? 1 : 0;
  collector.setup.lightProbeFlags = lightmapData.HasLightProbes() ? 1u : 0u;
  if (lightmapData.HasGIProbeSets()) collector.setup.flags |= ForwardLightSetup::kHasGIProbeSets;
  if (lightmapData.HasGISystems()) collector.setup.flags |= ForwardLightSetup::kHasGISystems;
  // The scene's ambient vectors, and its ambient probe for every object's light block.
  services.ApplyAmbient(collector.setup.ambientProbe);
  const Matrix4x4f& projection = camera.GetProjectionMatrix();
  // Non-zero terms here mean an oblique projection, for which no shadow receivers are gathered.
  collector.considerShadows = opaque && !collector.vertexLitCamera && Shadows::AreEnabled(camera) &&
                              projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
  // Set before Collect, because AddReceiver passes the distance on for every additional light.
  scratch.shadows.shadowDistance = camera.GetEffectiveShadowDistance();
  scratch.shadows.cameraFar = camera.GetFar();
  collector.lights = ReadyLightLists(results);
  collector.Collect(objects);

  // --- shadow preparation and sorting ------------------------------------------------------------
  CameraShadowCache* cache = loop.shadowMapCache;
  // Has to follow the whole collection, since the receiver bounds keep growing until the last
  // record.
  ForwardShadows::Prepare(scratch.shadows, cache, results);

  JobCompletionToken sortFence;
  const size_t passCount = scratch.passes.size();
  // 63 passes are sorted without a queue, 64 or more are handed to it.
  JobQueue* sortQueue = passCount >= kMinimumJobSortCount ? GetJobQueue() : nullptr;
  if (opaque) {
    const bool frontToBack = IsOpaqueSortFrontToBack(camera.GetOpaqueSortMode(), caps.glesTargetFlag);
    ScheduleParallelSort(scratch.passes.data(), passCount, ForwardOpaqueLess{objects.data(), frontToBack}, sortFence,
                         sortQueue);
  } else {
    ScheduleParallelSort(scratch.passes.data(), passCount, ForwardTransparentLess{objects.data()}, sortFence,
                         sortQueue);
  }

  // --- drawing -----------------------------------------------------------------------------------
  Shadows::ClearKeywordFlags(*context);
  // Local lights in the additive branch replace the scissor, so the caller's state is kept to be
  // restored after each of them and at the end.
  const bool scissorWasEnabled = device->IsScissorEnabled();
  const RectInt savedScissor = device->GetScissorRect();
  const bool anyShadows = scratch.shadows.AnyShadows();
  Shadows::GetCameraShadowParams(camera, scratch.shadows.shadowDistance, scratch.shadows.shadowSplitValue);
  ForwardShadows::RenderShadowMaps(scratch.shadows, camera, cache, *context);
  // Drawing shadow maps changes the render target and camera state, so the camera is set up again
  // before anything is cleared or drawn into its own target.
  if (anyShadows) {
    camera.SetupRender(context->properties, camera.GetRenderMatrices(), setupFlags | kSetupRenderShadowTarget);
    Shadows::ClearKeywordFlags(*context);
  }
  GetLightmapRenderData().SetGlobalShaderValues(*context);
  device->SetViewMatrix(loop.worldToCamera);
  if (clearTarget) camera.Clear(false);
  ExecuteCameraEvent(camera, opaque ? kEventBeforeForwardOpaque : kEventBeforeForwardAlpha, context->properties);

  // Until this wait the workers may still be moving entries, so the pass list must not be read any
  // earlier.
  if (!sortFence.IsEmpty()) WaitForJobCompletion(sortFence);
  // One batcher per call: its pending draws and values live in the temporary allocator.
  DrawBatcher batcher;
  BuiltinShaderParamValues& values = device->GetBuiltinParamValues();

  ObjectShaderValueCache objectValues;
  objectValues.Reset(values);
  const ReflectionProbeBlendData defaultProbes = GetReflectionProbes().GetDefaultBlend();
  // Ambient harmonics for entries in modes other than the forward base, so that they add no
  // ambient light.
  const float zeroSH[27] = {};

  const dynamic_array<std::pair<int32_t, Renderable*>>* hooks = nullptr;
  if (CameraListManager* list = GetCameraListManager()) hooks = &list->GetRenderables();
  size_t nextHook = 0;
  // Runs the hooks due before the next draws. nextHook only moves forward, so a hook runs at most
  // once, and stopping at the first later one relies on the list being in ascending order. Hooks
  // below queueMin are passed over without running. With queueMin 2000 and hooks at 1000, 2450 and
  // 3000, an inclusive call with 2450 skips the first, runs the second and stops at the third.
  auto callHooksUpTo = [&](int32_t lastOrder, bool inclusive) {
    if (!hooks) return;
    while (nextHook < hooks->size()) {
      const std::pair<int32_t, Renderable*>& hook = (*hooks)[nextHook];
      if (inclusive ? hook.first > lastOrder : hook.first >= lastOrder) break;
      ++nextHook;
      if (hook.first >= loop.queueMin && !loop.skipRenderableHooks) hook.second->Render(results, context->properties);
    }
  };
  // Starting at queueMin means records in that very queue trigger no hooks; hooks of that order
  // run when a higher queue begins or after the loop.
  int32_t lastQueue = loop.queueMin;

  ForwardDrawState last;
  bool haveLast = false;
  // Kept across iterations, as is drawPass: entries of equal state reuse the result of the
  // ApplyPass call that opened the state.
  bool passValid = false;
  DrawBatchPass drawPass;
  for (size_t e = 0; e < passCount; ++e) {
    const ForwardPassEntry& entry = scratch.passes[e];
    RenderObjectData& record = objects[size_t(entry.recordIndex)];
    const VisibleNode& node = *record.node;
    BaseRenderer& renderer = *node.renderer;
    const auto* block = reinterpret_cast<const ForwardLightBlock*>(scratch.lightData.data() +
                                                                   scratch.lightBlockOffset[size_t(entry.recordIndex)]);
    const int32_t mode = entry.GetLightMode();

    // Pending draws of the lower queue are flushed first, otherwise they would land after what the
    // hooks draw.
    if (record.queue > lastQueue) {
      batcher.Flush();
      callHooksUpTo(record.queue, true);
      lastQueue = record.queue;
    }

    ForwardDrawState state;
    state.record = &record;
    state.material = record.material;
    state.shader = record.shader;
    state.propertyBlock = renderer.GetCustomProperties();
    state.subShaderWord = record.subShaderWord;
    state.lightmapIndices = record.lightmapIndices;
    state.lodFade = node.lodFade;
    state.pass = entry.pass;
    state.lights = block;
    const bool receiver = anyShadows && renderer.GetReceiveShadows() &&
                          Shadows::IsReceiverVisible(loop.shadowCullData, node.transform.worldAABB);
    // Applies to objects outside a static batch. It does not alter the state; it makes the
    // equal-state branch flush, so such draws go out separately without the pass being applied
    // again.
    const bool forceSplit =
        record.staticBatchIndex == 0 && ((entry.passWord & ForwardPassEntry::kMultiPassBit) || flushEveryObject);

    bool stateChanged = true;
    // Additive entries take the other branch even when equal, because they change light state for
    // each light and draw at once.
    if (mode != kLightModeForwardAdd && haveLast && ForwardDrawStateEquals(state, last)) {
      if (forceSplit || record.shader->GetDisableBatching(node.lodFade)) batcher.Flush();
      stateChanged = false;
    } else {
      batcher.Flush();
      last = state;
      haveLast = true;
      // Set once per state, which is why the fade step and the sign bit are part of the
      // comparison.
      ApplyLodFade(*device, *context, node.lodFade);
      SetWorldTransformSign(*device, (record.subShaderWord & RenderObjectData::kTransformSignBit) != 0);
    }

    const uint16_t baked = renderer.GetLightmapIndex(), dynamicIndex = renderer.GetRealtimeLightmapIndex();
    // These values differ between objects of the same batch, so they are refreshed for each entry
    // and not just on a state change.
    objectValues.SetLightmapScaleOffsets(renderer, record.staticBatchIndex != 0, values);
    objectValues.SetAmbientSH(mode == kLightModeForwardBase ? block->ambientSH : zeroSH, values);
    ReflectionProbeBlendData probes;
    GetRendererReflectionProbes(renderer, node.transform.worldAABB, defaultProbes, probes);
    objectValues.SetReflectionProbes(probes, values);

    DrawBatchNode batchNode;
    batchNode.worldMatrix = node.transform.worldMatrix;
    batchNode.transformType = node.transform.transformType;
    batchNode.renderer = &renderer;

    if (mode == kLightModeForwardAdd) {
      for (int32_t i = 0; i < block->pixelLightCount; ++i) {
        const ActiveLight& light = *block->GetPixelLights()[i];
        // The last pixel light may be fading at the edge of the budget. With three lights and a
        // fade of 0.4, the first two add at full strength and the third at 0.4.
        const float fade = i == block->pixelLightCount - 1 ? block->lastPixelLightFade : 1.0f;
        SetupForwardAddLight(light, *context, fade);
        // A directional light reaches the whole screen, so the scissor is narrowed to the light's
        // rectangle for the other types only.
        const bool local = light.type != kLightDirectional;
        if (local)
          SetScissorFromViewportRect(
              Rectf(light.screenRect.x, light.screenRect.y, light.screenRect.z, light.screenRect.w), loop.renderRect,
              *device);
        const bool shadowed = receiver && light.shadowType != 0;
        if (shadowed) {
          const ForwardShadowedLight* entryLight = scratch.shadows.Find(&light);
          // Without a rendered map the light is still added, just unshadowed. Map and keywords
          // have to be in the context before ApplyPass receives it.
          if (entryLight && entryLight->shadowMap) {
            BindForwardShadowMap(scratch.shadows, light, entryLight->shadowMap, entryLight->worldToShadow, *context);
            Shadows::SetKeywordFlags(*context, light.type, light.shadowType, entryLight->screenSpace, true);
          }
        }
        // A null result skips the draw for this light, but the keyword and scissor clean-up below
        // still has to run.
        if (const ChannelBindings* bindings = record.material->ApplyPass(*entry.pass, *context)) {
          DrawBatchPass addPass;
          addPass.channels = VertexInputsForBindings(*bindings);
          addPass.flags = 0;
          batcher.DrawNodeImmediate(renderer, batchNode, record.subsetIndex, addPass);
        }
        if (shadowed) Shadows::ClearKeywordFlags(*context);
        if (local) SetOrDisableScissor(scissorWasEnabled, savedScissor, *device);
      }
      // Leaves passValid and drawPass as they were. A following non-additive entry has a different
      // pass, so it counts as a changed state and sets both anew.
      continue;
    }

    if (stateChanged) {
      const LightmapRenderData& lightmaps = GetLightmapRenderData();
      switch (mode) {
        case kLightModeVertex:
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM:
          device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
          lightmaps.SetupObjectLightmaps(baked, dynamicIndex, *context);
          SetupVertexLightsFromList(block->vertexLightCount, block->GetVertexLights(), *context);
          break;
        case kLightModeForwardBase:
          SetupVertexLights(*block, *context);
          lightmaps.SetupObjectLightmaps(baked, dynamicIndex, *context);
          // The camera-wide main light has its own slot. An object whose main light is a different
          // one, such as a second directional light, looks its map up in the shadowed light list
          // instead. With no map in either place the shadow keywords stay off.
          if (receiver && block->mainLight) {
            if (block->mainLight == scratch.shadows.mainLight.light && scratch.shadows.mainLight.shadowMap) {
              BindForwardShadowMap(scratch.shadows, *block->mainLight, scratch.shadows.mainLight.shadowMap,
                                   scratch.shadows.mainLight.worldToShadow, *context);
              Shadows::SetKeywordFlags(*context, block->mainLight->type, block->mainLight->shadowType,
                                       scratch.shadows.mainLight.screenSpace, true);
            } else if (block->mainLight->shadowType != 0) {
              const ForwardShadowedLight* other = scratch.shadows.Find(block->mainLight);
              if (other && other->shadowMap) {
                BindForwardShadowMap(scratch.shadows, *block->mainLight, other->shadowMap, other->worldToShadow,
                                     *context);
                Shadows::SetKeywordFlags(*context, block->mainLight->type, block->mainLight->shadowType,
                                         other->screenSpace, true);
              }
            }
          }
          break;
        default:
          // An empty list clears the vertex lights a previous state may have left set.
          SetupVertexLightsViewSpace(0, nullptr, *context);
          lightmaps.SetupObjectLightmaps(baked, dynamicIndex, *context);
          break;
      }
      // Applied last, once the lights, lightmaps and shadow keywords for this state are in the
      // context.
      const ChannelBindings* bindings = record.material->ApplyPass(*entry.pass, *context);
      passValid = bindings != nullptr;
      if (passValid) {
        drawPass.channels = VertexInputsForBindings(*bindings);
        // Flag 1 lets the draws be batched, 0 is used for shaders that disable batching at this
        // fade.
        drawPass.flags = record.shader->GetDisableBatching(node.lodFade) ? 0u : 1u;
      }
    }
    if (passValid) batcher.AddDraw(renderer, batchNode, record.subsetIndex, drawPass);
    // Keeps shadow keywords from reaching the next pass applied. Equal-state entries that follow
    // do not apply the pass again, so they are unaffected.
    if (mode == kLightModeForwardBase) Shadows::ClearKeywordFlags(*context);
  }

  // The final state's draws are still pending here and must go out before the scissor is restored
  // and the closing hooks run.
  batcher.Flush();
  Shadows::ClearKeywordFlags(*context);
  SetOrDisableScissor(scissorWasEnabled, savedScissor, *device);
  // Exclusive, unlike the calls in the loop: a hook whose order equals queueMax is not run by this
  // call.
  callHooksUpTo(loop.queueMax, false);
  // Set again because the hooks may have changed the view before the closing event runs.
  device->SetViewMatrix(loop.worldToCamera);
  ExecuteCameraEvent(camera, opaque ? kEventAfterForwardOpaque : kEventAfterForwardAlpha, context->properties);
  // Must stay last, since draws up to this point can still sample the shadow maps.
  ForwardShadows::Release(scratch.shadows);
}

}  // namespace ForwardRenderLoop
