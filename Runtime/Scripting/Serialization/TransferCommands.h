#pragma once
// Serialization of managed (script) objects' fields through command lists: for each managed
// class and transfer kind a list of commands is built once by reflection over the class's
// fields (base classes first) and then run on every instance of the class. Each command is a
// function with an argument block; running a list calls them in order on one object.
//
// Script behaviours (class 114) serialize their managed instance's fields after their own. Kinds:
// binary write, binary read, type-tree build, safe read, reference remap, and JSON read and write
// once the JSON module has registered its builders; the byte-swapped read is built per object and
// not kept. A list wraps the fields in the callbacks of ISerializationCallbackReceiver, inlines
// nested serializable classes as command ranges (depth limit 8) and is published lock-free in the
// class's ScriptTransferCacheRecord; one selection decides what a field is and each kind maps it to
// its converter (ManagedFieldSelection.h). It lives in the scripting library because it reads
// managed memory: the object model reaches it only through SetManagedInstanceBlockQuery (the
// instance is the secondary block of the behaviour's type tree) and the persistent manager through
// its script binder. Counts read from a stream are refused, with a log line and the rest of the
// object unread, when they cannot fit in the bytes left. The safe read finds each field by name
// (then by its FormerlySerializedAs names) in the stored tree and converts through the registered
// conversions; the remap list holds only reference-carrying commands (curves and gradients carry
// none and are skipped; styles carry their backgrounds and font). Engine classes that wrap a
// native record are stored as the record (ManagedNativeRecordFields.h); the style class is the one
// the GUI module names through IIMGUI::GetGUIStyleClass, so styles are recognised only while that
// module exists.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialization/TransferFlags.h"

struct CoreScriptingClasses;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class TypeTreeBuildTransfer;
class SwappedBinaryReadTransfer;
class SafeReadTransfer;
class PPtrRemapTransfer;

/// Kind codes of command lists: the low byte names the kind; bit 8 marks a list holding only
/// the commands of fields that can hold object references.
enum : uint16_t {
  kTransferCommandsRead = 1,
  kTransferCommandsReadSwapped = 2,
  kTransferCommandsWrite = 3,
  kTransferCommandsSafeRead = 5,
  kTransferCommandsTypeTree = 6,
  kTransferCommandsJsonWrite = 8,
  kTransferCommandsJsonRead = 9,
  kTransferCommandsReferencesOnly = 0x100,
  kTransferCommandsRemapPPtrs = 7 | kTransferCommandsReferencesOnly,
};

struct TransferCommandArguments;
struct TransferCommandRunFrame;
using TransferCommandFunction = void (*)(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame);

/// What a command knows of its field, filled when the list is built.
struct TransferCommandArguments {
  ScriptingFieldPtr field = nullptr;
  const char* name = "";
  /// The field class's name; for object references the type name "PPtr<$Name>"; for arrays of
  /// nested classes the element class's name.
  const char* typeName = "";
  ScriptingClassPtr fieldClass = nullptr;
  /// The field's class, or an array field's element class.
  ScriptingClassPtr valueClass = nullptr;
  int32_t kind = 0;
  int32_t valueKind = 0;
  /// Byte offset inside the container, counting the 16-byte object header.
  int32_t offset = 0;
  TransferMetaFlags metaFlags = 0;
  /// Nested-class and nested-array commands: how many of the following commands are theirs.
  int32_t nestedCount = 0;
  /// Array commands: the converter of the elements.
  TransferCommandFunction elementConverter = nullptr;
  /// Serialization callbacks: the method to call.
  ScriptingMethodPtr method;
  uint8_t beforeSerializeMarker = 0;
  uint8_t afterDeserializeMarker = 0;
};

struct TransferCommand {
  TransferCommandFunction function = nullptr;
  TransferCommandArguments arguments;
};
static_assert(sizeof(TransferCommandArguments) <= 112, "a command's argument block is 112 bytes at most");

struct TransferCommandList {
  dynamic_array<TransferCommand> commands = dynamic_array<TransferCommand>(kMemDynamicArray);
  /// Set once the depth limit was reported while this list was built.
  bool depthReported = false;
};

/// A managed array and its element count (a list's size); count -1 when the field holds none.
struct ManagedArrayAndCount {
  ScriptingArrayPtr array = nullptr;
  int32_t count = -1;
};

/// The commands that remain in the range being run; a command may advance `next` past the
/// commands that belong to it.
struct TransferCommandCursor {
  const TransferCommand* next = nullptr;
  const TransferCommand* end = nullptr;
};

/// What a command runs on.
struct TransferCommandRunFrame {
  /// Set when `data` is a managed object with its 16-byte header; clear for raw value data (a
  /// struct inside its parent or inside an array).
  bool boxed = true;
  uint8_t* data = nullptr;
  ScriptingClassPtr klass = nullptr;
  TransferCommandCursor* cursor = nullptr;
  /// The transfer of the list's kind.
  void* transfer = nullptr;
  /// Element converters: the array field's (array, count).
  ManagedArrayAndCount* pair = nullptr;
  /// Set by a command that refuses the stream; the run stops.
  bool* stop = nullptr;
};

/// The address of a field at `offset` in the frame's container, or null without container.
inline uint8_t* ManagedFieldAddress(const TransferCommandRunFrame& frame, int32_t offset) {
  if (!frame.data) return nullptr;
  return frame.data + offset - (frame.boxed ? 0 : 16);
}

/// The class and kind being built, and the depth of the class walked (0: the script's class).
struct TransferCommandBuildContext {
  ScriptingClassPtr scriptClass = nullptr;
  ScriptingClassPtr klass = nullptr;
  const CoreScriptingClasses* coreClasses = nullptr;
  int32_t depth = 0;
  uint16_t kind = 0;
};

