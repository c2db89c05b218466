/*
 * Draws objects with replacement shaders or shadow-caster passes, in two stages. On the calling
 * side a pass object is allocated, filled with render nodes and draw elements from visible nodes
 * or render-object records, given a copy of the pass context, and its elements are sorted by a
 * job. The device then runs the static Draw behind the sort's fence, working from the pass's own
 * nodes, elements and context. Elements refer to nodes by index, so sorting moves the elements
 * while the nodes stay in place. The camera hooks at the end feed culling results into the same
 * route.
 */
#include "Runtime/Rendering/DepthPass.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/ReplacementSubShader.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/BuiltinShaderNames.h"

namespace {

constexpr int32_t kDepthPassMaxQueue = 2500;
constexpr uint8_t kShadowsOnly = 3;

// Copies the bytes because reading a float through an integer pointer would break the aliasing
// rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Gives null when the slot's reference does not resolve to a live Material, so callers must choose
// between skipping the slot and a default.
Material* MaterialOfSlot(const BaseRenderer& renderer, int32_t slot) {
  return dynamic_cast<Material*>(PPtr<Object>(renderer.GetMaterial(slot)).Dereference());
}

/// The shadow-caster pass of a subshader: its own, or the shader's fallback one when it has
/// none; none for a subshader not marked as casting shadows.
Glintform::Pass* ShadowCasterPass(const Shader& shader, int32_t subShaderIndex, int32_t& passIndex) {
  passIndex = 0;
  const Glintform::LoadedShader* loaded = shader.GetLoadedShader();
  if (!loaded || subShaderIndex < 0 || subShaderIndex >= int32_t(loaded->subShaders.size())) return nullptr;
  if (!loaded->subShaders[size_t(subShaderIndex)]->castsShadows) return nullptr;
  if (Glintform::Pass* own = shader.GetPassWithFallback(subShaderIndex, passIndex)) return own;
  return const_cast<Glintform::Pass*>(shader.GetShadowCasterPass());
}

/// Where a material's object comes from: its renderer, the node's transform and fade.
struct Source {
  BaseRenderer* renderer;
  const TransformInfo* transform;
  float lodFade;
  float distance;
  int32_t staticBatchIndex;
  uint32_t globalSortKey;
  uint16_t canvasSortKey;
};

/// Fills one pass from visible nodes or render-object records: one render node per renderer,
/// one element per material that can draw.
template <class PassType, bool kDepth>
class PassBuilder {
 public:
  // The replacement shader is registered with the material services for the builder's lifetime, so
  // it is in force during each Flatten call made by NodeOf. The destructor sets null instead of
  // restoring an earlier value, so two builders must not overlap.
  PassBuilder(PassType& pass, Shader* replacement, int32_t tagID)
      : m_Pass(pass), m_Replacement(replacement), m_TagID(tagID) {
    if (MaterialServices* materials = GetMaterialServices()) materials->SetReplacementShader(replacement);
  }
  ~PassBuilder() {
    if (MaterialServices* materials = GetMaterialServices()) materials->SetReplacementShader(nullptr);
  }
  // A copy's destructor would clear the registered replacement while the first builder is still
  // filling.
  PassBuilder(const PassBuilder&) = delete;
  PassBuilder& operator=(const PassBuilder&) = delete;

