/*
 * Stores shader properties of five kinds in parallel arrays of names, offsets and flags, grouped
 * by kind, with the values packed in one byte buffer. m_Bounds marks where each kind begins and
 * ends; the setters find or add an entry and then write its bytes. A texture entry can point at
 * vector entries for its scale and offset, texel size and HDR decoding, so writing a texture can
 * add vectors and move the texture's own index. A sheet can be flattened into one block and later
 * view such a block in place; the first write then copies it.
 */
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

constexpr uint32_t kHashSeed = 0x9747B28Cu;
// Bytes per value, indexed by Kind in the order float, vector, matrix, texture, buffer.
// ReadFlattened checks stored offsets against these, so they must agree with the sizes the setters
// pass to AddProperty.
constexpr size_t kKindValueSize[ShaderPropertySheet::kKindCount] = {4, 16, 64, sizeof(ShaderTextureRecord), 4};

bool IsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }

template <class T>
void InsertAt(dynamic_array<T>& array, size_t at, const T& value) {
  array.insert(array.begin() + at, value);
}

template <class T>
void CopyArray(dynamic_array<T>& to, const dynamic_array<T>& from) {
  to.resize_uninitialized(from.size());
  if (!from.empty()) std::memcpy(to.data(), from.data(), from.size() * sizeof(T));
}

}  // namespace

const char* GetShaderTextureDimensionName(int32_t dimension) {
  static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
  return dimension >= 0 && dimension <= kShaderTexDimAny ? kNames[dimension] : "";
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : ThreadSharedObject(label), m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label) {}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label) {
  CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other) {
  if (&other == this) return;
  // A sheet viewing a flat form gets storage of its own.
  if (!m_Names.owns_data()) FreeArrays();
  CopyArray(m_Names, other.m_Names);
  CopyArray(m_Offsets, other.m_Offsets);
  CopyArray(m_Flags, other.m_Flags);
  CopyArray(m_Values, other.m_Values);
  m_Hash = other.m_Hash;
  std::memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
}

void ShaderPropertySheet::FreeArrays() {
  m_Names.clear_dealloc();
  m_Offsets.clear_dealloc();
  m_Flags.clear_dealloc();
  m_Values.clear_dealloc();
}

// Storage is kept only if the sheet owns it. A sheet that views a flat block lets go of it
// instead, since reusing it would write into the block.
void ShaderPropertySheet::Clear(bool keepStorage) {
  std::memset(m_Bounds, 0, sizeof(m_Bounds));
  if (keepStorage && m_Names.owns_data()) {
    m_Names.clear();
    m_Offsets.clear();
    m_Flags.clear();
    m_Values.clear();
  } else {
    FreeArrays();
  }
  m_Hash = 0;
}

void ShaderPropertySheet::Reserve(size_t count) {
  m_Names.reserve(count);
  m_Offsets.reserve(count);
  m_Flags.reserve(count);
}

// Ids are searched only in the range of their kind, so the same id may exist as a float and as a
// vector. Within a kind they stand in order of addition, unsorted, hence the linear scan.
int ShaderPropertySheet::Find(Kind kind, int32_t id) const {
  for (int i = m_Bounds[kind]; i < m_Bounds[kind + 1]; ++i)
    if (m_Names[size_t(i)] == id) return i;
  return -1;
}

bool ShaderPropertySheet::HasProperty(int32_t id) const {
  for (int i = 0; i < m_Bounds[kKindCount]; ++i)
    if (m_Names[size_t(i)] == id) return true;
  return false;
}

// The pointer gives the stored form, so a gamma value set in linear colour space reads as linear
// here, while GetFloatAt converts it back. Use it only until the next change to the sheet, which
// may replace the storage.
const float* ShaderPropertySheet::FindFloatValue(int32_t id) const {
  int i = FindFloat(id);
  return i < 0 ? nullptr : static_cast<const float*>(GetValueAt(i));
}
const Vector4f* ShaderPropertySheet::FindVectorValue(int32_t id) const {
  int i = FindVector(id);
  return i < 0 ? nullptr : static_cast<const Vector4f*>(GetValueAt(i));
}
const Matrix4x4f* ShaderPropertySheet::FindMatrixValue(int32_t id) const {
  int i = FindMatrix(id);
  return i < 0 ? nullptr : &GetMatrixAt(i);
}
const ShaderTextureRecord* ShaderPropertySheet::FindTextureValue(int32_t id) const {
  int i = FindTexture(id);
  return i < 0 ? nullptr : &GetTextureAt(i);
}
const uint32_t* ShaderPropertySheet::FindBufferValue(int32_t id) const {
  int i = FindBuffer(id);
  return i < 0 ? nullptr : static_cast<const uint32_t*>(GetValueAt(i));
}

