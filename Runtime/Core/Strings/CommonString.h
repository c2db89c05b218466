#pragma once
// The common-string buffer: one constant block of the type and field names found in almost
// every serialized type. Stored type trees name these strings by their byte offset in the
// block (offset with bit 31 set), so its content and order are a file format and must never
// change. A small hash table maps any text to its copy inside the block, and
// SharedNameString (object names) uses it so that common names cost no memory.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

// 100 zero-terminated strings laid end to end; the last one is empty (the final byte).
inline constexpr char kCommonStringBuffer[] =
    "AABB\0"
    "AnimationClip\0"
    "AnimationCurve\0"
    "AnimationState\0"
    "Array\0"
    "Base\0"
    "BitField\0"
    "bitset\0"
    "bool\0"
    "char\0"
    "ColorRGBA\0"
    "Component\0"
    "data\0"
    "deque\0"
    "double\0"
    "dynamic_array\0"
    "FastPropertyName\0"
    "first\0"
    "float\0"
    "Font\0"
    "GameObject\0"
    "Generic Type\0"
    "GradientNEW\0"
    "GUID\0"
    "GUIStyle\0"
    "int\0"
    "list\0"
    "long long\0"
    "map\0"
    "Matrix4x4f\0"
    "MdFour\0"
    "GameBehaviour\0"
    "GameScript\0"
    "m_ByteSize\0"
    "m_Curve\0"
    "m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0"
    "m_Enabled\0"
    "m_ExtensionPtr\0"
    "m_GameObject\0"
    "m_Index\0"
    "m_IsArray\0"
    "m_IsStatic\0"
    "m_MetaFlag\0"
    "m_Name\0"
    "m_ObjectHideFlags\0"
    "m_PrefabInternal\0"
    "m_PrefabParentObject\0"
    "m_Script\0"
    "m_StaticEditorFlags\0"
    "m_Type\0"
    "m_Version\0"
    "Object\0"
    "pair\0"
    "PPtr<Component>\0"
    "PPtr<GameObject>\0"
    "PPtr<Material>\0"
    "PPtr<GameBehaviour>\0"
    "PPtr<GameScript>\0"
    "PPtr<Object>\0"
    "PPtr<Prefab>\0"
    "PPtr<Sprite>\0"
    "PPtr<TextAsset>\0"
    "PPtr<Texture>\0"
    "PPtr<Texture2D>\0"
    "PPtr<Transform>\0"
    "Prefab\0"
    "Quaternionf\0"
    "Rectf\0"
    "RectInt\0"
    "RectOffset\0"
    "second\0"
    "set\0"
    "short\0"
    "size\0"
    "SInt16\0"
    "SInt32\0"
    "SInt64\0"
    "SInt8\0"
    "staticvector\0"
    "string\0"
    "TextAsset\0"
    "TextMesh\0"
    "Texture\0"
    "Texture2D\0"
    "Transform\0"
    "TypelessData\0"
    "UInt16\0"
    "UInt32\0"
    "UInt64\0"
    "UInt8\0"
    "unsigned int\0"
    "unsigned long long\0"
    "unsigned short\0"
    "vector\0"
    "Vector2f\0"
    "Vector3f\0"
    "Vector4f\0"
    "m_ScriptingClassIdentifier\0";  // the literal's own terminator is the empty string

inline constexpr size_t kCommonStringBufferSize = sizeof(kCommonStringBuffer);
inline constexpr int kCommonStringCount = 100;
static_assert(kCommonStringBufferSize == 1043, "the common-string block is part of the file format");

/// Byte offset of the string that equals `text` exactly (whole strings only), or -1.
constexpr int CommonStringOffset(const char* text) {
  for (size_t start = 0; start < kCommonStringBufferSize;) {
    size_t i = 0;
    while (text[i] != 0 && kCommonStringBuffer[start + i] == text[i]) ++i;
    if (text[i] == 0 && kCommonStringBuffer[start + i] == 0) return int(start);
    while (kCommonStringBuffer[start] != 0) ++start;
    ++start;
  }
  return -1;
}

/// True when the pointer lies inside the block (it then names a common string or its tail).
inline bool IsCommonStringPointer(const char* p) {
  return p >= kCommonStringBuffer && p < kCommonStringBuffer + kCommonStringBufferSize;
}

