// Parse driver and grammar-action helpers of the shader description language.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderParser/ShaderGrammarActions.h"
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"
#include "Runtime/Materials/ShaderParser/ShaderParserState.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "ShaderGrammar.hpp"

namespace {

ShaderParseContext g_Context;
std::string g_CurrentShaderName;

// Property state collected while one property declaration is read.
std::vector<std::string> g_PendingAttributes;
float g_PendingVector[4] = {0, 0, 0, 0};

}  // namespace

ShaderParseContext& GetShaderParseContext() { return g_Context; }
const std::string& GetCurrentShaderName() { return g_CurrentShaderName; }
void RestoreCurrentShaderName(const std::string& name) { g_CurrentShaderName = name; }

// --- temporary strings ---------------------------------------------------------------------------

ShaderTempStringArena::~ShaderTempStringArena() {
  for (char* block : m_Blocks) VELTO_FREE(kMemShader, block);
}

char* ShaderTempStringArena::Copy(const char* begin, size_t length) {
  size_t need = length + 1;
  char* out;
  if (need > kBlockSize) {
    // A text larger than a block gets a block of its own, kept in front of the current one.
    out = static_cast<char*>(VELTO_MALLOC(kMemShader, need));
    m_Blocks.insert(m_Blocks.empty() ? m_Blocks.end() : m_Blocks.end() - 1, out);
  } else {
    if (m_Used + need > kBlockSize) {
      m_Blocks.push_back(static_cast<char*>(VELTO_MALLOC(kMemShader, kBlockSize)));
      m_Used = 0;
    }
    out = m_Blocks.back() + m_Used;
    m_Used += need;
  }
  std::memcpy(out, begin, length);
  out[length] = 0;
  return out;
}

int ShaderGrammar_lex() { return ShaderLex(); }

char* CopyTokenText(const char* begin, size_t length) { return g_Context.strings->Copy(begin, length); }

// --- scanner buffers -----------------------------------------------------------------------------

void* ShaderScannerAllocate(size_t size) { return VELTO_MALLOC(kMemShader, size); }
void* ShaderScannerReallocate(void* p, size_t size) { return VELTO_REALLOC_ALIGNED(kMemShader, p, size, 16); }
void ShaderScannerFree(void* p) {
  if (p) VELTO_FREE(kMemShader, p);
}

void ShaderScannerFatal(const char* message) { throw ShaderScannerFailure{message}; }

// --- state stack and messages --------------------------------------------------------------------

void PushParsedState() { g_Context.stateStack.push_back(new ParsedState(CurrentParsedState())); }

void PopParsedState() {
  if (g_Context.stateStack.size() <= 1) return;
  delete g_Context.stateStack.back();
  g_Context.stateStack.pop_back();
}

void ReportParseError(const char* message) {
  if (g_Context.errors) g_Context.errors->Add(std::string("Parse error: ") + message, g_Context.line, false);
}

void ReportDirectiveMessage(const char* message, bool warning) {
  if (g_Context.errors) g_Context.errors->Add(message, g_Context.line, warning);
}

void AddParseWarning(const std::string& message) {
  if (g_Context.errors) g_Context.errors->Add(message, g_Context.line, true);
}

void AddParseError(const std::string& message, int32_t line) {
  if (g_Context.errors) g_Context.errors->Add(message, line, false);
}

// --- values --------------------------------------------------------------------------------------

void ShaderSetName(const char* name) {
  g_CurrentShaderName = name;
  g_Context.shader->name = name;
}

