// The field commands of the binary write, binary read and type-tree kinds. One selection
// decides what a field is (a scalar, a string, an engine value type, an object reference, a
// nested class, or an array or list of one of those); each kind then maps that to its own
// converter. The converters are templates over the transfer, so the three kinds share their
// addressing and differ only in what they do with the stream.
//
// Sections: stream helpers; single fields; arrays and lists; engine classes over a native record;
// the converters of each kind; array and list access.

#include "Runtime/Scripting/Serialization/ManagedFieldCommands.h"
#include "Runtime/Scripting/Serialization/ManagedFieldSelection.h"
#include "Runtime/Scripting/Serialization/ManagedNativeRecordFields.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/ValueTransfers.h"

// Gives 0 for a null class, a kind that none of the tests in this code accepts, so callers can
// compare the result without checking the class first.
int32_t KindOfClass(ScriptingClassPtr klass) {
  return klass ? ScriptingType::GetKind(ScriptingClass::GetType(klass)) : 0;
}

// An enum is stored as its underlying integer. Kinds 8 and 5 are the two that are taken, as 32-bit
// integer and as byte; for another underlying type a message names the field and the result is
// kValueNone.
static ManagedValueType ClassifyEnum(ScriptingClassPtr klass, const FieldTransferInfo& info) {
  int32_t underlying = KindOfClass(ScriptingClass::GetElementType(klass));
  if (underlying == 8) return kValueInt32;
  if (underlying == 5) return kValueByte;
  ErrorString(FormatUnsupportedEnumTypeMessage(info.field));
  return kValueNone;
}

// A value type whose reflected size is not its record's is refused with a message rather
// than read through the wrong layout.
ManagedValueType ClassifyManagedValue(ScriptingClassPtr klass, int32_t kind, const FieldTransferInfo& info) {
  // Kinds 2 to 14 map in order onto the value types from kValueBool on, so the two ranges have to
  // stay in step: kind 2 is kValueBool and kind 8 is kValueBool + 6. This needs no class, which is
  // why it comes before the null check.
  if (kind >= 2 && kind <= 14) return ManagedValueType(kValueBool + (kind - 2));
  if (!klass) return kValueNone;
  const CoreScriptingClasses& core = *info.coreClasses;
  // The order here is the order of the enumerators from kValueVector3 on, because the index is
  // added to it below: layerMask at index 9 becomes kValueVector3 + 9. An entry moved or inserted
  // on one side only would give classes the wrong record.
  const ScriptingClassPtr engineValues[] = {core.vector3,   core.vector2, core.vector4, core.rect,    core.quaternion,
                                            core.matrix4x4, core.bounds,  core.color,   core.color32, core.layerMask};
  for (int i = 0; i < 10; ++i) {
    // A core class may be null, and such an entry must not match.
    if (!engineValues[i] || klass != engineValues[i]) continue;
    ManagedValueType type = ManagedValueType(kValueVector3 + i);
    // The array converters copy these types as blocks of records, so a managed size that differs
    // from the record's would shift every element after the first.
    if (uint32_t(ScriptingClass::GetArrayElementSize(klass)) != kRecordSize[type]) {
      ErrorString(FormatString(
          "The engine value type '%s' has a managed layout of %d bytes, not %u; field '%s' is not "
          "serialized",
          ScriptingClass::GetName(klass), ScriptingClass::GetArrayElementSize(klass), kRecordSize[type], info.name));
      return kValueNone;
    }
    return type;
  }
  // Comes after the engine value types and before the class comparisons; a result from here,
  // kValueNone included, is final for this function.
  if (ScriptingClass::IsEnum(klass)) return ClassifyEnum(klass, info);
  if (core.animationCurve && klass == core.animationCurve) return kValueAnimationCurve;
  if (core.gradient && klass == core.gradient) return kValueGradient;
  if (core.rectOffset && klass == core.rectOffset) return kValueRectOffset;
  // The style class is known only through the IMGUI module, which may not be present; without it
  // no field is classified as a style.
  if (IIMGUI* gui = GetIMGUIInterface())
    if (ScriptingClassPtr style = gui->GetGUIStyleClass(); style && klass == style) return kValueGUIStyle;
  // Any class derived from the engine's object class is stored as a reference and not by its
  // contents. With kValueNone the caller goes on to try the class as a nested serializable one.
  if (kind == 18 && core.object && ScriptingClass::IsSubclassOf(klass, core.object)) return kValueObjectReference;
  return kValueNone;
}

// Flags added to a field's own when its command is built, chosen by value type alone, so an array
// of bools gets the same addition as a single bool.
TransferMetaFlags ExtraMetaFlags(ManagedValueType type) {
  if (type == kValueBool) return 0x100;
  if (type == kValueChar) return 0x2000000;
  return 0;
}

// Kept for the process, so commands copied between lists can point at it.
const char* ObjectReferenceTypeName(ScriptingClassPtr klass) {
  // The set is allocated once and not deleted, and a std::set does not move its elements when
  // others are added. Both are needed, because commands keep the bare pointer that is returned
  // here.
  static std::mutex s_Lock;
  static std::set<std::string>* s_Names = new std::set<std::string>();
  // A class named Texture gives "PPtr<$Texture>" and a null class gives "PPtr<$>". The name is
  // built before the lock is taken, so the lock covers only the set.
  std::string name = std::string("PPtr<$") + (klass ? ScriptingClass::GetName(klass) : "") + ">";
  std::lock_guard<std::mutex> lock(s_Lock);
  // Inserting a name that is already there returns the existing entry, so equal names share one
  // pointer.
  return s_Names->insert(name).first->c_str();
}

