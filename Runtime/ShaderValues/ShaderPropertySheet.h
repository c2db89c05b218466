#pragma once
// The value store every draw hands to the graphics device: named shader properties (floats,
// vectors, 4x4 matrices, textures, buffers) with their values packed in one byte buffer.
//
// Entries are grouped by kind in fixed order (bounds b0..b5: [b0,b1) floats, [b1,b2) vectors,
// [b2,b3) matrices, [b3,b4) textures, [b4,b5) buffers), so a lookup scans only its kind's
// range. Values are appended to the buffer and reached through per-entry byte offsets, so
// adding a property never moves the others' values. Colours and gamma-flagged floats are
// held converted to linear space when rendering is linear, and converted back when read.
//
// A sheet is reference counted (shared with the render thread); a flat copy of it travels
// in command streams (WriteFlattened / ReadFlattened) and is read there in place.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

/// Texture dimensions as sheets and shaders name them.
enum ShaderTextureDimension : int32_t {
  kShaderTexDimNone = 0,
  kShaderTexDim1D = 1,
  kShaderTexDim2D = 2,
  kShaderTexDim3D = 3,
  kShaderTexDimCube = 4,
  kShaderTexDimAny = 5,
};
/// "NONE", "1D", "2D", "3D", "cubemap", "any" ("" outside 0..5).
const char* GetShaderTextureDimensionName(int32_t dimension);

/// A texture entry's value (28 bytes): the bound texture, the property's declared dimension
/// and default built-in texture, and the byte offsets of its companions (-1 while absent).
struct ShaderTextureRecord {
  int32_t textureId = 0;  // 0 = none
  int32_t dimension = kShaderTexDimNone;
  int32_t declaredDimension = kShaderTexDimAny;  // any = no check
  int32_t defaultNameId = -1;                    // property id of the default texture name
  int32_t scaleOffsetOffset = -1;                // N + "_ST"
  int32_t texelSizeOffset = -1;                  // N + "_TexelSize"
  int32_t hdrDecodeOffset = -1;                  // N + "_HDR"
};
static_assert(sizeof(ShaderTextureRecord) == 28);

/// What a sheet reads of a texture when it binds one; the texture side fills it.
struct ShaderTextureSource {
  int32_t textureId = 0;         // the device-side id
  int32_t virtualTextureId = 0;  // the id a texture answers for itself (stored-size binding)
  int32_t dimension = kShaderTexDim2D;
  float texelWidth = 1.0f;  // 1 / width
  float texelHeight = 1.0f;
  int32_t deviceWidth = 1, deviceHeight = 1;               // size on the device
  int32_t storedWidth = 1, storedHeight = 1;               // size as stored in the asset
  Vector4f hdrDecode = Vector4f(1.0f, 0.01f, 0.0f, 0.0f);  // its decode constants
};

/// The parts of a shader's texture property declaration a new texture entry takes.
struct ShaderTextureDeclaration {
  int32_t dimension = kShaderTexDimAny;
  int32_t defaultNameId = -1;
};

class ShaderPropertySheet : public ThreadSharedObject {
 public:
  enum Kind : int32_t { kFloat = 0, kVector = 1, kMatrix = 2, kTexture = 3, kBuffer = 4, kKindCount = 5 };
  enum Flag : uint8_t { kFlagGamma = 1, kFlagCompanion = 2 };
  /// The decode constants of a texture without HDR encoding, for entries without a texture.
  static constexpr float kPlainHdrDecode[4] = {1.0f, 0.01f, 0.0f, 0.0f};

  explicit ShaderPropertySheet(MemoryLabel label = kMemShader);
  /// A copy whose arrays are new storage under `label`.
  ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
  ~ShaderPropertySheet() override;

  /// Copies another sheet, reusing storage where it has room.
  void CopyFrom(const ShaderPropertySheet& other);
  /// Empties the sheet; without `keepStorage` the arrays are freed.
  void Clear(bool keepStorage = true);
  /// Room for `count` entries (not for their values).
  void Reserve(size_t count);

  // Entry index of an id in its kind's range, -1 when absent.
  int FindFloat(int32_t id) const { return Find(kFloat, id); }
  int FindVector(int32_t id) const { return Find(kVector, id); }
  int FindMatrix(int32_t id) const { return Find(kMatrix, id); }
  int FindTexture(int32_t id) const { return Find(kTexture, id); }
  int FindBuffer(int32_t id) const { return Find(kBuffer, id); }
  int Find(Kind kind, int32_t id) const;
  /// Whether any entry of any kind has the id.
  bool HasProperty(int32_t id) const;

  // Values as stored (linear where converted), null when the id has no entry of that kind.
  const float* FindFloatValue(int32_t id) const;
  const Vector4f* FindVectorValue(int32_t id) const;
  const Matrix4x4f* FindMatrixValue(int32_t id) const;
  const ShaderTextureRecord* FindTextureValue(int32_t id) const;
  const uint32_t* FindBufferValue(int32_t id) const;

