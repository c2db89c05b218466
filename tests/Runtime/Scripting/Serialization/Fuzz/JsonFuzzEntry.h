#pragma once
// The FromJson fuzz entry, shared by the libFuzzer program and the test that replays its
// corpus: any bytes are read as JSON into a class with a field of every kind, first as a new
// object, then over an existing one. Refusals (managed exceptions) are expected; faults are not.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/Json/JsonSerialization.h"
#include "tests/Runtime/Scripting/Serialization/LayoutScripts.h"

namespace json_fuzz {

inline void FuzzFromJson(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ScriptingClassPtr klass = ClassOf<TestGame::JsonEveryField>();
  try {
    ICallString json{CreateScriptingString(text)};
    ScriptingObjectPtr object = JsonUtility_FromJson(json, ScriptingClass::GetTypeObject(klass));
    if (object) {
      std::string again = text;
      std::string error;
      JsonFromJsonOverwrite(again.data(), object, error);
      JsonToJson(object, true);
    }
  } catch (const ManagedException&) {
  }
}

}  // namespace json_fuzz
