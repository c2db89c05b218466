/*
 * Builds, caches and runs the flat command lists that move a managed object's fields through a
 * transfer. BuildTransferCommands walks a class from its bases down, keeps the fields
 * IsFieldSerializable accepts and lets the kind's append function add commands for them. The entry
 * points at the end go through RunCachedOrTemporary, which takes the list from the class's record
 * or builds one for the call and hands it to RunTransferCommandRange. Published caches are read
 * without a lock, while the record table and the registered builders have a mutex each. A builder
 * has to be registered before a class's first transfer, because a published cache is not extended
 * later.
 */
#include "Runtime/Scripting/Serialization/TransferCommands.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/ManagedFieldCommands.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Depth 0 is the script's own class, so fields that nest further are accepted at depths 0 to 7 and
// refused at 8.
constexpr int32_t kSerializationDepthLimit = 8;

// An attribute class that is null counts as not present.
bool HasAttributeSafe(ScriptingFieldPtr field, ScriptingClassPtr attribute) {
  return attribute && ScriptingField::HasAttribute(field, attribute);
}

// Looked up once. A null result is kept as well, and the delegate test in IsFieldSerializable is
// then skipped.
ScriptingClassPtr MulticastDelegateClass() {
  static ScriptingClassPtr s_Class = FindScriptingClass("mscorlib.dll", "System", "MulticastDelegate");
  return s_Class;
}

// A class Item in namespace Game gives "Game::Item"; without a namespace it is just "Item".
std::string QualifiedClassName(ScriptingClassPtr klass) {
  const char* nameSpace = ScriptingClass::GetNamespace(klass);
  if (!nameSpace || !nameSpace[0]) return ScriptingClass::GetName(klass);
  return FormatString("%s::%s", nameSpace, ScriptingClass::GetName(klass));
}

// --- serialization callbacks ---------------------------------------------------------------------

void InvokeCallbackOnContainer(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  // A raw struct has no object to call the method on.
  if (!frame.boxed || !frame.data) return;
  // Boxed data starts at the object header, so the data pointer is the object itself.
  ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(frame.data);
  // The list stores the method found on the class it was built for; the instance may override it,
  // so the override is resolved for each call.
  ScriptingMethodPtr method = ScriptingObject::GetVirtualMethod(object, arguments.method);
  if (!method) method = arguments.method;
  ScriptingInvocationNoArgs invocation;
  invocation.InitWithMethod(method);
  invocation.targetObject = object;
  // An exception in the script's callback does not set the stop flag, so the remaining commands
  // still run.
  invocation.InvokeDiscardException();
}

// Stands in the list where a kind must not call the script, so the running loop needs no test for
// an absent function.
void SkipCallback(const TransferCommandArguments&, TransferCommandRunFrame&) {}

/// The remap kind's after-deserialize callback runs only when references were rewritten.
void InvokeCallbackAfterRemap(const TransferCommandArguments& arguments, TransferCommandRunFrame& frame) {
  // The cast holds because CallbackCommandFor picks this function for the remap kind alone, whose
  // lists must be run with a PPtrRemapTransfer.
  if (static_cast<PPtrRemapTransfer*>(frame.transfer)->IsWriteBack()) InvokeCallbackOnContainer(arguments, frame);
}

/// Which callback a kind runs: the write kind the before-serialize one, the reading kinds the
/// after-deserialize one, the type tree none.
TransferCommandFunction CallbackCommandFor(uint16_t kind, bool afterDeserialize) {
  // The mask drops the references-only bit: the remap kind 0x107 is matched as 7, which is why its
  // case label is masked too.
  switch (kind & 0xFF) {
    case kTransferCommandsWrite:
    case kTransferCommandsJsonWrite: return afterDeserialize ? &SkipCallback : &InvokeCallbackOnContainer;
    case kTransferCommandsRead:
    case kTransferCommandsReadSwapped:
    case kTransferCommandsSafeRead:
    case kTransferCommandsJsonRead: return afterDeserialize ? &InvokeCallbackOnContainer : &SkipCallback;
    case kTransferCommandsRemapPPtrs & 0xFF:
      return afterDeserialize ? &InvokeCallbackAfterRemap : &InvokeCallbackOnContainer;
    default: return &SkipCallback;
  }
}