std::string UpperCase(const char* text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int32_t PropertyId(const char* name) { return FastPropertyName::IdForName(name); }

int32_t ChannelFromName(const char* name) {
  static const struct {
    const char* name;
    int32_t channel;
  } kChannels[] = {{"vertex", 0},    {"normal", 1},    {"color", 2},     {"texcoord", 3}, {"texcoord0", 3},
                   {"texcoord1", 4}, {"texcoord2", 5}, {"texcoord3", 6}, {"tangent", 7}};
  for (const auto& c : kChannels) {
    if (CompareIgnoreCase(name, c.name) == 0) return c.channel;
  }
  return -1;
}

ParsedValue ToParsedValue(const GrammarValue& v) { return ParsedValue(v.value, v.id); }

ParsedColor ToParsedColor(const GrammarColor& c) {
  ParsedColor out;
  out.x = ToParsedValue(c.v[0]);
  out.y = ToParsedValue(c.v[1]);
  out.z = ToParsedValue(c.v[2]);
  out.w = ToParsedValue(c.v[3]);
  out.id = c.id;
  if (c.name) out.name = c.name;
  return out;
}

void SetBlend(const GrammarValue& src, const GrammarValue& dst, const GrammarValue& srcAlpha,
              const GrammarValue& dstAlpha) {
  ParsedState& s = CurrentParsedState();
  s.blendSource = ToParsedValue(src);
  s.blendDestination = ToParsedValue(dst);
  s.blendSourceAlpha = ToParsedValue(srcAlpha);
  s.blendDestinationAlpha = ToParsedValue(dstAlpha);
}

void PopBlockState(ParsedBlockKind kind) {
  auto& stack = g_Context.stateStack;
  if (stack.size() < 2) return;
  const ParsedState& block = *stack.back();
  ParsedState& below = *stack[stack.size() - 2];
  switch (kind) {
    case kBlockMaterial:
      below.materialDiffuse = block.materialDiffuse;
      below.materialAmbient = block.materialAmbient;
      below.materialSpecular = block.materialSpecular;
      below.materialEmission = block.materialEmission;
      below.shininess = block.shininess;
      break;
    case kBlockFog:
      below.fogStart = block.fogStart;
      below.fogEnd = block.fogEnd;
      below.fogDensity = block.fogDensity;
      below.fogColor = block.fogColor;
      below.fogMode = block.fogMode;
      break;
    case kBlockStencil:
      for (int f = 0; f < 3; ++f) {
        below.stencilPass[f] = block.stencilPass[f];
        below.stencilFail[f] = block.stencilFail[f];
        below.stencilDepthFail[f] = block.stencilDepthFail[f];
        below.stencilCompare[f] = block.stencilCompare[f];
      }
      below.stencilReadMask = block.stencilReadMask;
      below.stencilWriteMask = block.stencilWriteMask;
      below.stencilReference = block.stencilReference;
      break;
  }
  PopParsedState();
}

// --- properties ----------------------------------------------------------------------------------

void BeginPropertyAttributes() { g_PendingAttributes.clear(); }

uint32_t PropertyAttribute(const char* name) {
  static const struct {
    const char* name;
    uint32_t flag;
  } kFlags[] = {{"HideInInspector", kPropertyHideInInspector},
                {"PerRendererData", kPropertyPerRendererData},
                {"NoScaleOffset", kPropertyNoScaleOffset},
                {"Normal", kPropertyNormal},
                {"HDR", kPropertyHDR},
                {"Gamma", kPropertyGamma},
                {"sRGB", kPropertyGamma}};
  for (const auto& f : kFlags) {
    if (CompareIgnoreCase(name, f.name) == 0) return f.flag;
  }
  g_PendingAttributes.emplace_back(name);
  return 0;
}

void SetPendingVector(float x, float y, float z, float w) {
  g_PendingVector[0] = x;
  g_PendingVector[1] = y;
  g_PendingVector[2] = z;
  g_PendingVector[3] = w;
}

ParsedProperty* MakeProperty(uint32_t flags, const char* name, const char* description, int32_t type) {
  auto* p = new ParsedProperty;
  p->name = name;
  p->description = description;
  p->attributes = std::move(g_PendingAttributes);
  g_PendingAttributes.clear();
  p->type = type;
  p->flags = flags;
  if (type == kParsedPropertyColor || type == kParsedPropertyVector) {
    std::memcpy(p->value, g_PendingVector, sizeof(p->value));
  }
  return p;
}

void WarnTextureMatrix(const char* name) {
  AddParseWarning(std::string("Fixed function texture matrix '") + name + "' used; they don't do anything now");
}

// --- passes and programs -------------------------------------------------------------------------

void ClearProgramSlots() {
  for (auto*& slot : g_Context.programs) {
    DestroyGpuProgramDescriptionList(slot);
    slot = nullptr;
  }
}

Glintform::ParserPass* FinishPass(std::vector<ParsedTextureStage>* stages) {
  auto* pass = new Glintform::ParserPass;
  pass->state = CurrentParsedState();
  pass->textureStages = std::move(*stages);
  delete stages;
  for (int i = 0; i < kShaderProgramSlotCount; ++i) {
    pass->programs[i] = g_Context.programs[i];
    g_Context.programs[i] = nullptr;
  }
  return pass;
}

void StoreProgram(const char* slotName, GpuProgramDescriptionList* list) {
  static const char* const kSlots[] = {"vp", "fp", "gp", "hp", "dp"};
  int slot = -1;
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(slotName, kSlots[i]) == 0) slot = i + 1;
  }
  if (slot < 0) {
    AddParseError("Shader program had errors", g_Context.line);
    DestroyGpuProgramDescriptionList(list);
    return;
  }
  if (g_Context.programs[slot]) {
    AddParseError(std::string("Shader program of type '") + slotName + "' already exists", g_Context.line);
    DestroyGpuProgramDescriptionList(g_Context.programs[slot]);
  }
  g_Context.programs[slot] = list;
}

void BeginSubProgram(const char* platform) {
  g_Context.skipSubProgram = platform && SkipSubProgramForRenderer(g_Context.rendererKind, platform);
}

void MakeSubProgramDescription() {
  if (!g_Context.skipSubProgram) g_Context.subProgram = NewWithLabel<GpuProgramDescription>(kMemShader);
}

GpuProgramDescription* SubProgram() { return g_Context.subProgram; }

void SubProgramSource(const char* text) {
  if (GpuProgramDescription* d = g_Context.subProgram) {
    size_t n = std::strlen(text);
    d->code.resize_uninitialized(n);
    if (n) std::memcpy(d->code.data(), text, n);
  }
}