  bool IsEmpty() const { return m_Bounds[kKindCount] == 0; }
  int GetPropertyCount() const { return m_Bounds[kKindCount]; }
  int GetRangeBegin(Kind kind) const { return m_Bounds[kind]; }
  int GetRangeEnd(Kind kind) const { return m_Bounds[kind + 1]; }
  int32_t GetNameAt(int index) const { return m_Names[size_t(index)]; }
  int32_t GetOffsetAt(int index) const { return m_Offsets[size_t(index)]; }
  uint8_t GetFlagsAt(int index) const { return m_Flags[size_t(index)]; }
  const uint8_t* GetValueBuffer() const { return m_Values.data(); }
  size_t GetValueBufferSize() const { return m_Values.size(); }
  const void* GetValueAt(int index) const { return m_Values.data() + m_Offsets[size_t(index)]; }
  const Matrix4x4f& GetMatrixAt(int index) const { return *static_cast<const Matrix4x4f*>(GetValueAt(index)); }
  const ShaderTextureRecord& GetTextureAt(int index) const {
    return *static_cast<const ShaderTextureRecord*>(GetValueAt(index));
  }
  /// A float or vector in gamma space: converted back when flagged and rendering is linear.
  float GetFloatAt(int index) const;
  Vector4f GetVectorAt(int index) const;

  // Setting: each finds the entry in its kind's range and adds it when absent.
  /// A gamma flag, once set on an entry, stays; flagged values are stored linear in linear
  /// rendering.
  void SetFloat(int32_t id, bool gamma, float value);
  void SetFloat(int32_t id, float value) { SetFloat(id, false, value); }
  /// A colour converts x, y and z (never w) the same way.
  void SetVector(int32_t id, const Vector4f& value, bool color = false);
  /// One component; a new entry starts as `defaultValue`. The component converts when the
  /// entry is flagged, whichever component it is.
  void SetVectorComponent(int32_t id, int component, const Vector4f& defaultValue, bool color, float value);
  void SetMatrix(int32_t id, const Matrix4x4f& value);
  void SetBuffer(int32_t id, uint32_t handle);

  /// Binds a texture (or none) with its device-side size; adds the entry with its companions
  /// when absent, and updates "_TexelSize" and "_HDR".
  void SetTexture(int32_t id, const ShaderTextureSource* texture);
  /// The same, then the scale and offset ("_ST").
  void SetTextureWithScaleOffset(int32_t id, const ShaderTextureSource* texture, float scaleX, float scaleY,
                                 float offsetX, float offsetY);
  /// The same with the texture's own id and stored size.
  void SetTextureWithScaleOffsetB(int32_t id, const ShaderTextureSource* texture, float scaleX, float scaleY,
                                  float offsetX, float offsetY);
  /// A texture by id (dimension 2D, or none for id 0) with its sizes.
  void SetTextureFromID(int32_t id, int32_t textureId, float width, float height, float texelWidth, float texelHeight);
  /// Only the id and dimension; adds a bare entry (no companions) when absent.
  void SetTextureId(int32_t id, int32_t textureId, int32_t dimension);
  void SetTextureScaleOffset(int32_t id, float scaleX, float scaleY, float offsetX, float offsetY);
  void SetTextureScaleOffsetComponent(int32_t id, int component, float value);
  /// Restores a record read from this sheet earlier (its companion offsets come with it).
  void SetTextureData(int32_t id, const ShaderTextureRecord& record);
  /// Adds a texture entry with its three companions (created first); answers its entry index.
  int AddTexture(int32_t id, const ShaderTextureDeclaration* declaration);

  /// Stores and answers the hash of the contents (0 for an empty sheet).
  uint32_t ComputeHash();
  uint32_t GetHash() const { return m_Hash; }
  /// Whether both sheets hold the same entries with the same values, byte for byte (draws
  /// whose sheets agree can share one set-up and batch).
  bool HasSameContents(const ShaderPropertySheet& other) const;

  /// The flat form: bounds, names, offsets, flags (padded to 4), values, hash.
  size_t GetFlattenedSize() const;
  void WriteFlattened(void* destination) const;
  /// Views a flat form in place (the sheet must not outlive it). False, leaving the sheet
  /// empty, when the bytes are not a well-formed flat sheet: bounds out of order, arrays
  /// beyond the size, or a value (or texture companion) outside the value bytes or off a
  /// 4-byte offset. `source` must be 4-byte aligned.
  bool ReadFlattened(const void* source, size_t size);

 private:
  int AddProperty(Kind kind, int32_t id, size_t valueSize, uint8_t flags);
  void EnsureOwnStorage();
  uint8_t* ValueAt(int index);
  uint8_t& MutableFlags(int index);
  int32_t GetOrAddCompanion(int32_t textureId, const char* suffix);
  int GetOrAddTexture(int32_t id);
  void UpdateTextureRecord(int index, int32_t id, const ShaderTextureSource* texture, bool useDeviceSize);
  void SetRecordTexture(int index, int32_t id, int32_t textureId, int32_t dimension);
  void SetScaleOffsetValues(int index, int32_t id, float scaleX, float scaleY, float offsetX, float offsetY);
  void WriteCompanion(int index, int32_t id, int32_t ShaderTextureRecord::*field, const char* suffix,
                      const float value[4]);
  void FreeArrays();

  int32_t m_Bounds[kKindCount + 1] = {};
  dynamic_array<int32_t> m_Names;
  dynamic_array<int32_t> m_Offsets;
  dynamic_array<uint8_t> m_Flags;
  dynamic_array<uint8_t> m_Values;
  uint32_t m_Hash = 0;
};
