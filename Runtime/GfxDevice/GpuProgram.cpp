// Sections: Types and creation; Source sections; Parameters.

#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/FloatToInteger.h"
#include "Runtime/GfxDevice/DefaultTextures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

GpuProgram::~GpuProgram() = default;

const uint8_t* GpuProgram::PrepareForDraw(const GpuProgramParameters&, const uint8_t* prepared) { return prepared; }

// --- Types and creation --------------------------------------------------------------------------

namespace {
// One slot per factory kind, with the kind used as the index. A null slot means no backend has
// installed itself, and creating a program of that kind then returns null.
std::atomic<GpuProgramFactory> s_Factories[2] = {nullptr, nullptr};

bool IsGLRenderer(int32_t renderer) {
  return renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererOpenGLCore;
}

// Whether a GLSL type can run on a GL device at the capabilities' level.
bool IsGLSLTypeUsable(int32_t type, const GpuCapabilities& caps) {
  // Levels 1 to 4 count as ES and 6 to 13 as desktop; a level outside both ranges makes every type
  // unusable. At level 9, for example, the GLCore32 and GLCore41 types can run but GLCore43
  // cannot, and the ES types depend on the compatibility flags.
  int level = caps.glesLevel;
  bool es = level >= 1 && level <= 4;
  bool desktop = level >= 6 && level <= 13;
  switch (type) {
    case kGpuProgramGLES31AEP: return (es && level == 4) || (desktop && caps.hasES31Compatibility);
    case kGpuProgramGLES31: return (es && level >= 3) || (desktop && caps.hasES31Compatibility);
    case kGpuProgramGLES3: return (es && level >= 2) || (desktop && caps.hasES3Compatibility);
    case kGpuProgramGLES: return es;
    case kGpuProgramGLCore32: return desktop;
    case kGpuProgramGLCore41: return desktop && level >= 9;
    case kGpuProgramGLCore43: return desktop && level >= 11;
    default: return false;
  }
}

int32_t CurrentRenderer() {
  GfxDevice* device = GetRenderThreadGfxDevice();
  // Without a device on the render thread the answer is kRendererNone, which matches neither the
  // GL nor the Metal checks below.
  return device ? device->GetRenderer() : kRendererNone;
}
}  // namespace

void SetGpuProgramFactory(GpuProgramFactoryKind kind, GpuProgramFactory factory) {
  // Other kinds are ignored, which keeps the index inside the two-entry table.
  if (kind == kGpuProgramFactoryGLSL || kind == kGpuProgramFactoryMetal) s_Factories[kind].store(factory);
}

// Answers 1 when programs of the type should be passed over on the current device and 0 when they
// should be kept. The null renderer is tested first because the platform checks further down would
// otherwise skip every type for it. Types outside the known range are not skipped either.
int IsGpuProgramTypeSkipped(int32_t programType) {
  int32_t renderer = CurrentRenderer();
  if (renderer == kRendererNull) return 0;
  if (programType < 1 || programType > kGpuProgramMetalFS) return 0;
  if (programType >= kGpuProgramGLES31AEP && programType <= kGpuProgramGLCore43)
    return IsGLRenderer(renderer) && IsGLSLTypeUsable(programType, GetGpuCapabilities()) ? 0 : 1;
  if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS) return renderer == kRendererMetal ? 0 : 1;
  return 1;  // type 1 and the other platforms' types
}

// Returns null for a type the current device cannot run and for a kind whose factory is not
// installed, without logging in either case; only an unrecognised type logs an error. The checks
// repeat those of IsGpuProgramTypeSkipped, so a caller that did not ask first still gets no
// program for the wrong renderer.
GpuProgram* CreateGpuProgramOfType(int32_t programType, const char* source, size_t sourceSize,
                                   CreateGpuProgramOutput& output) {
  int32_t renderer = CurrentRenderer();
  if (programType == kGpuProgramUnusable ||
      (programType >= kGpuProgramOtherFirst && programType <= kGpuProgramOtherLast))
    return nullptr;
  if (programType >= kGpuProgramGLES31AEP && programType <= kGpuProgramGLCore43) {
    if (!IsGLRenderer(renderer) || !IsGLSLTypeUsable(programType, GetGpuCapabilities())) return nullptr;
    GpuProgramFactory factory = s_Factories[kGpuProgramFactoryGLSL].load();
    return factory ? factory(programType, source, sourceSize, output) : nullptr;
  }
  if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS) {
    if (renderer != kRendererMetal) return nullptr;
    GpuProgramFactory factory = s_Factories[kGpuProgramFactoryMetal].load();
    return factory ? factory(programType, source, sourceSize, output) : nullptr;
  }
  ErrorString(
      "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
      "asset "
      "from an old Velto version.");
  return nullptr;
}

