#pragma once
// JSON reading and writing of managed objects: the internal call behind
// VeltoEngine.JsonUtility::FromJson, its native forms, the writer's entry (no managed entry
// is registered for it) and the JSON module's registration with the engine.

#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

class JsonReadTransfer;
class JsonWriteTransfer;
struct ICallString;
struct ScriptTransferCacheRecord;

/// "VeltoEngine.JsonUtility::FromJson": null for a null or empty text; raises
/// ArgumentNullException for a null type, ArgumentException for abstract classes, interfaces
/// and engine objects, for parse errors and for texts that are not an object.
ScriptingObjectPtr JsonUtility_FromJson(ICallString json, ScriptingTypeObjectPtr type);
/// Reads the text into `target` (its fields are overwritten), or into a new object of the
/// class when there is no target; raises ArgumentException with the reason when refused.
ScriptingObjectPtr FromJsonInternal(ICallString json, ScriptingObjectPtr target, ScriptingClassPtr klass);

/// The native forms over a writable zero-terminated text (parsed in place): null or false
/// with the reason in `error`.
ScriptingObjectPtr JsonFromJsonNewObject(char* text, ScriptingClassPtr klass, std::string& error);
bool JsonFromJsonOverwrite(char* text, ScriptingObjectPtr target, std::string& error);

/// Runs the class's JSON read list (from the record's cache, else built for this call).
void TransferScriptingObjectJsonRead(JsonReadTransfer& reader, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                     ScriptTransferCacheRecord* record);
void TransferScriptingObjectJsonWrite(JsonWriteTransfer& writer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                      ScriptTransferCacheRecord* record);
/// The object's serialized fields as JSON text (indented when `pretty`); "{}" for null.
std::string JsonToJson(ScriptingObjectPtr object, bool pretty);

/// Adds the module's hooks to the engine's module lists: at engine initialisation the JSON
/// read and write builders join the script cache's builders; at clean-up they leave it.
void RegisterJsonSerializationModule();