  // Adds at most one element for a material slot. The queue, subshader and caster checks come
  // before NodeOf, so a renderer whose materials are all rejected is not flattened and takes no
  // room in the node queue.
  void Add(const Source& source, int32_t slot, Material& material) {
    if (kDepth && material.GetRenderQueue() > kDepthPassMaxQueue) return;
    Shader* own = material.GetShader();
    // A material without a shader (not even the error shader) still takes a replacement's
    // subshader 0 when no tag selects.
    if (!own && !(m_Replacement && m_TagID < 0)) return;
    // A negative choice drops the material. With a replacement the index refers to the
    // replacement's subshaders, which is why the drawn shader and not the material's own goes into
    // the element.
    const int32_t subShader = own ? ChooseReplacementSubShader(*own, m_Replacement, m_TagID, -1) : 0;
    if (subShader < 0) return;
    Shader* drawn = m_Replacement ? m_Replacement : own;
    if (kDepth) {
      int32_t passIndex = 0;
      if (!ShadowCasterPass(*drawn, subShader, passIndex)) return;
    }
    const int32_t node = NodeOf(source);
    if (node < 0) return;
    auto& element = m_Pass.elements.emplace_back();
    element.key = MakeRenderPassKey(subShader, source.staticBatchIndex, source.distance, material.GetInstanceID());
    element.nodeIndex = uint32_t(node);
    element.subShaderIndex = subShader;
    element.shader = drawn;
    element.materialIndex = slot;
    element.lodFade = source.lodFade;
    if constexpr (!kDepth) {
      element.globalSortKey = source.globalSortKey;
      element.canvasSortKey = source.canvasSortKey;
    }
  }

 private:
  // Returns the renderer's node, flattening it at its first accepted material. A failed result is
  // remembered too, so a renderer that gave a negative index is not tried again for its other
  // slots.
  int32_t NodeOf(const Source& source) {
    auto found = m_Nodes.find(source.renderer);
    if (found != m_Nodes.end()) return found->second;
    const int32_t index = source.renderer->Flatten(m_Pass.nodes, uint32_t(-1), uint32_t(-1), m_TagID);
    if (index >= 0) {
      RenderNode& node = m_Pass.nodes.GetNode(size_t(index));
      // The node takes the transform of the visible node or record, which BuildDrawTable later
      // hands to the batcher.
      node.worldMatrix = source.transform->worldMatrix;
      node.transformType = source.transform->transformType;
    }
    m_Nodes.emplace(source.renderer, index);
    return index;
  }