// Cuts the text at its first zero character: "ab", a zero and "cd" give "ab". The readers create
// managed strings from C strings, which end at the same place, so what is written is also what can
// be read back.
std::string ManagedStringText(ScriptingStringPtr string) {
  std::string text = ScriptingStringToUTF8(string);
  size_t terminator = text.find('\0');
  if (terminator != std::string::npos) text.resize(terminator);
  return text;
}

// A null field class skips the check and accepts whatever object the id leads to. The class itself
// counts as well as its subclasses, as the check is meant for fields declared with the object's
// own type.
ScriptingObjectPtr ReferenceOfClass(int32_t instanceID, ScriptingClassPtr klass, TransferOptions options) {
  ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(instanceID, options);
  // A reference whose object is of another managed class than the field's stays null.
  if (object && klass && !ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(object), klass)) return nullptr;
  return object;
}

void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style) {
  if (!style) return;
  // The method is looked up by name with no parameters on the object's actual class; a class
  // without it is left alone.
  ScriptingMethodPtr method =
      ScriptingClass::FindMethod(ScriptingObject::GetClass(style), "InternalOnAfterDeserialize", 0);
  if (!method) return;
  ScriptingInvocation invocation(method);
  invocation.targetObject = style;
  // Logging is off and the exception lands in a local that nothing reads, so a callback that
  // throws is not reported from here.
  invocation.logException = false;
  FatalScriptingExceptionsScope notFatal(false);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

namespace {

// --- stream helpers ------------------------------------------------------------------------------

/// A count from the stream is accepted only when that many elements of at least
/// `minElementBytes` fit in the bytes left; otherwise the read stops with a message.
template <class ReadT>
bool AcceptCount(ReadT& transfer, TransferCommandRunFrame& frame, uint32_t count, uint32_t minElementBytes,
                 const char* fieldName) {
  // The product is taken in 64 bits so that it cannot wrap. With 100 bytes left and at least 12
  // per element, a count of 8 needs 96 and passes, while 9 needs 108 and stops the read. The
  // INT32_MAX limit is there because counts are kept as signed 32-bit values in the pair.
  uint64_t remaining = transfer.GetCache().GetRemainingBytes();
  if (count <= uint32_t(INT32_MAX) && uint64_t(count) * minElementBytes <= remaining) return true;
  ErrorString(
      FormatString("The serialized data of field '%s' holds a count of %u, more than the %llu bytes left can "
                   "hold; the rest of the object is not read",
                   fieldName, count, static_cast<unsigned long long>(remaining)));
  *frame.stop = true;
  return false;
}

// The layout is a 32-bit length, the bytes without a terminator, then alignment. An empty string
// is its length 0 and the alignment. ReadStringBytes has to follow the same three steps.
void WriteStringBytes(BinaryWriteTransfer& transfer, const std::string& text) {
  int32_t length = int32_t(text.size());
  transfer.GetCache().WriteValue(length);
  if (length) transfer.GetCache().WriteBytes(text.data(), size_t(length));
  transfer.Align();
}

template <class ReadT>
bool ReadStringBytes(ReadT& transfer, TransferCommandRunFrame& frame, const char* fieldName, std::string& text) {
  uint32_t length = 0;
  transfer.TransferBasicData(length);
  // The length is checked at one byte per character before the string is resized, so a damaged
  // length does not lead to a huge allocation.
  if (!AcceptCount(transfer, frame, length, 1, fieldName)) return false;
  text.resize(length);
  if (length) transfer.ReadDirect(text.data(), length);
  transfer.Align();
  return true;
}

// Describes what WriteStringBytes puts in the stream: a string node that holds an array of
// characters, followed by alignment. An empty string is enough, because the description is made
// from the type.
void DescribeString(TypeTreeBuildTransfer& transfer, const char* name, const void* data, TransferMetaFlags flags) {
  transfer.BeginNode(name, CommonString::string, data, flags);
  std::string empty;
  transfer.TransferSTLStyleArray(empty, kMetaReferenceField);
  transfer.Align();
  transfer.EndNode();
}

// --- single fields -------------------------------------------------------------------------------

/// Scalars and inline engine values, transferred in place; 1- and 2-byte values align after.
/// A bool read is held to 0 or 1.
template <class TransferT, class Record, bool kAlign, bool kBool>
void TransferInlineField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  // Also serves a read without field memory: the value is read into the scratch record and
  // dropped, so the stream still moves past it and the next field starts in the right place.
  Record scratch{};
  Record* value = reinterpret_cast<Record*>(ManagedFieldAddress(frame, arguments.offset));
  if (!value) value = &scratch;  // a type tree described without an object
  transfer.Transfer(*value, arguments.name, arguments.metaFlags);
  // Runs right after the read, before managed code can see a byte other than 0 or 1 in a bool
  // field.
  if constexpr (kBool && TransferT::IsReading()) HoldStoredBools(value, 1);
  // Done in each of the transfer kinds, so that writer, reader and type tree agree on the padding
  // after a small value.
  if constexpr (kAlign) transfer.Align();
}

// One template gives the writer, the reader and the description of a string field. The write and
// the read go through the shared byte helpers, so that single strings and array elements have the
// same layout.
template <class TransferT>
void TransferStringField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  auto* slot = reinterpret_cast<ScriptingStringPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if constexpr (TransferT::IsTypeTreeBuild()) {
    DescribeString(transfer, arguments.name, slot, arguments.metaFlags);
  } else if constexpr (TransferT::IsWriting()) {
    WriteStringBytes(transfer, slot ? ManagedStringText(*slot) : std::string());
  } else {
    std::string text;
    // The order of the two tests matters: the string is taken from the stream even when there is
    // no slot to put it in. A refused length leaves the field's old string in place.
    if (!ReadStringBytes(transfer, frame, arguments.name, text) || !slot) return;
    *slot = CreateScriptingString(text.c_str());
  }
}