float ShaderPropertySheet::GetFloatAt(int index) const {
  float value;
  std::memcpy(&value, GetValueAt(index), sizeof(value));
  return (GetFlagsAt(index) & kFlagGamma) && IsLinear() ? LinearToGamma(value) : value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int index) const {
  Vector4f value;
  std::memcpy(&value, GetValueAt(index), sizeof(value));
  if ((GetFlagsAt(index) & kFlagGamma) && IsLinear()) {
    value.x = LinearToGamma(value.x);
    value.y = LinearToGamma(value.y);
    value.z = LinearToGamma(value.z);
  }
  return value;
}

void ShaderPropertySheet::EnsureOwnStorage() {
  // A viewed flat form is read-only; changing it first takes a copy of its own.
  if (m_Names.owns_data()) return;
  // CopyFrom returns at once when given the sheet itself, so the contents pass through a
  // temporary. Order and offsets are kept, so an index found before this call still holds.
  ShaderPropertySheet copy(m_Names.get_memory_label(), *this);
  CopyFrom(copy);
}

uint8_t* ShaderPropertySheet::ValueAt(int index) {
  EnsureOwnStorage();
  return m_Values.data() + m_Offsets[size_t(index)];
}

uint8_t& ShaderPropertySheet::MutableFlags(int index) {
  EnsureOwnStorage();
  return m_Flags[size_t(index)];
}

// The entry goes to the end of its kind, and all later kinds move one place on. With bounds {0, 2,
// 3, 3, 4, 4}, a new vector gets index 3, the bounds become {0, 2, 4, 4, 5, 5}, and the texture at
// 3 moves to 4. Value bytes are only appended, so offsets already given out stay correct while
// indices may not.
int ShaderPropertySheet::AddProperty(Kind kind, int32_t id, size_t valueSize, uint8_t flags) {
  EnsureOwnStorage();
  const int index = m_Bounds[kind + 1];
  for (int k = kind + 1; k <= kKindCount; ++k) ++m_Bounds[k];
  InsertAt(m_Names, size_t(index), id);
  // The offset is taken before the buffer grows, so it names the first of the new zeroed bytes.
  // Sizes have to be multiples of 4 to keep the next offset aligned.
  InsertAt(m_Offsets, size_t(index), int32_t(m_Values.size()));
  InsertAt(m_Flags, size_t(index), flags);
  m_Values.resize_initialized(m_Values.size() + valueSize, 0);
  return index;
}