// --- Source sections -----------------------------------------------------------------------------

namespace {
bool IsSectionBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

// Collects the bodies of all "#ifdef keyword" sections into the result and the text around them
// into rest. With keyword K, the source "a#ifdef K x#endif b" gives " x" as the result and "a b"
// as rest: the directives are dropped, but the blank after the keyword stays in the body.
CoreString ExtractDefinedSection(std::string_view keyword, std::string_view source, CoreString* rest) {
  CoreString result;
  if (rest) rest->clear();
  const std::string_view directive = "#ifdef ";
  size_t restFrom = 0;  // start of the text not yet given to `rest`
  size_t pos = 0;
  while (pos < source.size()) {
    size_t match = source.find(directive, pos);
    if (match == std::string_view::npos) break;
    size_t afterDirective = match + directive.size();
    if (source.compare(afterDirective, keyword.size(), keyword) != 0) {
      pos = afterDirective;
      continue;
    }
    size_t afterKeyword = afterDirective + keyword.size();
    // The keyword has to be followed by a blank, so a search for FOO does not stop at FOO_BAR. A
    // keyword that ends the text has no body and does not match either.
    if (afterKeyword >= source.size() || !IsSectionBlank(source[afterKeyword])) {
      // The search resumes behind the directive; resuming at the match itself would find the same
      // one forever.
      pos = afterDirective;
      continue;
    }
    // Find this section's own "#endif", counting nested "#if" directives.
    int depth = 1;
    size_t scan = afterKeyword;
    size_t endif = std::string_view::npos;
    while (depth > 0) {
      size_t nextEndif = source.find("#endif", scan);
      if (nextEndif == std::string_view::npos) break;
      size_t nextIf = source.find("#if", scan);
      // Whichever directive comes first decides the step. Since "#if" is also the start of
      // "#ifdef" and "#ifndef", each of these raises the depth. For "#ifdef K #if A #endif #endif"
      // the depth runs 1, 2, 1, 0, and the second "#endif" closes the section.
      if (nextIf != std::string_view::npos && nextIf < nextEndif) {
        ++depth;
        scan = nextIf + 3;
      } else {
        --depth;
        scan = nextEndif + 6;
        if (depth == 0) endif = nextEndif;
      }
    }
    if (endif == std::string_view::npos) break;  // unmatched: the search ends here
    result.append(source.substr(afterKeyword, endif - afterKeyword));
    if (rest) rest->append(source.substr(restFrom, match - restFrom));
    pos = endif + 6;
    restFrom = pos;
  }
  // After an unmatched section, restFrom still lies before its directive, so the directive and
  // everything behind it end up in rest. Sections closed earlier stay in the result.
  if (rest) rest->append(source.substr(restFrom));
  return result;
}

// Tells whether a name stands for an array, either by its "[0]" ending or by a size above 1. The
// length test demands at least one character before the suffix: "a[0]" counts, a bare "[0]" does
// not. endsInZeroIndex reports the suffix alone, so a caller knows whether there are three
// characters to strip.
bool IsArrayElementName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex) {
  bool zeroIndex = name && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
  if (endsInZeroIndex) *endsInZeroIndex = zeroIndex;
  return zeroIndex || arraySize > 1;
}

// --- Parameters ----------------------------------------------------------------------------------

GpuProgramParameters::GpuProgramParameters()
    : m_Values(kMemGfxDevice),
      m_NameIndex(kMemGfxDevice),
      m_Textures(kMemGfxDevice),
      m_Buffers(kMemGfxDevice),
      m_ConstantBuffers(kMemGfxDevice) {}

// Keeps usedNames sorted and free of duplicates by inserting at the lower bound, so the list
// passed in must already be sorted. Built-in ids are left out, and a null list is accepted.
void GpuProgramParameters::NoteUsedName(UsedPropertyNames* usedNames, int32_t nameId) {
  if (!usedNames || IsBuiltinPropertyId(nameId)) return;
  int32_t* it = std::lower_bound(usedNames->begin(), usedNames->end(), nameId);
  if (it != usedNames->end() && *it == nameId) return;
  usedNames->insert(it, nameId);
}