// Pointers at the block's copies of the names that engine code uses in type trees; a pointer
// comparison against the block identifies a common string.
namespace CommonString {
#define VELTO_COMMON_STRING(ident, text)                                               \
  inline constexpr const char* ident = kCommonStringBuffer + CommonStringOffset(text); \
  static_assert(CommonStringOffset(text) >= 0, text);
VELTO_COMMON_STRING(Array, "Array")
VELTO_COMMON_STRING(Base, "Base")
VELTO_COMMON_STRING(bool_, "bool")
VELTO_COMMON_STRING(char_, "char")
VELTO_COMMON_STRING(ColorRGBA, "ColorRGBA")
VELTO_COMMON_STRING(data, "data")
VELTO_COMMON_STRING(double_, "double")
VELTO_COMMON_STRING(first, "first")
VELTO_COMMON_STRING(float_, "float")
VELTO_COMMON_STRING(int_, "int")
VELTO_COMMON_STRING(map, "map")
VELTO_COMMON_STRING(pair, "pair")
VELTO_COMMON_STRING(PPtr_Material, "PPtr<Material>")
VELTO_COMMON_STRING(PPtr_Object, "PPtr<Object>")
VELTO_COMMON_STRING(PPtr_Sprite, "PPtr<Sprite>")
VELTO_COMMON_STRING(Quaternionf, "Quaternionf")
VELTO_COMMON_STRING(Rectf, "Rectf")
VELTO_COMMON_STRING(second, "second")
VELTO_COMMON_STRING(set, "set")
VELTO_COMMON_STRING(size, "size")
VELTO_COMMON_STRING(SInt16, "SInt16")
VELTO_COMMON_STRING(SInt32, "SInt32")
VELTO_COMMON_STRING(SInt64, "SInt64")
VELTO_COMMON_STRING(SInt8, "SInt8")
VELTO_COMMON_STRING(string, "string")
VELTO_COMMON_STRING(TypelessData, "TypelessData")
VELTO_COMMON_STRING(UInt16, "UInt16")
VELTO_COMMON_STRING(UInt32, "UInt32")
VELTO_COMMON_STRING(UInt64, "UInt64")
VELTO_COMMON_STRING(UInt8, "UInt8")
VELTO_COMMON_STRING(unsigned_int, "unsigned int")
VELTO_COMMON_STRING(vector, "vector")
VELTO_COMMON_STRING(Vector2f, "Vector2f")
VELTO_COMMON_STRING(Vector3f, "Vector3f")
VELTO_COMMON_STRING(Vector4f, "Vector4f")
VELTO_COMMON_STRING(Matrix4x4f, "Matrix4x4f")
VELTO_COMMON_STRING(BitField, "BitField")
VELTO_COMMON_STRING(m_Name, "m_Name")
#undef VELTO_COMMON_STRING
inline constexpr const char* Empty = kCommonStringBuffer + 1042;
}  // namespace CommonString

/// The constant table of references, in its fixed order: [0] the block start, [1] one past its
/// end, [2] "Array", [3] "bool", ... [33] the empty string.
extern const char* const kCommonStringReferences[34];

struct CommonStringTable;

/// The process-wide lookup table; null before the start-up callbacks and after clean-up.
const CommonStringTable* GetCommonStringTable();
/// The block's copy of `text`, or null. A pointer already inside the block is returned as is.
const char* GetCommonStringInTable(const CommonStringTable* table, const char* text);
/// The hash the table buckets by (ELF hash over the bytes taken as signed 8-bit values).
uint32_t CommonStringHash(const char* text);

/// The text type of object names: either a pointer into the common-string block (free) or a
/// reference-counted heap copy (32-bit header: count in the low 16 bits, label in the high 16).
class SharedNameString {
 public:
  SharedNameString() : m_Text(CommonString::Empty) {}
  SharedNameString(const SharedNameString& other) : m_Text(CommonString::Empty) { CopyFrom(other); }
  SharedNameString& operator=(const SharedNameString& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~SharedNameString() { Release(); }

  void Assign(const char* text, MemoryLabel label = kMemString);
  void CopyFrom(const SharedNameString& other);

  const char* c_str() const { return m_Text; }
  bool IsCommon() const { return IsCommonStringPointer(m_Text); }
  /// Holders of a heap text (0 for a common string).
  uint32_t GetReferenceCount() const;

 private:
  void Release();
  const char* m_Text;
};
