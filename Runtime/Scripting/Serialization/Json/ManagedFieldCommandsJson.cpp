// The field commands of the JSON read kind (9) and the JSON write kind (8). Reading looks each
// serialized field up by name in the current JSON object and converts the value found; a
// missing member leaves the field as it was. Writing makes every serialized field a member of
// the current JSON object: numbers, booleans and strings as scalars, engine value types and
// nested classes as objects, arrays and lists as arrays, references as small objects.
//
// Sections: reading: the JSON forms of the values; reading: arrays and lists; the converter tables;
// writing.

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/Json/JsonTransfers.h"
#include "Runtime/Scripting/Serialization/ManagedFieldCommands.h"
#include "Runtime/Scripting/Serialization/ManagedFieldSelection.h"
#include "Runtime/Scripting/Serialization/ManagedNativeRecordFields.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

namespace {

// Reported by the readers below when a value that has to be an array is neither null nor an array.
constexpr const char* kUnexpectedNodeType = "Unexpected node type.";

// The name goes to the reader as the current type name of a nested object; a null class gets the
// fixed text, so that the result can be used without a null check.
const char* NestedTypeName(ScriptingClassPtr klass) { return klass ? ScriptingClass::GetName(klass) : "Generic Type"; }

// --- reading: the JSON forms of the values -------------------------------------------------------

/// What one value of type T is read from: a scalar converts from the value itself, a record
/// looks its members up inside it. Colours packed in 32 bits and layer masks have forms of
/// their own (a packed colour's four byte members are read and written alike).
template <class JsonTransfer>
void TransferJsonColor32Members(JsonTransfer& transfer, Color32Record& color) {
  // The packed value is addressed byte by byte, so each channel is a member of its own and one
  // that the text lacks keeps its old byte. On a little-endian machine 0xFF0000FF gives r 255, g
  // 0, b 0, a 255.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&color.rgba);
  transfer.Transfer(bytes[0], "r");
  transfer.Transfer(bytes[1], "g");
  transfer.Transfer(bytes[2], "b");
  transfer.Transfer(bytes[3], "a");
}

// Shared by the single layer mask field and by the elements of mask arrays, so both apply the same
// version rule. The caller has already made the mask's object the current node.
void ReadJsonLayerMaskMembers(JsonReadTransfer& transfer, BitField& mask) {
  transfer.Transfer(mask.m_Bits, "m_Bits", BitField::kBitsMetaFlags);
  // Runs after the bits are read because it extends them: in data of version 1 a set bit 5 also
  // sets the upper sixteen bits. A stored 0x20 becomes 0xFFFF0020, while 0x10 stays 0x10, and so
  // does 0x20 in data of another version.
  if (transfer.GetDataVersion() == 1 && (mask.m_Bits & (1u << 5))) mask.m_Bits |= 0xFFFF0000u;
}

/// The JSON member names of a gradient's keys and key times.
const char* const kGradientKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                           "key4", "key5", "key6", "key7"};
// Entry i names m_ColorTimes[i]. If kMaxKeys grew without new names here, the added entries would
// be null pointers, which the loops below would pass on as member names.
const char* const kGradientColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                 "ctime4", "ctime5", "ctime6", "ctime7"};
// Entry i names m_AlphaTimes[i]; it has to grow together with kMaxKeys just as the colour names
// do.
const char* const kGradientAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                 "atime4", "atime5", "atime6", "atime7"};

/// A gradient's colour and alpha times and its two key counts, read or written alike.
template <class JsonTransfer>
void TransferGradientTimesAndCounts(JsonTransfer& transfer, Gradient& gradient) {
  // The loops run over all kMaxKeys slots and not just over the keys in use, so a gradient with
  // two colour keys still carries eight colour times.
  for (int i = 0; i < Gradient::kMaxKeys; ++i)
    transfer.Transfer(gradient.m_ColorTimes[i], kGradientColorTimeNames[i], kMetaReferenceField);
  for (int i = 0; i < Gradient::kMaxKeys; ++i)
    transfer.Transfer(gradient.m_AlphaTimes[i], kGradientAlphaTimeNames[i], kMetaReferenceField);
  // The counts follow the times, and nothing here checks one against the other; on a read the
  // caller validates the gradient after this returns.
  transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", kMetaReferenceField);
  transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaReferenceField);
}

