#include "Managed/Engine/Object.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"

namespace VeltoEngine {

ManagedString* StackTraceUtility::ExtractStackTrace() {
  return MakeManagedString(RuntimeApi::GetCurrentStackTrace(1));
}

ManagedString* StackTraceUtility::PostprocessStacktrace(ManagedString* stackTrace, bool strip) {
  const std::string text = RuntimeApi::StringToUTF8(stackTrace);
  const std::string folder = RuntimeApi::StringToUTF8(s_ProjectFolder);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (strip && line.rfind("VeltoEngine.StackTraceUtility:", 0) == 0) continue;
    if (!folder.empty())
      for (size_t at; (at = line.find(folder)) != std::string::npos;) line.erase(at, folder.size());
    out += line;
    out += '\n';
  }
  return MakeManagedString(out);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(ManagedObject* exception, ManagedString*& message,
                                                           ManagedString*& stackTrace) {
  if (!exception) RuntimeApi::RaiseArgumentNullException("exception");
  // An exception whose own message is null reports an empty message (not the default text).
  auto* root = ManagedCast<System::Exception>(exception);
  ManagedString* text = root && root->_message ? System::GetExceptionMessage(exception) : nullptr;
  message =
      text && text->m_Length
          ? MakeManagedString(std::string(exception->m_Class->m_Name) + ": " + RuntimeApi::StringToUTF8(text))
          : RuntimeApi::EmptyString();
  std::string trace;
  for (ManagedObject* e = exception; e;) {
    auto* typed = static_cast<System::Exception*>(e);
    if (e != exception) trace += "Rethrow as " + RuntimeApi::GetClassFullName(e->m_Class) + "\n";
    trace += RuntimeApi::StringToUTF8(typed->_stackTraceString);
    e = typed->_innerException;
  }
  stackTrace = MakeManagedString(trace);
}

Object* Object::FindObjectOfType(ManagedTypeObject* type) {
  ManagedArrayOf<Object*>* found = FindObjectsOfType(type);
  if (!found) RuntimeApi::RaiseNullReferenceException();
  return found->Length() > 0 ? (*found)[0] : nullptr;
}

void UnhandledExceptionHandler::RegisterUECatcher() {
  RuntimeApi::GetDomain()->add_UnhandledException(
      MakeDelegate<System::UnhandledExceptionEventHandler,
                   &UnhandledExceptionHandler::HandleUnhandledException>(nullptr));
}

void UnhandledExceptionHandler::HandleUnhandledException(ManagedObject*,
                                                         System::UnhandledExceptionEventArgs* args) {
  ManagedObject* exception = args ? args->m_Exception : nullptr;
  if (!exception) return;
  ErrorString("Unhandled Exception: " + RuntimeApi::StringToUTF8(ObjectToString(exception)));
}

}  // namespace VeltoEngine

// --- internal calls of VeltoEngine.Object -------------------------------------------------------

namespace {

using ManagedEngineObject = VeltoEngine::Object;

ManagedEngineObject* WrapperOf(::Object* object) { return static_cast<ManagedEngineObject*>(ScriptingWrapperOf(object)); }

ManagedEngineObject* Object_CUSTOM_Internal_CloneSingle(ManagedEngineObject* data) {
  return WrapperOf(CloneObject(*NativeObjectFromScripting(data)));
}
ManagedEngineObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ManagedEngineObject* data,
                                                                            VeltoEngine::Vector3& position,
                                                                            VeltoEngine::Quaternion& rotation) {
  ::Object& source = *NativeObjectFromScripting(data);
  return WrapperOf(CloneObjectAtAndFinish(source, Vector3f(position.x, position.y, position.z),
                                          Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w)));
}
void Object_CUSTOM_Destroy(ManagedEngineObject* object, float delay) {
  DestroyFromScripting(object ? ScriptingObject::GetInstanceID(object) : 0, delay);
}
void Object_CUSTOM_DestroyImmediate(ManagedEngineObject* object, bool allowDestroyingAssets) {
  DestroyImmediateFromScripting(OptionalNativeObject(object), allowDestroyingAssets);
}
ManagedArray* Object_CUSTOM_FindObjectsOfType(ManagedTypeObject* type) {
  return FindObjectsOfTypeFromScripting(reinterpret_cast<ScriptingTypeObjectPtr>(type), kFindObjectsInScene);
}
ManagedArray* Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ManagedTypeObject* type) {
  return FindObjectsOfTypeFromScripting(reinterpret_cast<ScriptingTypeObjectPtr>(type), kFindObjectsIncludingAssets);
}
ManagedString* Object_Get_Custom_PropName(ManagedEngineObject* self) {
  return CreateScriptingString(NativeObjectFromScripting(self)->GetName());
}
void Object_Set_Custom_PropName(ManagedEngineObject* self, ManagedString* name) {
  ::Object& object = *NativeObjectFromScripting(self);
  object.SetName(ScriptingStringToUTF8(name).c_str());
}
void Object_CUSTOM_DontDestroyOnLoad(ManagedEngineObject* target) {
  if (::Object* object = OptionalNativeObject(target)) GetRuntimeSceneManager().DontDestroyOnLoad(*object);
}
int32_t Object_Get_Custom_PropHideFlags(ManagedEngineObject* self) {
  return int32_t(NativeObjectFromScripting(self)->GetHideFlags());
}
void Object_Set_Custom_PropHideFlags(ManagedEngineObject* self, int32_t flags) {
  NativeObjectFromScripting(self)->SetHideFlags(uint32_t(flags));
}
ManagedString* Object_CUSTOM_ToString(ManagedEngineObject* object) {
  const CoreString text = DescribeObjectForScript(OptionalNativeObject(object));
  return CreateScriptingStringFromUTF8(text.c_str(), text.size());
}
bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID) {
  if (instanceID == 0) return false;
  ObjectRegistryLock lock;
  return IsInstanceIDAvailable(instanceID);
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Object::Internal_CloneSingle", Object_CUSTOM_Internal_CloneSingle);
VELTO_INTERNAL_CALL("VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                    Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle);
VELTO_INTERNAL_CALL("VeltoEngine.Object::Destroy", Object_CUSTOM_Destroy);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DestroyImmediate", Object_CUSTOM_DestroyImmediate);
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindObjectsOfType", Object_CUSTOM_FindObjectsOfType);
VELTO_INTERNAL_CALL("VeltoEngine.Object::get_name", Object_Get_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.Object::set_name", Object_Set_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DontDestroyOnLoad", Object_CUSTOM_DontDestroyOnLoad);
VELTO_INTERNAL_CALL("VeltoEngine.Object::get_hideFlags", Object_Get_Custom_PropHideFlags);
VELTO_INTERNAL_CALL("VeltoEngine.Object::set_hideFlags", Object_Set_Custom_PropHideFlags);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DestroyObject", Object_CUSTOM_Destroy);
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindSceneObjectsOfType", Object_CUSTOM_FindObjectsOfType);
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindObjectsOfTypeIncludingAssets", Object_CUSTOM_FindObjectsOfTypeIncludingAssets);
VELTO_INTERNAL_CALL("VeltoEngine.Object::ToString", Object_CUSTOM_ToString);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DoesObjectWithInstanceIDExist", Object_CUSTOM_DoesObjectWithInstanceIDExist);