// The gamma flag sticks: once set, a later call with gamma false still converts the value in
// linear colour space.
void ShaderPropertySheet::SetFloat(int32_t id, bool gamma, float value) {
  int i = FindFloat(id);
  if (i < 0)
    i = AddProperty(kFloat, id, 4, gamma ? kFlagGamma : 0);
  else if (gamma)
    MutableFlags(i) |= kFlagGamma;
  if ((m_Flags[size_t(i)] & kFlagGamma) && IsLinear()) value = GammaToLinear(value);
  std::memcpy(ValueAt(i), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t id, const Vector4f& value, bool color) {
  int i = FindVector(id);
  if (i < 0)
    i = AddProperty(kVector, id, 16, color ? kFlagGamma : 0);
  else if (color)
    MutableFlags(i) |= kFlagGamma;
  Vector4f stored = value;
  // Only x, y and z are converted; w is stored as given, and GetVectorAt leaves it alone in
  // return.
  if ((m_Flags[size_t(i)] & kFlagGamma) && IsLinear()) {
    stored.x = GammaToLinear(stored.x);
    stored.y = GammaToLinear(stored.y);
    stored.z = GammaToLinear(stored.z);
  }
  std::memcpy(ValueAt(i), &stored, sizeof(stored));
}

// A missing vector starts as defaultValue, so the three components not named hold defined values.
// A component outside 0 to 3 is ignored before anything is added.
void ShaderPropertySheet::SetVectorComponent(int32_t id, int component, const Vector4f& defaultValue, bool color,
                                             float value) {
  if (component < 0 || component > 3) return;
  int i = FindVector(id);
  if (i < 0) {
    i = AddProperty(kVector, id, 16, color ? kFlagGamma : 0);
    Vector4f start = defaultValue;
    if (color && IsLinear()) {
      start.x = GammaToLinear(start.x);
      start.y = GammaToLinear(start.y);
      start.z = GammaToLinear(start.z);
    }
    std::memcpy(ValueAt(i), &start, sizeof(start));
  } else if (color) {
    MutableFlags(i) |= kFlagGamma;
  }
  if ((m_Flags[size_t(i)] & kFlagGamma) && IsLinear()) value = GammaToLinear(value);
  std::memcpy(ValueAt(i) + 4 * size_t(component), &value, sizeof(value));
}

void ShaderPropertySheet::SetMatrix(int32_t id, const Matrix4x4f& value) {
  int i = FindMatrix(id);
  if (i < 0) i = AddProperty(kMatrix, id, 64, 0);
  std::memcpy(ValueAt(i), value.m_Data, 64);
}

void ShaderPropertySheet::SetBuffer(int32_t id, uint32_t handle) {
  int i = FindBuffer(id);
  if (i < 0) i = AddProperty(kBuffer, id, 4, 0);
  std::memcpy(ValueAt(i), &handle, sizeof(handle));
}

// Finds or adds the vector named after the texture plus the suffix, so _MainTex and _ST give
// _MainTex_ST. It returns the byte offset in m_Values, not the index, because offsets survive
// later insertions. An existing vector of that name is taken over and marked, its value untouched
// here.
int32_t ShaderPropertySheet::GetOrAddCompanion(int32_t textureId, const char* suffix) {
  const char* base = FastPropertyName::GetName(textureId);
  size_t baseLength = std::strlen(base), suffixLength = std::strlen(suffix);
  char inlineName[128];
  char* name =
      baseLength + suffixLength < sizeof(inlineName)
          ? inlineName
          : static_cast<char*>(AllocateMemory(baseLength + suffixLength + 1, kMemTempAlloc, 1, __FILE__, __LINE__));
  std::memcpy(name, base, baseLength);
  std::memcpy(name + baseLength, suffix, suffixLength + 1);
  int32_t companion = FastPropertyName::IdForName(name);
  if (name != inlineName) FreeMemory(name, kMemTempAlloc);
  int i = FindVector(companion);
  if (i >= 0) {
    MutableFlags(i) |= kFlagCompanion;
    return m_Offsets[size_t(i)];
  }
  return m_Offsets[size_t(AddProperty(kVector, companion, 16, kFlagCompanion))];
}

// The companions are added before the texture, because each new vector would shift the texture's
// index. On an empty sheet they lie at offsets 0, 16 and 32, and the record follows at 48.
// Companions that already existed are reset to the defaults.
int ShaderPropertySheet::AddTexture(int32_t id, const ShaderTextureDeclaration* declaration) {
  ShaderTextureRecord record;
  if (declaration) {
    record.declaredDimension = declaration->dimension;
    record.defaultNameId = declaration->defaultNameId;
  }
  static constexpr float kScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  static constexpr float kTexelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  record.scaleOffsetOffset = GetOrAddCompanion(id, "_ST");
  std::memcpy(m_Values.data() + record.scaleOffsetOffset, kScaleOffset, 16);
  record.texelSizeOffset = GetOrAddCompanion(id, "_TexelSize");
  std::memcpy(m_Values.data() + record.texelSizeOffset, kTexelSize, 16);
  record.hdrDecodeOffset = GetOrAddCompanion(id, "_HDR");
  std::memcpy(m_Values.data() + record.hdrDecodeOffset, kPlainHdrDecode, 16);
  int i = AddProperty(kTexture, id, sizeof(ShaderTextureRecord), 0);
  std::memcpy(ValueAt(i), &record, sizeof(record));
  return i;
}

int ShaderPropertySheet::GetOrAddTexture(int32_t id) {
  int i = FindTexture(id);
  return i >= 0 ? i : AddTexture(id, nullptr);
}

// Changes only the id and the dimension, and keeps the entry's index. Id 0 with dimension 0 clears
// the slot and skips the check; a mismatch is logged, but the texture is stored all the same.
void ShaderPropertySheet::SetRecordTexture(int index, int32_t id, int32_t textureId, int32_t dimension) {
  ShaderTextureRecord record;
  std::memcpy(&record, ValueAt(index), sizeof(record));
  record.textureId = textureId;
  record.dimension = dimension;
  if ((textureId != 0 || dimension != 0) && record.declaredDimension != kShaderTexDimAny &&
      dimension != record.declaredDimension)
    ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                             GetShaderTextureDimensionName(dimension),
                             GetShaderTextureDimensionName(record.declaredDimension), FastPropertyName::GetName(id)));
  std::memcpy(ValueAt(index), &record, sizeof(record));
}