/// The members of the engine records over a native record; the others read their own.
template <class Record>
void ReadJsonRecord(JsonReadTransfer& transfer, Record& record) {
  // Overload resolution prefers the plain functions for curves and gradients that follow, so this
  // general form serves the other records, among them JsonReferenceElement further down, through
  // their own Transfer method.
  record.Transfer(transfer);
}

/// "m_Curve" (an array of keys: null clears them, anything but an array is reported and keeps
/// them), then the three modes; the evaluation cache is reset last.
void ReadJsonRecord(JsonReadTransfer& transfer, ManagedCurveRecord& curve) {
  // The lambda does its work on the member's value. Without an "m_Curve" member the keys already
  // in the record stay, and the three modes after it are still looked up.
  transfer.ReadMember("m_Curve", CommonString::vector, kMetaReferenceField, [&](const JsonValue& value) {
    if (value.IsNull()) {
      curve.m_Curve.clear();
      return;
    }
    // The return leaves only the lambda, so the modes are still read after a value of the wrong
    // type.
    if (ErrorStringIf(!value.IsArray(), kUnexpectedNodeType)) return;
    curve.m_Curve.resize_initialized(value.Size());
    // Transfer looks names up in the current node, so each key object has to be made current
    // before its four members are read. The former node is kept here and put back after the loop.
    const JsonValue* node = transfer.GetCurrentNode();
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      ManagedCurveRecord::Keyframe& key = curve.m_Curve[i];
      transfer.SetCurrentNode(&value[i]);
      transfer.SetCurrentTypeName("Keyframe");
      transfer.Transfer(key.time, "time");
      transfer.Transfer(key.value, "value");
      transfer.Transfer(key.inSlope, "inSlope");
      transfer.Transfer(key.outSlope, "outSlope");
    }
    transfer.SetCurrentNode(node);
  });
  transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kMetaReferenceField);
  transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kMetaReferenceField);
  transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kMetaReferenceField);
  // The keys and modes may have changed, so results cached for the former curve must not be used
  // any longer.
  curve.InvalidateCache();
}

/// The eight keys as packed colours, the times and counts, then the key validation.
void ReadJsonRecord(JsonReadTransfer& transfer, Gradient& gradient) {
  for (int i = 0; i < Gradient::kMaxKeys; ++i) {
    // The key goes through a packed copy that starts with the present colour. A key that the text
    // lacks, or a channel that it lacks, is therefore copied back unchanged.
    Color32Record color;
    std::memcpy(&color.rgba, &gradient.m_Keys[i], sizeof color.rgba);
    transfer.ReadMember(kGradientKeyNames[i], CommonString::ColorRGBA, kMetaReferenceField,
                        [&](const JsonValue& value) {
                          // Two forms are taken: {"rgba": 4278190335} gives the packed value
                          // 0xFF0000FF at once, and {"r": 255, "g": 0, "b": 0, "a": 255} sets the
                          // same four bytes on a little-endian machine. A value that is not an
                          // object goes by way of "rgba" too.
                          if (transfer.GetChild(&value, "rgba") || !value.IsObject())
                            transfer.Transfer(color.rgba, "rgba");
                          else
                            TransferJsonColor32Members(transfer, color);
                        });
    std::memcpy(&gradient.m_Keys[i], &color.rgba, sizeof color.rgba);
  }
  TransferGradientTimesAndCounts(transfer, gradient);
  // Validation comes last because it needs the keys, the times and the counts in place together.
  gradient.ValidateColorKeys();
  gradient.ValidateAlphaKeys();
}

/// Reads `value` (the current node) into a record or scalar.
template <class T>
void ReadJsonElement(JsonReadTransfer& transfer, const JsonValue& value, T& data, const char* typeName) {
  // Scalars and strings have no members to look up, so they convert straight from the value and
  // the reader's current node is not touched.
  if constexpr (SerializeTraits<T>::kIsBasicType || std::is_same_v<T, std::string>) {
    JsonReadTransfer::ReadValue(value, data);
  } else {
    // A record looks its members up in the current node, so the element becomes current for the
    // time of the read. Node and type name are both saved, since the sequence around it goes on
    // with them.
    const JsonValue* node = transfer.GetCurrentNode();
    const char* type = transfer.GetCurrentTypeName();
    transfer.SetCurrentNode(&value);
    transfer.SetCurrentTypeName(typeName);
    if constexpr (std::is_same_v<T, Color32Record>) {
      // An element holds "rgba" (the bytes r, g, b, a from the lowest); one with the four
      // channel members, as the writer gives it, reads those.
      if (transfer.GetChild(&value, "rgba") || !value.IsObject())
        transfer.Transfer(data.rgba, "rgba");
      else
        TransferJsonColor32Members(transfer, data);
    } else if constexpr (std::is_same_v<T, BitField>) {
      // The current node is the element by now, so "m_Bits" is looked up inside it, as it is for a
      // single mask field.
      ReadJsonLayerMaskMembers(transfer, data);
    } else {
      // The overloads choose by type: a curve, a gradient, or the general form that calls the
      // record's own Transfer.
      ReadJsonRecord(transfer, data);
    }
    transfer.SetCurrentNode(node);
    transfer.SetCurrentTypeName(type);
  }
}

