/*
 * Builds a runtime shader from shader text: default property values, subshaders, passes and the
 * program variants of each pass. CreateShaderFromSource parses under a lock and hands the result
 * to BuildLoadedShader, which builds the shader's own subshaders, appends those of the fallback
 * and then removes the unsupported ones. Other shaders are reached through the registered find
 * function, which also records them as dependencies, and their passes are shared by reference
 * instead of copied. Passes and variants that the renderer cannot use come back as null and are
 * skipped. Text with errors, or a shader left without subshaders, gives null as a whole.
 */
#include "Runtime/Materials/ShaderBuilder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/GpuProgramBlob.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

using namespace Glintform;

namespace {

ShaderFindFunction g_Find = nullptr;
std::mutex g_CreateMutex;
constexpr int32_t kShadowsNativeKeyword = 11;
constexpr size_t kUsePassNameLimit = 256;

// Keeps the list sorted and free of duplicates: adding 4 to 2, 5 gives 2, 4, 5, and adding 5 again
// changes nothing. The binary search relies on the list being filled only this way.
void InsertSorted(std::vector<uint32_t>& list, uint32_t id) {
  auto it = std::lower_bound(list.begin(), list.end(), id);
  if (it == list.end() || *it != id) list.insert(it, id);
}

// Accepts -1 as well as ids from 0 up to, but not including, 0x40000000. A caller that needs a
// real id tests for -1 itself, as BuildPass does for the stencil reference.
bool IsUserProperty(int32_t id) { return id == -1 || (id >= 0 && id < 0x40000000); }

const char* OwnerName(const ShaderBuildOwner* owner) { return owner ? owner->GetShaderName() : "<unknown shader>"; }

bool CheckGpuProgramSupported(int32_t type) {
  int32_t kind = GetMainRendererKind();
  // The null renderer accepts every program type, so shaders can be built without a graphics
  // device.
  if (kind == kRendererNull) return true;
  // Metal programs run only on the Metal renderer, GLSL ones on the others.
  if (type == kGpuProgramMetalVS || type == kGpuProgramMetalFS) return kind == kRendererMetal;
  // The range test relies on the order of the enum values from GLES31AEP to GLCore43, both
  // included.
  return kind != kRendererMetal && type >= kGpuProgramGLES31AEP && type <= kGpuProgramGLCore43;
}

// constantBuffer is the index that AddConstantBuffer returned, or -1 for parameters outside a
// named buffer. usedProperties belongs to the pass, so it gathers the ids of all its programs and
// variants.
void AddProgramParameters(GpuProgramParameters& parameters, const ShaderList<GpuProgramValueParam>& matrices,
                          const ShaderList<GpuProgramValueParam>& values, int32_t constantBuffer,
                          std::vector<uint32_t>& usedProperties, UsedPropertyNames* usedNames) {
  for (const GpuProgramValueParam& v : values) {
    parameters.AddValueParam(v.name.c_str(), v.index, v.type, v.count, constantBuffer, usedNames);
    int32_t id = FastPropertyName::IdForName(v.name.c_str());
    if (IsUserProperty(id)) InsertSorted(usedProperties, static_cast<uint32_t>(id));
  }
  for (const GpuProgramValueParam& m : matrices) {
    parameters.AddMatrixParam(m.index, m.type, m.name.c_str(), m.count, 4, constantBuffer, usedNames);
    int32_t id = FastPropertyName::IdForName(m.name.c_str());
    if (IsUserProperty(id)) InsertSorted(usedProperties, static_cast<uint32_t>(id));
  }
}

ShaderSubProgram* CreateSubProgram(const GpuProgramDescription& d, std::vector<uint32_t>& usedProperties,
                                   UsedPropertyNames* usedNames, const ShaderBuildOwner* owner) {
  // An index other than -1 refers to an entry in the owner's compiled blob; -1 means the
  // description carries the program code itself.
  if (d.gpuProgramIndex != -1) {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    int32_t instanceId = owner ? owner->GetOwnerInstanceId() : 0;
    if (!owner || !owner->GetSubProgramBlobEntry(static_cast<uint32_t>(d.gpuProgramIndex), begin, end)) {
      WarningStringObject(
          (std::string("Failed to find expected binary shader data in '") + OwnerName(owner) + "'.").c_str(),
          instanceId);
    } else {
      int32_t type = GetGpuProgramBlobType(begin, end);
      // The type is checked before the entry is parsed, so variants for other renderers are
      // dropped cheaply and without a warning. Type 0 is let through to the parser.
      if (type != 0 && !CheckGpuProgramSupported(type)) return nullptr;
      if (GpuProgramDescription* fromBlob = ParseGpuProgramBlob(begin, end)) {
        // The null owner stops the recursion after one level: an entry that named another entry
        // would warn and go on with its own code. The keywords of the variant are those of the
        // entry, not of the description that pointed to it.
        ShaderSubProgram* sub = CreateSubProgram(*fromBlob, usedProperties, usedNames, nullptr);
        DestroyGpuProgramDescription(fromBlob);
        return sub;
      }
      WarningStringObject(
          (std::string("Failed to load GpuProgram from binary shader data in '") + OwnerName(owner) + "'.").c_str(),
          instanceId);
    }
  }
  // Also reached after a failed blob read, in which case the code inside the description is tried.
  if (!CheckGpuProgramSupported(d.programType)) return nullptr;
  auto* sub = new ShaderSubProgram(d.programType, d.code.data(), d.code.size(), usedNames);
  sub->keywords = d.keywords;
  // An empty target mask means no vertex channels were set up by the program. The description's
  // bindings are used then, and if those are empty too, a single binding of 0 to 0 is made.
  if (sub->channels.targetMask == 0) {
    sub->channels = d.bindings;
    if (sub->channels.targetMask == 0) sub->channels.Bind(0, 0);
  }
  AddProgramParameters(sub->parameters, d.matrices, d.values, -1, usedProperties, usedNames);
  GfxDevice* device = GetMainGfxDevice();
  for (size_t i = 0; i < d.constantBuffers.size(); ++i) {
    const GpuProgramConstantBuffer& cb = d.constantBuffers[i];
    int32_t nameId = FastPropertyName::IdForName(cb.name.c_str());
    // Rounds up to a multiple of 16: a size of 20 becomes 32, and 32 stays 32. The parameters and
    // the device are given the same rounded size.
    int32_t size = (cb.size + 15) & ~15;
    int32_t index = sub->parameters.AddConstantBuffer(nameId, size);
    if (device) device->RegisterConstantBuffer(nameId, size);
    AddProgramParameters(sub->parameters, cb.matrices, cb.values, index, usedProperties, usedNames);
  }
  sub->parameters.MakeReady();
  for (const GpuProgramTextureParam& t : d.textures) {
    sub->parameters.AddTextureParam(t.name.c_str(), t.index, t.samplerIndex, t.dimension, usedNames);
  }
  for (const GpuProgramBufferParam& b : d.buffers) {
    sub->parameters.AddBufferParam(b.name.c_str(), b.index, 0, 0, usedNames);
  }
  return sub;
}

Pass* BuildPass(const ParserPass& parsed, const ShaderBuildOwner* owner) {
  const ParsedState& s = parsed.state;
  auto lightMode = s.tags.find(kTagLightMode);
  // Looked up once, at the first pass built, and kept for later calls.
  static const int32_t deferredId = GetShaderTagID("Deferred");
  // Returning null drops just this pass; the subshader keeps its others.
  if (!GetGpuCapabilities().allowsDeferredShading && lightMode != s.tags.end() && lightMode->second == deferredId)
    return nullptr;
  auto* pass = new Pass(kPassNormal);
  PassState& st = pass->state;
  // An id of -1 marks a constant, so a literal 1 becomes {1, -1}. Otherwise the value comes from a
  // property, and one with id 57 becomes {0, 57}, with 0 as a placeholder.
  auto convert = [](const ParsedValue& v) { return StateValue{v.id == -1 ? v.value : 0.0f, v.id}; };
  st.blend[0] = convert(s.blendSource);
  st.blend[1] = convert(s.blendDestination);
  st.blend[2] = convert(s.blendSourceAlpha);
  st.blend[3] = convert(s.blendDestinationAlpha);
  st.blend[4] = convert(s.colorMask);
  st.blend[5] = convert(s.alphaToMask);
  st.blend[6] = convert(s.blendOperation);
  st.blend[7] = convert(s.blendOperationAlpha);
  st.depthWrite = convert(s.depthWrite);
  st.depthTest = convert(s.depthTest);
  st.cull = convert(s.cull);
  st.offsetFactor = convert(s.offsetFactor);
  st.offsetUnits = convert(s.offsetUnits);
  st.stencilReadMask = convert(s.stencilReadMask);
  st.stencilWriteMask = convert(s.stencilWriteMask);
  st.stencilReference = convert(s.stencilReference);
  for (int f = 0; f < 3; ++f) {
    st.stencil[f][0] = convert(s.stencilCompare[f]);
    st.stencil[f][1] = convert(s.stencilPass[f]);
    st.stencil[f][2] = convert(s.stencilFail[f]);
    st.stencil[f][3] = convert(s.stencilDepthFail[f]);
  }
  st.gpuProgramId = s.gpuProgramId;
  // A shadow caster pass whose offset is the constant pair 1, 1 gets 0, 0 instead. Other
  // constants, such as 1, 2, and offsets driven by a property are kept as written.
  if (!s.tags.empty() && lightMode != s.tags.end() && lightMode->second == kTagShadowCaster &&
      st.offsetFactor.id == -1 && st.offsetFactor.value == 1.0f && st.offsetUnits.id == -1 &&
      st.offsetUnits.value == 1.0f) {
    st.offsetFactor.value = 0.0f;
    st.offsetUnits.value = 0.0f;
  }
  // The -1 of a constant passes IsUserProperty and would be stored as 4294967295 after the cast,
  // hence the second test.
  if (IsUserProperty(st.stencilReference.id) && st.stencilReference.id != -1)
    InsertSorted(pass->usedProperties, static_cast<uint32_t>(st.stencilReference.id));

  pass->tags = s.tags;
  // Fills in a light mode only where the text gave none, so an explicit tag wins over the lighting
  // setting.
  if (s.lighting && !pass->tags.count(kTagLightMode)) pass->tags[kTagLightMode] = kTagVertex;
  pass->name = s.name;
  for (int slot = 0; slot < kShaderProgramSlotCount; ++slot) {
    if (!parsed.programs[slot]) continue;
    Program* program = BuildProgram(*parsed.programs[slot], slot, s.gpuProgramId, pass->usedProperties,
                                    &pass->usedPropertyNames, owner);
    // BuildProgram hands over a reference. The state takes its own in SetProgram, and the Release
    // after it gives up the one held here.
    st.SetProgram(slot, program);
    program->Release();
  }
  st.TrimUnsupported();
  PassContext* context = GetSharedPassContext();
  // Comes last because it works on the finished state, with the programs set and trimmed. Without
  // a shared context it is given no property sheet.
  st.PrepareDeviceStates(0, nullptr, context ? &context->properties : nullptr);
  return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed) {
  auto* pass = new Pass(kPassGrab);
  pass->name = parsed.name;
  pass->tags = parsed.tags;
  // Without a texture name the pass keeps the default value of grabTextureName.
  if (!parsed.textureName.empty()) pass->grabTextureName = FastPropertyName::IdForName(parsed.textureName.c_str());
  return pass;
}

bool BorrowPasses(const std::string& usePass, SubShader& into, ShaderDependencyList* deps, bool isBaked,
                  ShaderErrors& errors) {
  // Splits at the last slash because shader names contain slashes themselves: "Custom/Lit/SHADOW"
  // means pass "SHADOW" of shader "Custom/Lit". A slash at position 0 would leave an empty shader
  // name and is refused.
  size_t slash = usePass.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    errors.Add("UsePass: unable to separate shader/passname part in '" + usePass + "'", -1, false);
    return false;
  }
  // Shader names of 256 characters or more are not found (the lookup's name buffer).
  if (slash >= kUsePassNameLimit || !g_Find) return false;
  std::string shaderName = usePass.substr(0, slash);
  std::string passName = usePass.substr(slash + 1);
  bool found = false;
  LoadedShader* other = g_Find(shaderName.c_str(), deps, isBaked, found);
  // other is null both for an unknown shader and for one that runs on the default form, so passes
  // of the error shader are not borrowed.
  if (!other || other->subShaders.empty()) return false;
  bool added = false;
  // Searches only the other shader's first subshader, with an exact, case-sensitive match. When
  // several passes have the name, all of them are taken, in order.
  for (Pass* p : other->subShaders[0]->passes) {
    if (p->name != passName) continue;
    // The pass now belongs to two subshaders, so it needs a reference for each or the first one
    // destroyed would take it away from the other.
    p->AddReference();
    into.passes.push_back(p);
    added = true;
  }
  return added;
}