// The type tree opens a node named after the referenced class around the pointer; the binary kinds
// transfer the bare pointer, since names have no bytes in the stream.
template <class TransferT>
void TransferObjectReferenceField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  auto* slot = reinterpret_cast<ScriptingObjectPtr*>(ManagedFieldAddress(frame, arguments.offset));
  int32_t instanceID = 0;
  if constexpr (TransferT::IsTypeTreeBuild()) {
    transfer.BeginNode(arguments.name, arguments.typeName, slot, arguments.metaFlags);
    transfer.TransferPPtr(instanceID);
    transfer.EndNode();
  } else if constexpr (TransferT::IsWriting()) {
    // Without an object the reference is written for instance id 0, so the stream has the same
    // shape as with one.
    instanceID = slot ? ScriptingObject::GetInstanceID(*slot) : 0;
    transfer.TransferPPtr(instanceID);
  } else {
    // Read before the slot is checked, so the stream position does not depend on whether there is
    // a field to fill.
    transfer.TransferPPtr(instanceID);
    if (slot) *slot = ReferenceOfClass(instanceID, arguments.valueClass, transfer.GetOptions());
  }
}

/// A nested serializable class or struct: its own commands follow this one.
template <class TransferT>
void TransferNestedClassField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  // Taken before anything else, so that the range is taken whatever happens with the container.
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  // Kind 17 is a struct inside the parent's own memory and is addressed there; other kinds are
  // objects with a header, which the boxed flag tells the nested commands.
  bool boxed = arguments.kind != 17;
  uint8_t* data = boxed ? reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(arguments, frame, true))
                        : ManagedFieldAddress(frame, arguments.offset);
  if constexpr (TransferT::IsTypeTreeBuild()) {
    TransferT& transfer = TransferOf<TransferT>(frame);
    // The description runs the nested commands with or without data, because a tree can be built
    // with no object at hand and the fields still have to appear in it.
    transfer.BeginNode(arguments.name, arguments.typeName, data, arguments.metaFlags);
    RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
    transfer.EndNode();
  } else {
    // Without a container (the runtime could not make one) the nested fields are left alone.
    if (data) RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
  }
}

// --- arrays and lists ----------------------------------------------------------------------------

/// Every array or list command: reads the (array, count) pair, runs the element converter,
/// and for reads stores the pair back.
template <class TransferT>
void RunArrayFieldCommand(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  if constexpr (TransferT::IsTypeTreeBuild()) {
    // A description needs only the element type, so no array is fetched and the converter must not
    // use the pair in this case.
    arguments.elementConverter(arguments, frame);
  } else {
    ArrayOrListFieldAccessor accessor(frame, arguments.field);
    ManagedArrayAndCount pair = frame.data ? accessor.GetArrayAndCount() : ManagedArrayAndCount{};
    if constexpr (TransferT::IsWriting()) {
      if (pair.count < 0) pair = ManagedArrayAndCount{nullptr, 0};  // a missing array writes as empty
    }
    // The pair is a local that the converter reaches through a copy of the frame. The copy shares
    // the stop flag's pointer, so a converter can still end the whole run.
    TransferCommandRunFrame elementFrame = frame;
    elementFrame.pair = &pair;
    arguments.elementConverter(arguments, elementFrame);
    if constexpr (TransferT::IsReading()) {
      // A converter sets the count to -1 when its data was refused or the array could not be made;
      // the field then keeps what it had.
      if (pair.count != -1 && frame.data) accessor.SetArrayAndCount(pair.array, pair.count);
    }
  }
}

/// Opens "vector" / "Array" with "size" for an array field node.
void BeginVectorNode(TypeTreeBuildTransfer& transfer, const TransferCommandArguments& arguments, const void* data) {
  // Leaves two nodes open. The caller describes one element and then closes them with EndArray and
  // EndNode, in that order.
  transfer.BeginNode(arguments.name, CommonString::vector, data, arguments.metaFlags);
  transfer.BeginArray(CommonString::Array, CommonString::Array, nullptr, 0);
}

/// Where 1- and 2-byte element arrays align: bytes (and booleans) inside the field node and
/// after it, the others after it only.
enum ArrayAlign { kAlignNone, kAlignAfter, kAlignInsideAndAfter };

/// The node of an array field of records: "vector", "Array" and one default "data" element.
template <class Record, ArrayAlign kAlign = kAlignNone>
void DescribeRecordArray(TypeTreeBuildTransfer& transfer, const TransferCommandArguments& arguments,
                         const void* sequence) {
  BeginVectorNode(transfer, arguments, sequence);
  Record element{};
  // The tree describes the element once, whatever the number of elements in the data.
  transfer.Transfer(element, CommonString::data, 0);
  transfer.EndArray();
  // Byte arrays mark alignment twice, here and after the node, while the stream is aligned once;
  // aligning a position that is already aligned adds no bytes.
  if constexpr (kAlign == kAlignInsideAndAfter) transfer.Align();
  transfer.EndNode();
  if constexpr (kAlign != kAlignNone) transfer.Align();
}