// Reads one scalar or engine value straight into the managed field. Colours and masks open the
// member themselves and then read its parts with the shared helpers; other types leave both steps
// to Transfer. A single packed colour is looked up by its four channels, without the "rgba" form
// that gradient keys and array elements also take.
template <class T>
void ReadFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  T* value = reinterpret_cast<T*>(ManagedFieldAddress(frame, arguments.offset));
  // There is no field memory to fill without an address, and a JSON read looks members up by name,
  // so returning early does not put later fields out of step.
  if (!value) return;
  if constexpr (std::is_same_v<T, Color32Record>) {
    transfer.ReadMember(arguments.name, CommonString::ColorRGBA, arguments.metaFlags,
                        [&](const JsonValue&) { TransferJsonColor32Members(transfer, *value); });
  } else if constexpr (std::is_same_v<T, BitField>) {
    transfer.ReadMember(arguments.name, BitField::GetTypeString(), arguments.metaFlags,
                        [&](const JsonValue&) { ReadJsonLayerMaskMembers(transfer, *value); });
  } else {
    transfer.Transfer(*value, arguments.name, arguments.metaFlags);
  }
}

// The text is read into a native string first, and a managed string is made only when the member
// was there; otherwise the field keeps the string it had. The text passes as a C string, so it
// ends at the first zero character.
void ReadStringFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingStringPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if (!slot) return;
  std::string text;
  transfer.Transfer(text, arguments.name, arguments.metaFlags);
  if (transfer.DidReadLastField()) *slot = CreateScriptingString(text.c_str());
}

/// "m_FileID" is the instance id itself (the reader's options never name a persistent
/// file); "m_PathID" is read and dropped.
int32_t ReadJsonReferenceMembers(JsonReadTransfer& transfer) {
  // Starting from 0 means that a reference object without "m_FileID" gives instance id 0.
  int32_t fileID = 0;
  int64_t pathID = 0;
  transfer.Transfer(fileID, "m_FileID", kMetaReferenceField);
  transfer.Transfer(pathID, "m_PathID", kMetaReferenceField);
  return fileID;
}

// The id is collected inside the member and turned into an object afterwards. ReferenceOfClass
// gives null when the object is not of the field's class, so a member that is present can clear
// the field, while an absent one leaves it alone.
void ReadObjectReferenceFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingObjectPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if (!slot) return;
  int32_t instanceID = 0;
  transfer.ReadMember(arguments.name, arguments.typeName, arguments.metaFlags,
                      [&](const JsonValue&) { instanceID = ReadJsonReferenceMembers(transfer); });
  if (transfer.DidReadLastField()) *slot = ReferenceOfClass(instanceID, arguments.valueClass, transfer.GetOptions());
}

// Reads a nested class or struct by running its own commands with the member as the current node,
// so that the nested names are looked up inside that object and not beside it.
void ReadNestedClassFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  // Kind 17 is a struct lying inside its parent, so its data is the field's address and it runs
  // unboxed. Other kinds have an object of their own, which GetOrCreateFieldObject supplies.
  bool boxed = arguments.kind != 17;
  uint8_t* data = boxed ? reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(arguments, frame, true))
                        : ManagedFieldAddress(frame, arguments.offset);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  // The nested range is taken before the check for data, so that it is taken on either path.
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  if (!data) return;
  transfer.ReadMember(arguments.name, NestedTypeName(arguments.fieldClass), arguments.metaFlags, [&](const JsonValue&) {
    RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
  });
}

// --- reading: arrays and lists -------------------------------------------------------------------

