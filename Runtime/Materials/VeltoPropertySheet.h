#pragma once
// A material's saved property values (texture environments, floats, colours, in gamma space)
// and the moves between them and a property sheet shaped by the material's shader.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Memory/StlAllocator.h"

class ShaderPropertySheet;
struct ShaderTextureSource;

/// A saved texture binding: scale, offset and the texture (its instance id, 0 for none).
struct VeltoTexEnv {
  Vector2f scale = Vector2f(1.0f, 1.0f);
  Vector2f offset = Vector2f(0.0f, 0.0f);
  int32_t texture = 0;
};

/// What a texture's instance id binds as; installed by the texture side. False: no texture.
using TexEnvTextureResolver = bool (*)(int32_t instanceId, ShaderTextureSource& out);
void SetTexEnvTextureResolver(TexEnvTextureResolver resolver);
/// The installed resolver's answer for an instance id; false without one.
bool ResolveTexEnvTexture(int32_t instanceId, ShaderTextureSource& out);

class VeltoPropertySheet {
 public:
  template <class T>
  using IdMap = std::map<int32_t, T, std::less<int32_t>, StlAllocator<std::pair<const int32_t, T>, kMemShader>>;
  template <class T>
  using SortedList = std::vector<std::pair<int32_t, T>, StlAllocator<std::pair<int32_t, T>, kMemShader>>;

  /// Saved values for the properties the sheet has (floats, then colours, then textures, each
  /// in id order); the sheet's own flags decide the conversion.
  void ApplyToSheet(ShaderPropertySheet& sheet) const;
  /// Adds what the sheet has and this set lacks (never a texture companion); true when
  /// anything was added.
  bool AddMissingFromSheet(const ShaderPropertySheet& sheet);
  /// Adds what `other` has and this set lacks.
  void MergeMissing(const VeltoPropertySheet& other);

  // The entries sorted by property name, as the set is written.
  void SortedTexEnvs(SortedList<VeltoTexEnv>& out) const;
  void SortedFloats(SortedList<float>& out) const;
  void SortedColors(SortedList<Vector4f>& out) const;

  IdMap<VeltoTexEnv> texEnvs;
  IdMap<float> floats;
  IdMap<Vector4f> colors;
};