void EndSubProgram(GpuProgramDescriptionList* list) {
  if (g_Context.subProgram) list->push_back(g_Context.subProgram);
  g_Context.subProgram = nullptr;
  g_Context.skipSubProgram = false;
}

void BindUnchecked(ChannelBindings& bindings, int32_t source, int32_t target) {
  if (source < 0) {
    if (target >= 0 && target < kChannelBindingTargetCount) bindings.targets[target] = -1;
    return;
  }
  bindings.Bind(source, target);
}

// --- channel bindings ----------------------------------------------------------------------------

bool ValidateChannelBinding(int32_t source, int32_t target, ShaderErrors* errors) {
  bool ok = (source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
            (source == 1 && target == 2) || (source == 2 && target == 1) ||
            (source >= 3 && source <= 7 && target >= 3 && target <= 11);
  if (!ok && errors) {
    char message[96];
    std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
    errors->Add(message, 0, false);
  }
  return ok;
}

bool ParsedChannelBindings::Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors) {
  if (validate && !ValidateChannelBinding(source, target, errors)) return false;
  BindUnchecked(*this, source, target);
  return true;
}

void ParsedChannelBindings::Merge(const ChannelBindings& other) {
  for (int t = 0; t < kChannelBindingTargetCount; ++t) {
    int32_t source = other.targets[t];
    if (source < 0) continue;
    targets[t] = source;
    targetMask |= 1u << t;
    sourceMask |= 1u << (source & 31);
  }
}

// --- parse results -------------------------------------------------------------------------------

void DestroyGpuProgramDescriptionList(GpuProgramDescriptionList* list) {
  if (!list) return;
  for (GpuProgramDescription* d : *list) DeleteWithLabel(d, kMemShader);
  delete list;
}

Glintform::ParserPass::~ParserPass() {
  for (auto* list : programs) DestroyGpuProgramDescriptionList(list);
}

ParsedSubShader::~ParsedSubShader() {
  for (auto* pass : passes) delete pass;
}

ParsedShader::~ParsedShader() {
  for (auto* sub : subShaders) delete sub;
}

void DestroyParsedShader(ParsedShader* shader) { delete shader; }

bool SkipSubProgramForRenderer(int32_t rendererKind, const char* platform) {
  const char* word = nullptr;
  switch (rendererKind) {
    case 0: word = "opengl"; break;
    case 1: word = "d3d9"; break;
    case 2: word = "d3d11"; break;
    case 3: word = "ps3"; break;
    case 6: word = "xbox360"; break;
    case 12: word = "psp2"; break;
    case 13: word = "ps4"; break;
    case 14: word = "xboxone"; break;
    case 8:
    case 11:
    case 17: {
      const GpuCapabilities& caps = GetGpuCapabilities();
      for (int32_t i = 0; i < caps.shaderPlatformNameCount && i < kMaxShaderPlatformNames; ++i) {
        const CoreString& name = caps.shaderPlatformNames[i];
        if (!name.empty() && std::strstr(platform, name.c_str())) return false;
      }
      return true;
    }
    default: return false;
  }
  return std::strstr(platform, word) == nullptr;
}

ParsedShader* ParseShaderSource(const char* text, size_t length, int32_t rendererKind, ShaderErrors& errors) {
  if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF) {
    text += 3;
    length -= 3;
  }
  ShaderParseContext& c = g_Context;
  c.rendererKind = rendererKind;
  ParsedState* root = new ParsedState;
  root->fogStart = ParsedValue(0, FastPropertyName::IdForName("velto_FogStart"));
  root->fogEnd = ParsedValue(0, FastPropertyName::IdForName("velto_FogEnd"));
  root->fogDensity = ParsedValue(0, FastPropertyName::IdForName("velto_FogDensity"));
  root->fogColor.id = FastPropertyName::IdForName("velto_FogColor");
  root->fogColor.name = "velto_FogColor";
  c.stateStack.clear();
  c.stateStack.push_back(root);
  c.errors = &errors;
  g_CurrentShaderName.clear();
  c.shader = new ParsedShader;
  ShaderTempStringArena strings;
  c.strings = &strings;
  c.skipSubProgram = false;
  c.subProgram = nullptr;
  g_PendingAttributes.clear();

  int result = 1;
  try {
    BeginShaderScan(text, length);
    result = ShaderGrammar_parse();
  } catch (const ShaderScannerFailure& failure) {
    ReportParseError(failure.message);
    result = 1;
  } catch (const std::bad_alloc&) {
    ReportParseError("memory exhausted");
    result = 1;
  }
  EndShaderScan();

  // A sub-program or program slots left over by a failed parse.
  if (c.subProgram) DeleteWithLabel(c.subProgram, kMemShader);
  c.subProgram = nullptr;
  ClearProgramSlots();
  c.strings = nullptr;
  ParsedShader* shader = c.shader;
  c.shader = nullptr;
  c.errors = nullptr;
  for (ParsedState* s : c.stateStack) delete s;
  c.stateStack.clear();
  if (result != 0) {
    DestroyParsedShader(shader);
    return nullptr;
  }
  return shader;
}