namespace {
// The property id of a parameter name; "name[0]" names the array "name".
int32_t ParameterNameId(const char* name, int32_t arraySize) {
  if (!name) return -1;
  size_t length = std::strlen(name);
  bool zeroIndex = false;
  IsArrayElementName(name, length, arraySize, &zeroIndex);
  if (!zeroIndex) return GetShaderPropertyId(name);
  char base[256];
  size_t baseLength = length - 3;
  // The stem needs room for its terminator, so at most 255 characters fit; a longer one yields -1.
  // "weights[0]" has length 10, and its first 7 characters are looked up as "weights".
  if (baseLength >= sizeof(base)) return -1;
  std::memcpy(base, name, baseLength);
  base[baseLength] = '\0';
  return GetShaderPropertyId(base);
}
}  // namespace

void GpuProgramParameters::AddValueParam(const char* name, int32_t index, int32_t type, int32_t columnCount,
                                         int32_t constantBuffer, UsedPropertyNames* usedNames, int32_t arraySize) {
  GpuValueParameter p;
  p.nameId = ParameterNameId(name, arraySize);
  p.index = index;
  // Sizes of zero or below are stored as 1, so a parameter counts at least one element.
  p.arraySize = arraySize > 0 ? arraySize : 1;
  p.type = type;
  p.rowCount = 1;
  p.columnCount = static_cast<uint8_t>(columnCount);
  p.isMatrix = 0;
  // The parameter goes into a constant buffer only if that buffer has been added already; a
  // negative or unknown index puts it in the program's own list. Buffers therefore have to be
  // added before their members.
  if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
    m_ConstantBuffers[size_t(constantBuffer)].values.push_back(p);
  else
    m_Values.push_back(p);
  NoteUsedName(usedNames, p.nameId);
  Changed();
}

void GpuProgramParameters::AddMatrixParam(int32_t index, int32_t type, const char* name, int32_t rowCount,
                                          int32_t columnCount, int32_t constantBuffer, UsedPropertyNames* usedNames,
                                          int32_t arraySize) {
  int objectMatrix;
  // Built-in object matrices get a slot of their own instead of an entry in the value lists. They
  // are therefore absent from the prepared block and from usedNames, and a second parameter for
  // the same matrix replaces the first.
  if (name && FindBuiltinObjectMatrix(name, objectMatrix)) {
    ObjectMatrixParam& m = m_ObjectMatrices[objectMatrix];
    m.index = index;
    m.rowCount = static_cast<uint16_t>(rowCount);
    m.columnCount = static_cast<uint16_t>(columnCount);
    m.constantBuffer = 0;
    if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size()) {
      const GpuConstantBuffer& cb = m_ConstantBuffers[size_t(constantBuffer)];
      // The buffer is remembered by a key made of its name and size, not by its position; 0 stands
      // for the program's own parameters.
      m.constantBuffer = MakeConstantBufferKey(cb.nameId, cb.byteSize);
    }
    Changed();
    return;
  }
  GpuValueParameter p;
  p.nameId = ParameterNameId(name, arraySize);
  p.index = index;
  p.arraySize = arraySize > 0 ? arraySize : 1;
  p.type = type;
  p.rowCount = static_cast<uint8_t>(rowCount);
  p.columnCount = static_cast<uint8_t>(columnCount);
  p.isMatrix = 1;
  if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
    m_ConstantBuffers[size_t(constantBuffer)].values.push_back(p);
  else
    m_Values.push_back(p);
  NoteUsedName(usedNames, p.nameId);
  Changed();
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           UsedPropertyNames* usedNames) {
  GpuTextureParameter t;
  // The name is looked up as given: unlike for value parameters, a "[0]" ending is not stripped.
  t.nameId = GetShaderPropertyId(name);
  t.index = index;
  t.samplerIndex = samplerIndex;
  t.dimension = dimension;
  m_Textures.push_back(t);
  NoteUsedName(usedNames, t.nameId);
  Changed();
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, int32_t value0, int32_t value1,
                                          UsedPropertyNames* usedNames) {
  GpuBufferParameter b;
  b.nameId = GetShaderPropertyId(name);
  b.index = index;
  b.value0 = value0;
  b.value1 = value1;
  // On GL renderers the position in the list is the binding index. Adding index 3 to an empty list
  // creates four entries, of which 0 to 2 are default fillers, and adding index 3 again replaces
  // the entry. Other renderers, and indices outside 0 to 4095, append in call order.
  bool byBinding = IsGLRenderer(CurrentRenderer());
  if (byBinding && index >= 0 && index < 4096) {
    if (m_Buffers.size() <= size_t(index)) m_Buffers.resize_initialized(size_t(index) + 1, GpuBufferParameter());
    m_Buffers[size_t(index)] = b;
  } else {
    m_Buffers.push_back(b);
  }
  NoteUsedName(usedNames, b.nameId);
  Changed();
}