/// The "vector" value read: null gives no elements, an array its elements, anything else is
/// reported and gives no elements. False when the member is missing.
template <class T>
bool ReadJsonSequence(JsonReadTransfer& transfer, const TransferCommandArguments& arguments,
                      TemporarySequence<T>& sequence, const char* elementTypeName) {
  // Fills the temporary sequence without touching the managed array. An absent member ends in
  // false and the caller keeps its array; null or a value of the wrong type ends in true with no
  // elements, so the caller goes on to an array of length 0.
  transfer.ReadMember(arguments.name, CommonString::vector, arguments.metaFlags, [&](const JsonValue& value) {
    if (value.IsNull()) return;
    if (ErrorStringIf(!value.IsArray(), kUnexpectedNodeType)) return;
    sequence.resize(value.Size());
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
      ReadJsonElement(transfer, value[i], sequence[i], elementTypeName);
  });
  return transfer.DidReadLastField();
}

// Converts the elements into native records first and then copies them as one block. The block
// copy relies on a record being laid out as a managed element; for engine value types
// ClassifyManagedValue has compared the two sizes when the command was built.
template <class Record>
void ReadInlineArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  TemporarySequence<Record> sequence;
  const char* typeName = SerializeTraits<Record>::GetTypeString();
  if (!ReadJsonSequence(transfer, arguments, sequence, typeName)) return;
  // The pair belongs to RunArrayFieldCommandStoringBack, which writes it to the field after this
  // converter returns. An early return from a failed resize leaves a count of -1, and the field
  // then keeps its old array.
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  // The check avoids asking for the address of element 0 in an array that has none.
  if (!sequence.empty())
    std::memcpy(ScriptingArray::ElementAddress(pair.array, 0, int(sizeof(Record))), sequence.data(),
                sizeof(Record) * sequence.size());
}

// Like the inline arrays, but the elements are references, so a managed string is made for each
// one and set in its slot instead of copying a block.
void ReadStringArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  TemporarySequence<std::string> sequence;
  if (!ReadJsonSequence(transfer, arguments, sequence, CommonString::string)) return;
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    ScriptingArray::SetPointerElement(pair.array, int64_t(i), CreateScriptingString(sequence[i].c_str()));
}

/// An element of a reference array: its "m_FileID" is the instance id.
struct JsonReferenceElement {
  // Stays 0 when the element has no "m_FileID".
  int32_t instanceID = 0;
  static const char* GetTypeString() { return "PPtr<$>"; }
  // Called through the general ReadJsonRecord, once ReadJsonElement has made this element the
  // current node.
  void Transfer(JsonReadTransfer& transfer) { instanceID = ReadJsonReferenceMembers(transfer); }
};

// The ids of the whole array are read before the managed array is resized. The valueClass is the
// element class here, so it serves both to create the array and to check each object; an object of
// another class becomes a null element.
void ReadObjectReferenceArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  TemporarySequence<JsonReferenceElement> sequence;
  if (!ReadJsonSequence(transfer, arguments, sequence, arguments.typeName)) return;
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    ScriptingArray::SetObjectElement(
        pair.array, int64_t(i), ReferenceOfClass(sequence[i].instanceID, arguments.valueClass, transfer.GetOptions()));
}

// Fills the managed elements directly, without a temporary sequence, since an element is itself
// the container that the nested commands write to. When the member is absent the lambda does not
// run and the pair is stored back as it was.
void ReadNestedClassArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  ManagedArrayAndCount& pair = *frame.pair;
  transfer.ReadMember(arguments.name, CommonString::Array, arguments.metaFlags, [&](const JsonValue& value) {
    if (value.IsNull()) {
      ResizeArrayPair(pair, arguments.valueClass, 0);
      return;
    }
    // Unlike the sequence reader, a value of the wrong type leaves the pair as it is, so the field
    // keeps its elements.
    if (ErrorStringIf(!value.IsArray(), kUnexpectedNodeType)) return;
    // With an equal length the present array stays and its elements are read over, so members that
    // the text lacks keep their values. With three elements in the field and two in the text, a
    // new array of two is made and the old values are not carried over.
    if (!ResizeArrayPair(pair, arguments.valueClass, value.Size())) return;
    const JsonValue* node = transfer.GetCurrentNode();
    const char* type = transfer.GetCurrentTypeName();
    // The stop flag is shared with the nested commands, so one of them can end the loop before the
    // next element starts.
    for (rapidjson::SizeType i = 0; i < value.Size() && !*frame.stop; ++i) {
      bool boxed = true;
      uint8_t* data = nullptr;
      // An element whose object cannot be created is passed over; the index moves on with it, so
      // value i still goes to element i.
      if (!NestedElementContainer(pair.array, int32_t(i), arguments.valueClass, boxed, data)) continue;
      transfer.SetCurrentNode(&value[i]);
      transfer.SetCurrentTypeName(NestedTypeName(arguments.valueClass));
      RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.valueClass, frame.stop);
    }
    // Put back once after the loop, because each pass sets both anew.
    transfer.SetCurrentNode(node);
    transfer.SetCurrentTypeName(type);
  });
}