/// Arrays of scalars and inline engine values: a temporary sequence of the records, one block
/// copy each way where the stream holds the records as they lie in memory. Bools read are held
/// to 0 or 1.
template <class TransferT, class Record, ArrayAlign kAlign, bool kBool>
void TransferInlineArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  // Matrices go element by element (their stream order is row by row), and so does every
  // multi-byte element of swapped data, each value reversed on its own.
  constexpr bool kPerElement =
      std::is_same_v<Record, Matrix4x4Record> || (TransferT::IsSwappedRead() && sizeof(Record) > 1);
  // The type tree branch uses nothing of the sequence but its address, which serves as the data
  // pointer of its node.
  TemporarySequence<Record> sequence;
  if constexpr (TransferT::IsTypeTreeBuild()) {
    DescribeRecordArray<Record, kAlign>(transfer, arguments, &sequence);
  } else if constexpr (TransferT::IsWriting()) {
    ManagedArrayAndCount& pair = *frame.pair;
    // Needs a count of at least 0, which RunArrayFieldCommand provides by turning a negative count
    // into 0 for writes.
    sequence.resize(size_t(pair.count));
    if (pair.count > 0)
      std::memcpy(sequence.data(), ScriptingArray::ElementAddress(pair.array, 0, int(sizeof(Record))),
                  sizeof(Record) * size_t(pair.count));
    transfer.GetCache().WriteValue(pair.count);
    // The choice is made at compile time. On a plain read floats go as one block; on a swapped
    // read floats go one by one, while uint8_t still goes as a block because a single byte has no
    // order to reverse.
    if constexpr (kPerElement) {
      for (Record& element : sequence) transfer.Transfer(element, CommonString::data, 0);
    } else if (!sequence.empty()) {
      transfer.GetCache().WriteBytes(sequence.data(), sizeof(Record) * sequence.size());
    }
    // One alignment follows the whole array, not each element: five 2-byte values are ten bytes in
    // a row and then the padding. The reader below aligns at the same point.
    if constexpr (kAlign != kAlignNone) transfer.Align();
  } else {
    ManagedArrayAndCount& pair = *frame.pair;
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    // On refusal the count becomes -1, which tells RunArrayFieldCommand not to store anything, and
    // the stop flag is already set.
    if (!AcceptCount(transfer, frame, count, sizeof(Record), arguments.name)) {
      pair.count = -1;
      return;
    }
    sequence.resize(count);
    if constexpr (kPerElement) {
      for (Record& element : sequence) transfer.Transfer(element, CommonString::data, 0);
    } else if (count) {
      transfer.ReadDirect(sequence.data(), sizeof(Record) * count);
    }
    if constexpr (kAlign != kAlignNone) transfer.Align();
    // Has to come before the copy, so that the managed array receives nothing but 0 and 1.
    if constexpr (kBool) HoldStoredBools(sequence.data(), count);
    // An array of the right length is filled in place, so other holders of the same array see the
    // new values. The comparison is made in 64 bits: as unsigned 32-bit values, -1 would equal a
    // count of 4294967295.
    if (pair.count != int64_t(count)) {
      pair.array = ScriptingArray::New(arguments.valueClass, int(sizeof(Record)), count);
      pair.count = pair.array ? int32_t(count) : -1;
      if (!pair.array) return;
    }
    // For a count of 0 there is no first element whose address could be taken.
    if (count)
      std::memcpy(ScriptingArray::ElementAddress(pair.array, 0, int(sizeof(Record))), sequence.data(),
                  sizeof(Record) * count);
  }
}

// The elements are complete strings, each with its own length and alignment, so unlike the inline
// arrays nothing follows the last one.
template <class TransferT>
void TransferStringArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  if constexpr (TransferT::IsTypeTreeBuild()) {
    TemporarySequence<std::string> sequence;
    BeginVectorNode(transfer, arguments, &sequence);
    // The element is described by the same helper as a single string field, so both have the same
    // inner nodes.
    DescribeString(transfer, CommonString::data, nullptr, 0);
    transfer.EndArray();
    transfer.EndNode();
  } else if constexpr (TransferT::IsWriting()) {
    ManagedArrayAndCount& pair = *frame.pair;
    transfer.GetCache().WriteValue(pair.count);
    for (int32_t i = 0; i < pair.count; ++i)
      WriteStringBytes(transfer, ManagedStringText(ScriptingArray::GetStringElement(pair.array, i)));
  } else {
    ManagedArrayAndCount& pair = *frame.pair;
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    // Each string takes at least the four bytes of its length, so 50 strings need no less than 200
    // bytes even if all are empty.
    if (!AcceptCount(transfer, frame, count, 4, arguments.name)) {
      pair.count = -1;
      return;
    }
    // Every string is read before the managed array is touched. If one of them is refused halfway,
    // the field keeps its old array and not a mixture of old and new strings.
    TemporarySequence<std::string> sequence(count);
    for (std::string& text : sequence) {
      if (!ReadStringBytes(transfer, frame, arguments.name, text)) {
        pair.count = -1;
        return;
      }
    }
    if (pair.count != int64_t(count)) {
      pair.array = ScriptingArray::New(arguments.valueClass, int(sizeof(void*)), count);
      pair.count = pair.array ? int32_t(count) : -1;
      if (!pair.array) return;
    }
    for (uint32_t i = 0; i < count; ++i)
      ScriptingArray::SetPointerElement(pair.array, i, CreateScriptingString(sequence[i].c_str()));
  }
}

