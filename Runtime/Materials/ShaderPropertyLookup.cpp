/*
 * Four of the lookups share one order: the id -1 gets a fallback value, then a built-in id is
 * answered from the built-in block without searching the sheets, then the first sheet is searched
 * before the second. Buffers skip the built-in step, and textures run their own loop because a
 * sheet entry can be present and still not fit. Every path writes the location. Apart from floats,
 * results are references into a sheet, the built-in block, a function static or a per-thread
 * record, so they must be used or copied before that source changes.
 */
#include "Runtime/Materials/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DefaultTextures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

// A block passed by the caller wins over the device's. The defaults are a function static, so the
// returned reference stays valid after the call even when there is no device.
const BuiltinShaderParamValues& Builtins(const BuiltinShaderParamValues* given) {
  if (given) return *given;
  if (GfxDevice* device = GetMainGfxDevice()) return device->GetBuiltinParamValues();
  static const BuiltinShaderParamValues defaults;
  return defaults;
}

// The entry of `id` in one kind of the first sheet, then the second; false when neither has it.
bool FindInSheets(const ShaderPropertySheet* first, const ShaderPropertySheet* second, ShaderPropertySheet::Kind kind,
                  int32_t id, const ShaderPropertySheet*& sheet, int& index, PropertyLocation& location) {
  // The loop index is also stored as the location's source, so this order must match
  // kPropertySourceFirstSheet (0) and kPropertySourceSecondSheet (1).
  const ShaderPropertySheet* sheets[2] = {first, second};
  for (int s = 0; s < 2; ++s) {
    if (!sheets[s]) continue;
    int i = sheets[s]->Find(kind, id);
    // Presence decides, not the value: an entry holding zero in the first sheet still hides one in
    // the second.
    if (i < 0) continue;
    sheet = sheets[s];
    index = i;
    location = {sheets[s]->GetOffsetAt(i), s};
    return true;
  }
  // The out parameters are untouched here. Callers pass an uninitialised sheet and index, so they
  // may read them only after true.
  return false;
}

// A built-in texture slot holding a texture of the wanted dimension.
const BuiltinTextureRecord* BuiltinTexture(const BuiltinShaderParamValues& builtins, int32_t id, int32_t wanted) {
  int index = GetBuiltinIndex(id);
  // The range check must come before GetTextureParam, which is given the index as it is.
  if (index >= kBuiltinTextureCount) return nullptr;
  const BuiltinTextureRecord& slot = builtins.GetTextureParam(index);
  if (!slot.texture.IsValid() || (wanted != kShaderTexDimAny && slot.dimension != wanted)) return nullptr;
  return &slot;
}

// The built-in slot seen as a sheet texture value (the slot's first two fields).
const ShaderTextureRecord& AsRecord(const BuiltinTextureRecord& slot) {
  static_assert(sizeof(BuiltinTextureRecord) <= sizeof(ShaderTextureRecord));
  // One record serves every call on a thread, so the next built-in texture lookup overwrites what
  // an earlier reference shows. Copy the record to keep two results at once.
  thread_local ShaderTextureRecord record;
  record = ShaderTextureRecord();
  record.textureId = slot.texture.m_ID;
  record.dimension = slot.dimension;
  return record;
}

}  // namespace

float ShaderPropertyLookup::GetFloat(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t id,
                                     PropertyLocation& location, const BuiltinShaderParamValues* builtins) {
  if (id == -1) {
    location = {-1, kPropertySourceUninitialized};
    return 0.0f;
  }
  if (IsBuiltinPropertyId(id)) {
    int index = GetBuiltinIndex(id);
    // The source stays built-in even when the index is past the vectors and the value falls back
    // to 0.
    location = {index, kPropertySourceBuiltin};
    // Whatever the family, the x of the vector with that index.
    return index < kBuiltinVectorCount ? Builtins(builtins).GetVectorParam(index).x : 0.0f;
  }
  const ShaderPropertySheet* sheet;
  int i;
  if (FindInSheets(first, second, ShaderPropertySheet::kFloat, id, sheet, i, location))
    return *static_cast<const float*>(sheet->GetValueAt(i));
  location = {-1, kPropertySourceNotFound};
  return 0.0f;
}

const Vector4f& ShaderPropertyLookup::GetVector(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                                int32_t id, PropertyLocation& location,
                                                const BuiltinShaderParamValues* builtins) {
  // Static because the function returns a reference, which must outlive the call; the same holds
  // for the fallbacks of the matrix and buffer lookups.
  static const Vector4f kZero(0.0f, 0.0f, 0.0f, 0.0f);
  if (id == -1) {
    location = {-1, kPropertySourceUninitialized};
    return kZero;
  }
  if (IsBuiltinPropertyId(id)) {
    int index = GetBuiltinIndex(id);
    location = {index, kPropertySourceBuiltin};
    // The bound is checked before the block is fetched, so an index outside the vector range never
    // reaches GetVectorParam.
    return index < kBuiltinVectorCount ? Builtins(builtins).GetVectorParam(index) : kZero;
  }
  const ShaderPropertySheet* sheet;
  int i;
  if (FindInSheets(first, second, ShaderPropertySheet::kVector, id, sheet, i, location))
    return *static_cast<const Vector4f*>(sheet->GetValueAt(i));
  location = {-1, kPropertySourceNotFound};
  return kZero;
}