SubShader* BuildSubShader(const ParsedSubShader& parsed, ShaderDependencyList* deps, bool isBaked, ShaderErrors& errors,
                          const ShaderBuildOwner* owner) {
  auto* sub = new SubShader;
  sub->passes.reserve(parsed.passes.size());
  for (const ParserBasePass* base : parsed.passes) {
    switch (base->GetKind()) {
      case kParserPassNormal:
        // An unsupported normal pass is left out and the subshader lives on, unlike a reference
        // that cannot be resolved.
        if (Pass* p = BuildPass(static_cast<const ParserPass&>(*base), owner)) sub->passes.push_back(p);
        break;
      case kParserPassGrab: sub->passes.push_back(BuildGrabPass(static_cast<const ParserGrabPass&>(*base))); break;
      default:
        // One failed pass reference discards the whole subshader, since it would otherwise draw
        // with a pass missing. The remaining subshaders and the fallback can still serve.
        if (!BorrowPasses(static_cast<const ParserUsePass&>(*base).name, *sub, deps, isBaked, errors)) {
          delete sub;
          return nullptr;
        }
        break;
    }
  }
  sub->tags = parsed.tags;
  sub->lod = parsed.lod;
  return sub;
}

void ResolveFallback(LoadedShader& shader, ShaderDependencyList* deps, bool isBaked) {
  if (shader.fallbackName.empty()) return;
  const char* current = GetCurrentShaderName().c_str();
  bool found = false;
  LoadedShader* fallback = g_Find ? g_Find(shader.fallbackName.c_str(), deps, isBaked, found) : nullptr;
  // found is tested before the pointer to tell a missing shader from one that exists but has no
  // usable form. Either way the build goes on with the shader's own subshaders.
  if (!found) {
    PrintLog("Shader '%s': fallback shader '%s' not found\n", current, shader.fallbackName.c_str());
    return;
  }
  if (!fallback) {
    PrintLog("Shader '%s': failed to set fallback shader '%s'\n", current, shader.fallbackName.c_str());
    return;
  }
  shader.subShaders.reserve(shader.subShaders.size() + fallback->subShaders.size());
  // The clones go after the shader's own subshaders. Their passes are shared, so the fallback's
  // programs are not built a second time.
  for (const SubShader* s : fallback->subShaders) shader.subShaders.push_back(s->CloneSharingPasses());
}

