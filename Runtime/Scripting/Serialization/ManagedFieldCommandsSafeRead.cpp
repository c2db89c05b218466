// The field commands of the safe read: a managed object is filled from data whose stored type
// tree differs from its class's current one. Every field is looked up by name in the stored
// tree (then under the names of its [FormerlySerializedAs] attributes and the renamed-field
// registry); a field stored under another type converts through the registered conversions
// or keeps its value; a field not stored keeps its value. The type names asked are those the
// type-tree kind describes, so data of the current class reads back field for field.

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/AttributeQueries.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/ManagedFieldCommands.h"
#include "Runtime/Scripting/Serialization/ManagedFieldSelection.h"
#include "Runtime/Scripting/Serialization/ManagedNativeRecordFields.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

namespace {

/// Opens the field's stored node under its name or one of its former names.
int OpenField(SafeReadTransfer& transfer, const TransferCommandArguments& arguments, const char* typeName,
              SafeReadConverter* converter, bool force) {
  int result = transfer.BeginField(arguments.name, typeName, converter, force);
  if (result != SafeReadTransfer::kNotFound || !arguments.field) return result;
  for (const char* former : GetFieldFormerNames(*arguments.field)) {
    result = transfer.BeginField(former, typeName, converter, force);
    if (result != SafeReadTransfer::kNotFound) return result;
  }
  return SafeReadTransfer::kNotFound;
}

/// Scalars: read in place, or converted from another stored type when a conversion exists. A
/// bool is held to 0 or 1.
template <class T, bool kBool>
void SafeReadScalarField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  T* value = reinterpret_cast<T*>(ManagedFieldAddress(frame, arguments.offset));
  if (!value) return;
  SafeReadConverter converter = nullptr;
  int result = OpenField(transfer, arguments, SerializeTraits<T>::GetTypeString(), &converter, false);
  if (result == SafeReadTransfer::kNotFound) return;
  if (result > 0)
    SerializeTraits<T>::Transfer(*value, transfer);
  else if (converter)
    converter(value, transfer);
  if constexpr (kBool) HoldStoredBools(value, 1);
  transfer.EndField();
}

/// Engine value types: the record node is taken whatever its stored type, and each member is
/// looked up (and converted) on its own.
template <class Record>
void SafeReadRecordField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  Record* value = reinterpret_cast<Record*>(ManagedFieldAddress(frame, arguments.offset));
  if (!value) return;
  if (OpenField(transfer, arguments, Record::GetTypeString(), nullptr, true) == SafeReadTransfer::kNotFound) return;
  SerializeTraits<Record>::Transfer(*value, transfer);
  transfer.EndField();
}

template <class T, bool kBool>
void SafeReadField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  if constexpr (SerializeTraits<T>::kIsBasicType)
    SafeReadScalarField<T, kBool>(arguments, frame);
  else
    SafeReadRecordField<T>(arguments, frame);
}

void SafeReadStringField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingStringPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if (!slot) return;
  std::string text;
  SafeReadConverter converter = nullptr;
  int result = OpenField(transfer, arguments, CommonString::string, &converter, false);
  if (result == SafeReadTransfer::kNotFound) return;
  // No conversion yields a text: a string field stored under another type becomes empty.
  if (result > 0) transfer.TransferCoreString(text);
  transfer.EndField();
  if (transfer.DidReadLastField()) *slot = CreateScriptingString(text.c_str());
}

void SafeReadObjectReferenceField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingObjectPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if (!slot) return;
  if (OpenField(transfer, arguments, arguments.typeName, nullptr, true) == SafeReadTransfer::kNotFound) return;
  int32_t instanceID = 0;
  transfer.TransferPPtr(instanceID);
  transfer.EndField();
  *slot = ReferenceOfClass(instanceID, arguments.valueClass, transfer.GetOptions());
}

void SafeReadNestedClassField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  bool boxed = arguments.kind != 17;
  uint8_t* data = boxed ? reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(arguments, frame, true))
                        : ManagedFieldAddress(frame, arguments.offset);
  if (!data) return;
  if (OpenField(transfer, arguments, arguments.typeName, nullptr, true) == SafeReadTransfer::kNotFound) return;
  RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
  transfer.EndField();
}

// --- arrays and lists ----------------------------------------------------------------------------