/// A curve or gradient field: read into a record of the native defaults (members the text lacks
/// keep those), handed to the field's object only when the member was there.
template <class Record>
void ReadNativeRecordFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  // The record lives on the stack and is stored in one step at the end, so the managed object does
  // not see a half-read curve or gradient.
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  if (!frame.data) return;
  Record record{};
  transfer.ReadMember(arguments.name, Record::GetTypeString(), arguments.metaFlags,
                      [&](const JsonValue&) { ReadJsonRecord(transfer, record); });
  if (transfer.DidReadLastField()) StoreFieldRecord(arguments, frame, record);
}

// Each element is read into a record of its own, and the records are handed to the element objects
// only after the array has its final length.
template <class Record>
void ReadNativeRecordArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonReadTransfer& transfer = TransferOf<JsonReadTransfer>(frame);
  TemporarySequence<Record> sequence;
  if (!ReadJsonSequence(transfer, arguments, sequence, Record::GetTypeString())) return;
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    StoreElementRecord(pair.array, int32_t(i), arguments.valueClass, sequence[i]);
}

// --- the converter tables ------------------------------------------------------------------------

/// A value kind that reads and writes as one stored type, with the type of its array elements.
template <ManagedValueType kType, class Single, class Element>
struct PlainKind {
  // PlainKind has no data; it is a tag whose constant picks the table entry and whose two types
  // pick the converter templates.
  static constexpr ManagedValueType kKind = kType;
  using SingleType = Single;
  using ElementType = Element;
};
template <class... Kinds>
struct PlainKindList {};
/// Both tables take these kinds alike; bool elements are bytes (read as such, written as the
/// numbers 0 and 1).
using PlainKinds = PlainKindList<
    PlainKind<kValueBool, bool, uint8_t>, PlainKind<kValueChar, uint16_t, uint16_t>,
    PlainKind<kValueSByte, int8_t, int8_t>, PlainKind<kValueByte, uint8_t, uint8_t>,
    PlainKind<kValueInt16, int16_t, int16_t>, PlainKind<kValueUInt16, uint16_t, uint16_t>,
    PlainKind<kValueInt32, int32_t, int32_t>, PlainKind<kValueUInt32, uint32_t, uint32_t>,
    PlainKind<kValueInt64, int64_t, int64_t>, PlainKind<kValueUInt64, uint64_t, uint64_t>,
    PlainKind<kValueSingle, float, float>, PlainKind<kValueDouble, double, double>,
    PlainKind<kValueVector3, Vector3Record, Vector3Record>, PlainKind<kValueVector2, Vector2Record, Vector2Record>,
    PlainKind<kValueVector4, Vector4Record, Vector4Record>, PlainKind<kValueRect, RectRecord, RectRecord>,
    PlainKind<kValueQuaternion, QuaternionRecord, QuaternionRecord>,
    PlainKind<kValueMatrix4x4, Matrix4x4Record, Matrix4x4Record>, PlainKind<kValueBounds, BoundsRecord, BoundsRecord>,
    PlainKind<kValueColor, ColorRecord, ColorRecord>, PlainKind<kValueColor32, Color32Record, Color32Record>,
    PlainKind<kValueLayerMask, BitField, BitField>>;

// Calls `set` once for each kind in list order, passing an empty tag object. A generic lambda gets
// the types back with decltype, so a single body fills the entries of every listed kind.
template <class... Kinds, class Set>
void ForEachPlainKind(PlainKindList<Kinds...>, Set&& set) {
  (set(Kinds{}), ...);
}

