// Sections: pass state; passes; subshaders; loaded shader.

#include "Runtime/Materials/GlintformShader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderPropertyLookup.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace Glintform {

namespace {

constexpr uint32_t kStateHashSeed = 0x9747B28Cu;
int32_t g_GlobalMaximumLOD = INT32_MAX;
LoadedShader* (*g_ErrorShaderProvider)() = nullptr;

// Grab textures now held: one unnamed, replaced by each unnamed grab, and a list of named ones
// that stay until released or forgotten.
GrabPassServices g_Grab;
void* g_UnnamedGrab = nullptr;
std::vector<std::pair<int32_t, void*>> g_NamedGrabs;

// An id of -1 marks a literal, so it falls outside this range along with ids from 0x40000000 up.
bool IsDynamicId(int32_t id) { return id >= 0 && id < 0x40000000; }

// A state value is either a literal (id -1) or a property looked up in the two sheets at the time
// of the call.
float Evaluate(const StateValue& v, const ShaderPropertySheet* first, const ShaderPropertySheet* second) {
  if (v.id == -1) return v.value;
  PropertyLocation location;
  return ShaderPropertyLookup::GetFloat(first, second, v.id, location);
}

// With a range of 0 to 10, 10.9 gives 10, -0.5 gives 0 and 12 gives 10.
int32_t ClampInt(float value, int32_t lo, int32_t hi) {
  int32_t i = static_cast<int32_t>(value);  // truncates toward zero first
  return std::clamp(i, lo, hi);
}

}  // namespace

int32_t GetGlobalMaximumLOD() { return g_GlobalMaximumLOD; }
// Shaders already set up keep their choice; the new limit counts the next time
// SelectActiveSubShader runs, and only for those whose maximumLOD is -1.
void SetGlobalMaximumLOD(int32_t lod) { g_GlobalMaximumLOD = lod; }
void SetErrorShaderProvider(LoadedShader* (*provider)()) { g_ErrorShaderProvider = provider; }

// --- pass state ----------------------------------------------------------------------------------

PassState::~PassState() {
  // Gives back the reference that SetProgram took for each filled slot.
  for (Program*& p : programs) {
    if (p) p->Release();
    p = nullptr;
  }
}

// The slot takes its own reference, so the caller still has to release the one it holds. A program
// without variants leaves the slot as it was and marks the whole pass as missing a program.
void PassState::SetProgram(int32_t slot, Program* program) {
  if (!program) return;
  if (program->HasVariants()) {
    // Sets that failed in this stage are gathered for the pass, so that TrimUnsupported can take
    // them out of the other stages as well.
    const auto& sets = program->GetUnsupportedSets();
    unsupportedSets.insert(unsupportedSets.end(), sets.begin(), sets.end());
    if (programs[slot]) programs[slot]->Release();
    programs[slot] = program;
    program->AddReference();
    program->UpdateShadowKeywordFlag();
  } else {
    missingProgram = true;
  }
}

// Removes each failed keyword set from all stages, since a set that one stage cannot run is of no
// use to the others. A program left empty makes IsSupported return false.
void PassState::TrimUnsupported() {
  if (unsupportedSets.empty()) return;
  for (Program* p : programs) {
    if (!p) continue;
    p->RemoveVariants(unsupportedSets);
    if (!p->HasVariants()) missingProgram = true;
  }
}