  PassType& m_Pass;
  Shader* m_Replacement;
  int32_t m_TagID;
  std::map<BaseRenderer*, int32_t> m_Nodes;
};

// Allocates the pass that Schedule later gives away. Without a current camera the world-to-camera
// matrix stays identity, so distances computed from it are plain world z values.
template <class PassType>
PassType* NewPass() {
  auto* pass = NewWithLabel<PassType>(kMemMaterial);
  CameraListManager* list = GetCameraListManager();
  if (Camera* camera = list ? list->GetCurrentCamera() : nullptr)
    pass->worldToCamera = camera->GetWorldToCameraMatrix();
  return pass;
}

// Walks every material slot of each visible renderer. Distance is the view-space z of the bounding
// box centre, negative in front of the camera. The static batch index and global sort key are the
// same for all elements here, so a replacement pass built this way is ordered by the packed key,
// then by the renderer's batch order.
template <class PassType, bool kDepth>
void FillFromNodes(PassType& pass, const dynamic_array<VisibleNode>& nodes, Shader* replacement, int32_t tagID) {
  // Only a first guess at the size; the array grows when more materials draw.
  pass.elements.reserve(kDepth ? nodes.size() / 2 : nodes.size() / 4);
  PassBuilder<PassType, kDepth> builder(pass, replacement, tagID);
  for (const VisibleNode& visible : nodes) {
    BaseRenderer* renderer = visible.renderer;
    if (!renderer || (kDepth && renderer->GetShadowCastingMode() == kShadowsOnly)) continue;
    const Source source{renderer,
                        &visible.transform,
                        visible.lodFade,
                        pass.worldToCamera.MultiplyPoint3(visible.transform.worldAABB.GetCenter()).z,
                        0,
                        0x80008000u,
                        uint16_t(renderer->GetBatchOrder())};
    const int32_t count = renderer->GetMaterialCount();
    for (int32_t slot = 0; slot < count; ++slot) {
      Material* material = MaterialOfSlot(*renderer, slot);
      if (!material) {
        // A depth pass skips an empty slot, while a replacement pass draws it with the default
        // material so that the object still appears.
        if (kDepth) continue;
        material = Material::GetDefault();
        if (!material) continue;
      }
      builder.Add(source, slot, *material);
    }
  }
}

// Takes one slot per record, since a record already stands for a single material of a renderer.
// Several records of one renderer still share one node through the builder. Distance and sort keys
// come from the record instead of being computed again.
template <class PassType, bool kDepth>
void FillFromList(PassType& pass, const RenderObjectDataList& list, Shader* replacement, int32_t tagID) {
  pass.elements.reserve(kDepth ? list.size() / 2 : list.size() / 4);
  PassBuilder<PassType, kDepth> builder(pass, replacement, tagID);
  for (const RenderObjectData& record : list) {
    if (!record.node || !record.node->renderer) continue;
    BaseRenderer* renderer = record.node->renderer;
    // The material now in the renderer's slot comes first; the record's own pointer is a fallback
    // for replacement passes.
    Material* material = MaterialOfSlot(*renderer, record.materialIndex);
    if (!material) {
      if (kDepth) continue;
      material = record.material ? record.material : Material::GetDefault();
      if (!material) continue;
    }
    const Source source{renderer,
                        &record.node->transform,
                        record.node->lodFade,
                        record.sortDistance,
                        record.staticBatchIndex,
                        record.globalSortKey,
                        record.canvasSortKey};
    builder.Add(source, record.materialIndex, *material);
  }
}

// Sorts the elements and passes ownership to the device. The context is copied first, so the
// caller may change its own afterwards. The caller must not touch the pass once this returns.
template <class PassType>
void Schedule(PassType& pass, PassContext& context) {
  pass.passContext.CopyFrom(context);
  pass.passContext.stencilFromPass = context.stencilFromPass;
  ScheduleParallelSort(
      pass.elements.data(), pass.elements.size(), [](const auto& a, const auto& b) { return a < b; }, pass.fence);
  GfxDevice* device = GetMainGfxDevice();
  if (!device) {
    // The sort job may still be writing to the elements, so it has to finish before the pass that
    // holds them is released.
    if (!pass.fence.IsEmpty()) WaitForJobCompletion(pass.fence);
    pass.Release(kMemMaterial);
    return;
  }
  device->ExecuteAfterJobFence(&PassType::Draw, &pass, pass.fence);
  // Must follow the queued draw, because it gives up this side's hold on the pass that the draw
  // reads.
  device->ReleaseRenderPassData(&pass);
}

// The offset leads to an array in the queue's arena, indexed by material slot. The slot must be
// below the renderer's material count, and the reference is good only until the nodes are cleaned
// up.
const RenderNodeMaterial& NodeMaterial(const RenderNodeQueue& nodes, const RenderNode& node, int32_t slot) {
  return nodes.GetArenaData<RenderNodeMaterial>(node.materialsOffset)[slot];
}
int32_t NodeSubset(const RenderNodeQueue& nodes, const RenderNode& node, int32_t slot) {
  return nodes.GetArenaData<int32_t>(node.subsetsOffset)[slot];
}

/// The draw table of the batcher: one entry per render node.
void BuildDrawTable(const RenderNodeQueue& nodes, dynamic_array<DrawBatchNode>& table) {
  // Table index and node index are the same, so an element's nodeIndex addresses both.
  table.resize_initialized(nodes.GetNodeCount());
  for (size_t i = 0; i < nodes.GetNodeCount(); ++i) {
    const RenderNode& node = nodes.GetNode(i);
    DrawBatchNode& entry = table[i];
    entry.worldMatrix = node.worldMatrix;
    entry.transformType = node.transformType;
    entry.renderer = node.renderer;
    entry.batchType = node.rendererType;
    entry.flags = uint8_t(node.renderer && (node.renderer->GetBatchingFlags() & 1u) ? 1 : 0);
  }
}

/// lodFade values that draw alike: same sign class; negatives within 1e-6; positives in the
/// same sixteenth.
bool SameLodFade(float a, float b) {
  if ((a > 0.0f) != (b > 0.0f) || (a < 0.0f) != (b < 0.0f)) return false;
  if (a < 0.0f) return std::fabs(a - b) <= 1e-6f;
  // Fades 0.30 and 0.31 give 4.8 and 4.96, both floored to 4, and can share state; 0.32 gives 5.12
  // and starts a new run.
  if (a > 0.0f) return std::floor(16.0f * a) == std::floor(16.0f * b);
  return true;
}

/// Applies the pass with the node's material data merged into the pass context's keywords.
const ChannelBindings* ApplyWithMaterial(Glintform::Pass& pass, const RenderNodeMaterial& material,
                                         PassContext& context, Shader* shader, int32_t passIndex) {
  // The context is shared by all elements of the pass, so the material's keywords are merged for
  // one ApplyPass call and then taken out again. Otherwise they would carry over to the next
  // material.
  const ShaderKeywordSet saved = context.keywords;
  const SharedMaterialData* data = material.sharedData;
  if (data) {
    context.keywords.bits[0] |= data->keywords.bits[0];
    context.keywords.bits[1] |= data->keywords.bits[1];
  }
  // Material data may be null: the pass is then applied with state hash 0 and no properties.
  const ChannelBindings* bindings =
      pass.ApplyPass(data ? data->stateHash : 0, data ? &data->properties : nullptr, context, shader, passIndex);
  context.keywords = saved;
  return bindings;
}

}  // namespace

