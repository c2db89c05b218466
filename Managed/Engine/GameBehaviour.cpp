/*
 * Lets native code call managed methods by name, advance managed enumerators, and serve the
 * internal calls that scripts make on behaviours, coroutines and scriptable objects. A named call
 * first looks up the method, then fits the single optional argument to the parameter's numeric
 * kind, and finally invokes it and raises again whatever exception came back. Scriptable object
 * creation goes through the scripting object services, with the null and already-created cases
 * settled here. The registrations at the end tie full managed method names to native functions,
 * some defined here and the rest in GameBehaviourBindings.
 */
#include "Managed/Engine/GameBehaviour.h"

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Managed/Engine/Debug.h"
#include "Runtime/Scripting/GameBehaviourBindings.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace VeltoEngine {

// Runs on garbage collection of the managed object and goes through the ReleaseCoroutine call
// registered at the end.
void Coroutine::Finalize() { ReleaseCoroutine(); }

namespace {

/// A boxed number's value, as the widest integer and floating forms.
bool ReadNumber(ManagedObject* boxed, int64_t* integer, double* real) {
  // On any false return both outputs keep the values the caller gave them.
  if (!boxed) return false;
  ScriptingClassPtr klass = ScriptingObject::GetClass(boxed);
  // This test must come before Unbox, because a reference object such as a string has no boxed
  // value to point at.
  if (!ScriptingClass::IsValueType(klass)) return false;
  const void* value = ScriptingObject::Unbox(boxed);
  switch (ScriptingType::GetKind(ScriptingClass::GetType(klass))) {
#define VELTO_NUMBER(kind, type)                          \
  case kind:                                              \
    *integer = int64_t(*static_cast<const type*>(value)); \
    *real = double(*static_cast<const type*>(value));     \
    return true;
    VELTO_NUMBER(kManagedTypeI1, int8_t)
    VELTO_NUMBER(kManagedTypeU1, uint8_t)
    VELTO_NUMBER(kManagedTypeI2, int16_t)
    VELTO_NUMBER(kManagedTypeU2, uint16_t)
    VELTO_NUMBER(kManagedTypeChar, uint16_t)
    VELTO_NUMBER(kManagedTypeI4, int32_t)
    VELTO_NUMBER(kManagedTypeU4, uint32_t)
    VELTO_NUMBER(kManagedTypeI8, int64_t)
    VELTO_NUMBER(kManagedTypeU8, uint64_t)
    VELTO_NUMBER(kManagedTypeR4, float)
    VELTO_NUMBER(kManagedTypeR8, double)
#undef VELTO_NUMBER
    default: return false;
  }
}

/// Stores the number in the parameter's own numeric form; false for other kinds.
bool StoreNumber(int kind, int64_t integer, double real, uint8_t (&out)[8]) {
  // Narrow kinds fill only the first bytes of the slot, for example one of eight for I1, so the
  // rest is cleared first.
  std::memset(out, 0, sizeof out);
  switch (kind) {
#define VELTO_STORE(k, type, source) \
  case k: {                          \
    type v = type(source);           \
    std::memcpy(out, &v, sizeof v);  \
    return true;                     \
  }
    // Integer kinds take the integer form and floating kinds the real one. That keeps a 64-bit
    // value such as 9007199254740993 exact, which a trip through double would round. Narrowing
    // keeps the low bits, so 300 stored as U1 becomes 44.
    VELTO_STORE(kManagedTypeI1, int8_t, integer)
    VELTO_STORE(kManagedTypeU1, uint8_t, integer)
    VELTO_STORE(kManagedTypeI2, int16_t, integer)
    VELTO_STORE(kManagedTypeU2, uint16_t, integer)
    VELTO_STORE(kManagedTypeChar, uint16_t, integer)
    VELTO_STORE(kManagedTypeI4, int32_t, integer)
    VELTO_STORE(kManagedTypeU4, uint32_t, integer)
    VELTO_STORE(kManagedTypeI8, int64_t, integer)
    VELTO_STORE(kManagedTypeU8, uint64_t, integer)
    VELTO_STORE(kManagedTypeR4, float, real)
    VELTO_STORE(kManagedTypeR8, double, real)
#undef VELTO_STORE
    default: return false;
  }
}

}  // namespace

// Finds the method by name and argument count, converts the argument if both sides are numeric,
// and returns what the method returned. A boxed I4 of 7 sent to a method taking an R4 arrives as
// 7.0f.
ManagedObject* SetupCoroutine::InvokeMember(ManagedObject* target, ManagedString* name, ManagedObject* argument) {
  const std::string methodName = ScriptingStringToUTF8(name);
  // A null target leaves the class empty, so the lookup yields no method and the caller gets
  // MissingMethodException rather than a null dereference.
  ScriptingClassPtr klass = target ? ScriptingObject::GetClass(target) : nullptr;
  // Without a value no argument array is passed: the parameterless method is called.
  const int parameterCount = argument ? 1 : 0;
  // Only the name and the count take part in the lookup, not the argument's type, which is why the
  // parameter's kind has to be examined afterwards.
  ScriptingMethodPtr method =
      klass ? ScriptingClass::FindMethod(klass, methodName.c_str(), parameterCount) : ScriptingMethodPtr{};
  if (!method)
    RaiseScriptingException("System", "MissingMethodException", "Method '%s' not found.", methodName.c_str());
  ScriptingInvocation invocation(method);
  invocation.targetObject = target;
  // The exception comes back through Invoke's out parameter and is raised again in this method, so
  // the invocation itself does not log it.
  invocation.logException = false;
  if (!argument) {
    ScriptingExceptionPtr exception = nullptr;
    ManagedObject* result = invocation.Invoke(&exception);
    if (exception) RuntimeApi::RaiseException(exception);
    return result;
  }
  // Index 0 exists here, since the method was looked up with exactly one parameter.
  const int kind = ScriptingType::GetKind(ScriptingMethod::GetParameterType(method, 0));
  int64_t integer = 0;
  double real = 0.0;
  // Kept at function scope because the invocation receives a pointer to it, which must stay valid
  // until Invoke has run.
  uint8_t number[8];
  // Both halves must succeed. A boxed number sent to a string parameter is read but not stored, so
  // it falls through to the later branches. A struct parameter gets a pointer to the data inside
  // the box, and anything else gets the object reference.
  if (ReadNumber(argument, &integer, &real) && StoreNumber(kind, integer, real, number))
    invocation.arguments.AddValuePointer(number);
  else if (kind == kManagedTypeValueType && argument)
    invocation.arguments.AddValuePointer(ScriptingObject::Unbox(argument));
  else
    invocation.arguments.AddObject(argument);
  ScriptingExceptionPtr exception = nullptr;
  ManagedObject* result = invocation.Invoke(&exception);
  // Raised only after Invoke has returned, so the caller sees the managed exception as if it had
  // called the method directly.
  if (exception) RuntimeApi::RaiseException(exception);
  return result;
}