// Fills one sub-program per slot for the keyword set. When a stage reports status 2, the failed
// sets are excluded in every stage and the selection starts over, because the stages chosen before
// were picked for a combination that no longer holds. If no usable combination is found, the error
// shader's programs stand in and the shader is queued for repair.
void PassState::SelectSubPrograms(ShaderSubProgram* out[kShaderProgramSlotCount], const ShaderKeywordSet& k,
                                  Shader* shader) {
  ShaderKeywordSet used;
  bool retried = false;
  bool exhausted = false;
  int rounds = 0;
  for (int i = 0; i < kShaderProgramSlotCount; ++i) {
    if (!programs[i]) {
      out[i] = nullptr;
      continue;
    }
    int32_t status = 0;
    out[i] = programs[i]->GetSubProgram(k, used, status);
    if (status == 2) {
      for (int s = 0; s < kShaderProgramSlotCount; ++s) {
        if (!programs[s]) continue;
        programs[s]->AddUnsupportedSet(k);
        programs[s]->AddUnsupportedSet(used);
        out[s] = nullptr;
      }
      ++rounds;
      retried = true;
      if (rounds < 10) {
        // The loop's increment turns -1 into 0, so all slots are chosen again. The tenth failure
        // no longer restarts, which bounds the search.
        i = -1;
      } else {
        exhausted = true;
      }
    }
  }
  if (retried) {
    for (Program* p : programs) {
      if (!p) continue;
      const auto& sets = p->GetUnsupportedSets();
      unsupportedSets.insert(unsupportedSets.end(), sets.begin(), sets.end());
    }
    TrimUnsupported();
  }
  // A fragment program that spans all stages cannot be drawn without an entry in the vertex slot,
  // so it is treated as a failure even when nothing was retried.
  bool fragmentOnlyAll =
      !out[1] && out[2] && out[2]->gpuProgram && out[2]->gpuProgram->GetStageKind() == kGpuProgramStageAll;
  // A retry that ended with a usable variant and left no program empty does not get here and keeps
  // its selection.
  if ((retried && (exhausted || missingProgram)) || fragmentOnlyAll) {
    LoadedShader* error = g_ErrorShaderProvider ? g_ErrorShaderProvider() : nullptr;
    if (error && !error->subShaders.empty() && !error->GetActiveSubShader().passes.empty()) {
      Pass* pass = error->GetActiveSubShader().passes[0];
      for (int s = 0; s < kShaderProgramSlotCount; ++s) {
        Program* p = pass->state.programs[s];
        // The error pass uses its first variant whatever the keywords are. Without an error
        // shader, out keeps what the selection left in it.
        out[s] = p && p->HasVariants() ? p->GetSubPrograms()[0] : nullptr;
        if (out[s]) out[s]->EnsureGpuProgram();
      }
    }
    // Repaired between renders, not here.
    if (retried) {
      ::Shader::QueueRevalidate(shader);
    } else {
      ::Shader::QueueSwitchToDefault(shader);
    }
  }
}

// Lists, without duplicates, the properties that drive this pass's render states and merges them
// into the shader's list. The order of propertyIds matters, because ComputeStateHash hashes the
// values in that order. The stencil reference is left out: ApplyPass evaluates it on every call,
// so it is not part of the cached states.
void PassState::CollectStateProperties(const ShaderPropertySheet* reference, std::vector<int32_t>& shaderIds) {
  propertyIds.clear();
  readsUndeclared = false;
  auto consider = [&](const StateValue& v) {
    if (!IsDynamicId(v.id)) return;
    if (std::find(propertyIds.begin(), propertyIds.end(), v.id) == propertyIds.end()) propertyIds.push_back(v.id);
    // A property that the reference sheet lacks may get its value from elsewhere, so ApplyPass
    // then hashes and prepares the states anew on each call.
    if (!reference || reference->FindFloat(v.id) < 0) readsUndeclared = true;
  };
  for (const StateValue& v : blend) consider(v);
  consider(depthWrite);
  consider(depthTest);
  consider(cull);
  consider(offsetFactor);
  consider(offsetUnits);
  consider(stencilReadMask);
  consider(stencilWriteMask);
  for (const auto& face : stencil) {
    for (const StateValue& v : face) consider(v);
  }
  for (int32_t id : propertyIds) {
    if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end()) shaderIds.push_back(id);
  }
}