// The returned position is what AddValueParam and AddMatrixParam take as constantBuffer. It stays
// valid because buffers are only appended and MakeReady sorts the values inside them, not the
// buffers.
int32_t GpuProgramParameters::AddConstantBuffer(int32_t nameId, int32_t byteSize) {
  m_ConstantBuffers.emplace_back();
  m_ConstantBuffers.back().nameId = nameId;
  m_ConstantBuffers.back().byteSize = byteSize;
  Changed();
  return int32_t(m_ConstantBuffers.size() - 1);
}

// Sorts each value list by name id and builds one index over all of them. The sort has to come
// before the keys are made, since a key stores the position in the sorted list. Stable sorting
// keeps parameters of equal name in the order they were added.
void GpuProgramParameters::MakeReady() {
  if (m_State == kStateReady) return;
  auto byName = [](const GpuValueParameter& a, const GpuValueParameter& b) { return a.nameId < b.nameId; };
  auto key = [](int32_t nameId, uint32_t list, uint32_t position) {
    // The name id fills the low 32 bits, the list the next 16 and the position the top 16: name 5
    // at position 2 of list 0 becomes 0x0002000000000005.
    return uint64_t(uint32_t(nameId)) | (uint64_t(list & 0xFFFF) << 32) | (uint64_t(position & 0xFFFF) << 48);
  };
  m_NameIndex.clear();
  std::stable_sort(m_Values.begin(), m_Values.end(), byName);
  for (size_t i = 0; i < m_Values.size(); ++i) m_NameIndex.push_back(key(m_Values[i].nameId, kOwnList, uint32_t(i)));
  for (size_t c = 0; c < m_ConstantBuffers.size(); ++c) {
    dynamic_array<GpuValueParameter>& values = m_ConstantBuffers[c].values;
    std::stable_sort(values.begin(), values.end(), byName);
    for (size_t i = 0; i < values.size(); ++i) m_NameIndex.push_back(key(values[i].nameId, uint32_t(c), uint32_t(i)));
  }
  // Ordered by name id (the low half), so a name is found by binary search.
  std::sort(m_NameIndex.begin(), m_NameIndex.end(), [](uint64_t x, uint64_t y) {
    // Names are compared as signed integers, which matches the order used for the lists and puts
    // -1 before the valid ids. Equal names fall back to the whole key, where the position
    // outweighs the list.
    int32_t nx = int32_t(uint32_t(x)), ny = int32_t(uint32_t(y));
    return nx != ny ? nx < ny : x < y;
  });
  m_State = kStateReady;
}

namespace {

// Where a prepared value came from. Everything except kSourceMaterial marks the block as depending
// on more than the material sheet.
enum ValueSource : int32_t { kSourceMaterial = 0, kSourceGlobal = 1, kSourceBuiltin = 2, kSourceDefault = -1 };

void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t size) {
  // The old size is taken before growing, and the write goes through the new data pointer because
  // growing can move the storage. For the same reason data must not point into out.
  size_t at = out.size();
  out.resize_uninitialized(at + size, true);
  std::memcpy(out.data() + at, data, size);
}
void AppendInt(dynamic_array<uint8_t>& out, int32_t value) { AppendBytes(out, &value, sizeof(value)); }