bool operator<(const ReplacementPassElement& a, const ReplacementPassElement& b) {
  if (a.globalSortKey != b.globalSortKey) return a.globalSortKey < b.globalSortKey;
  if (a.key != b.key) return a.key < b.key;
  return a.canvasSortKey > b.canvasSortKey;
}

bool operator<(const DepthPassElement& a, const DepthPassElement& b) { return a.key < b.key; }

// Subshader 1, batch 0, distance -5 and material id 12 give 0x08000000 | 0x60400 | 0x60 =
// 0x08060460. The distance field holds the sign, the exponent and one mantissa bit, so depths from
// -4 to just short of -6 share the value 0x302 and are then ordered by material.
uint32_t MakeRenderPassKey(int32_t subShaderIndex, int32_t staticBatchIndex, float distance, int32_t materialID) {
  return (uint32_t(subShaderIndex) << 27) | ((uint32_t(staticBatchIndex) & 0xFFu) << 19) |
         (((FloatBits(distance) >> 22) & 0x3FFu) << 9) | (((uint32_t(materialID) >> 1) & 0x1Fu) << 4);
}

// Draws each element with every pass of its chosen subshader, one draw at a time. Nothing is
// queued for batching, so the sorted order is exactly the draw order.
void ReplacementPass::Draw(void* argument) {
  auto& pass = *static_cast<ReplacementPass*>(argument);
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  dynamic_array<DrawBatchNode> table(kMemTempJobAlloc);
  BuildDrawTable(pass.nodes, table);
  DrawBatcher batcher;
  batcher.SetNodeTable(table.data(), int32_t(table.size()));
  // The view is set again from the pass's copy because this runs later than the build, when the
  // device may hold another view.
  device->SetViewMatrix(pass.worldToCamera);
  PassContext& context = pass.passContext;
  for (const ReplacementPassElement& element : pass.elements) {
    const RenderNode& node = pass.nodes.GetNode(element.nodeIndex);
    // Must come before the material is applied, since it changes the fade keywords in the context
    // that ApplyPass receives.
    ApplyLodFade(*device, context, element.lodFade);
    SetWorldTransformSign(*device, (node.transformType & 4) != 0);
    const Glintform::LoadedShader* loaded = element.shader ? element.shader->GetLoadedShader() : nullptr;
    if (!loaded || element.subShaderIndex >= int32_t(loaded->subShaders.size())) continue;
    const Glintform::SubShader& sub = *loaded->subShaders[size_t(element.subShaderIndex)];
    const RenderNodeMaterial& material = NodeMaterial(pass.nodes, node, element.materialIndex);
    const int32_t subset = NodeSubset(pass.nodes, node, element.materialIndex);
    for (size_t j = 0; j < sub.passes.size(); ++j) {
      const ChannelBindings* bindings =
          ApplyWithMaterial(*sub.passes[j], material, context, element.shader, int32_t(j));
      // Without bindings only this shader pass is skipped; the element's other passes still draw.
      if (!bindings) continue;
      // Can live inside the loop because an immediate draw keeps no pointer to it, unlike a queued
      // one.
      DrawBatchPass drawPass;
      drawPass.channels = VertexInputsForBindings(*bindings);
      batcher.DrawIndexedNodeImmediate(int32_t(element.nodeIndex), subset, drawPass);
    }
  }
  pass.nodes.Cleanup();
}