// The table is built on the first call and shared after that; a function-local static is
// initialised once even if several threads arrive together. Kinds that have no JSON converter are
// not assigned here, and AppendFieldCommandWith drops a field whose entry is null.
const KindConverters& JsonReadConverters() {
  static const KindConverters s_Converters = [] {
    KindConverters c;
    ForEachPlainKind(PlainKinds{}, [&c](auto kind) {
      using Kind = decltype(kind);
      // For kValueBool this gives ReadFieldJson<bool> here and ReadInlineArrayFieldJson<uint8_t>
      // on the next line.
      c.single[Kind::kKind] = &ReadFieldJson<typename Kind::SingleType>;
      c.element[Kind::kKind] = &ReadInlineArrayFieldJson<typename Kind::ElementType>;
    });
    c.single[kValueString] = &ReadStringFieldJson;
    c.element[kValueString] = &ReadStringArrayFieldJson;
    c.single[kValueObjectReference] = &ReadObjectReferenceFieldJson;
    c.element[kValueObjectReference] = &ReadObjectReferenceArrayFieldJson;
    c.single[kValueAnimationCurve] = &ReadNativeRecordFieldJson<ManagedCurveRecord>;
    c.element[kValueAnimationCurve] = &ReadNativeRecordArrayFieldJson<ManagedCurveRecord>;
    c.single[kValueGradient] = &ReadNativeRecordFieldJson<Gradient>;
    c.element[kValueGradient] = &ReadNativeRecordArrayFieldJson<Gradient>;
    // Runs around the element converters: it fetches the array, calls the converter and stores the
    // pair that the converter leaves behind.
    c.arrayCommand = &RunArrayFieldCommandStoringBack;
    c.nestedField = &ReadNestedClassFieldJson;
    c.nestedArray = &ReadNestedClassArrayFieldJson;
    return c;
  }();
  return s_Converters;
}

// --- writing -------------------------------------------------------------------------------------

/// A curve: version 2, "m_Curve" as an array of key objects, then the three modes.
void WriteJsonRecordMembers(JsonWriteTransfer& transfer, ManagedCurveRecord& curve) {
  // The version is set before the first member is written, while the curve's object is still
  // empty.
  transfer.SetVersion(2);
  transfer.WriteMember("m_Curve", kMetaReferenceField, [&](JsonValue& node) {
    // The node has to be an array before the first key is written, because the members written
    // inside it are appended as elements.
    node.SetArray();
    for (ManagedCurveRecord::Keyframe& key : curve.m_Curve) {
      transfer.WriteMember(CommonString::data, 0, [&](JsonValue&) {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
      });
    }
  });
  transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kMetaReferenceField);
  transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kMetaReferenceField);
  transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kMetaReferenceField);
}

/// A gradient: the keys as colours of four channels, the times and the counts.
void WriteJsonRecordMembers(JsonWriteTransfer& transfer, Gradient& gradient) {
  // All eight slots are written whatever the counts say, as objects of four channels. Reading them
  // back takes the branch for keys without an "rgba" member.
  for (int i = 0; i < Gradient::kMaxKeys; ++i) {
    Color32Record color;
    std::memcpy(&color.rgba, &gradient.m_Keys[i], sizeof color.rgba);
    transfer.WriteMember(kGradientKeyNames[i], kMetaReferenceField,
                         [&](JsonValue&) { TransferJsonColor32Members(transfer, color); });
  }
  TransferGradientTimesAndCounts(transfer, gradient);
}

// The one place where single fields and array elements meet on the way out, so that a packed
// colour has the same four-channel form in both. It takes a reference that is not const because
// the transfer has one signature for reading and writing.
template <class T>
void WriteJsonValue(JsonWriteTransfer& transfer, T& value, const char* name, TransferMetaFlags flags) {
  if constexpr (std::is_same_v<T, Color32Record>)
    transfer.WriteMember(name, flags, [&](JsonValue&) { TransferJsonColor32Members(transfer, value); });
  else
    transfer.Transfer(value, name, flags);
}

// A field without an address writes nothing, so the object then has no such member; strings and
// references below write a default instead.
template <class T>
void WriteFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  T* value = reinterpret_cast<T*>(ManagedFieldAddress(frame, arguments.offset));
  if (!value) return;
  if constexpr (std::is_same_v<T, bool>) {
    // The byte is looked at as an integer because a C++ bool holding anything but 0 or 1 has no
    // defined value. A stored 2 is written as true.
    bool flag = *reinterpret_cast<const uint8_t*>(value) != 0;  // any non-zero byte is true
    transfer.Transfer(flag, arguments.name, arguments.metaFlags);
  } else {
    WriteJsonValue(transfer, *value, arguments.name, arguments.metaFlags);
  }
}

// Without a field address an empty string is written, so the member is present either way.
void WriteStringFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingStringPtr*>(ManagedFieldAddress(frame, arguments.offset));
  std::string text = slot ? ManagedStringText(*slot) : std::string();
  transfer.Transfer(text, arguments.name, arguments.metaFlags);
}