/// One managed field under consideration.
struct FieldTransferInfo {
  ScriptingFieldPtr field = nullptr;
  ScriptingClassPtr fieldClass = nullptr;
  ScriptingTypePtr type = nullptr;
  uint32_t kind = 0;
  uint32_t attributeFlags = 0;
  const char* name = "";
  uint16_t kindCode = 0;
  TransferMetaFlags metaFlags = 0;
  int32_t depth = 0;
  const CoreScriptingClasses* coreClasses = nullptr;
  /// The class whose fields are walked.
  ScriptingClassPtr walkedClass = nullptr;
};

// --- building ------------------------------------------------------------------------------------
/// Fills the record and decides whether the field is serialized.
bool MakeFieldTransferInfo(FieldTransferInfo& info, ScriptingFieldPtr field, const TransferCommandBuildContext& context,
                           TransferCommandList& list);
/// The rule that decides whether a field is serialized (static, read-only, not-serialized,
/// delegates, self-typed fields, the depth limit, dotted names, access and attributes).
bool IsFieldSerializable(TransferCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                         FieldTransferInfo& info, const CoreScriptingClasses& coreClasses);
/// A value-type or class field that is a nested serializable class of a loaded game assembly.
bool IsSerializableCustomClass(ScriptingClassPtr klass);
/// Builds the list of the context's kind for the context's class: the before-serialize
/// callback, the bases' fields, the class's own fields, the after-deserialize callback (the
/// callbacks only when not walking a base).
void BuildTransferCommands(const TransferCommandBuildContext& context, TransferCommandList& list, bool baseWalk);
/// Builds the nested class's list (depth + 1) into `nested`; `carryDepthFlag` starts it with
/// the outer flag and passes a report back.
void BuildNestedTransferCommands(const TransferCommandBuildContext& outer, ScriptingClassPtr nestedClass,
                                 TransferCommandList& outerList, TransferCommandList& nested, bool carryDepthFlag);
/// Appends `command` followed by copies of the nested list's commands (count in the command).
void AppendCommandWithNested(TransferCommandList& list, TransferCommand command, const TransferCommandList& nested);

// --- caching -------------------------------------------------------------------------------------
/// The command lists of one script class: the built-in kinds and those of registered builders.
struct TransferCommandCache {
  static constexpr int kSlotCount = 9;
  struct Slot {
    uint16_t kind = 0;
    TransferCommandList list;
  };
  int32_t count = 0;
  Slot slots[kSlotCount];
};

/// The per-class record that holds the published cache (null until the first transfer).
struct ScriptTransferCacheRecord {
  ScriptingClassPtr klass = nullptr;
  std::atomic<TransferCommandCache*> cache{nullptr};
};

/// The record of a managed class, created on first use and kept for the process.
ScriptTransferCacheRecord* GetScriptTransferCacheRecord(ScriptingClassPtr klass);
/// The list of a kind from the record's cache, building and publishing the cache first when
/// needed; null for a null record or a kind the cache does not hold.
const TransferCommandList* GetCachedTransferCommands(ScriptTransferCacheRecord* record, uint16_t kind,
                                                     bool* depthReported = nullptr);

/// Fills further cache slots (kind and list) for a class.
using TransferCommandBuilder = void (*)(ScriptingClassPtr klass, TransferCommandCache& cache, bool* depthReported);
void RegisterTransferCommandBuilder(TransferCommandBuilder builder);
void UnregisterTransferCommandBuilder(TransferCommandBuilder builder);

// --- running -------------------------------------------------------------------------------------
/// Runs commands [begin, end) on one container; stops early when a command sets *stop.
void RunTransferCommandRange(const TransferCommand* begin, const TransferCommand* end, void* transfer, bool boxed,
                             void* data, ScriptingClassPtr klass, bool* stop);
/// Takes the next `count` commands of the frame's range (advancing its cursor past them).
void TakeNestedCommands(TransferCommandRunFrame& frame, int32_t count, const TransferCommand*& begin,
                        const TransferCommand*& end);

/// The object held by a class field, or a new default-constructed instance of the field's
/// class (stored into the field when `store`); null when none can be made.
ScriptingObjectPtr GetOrCreateFieldObject(const TransferCommandArguments& arguments,
                                          const TransferCommandRunFrame& frame, bool store);

/// The managed wrapper of the engine object with that instance id (InstanceIDToScriptingObject
/// with the transfer's options); null for 0 or when there is none.
ScriptingObjectPtr TransferInstanceIDToScriptingObject(int32_t instanceID, TransferOptions options);

/// The per-kind entry points: run the class's cached list (built on first use) on the
/// instance, or a list built for this call when there is no record.
void TransferScriptingObjectWrite(BinaryWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                  ScriptTransferCacheRecord* record);
/// Returns false when the stream was refused (a count beyond the bytes left): the object's
/// load stops there.
bool TransferScriptingObjectRead(BinaryReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                 ScriptTransferCacheRecord* record);
void TransferScriptingObjectGenerateTypeTree(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance,
                                             ScriptingClassPtr klass, ScriptTransferCacheRecord* record);
/// Data of the other byte order: the list is built for this call (not cached) and freed.
bool TransferScriptingObjectReadSwapped(SwappedBinaryReadTransfer& transfer, ScriptingObjectPtr instance,
                                        ScriptingClassPtr klass);
/// Data whose stored type tree differs from the class's current one.
void TransferScriptingObjectSafeRead(SafeReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                     ScriptTransferCacheRecord* record);
/// Every object reference of the serialized fields to the transfer's functor.
void TransferScriptingObjectRemapPPtrs(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance,
                                       ScriptingClassPtr klass, ScriptTransferCacheRecord* record);