// Works on instance ids in a temporary sequence, so the stream part and the managed part stay
// apart: a write gathers the ids first, a read resolves them last.
template <class TransferT>
void TransferObjectReferenceArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  if constexpr (TransferT::IsTypeTreeBuild()) {
    TemporarySequence<int32_t> sequence;
    BeginVectorNode(transfer, arguments, &sequence);
    int32_t instanceID = 0;
    transfer.BeginNode(CommonString::data, arguments.typeName, nullptr, 0);
    transfer.TransferPPtr(instanceID);
    transfer.EndNode();
    transfer.EndArray();
    transfer.EndNode();
  } else if constexpr (TransferT::IsWriting()) {
    ManagedArrayAndCount& pair = *frame.pair;
    TemporarySequence<int32_t> sequence(size_t(pair.count));
    for (int32_t i = 0; i < pair.count; ++i)
      sequence[size_t(i)] = ScriptingObject::GetInstanceID(ScriptingArray::GetObjectElement(pair.array, i));
    transfer.GetCache().WriteValue(pair.count);
    for (int32_t& instanceID : sequence) transfer.TransferPPtr(instanceID);
  } else {
    ManagedArrayAndCount& pair = *frame.pair;
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    // At least 12 bytes are asked for per reference: with 30 bytes left a count of 2 passes, and a
    // count of 3, needing 36, is refused.
    if (!AcceptCount(transfer, frame, count, 12, arguments.name)) {
      pair.count = -1;
      return;
    }
    TemporarySequence<int32_t> sequence(count);
    for (int32_t& instanceID : sequence) transfer.TransferPPtr(instanceID);
    if (pair.count != int64_t(count)) {
      pair.array = ScriptingArray::New(arguments.valueClass, int(sizeof(void*)), count);
      pair.count = pair.array ? int32_t(count) : -1;
      if (!pair.array) return;
    }
    // For arrays valueClass is the element class, so an object of another class leaves a null
    // element instead of a reference of the wrong type.
    for (uint32_t i = 0; i < count; ++i)
      ScriptingArray::SetObjectElement(pair.array, i,
                                       ReferenceOfClass(sequence[i], arguments.valueClass, transfer.GetOptions()));
  }
}

// Elements are nested classes or structs, and the one command range taken here is run again for
// each of them. No temporary sequence is used; the commands work directly on the element's memory
// or object.
template <class TransferT>
void TransferNestedClassArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  if constexpr (TransferT::IsTypeTreeBuild()) {
    transfer.BeginNode(arguments.name, arguments.typeName, nullptr, arguments.metaFlags);
    transfer.BeginArray(CommonString::Array, CommonString::Array, nullptr, 0);
    transfer.BeginNode(CommonString::data, "Generic Type", nullptr, 0);
    // Run once with null data, since one element stands for the whole array. The nested commands
    // then describe their fields from type information alone.
    RunTransferCommandRange(begin, end, frame.transfer, true, nullptr, arguments.valueClass, frame.stop);
    transfer.EndNode();
    transfer.EndArray();
    transfer.EndNode();
    return;
  } else {
    ManagedArrayAndCount& pair = *frame.pair;
    int32_t count = pair.count;
    if constexpr (TransferT::IsWriting()) {
      transfer.GetCache().WriteValue(count);
    } else {
      uint32_t stored = 0;
      transfer.TransferBasicData(stored);
      // Every element takes at least one byte, so a count cannot outgrow the data.
      if (!AcceptCount(transfer, frame, stored, 1, arguments.name)) {
        pair.count = -1;
        return;
      }
      // With an equal count the existing elements are read over in place; otherwise a new array is
      // made, and the null references it holds for classes are filled by NestedElementContainer
      // below.
      if (pair.count != int64_t(stored)) {
        pair.array = ScriptingArray::New(arguments.valueClass,
                                         ScriptingClass::GetArrayElementSize(arguments.valueClass), stored);
        pair.count = pair.array ? int32_t(stored) : -1;
        if (!pair.array) return;
      }
      count = int32_t(stored);
    }
    // The stop flag is looked at before each element because a nested command may refuse a count;
    // the elements after it are then not started.
    for (int32_t i = 0; i < count && !*frame.stop; ++i) {
      bool boxed = true;
      uint8_t* data = nullptr;
      if (!NestedElementContainer(pair.array, i, arguments.valueClass, boxed, data)) continue;
      RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.valueClass, frame.stop);
    }
  }
}

// --- engine classes over a native record ---------------------------------------------------------

template <class TransferT, class Record>
void TransferNativeRecordField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  if constexpr (TransferT::IsTypeTreeBuild()) {
    Record record{};
    transfer.Transfer(record, arguments.name, arguments.metaFlags);
  } else if constexpr (TransferT::IsWriting()) {
    Record record = FieldRecordToWrite<Record>(arguments, frame);
    transfer.Transfer(record, arguments.name, arguments.metaFlags);
  } else {
    // Starts from the native defaults, not from the field's present values, so the old object has
    // no influence on what is read.
    Record record{};
    transfer.Transfer(record, arguments.name, arguments.metaFlags);
    StoreFieldRecord(arguments, frame, record);
  }
}

/// Arrays of them: a temporary sequence of records; a read makes a new array when the stored
/// count differs and fills each element's object.
template <class TransferT, class Record>
void TransferNativeRecordArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  TransferT& transfer = TransferOf<TransferT>(frame);
  TemporarySequence<Record> sequence;
  if constexpr (TransferT::IsTypeTreeBuild()) {
    DescribeRecordArray<Record>(transfer, arguments, &sequence);
  } else if constexpr (TransferT::IsWriting()) {
    ManagedArrayAndCount& pair = *frame.pair;
    sequence.resize(size_t(pair.count));
    // The records are collected before the count is written, so the managed side is finished with
    // before the stream is touched.
    for (int32_t i = 0; i < pair.count; ++i) sequence[size_t(i)] = ElementRecordToWrite<Record>(pair.array, i);
    transfer.GetCache().WriteValue(pair.count);
    for (Record& element : sequence) transfer.Transfer(element, CommonString::data, 0);
  } else {
    ManagedArrayAndCount& pair = *frame.pair;
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    // The minimum depends on the record type, because these records are of variable length and
    // sizeof would not describe their stored size.
    if (!AcceptCount(transfer, frame, count, kNativeRecordMinBytes<Record>, arguments.name)) {
      pair.count = -1;
      return;
    }
    sequence.resize(count);
    for (Record& element : sequence) transfer.Transfer(element, CommonString::data, 0);
    // Called only after the records have been read, so a refused count leaves the old array alone.
    if (!ResizeArrayPair(pair, arguments.valueClass, count)) return;
    for (uint32_t i = 0; i < count; ++i) StoreElementRecord(pair.array, int32_t(i), arguments.valueClass, sequence[i]);
  }
}