// Adds nothing when the interface class is unknown, the class does not implement it or the method
// is not found. Otherwise one command is added for every kind, if only a skipping one.
void AppendSerializationCallback(const TransferCommandBuildContext& context, TransferCommandList& list,
                                 bool afterDeserialize) {
  const CoreScriptingClasses& core = *context.coreClasses;
  if (!core.iSerializationCallbackReceiver ||
      !ScriptingClass::IsSubclassOf(context.klass, core.iSerializationCallbackReceiver))
    return;
  const char* name = afterDeserialize ? "OnAfterDeserialize" : "OnBeforeSerialize";
  ScriptingMethodPtr method = ScriptingClass::FindMethodInHierarchy(context.klass, name, 0);
  if (!method) return;
  TransferCommand command;
  command.function = CallbackCommandFor(context.kind, afterDeserialize);
  // The name is a string literal, so a cached command can keep the pointer for good.
  command.arguments.name = name;
  command.arguments.method = method;
  command.arguments.beforeSerializeMarker = afterDeserialize ? 0 : 1;
  command.arguments.afterDeserializeMarker = afterDeserialize ? 1 : 0;
  list.commands.push_back(command);
}

// Compares the whole kind, bit 8 included, unlike CallbackCommandFor.
void AppendFieldCommandOfKind(FieldTransferInfo& info, TransferCommandList& list,
                              const TransferCommandBuildContext& context) {
  switch (context.kind) {
    case kTransferCommandsWrite: AppendFieldTransferCommand(info, list, context); break;
    case kTransferCommandsRead: AppendFieldTransferCommandRead(info, list, context); break;
    case kTransferCommandsTypeTree: AppendFieldTransferCommandTypeTree(info, list, context); break;
    case kTransferCommandsReadSwapped: AppendFieldTransferCommandReadSwapped(info, list, context); break;
    case kTransferCommandsSafeRead: AppendFieldTransferCommandSafeRead(info, list, context); break;
    case kTransferCommandsRemapPPtrs: AppendFieldTransferCommandRemapPPtrs(info, list, context); break;
    case kTransferCommandsJsonRead: AppendFieldTransferCommandJsonRead(info, list, context); break;
    case kTransferCommandsJsonWrite: AppendFieldTransferCommandJsonWrite(info, list, context); break;
    default: break;  // kinds without field commands in this build
  }
}

// --- the cache -----------------------------------------------------------------------------------

std::mutex& BuilderLock() {
  // A function-local static is constructed on first use, so registration during static
  // initialization finds it ready.
  static std::mutex s_Lock;
  return s_Lock;
}
// Touch the vector only while holding BuilderLock.
std::vector<TransferCommandBuilder>& Builders() {
  static std::vector<TransferCommandBuilder> s_Builders;
  return s_Builders;
}

// The swapped read is not kept: data of the other byte order is rare, so its list is built
// for each object read.
constexpr uint16_t kCachedKinds[] = {kTransferCommandsRead, kTransferCommandsWrite, kTransferCommandsTypeTree,
                                     kTransferCommandsRemapPPtrs, kTransferCommandsSafeRead};