// Writes four floats through the offset in the given field of the record. A -1 there means no
// companion yet: it is made, and its offset is saved in the record for later calls. The caller's
// index may be out of date afterwards, so the texture has to be found again.
void ShaderPropertySheet::WriteCompanion(int index, int32_t id, int32_t ShaderTextureRecord::*field, const char* suffix,
                                         const float value[4]) {
  ShaderTextureRecord record;
  std::memcpy(&record, ValueAt(index), sizeof(record));
  if (record.*field == -1) {
    int32_t offset = GetOrAddCompanion(id, suffix);
    // Adding the companion moved the texture entry one place on.
    index = FindTexture(id);
    record.*field = offset;
    std::memcpy(ValueAt(index), &record, sizeof(record));
  }
  std::memcpy(m_Values.data() + record.*field, value, 16);
}

// useDeviceSize picks the id and the sizes together: textureId with the device sizes, or
// virtualTextureId with the stored sizes. A null texture clears the slot and restores a texel size
// of ones and the plain decoding.
void ShaderPropertySheet::UpdateTextureRecord(int index, int32_t id, const ShaderTextureSource* texture,
                                              bool useDeviceSize) {
  float texelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float decode[4];
  std::memcpy(decode, kPlainHdrDecode, sizeof(decode));
  if (texture) {
    SetRecordTexture(index, id, useDeviceSize ? texture->textureId : texture->virtualTextureId, texture->dimension);
    texelSize[0] = texture->texelWidth;
    texelSize[1] = texture->texelHeight;
    texelSize[2] = float(useDeviceSize ? texture->deviceWidth : texture->storedWidth);
    texelSize[3] = float(useDeviceSize ? texture->deviceHeight : texture->storedHeight);
    std::memcpy(decode, &texture->hdrDecode, sizeof(decode));
  } else {
    SetRecordTexture(index, id, 0, 0);
  }
  WriteCompanion(index, id, &ShaderTextureRecord::texelSizeOffset, "_TexelSize", texelSize);
  WriteCompanion(FindTexture(id), id, &ShaderTextureRecord::hdrDecodeOffset, "_HDR", decode);
}

void ShaderPropertySheet::SetScaleOffsetValues(int index, int32_t id, float scaleX, float scaleY, float offsetX,
                                               float offsetY) {
  // Values within 1e-6 of the defaults snap to them, but only as a pair: offset (0.0000005, 0)
  // becomes (0, 0), while (0.0000005, 0.5) stays as it is.
  if (std::fabs(offsetX) <= 1e-6f && std::fabs(offsetY) <= 1e-6f) offsetX = offsetY = 0.0f;
  if (std::fabs(scaleX - 1.0f) <= 1e-6f && std::fabs(scaleY - 1.0f) <= 1e-6f) scaleX = scaleY = 1.0f;
  const float value[4] = {scaleX, scaleY, offsetX, offsetY};
  WriteCompanion(index, id, &ShaderTextureRecord::scaleOffsetOffset, "_ST", value);
}

void ShaderPropertySheet::SetTexture(int32_t id, const ShaderTextureSource* texture) {
  UpdateTextureRecord(GetOrAddTexture(id), id, texture, true);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int32_t id, const ShaderTextureSource* texture, float scaleX,
                                                    float scaleY, float offsetX, float offsetY) {
  UpdateTextureRecord(GetOrAddTexture(id), id, texture, true);
  SetScaleOffsetValues(FindTexture(id), id, scaleX, scaleY, offsetX, offsetY);
}

