// The field commands of the object-reference remap kind: every reference a managed object's
// serialized fields hold (single references, arrays and lists of them, references inside
// nested classes and structs) goes to the transfer's functor as an instance id; the answer
// is turned back into a managed object and stored. Only fields that can hold a reference get
// a command (the references-only bit of the kind code).

#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/ManagedFieldCommands.h"
#include "Runtime/Scripting/Serialization/ManagedFieldSelection.h"
#include "Runtime/Scripting/Serialization/ManagedNativeRecordFields.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace {

/// Pushes a command's meta flags for its extent when they are not 0.
class RemapMetaFlagsScope {
 public:
  // The flags convert to a bool here, so a value of 0 pushes nothing and the destructor then pops
  // nothing.
  RemapMetaFlagsScope(PPtrRemapTransfer& transfer, TransferMetaFlags flags) : m_Transfer(transfer), m_Pushed(flags) {
    if (m_Pushed) m_Transfer.PushMetaFlags(flags);
  }
  ~RemapMetaFlagsScope() {
    if (m_Pushed) m_Transfer.PopMetaFlags();
  }
  // A copy would pop the same flags a second time, so one scope object stands for one push.
  RemapMetaFlagsScope(const RemapMetaFlagsScope&) = delete;
  RemapMetaFlagsScope& operator=(const RemapMetaFlagsScope&) = delete;

 private:
  PPtrRemapTransfer& m_Transfer;
  bool m_Pushed;
};

// Turns the reference into an instance id, lets the transfer replace that id through the local
// variable, then turns the result back into an object for the same slot.
void RemapObjectReferenceField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  PPtrRemapTransfer& transfer = TransferOf<PPtrRemapTransfer>(frame);
  auto* slot = reinterpret_cast<ScriptingObjectPtr*>(ManagedFieldAddress(frame, arguments.offset));
  if (!slot) return;
  int32_t instanceID = ScriptingObject::GetInstanceID(*slot);
  {
    // The inner block pops the flags before the id is looked up as an object, so they cover just
    // the transfer call.
    RemapMetaFlagsScope scope(transfer, arguments.metaFlags);
    transfer.TransferPPtr(instanceID);
  }
  // Stored also without write-back: the field then takes the object of its own instance id.
  *slot = ReferenceOfClass(instanceID, arguments.valueClass, transfer.GetOptions());
}

// Works in three passes: collect the ids, transfer them, store the objects. The stores go straight
// into the existing array, with or without write-back.
void RemapObjectReferenceArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  PPtrRemapTransfer& transfer = TransferOf<PPtrRemapTransfer>(frame);
  ManagedArrayAndCount& pair = *frame.pair;
  // The count must not be negative here, because the cast to size_t would turn -1 into a huge
  // length. RunArrayFieldCommandRemapPPtrs returns before calling the element converter in that
  // case.
  TemporarySequence<int32_t> sequence(size_t(pair.count));
  for (int32_t i = 0; i < pair.count; ++i)
    sequence[size_t(i)] = ScriptingObject::GetInstanceID(ScriptingArray::GetObjectElement(pair.array, i));
  {
    RemapMetaFlagsScope scope(transfer, arguments.metaFlags);
    for (int32_t& instanceID : sequence) transfer.TransferPPtr(instanceID);
  }
  for (int32_t i = 0; i < pair.count; ++i)
    ScriptingArray::SetObjectElement(
        pair.array, i, ReferenceOfClass(sequence[size_t(i)], arguments.valueClass, transfer.GetOptions()));
}

/// A style's texture and font references, remapped in a copy of its record and stored back
/// when the transfer writes back.
void RemapStyleField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  PPtrRemapTransfer& transfer = TransferOf<PPtrRemapTransfer>(frame);
  if (!frame.data) return;
  GUIStyleRecord record = FieldRecordToWrite<GUIStyleRecord>(arguments, frame);
  {
    RemapMetaFlagsScope scope(transfer, arguments.metaFlags);
    transfer.Transfer(record, arguments.name);
  }
  if (transfer.IsWriteBack()) StoreFieldRecord(arguments, frame, record);
}

// One flags scope covers the whole array, while each element makes its own round trip through a
// temporary record. Without write-back the records are dropped and the elements stay as they were.
void RemapStyleArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  PPtrRemapTransfer& transfer = TransferOf<PPtrRemapTransfer>(frame);
  ManagedArrayAndCount& pair = *frame.pair;
  RemapMetaFlagsScope scope(transfer, arguments.metaFlags);
  for (int32_t i = 0; i < pair.count; ++i) {
    GUIStyleRecord record = ElementRecordToWrite<GUIStyleRecord>(pair.array, i);
    transfer.Transfer(record, CommonString::data);
    if (transfer.IsWriteBack()) StoreElementRecord(pair.array, i, arguments.valueClass, record);
  }
}