// Draws the sorted elements in runs that share fade, material data, shader, subshader and property
// hash. State is applied at the start of a run, and the following elements are only queued in the
// batcher, which merges them where it can.
void DepthPass::Draw(void* argument) {
  auto& pass = *static_cast<DepthPass*>(argument);
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  dynamic_array<DrawBatchNode> table(kMemTempJobAlloc);
  BuildDrawTable(pass.nodes, table);
  DrawBatcher batcher;
  batcher.SetNodeTable(table.data(), int32_t(table.size()));
  device->SetViewMatrix(pass.worldToCamera);
  // Depth is drawn without the shadow casters' normal and slope offsets.
  int biasIndex = -1;
  if (BuiltinShaderParamNames::FindVector("velto_LightShadowBias", biasIndex)) {
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    Vector4f bias = values.GetVectorParam(BuiltinVector(biasIndex));
    bias.x = 0.0f;
    bias.z = 0.0f;
    values.SetVectorParam(BuiltinVector(biasIndex), bias);
  }
  PassContext& context = pass.passContext;
  // One object for the whole loop: the batcher tells passes apart by address and reads the
  // channels when it flushes. A change to its content therefore goes unnoticed by the batcher and
  // needs an explicit flush first.
  DrawBatchPass drawPass;
  bool valid = false;
  bool first = true;
  float lastFade = 0.0f;
  const SharedMaterialData* lastData = nullptr;
  const Shader* lastShader = nullptr;
  int32_t lastSubShader = -1;
  uint32_t lastProperties = 0;
  for (const DepthPassElement& element : pass.elements) {
    const RenderNode& node = pass.nodes.GetNode(element.nodeIndex);
    const RenderNodeMaterial& material = NodeMaterial(pass.nodes, node, element.materialIndex);
    // The element before is the one compared, so equal state separated by another material is
    // applied again.
    const bool same = !first && SameLodFade(element.lodFade, lastFade) && material.sharedData == lastData &&
                      element.shader == lastShader && element.subShaderIndex == lastSubShader &&
                      node.propertyHash == lastProperties;
    if (!same) {
      // Queued draws belong to the old state and must go out before the fade, keywords, material
      // or channels change.
      batcher.Flush();
      ApplyLodFade(*device, context, element.lodFade);
      SetWorldTransformSign(*device, (node.transformType & 4) != 0);
      int32_t passIndex = 0;
      Glintform::Pass* caster =
          element.shader ? ShadowCasterPass(*element.shader, element.subShaderIndex, passIndex) : nullptr;
      const ChannelBindings* bindings =
          caster ? ApplyWithMaterial(*caster, material, context, element.shader, passIndex) : nullptr;
      // Holds for the whole run: when the caster is missing or cannot be applied, later elements
      // with the same state are skipped without a new try.
      valid = bindings != nullptr;
      if (valid) drawPass.channels = VertexInputsForBindings(*bindings);
      first = false;
      lastFade = element.lodFade;
      lastData = material.sharedData;
      lastShader = element.shader;
      lastSubShader = element.subShaderIndex;
      lastProperties = node.propertyHash;
    } else if (pass.separateDraws && !(node.flags & 1u)) {
      // Ends the batch without applying state again. Nodes with flag bit 0 set may still join the
      // draws before them.
      batcher.Flush();
    }
    if (valid)
      batcher.AddIndexedNodeDraw(int32_t(element.nodeIndex), NodeSubset(pass.nodes, node, element.materialIndex),
                                 drawPass);
  }
  // Draws the last run. It has to come before the cleanup, because the batcher's table and the
  // draws refer to the nodes.
  batcher.Flush();
  pass.nodes.Cleanup();
}