// Fills five of the nine slots with the built-in kinds and leaves four to registered builders. The
// caller owns the result until it is published.
TransferCommandCache* BuildTransferCommandCache(ScriptingClassPtr klass, bool* depthReported) {
  TransferCommandCache* cache = new TransferCommandCache();
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  bool reported = false;
  for (uint16_t kind : kCachedKinds) {
    TransferCommandBuildContext context{klass, klass, &core, 0, kind};
    TransferCommandCache::Slot& slot = cache->slots[cache->count++];
    slot.kind = kind;
    BuildTransferCommands(context, slot.list, false);
    reported |= slot.list.depthReported;
  }
  // Builders run on a copy, outside the lock, so one that registers or unregisters a builder does
  // not deadlock.
  std::vector<TransferCommandBuilder> builders;
  {
    std::lock_guard<std::mutex> lock(BuilderLock());
    builders = Builders();
  }
  // Sorting by address makes the slot order independent of the registration order, which matters
  // when the slots run out.
  std::sort(builders.begin(), builders.end(),
            [](TransferCommandBuilder a, TransferCommandBuilder b) { return uintptr_t(a) < uintptr_t(b); });
  for (TransferCommandBuilder builder : builders) {
    // This promises a builder one free slot; a builder that fills more has to check the count
    // itself.
    if (cache->count >= TransferCommandCache::kSlotCount) break;
    bool builderReported = false;
    builder(klass, *cache, &builderReported);
    reported |= builderReported;
  }
  if (depthReported) *depthReported = reported;
  return cache;
}

// The map holds pointers, so a record keeps its address when the table rehashes.
struct RecordTable {
  std::mutex lock;
  std::unordered_map<ScriptingClassPtr, ScriptTransferCacheRecord*> records;
};
RecordTable& Records() {
  static RecordTable* s_Table = new RecordTable();  // lives for the process, like class records
  return *s_Table;
}

// The transfer is passed on as a void pointer, so TransferT must be the type the kind's commands
// cast to. With a record the list comes from the record's class, not from klass, so both have to
// name the same class. Returns false only when a command stopped the run.
template <class TransferT>
bool RunCachedOrTemporary(TransferT& transfer, uint16_t kind, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                          ScriptTransferCacheRecord* record) {
  bool stop = false;
  if (const TransferCommandList* list = GetCachedTransferCommands(record, kind)) {
    RunTransferCommandRange(list->commands.begin(), list->commands.end(), &transfer, true, instance, klass, &stop);
    return !stop;
  }
  // Reached without a record or when the cache lacks the kind. Without a class there is nothing to
  // walk, which counts as success.
  if (!klass) return true;
  TransferCommandList temporary;
  TransferCommandBuildContext context{klass, klass, &GetCoreScriptingClasses(), 0, kind};
  BuildTransferCommands(context, temporary, false);
  RunTransferCommandRange(temporary.commands.begin(), temporary.commands.end(), &transfer, true, instance, klass,
                          &stop);
  return !stop;
}

}  // namespace

// --- building ------------------------------------------------------------------------------------

bool IsSerializableCustomClass(ScriptingClassPtr klass) {
  if (!klass) return false;
  if (!(ScriptingClass::GetFlags(klass) & 0x2000u)) return false;
  // Null fields are filled with new instances, which an abstract class or an open generic could
  // not provide.
  if (ScriptingClass::IsAbstract(klass) || ScriptingClass::IsGeneric(klass)) return false;
  ScriptingImagePtr image = ScriptingClass::GetImage(klass);
  // Core library classes are refused first; the image must then be one of the listed assembly
  // images, compared by pointer.
  if (!image || image == GetScriptingCorlibImage()) return false;
  for (int i = 0, n = GetScriptingAssemblyImageCount(); i < n; ++i)
    if (GetScriptingAssemblyImage(i) == image) return true;
  return false;
}