void ResolveDependencies(LoadedShader& shader, ShaderDependencyList* deps, bool isBaked) {
  const char* current = GetCurrentShaderName().c_str();
  for (const auto& dep : shader.dependencies) {
    bool found = false;
    // The returned form is not needed. The call matters for its side effect: outside a baked build
    // the find function adds the shader to deps, which are saved with the asset.
    if (g_Find) g_Find(dep.second.c_str(), deps, isBaked, found);
    if (!found)
      PrintLog("Shader '%s': dependency '%s' shader '%s' not found\n", current, dep.first.c_str(), dep.second.c_str());
  }
  // Runs after the fallback was appended, so its subshaders are checked as well. The properties
  // are collected afterwards, from the passes that remain.
  shader.RemoveUnsupportedSubShaders();
  for (SubShader* s : shader.subShaders) {
    for (Pass* p : s->passes) p->state.CollectStateProperties(shader.defaultProperties, shader.statePropertyIds);
  }
}

LoadedShader* BuildLoadedShader(const ParsedShader& parsed, ShaderDependencyList* deps, bool isBaked,
                                ShaderErrors& errors, const ShaderBuildOwner* owner) {
  // A normal build refills the list through its lookups, so stale entries must go first. A baked
  // shader keeps it, because it is the only place its names are searched.
  if (!isBaked && deps) deps->clear();
  auto* shader = new LoadedShader;
  // A shader naming itself would look itself up in the middle of its own build, so the fallback is
  // reported and left empty.
  if (!parsed.fallback.empty() && parsed.fallback == parsed.name) {
    errors.Add("can't fallback to the same shader name '" + parsed.name + "'", 0, true);
  } else {
    shader->fallbackName = parsed.fallback;
  }
  shader->customEditor = parsed.customEditor;
  shader->dependencies = parsed.dependencies;
  auto* sheet = new ShaderPropertySheet(kMemShader);
  for (const ParsedProperty& p : parsed.properties) {
    int32_t id = FastPropertyName::IdForName(p.name.c_str());
    bool gamma = (p.flags & kPropertyGamma) != 0;
    switch (p.type) {
      case kParsedPropertyColor:
        // Colours are stored with the gamma argument set to true, whatever their flags say;
        // vectors and floats follow the property's flag.
        sheet->SetVector(id, Vector4f(p.value[0], p.value[1], p.value[2], p.value[3]), true);
        break;
      case kParsedPropertyVector:
        sheet->SetVector(id, Vector4f(p.value[0], p.value[1], p.value[2], p.value[3]), gamma);
        break;
      case kParsedPropertyFloat:
      case kParsedPropertyRange: sheet->SetFloat(id, gamma, p.value[0]); break;
      default: {
        ShaderTextureDeclaration declaration;
        declaration.dimension = p.textureDimension;
        declaration.defaultNameId = FastPropertyName::IdForName(p.defaultTexture.c_str());
        sheet->AddTexture(id, &declaration);
        // Scale 1, 1 and offset 0, 0 leave texture coordinates unchanged until a material sets its
        // own.
        sheet->SetTextureScaleOffset(id, 1, 1, 0, 0);
        break;
      }
    }
  }
  shader->defaultProperties = sheet;
  shader->subShaders.reserve(parsed.subShaders.size());
  for (const ParsedSubShader* s : parsed.subShaders) {
    if (SubShader* built = BuildSubShader(*s, deps, isBaked, errors, owner)) shader->subShaders.push_back(built);
  }
  // The order matters: ResolveDependencies ends by removing unsupported subshaders, so the
  // fallback's must already be in the list.
  ResolveFallback(*shader, deps, isBaked);
  ResolveDependencies(*shader, deps, isBaked);
  return shader;
}

}  // namespace