// Finds a value parameter's value; writes 16 or 64 bytes into `value`.
ValueSource LookUpValue(const GpuValueParameter& p, const ShaderPropertySheet* material,
                        const ShaderPropertySheet* global, const BuiltinShaderParamValues* builtins, bool wide,
                        float value[16], bool onlyMaterial) {
  // Zeroing first means a float fills only the first component, a vector leaves the other twelve
  // floats at zero, and a value found nowhere is prepared as all zeros.
  std::memset(value, 0, 16 * sizeof(float));
  // The material sheet goes before the global one, and both go before the built-in values.
  const ShaderPropertySheet* sheets[2] = {material, onlyMaterial ? nullptr : global};
  for (int s = 0; s < 2; ++s) {
    const ShaderPropertySheet* sheet = sheets[s];
    if (!sheet) continue;
    ValueSource source = s == 0 ? kSourceMaterial : kSourceGlobal;
    // A wide parameter may be served by a matrix even when it is not declared as one. A true
    // matrix parameter accepts nothing else from the sheets and moves on to the next source if
    // there is no matrix.
    if (p.isMatrix || wide) {
      if (const Matrix4x4f* m = sheet->FindMatrixValue(p.nameId)) {
        std::memcpy(value, m->m_Data, 64);
        return source;
      }
    }
    if (!p.isMatrix) {
      // Single-column parameters try a float before a vector, and wider ones a vector before a
      // float, so a name stored as both gives each parameter the closer fit.
      if (p.columnCount == 1) {
        if (const float* f = sheet->FindFloatValue(p.nameId)) {
          value[0] = *f;
          return source;
        }
      }
      if (const Vector4f* v = sheet->FindVectorValue(p.nameId)) {
        std::memcpy(value, v->GetPtr(), 16);
        return source;
      }
      if (p.columnCount != 1) {
        if (const float* f = sheet->FindFloatValue(p.nameId)) {
          value[0] = *f;
          return source;
        }
      }
    }
  }
  if (!onlyMaterial && builtins) {
    int index = GetBuiltinIndex(p.nameId);
    if (IsBuiltinVectorId(p.nameId) && index < kBuiltinVectorCount) {
      std::memcpy(value, builtins->GetVectorParam(index).GetPtr(), 16);
      return kSourceBuiltin;
    }
    if (IsBuiltinMatrixId(p.nameId) && index < kBuiltinMatrixCount) {
      std::memcpy(value, builtins->GetMatrixParam(index).m_Data, 64);
      return kSourceBuiltin;
    }
  }
  return kSourceDefault;
}

// Integer and boolean parameters are prepared as 32-bit integers: integers truncated toward
// zero (saturated, NaN as 0), booleans 1 for any non-zero value.
void ConvertToType(const GpuValueParameter& p, float value[16]) {
  if (p.type != kShaderParamInt && p.type != kShaderParamUInt && p.type != kShaderParamBool) return;
  for (int i = 0; i < 16; ++i) {
    const int32_t asInt =
        p.type == kShaderParamBool ? int32_t(value[i] != 0.0f) : SaturatingTruncate<int32_t>(value[i]);
    // The integer's bits are copied into the float's storage; a plain assignment would convert the
    // number back to a float. 2.9 is stored as integer 2, and 0.25 becomes 1 for a boolean.
    std::memcpy(&value[i], &asInt, sizeof(asInt));
  }
}

// Inputs and results shared by the writers of one prepared block. The sheets, builtins and patches
// may be null; usedOther only ever goes from false to true.
struct PrepareContext {
  const ShaderPropertySheet* material;
  const ShaderPropertySheet* global;
  const BuiltinShaderParamValues* builtins;
  GpuProgramPatchLists* patches;
  bool onlyMaterial;  // PrepareValuesFromSheet: write only what the sheet has
  bool usedOther = false;
};

// Writes one list as pairs of a 4-byte index and a 16- or 64-byte value, closed by the index -1.
// Values that did not come from the material also get a patch entry with their source, name and
// byte offset.
void WriteValueList(const dynamic_array<GpuValueParameter>& values, PrepareContext& ctx, dynamic_array<uint8_t>& out) {
  for (const GpuValueParameter& p : values) {
    bool wide = IsWidePreparedValue(p);
    float value[16];
    ValueSource source = LookUpValue(p, ctx.material, ctx.global, ctx.builtins, wide, value, ctx.onlyMaterial);
    // The skip has to come before the index is written, or the list would hold an index without a
    // value.
    if (ctx.onlyMaterial && source != kSourceMaterial) continue;
    ConvertToType(p, value);
    AppendInt(out, p.index);
    // The offset is taken after the index, so it points at the value itself: 4 for the first value
    // of the block.
    uint32_t offset = uint32_t(out.size());
    AppendBytes(out, value, wide ? 64 : 16);
    if (source != kSourceMaterial) {
      ctx.usedOther = true;
      if (ctx.patches) {
        GpuProgramPatch patch{source, p.nameId, offset, 0};
        if (p.isMatrix)
          ctx.patches->matrices.push_back(patch);
        else if (p.columnCount == 1 && !wide)
          ctx.patches->floats.push_back(patch);
        else
          ctx.patches->vectors.push_back(patch);
      }
    }
  }
  AppendInt(out, -1);
}

