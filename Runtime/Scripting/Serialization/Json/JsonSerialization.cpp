/*
 * Turns JSON text into managed objects and back by running a class's transfer commands against a
 * JSON reader or writer. A read passes from the managed entry, which checks text and type, to a
 * native form that parses the text in place, checks the root and then fills the object. Commands
 * come from the script cache when it holds a list of the right kind, else they are built for the
 * call. Failures travel up as text in an error string, and the managed exception is raised after
 * the reader and the text buffer are gone.
 */
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"

#include <string>

#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/Json/JsonTransfers.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace {

/// A reader over the text positioned on its root object, or null with the reason.
JsonReadTransfer* CreateJsonReadTransfer(char* text, std::string& error) {
  // Parsing in place leaves the document's strings pointing into the text, so the text must
  // outlive the reader. The caller owns the returned reader and deletes it.
  auto* reader = new JsonReadTransfer(text, kTransferInMemoryCopy, kMemDefault, true);
  // Tested before the root's kind because RootIsObject is also false after a failed parse, which
  // would hide the real reason.
  if (int code = reader->GetParseError()) {
    error = FormatString("JSON parse error: %s", JsonParseErrorText(code));
    delete reader;
    return nullptr;
  }
  if (!reader->RootIsObject()) {
    error = "JSON must represent an object type.";
    delete reader;
    return nullptr;
  }
  return reader;
}

template <class TransferT>
void RunJsonList(TransferT& transfer, uint16_t kind, ScriptingObjectPtr object, ScriptingClassPtr klass,
                 ScriptTransferCacheRecord* record) {
  bool stop = false;
  if (const TransferCommandList* list = GetCachedTransferCommands(record, kind)) {
    RunTransferCommandRange(list->commands.begin(), list->commands.end(), &transfer, true, object, klass, &stop);
    return;
  }
  // Without a cached list or a class there is nothing to build from, so the object or the written
  // tree stays as it was.
  if (!klass) return;
  TransferCommandList temporary;
  TransferCommandBuildContext context{klass, klass, &GetCoreScriptingClasses(), 0, kind};
  BuildTransferCommands(context, temporary, false);
  RunTransferCommandRange(temporary.commands.begin(), temporary.commands.end(), &transfer, true, object, klass, &stop);
}

/// The script cache's extra builders: one slot of their kind per class.
void BuildJsonCommands(uint16_t kind, ScriptingClassPtr klass, TransferCommandCache& cache, bool* depthReported) {
  // A full cache is no error: the class just gets no slot of this kind.
  if (cache.count >= TransferCommandCache::kSlotCount) return;
  TransferCommandCache::Slot& slot = cache.slots[cache.count++];
  slot.kind = kind;
  TransferCommandBuildContext context{klass, klass, &GetCoreScriptingClasses(), 0, kind};
  BuildTransferCommands(context, slot.list, false);
  // The flag is raised but never cleared here, so a report made by an earlier builder survives.
  if (slot.list.depthReported && depthReported) *depthReported = true;
}
// Builders are registered without a kind argument, so each kind needs a function of its own, whose
// address also serves to unregister it.
void BuildJsonReadCommands(ScriptingClassPtr klass, TransferCommandCache& cache, bool* depthReported) {
  BuildJsonCommands(kTransferCommandsJsonRead, klass, cache, depthReported);
}
void BuildJsonWriteCommands(ScriptingClassPtr klass, TransferCommandCache& cache, bool* depthReported) {
  BuildJsonCommands(kTransferCommandsJsonWrite, klass, cache, depthReported);
}

void AddJsonBuilders() {
  RegisterTransferCommandBuilder(&BuildJsonReadCommands);
  RegisterTransferCommandBuilder(&BuildJsonWriteCommands);
}
void RemoveJsonBuilders() {
  UnregisterTransferCommandBuilder(&BuildJsonReadCommands);
  UnregisterTransferCommandBuilder(&BuildJsonWriteCommands);
}
void NoJsonReservedWork() {}

}  // namespace