const Matrix4x4f& ShaderPropertyLookup::GetMatrix(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                                  int32_t id, PropertyLocation& location,
                                                  const BuiltinShaderParamValues* builtins) {
  // Identity rather than zero, so that multiplying by a matrix that was not found changes nothing.
  static const Matrix4x4f kIdentity(Matrix4x4f::kInitIdentity);
  if (id == -1) {
    location = {-1, kPropertySourceUninitialized};
    return kIdentity;
  }
  if (IsBuiltinPropertyId(id)) {
    int index = GetBuiltinIndex(id);
    location = {index, kPropertySourceBuiltin};
    return index < kBuiltinMatrixCount ? Builtins(builtins).GetMatrixParam(index) : kIdentity;
  }
  const ShaderPropertySheet* sheet;
  int i;
  if (FindInSheets(first, second, ShaderPropertySheet::kMatrix, id, sheet, i, location)) return sheet->GetMatrixAt(i);
  location = {-1, kPropertySourceNotFound};
  return kIdentity;
}

const ShaderTextureRecord& ShaderPropertyLookup::GetTexture(const ShaderPropertySheet* first,
                                                            const ShaderPropertySheet* second, int32_t id,
                                                            int32_t wanted, PropertyLocation& location,
                                                            const BuiltinShaderParamValues* builtins) {
  // Fetched before the id is tested, because a sheet entry's default texture name may need the
  // block even when the id itself is not built-in.
  const BuiltinShaderParamValues& block = Builtins(builtins);
  if (IsBuiltinTextureId(id)) {
    // Unlike in the other lookups, a built-in id is not final: when its slot is empty or of
    // another dimension, the sheets are searched for the same id.
    if (const BuiltinTextureRecord* slot = BuiltinTexture(block, id, wanted)) {
      location = {GetBuiltinIndex(id), kPropertySourceBuiltin};
      return AsRecord(*slot);
    }
  }
  // An id of -1 skips the sheets, and no path here reports kPropertySourceUninitialized.
  if (id != -1) {
    const ShaderPropertySheet* sheets[2] = {first, second};
    for (int s = 0; s < 2; ++s) {
      if (!sheets[s]) continue;
      int i = sheets[s]->FindTexture(id);
      if (i < 0) continue;
      const ShaderTextureRecord& value = sheets[s]->GetTextureAt(i);
      // A texture of the wrong dimension counts as none. With wanted 2 and a bound texture of
      // dimension 3, the entry's default name is tried next, and after that the second sheet.
      if (value.textureId != 0 && (wanted == kShaderTexDimAny || value.dimension == wanted)) {
        location = {sheets[s]->GetOffsetAt(i), s};
        return value;
      }
      // No texture bound yet: the declared default built-in texture stands in.
      if (IsBuiltinTextureId(value.defaultNameId)) {
        // This runs inside the sheet loop, so a fitting default declared in the first sheet beats
        // a texture really bound in the second. The location then names the built-in slot, not the
        // sheet.
        if (const BuiltinTextureRecord* slot = BuiltinTexture(block, value.defaultNameId, wanted)) {
          location = {GetBuiltinIndex(value.defaultNameId), kPropertySourceBuiltin};
          return AsRecord(*slot);
        }
      }
    }
  }
  location = {-1, kPropertySourceNotFound};
  // The caller still gets a record to bind; only the location tells that nothing was found.
  return GetDefaultTextureForDimension(wanted);
}

const uint32_t& ShaderPropertyLookup::GetBuffer(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                                int32_t id, PropertyLocation& location) {
  static const uint32_t kNone = 0;
  if (id == -1) {
    location = {-1, kPropertySourceUninitialized};
    return kNone;
  }
  const ShaderPropertySheet* sheets[2] = {first, second};
  for (int s = 0; s < 2; ++s) {
    if (!sheets[s]) continue;
    int i = sheets[s]->FindBuffer(id);
    if (i < 0) continue;
    const uint32_t& handle = *static_cast<const uint32_t*>(sheets[s]->GetValueAt(i));
    // A zero handle does not end the search, which is why FindInSheets is not used: with 0 in the
    // first sheet and 7 in the second, the result is 7.
    if (handle == 0) continue;
    location = {sheets[s]->GetOffsetAt(i), s};
    return handle;
  }
  location = {-1, kPropertySourceNotFound};
  return kNone;
}

void MakeDefaultTextureValue(ShaderTextureRecord& out, int32_t dimension, const char* defaultTextureName) {
  out = ShaderTextureRecord();
  out.dimension = dimension;
  out.declaredDimension = dimension;
  // Stays -1 when the name is null or empty, meaning that no default was declared.
  out.defaultNameId = -1;
  if (defaultTextureName && *defaultTextureName) FastPropertyName::Init(out.defaultNameId, defaultTextureName);
}

const ShaderTextureRecord& GetDefaultTextureForDimension(int32_t dimension) {
  // One record per dimension and thread; the id is read anew, as the texture side installs
  // its defaults after the first lookups may have run.
  thread_local ShaderTextureRecord defaults[kShaderTexDimAny + 1];
  // Out-of-range dimensions share the last element: both -1 and 9 become 5, which the array's
  // extra element makes a valid index.
  const int32_t d = dimension >= 0 && dimension <= kShaderTexDimAny ? dimension : kShaderTexDimAny;
  defaults[d].dimension = d;
  defaults[d].textureId = GetDefaultTextureIdForDimension(d).m_ID;
  return defaults[d];
}

void FillTextureBinding(const ShaderTextureRecord& value, int32_t textureUnit, int32_t samplerIndex,
                        GfxTextureBinding& out) {
  // Only the unit, sampler slot and texture of the binding are written; its other fields keep what
  // the caller put there.
  out.textureUnit = textureUnit;
  out.samplerSlot = samplerIndex;
  // The declared default texture stands in while the value has none, as in the lookup above.
  out.texture = TextureIdOrDeclaredDefault(value, value.dimension);
}