void ShaderPropertySheet::SetTextureWithScaleOffsetB(int32_t id, const ShaderTextureSource* texture, float scaleX,
                                                     float scaleY, float offsetX, float offsetY) {
  UpdateTextureRecord(GetOrAddTexture(id), id, texture, false);
  SetScaleOffsetValues(FindTexture(id), id, scaleX, scaleY, offsetX, offsetY);
}

// For a texture given by id, the caller supplies the sizes, the dimension is taken as 2D and the
// decoding is plain. Width 256 and height 128 with texel sizes 1/256 and 1/128 are stored as
// (0.00390625, 0.0078125, 256, 128); id 0 stores ones.
void ShaderPropertySheet::SetTextureFromID(int32_t id, int32_t textureId, float width, float height, float texelWidth,
                                           float texelHeight) {
  int i = GetOrAddTexture(id);
  float texelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (textureId != 0) {
    SetRecordTexture(i, id, textureId, kShaderTexDim2D);
    texelSize[0] = texelWidth, texelSize[1] = texelHeight, texelSize[2] = width, texelSize[3] = height;
  } else {
    SetRecordTexture(i, id, 0, 0);
  }
  WriteCompanion(i, id, &ShaderTextureRecord::texelSizeOffset, "_TexelSize", texelSize);
  WriteCompanion(FindTexture(id), id, &ShaderTextureRecord::hdrDecodeOffset, "_HDR", kPlainHdrDecode);
}

// A new entry is added without companion vectors, unlike one from GetOrAddTexture, and an existing
// one keeps the companion values it has.
void ShaderPropertySheet::SetTextureId(int32_t id, int32_t textureId, int32_t dimension) {
  int i = FindTexture(id);
  if (i < 0) {
    i = AddProperty(kTexture, id, sizeof(ShaderTextureRecord), 0);
    const ShaderTextureRecord bare;
    std::memcpy(ValueAt(i), &bare, sizeof(bare));
  }
  SetRecordTexture(i, id, textureId, dimension);
}

void ShaderPropertySheet::SetTextureScaleOffset(int32_t id, float scaleX, float scaleY, float offsetX, float offsetY) {
  SetScaleOffsetValues(GetOrAddTexture(id), id, scaleX, scaleY, offsetX, offsetY);
}