void RenderReplacementFromNodes(const dynamic_array<VisibleNode>& nodes, Shader* replacement, const char* tag,
                                PassContext& context) {
  ReplacementPass* pass = NewPass<ReplacementPass>();
  // A null or empty tag becomes -1, which means no selection by tag.
  FillFromNodes<ReplacementPass, false>(*pass, nodes, replacement, tag && *tag ? GetShaderTagID(tag) : -1);
  Schedule(*pass, context);
}

void RenderReplacementFromList(const RenderObjectDataList& list, Shader* replacement, const char* tag,
                               PassContext& context) {
  ReplacementPass* pass = NewPass<ReplacementPass>();
  FillFromList<ReplacementPass, false>(*pass, list, replacement, tag && *tag ? GetShaderTagID(tag) : -1);
  Schedule(*pass, context);
}

void RenderDepthFromNodes(const dynamic_array<VisibleNode>& nodes, const ReplacementDescription& replacement,
                          bool separateDraws, PassContext& context) {
  DepthPass* pass = NewPass<DepthPass>();
  // Has to be set before Schedule, after which the pass belongs to the device.
  pass->separateDraws = separateDraws ? 1 : 0;
  FillFromNodes<DepthPass, true>(*pass, nodes, replacement.shader, replacement.tagID);
  Schedule(*pass, context);
}

void RenderDepthFromList(const RenderObjectDataList& list, const ReplacementDescription& replacement,
                         bool separateDraws, PassContext& context) {
  DepthPass* pass = NewPass<DepthPass>();
  pass->separateDraws = separateDraws ? 1 : 0;
  FillFromList<DepthPass, true>(*pass, list, replacement.shader, replacement.tagID);
  Schedule(*pass, context);
}

// --- the camera's own depth textures -------------------------------------------------------------

namespace {

/// The shared pass context holding the camera's global values.
PassContext* CameraPassContext() {
  PassContext* context = GetSharedPassContext();
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  // Copies the global properties in, unless the context's sheet is the global one, where the copy
  // would be onto itself.
  if (context && &globals != &context->properties) context->properties.CopyFrom(globals);
  return context;
}

// A shader id of 0, or one whose object is gone, means no replacement: the tag is dropped and each
// material's own shader supplies the caster pass.
void CameraDepth(Camera& /*camera*/, CullResults& results, int32_t shader, int32_t tag) {
  PassContext* context = CameraPassContext();
  if (!context) return;
  ReplacementDescription replacement;
  replacement.shader = shader ? dynamic_cast<Shader*>(InstanceIDToObjectIfLive(shader)) : nullptr;
  replacement.tagID = replacement.shader ? tag : -1;
  RenderDepthFromNodes(results.visibleNodes, replacement, false, *context);
}

// Unlike plain depth, this draws nothing without a live replacement shader, as the materials' own
// shaders are no substitute here.
void CameraDepthNormals(Camera& /*camera*/, CullResults& results, int32_t shader) {
  PassContext* context = CameraPassContext();
  auto* replacement = dynamic_cast<Shader*>(InstanceIDToObjectIfLive(shader));
  if (!context || !replacement) return;
  RenderReplacementFromNodes(results.visibleNodes, replacement, "RenderType", *context);
}

const CameraDepthPasses s_CameraDepthPasses = {&CameraDepth, &CameraDepthNormals};

}  // namespace

void InstallCameraDepthPasses() { SetCameraDepthPasses(&s_CameraDepthPasses); }
void UninstallCameraDepthPasses() {
  // Compares addresses so that a table installed by someone else in the meantime stays in place.
  if (GetCameraDepthPasses() == &s_CameraDepthPasses) SetCameraDepthPasses(nullptr);
}