void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, void* returnValueAddress) {
  // Checked before MoveNext, so a bad address raises without advancing the enumerator. The result
  // is written as a single byte, 1 or 0, and the caller must provide room for it.
  if (!returnValueAddress) RuntimeApi::RaiseArgumentException("returnValueAddress", "Must be a valid address.");
  *static_cast<uint8_t*>(returnValueAddress) =
      RuntimeApi::VirtualCall<&System::Collections::IEnumerator::MoveNext>(enumerator) ? 1 : 0;
}

void GameBehaviour::Print(ManagedObject* message) { Debug::Log(message); }

}  // namespace VeltoEngine

// --- internal calls of VeltoEngine.ScriptableObject ----------------------------------------------

namespace {

using ManagedScriptableObject = VeltoEngine::ScriptableObject;

// Creates the native half of a wrapper that has none. A wrapper that already has a cached native
// pointer is left alone, so a repeated call does not make a second native object.
void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ManagedScriptableObject* self) {
  if (self && !ScriptingObject::GetCachedNativePtr(self)) CreateScriptableObjectForWrapper(self);
}
ManagedScriptableObject* ScriptableObject_CUSTOM_CreateInstance(ManagedString* className) {
  const std::string name = ScriptingStringToUTF8(className);
  // The cast is unchecked and relies on the service returning a ScriptableObject or null.
  return static_cast<ManagedScriptableObject*>(CreateScriptableObjectByName(name.c_str()));
}
ManagedScriptableObject* ScriptableObject_CUSTOM_CreateInstanceFromType(ManagedTypeObject* type) {
  // A null type gives a null result instead of an exception.
  if (!type) return nullptr;
  return static_cast<ManagedScriptableObject*>(
      CreateScriptableObjectFromType(reinterpret_cast<ScriptingTypeObjectPtr>(type), true));
}

}  // namespace

// The string is the full managed name, namespace, class and method, so renaming the managed method
// means changing it here too.
VELTO_INTERNAL_CALL("VeltoEngine.ScriptableObject::Internal_CreateScriptableObject",
                    ScriptableObject_CUSTOM_Internal_CreateScriptableObject);
VELTO_INTERNAL_CALL("VeltoEngine.ScriptableObject::CreateInstance", ScriptableObject_CUSTOM_CreateInstance);
VELTO_INTERNAL_CALL("VeltoEngine.ScriptableObject::CreateInstanceFromType",
                    ScriptableObject_CUSTOM_CreateInstanceFromType);

// Behaviour, GameBehaviour and Coroutine calls whose bodies are the scripting host's.
VELTO_INTERNAL_CALL("VeltoEngine.Behaviour::get_enabled", GameBehaviourBindings::Behaviour_Get_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Behaviour::set_enabled", GameBehaviourBindings::Behaviour_Set_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Behaviour::get_isActiveAndEnabled",
                    GameBehaviourBindings::Behaviour_Get_Custom_PropIsActiveAndEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::Internal_CancelInvokeAll",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_Internal_CancelInvokeAll);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::Internal_IsInvokingAll",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_Internal_IsInvokingAll);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::Invoke", GameBehaviourBindings::GameBehaviour_CUSTOM_Invoke);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::InvokeRepeating",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_InvokeRepeating);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::CancelInvoke",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_CancelInvoke);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::IsInvoking", GameBehaviourBindings::GameBehaviour_CUSTOM_IsInvoking);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StartCoroutine_Auto",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StartCoroutine_Auto);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StartCoroutine",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StartCoroutine);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StopCoroutine",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StopCoroutine);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StopCoroutineViaEnumerator_Auto",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StopCoroutine_Auto",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StopCoroutine_Auto);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::StopAllCoroutines",
                    GameBehaviourBindings::GameBehaviour_CUSTOM_StopAllCoroutines);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::get_useGUILayout",
                    GameBehaviourBindings::GameBehaviour_Get_Custom_PropUseGUILayout);
VELTO_INTERNAL_CALL("VeltoEngine.GameBehaviour::set_useGUILayout",
                    GameBehaviourBindings::GameBehaviour_Set_Custom_PropUseGUILayout);
// This is the call that Coroutine::Finalize ends in.
VELTO_INTERNAL_CALL("VeltoEngine.Coroutine::ReleaseCoroutine",
                    GameBehaviourBindings::Coroutine_CUSTOM_ReleaseCoroutine);