// The tests run in a fixed order and the first that decides wins. Besides the answer, it sets the
// record's meta flags and may set the list's depthReported.
bool IsFieldSerializable(TransferCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                         FieldTransferInfo& info, const CoreScriptingClasses& core) {
  info.metaFlags = kMetaManagedField;
  // One of the three bits is enough to refuse the field: they cover the static, read-only and
  // not-serialized cases.
  if (info.attributeFlags & 0xB0u) return false;
  if (info.kind == 18) {
    ScriptingClassPtr valueClass = info.fieldClass;
    // An array is judged by its element class, so an array of delegates is refused like a single
    // delegate.
    if (ScriptingClassPtr element = ScriptingClass::GetArrayElementType(valueClass)) valueClass = element;
    ScriptingClassPtr delegateClass = MulticastDelegateClass();
    if (delegateClass && valueClass && ScriptingClass::IsSubclassOf(valueClass, delegateClass)) return false;
    ScriptingClassPtr declaring = ScriptingField::GetParentClass(info.field);
    // A class Node with a field of type Node would nest without end, so the field is refused
    // unless Node derives from core.object. Two classes that hold each other pass this test and
    // are ended by the depth limit.
    if (info.fieldClass == declaring && !(core.object && ScriptingClass::IsSubclassOf(declaring, core.object)))
      return false;
  }
  bool sequence = info.fieldClass && IsArrayOrGenericList(info.fieldClass);
  // At depth 8 an int field is still kept, but an int array is refused. The test precedes the
  // access test, so a private field can trigger the report too.
  if (depth >= kSerializationDepthLimit && (info.kind == 18 || sequence)) {
    // One message per list is enough; later fields at the limit are dropped silently.
    if (list.depthReported) return false;
    std::string message = FormatString(
        "Serialization depth limit exceeded at '%s'. There may be an object composition cycle in one or more of "
        "your serialized classes.",
        QualifiedClassName(walkedClass).c_str());
    // The script's instance id belongs to the script cache of the scripting host; none yet.
    ErrorStringObject(message, 0);
    list.depthReported = true;
    return false;
  }
  if (std::strchr(info.name, '.')) return false;
  if (IsPublicFieldAccess(int32_t(info.attributeFlags))) return true;
  // The attribute is asked of the class being walked, so during a base walk the base is judged and
  // not the script's class.
  if (core.serializePrivateVariables && ScriptingClass::HasAttribute(walkedClass, core.serializePrivateVariables))
    return true;
  return HasAttributeSafe(info.field, core.serializeField);
}

// Fills the record before asking, since the rule reads its kind, class, flags and name. The meta
// flags are cleared here and set by the rule.
bool MakeFieldTransferInfo(FieldTransferInfo& info, ScriptingFieldPtr field, const TransferCommandBuildContext& context,
                           TransferCommandList& list) {
  info.field = field;
  info.type = ScriptingField::GetType(field);
  info.fieldClass = ScriptingType::GetClass(info.type);
  info.kind = uint32_t(ScriptingType::GetKind(info.type));
  info.attributeFlags = uint32_t(ScriptingField::GetAttributeFlags(field));
  info.name = ScriptingField::GetName(field);
  info.kindCode = context.kind;
  info.metaFlags = 0;
  info.depth = context.depth;
  info.coreClasses = context.coreClasses;
  info.walkedClass = context.klass;
  return IsFieldSerializable(list, context.klass, context.depth, info, *context.coreClasses);
}

void BuildTransferCommands(const TransferCommandBuildContext& context, TransferCommandList& list, bool baseWalk) {
  if (!baseWalk) AppendSerializationCallback(context, list, false);
  const CoreScriptingClasses& core = *context.coreClasses;
  ScriptingClassPtr parent = ScriptingClass::GetParent(context.klass);
  // Stops below the engine's base classes and below the root class, which has no parent. For Enemy
  // deriving from Actor deriving from gameBehaviour, Actor's fields come first, then Enemy's.
  if (parent && parent != core.gameBehaviour && parent != core.scriptableObject && parent != core.object &&
      ScriptingClass::GetParent(parent)) {
    // The copy keeps the depth, so inheritance does not use up the nesting limit.
    TransferCommandBuildContext baseContext = context;
    baseContext.klass = parent;
    BuildTransferCommands(baseContext, list, true);
  }
  ScriptingFieldList fields;
  ScriptingClass::GetFields(context.klass, fields);
  for (ScriptingFieldPtr field : fields.fields) {
    // The record ends with the iteration, so an append function must copy what its command needs.
    FieldTransferInfo info;
    if (MakeFieldTransferInfo(info, field, context, list)) AppendFieldCommandOfKind(info, list, context);
  }
  fields.Destroy();
  if (!baseWalk) AppendSerializationCallback(context, list, true);
}