// There are two meanings of "m_FileID". With kTransferPersistentFile it is part of the local
// identifier looked up for the object; without it, it is the instance id, so id 1234 is written as
// 1234. ReadJsonReferenceMembers takes back the second form.
void WriteJsonReference(JsonWriteTransfer& transfer, int32_t instanceID, const char* name, TransferMetaFlags flags) {
  LocalIdentifier identifier;
  if (transfer.GetOptions() & kTransferPersistentFile)
    identifier = InstanceIDToLocalIdentifier(instanceID);
  else
    identifier.fileID = instanceID;
  transfer.WriteMember(name, flags, [&](JsonValue&) {
    transfer.Transfer(identifier.fileID, "m_FileID", kMetaReferenceField);
    transfer.Transfer(identifier.pathID, "m_PathID", kMetaReferenceField);
  });
}

void WriteObjectReferenceFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingObjectPtr*>(ManagedFieldAddress(frame, arguments.offset));
  // Without a field address the reference is written for instance id 0.
  WriteJsonReference(transfer, slot ? ScriptingObject::GetInstanceID(*slot) : 0, arguments.name, arguments.metaFlags);
}

// Mirrors the nested reader: the same choice of container and the same command range, run inside
// the new member so that the nested fields become members of it.
void WriteNestedClassFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  bool boxed = arguments.kind != 17;
  uint8_t* data = boxed ? reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(arguments, frame, true))
                        : ManagedFieldAddress(frame, arguments.offset);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  transfer.WriteMember(arguments.name, arguments.metaFlags, [&](JsonValue&) {
    // The check is inside the member, so a field without a container still writes its member, with
    // no nested fields in it.
    if (data) RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
  });
}

// Hands the element converter an array and a count, as the reading command does, but does not
// store the pair back, so writing leaves the field's array reference alone. The pair goes into a
// copy of the frame, and the caller's frame keeps its own pointer.
void RunArrayFieldCommandJsonWrite(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  ArrayOrListFieldAccessor accessor(frame, arguments.field);
  ManagedArrayAndCount pair = frame.data ? accessor.GetArrayAndCount() : ManagedArrayAndCount{};
  if (pair.count < 0) pair = ManagedArrayAndCount{nullptr, 0};  // a missing array writes as empty
  TransferCommandRunFrame elementFrame = frame;
  elementFrame.pair = &pair;
  arguments.elementConverter(arguments, elementFrame);
}

/// The member step of an array: the node becomes an array and each element is appended.
template <class WriteElement>
void WriteJsonArray(JsonWriteTransfer& transfer, const TransferCommandArguments& arguments, WriteElement&& write) {
  // An empty array still passes through here and comes out as [], which reads back as an array of
  // length 0.
  transfer.WriteMember(arguments.name, arguments.metaFlags, [&](JsonValue& node) {
    node.SetArray();
    write();
  });
}

template <class Record>
void WriteInlineArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  const ManagedArrayAndCount& pair = *frame.pair;
  // The count must not be negative here: converted to size_t on a 64-bit platform, -1 would ask
  // for 18446744073709551615 records. RunArrayFieldCommandJsonWrite has replaced a negative count
  // with 0.
  TemporarySequence<Record> sequence(size_t(pair.count));
  if (pair.count > 0)
    std::memcpy(sequence.data(), ScriptingArray::ElementAddress(pair.array, 0, int(sizeof(Record))),
                sizeof(Record) * size_t(pair.count));
  WriteJsonArray(transfer, arguments, [&] {
    for (Record& element : sequence) WriteJsonValue(transfer, element, CommonString::data, 0);
  });
}

// The loop goes by the pair's count and not by the array's length, because the array behind a list
// can be longer than the list: with room for four and a size of three, three strings are written.
void WriteStringArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  const ManagedArrayAndCount& pair = *frame.pair;
  WriteJsonArray(transfer, arguments, [&] {
    for (int32_t i = 0; i < pair.count; ++i) {
      std::string text = ManagedStringText(ScriptingArray::GetStringElement(pair.array, i));
      transfer.Transfer(text, CommonString::data, 0);
    }
  });
}