void SetShaderFindFunction(ShaderFindFunction find) { g_Find = find; }

// Returns a program even when no variant could be used; it then has none. The caller owns the
// returned reference.
Program* BuildProgram(const GpuProgramDescriptionList& descriptions, int32_t slot, int32_t gpuProgramId,
                      std::vector<uint32_t>& usedProperties, dynamic_array<int32_t>* usedNames,
                      const ShaderBuildOwner* owner) {
  auto* program = new Program(descriptions.size(), slot);
  program->gpuProgramId = gpuProgramId;
  // The null renderer counts as having native shadow maps, so no variant is dropped there for that
  // reason.
  bool nativeShadows = GetMainRendererKind() == kRendererNull || GetGpuCapabilities().hasNativeShadowMaps;
  for (size_t i = 0; i < descriptions.size(); ++i) {
    const GpuProgramDescription& d = *descriptions[i];
    if (!nativeShadows && d.keywords.IsEnabled(kShadowsNativeKeyword)) continue;
    ShaderSubProgram* sub = CreateSubProgram(d, usedProperties, usedNames, owner);
    if (!sub) continue;
    // Only the variant from the first description gets its GPU program here. If that description
    // was skipped, none does.
    if (i == 0) sub->EnsureGpuProgram();
    program->AddVariant(sub);
  }
  return program;
}