ScriptingObjectPtr JsonFromJsonNewObject(char* text, ScriptingClassPtr klass, std::string& error) {
  JsonReadTransfer* reader = CreateJsonReadTransfer(text, error);
  if (!reader) return nullptr;
  // A failed allocation returns null with the error left empty, so FromJsonInternal then raises
  // nothing.
  ScriptingObjectPtr object = ScriptingObject::New(klass);
  if (object) {
    // Runs before the read because members missing from the text are not written: with a
    // constructor setting a=5 and b=7, {"a":1} leaves a=1 and b=7.
    ScriptingObject::RunDefaultConstructor(object);
    TransferScriptingObjectJsonRead(*reader, object, klass, nullptr);
  }
  delete reader;
  return object;
}

// The target's own class picks the commands. A refused text leaves the target untouched, since
// parsing ends before the first field is written.
bool JsonFromJsonOverwrite(char* text, ScriptingObjectPtr target, std::string& error) {
  ScriptingClassPtr klass = ScriptingObject::GetClass(target);
  JsonReadTransfer* reader = CreateJsonReadTransfer(text, error);
  if (!reader) return false;
  TransferScriptingObjectJsonRead(*reader, target, klass, nullptr);
  delete reader;
  return true;
}

ScriptingObjectPtr FromJsonInternal(ICallString json, ScriptingObjectPtr target, ScriptingClassPtr klass) {
  std::string error;
  ScriptingObjectPtr result = target;
  {
    // Owns the bytes parsed in place; both native forms delete their reader before this buffer
    // goes.
    std::string text = json.ToUTF8();
    if (target)
      JsonFromJsonOverwrite(text.data(), target, error);
    else
      result = JsonFromJsonNewObject(text.data(), klass, error);
  }
  // The raise does not return: everything the read held is released by now.
  if (!error.empty()) RaiseArgumentException("%s", error.c_str());
  return result;
}

ScriptingObjectPtr JsonUtility_FromJson(ICallString json, ScriptingTypeObjectPtr type) {
  // Comes before the type check, so an empty text with a null type gives null instead of raising.
  if (json.IsNull() || json.GetLength() == 0) return nullptr;
  if (!type) RaiseArgumentNullException("type");
  ScriptingClassPtr klass = ScriptingTypeObject::GetClass(type);
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  if (!klass || (ScriptingClass::GetFlags(klass) & 0x80u) || ScriptingClass::IsInterface(klass) ||
      (core.object && ScriptingClass::HasParent(klass, core.object)))
    RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                           klass ? ScriptingClass::GetName(klass) : "");
  return FromJsonInternal(json, nullptr, klass);
}

void TransferScriptingObjectJsonRead(JsonReadTransfer& reader, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                     ScriptTransferCacheRecord* record) {
  RunJsonList(reader, kTransferCommandsJsonRead, object, klass, record);
}

void TransferScriptingObjectJsonWrite(JsonWriteTransfer& writer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                      ScriptTransferCacheRecord* record) {
  RunJsonList(writer, kTransferCommandsJsonWrite, object, klass, record);
}

std::string JsonToJson(ScriptingObjectPtr object, bool pretty) {
  JsonWriteTransfer writer(0);
  // The writer's root starts as an empty object, so skipping the transfer still leaves valid JSON.
  if (object) TransferScriptingObjectJsonWrite(writer, object, ScriptingObject::GetClass(object), nullptr);
  return writer.ToText(pretty);
}

void RegisterJsonSerializationModule() {
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  // Registration just stores the hooks; the builders join the script cache when the initialize
  // list runs.
  lists.reserved.Register(&NoJsonReservedWork);
  lists.initialize.Register(&AddJsonBuilders);
  lists.cleanup.Register(&RemoveJsonBuilders);
}