// --- the converters of each kind -----------------------------------------------------------------

template <class TransferT, ManagedValueType kType, class Record, ArrayAlign kAlign>
void SetInline(KindConverters& converters) {
  converters.single[kType] = &TransferInlineField<TransferT, Record, kAlign != kAlignNone, kType == kValueBool>;
  converters.element[kType] = &TransferInlineArrayField<TransferT, Record, kAlign, kType == kValueBool>;
}

// The same table for each transfer type, so a value type added here is written, read, read swapped
// and described alike. The alignment column is part of the stored format: a change in it moves the
// fields that follow.
template <class TransferT>
KindConverters MakeKindConverters() {
  KindConverters c;
  SetInline<TransferT, kValueBool, uint8_t, kAlignInsideAndAfter>(c);
  SetInline<TransferT, kValueChar, uint16_t, kAlignAfter>(c);
  SetInline<TransferT, kValueSByte, int8_t, kAlignAfter>(c);
  SetInline<TransferT, kValueByte, uint8_t, kAlignInsideAndAfter>(c);
  SetInline<TransferT, kValueInt16, int16_t, kAlignAfter>(c);
  SetInline<TransferT, kValueUInt16, uint16_t, kAlignAfter>(c);
  SetInline<TransferT, kValueInt32, int32_t, kAlignNone>(c);
  SetInline<TransferT, kValueUInt32, uint32_t, kAlignNone>(c);
  SetInline<TransferT, kValueInt64, int64_t, kAlignNone>(c);
  SetInline<TransferT, kValueUInt64, uint64_t, kAlignNone>(c);
  SetInline<TransferT, kValueSingle, float, kAlignNone>(c);
  SetInline<TransferT, kValueDouble, double, kAlignNone>(c);
  SetInline<TransferT, kValueVector3, Vector3Record, kAlignNone>(c);
  SetInline<TransferT, kValueVector2, Vector2Record, kAlignNone>(c);
  SetInline<TransferT, kValueVector4, Vector4Record, kAlignNone>(c);
  SetInline<TransferT, kValueRect, RectRecord, kAlignNone>(c);
  SetInline<TransferT, kValueQuaternion, QuaternionRecord, kAlignNone>(c);
  SetInline<TransferT, kValueMatrix4x4, Matrix4x4Record, kAlignNone>(c);
  SetInline<TransferT, kValueBounds, BoundsRecord, kAlignNone>(c);
  SetInline<TransferT, kValueColor, ColorRecord, kAlignNone>(c);
  SetInline<TransferT, kValueColor32, Color32Record, kAlignNone>(c);
  SetInline<TransferT, kValueLayerMask, BitField, kAlignNone>(c);
  c.single[kValueString] = &TransferStringField<TransferT>;
  c.element[kValueString] = &TransferStringArrayField<TransferT>;
  c.single[kValueObjectReference] = &TransferObjectReferenceField<TransferT>;
  c.element[kValueObjectReference] = &TransferObjectReferenceArrayField<TransferT>;
  c.single[kValueAnimationCurve] = &TransferNativeRecordField<TransferT, ManagedCurveRecord>;
  c.element[kValueAnimationCurve] = &TransferNativeRecordArrayField<TransferT, ManagedCurveRecord>;
  c.single[kValueGradient] = &TransferNativeRecordField<TransferT, Gradient>;
  c.element[kValueGradient] = &TransferNativeRecordArrayField<TransferT, Gradient>;
  // Rect offsets and styles have converters in the tables made here but are not assigned in the
  // JSON ones.
  c.single[kValueRectOffset] = &TransferNativeRecordField<TransferT, GUIRectOffset>;
  c.element[kValueRectOffset] = &TransferNativeRecordArrayField<TransferT, GUIRectOffset>;
  c.single[kValueGUIStyle] = &TransferNativeRecordField<TransferT, GUIStyleRecord>;
  c.element[kValueGUIStyle] = &TransferNativeRecordArrayField<TransferT, GUIStyleRecord>;
  c.arrayCommand = &RunArrayFieldCommand<TransferT>;
  c.nestedField = &TransferNestedClassField<TransferT>;
  c.nestedArray = &TransferNestedClassArrayField<TransferT>;
  return c;
}

// This table and the three after it are built on first use and live until the process ends, so the
// references returned here stay valid. The language makes the first initialisation happen once
// even across threads.
const KindConverters& WriteConverters() {
  static const KindConverters s_Converters = MakeKindConverters<BinaryWriteTransfer>();
  return s_Converters;
}
const KindConverters& ReadConverters() {
  static const KindConverters s_Converters = MakeKindConverters<BinaryReadTransfer>();
  return s_Converters;
}
// Separate from the plain reader because the per-element choice in TransferInlineArrayField is
// made at compile time from the transfer type.
const KindConverters& ReadSwappedConverters() {
  static const KindConverters s_Converters = MakeKindConverters<SwappedBinaryReadTransfer>();
  return s_Converters;
}
const KindConverters& TypeTreeConverters() {
  static const KindConverters s_Converters = MakeKindConverters<TypeTreeBuildTransfer>();
  return s_Converters;
}

void FillFieldCommandHeader(TransferCommandArguments& arguments, const FieldTransferInfo& info) {
  arguments.field = info.field;
  arguments.name = info.name;
  arguments.fieldClass = info.fieldClass;
  // A field without a class gets an empty type name and not a null pointer.
  arguments.typeName = info.fieldClass ? ScriptingClass::GetName(info.fieldClass) : "";
  arguments.kind = int32_t(info.kind);
  arguments.offset = ScriptingField::GetOffset(info.field);
  arguments.metaFlags = info.metaFlags;
  // Starts out equal to the field's own class and kind; for arrays and lists
  // AppendFieldCommandWith replaces both with those of the element.
  arguments.valueClass = info.fieldClass;
  arguments.valueKind = int32_t(info.kind);
}

}  // namespace