// With parsedOut given, the caller receives the parsed tree and must destroy it, even when the
// result is null; without it the tree is freed here. The returned shader belongs to the caller.
LoadedShader* CreateShaderFromSource(const char* text, size_t length, ShaderDependencyList* dependencies, bool isBaked,
                                     ParsedShader** parsedOut, ShaderErrors& errors, int32_t rendererKind,
                                     const ShaderBuildOwner* owner) {
  // The loading thread parses too, and the parser keeps process-wide state.
  std::lock_guard<std::mutex> lock(g_CreateMutex);
  errors.Clear();
  ParsedShader* parsed = ParseShaderSource(text, length, rendererKind, errors);
  if (parsedOut) *parsedOut = parsed;
  if (!parsed) return nullptr;
  LoadedShader* shader = nullptr;
  // The parser can return a tree along with errors. Such a tree is not built, but it is still
  // handed out.
  if (!errors.HasErrors()) {
    shader = BuildLoadedShader(*parsed, dependencies, isBaked, errors, owner);
    if (shader->subShaders.empty()) {
      // A shader that switched its fallback off may end up empty without a warning. Otherwise the
      // wording depends on the owner: one that is not persistent gets the hint about the Material
      // constructor.
      if (!parsed->fallbackOff) {
        errors.Add(owner && !owner->IsOwnerPersistent()
                       ? "Shader is not supported. Are you creating a fixed function shader using Material(string) "
                         "constructor?"
                       : "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)",
                   -1, true);
      }
      delete shader;
      shader = nullptr;
    } else {
      shader->SelectActiveSubShader();
    }
  }
  if (!parsedOut) DestroyParsedShader(parsed);
  return shader;
}