// Each element takes the same form as a single reference, so the persistent-file option decides
// the meaning of its members as well.
void WriteObjectReferenceArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  const ManagedArrayAndCount& pair = *frame.pair;
  WriteJsonArray(transfer, arguments, [&] {
    for (int32_t i = 0; i < pair.count; ++i)
      WriteJsonReference(transfer, ScriptingObject::GetInstanceID(ScriptingArray::GetObjectElement(pair.array, i)),
                         CommonString::data, 0);
  });
}

// Writes one object per element. NestedElementContainer replaces a null element with a newly
// constructed object, so such an element is written with its default values and the new object
// stays in the managed array.
void WriteNestedClassArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  const ManagedArrayAndCount& pair = *frame.pair;
  WriteJsonArray(transfer, arguments, [&] {
    for (int32_t i = 0; i < pair.count && !*frame.stop; ++i) {
      bool boxed = true;
      uint8_t* data = nullptr;
      // Without a container the element is left out before a member is opened, so nothing is
      // appended for it.
      if (!NestedElementContainer(pair.array, i, arguments.valueClass, boxed, data)) continue;
      transfer.WriteMember(CommonString::data, 0, [&](JsonValue&) {
        RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.valueClass, frame.stop);
      });
    }
  });
}

/// A curve or gradient field: the record of the field's object (of a new default one when the
/// field is null, which stays null).
template <class Record>
void WriteNativeRecordFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  // Works on a record of its own, so the writing steps, which take references that are not const,
  // do not reach the managed object.
  Record record = FieldRecordToWrite<Record>(arguments, frame);
  transfer.WriteMember(arguments.name, arguments.metaFlags,
                       [&](JsonValue&) { WriteJsonRecordMembers(transfer, record); });
}

// Each record is fetched just before it is written, so only one is held at a time, where the
// reader collects the whole sequence first.
template <class Record>
void WriteNativeRecordArrayFieldJson(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  JsonWriteTransfer& transfer = TransferOf<JsonWriteTransfer>(frame);
  const ManagedArrayAndCount& pair = *frame.pair;
  WriteJsonArray(transfer, arguments, [&] {
    for (int32_t i = 0; i < pair.count; ++i) {
      Record record = ElementRecordToWrite<Record>(pair.array, i);
      transfer.WriteMember(CommonString::data, 0, [&](JsonValue&) { WriteJsonRecordMembers(transfer, record); });
    }
  });
}

// The counterpart of JsonReadConverters, filled from the same list of plain kinds. A kind given a
// converter here needs one there as well, or the text written for it cannot be read back.
const KindConverters& JsonWriteConverters() {
  static const KindConverters s_Converters = [] {
    KindConverters c;
    ForEachPlainKind(PlainKinds{}, [&c](auto kind) {
      using Kind = decltype(kind);
      c.single[Kind::kKind] = &WriteFieldJson<typename Kind::SingleType>;
      c.element[Kind::kKind] = &WriteInlineArrayFieldJson<typename Kind::ElementType>;
    });
    c.single[kValueString] = &WriteStringFieldJson;
    c.element[kValueString] = &WriteStringArrayFieldJson;
    c.single[kValueObjectReference] = &WriteObjectReferenceFieldJson;
    c.element[kValueObjectReference] = &WriteObjectReferenceArrayFieldJson;
    c.single[kValueAnimationCurve] = &WriteNativeRecordFieldJson<ManagedCurveRecord>;
    c.element[kValueAnimationCurve] = &WriteNativeRecordArrayFieldJson<ManagedCurveRecord>;
    c.single[kValueGradient] = &WriteNativeRecordFieldJson<Gradient>;
    c.element[kValueGradient] = &WriteNativeRecordArrayFieldJson<Gradient>;
    // The one entry of a different nature than in the read table: this command does not store the
    // array back.
    c.arrayCommand = &RunArrayFieldCommandJsonWrite;
    c.nestedField = &WriteNestedClassFieldJson;
    c.nestedArray = &WriteNestedClassArrayFieldJson;
    return c;
  }();
  return s_Converters;
}

}  // namespace

// Picks the JSON read table and leaves the choice of command to AppendFieldCommandWith. The
// commands take their transfer back by type through TransferOf, so they have to be run with a
// JsonReadTransfer in the frame.
void AppendFieldTransferCommandJsonRead(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(JsonReadConverters(), info, list, context);
}

// As above with the write table; these commands need a JsonWriteTransfer in the frame.
void AppendFieldTransferCommandJsonWrite(FieldTransferInfo& info, TransferCommandList& list,
                                         const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(JsonWriteConverters(), info, list, context);
}