// Lays out the block as the program's own values, one list per constant buffer, the texture count
// with its bindings, and the buffer list. A program with one float and no constant buffers,
// textures or buffers takes 4 + 16 + 4 bytes for the value list, 4 for the count and 4 for the
// closing -1, which makes 32.
void WritePrepared(const GpuProgramParameters& params, PrepareContext& ctx, dynamic_array<uint8_t>& out) {
  out.clear();
  WriteValueList(params.GetValueParams(), ctx, out);
  for (const GpuConstantBuffer& cb : params.GetConstantBuffers()) WriteValueList(cb.values, ctx, out);

  // The number of bindings is known only after the loop, so a zero holds its place. It is
  // remembered as an offset because appending can move the storage.
  size_t countAt = out.size();
  AppendInt(out, 0);
  int32_t textureCount = 0;
  for (const GpuTextureParameter& t : params.GetTextureParams()) {
    ValueSource source = kSourceDefault;
    TextureID texture;
    int32_t dimension = t.dimension;  // the sampler's, unless it takes any
    int32_t patchName = t.nameId;
    const ShaderPropertySheet* sheets[2] = {ctx.material, ctx.onlyMaterial ? nullptr : ctx.global};
    for (int s = 0; s < 2 && source == kSourceDefault; ++s) {
      if (!sheets[s]) continue;
      const ShaderTextureRecord* prop = sheets[s]->FindTextureValue(t.nameId);
      if (!prop) continue;
      if (prop->textureId == 0 && prop->dimension == kTexDimNone) {
        // Declared by the shader and never assigned: its declared default stands in, or the
        // next sheet is asked.
        const BuiltinTextureRecord* slot =
            FindDeclaredDefaultTexture(*prop, t.dimension == kTexDimAny ? kTexDimNone : t.dimension, ctx.builtins);
        // With no declared default, source stays kSourceDefault and the loop goes on to the next
        // sheet.
        if (!slot) continue;
        texture = slot->texture;
        if (dimension == kTexDimAny) dimension = slot->dimension;
        source = s == 0 ? kSourceMaterial : kSourceGlobal;
        continue;
      }
      // A texture of another dimension is treated as absent, so a cube map under the name of a 2D
      // sampler leaves the search to the next sheet and then to the built-ins.
      if (t.dimension == kTexDimAny || prop->dimension == t.dimension || prop->dimension == kTexDimAny) {
        if (dimension == kTexDimAny) dimension = prop->dimension;
        // An entry without a texture binds the default its shader declared ("white", "bump").
        texture = TextureIdOrDeclaredDefault(*prop, dimension, ctx.builtins);
        source = s == 0 ? kSourceMaterial : kSourceGlobal;
      }
    }
    if (source == kSourceDefault && !ctx.onlyMaterial && ctx.builtins) {
      if (const BuiltinTextureRecord* record = ctx.builtins->FindTexture(t.nameId, t.dimension)) {
        texture = record->texture;
        source = kSourceBuiltin;
        // Built-in textures are patched by index instead of by name id, with the top two bits set
        // as a mark: index 5 is recorded as 0xC0000005.
        patchName = int32_t(uint32_t(GetBuiltinIndex(t.nameId)) | 0xC0000000u);
      }
    }
    if (ctx.onlyMaterial && source != kSourceMaterial) continue;
    GfxTextureBinding binding;
    binding.textureUnit = t.index;
    binding.samplerSlot = t.samplerIndex;
    binding.texture = TextureIdOrDefault(texture.m_ID, dimension);
    uint32_t offset = uint32_t(out.size());
    AppendBytes(out, &binding, sizeof(binding));
    ++textureCount;
    if (source != kSourceMaterial) {
      ctx.usedOther = true;
      // The texture patch also carries the unit and sampler slot; its offset is the start of the
      // whole binding.
      if (ctx.patches) ctx.patches->textures.push_back({{source, patchName, offset, 0}, t.index, t.samplerIndex});
    }
  }
  std::memcpy(out.data() + countAt, &textureCount, sizeof(textureCount));

  const dynamic_array<GpuBufferParameter>& buffers = params.GetBufferParams();
  // The position j is written as the buffer's slot. On GL renderers AddBufferParam makes it equal
  // the binding index, so unused entries are skipped but still counted.
  for (size_t j = 0; j < buffers.size(); ++j) {
    if (buffers[j].nameId == -1) continue;  // an unused binding
    ValueSource source = kSourceDefault;
    uint32_t value = 0;
    const ShaderPropertySheet* sheets[2] = {ctx.material, ctx.onlyMaterial ? nullptr : ctx.global};
    for (int s = 0; s < 2 && source == kSourceDefault; ++s) {
      if (!sheets[s]) continue;
      if (const uint32_t* found = sheets[s]->FindBufferValue(buffers[j].nameId)) {
        value = *found;
        source = s == 0 ? kSourceMaterial : kSourceGlobal;
      }
    }
    if (ctx.onlyMaterial && source != kSourceMaterial) continue;
    AppendInt(out, int32_t(j));
    uint32_t offset = uint32_t(out.size());
    AppendInt(out, int32_t(value));
    if (source != kSourceMaterial) {
      ctx.usedOther = true;
      if (ctx.patches) ctx.patches->buffers.push_back({source, buffers[j].nameId, offset, 0});
    }
  }
  AppendInt(out, -1);
}

}  // namespace

