// Bodies of the managed logger and the internal calls of VeltoEngine.Debug and DebugLogHandler.
#include "Managed/Engine/Debug.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// A null message is replaced by a fixed text, so ObjectToString is never called on null.
ManagedString* ScriptLogger::MessageText(ManagedObject* message) {
  return message ? ObjectToString(message) : MakeManagedString(kNullMessageText);
}

namespace {
// Element order is kept, so the first value becomes format argument 0.
ManagedArrayOf<ManagedObject*>* Arguments(std::initializer_list<ManagedObject*> values) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(values.size()));
  int32_t i = 0;
  for (ManagedObject* value : values) (*array)[size_t(i++)] = value;
  return array;
}
}  // namespace

void Debug::StaticCtor() { s_Logger = MakeDefaultLogger(); }

void ScriptLogger::LogWithType(LogType logType, ManagedObject* message) {
  LogWithTypeAndContext(logType, message, nullptr);
}

void ScriptLogger::LogWithTypeAndContext(LogType logType, ManagedObject* message, Object* context) {
  // Tested first, so a filtered message costs no text conversion and no allocation.
  if (!IsLogTypeAllowed(logType)) return;
  // The message travels as an argument and not as the format, so braces inside it, such as {0},
  // are not taken for placeholders.
  RuntimeApi::VirtualCall<&IScriptLogHandler::LogFormat>(
      logHandler, logType, context, MakeManagedString(kMessageFormat), Arguments({MessageText(message)}));
}

void ScriptLogger::LogTaggedWithType(LogType logType, ManagedString* tag, ManagedObject* message) {
  if (!IsLogTypeAllowed(logType)) return;
  // The tag is argument 0 and the message argument 1. A null tag is passed on as null, unlike a
  // null message.
  RuntimeApi::VirtualCall<&IScriptLogHandler::LogFormat>(logHandler, logType, nullptr, MakeManagedString(kTaggedFormat),
                                                         Arguments({tag, MessageText(message)}));
}

}  // namespace VeltoEngine

namespace {

// Every result contains 0x4000 plus one bit of its own, for example 0x4100 for type 0 and 0x24000
// for type 4. Type 1 and any unlisted value share the default.
int32_t LogModeOfType(int32_t type) {
  switch (type) {
    case 0: return 0x4100;
    case 2: return 0x4200;
    case 3: return 0x4400;
    case 4: return 0x24000;
    default: return 0x204000;
  }
}

void DebugLogHandler_CUSTOM_Internal_Log(int32_t type, ManagedString* message, ManagedObject* context) {
  // Held in a local so that the pointer from c_str stays valid for the whole call below.
  const std::string text = ScriptingStringToUTF8(message);
  EmitLogEntry(text.c_str(), 0, __FILE__, 37, LogModeOfType(type),
               context ? ScriptingObject::GetInstanceID(context) : 0, 0, 0);
}
void DebugLogHandler_CUSTOM_Internal_LogException(ManagedObject* exception, ManagedObject* context) {
  // Instance id 0 stands for no context, as in Internal_Log.
  LogManagedException(exception, context ? ScriptingObject::GetInstanceID(context) : 0);
}
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(VeltoEngine::Vector3&, VeltoEngine::Vector3&, VeltoEngine::Color&, float,
                                         bool) {}
bool Debug_Get_Custom_PropIsDebugBuild() {
  const BuildSettings* settings = FindBuildSettings();
  // Answers false while no build settings exist.
  return settings && settings->isDebugBuild;
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.DebugLogHandler::Internal_Log", DebugLogHandler_CUSTOM_Internal_Log);
VELTO_INTERNAL_CALL("VeltoEngine.DebugLogHandler::Internal_LogException", DebugLogHandler_CUSTOM_Internal_LogException);
VELTO_INTERNAL_CALL("VeltoEngine.Debug::INTERNAL_CALL_DrawLine", Debug_CUSTOM_INTERNAL_CALL_DrawLine);
VELTO_INTERNAL_CALL("VeltoEngine.Debug::get_isDebugBuild", Debug_Get_Custom_PropIsDebugBuild);