/// Arrays of scalars and engine values: the stored elements into a temporary sequence (each
/// converted on its own when stored under another type), then into a managed array of that
/// length. A stored field of the name that is no array empties the field. Bools are held to 0
/// or 1.
template <class Record, bool kBool>
void SafeReadInlineArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  TemporarySequence<Record> sequence;
  if (OpenField(transfer, arguments, CommonString::vector, nullptr, true) == SafeReadTransfer::kNotFound) return;
  transfer.TransferSTLStyleArray(sequence);
  transfer.EndField();
  if constexpr (kBool) HoldStoredBools(sequence.data(), sequence.size());
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  if (!sequence.empty())
    std::memcpy(ScriptingArray::ElementAddress(pair.array, 0, int(sizeof(Record))), sequence.data(),
                sizeof(Record) * sequence.size());
}

void SafeReadStringArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  TemporarySequence<std::string> sequence;
  if (OpenField(transfer, arguments, CommonString::vector, nullptr, true) == SafeReadTransfer::kNotFound) return;
  transfer.TransferSTLStyleArray(sequence);
  transfer.EndField();
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    ScriptingArray::SetPointerElement(pair.array, int64_t(i), CreateScriptingString(sequence[i].c_str()));
}

/// The stored array of a field into a sequence: each element opened as `elementType` with force
/// and read by `read`; counts bounded by `minElementBytes` each. False when it is not stored.
template <class Element, class ReadElement>
bool SafeReadStoredSequence(SafeReadTransfer& transfer, const TransferCommandArguments& arguments,
                            const char* elementType, uint32_t minElementBytes, TemporarySequence<Element>& sequence,
                            ReadElement read) {
  if (OpenField(transfer, arguments, CommonString::vector, nullptr, true) == SafeReadTransfer::kNotFound) return false;
  int32_t storedCount = 0;
  if (transfer.BeginArray(CommonString::Array, CommonString::Array, &storedCount)) {
    sequence.resize(transfer.BoundCount(storedCount, transfer.GetArrayDataPosition(), minElementBytes));
    for (Element& element : sequence) {
      if (transfer.BeginField(CommonString::data, elementType, nullptr, true) == SafeReadTransfer::kNotFound) continue;
      read(element);
      transfer.EndField();
    }
    transfer.EndArray();
  }
  transfer.EndField();
  return true;
}

void SafeReadObjectReferenceArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  TemporarySequence<int32_t> sequence;
  // A reference takes at least its 4-byte file id and 8-byte path id.
  if (!SafeReadStoredSequence(transfer, arguments, arguments.typeName, 12, sequence,
                              [&transfer](int32_t& instanceID) { transfer.TransferPPtr(instanceID); }))
    return;
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    ScriptingArray::SetObjectElement(pair.array, int64_t(i),
                                     ReferenceOfClass(sequence[i], arguments.valueClass, transfer.GetOptions()));
}

/// Arrays of nested classes: resized to the stored count (a new array when the length
/// differs), each element read in place by the element commands.
void SafeReadNestedClassArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  ManagedArrayAndCount& pair = *frame.pair;
  if (OpenField(transfer, arguments, arguments.typeName, nullptr, true) == SafeReadTransfer::kNotFound) return;
  int32_t storedCount = pair.count < 0 ? 0 : pair.count;
  if (transfer.BeginArray(CommonString::Array, CommonString::Array, &storedCount)) {
    uint32_t count = transfer.BoundCount(storedCount, transfer.GetArrayDataPosition(), 1);
    if (ResizeArrayPair(pair, arguments.valueClass, count)) {
      for (uint32_t i = 0; i < count && !*frame.stop; ++i) {
        bool boxed = true;
        uint8_t* data = nullptr;
        if (!NestedElementContainer(pair.array, int32_t(i), arguments.valueClass, boxed, data)) continue;
        if (transfer.BeginField(CommonString::data, arguments.typeName, nullptr, true) == SafeReadTransfer::kNotFound)
          continue;
        RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.valueClass, frame.stop);
        transfer.EndField();
      }
    }
    transfer.EndArray();
  }
  transfer.EndField();
}

/// Engine classes over a native record: the record node is taken whatever its stored type,
/// its members looked up on their own, and the record stored when the field was read.
template <class Record>
void SafeReadNativeRecordField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  if (!frame.data) return;
  if (OpenField(transfer, arguments, SerializeTraits<Record>::GetTypeString(), nullptr, true) ==
      SafeReadTransfer::kNotFound)
    return;
  Record record{};
  SerializeTraits<Record>::Transfer(record, transfer);
  transfer.EndField();
  if (transfer.DidReadLastField()) StoreFieldRecord(arguments, frame, record);
}

