/*
 * Moves a material's saved values into a shader's sheet, picks up values the sheet has and the set
 * lacks, and lists the entries in name order. Three maps keyed by property id hold the state.
 * Applying skips ids the sheet does not have, so those values stay saved without effect, and both
 * adding methods leave existing entries alone. Textures are saved as instance ids and become
 * bindings through one file-wide resolver, which must be installed before any of them can bind.
 */
#include "Runtime/Materials/VeltoPropertySheet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {
TexEnvTextureResolver s_Resolver = nullptr;

template <class T>
void SortByName(const VeltoPropertySheet::IdMap<T>& map, VeltoPropertySheet::SortedList<T>& out) {
  out.clear();
  out.reserve(map.size());
  for (const auto& entry : map) out.emplace_back(entry.first, entry.second);
  // The maps iterate by id; comparing the name text makes the resulting order independent of the
  // numbers the ids happen to have.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::strcmp(FastPropertyName::GetName(a.first), FastPropertyName::GetName(b.first)) < 0;
  });
}
}  // namespace

void SetTexEnvTextureResolver(TexEnvTextureResolver resolver) { s_Resolver = resolver; }
bool ResolveTexEnvTexture(int32_t instanceId, ShaderTextureSource& out) {
  return s_Resolver && s_Resolver(instanceId, out);
}

void VeltoPropertySheet::ApplyToSheet(ShaderPropertySheet& sheet) const {
  for (const auto& [id, value] : floats)
    if (sheet.FindFloat(id) >= 0) sheet.SetFloat(id, false, value);
  for (const auto& [id, value] : colors)
    if (sheet.FindVector(id) >= 0) sheet.SetVector(id, value, false);
  for (const auto& [id, env] : texEnvs) {
    if (sheet.FindTexture(id) < 0) continue;
    ShaderTextureSource texture;
    // Id 0, no resolver and an id the resolver refuses all bind null, yet scale and offset are
    // still set.
    const bool bound = env.texture != 0 && s_Resolver && s_Resolver(env.texture, texture);
    sheet.SetTextureWithScaleOffset(id, bound ? &texture : nullptr, env.scale.x, env.scale.y, env.offset.x,
                                    env.offset.y);
  }
}

bool VeltoPropertySheet::AddMissingFromSheet(const ShaderPropertySheet& sheet) {
  bool added = false;
  for (int i = sheet.GetRangeBegin(ShaderPropertySheet::kFloat); i < sheet.GetRangeEnd(ShaderPropertySheet::kFloat);
       ++i)
    added |= floats.emplace(sheet.GetNameAt(i), sheet.GetFloatAt(i)).second;
  for (int i = sheet.GetRangeBegin(ShaderPropertySheet::kVector); i < sheet.GetRangeEnd(ShaderPropertySheet::kVector);
       ++i)
    if (!(sheet.GetFlagsAt(i) & ShaderPropertySheet::kFlagCompanion))
      added |= colors.emplace(sheet.GetNameAt(i), sheet.GetVectorAt(i)).second;
  for (int i = sheet.GetRangeBegin(ShaderPropertySheet::kTexture); i < sheet.GetRangeEnd(ShaderPropertySheet::kTexture);
       ++i) {
    if (texEnvs.count(sheet.GetNameAt(i))) continue;
    const ShaderTextureRecord& record = sheet.GetTextureAt(i);
    float st[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // An offset of -1 leaves the identity 1, 1, 0, 0 in place. The 16 bytes are four floats: scale
    // x and y, then offset x and y.
    if (record.scaleOffsetOffset != -1) std::memcpy(st, sheet.GetValueBuffer() + record.scaleOffsetOffset, 16);
    VeltoTexEnv env;
    env.scale = Vector2f(st[0], st[1]);
    env.offset = Vector2f(st[2], st[3]);
    // The texture id stays 0: only scale and offset are taken over from the sheet.
    texEnvs.emplace(sheet.GetNameAt(i), env);
    added = true;
  }
  return added;
}

void VeltoPropertySheet::MergeMissing(const VeltoPropertySheet& other) {
  // Inserting into a map leaves an existing key untouched, which is what lets this set's own
  // values win.
  for (const auto& entry : other.texEnvs) texEnvs.insert(entry);
  for (const auto& entry : other.floats) floats.insert(entry);
  for (const auto& entry : other.colors) colors.insert(entry);
}

void VeltoPropertySheet::SortedTexEnvs(SortedList<VeltoTexEnv>& out) const { SortByName(texEnvs, out); }
void VeltoPropertySheet::SortedFloats(SortedList<float>& out) const { SortByName(floats, out); }
void VeltoPropertySheet::SortedColors(SortedList<Vector4f>& out) const { SortByName(colors, out); }
