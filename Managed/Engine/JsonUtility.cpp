// VeltoEngine.JsonUtility's internal call lives with the JSON transfers of the scripting host;
// referring to it here links it into every program that has the wrapper.
#include "Managed/Engine/JsonUtility.h"

#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"

namespace {
[[gnu::used]] const void* const s_FromJsonNative = reinterpret_cast<const void*>(&JsonUtility_FromJson);
}  // namespace