template <class Record>
void SafeReadNativeRecordArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  SafeReadTransfer& transfer = TransferOf<SafeReadTransfer>(frame);
  TemporarySequence<Record> sequence;
  if (!SafeReadStoredSequence(transfer, arguments, SerializeTraits<Record>::GetTypeString(),
                              kNativeRecordMinBytes<Record>, sequence,
                              [&transfer](Record& element) { SerializeTraits<Record>::Transfer(element, transfer); }))
    return;
  ManagedArrayAndCount& pair = *frame.pair;
  if (!ResizeArrayPair(pair, arguments.valueClass, uint32_t(sequence.size()))) return;
  for (size_t i = 0; i < sequence.size(); ++i)
    StoreElementRecord(pair.array, int32_t(i), arguments.valueClass, sequence[i]);
}

template <ManagedValueType kType, class Record>
void SetSafeRead(KindConverters& converters) {
  converters.single[kType] = &SafeReadField<Record, kType == kValueBool>;
  converters.element[kType] = &SafeReadInlineArrayField<Record, kType == kValueBool>;
}

const KindConverters& SafeReadConverters() {
  static const KindConverters s_Converters = [] {
    KindConverters c;
    SetSafeRead<kValueBool, uint8_t>(c);
    SetSafeRead<kValueChar, uint16_t>(c);
    SetSafeRead<kValueSByte, int8_t>(c);
    SetSafeRead<kValueByte, uint8_t>(c);
    SetSafeRead<kValueInt16, int16_t>(c);
    SetSafeRead<kValueUInt16, uint16_t>(c);
    SetSafeRead<kValueInt32, int32_t>(c);
    SetSafeRead<kValueUInt32, uint32_t>(c);
    SetSafeRead<kValueInt64, int64_t>(c);
    SetSafeRead<kValueUInt64, uint64_t>(c);
    SetSafeRead<kValueSingle, float>(c);
    SetSafeRead<kValueDouble, double>(c);
    SetSafeRead<kValueVector3, Vector3Record>(c);
    SetSafeRead<kValueVector2, Vector2Record>(c);
    SetSafeRead<kValueVector4, Vector4Record>(c);
    SetSafeRead<kValueRect, RectRecord>(c);
    SetSafeRead<kValueQuaternion, QuaternionRecord>(c);
    SetSafeRead<kValueMatrix4x4, Matrix4x4Record>(c);
    SetSafeRead<kValueBounds, BoundsRecord>(c);
    SetSafeRead<kValueColor, ColorRecord>(c);
    SetSafeRead<kValueColor32, Color32Record>(c);
    SetSafeRead<kValueLayerMask, BitField>(c);
    c.single[kValueString] = &SafeReadStringField;
    c.element[kValueString] = &SafeReadStringArrayField;
    c.single[kValueObjectReference] = &SafeReadObjectReferenceField;
    c.element[kValueObjectReference] = &SafeReadObjectReferenceArrayField;
    c.single[kValueAnimationCurve] = &SafeReadNativeRecordField<ManagedCurveRecord>;
    c.element[kValueAnimationCurve] = &SafeReadNativeRecordArrayField<ManagedCurveRecord>;
    c.single[kValueGradient] = &SafeReadNativeRecordField<Gradient>;
    c.element[kValueGradient] = &SafeReadNativeRecordArrayField<Gradient>;
    c.single[kValueRectOffset] = &SafeReadNativeRecordField<GUIRectOffset>;
    c.element[kValueRectOffset] = &SafeReadNativeRecordArrayField<GUIRectOffset>;
    c.single[kValueGUIStyle] = &SafeReadNativeRecordField<GUIStyleRecord>;
    c.element[kValueGUIStyle] = &SafeReadNativeRecordArrayField<GUIStyleRecord>;
    c.arrayCommand = &RunArrayFieldCommandStoringBack;
    c.nestedField = &SafeReadNestedClassField;
    c.nestedArray = &SafeReadNestedClassArrayField;
    return c;
  }();
  return s_Converters;
}

}  // namespace

void AppendFieldTransferCommandSafeRead(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(SafeReadConverters(), info, list, context);
}
