#pragma once
// Named shader property values as the device reads them when it prepares a program's
// parameters, and the table that turns property names into 32-bit property ids. These are
// the small forms the device layer needs; the shader and material code builds on them.
//
// Property ids: -1 none, non-negative ids ordinary names (in order of first use), ids
// whose top two bits are set name the built-in parameters (BuiltinShaderParams.h).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// A shader property id, made from its name once.
struct FastPropertyName {
  int32_t index = -1;
  FastPropertyName() = default;
  explicit FastPropertyName(const char* name) { Init(name); }
  /// Built-in names answer their built-in id; other names are added to the table when new.
  void Init(const char* name);
  /// The name of the id ("" for -1 or an unknown id).
  const char* GetName() const;
  bool IsValid() const { return index != -1; }
};

/// The id of a property name (see FastPropertyName::Init).
int32_t GetShaderPropertyId(const char* name);

struct ShaderTextureProperty {
  TextureID texture;
  int32_t dimension = kTexDim2D;
};

class ShaderPropertySheet {
 public:
  explicit ShaderPropertySheet(MemoryLabel label = kMemShader);

  void SetFloat(int32_t id, float value);
  void SetVector(int32_t id, const Vector4f& value);
  void SetMatrix(int32_t id, const Matrix4x4f& value);
  void SetTexture(int32_t id, TextureID texture, int32_t dimension);
  void SetBuffer(int32_t id, uint32_t value);
  /// Empties the sheet, keeping its storage.
  void Clear();

  // Null when the id is not in that range.
  const float* FindFloat(int32_t id) const;
  const Vector4f* FindVector(int32_t id) const;
  const Matrix4x4f* FindMatrix(int32_t id) const;
  const ShaderTextureProperty* FindTexture(int32_t id) const;
  const uint32_t* FindBuffer(int32_t id) const;

  bool IsEmpty() const;

 private:
  template <class T>
  struct Entry {
    int32_t id;
    T value;
  };
  template <class T>
  static const T* Find(const dynamic_array<Entry<T>>& range, int32_t id) {
    for (const Entry<T>& e : range)
      if (e.id == id) return &e.value;
    return nullptr;
  }
  template <class T>
  static void Set(dynamic_array<Entry<T>>& range, int32_t id, const T& value) {
    for (Entry<T>& e : range)
      if (e.id == id) {
        e.value = value;
        return;
      }
    range.push_back({id, value});
  }

  dynamic_array<Entry<float>> m_Floats;
  dynamic_array<Entry<Vector4f>> m_Vectors;
  dynamic_array<Entry<Matrix4x4f>> m_Matrices;
  dynamic_array<Entry<ShaderTextureProperty>> m_Textures;
  dynamic_array<Entry<uint32_t>> m_Buffers;
};