// The nested class is built as a full walk, so its own serialization callbacks are part of its
// range. Without carryDepthFlag a depth report stays in the nested list, and the outer list can
// report again.
void BuildNestedTransferCommands(const TransferCommandBuildContext& outer, ScriptingClassPtr nestedClass,
                                 TransferCommandList& outerList, TransferCommandList& nested, bool carryDepthFlag) {
  TransferCommandBuildContext context = outer;
  context.klass = nestedClass;
  context.depth = outer.depth + 1;
  nested.depthReported = carryDepthFlag && outerList.depthReported;
  BuildTransferCommands(context, nested, false);
  if (carryDepthFlag && nested.depthReported) outerList.depthReported = true;
}

// The count covers deeper levels too: a nested list of x, B, b1, b2 gives 4, while B keeps its own
// 2. Counts are relative to the command's position, so copied ranges stay valid at any index. The
// two lists must be different objects.
void AppendCommandWithNested(TransferCommandList& list, TransferCommand command, const TransferCommandList& nested) {
  command.arguments.nestedCount = int32_t(nested.commands.size());
  list.commands.push_back(command);
  for (const TransferCommand& inner : nested.commands) list.commands.push_back(inner);
}

// --- caching -------------------------------------------------------------------------------------

ScriptTransferCacheRecord* GetScriptTransferCacheRecord(ScriptingClassPtr klass) {
  if (!klass) return nullptr;
  RecordTable& table = Records();
  std::lock_guard<std::mutex> lock(table.lock);
  // The reference points into the map and is valid only under the lock; a new class gets a null
  // entry that is filled below.
  ScriptTransferCacheRecord*& record = table.records[klass];
  if (!record) {
    record = new ScriptTransferCacheRecord();
    record->klass = klass;
  }
  return record;
}

const TransferCommandList* GetCachedTransferCommands(ScriptTransferCacheRecord* record, uint16_t kind,
                                                     bool* depthReported) {
  if (!record) return nullptr;
  // Acquire pairs with the release of the exchange below, so a thread that sees the pointer also
  // sees the finished lists.
  TransferCommandCache* cache = record->cache.load(std::memory_order_acquire);
  if (!cache) {
    bool reported = false;
    // Built without a lock, so two threads may build the same class at once; only one result is
    // published.
    TransferCommandCache* built = BuildTransferCommandCache(record->klass, &reported);
    TransferCommandCache* expected = nullptr;
    if (record->cache.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
      cache = built;
      // Written only by the call that publishes; in other cases the caller's value stays as it
      // was.
      if (depthReported) *depthReported = reported;
    } else {
      delete built;  // another thread published first
      // The failed exchange has put the published pointer into expected.
      cache = expected;
    }
  }
  // The first slot of a kind wins, so a builder's slot cannot replace a built-in one. The list's
  // address stays valid because a published cache is not replaced.
  for (int i = 0; i < cache->count; ++i)
    if (cache->slots[i].kind == kind) return &cache->slots[i].list;
  return nullptr;
}

// Registering the same builder twice has no further effect.
void RegisterTransferCommandBuilder(TransferCommandBuilder builder) {
  std::lock_guard<std::mutex> lock(BuilderLock());
  if (std::find(Builders().begin(), Builders().end(), builder) == Builders().end()) Builders().push_back(builder);
}

// Caches built earlier keep the slots this builder filled.
void UnregisterTransferCommandBuilder(TransferCommandBuilder builder) {
  std::lock_guard<std::mutex> lock(BuilderLock());
  Builders().erase(std::remove(Builders().begin(), Builders().end(), builder), Builders().end());
}

// --- running -------------------------------------------------------------------------------------