// Finds the memory that nested commands work on for one element. A struct lies in the array
// itself, so its address is returned unboxed and changes go straight into the array; a class
// element is an object of its own and is returned boxed.
bool NestedElementContainer(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass, bool& boxed,
                            uint8_t*& data) {
  if (ScriptingClass::IsValueType(elementClass)) {
    boxed = false;
    data = static_cast<uint8_t*>(
        ScriptingArray::ElementAddress(array, index, ScriptingClass::GetArrayElementSize(elementClass)));
    return true;
  }
  boxed = true;
  ScriptingObjectPtr element = ScriptingArray::GetObjectElement(array, index);
  // A null element is replaced by a new object that is set in the array at once, so the array
  // holds it after the commands have run. This applies to writes as well as reads. False means
  // that no object could be made, and `data` is then not set.
  if (!element) {
    element = ScriptingObject::New(elementClass);
    if (!element) return false;
    ScriptingObject::RunDefaultConstructor(element);
    ScriptingArray::SetObjectElement(array, index, element);
  }
  data = reinterpret_cast<uint8_t*>(element);
  return true;
}

// The form of the array command for readers that are not covered by the template above; the JSON
// read table uses it. When the converter leaves the pair alone, the same array and count are
// stored again.
void RunArrayFieldCommandStoringBack(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  ArrayOrListFieldAccessor accessor(frame, arguments.field);
  ManagedArrayAndCount pair = frame.data ? accessor.GetArrayAndCount() : ManagedArrayAndCount{};
  TransferCommandRunFrame elementFrame = frame;
  elementFrame.pair = &pair;
  arguments.elementConverter(arguments, elementFrame);
  if (pair.count != -1 && frame.data) accessor.SetArrayAndCount(pair.array, pair.count);
}

bool ResizeArrayPair(ManagedArrayAndCount& pair, ScriptingClassPtr elementClass, uint32_t length) {
  // Both parts are needed: a pair without an array must get a real one even for length 0. The
  // contents of a reused array are left for the caller to overwrite.
  if (pair.array && pair.count == int64_t(length)) return true;
  pair.array = ScriptingArray::New(elementClass, 0, length);
  // On failure the count of -1 tells the array command to leave the field as it was.
  pair.count = pair.array ? int32_t(length) : -1;
  return pair.array != nullptr;
}

// Turns one field into at most one command, followed by its nested commands if it has any. Arrays
// and lists are decided by their element type, other fields by their own, both through
// ClassifyManagedValue. What the command does with the data depends only on the table passed in,
// so each format selects fields by the same rules.
void AppendFieldCommandWith(const KindConverters& converters, FieldTransferInfo& info, TransferCommandList& list,
                            const TransferCommandBuildContext& context) {
  const bool referencesOnly = (context.kind & kTransferCommandsReferencesOnly) != 0;
  TransferCommand command;
  TransferCommandArguments& arguments = command.arguments;
  FillFieldCommandHeader(arguments, info);
  // Tested before the field itself is classified, because for an array the element class decides
  // what can be stored.
  if (info.fieldClass && IsArrayOrGenericList(info.fieldClass)) {
    ScriptingClassPtr element = GetArrayOrListElementClass(info.fieldClass);
    if (!element) return;
    int32_t elementKind = KindOfClass(element);
    arguments.valueClass = element;
    arguments.valueKind = elementKind;
    command.function = converters.arrayCommand;
    ManagedValueType type = ClassifyManagedValue(element, elementKind, info);
    if (type != kValueNone) {
      arguments.metaFlags |= ExtraMetaFlags(type);
      // Arrays have two functions: the array command that fetches the pair, and this converter
      // that it calls. A null entry means that the table has no form for this type, and the field
      // gets no command.
      arguments.elementConverter = converters.element[type];
      if (type == kValueObjectReference) arguments.typeName = ObjectReferenceTypeName(element);
      // When just references are wanted, scalars and strings are dropped here, after
      // classification, so messages about unsupported types appear in that mode too.
      if (referencesOnly && !InvolvesReferences(type)) return;
      if (!arguments.elementConverter) return;
      list.commands.push_back(command);
      return;
    }
    // An int[][] ends here without a command: its element has kind 29, which is no plain value and
    // neither 17 nor 18.
    if ((elementKind == 17 || elementKind == 18) && IsSerializableCustomClass(element)) {
      TransferCommandList nested;
      BuildNestedTransferCommands(context, element, list, nested, false);
      // With references only, a nested class that yields no commands is left out. Otherwise it
      // keeps its command even when empty, so its place in the output remains.
      if (referencesOnly && nested.commands.empty()) return;
      arguments.elementConverter = converters.nestedArray;
      arguments.typeName = ScriptingClass::GetName(element);
      AppendCommandWithNested(list, command, nested);
    }
    return;
  }
  ManagedValueType type = ClassifyManagedValue(info.fieldClass, int32_t(info.kind), info);
  if (type != kValueNone) {
    arguments.metaFlags |= ExtraMetaFlags(type);
    // Replaces the plain class name set by the header with the "PPtr<$...>" form; the string lives
    // as long as the process, so the command may keep the pointer.
    if (type == kValueObjectReference) arguments.typeName = ObjectReferenceTypeName(info.fieldClass);
    command.function = converters.single[type];
    if (referencesOnly && !InvolvesReferences(type)) return;
    if (!command.function) return;
    list.commands.push_back(command);
    return;
  }
  if ((info.kind == 17 || info.kind == 18) && IsSerializableCustomClass(info.fieldClass)) {
    TransferCommandList nested;
    BuildNestedTransferCommands(context, info.fieldClass, list, nested, true);
    if (referencesOnly && nested.commands.empty()) return;
    command.function = converters.nestedField;
    // The nested commands go directly behind their owner, which is where TakeNestedCommands looks
    // for them when the command runs.
    AppendCommandWithNested(list, command, nested);
  }
}

