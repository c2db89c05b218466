#pragma once
// What the managed-field command sets share: the native records of the engine value types,
// the one selection that tells what a field (or array element) is, the helpers every kind
// uses to reach managed strings, references and nested elements, and the append step that
// maps a selection to a kind's converters. Used by the command sets of this folder only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/ValueTransfers.h"

// --- native records of the engine value types ----------------------------------------------------
// Each has the managed value's memory layout, so a field or array element is transferred in
// place; the names and order are those of the native classes of the same type name.

struct Vector2Record {
  float x, y;
  static const char* GetTypeString() { return CommonString::Vector2f; }
  template <class T>
  void Transfer(T& transfer) {
    TransferVector2Fields(*this, transfer);
  }
};
struct Vector3Record {
  float x, y, z;
  static const char* GetTypeString() { return CommonString::Vector3f; }
  template <class T>
  void Transfer(T& transfer) {
    TransferVector3Fields(*this, transfer);
  }
};
struct Vector4Record {
  float x, y, z, w;
  static const char* GetTypeString() { return CommonString::Vector4f; }
  template <class T>
  void Transfer(T& transfer) {
    TransferVector4Fields(*this, transfer);
  }
};
struct QuaternionRecord {
  float x, y, z, w;
  static const char* GetTypeString() { return CommonString::Quaternionf; }
  template <class T>
  void Transfer(T& transfer) {
    TransferQuaternionFields(*this, transfer);
  }
};
struct RectRecord {
  float x, y, width, height;
  static const char* GetTypeString() { return CommonString::Rectf; }
  template <class T>
  void Transfer(T& transfer) {
    TransferRectFields(*this, transfer);
  }
};
struct Matrix4x4Record {
  float m[16];  // column by column
  static const char* GetTypeString() { return CommonString::Matrix4x4f; }
  template <class T>
  void Transfer(T& transfer) {
    TransferMatrix4x4Fields(m, transfer);
  }
};
struct BoundsRecord {
  Vector3Record m_Center, m_Extent;
  static const char* GetTypeString() { return "AABB"; }
  template <class T>
  void Transfer(T& transfer) {
    TransferAABBFields(*this, transfer);
  }
};
struct ColorRecord {
  float r, g, b, a;
  static const char* GetTypeString() { return CommonString::ColorRGBA; }
  template <class T>
  void Transfer(T& transfer) {
    TransferColorRGBAFields(*this, transfer);
  }
};
struct Color32Record {
  uint32_t rgba;  // the bytes r, g, b, a in memory order
  static const char* GetTypeString() { return CommonString::ColorRGBA; }
  template <class T>
  void Transfer(T& transfer) {
    TransferColorRGBA32Fields(rgba, transfer);
  }
};

/// What a field (or an array element) is to the command sets.
enum ManagedValueType : uint8_t {
  kValueNone,
  kValueBool,
  kValueChar,
  kValueSByte,
  kValueByte,
  kValueInt16,
  kValueUInt16,
  kValueInt32,
  kValueUInt32,
  kValueInt64,
  kValueUInt64,
  kValueSingle,
  kValueDouble,
  kValueString,
  kValueVector3,
  kValueVector2,
  kValueVector4,
  kValueRect,
  kValueQuaternion,
  kValueMatrix4x4,
  kValueBounds,
  kValueColor,
  kValueColor32,
  kValueLayerMask,
  kValueObjectReference,
  kValueAnimationCurve,  // engine classes over a native record (the pointer is their first field)
  kValueGradient,
  kValueRectOffset,
  kValueGUIStyle,
  kValueTypeCount
};

/// Byte size of the inline value types' records (0 for the others).
constexpr uint32_t kRecordSize[kValueTypeCount] = {0,
                                                   1,
                                                   2,
                                                   1,
                                                   1,
                                                   2,
                                                   2,
                                                   4,
                                                   4,
                                                   8,
                                                   8,
                                                   4,
                                                   8,
                                                   0,
                                                   sizeof(Vector3Record),
                                                   sizeof(Vector2Record),
                                                   sizeof(Vector4Record),
                                                   sizeof(RectRecord),
                                                   sizeof(QuaternionRecord),
                                                   sizeof(Matrix4x4Record),
                                                   sizeof(BoundsRecord),
                                                   sizeof(ColorRecord),
                                                   sizeof(Color32Record),
                                                   sizeof(BitField),
                                                   0,
                                                   0,
                                                   0,
                                                   0,
                                                   0};

int32_t KindOfClass(ScriptingClassPtr klass);
/// The selection shared by every kind, in its order: the primitive kinds, the inline engine
/// value types, enums, then object references; kValueNone for anything else (an enum of
/// another underlying type is reported).
ManagedValueType ClassifyManagedValue(ScriptingClassPtr klass, int32_t kind, const FieldTransferInfo& info);
/// Object references and styles (whose states and font are references).
inline bool InvolvesReferences(ManagedValueType type) {
  return type == kValueObjectReference || type == kValueGUIStyle;
}
/// 0x100 for booleans, 0x2000000 for characters.
TransferMetaFlags ExtraMetaFlags(ManagedValueType type);
/// "PPtr<$Name>", kept for the process.
const char* ObjectReferenceTypeName(ScriptingClassPtr klass);
/// UTF-8 of a managed string up to its first zero character; empty for null.
std::string ManagedStringText(ScriptingStringPtr string);
/// The managed object of an instance id when it is of `klass` (or `klass` is null).
ScriptingObjectPtr ReferenceOfClass(int32_t instanceID, ScriptingClassPtr klass, TransferOptions options);
/// Element i of an array of nested classes as a container: a struct element in place, a class
/// element's object (a null slot gets a new default-constructed object).
bool NestedElementContainer(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass, bool& boxed,
                            uint8_t*& data);
/// A managed array of `length` elements of the class, or `pair.array` when its count already is
/// `length`; the pair takes it (count -1 when the runtime could not make one).
bool ResizeArrayPair(ManagedArrayAndCount& pair, ScriptingClassPtr elementClass, uint32_t length);

/// The array command of the reading kinds: the field's (array, count) pair to the element
/// converter, then stored back unless the count is still -1.
void RunArrayFieldCommandStoringBack(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame);

template <class T>
using TemporarySequence = std::vector<T, StlAllocator<T, kMemTempAlloc>>;

template <class TransferT>
TransferT& TransferOf(const TransferCommandRunFrame& frame) {
  return *static_cast<TransferT*>(frame.transfer);
}

/// The converters of one kind, by what the selection found.
struct KindConverters {
  TransferCommandFunction single[kValueTypeCount] = {};
  TransferCommandFunction element[kValueTypeCount] = {};
  TransferCommandFunction arrayCommand = nullptr;
  TransferCommandFunction nestedField = nullptr;
  TransferCommandFunction nestedArray = nullptr;
};

/// The one append of every kind: a single field's converter, an array command with its
/// element converter, or a nested-class (or nested-array) command followed by the nested
/// class's own commands. Under the references-only bit only object references and nested
/// lists that hold commands are appended.
void AppendFieldCommandWith(const KindConverters& converters, FieldTransferInfo& info, TransferCommandList& list,
                            const TransferCommandBuildContext& context);