// Writes the whole block, with every parameter present whatever its source. MakeReady runs first
// because the order of the values follows the sorted lists. usesOtherSources is set to false only
// if everything written came from the material sheet.
void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* materialSheet,
                                         const ShaderPropertySheet* globalSheet,
                                         const BuiltinShaderParamValues& builtins, dynamic_array<uint8_t>& out,
                                         GpuProgramPatchLists* patches, bool* usesOtherSources) {
  MakeReady();
  PrepareContext ctx{materialSheet, globalSheet, &builtins, patches, false};
  WritePrepared(*this, ctx, out);
  if (usesOtherSources) *usesOtherSources = ctx.usedOther;
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* materialSheet,
                                         const ShaderPropertySheet* globalSheet, dynamic_array<uint8_t>& out,
                                         GpuProgramPatchLists* patches, bool* usesOtherSources) {
  GfxDevice* device = GetRenderThreadGfxDevice();
  if (device) {
    PrepareValues(materialSheet, globalSheet, device->GetBuiltinParamValues(), out, patches, usesOtherSources);
    return;
  }
  // Without a device the built-in values come from one default record, built on first use and
  // shared by later calls.
  static const BuiltinShaderParamValues defaults;
  PrepareValues(materialSheet, globalSheet, defaults, out, patches, usesOtherSources);
}

// Writes the same layout with only the parameters the sheet provides, and records no patches. A
// sheet that provides none of them still produces the end marks and a texture count of 0.
void GpuProgramParameters::PrepareValuesFromSheet(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& out) {
  MakeReady();
  PrepareContext ctx{&sheet, nullptr, nullptr, nullptr, true};
  WritePrepared(*this, ctx, out);
}

// Expects block at the texture count, behind all value lists, and returns the position after the
// bindings, where the buffer list starts.
const uint8_t* ApplyTextureBindings(const uint8_t* block, GfxDevice& device, int32_t stage) {
  int32_t count;
  std::memcpy(&count, block, sizeof(count));
  block += sizeof(count);
  if (count > 0) {
    // Bindings sit at 4-byte positions in the block; copy them out for the device (on the stack
    // for the usual few, so a draw allocates nothing).
    constexpr int32_t kOnStack = 16;
    GfxTextureBinding onStack[kOnStack];
    // Declared outside the branch so that its storage lives until BindTextures has returned; it is
    // sized only for more than 16 bindings.
    dynamic_array<GfxTextureBinding> onHeap(kMemTempAlloc);
    GfxTextureBinding* bindings = onStack;
    if (count > kOnStack) {
      onHeap.resize_uninitialized(size_t(count));
      bindings = onHeap.data();
    }
    std::memcpy(static_cast<void*>(bindings), block, size_t(count) * sizeof(GfxTextureBinding));
    device.BindTextures(stage, count, bindings);
  }
  // A count of zero or below binds nothing and moves on by just the 4 bytes of the count.
  return block + size_t(count > 0 ? count : 0) * sizeof(GfxTextureBinding);
}
