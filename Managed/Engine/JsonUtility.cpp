// VeltoEngine.JsonUtility's internal call: its body lives with the JSON transfers of the
// scripting host, and is registered here, where the description's declared type checks it.
#include "Managed/Engine/JsonUtility.h"

#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"

namespace {
// The declared form: the type arrives as the managed type object the host's form names by
// its scripting alias.
ManagedObject* JsonUtility_CUSTOM_FromJson(ICallString json, ManagedTypeObject* type) {
  return JsonUtility_FromJson(json, reinterpret_cast<ScriptingTypeObjectPtr>(type));
}
}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.JsonUtility::FromJson", JsonUtility_CUSTOM_FromJson);