// The four functions from here on differ only in the table they choose. A list must be run with
// the transfer type of its table, because the converters take it from the frame by that type.
void AppendFieldTransferCommand(FieldTransferInfo& info, TransferCommandList& list,
                                const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(WriteConverters(), info, list, context);
}

void AppendFieldTransferCommandRead(FieldTransferInfo& info, TransferCommandList& list,
                                    const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(ReadConverters(), info, list, context);
}

void AppendFieldTransferCommandReadSwapped(FieldTransferInfo& info, TransferCommandList& list,
                                           const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(ReadSwappedConverters(), info, list, context);
}

void AppendFieldTransferCommandTypeTree(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(TypeTreeConverters(), info, list, context);
}

// --- array and list access -----------------------------------------------------------------------

bool IsArrayOrGenericList(ScriptingClassPtr klass) {
  return klass && (KindOfClass(klass) == 29 || ScriptingClass::IsGenericList(klass));
}

// A list does not name its element directly, so it is taken from the array that the list keeps its
// items in: List<int> has an int[] there, which gives int. Null when the class is null or its
// items field cannot be found.
ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr klass) {
  if (!klass) return nullptr;
  if (KindOfClass(klass) == 29) return ScriptingClass::GetArrayElementType(klass);
  ScriptingFieldPtr items = ScriptingClass::GetListItemsField(klass);
  return items ? ScriptingClass::GetArrayElementType(ScriptingType::GetClass(ScriptingField::GetType(items))) : nullptr;
}

// Brings arrays and lists to one form: a container, and the field in it that holds the array. For
// an array that is the frame's own object and field; for a list it is the list object and its
// items field, with the owner remembered for storing back.
ArrayOrListFieldAccessor::ArrayOrListFieldAccessor(const TransferCommandRunFrame& frame, ScriptingFieldPtr field) {
  ScriptingTypePtr type = ScriptingField::GetType(field);
  ScriptingClassPtr fieldClass = ScriptingType::GetClass(type);
  m_IsArray = ScriptingType::GetKind(type) == 29;
  m_ElementClass = GetArrayOrListElementClass(fieldClass);
  if (m_IsArray) {
    m_ArrayField = field;
    m_Boxed = frame.boxed;
    m_Data = frame.data;
    m_Class = frame.klass;
    return;
  }
  // These three are used only to store the list object in its owner, so the array case above
  // leaves them as they are.
  m_ListField = field;
  m_ParentBoxed = frame.boxed;
  m_ParentData = frame.data;
  m_ArrayField = ScriptingClass::GetListItemsField(fieldClass);
  m_Class = fieldClass;
  // The list is an object of its own, so its fields are addressed as boxed even when the owner is
  // an unboxed struct.
  m_Boxed = true;
  uint8_t* slot = ManagedFieldAddress(frame, ScriptingField::GetOffset(field));
  ScriptingObjectPtr listObject = slot ? *reinterpret_cast<ScriptingObjectPtr*>(slot) : nullptr;
  // A null list gets a new object so that there is something to fill, but the field does not refer
  // to it until SetArrayAndCount runs. The write commands do not call that, so writing leaves a
  // null list null.
  if (!listObject && slot) {
    listObject = ScriptingObject::New(fieldClass);
    if (listObject) ScriptingObject::RunDefaultConstructor(listObject);
  }
  m_Data = reinterpret_cast<uint8_t*>(listObject);
}

ManagedArrayAndCount ArrayOrListFieldAccessor::GetArrayAndCount() const {
  // The empty pair covers three cases: no container, no items field, and a null array. The array
  // commands treat a negative count as an array that is not there.
  if (!m_Data || !m_ArrayField) return {};
  // Field offsets count from the start of a boxed object; unboxed data starts 16 bytes later, so
  // that much is taken off. Offset 24 is byte 24 of an object and byte 8 of unboxed data.
  uint8_t* slot = m_Data + ScriptingField::GetOffset(m_ArrayField) - (m_Boxed ? 0 : 16);
  ScriptingArrayPtr array = *reinterpret_cast<ScriptingArrayPtr*>(slot);
  if (!array) return {};
  // A list's size is the 32-bit integer after its items pointer.
  int32_t count = m_IsArray ? ScriptingArray::GetLength(array) : *reinterpret_cast<int32_t*>(slot + sizeof(void*));
  return ManagedArrayAndCount{array, count};
}

// The array and the count have to belong together: for a list the count becomes its size, which
// may not exceed the array's length. For an array the count is not used, since the length is part
// of the array object.
void ArrayOrListFieldAccessor::SetArrayAndCount(ScriptingArrayPtr array, int32_t count) {
  if (!m_Data || !m_ArrayField) return;
  uint8_t* slot = m_Data + ScriptingField::GetOffset(m_ArrayField) - (m_Boxed ? 0 : 16);
  *reinterpret_cast<ScriptingArrayPtr*>(slot) = array;
  if (m_IsArray) return;
  *reinterpret_cast<int32_t*>(slot + sizeof(void*)) = count;
  // A list that was null before is known only to this accessor, so its object is put in the
  // owner's field as well. For a list that was already there this stores the same reference again.
  uint8_t* parentSlot = m_ParentData + ScriptingField::GetOffset(m_ListField) - (m_ParentBoxed ? 0 : 16);
  *reinterpret_cast<ScriptingObjectPtr*>(parentSlot) = reinterpret_cast<ScriptingObjectPtr>(m_Data);
}
