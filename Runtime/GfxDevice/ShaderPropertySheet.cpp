/*
 * Translates shader property names to integer ids and back, and stores shader values under those
 * ids. An id comes either from the built-in vector, matrix and texture names or from the name's
 * position in one mutex-guarded table shared by the process. FastPropertyName keeps such an id,
 * and the sheet's setters and finders use it to reach one of five containers, one per kind of
 * value.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <cstring>

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace {
// Names are copied into blocks of their own that live until shut-down, so a name handed out
// stays valid while the table grows.
struct PropertyNameTable {
  Mutex mutex;
  dynamic_array<const char*> names = dynamic_array<const char*>(kMemShader);
};

// Built on first use, so a static initialiser in another source file can ask for an id whatever
// the initialisation order.
PropertyNameTable& NameTable() {
  static PropertyNameTable table;
  return table;
}

// The names go with the runtime's shutdown, while their allocator still exists.
void ReleasePropertyNames(void*) {
  PropertyNameTable& table = NameTable();
  MutexLock lock(table.mutex);
  // Emptying the table after the frees makes GetName return an empty string for old table ids
  // rather than a freed pointer.
  for (const char* name : table.names) FreeMemory(const_cast<char*>(name), kMemShader);
  table.names.clear_dealloc();
}
StartupCallbackRegistration s_PropertyNamesCleanup(nullptr, &ReleasePropertyNames);
}  // namespace

int32_t GetShaderPropertyId(const char* name) {
  if (!name || !*name) return -1;
  int index;
  // Built-in names are resolved first and without the lock, so they never take up a table entry.
  if (FindBuiltinVector(name, index)) return MakeBuiltinVectorId(index);
  if (FindBuiltinMatrix(name, index)) return MakeBuiltinMatrixId(index);
  if (FindBuiltinTexture(name, index)) return MakeBuiltinTextureId(index);
  PropertyNameTable& table = NameTable();
  MutexLock lock(table.mutex);
  // Search and append share one lock, so two threads asking for the same new name get the same id.
  // The first name stored gets 0, the next 1, and the search slows as names are added.
  for (size_t i = 0; i < table.names.size(); ++i)
    if (std::strcmp(table.names[i], name) == 0) return int32_t(i);
  size_t length = std::strlen(name);
  char* copy = static_cast<char*>(AllocateMemory(length + 1, kMemShader, 16, __FILE__, __LINE__));
  std::memcpy(copy, name, length + 1);
  table.names.push_back(copy);
  return int32_t(table.names.size() - 1);
}

void FastPropertyName::Init(const char* name) { index = GetShaderPropertyId(name); }

const char* FastPropertyName::GetName() const {
  if (index == -1) return "";
  int i = GetBuiltinIndex(index);
  if (IsBuiltinVectorId(index)) return GetBuiltinVectorName(i);
  if (IsBuiltinMatrixId(index)) return GetBuiltinMatrixName(i);
  if (IsBuiltinTextureId(index)) return GetBuiltinTextureName(i);
  PropertyNameTable& table = NameTable();
  MutexLock lock(table.mutex);
  // The range check also covers ids that outlived the table's release.
  return index >= 0 && size_t(index) < table.names.size() ? table.names[size_t(index)] : "";
}

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : m_Floats(label), m_Vectors(label), m_Matrices(label), m_Textures(label), m_Buffers(label) {}

void ShaderPropertySheet::SetFloat(int32_t id, float value) { Set(m_Floats, id, value); }
void ShaderPropertySheet::SetVector(int32_t id, const Vector4f& value) { Set(m_Vectors, id, value); }
void ShaderPropertySheet::SetMatrix(int32_t id, const Matrix4x4f& value) { Set(m_Matrices, id, value); }
void ShaderPropertySheet::SetTexture(int32_t id, TextureID texture, int32_t dimension) {
  Set(m_Textures, id, ShaderTextureProperty{texture, dimension});
}
void ShaderPropertySheet::SetBuffer(int32_t id, uint32_t value) { Set(m_Buffers, id, value); }

void ShaderPropertySheet::Clear() {
  m_Floats.clear();
  m_Vectors.clear();
  m_Matrices.clear();
  m_Textures.clear();
  m_Buffers.clear();
}

const float* ShaderPropertySheet::FindFloat(int32_t id) const { return Find(m_Floats, id); }
const Vector4f* ShaderPropertySheet::FindVector(int32_t id) const { return Find(m_Vectors, id); }
const Matrix4x4f* ShaderPropertySheet::FindMatrix(int32_t id) const { return Find(m_Matrices, id); }
const ShaderTextureProperty* ShaderPropertySheet::FindTexture(int32_t id) const {
  return Find(m_Textures, id);
}
const uint32_t* ShaderPropertySheet::FindBuffer(int32_t id) const { return Find(m_Buffers, id); }

// A new kind of value must be added here and in Clear as well.
bool ShaderPropertySheet::IsEmpty() const {
  return m_Floats.empty() && m_Vectors.empty() && m_Matrices.empty() && m_Textures.empty() &&
         m_Buffers.empty();
}