// The other three components are read back first, or taken as scale 1 and offset 0 when there is
// no companion. They are copied out because the write may reallocate m_Values.
void ShaderPropertySheet::SetTextureScaleOffsetComponent(int32_t id, int component, float value) {
  if (component < 0 || component > 3) return;
  int i = GetOrAddTexture(id);
  const ShaderTextureRecord& record = GetTextureAt(i);
  float current[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  if (record.scaleOffsetOffset != -1) std::memcpy(current, m_Values.data() + record.scaleOffsetOffset, 16);
  current[component] = value;
  SetScaleOffsetValues(i, id, current[0], current[1], current[2], current[3]);
}

void ShaderPropertySheet::SetTextureData(int32_t id, const ShaderTextureRecord& record) {
  int i = GetOrAddTexture(id);
  std::memcpy(ValueAt(i), &record, sizeof(record));
}

// Each hash seeds the next, so the four arrays count in sequence; an empty sheet gives 0. Offsets
// and order take part, so the same properties added in another order can hash differently. The
// setters leave m_Hash alone, so call this after the last change.
uint32_t ShaderPropertySheet::ComputeHash() {
  if (m_Bounds[kKindCount] == 0) return m_Hash = 0;
  uint32_t h = MurmurHash2(m_Names.data(), m_Names.size() * 4, kHashSeed);
  h = MurmurHash2(m_Offsets.data(), m_Offsets.size() * 4, h);
  h = MurmurHash2(m_Flags.data(), m_Flags.size(), h);
  h = MurmurHash2(m_Values.data(), m_Values.size(), h);
  return m_Hash = h;
}

namespace {
template <class Array>
bool SameBytes(const Array& a, const Array& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}
}  // namespace

// Does not look at m_Hash, so it works without ComputeHash. Values are compared by their bits, so
// 0.0 and -0.0 differ, and sheets filled in another order can differ too.
bool ShaderPropertySheet::HasSameContents(const ShaderPropertySheet& other) const {
  if (this == &other) return true;
  return std::memcmp(m_Bounds, other.m_Bounds, sizeof(m_Bounds)) == 0 && SameBytes(m_Names, other.m_Names) &&
         SameBytes(m_Offsets, other.m_Offsets) && SameBytes(m_Flags, other.m_Flags) &&
         SameBytes(m_Values, other.m_Values);
}

// The 28 bytes are the six bounds and the hash. A sheet with one float takes 28 + 8 + 4 + 4 = 44
// bytes.
size_t ShaderPropertySheet::GetFlattenedSize() const {
  return 28 + 4 * (m_Names.size() + m_Offsets.size()) + Pad4(m_Flags.size()) + m_Values.size();
}

// The destination needs GetFlattenedSize() bytes. The hash is written as last computed, at the
// very end, where ReadFlattened looks for it.
void ShaderPropertySheet::WriteFlattened(void* destination) const {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const size_t n = m_Names.size();
  std::memcpy(out, m_Bounds, 24);
  out += 24;
  if (n) std::memcpy(out, m_Names.data(), 4 * n);
  out += 4 * n;
  if (n) std::memcpy(out, m_Offsets.data(), 4 * n);
  out += 4 * n;
  if (n) std::memcpy(out, m_Flags.data(), n);
  std::memset(out + n, 0, Pad4(n) - n);
  out += Pad4(n);
  if (!m_Values.empty()) std::memcpy(out, m_Values.data(), m_Values.size());
  out += m_Values.size();
  std::memcpy(out, &m_Hash, 4);
}

// Makes the sheet view the block without copying, so the block must outlive the view and be
// aligned for 32-bit reads. Everything is checked before the bounds and arrays are set, so a false
// return leaves an empty sheet.
bool ShaderPropertySheet::ReadFlattened(const void* source, size_t size) {
  FreeArrays();
  std::memset(m_Bounds, 0, sizeof(m_Bounds));
  m_Hash = 0;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  if (!in || size < 28 || reinterpret_cast<uintptr_t>(in) % 4 != 0) return false;
  int32_t bounds[kKindCount + 1];
  std::memcpy(bounds, in, sizeof(bounds));
  if (bounds[0] != 0) return false;
  for (int k = 0; k < kKindCount; ++k)
    if (bounds[k + 1] < bounds[k]) return false;
  const size_t n = size_t(uint32_t(bounds[kKindCount]));
  // 28 fixed bytes and 9 per entry (names, offsets, flags) at the least.
  if (n > (size - 28) / 9) return false;
  // For the 44-byte block of one float this is 24 + 8 + 4 = 36, which leaves 44 - 4 - 36 = 4 bytes
  // of values.
  const size_t arrays = 24 + 8 * n + Pad4(n);
  if (arrays + 4 > size) return false;
  const size_t valueSize = size - 4 - arrays;
  const int32_t* names = reinterpret_cast<const int32_t*>(in + 24);
  const int32_t* offsets = names + n;
  const uint8_t* flags = reinterpret_cast<const uint8_t*>(offsets + n);
  const uint8_t* values = in + arrays;
  // Values are 32-bit words at 4-byte offsets, as AddProperty places them.
  auto fits = [valueSize](int64_t offset, size_t bytes) {
    return offset >= 0 && offset % 4 == 0 && uint64_t(offset) <= valueSize && bytes <= valueSize - uint64_t(offset);
  };
  for (int k = 0; k < kKindCount; ++k)
    for (int i = bounds[k]; i < bounds[k + 1]; ++i) {
      int32_t offset;
      std::memcpy(&offset, &offsets[i], 4);
      if (!fits(offset, kKindValueSize[k])) return false;
      if (k != kTexture) continue;
      ShaderTextureRecord record;
      std::memcpy(&record, values + offset, sizeof(record));
      // WriteCompanion later writes 16 bytes through these offsets, so they are checked as
      // strictly as the entry's own; -1 means the companion does not exist.
      for (int32_t companion : {record.scaleOffsetOffset, record.texelSizeOffset, record.hdrDecodeOffset})
        if (companion != -1 && !fits(companion, 16)) return false;
    }
  std::memcpy(m_Bounds, bounds, sizeof(bounds));
  m_Names.assign_external(const_cast<int32_t*>(names), n, n);
  m_Offsets.assign_external(const_cast<int32_t*>(offsets), n, n);
  m_Flags.assign_external(const_cast<uint8_t*>(flags), n, n);
  m_Values.assign_external(const_cast<uint8_t*>(values), valueSize, valueSize);
  std::memcpy(&m_Hash, in + size - 4, 4);
  return true;
}
