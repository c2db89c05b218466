#pragma once
// Script fields of the engine classes that wrap a native record: VeltoEngine.AnimationCurve,
// VeltoEngine.Gradient, VeltoEngine.RectOffset and VeltoEngine.GUIStyle hold the record's pointer
// as their first field (right after the object header). A write takes the record of the field's
// object, or the record of a new default instance when the field is null (the field stays null); a
// read fills a record with the native defaults and assigns it to the field's object (made when
// null); a style stored so is then completed by its "InternalOnAfterDeserialize" (exceptions
// discarded). The binary, safe-read, type-tree and JSON kinds store them so. Used by the command
// sets of this folder.

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Curves/AnimationCurve.h"
#include "Runtime/Core/Curves/Gradient.h"
#include "Runtime/IMGUI/GUIStyleTransfer.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/ManagedFieldSelection.h"

/// Calls "InternalOnAfterDeserialize" of the style's class on it; an exception is discarded.
void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style);

template <class Record>
Record* NativeRecordOf(ScriptingObjectPtr object) {
  if (!object) return nullptr;
  Record* record = nullptr;
  std::memcpy(&record, reinterpret_cast<const uint8_t*>(object) + 16, sizeof record);
  return record;
}

template <class Record>
inline constexpr bool kRecordIsStyle = std::is_same_v<Record, GUIStyleRecord>;

/// The native record of a script's AnimationCurve.
using ManagedCurveRecord = AnimationCurveTpl<float>;

/// The fewest stream bytes one record takes, which bounds an array count read from a stream: a
/// curve's key count and three modes; a gradient's 68 bytes.
template <class Record>
inline constexpr uint32_t kNativeRecordMinBytes = uint32_t(SerializeTraits<Record>::kMinSerializedSize);
template <>
inline constexpr uint32_t kNativeRecordMinBytes<ManagedCurveRecord> = 16;
template <>
inline constexpr uint32_t kNativeRecordMinBytes<Gradient> = 68;

/// The record a single field writes (see above).
template <class Record>
Record FieldRecordToWrite(const TransferCommandArguments& arguments, const TransferCommandRunFrame& frame) {
  if (!frame.data) return Record{};
  const Record* native = NativeRecordOf<Record>(GetOrCreateFieldObject(arguments, frame, false));
  return native ? *native : Record{};
}

/// Assigns a read record to the field's object, made (and stored) when the field is null.
template <class Record>
void StoreFieldRecord(const TransferCommandArguments& arguments, const TransferCommandRunFrame& frame,
                      const Record& record) {
  if (!frame.data) return;
  ScriptingObjectPtr object = GetOrCreateFieldObject(arguments, frame, true);
  Record* native = NativeRecordOf<Record>(object);
  if (!native) return;
  *native = record;
  if constexpr (kRecordIsStyle<Record>) InvokeInternalOnAfterDeserialize(object);
}

/// Element i's record, the native default for a null element.
template <class Record>
Record ElementRecordToWrite(ScriptingArrayPtr array, int32_t index) {
  const Record* native = NativeRecordOf<Record>(ScriptingArray::GetObjectElement(array, index));
  return native ? *native : Record{};
}

/// Assigns a read record to element i's object, made when the slot is null.
template <class Record>
void StoreElementRecord(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass, const Record& record) {
  ScriptingObjectPtr object = ScriptingArray::GetObjectElement(array, index);
  if (!object) {
    object = ScriptingObject::New(elementClass);
    if (!object) return;
    ScriptingObject::RunDefaultConstructor(object);
    ScriptingArray::SetObjectElement(array, index, object);
  }
  Record* native = NativeRecordOf<Record>(object);
  if (!native) return;
  *native = record;
  if constexpr (kRecordIsStyle<Record>) InvokeInternalOnAfterDeserialize(object);
}