uint32_t PassState::ComputeStateHash(const ShaderPropertySheet* first, const ShaderPropertySheet* second) const {
  // With only literal states there is a single variant, and 0 is the hash that ApplyPass also uses
  // for its fallback entry.
  if (propertyIds.empty()) return 0;
  std::vector<float> values(propertyIds.size());
  for (size_t i = 0; i < propertyIds.size(); ++i) {
    PropertyLocation location;
    values[i] = ShaderPropertyLookup::GetFloat(first, second, propertyIds[i], location);
  }
  return MurmurHash2(values.data(), values.size() * sizeof(float), kStateHashSeed);
}

// Turns the state values into device descriptions. Property values can be any float, so enumerated
// ones are truncated and clamped to their range before they are narrowed to a byte. In blend,
// entries 0 to 3 are the factors, 4 the write mask, 5 alpha-to-mask and 6 and 7 the colour and
// alpha operations.
void PassState::EvaluateStates(const ShaderPropertySheet* first, const ShaderPropertySheet* second, GfxBlendState& b,
                               GfxDepthState& d, GfxRasterState& r, GfxStencilState& s) const {
  b.srcBlend = static_cast<uint8_t>(ClampInt(Evaluate(blend[0], first, second), 0, 10));
  b.dstBlend = static_cast<uint8_t>(ClampInt(Evaluate(blend[1], first, second), 0, 10));
  b.srcBlendAlpha = static_cast<uint8_t>(ClampInt(Evaluate(blend[2], first, second), 0, 10));
  b.dstBlendAlpha = static_cast<uint8_t>(ClampInt(Evaluate(blend[3], first, second), 0, 10));
  b.renderTargetWriteMask = static_cast<uint8_t>(ClampInt(Evaluate(blend[4], first, second), 0, 15));
  b.alphaToMask = Evaluate(blend[5], first, second) != 0.0f;
  b.blendOp = static_cast<uint8_t>(ClampInt(Evaluate(blend[6], first, second), 0, 35));
  b.blendOpAlpha = static_cast<uint8_t>(ClampInt(Evaluate(blend[7], first, second), 0, 35));
  d.depthWrite = Evaluate(depthWrite, first, second) != 0.0f;
  d.depthFunc = static_cast<uint8_t>(ClampInt(Evaluate(depthTest, first, second), 0, 8));
  r.cullMode = ClampInt(Evaluate(cull, first, second), 0, 2);
  r.depthBias = static_cast<int32_t>(Evaluate(offsetFactor, first, second));
  r.slopeScaledDepthBias = Evaluate(offsetUnits, first, second);

  s = GfxStencilState();
  // Masks keep their low eight bits rather than being clamped: 256 becomes 0 and -1 becomes 255.
  s.readMask = static_cast<uint8_t>(static_cast<int32_t>(Evaluate(stencilReadMask, first, second)) & 0xFF);
  s.writeMask = static_cast<uint8_t>(static_cast<int32_t>(Evaluate(stencilWriteMask, first, second)) & 0xFF);
  // A group counts as unset only if all four values are literals equal to 8, 0, 0, 0. One bound to
  // a property counts as set even if the property currently holds the same number.
  auto isSet = [&](int group) {
    const StateValue* g = stencil[group];
    bool literalDefault = g[0].id == -1 && g[0].value == 8.0f;
    for (int i = 1; i < 4; ++i) literalDefault &= g[i].id == -1 && g[i].value == 0.0f;
    return !literalDefault;
  };
  // Group 0 is the common setting, groups 1 and 2 belong to the front and back face. A set group 0
  // replaces the face that culling leaves visible: with cull mode 1 the back face reads group 0
  // and the front still reads group 1; with mode 0 both read group 0.
  int front = 1, back = 2;
  if (isSet(0)) {
    switch (r.cullMode) {
      case 0: front = back = 0; break;
      case 1:
        front = 1;
        back = 0;
        break;
      default:
        front = 0;
        back = 2;
        break;
    }
  }
  auto fill = [&](int group, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zfail) {
    // An unset group leaves the face at the defaults assigned above, and stencilling stays off
    // unless at least one of the two groups is set.
    if (!isSet(group)) return;
    func = static_cast<uint8_t>(ClampInt(Evaluate(stencil[group][0], first, second), 0, 8));
    pass = static_cast<uint8_t>(ClampInt(Evaluate(stencil[group][1], first, second), 0, 7));
    fail = static_cast<uint8_t>(ClampInt(Evaluate(stencil[group][2], first, second), 0, 7));
    zfail = static_cast<uint8_t>(ClampInt(Evaluate(stencil[group][3], first, second), 0, 7));
    s.stencilEnable = 1;
  };
  fill(front, s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
  fill(back, s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
}

// Creates the device states for one hash, once. Without a device the entry is still stored, so
// that IsSupported can read its blend description.
void PassState::PrepareDeviceStates(uint32_t hash, const ShaderPropertySheet* first,
                                    const ShaderPropertySheet* second) {
  for (const DeviceStateEntry& e : cache) {
    if (e.hash == hash) return;
  }
  DeviceStateEntry entry;
  entry.hash = hash;
  GfxDepthState depth;
  GfxRasterState raster;
  GfxStencilState stencilState;
  EvaluateStates(first, second, entry.blendDesc, depth, raster, stencilState);
  if (GfxDevice* device = GetMainGfxDevice()) {
    entry.blend = device->CreateBlendState(entry.blendDesc);
    entry.depth = device->CreateDepthState(depth);
    entry.raster = device->CreateRasterState(raster);
    entry.stencil = device->CreateStencilState(stencilState);
  }
  cache.push_back(entry);
}

// Judges the blend settings by the first cache entry alone. With nothing prepared yet, only a
// missing program counts against the pass.
bool PassState::IsSupported() const {
  if (missingProgram) return false;
  if (cache.empty()) return true;
  const GfxBlendState& b = cache[0].blendDesc;
  const GpuCapabilities& caps = GetGpuCapabilities();
  if ((b.srcBlend == 3 || b.srcBlend == 6 || b.dstBlend == 2 || b.dstBlend == 4) && !caps.hasBlendSameSideColorFactors)
    return false;
  if (!caps.hasSeparateAlphaBlend &&
      (b.srcBlend != b.srcBlendAlpha || b.dstBlend != b.dstBlendAlpha || b.blendOp != b.blendOpAlpha))
    return false;
  for (int op : {b.blendOp, b.blendOpAlpha}) {
    if ((op == 1 || op == 2) && !caps.hasBlendSubtract) return false;
    if ((op == 3 || op == 4) && !caps.hasBlendMinMax) return false;
  }
  if (b.blendOp >= 5 && b.blendOp <= 20) return false;  // logic operations: no device here has them
  // Operations from 21 up cover colour and alpha together, so both must be equal: 21 with 21 can
  // pass, while 21 with 0 fails here and 0 with 21 fails on the next line.
  if (b.blendOp >= 21 && (!caps.hasBlendAdvanced || b.blendOpAlpha != b.blendOp)) return false;
  if (b.blendOpAlpha >= 21 && b.blendOpAlpha != b.blendOp) return false;
  return true;
}

// --- passes --------------------------------------------------------------------------------------

void Pass::Release() {
  // Cloned subshaders share passes, so a pass is deleted only when its last holder lets go.
  if (--m_References == 0) delete this;
}

// Derives lightMode and softVegetation from the tags. Both are reset first, so it can run
// repeatedly; an unknown light mode is logged and leaves 0.
void Pass::ReadTags() {
  lightMode = 0;
  auto it = tags.find(kTagLightMode);
  if (it != tags.end()) {
    const char* text = GetShaderTagText(it->second);
    int32_t mode = FindLightMode(text);
    if (mode < 0) {
      ErrorString(std::string("Invalid lightMode: ") + text);
    } else {
      lightMode = mode;
    }
  }
  softVegetation = false;
  auto options = tags.find(kTagRequireOptions);
  if (options != tags.end()) {
    std::string upper(GetShaderTagText(options->second));
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The text is upper-cased and searched as a substring, so the option is found in any letter
    // case and among other options.
    softVegetation = upper.find("SOFTVEGETATION") != std::string::npos;
  }
}

// Slots 1 and 2, vertex and fragment, are mandatory for a normal pass. A grab pass has no programs
// and depends on render textures of arbitrary size instead.
bool Pass::IsSupported() const {
  if (m_Kind == kPassUse) return false;
  if (m_Kind == kPassGrab) {
    const GpuCapabilities& caps = GetGpuCapabilities();
    return caps.hasRenderTextures && caps.npotSupportRT > 0;
  }
  const std::string& shaderName = GetCurrentShaderName();
  if (!state.programs[1]) {
    PrintLog("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName.c_str(), name.c_str());
    return false;
  }
  if (!state.programs[2]) {
    PrintLog("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName.c_str(),
             name.c_str());
    return false;
  }
  return state.IsSupported();
}

// Binds the programs, their values and the render states of a pass. Returns the vertex variant's
// channel bindings, or null if there is nothing to draw with, as after a grab pass. The pointer
// refers into the sub-program and is valid only as long as that variant exists.
const ChannelBindings* Pass::ApplyPass(uint32_t stateHash, const ShaderPropertySheet* materialSheet,
                                       PassContext& context, Shader* shader, int32_t /*passIndex*/,
                                       const ShaderSubProgram** vertexOut) {
  if (vertexOut) *vertexOut = nullptr;
  if (m_Kind == kPassGrab) {
    ApplyGrab(context);
    return nullptr;
  }
  if (m_Kind != kPassNormal) return nullptr;
  GfxDevice* device = GetMainGfxDevice();
  ShaderSubProgram* subs[kShaderProgramSlotCount];
  state.SelectSubPrograms(subs, context.keywords, shader);
  const ShaderPropertySheet* global = &context.properties;
  if (device) {
    if (device->IsThreadable()) {
      GpuProgram* programs[kShaderStageCount] = {};
      const ShaderSubProgram* subPrograms[kShaderStageCount] = {};
      // These blocks own the memory behind blockPointers and must live until SetShaders has
      // returned.
      dynamic_array<uint8_t> blocks[kShaderStageCount];
      const uint8_t* blockPointers[kShaderStageCount] = {};
      for (int i = 0; i < kShaderStageCount && i < kShaderProgramSlotCount; ++i) {
        if (!subs[i] || !subs[i]->gpuProgram) continue;
        programs[i] = subs[i]->gpuProgram;
        subPrograms[i] = subs[i];
        blocks[i] = dynamic_array<uint8_t>(kMemTempAlloc);
        // A threadable device is given finished value blocks, so the sheets are read here on the
        // calling thread; the other branch hands over the sheets themselves.
        subs[i]->parameters.PrepareValues(materialSheet, global, blocks[i], nullptr, nullptr);
        blockPointers[i] = blocks[i].data();
      }
      static_cast<GfxThreadableDevice*>(device)->SetShaders(programs, subPrograms, blockPointers);
    } else {
      GpuProgramBinding bindings[kShaderStageCount];
      for (int i = 0; i < kShaderStageCount && i < kShaderProgramSlotCount; ++i) {
        if (!subs[i]) continue;
        bindings[i].program = subs[i]->gpuProgram;
        bindings[i].subProgram = subs[i];
      }
      device->SetShadersMainThread(bindings, materialSheet, global);
    }
  }
  // The caller's hash cannot be relied on when a property is undeclared, so it is replaced by one
  // computed from the sheets in use now.
  if (state.readsUndeclared) {
    stateHash = state.ComputeStateHash(materialSheet, global);
    state.PrepareDeviceStates(stateHash, materialSheet, global);
  }
  if (state.cache.empty()) state.PrepareDeviceStates(0, nullptr, global);
  // Taken only after the preparing calls above, because adding to the cache may move its entries.
  // A hash without an entry falls back to the first one.
  const DeviceStateEntry* entry = &state.cache[0];
  for (const DeviceStateEntry& e : state.cache) {
    if (e.hash == stateHash) {
      entry = &e;
      break;
    }
  }
  if (device) {
    device->SetBlendState(entry->blend);
    device->SetDepthState(entry->depth);
    device->SetRasterState(entry->raster);
    int32_t ref = static_cast<int32_t>(Evaluate(state.stencilReference, materialSheet, global));
    if (context.stencilFromPass) {
      device->SetStencilState(entry->stencil, ref);
    } else {
      // Here the pass's own stencil state is not bound; only its reference value reaches the
      // device.
      device->SetGlobalStencilRefBits(static_cast<uint32_t>(ref));
    }
  }
  if (vertexOut) *vertexOut = subs[1];
  return subs[1] ? &subs[1]->channels : nullptr;
}

// Copies the current target into a texture and publishes it. An unnamed grab is repeated for every
// pass, while a named one is done once and shared: a second pass with the same name returns early
// and uses the texture published before.
void Pass::ApplyGrab(PassContext& context) {
  int32_t width = 0, height = 0;
  bool hdr = false;
  // Size and acquire services are required; release, fill and publish are each optional.
  if (!g_Grab.targetSize || !g_Grab.acquire || !g_Grab.targetSize(width, height, hdr)) return;
  static int32_t grabTextureId = -1;
  if (grabTextureId == -1) grabTextureId = FastPropertyName::IdForName("_GrabTexture");
  void* texture = nullptr;
  if (grabTextureName == -1) {
    if (g_UnnamedGrab && g_Grab.release) g_Grab.release(g_UnnamedGrab);
    g_UnnamedGrab = texture = g_Grab.acquire(width, height, hdr);
  } else {
    for (const auto& named : g_NamedGrabs) {
      // An entry with a null texture records a failed acquisition and does not stop a new attempt.
      if (named.first == grabTextureName && named.second) return;  // grabbed already for this camera
    }
    texture = g_Grab.acquire(width, height, hdr);
    g_NamedGrabs.emplace_back(grabTextureName, texture);
  }
  // Every texture acquired here is filled, also after an earlier failed acquisition.
  if (!texture) return;
  if (g_Grab.fill) g_Grab.fill(texture);
  if (g_Grab.publish) g_Grab.publish(texture, grabTextureName == -1 ? grabTextureId : grabTextureName, context);
}

void SetGrabPassServices(const GrabPassServices& services) { g_Grab = services; }

// Hands all textures back and empties the records, so the next pass with a known name grabs again.
void ReleaseGrabPassTextures() {
  if (g_Grab.release) {
    if (g_UnnamedGrab) g_Grab.release(g_UnnamedGrab);
    for (const auto& named : g_NamedGrabs) {
      if (named.second) g_Grab.release(named.second);
    }
  }
  g_UnnamedGrab = nullptr;
  g_NamedGrabs.clear();
}

// Empties the records without releasing anything, so the textures must be disposed of by other
// means.
void ForgetGrabPassTextures() {
  g_UnnamedGrab = nullptr;
  g_NamedGrabs.clear();
}

// --- subshaders ----------------------------------------------------------------------------------

SubShader::~SubShader() {
  for (Pass* p : passes) p->Release();
}

// The copy shares the passes and takes a reference to each, which its destructor gives back.
// Results of Finish, such as groups and renderQueue, are not copied, so Finish has to run on the
// copy.
SubShader* SubShader::CloneSharingPasses() const {
  auto* copy = new SubShader;
  copy->passes = passes;
  for (Pass* p : passes) p->AddReference();
  copy->tags = tags;
  copy->lod = lod;
  copy->castsShadows = castsShadows;
  copy->shadowCasterPass = shadowCasterPass;
  return copy;
}

int32_t SubShader::FindShadowCasterPass() const {
  for (size_t i = 0; i < passes.size(); ++i) {
    auto it = passes[i]->tags.find(kTagLightMode);
    if (it != passes[i]->tags.end() && CompareIgnoreCase(GetShaderTagText(it->second), "SHADOWCASTER") == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Drops the passes that cannot run here and returns false when the subshader is unusable as a
// whole; the caller then deletes it.
bool SubShader::Validate() {
  uint32_t removedGroups = 0;
  bool removed = false;
  for (size_t i = 0; i < passes.size();) {
    Pass* p = passes[i];
    // Tags come first because the group of a removed pass is derived from lightMode.
    p->ReadTags();
    if (p->IsSupported()) {
      ++i;
      continue;
    }
    auto it = p->tags.find(kTagLightMode);
    // A pass without a light mode, or with one of the vertex modes, is indispensable: losing it
    // fails the entire subshader.
    if (it == p->tags.end() || it->second == kTagVertex || it->second == kTagVertexLM || it->second == kTagVertexLMRGBM)
      return false;
    removedGroups |= 1u << GetLightModeGroup(p->lightMode);
    p->Release();
    passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  // Light mode groups work only as a whole, so the remaining passes of a damaged group go too. A
  // second loop is needed because some were accepted before the bad one turned up: with groups 2,
  // 2, 3 and the second pass bad, the mask is 4, the first pass goes and only group 3 remains.
  if (removedGroups) {
    for (size_t i = 0; i < passes.size();) {
      if (removedGroups & (1u << GetLightModeGroup(passes[i]->lightMode))) {
        passes[i]->Release();
        passes.erase(passes.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  // Erasing passes shifts the indices, so the stored one has to be looked up again.
  if (shadowCasterPass >= 0 && removed) shadowCasterPass = FindShadowCasterPass();
  if (!passes.empty()) return true;
  PrintLog("WARNING: Shader Unsupported: '%s' - All passes removed\n", GetCurrentShaderName().c_str());
  return false;
}

// Summarises the passes for subshader selection. It reads lightMode, so ReadTags must have run
// before, as it does in Validate.
void SubShader::Finish() {
  groups = 0;
  forwardAddShadows = false;
  lightingPasses = false;
  bool hasAlways = false;
  for (Pass* p : passes) {
    int32_t m = p->lightMode;
    if ((m >= 1 && m <= 7) || m == kLightModeDeferred) groups |= 1u << GetLightModeGroup(m);
    // 0xD covers groups 0, 2 and 3.
    lightingPasses |= (groups & 0xDu) != 0;
    if (m == kLightModeAlways) hasAlways = true;
    if (m == kLightModeForwardAdd) {
      forwardAddPass = true;
      for (Program* prog : p->state.programs) forwardAddShadows |= prog && prog->HasShadowKeywords();
      forwardAddShadows |= p->tags.count(kTagShadowSupport) != 0;
    }
  }
  // A subshader with only always-drawn passes is offered to groups 0 and 2 (5 = 0b101). This
  // happens after the loop, so lightingPasses stays false for it.
  if (groups == 0 && hasAlways) groups = 5;
  shadowCasterPass = FindShadowCasterPass();
  auto noShadows = tags.find(kTagForceNoShadowCasting);
  if (noShadows != tags.end() && noShadows->second == kTagTrue) castsShadows = false;
  // A value of -1 makes GetSubShaderQueue use the queue of the whole shader.
  renderQueue = -1;
  auto queue = tags.find(kTagQueue);
  if (queue != tags.end()) {
    const char* text = GetShaderTagText(queue->second);
    if (!ParseRenderQueue(text, renderQueue)) ErrorString(std::string("Undefined Queue: '") + text + "'");
  }
}

// --- loaded shader -------------------------------------------------------------------------------

LoadedShader::~LoadedShader() {
  if (defaultProperties) defaultProperties->Release();
  for (SubShader* s : subShaders) delete s;
}

// Chooses the subshader to use, overall and for each of five light mode groups, then reads queue,
// projector and batching settings from the active one. Must run again whenever the subshader list
// or a LOD limit changes.
void LoadedShader::SelectActiveSubShader() {
  lightingPasses = false;
  for (SubShader* s : subShaders) {
    s->Finish();
    lightingPasses |= s->lightingPasses;
  }
  int32_t limit = maximumLOD == -1 ? g_GlobalMaximumLOD : maximumLOD;
  activeSubShader = -1;
  for (int g = 0; g < 5; ++g) {
    renderPathSubShaders[g] = -1;
    for (size_t k = 0; k < subShaders.size(); ++k) {
      const SubShader& s = *subShaders[k];
      if (s.passes.empty() || s.lod > limit) continue;
      // The first subshader with passes and a LOD within the limit becomes active, whatever its
      // groups are.
      if (activeSubShader == -1) activeSubShader = static_cast<int32_t>(k);
      if (s.groups & (1u << g)) {
        renderPathSubShaders[g] = static_cast<int32_t>(k);
        break;
      }
    }
    // A group is dropped if a lower group already found an earlier subshader, so list order
    // outweighs the group. If group 0 is served by subshader 0 and group 2 only by subshader 1,
    // group 2 ends up at -1. Group 1 is never dropped but still counts against later groups.
    if (g != 1 && renderPathSubShaders[g] != -1) {
      for (int h = 0; h < g; ++h) {
        if (renderPathSubShaders[h] != -1 && renderPathSubShaders[h] < renderPathSubShaders[g]) {
          renderPathSubShaders[g] = -1;
          break;
        }
      }
    }
  }
  // If nothing qualifies, the first subshader is taken despite its LOD. An empty list keeps index
  // 0 too, so callers must check the list before indexing.
  if (activeSubShader == -1) activeSubShader = 0;
  renderQueue = 2000;
  ignoreProjector = false;
  batchingMode = 0;
  if (subShaders.empty()) return;
  const ShaderTagIds& t = subShaders[activeSubShader]->tags;
  auto queue = t.find(kTagQueue);
  if (queue != t.end()) {
    const char* text = GetShaderTagText(queue->second);
    if (!ParseRenderQueue(text, renderQueue)) ErrorString(std::string("Undefined Queue: '") + text + "'");
  }
  auto projector = t.find(kTagIgnoreProjector);
  ignoreProjector = projector != t.end() && projector->second == kTagTrue;
  static const int32_t disableBatching = GetShaderTagID("DisableBatching");
  static const int32_t lodFading = GetShaderTagID("LodFading");
  auto batching = t.find(disableBatching);
  if (batching != t.end()) {
    if (batching->second == kTagTrue)
      batchingMode = 1;
    else if (batching->second == lodFading)
      batchingMode = 2;
  }
}

// Returns the tag's value id or -1. Without activeOnly, the first subshader in list order that has
// the tag decides, even if it is not the active one.
int32_t LoadedShader::GetTag(int32_t tagId, bool activeOnly) const {
  if (subShaders.empty()) return -1;
  if (activeOnly) {
    auto it = subShaders[activeSubShader]->tags.find(tagId);
    return it == subShaders[activeSubShader]->tags.end() ? -1 : it->second;
  }
  for (const SubShader* s : subShaders) {
    auto it = s->tags.find(tagId);
    if (it != s->tags.end()) return it->second;
  }
  return -1;
}

int32_t LoadedShader::GetSubShaderQueue(int32_t index) const {
  int32_t q = subShaders[index]->renderQueue;
  return q == -1 ? renderQueue : q;
}

void LoadedShader::RemoveUnsupportedSubShaders() {
  // Going backwards keeps the indices still to be visited valid after an erase. Stored subshader
  // indices may be stale afterwards, so SelectActiveSubShader has to follow.
  for (size_t i = subShaders.size(); i-- > 0;) {
    if (!subShaders[i]->Validate()) {
      delete subShaders[i];
      subShaders.erase(subShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace Glintform