void RunTransferCommandRange(const TransferCommand* begin, const TransferCommand* end, void* transfer, bool boxed,
                             void* data, ScriptingClassPtr klass, bool* stop) {
  TransferCommandCursor cursor{begin, end};
  TransferCommandRunFrame frame;
  frame.boxed = boxed;
  frame.data = static_cast<uint8_t*>(data);
  frame.klass = klass;
  frame.cursor = &cursor;
  frame.transfer = transfer;
  frame.stop = stop;
  // The stop pointer is read before each command, so it must not be null, and a flag already set
  // runs nothing.
  while (cursor.next < cursor.end && !*stop) {
    // The cursor moves on before the call, so a command finds it at the first of its nested
    // commands.
    const TransferCommand& command = *cursor.next++;
    command.function(command.arguments, frame);
  }
}

void TakeNestedCommands(TransferCommandRunFrame& frame, int32_t count, const TransferCommand*& begin,
                        const TransferCommand*& end) {
  begin = frame.cursor->next;
  // A count beyond the range is cut: 4 wanted with 3 left takes 3.
  end = begin + std::min<ptrdiff_t>(count, frame.cursor->end - begin);
  // Without this step the outer loop would run the nested commands again, on the outer container
  // and with offsets meant for the nested one.
  frame.cursor->next = end;
}

ScriptingObjectPtr GetOrCreateFieldObject(const TransferCommandArguments& arguments,
                                          const TransferCommandRunFrame& frame, bool store) {
  uint8_t* address = ManagedFieldAddress(frame, arguments.offset);
  if (!address) return nullptr;
  ScriptingObjectPtr object = *reinterpret_cast<ScriptingObjectPtr*>(address);
  if (object) return object;
  object = ScriptingObject::New(arguments.fieldClass);
  if (!object) return nullptr;
  ScriptingObject::RunDefaultConstructor(object);
  // A write passes false: it gets default values to store while the script's field stays null.
  if (store) *reinterpret_cast<ScriptingObjectPtr*>(address) = object;
  return object;
}

ScriptingObjectPtr TransferInstanceIDToScriptingObject(int32_t instanceID, TransferOptions options) {
  return InstanceIDToScriptingObject(instanceID, options);
}

// OnBeforeSerialize runs as the first command, so the values written are those it left behind.
void TransferScriptingObjectWrite(BinaryWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                  ScriptTransferCacheRecord* record) {
  RunCachedOrTemporary(transfer, kTransferCommandsWrite, instance, klass, record);
}

bool TransferScriptingObjectRead(BinaryReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                 ScriptTransferCacheRecord* record) {
  return RunCachedOrTemporary(transfer, kTransferCommandsRead, instance, klass, record);
}

bool TransferScriptingObjectReadSwapped(SwappedBinaryReadTransfer& transfer, ScriptingObjectPtr instance,
                                        ScriptingClassPtr klass) {
  // The null record forces a list for this call. The kind is not among the cached ones, so a
  // record would only cause a cache to be built and searched in vain.
  return RunCachedOrTemporary(transfer, kTransferCommandsReadSwapped, instance, klass, nullptr);
}

void TransferScriptingObjectSafeRead(SafeReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                     ScriptTransferCacheRecord* record) {
  RunCachedOrTemporary(transfer, kTransferCommandsSafeRead, instance, klass, record);
}

void TransferScriptingObjectRemapPPtrs(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance,
                                       ScriptingClassPtr klass, ScriptTransferCacheRecord* record) {
  RunCachedOrTemporary(transfer, kTransferCommandsRemapPPtrs, instance, klass, record);
}

// The callback commands of this kind do nothing, so describing the fields does not call
// OnBeforeSerialize or OnAfterDeserialize.
void TransferScriptingObjectGenerateTypeTree(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance,
                                             ScriptingClassPtr klass, ScriptTransferCacheRecord* record) {
  RunCachedOrTemporary(transfer, kTransferCommandsTypeTree, instance, klass, record);
}