// Fetches the array and count, hands them to the element converter through a copied frame, then
// stores the pair back under write-back.
void RunArrayFieldCommandRemapPPtrs(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  PPtrRemapTransfer& transfer = TransferOf<PPtrRemapTransfer>(frame);
  ArrayOrListFieldAccessor accessor(frame, arguments.field);
  ManagedArrayAndCount pair = frame.data ? accessor.GetArrayAndCount() : ManagedArrayAndCount{};
  // A negative count is replaced by a new empty array. For example, -1 becomes 0 when the
  // allocation succeeds, the converter loops run zero times, and write-back stores the empty
  // array. If the allocation fails, the count stays -1 and the field is left alone.
  if (pair.count < 0) {
    pair.array = ScriptingArray::New(arguments.valueClass, int(sizeof(void*)), 0);
    pair.count = pair.array ? 0 : -1;
  }
  if (pair.count < 0) return;
  // The copy keeps the pointer to this function's local pair out of the caller's frame, where it
  // would dangle after the return.
  TransferCommandRunFrame elementFrame = frame;
  elementFrame.pair = &pair;
  arguments.elementConverter(arguments, elementFrame);
  // Without write-back a null array or list field stays null, since the replacement made above is
  // not stored.
  if (transfer.IsWriteBack() && pair.count != -1 && frame.data) accessor.SetArrayAndCount(pair.array, pair.count);
}

void RemapNestedClassField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  // The nested command range is taken before the null check, so this step happens even when there
  // is no container to run it on.
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  // Kind 17 is reached in place inside the parent's memory; other kinds go through the field's own
  // object.
  bool boxed = arguments.kind != 17;
  uint8_t* data = boxed ? reinterpret_cast<uint8_t*>(GetOrCreateFieldObject(arguments, frame, true))
                        : ManagedFieldAddress(frame, arguments.offset);
  if (!data) return;
  RemapMetaFlagsScope scope(TransferOf<PPtrRemapTransfer>(frame), arguments.metaFlags);
  // Passing on the caller's stop flag lets nested commands and the outer run share one stop
  // signal.
  RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.fieldClass, frame.stop);
}

// Replays the same command range for each element: two commands over three elements make six runs,
// unless the stop flag is set or an element has no container.
void RemapNestedClassArrayField(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  const TransferCommand* begin = nullptr;
  const TransferCommand* end = nullptr;
  TakeNestedCommands(frame, arguments.nestedCount, begin, end);
  ManagedArrayAndCount& pair = *frame.pair;
  RemapMetaFlagsScope scope(TransferOf<PPtrRemapTransfer>(frame), arguments.metaFlags);
  for (int32_t i = 0; i < pair.count && !*frame.stop; ++i) {
    bool boxed = true;
    uint8_t* data = nullptr;
    // An element that yields no container is skipped and the loop goes on with the next one.
    if (!NestedElementContainer(pair.array, i, arguments.valueClass, boxed, data)) continue;
    RunTransferCommandRange(begin, end, frame.transfer, boxed, data, arguments.valueClass, frame.stop);
  }
}

// Built once, on the first call, and shared afterwards. The filled value types are the two
// InvolvesReferences accepts; other entries stay null, so a type added there needs converters here
// too.
const KindConverters& RemapConverters() {
  static const KindConverters s_Converters = [] {
    KindConverters c;
    c.single[kValueObjectReference] = &RemapObjectReferenceField;
    c.element[kValueObjectReference] = &RemapObjectReferenceArrayField;
    c.single[kValueGUIStyle] = &RemapStyleField;
    c.element[kValueGUIStyle] = &RemapStyleArrayField;
    c.arrayCommand = &RunArrayFieldCommandRemapPPtrs;
    c.nestedField = &RemapNestedClassField;
    c.nestedArray = &RemapNestedClassArrayField;
    return c;
  }();
  return s_Converters;
}

}  // namespace

void AppendFieldTransferCommandRemapPPtrs(FieldTransferInfo& info, TransferCommandList& list,
                                          const TransferCommandBuildContext& context) {
  AppendFieldCommandWith(RemapConverters(), info, list, context);
}
