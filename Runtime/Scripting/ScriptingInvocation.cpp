#include "Runtime/Scripting/ScriptingInvocation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {
std::atomic<bool> g_FatalScriptingExceptions{true};
}  // namespace

bool GetFatalScriptingExceptions() { return g_FatalScriptingExceptions.load(std::memory_order_relaxed); }
void SetFatalScriptingExceptions(bool fatal) {
  g_FatalScriptingExceptions.store(fatal, std::memory_order_relaxed);
}

// ----- argument pack --------------------------------------------------------------------
int32_t ScriptingArguments::ClaimSlot(ArgumentType type) {
  if (argumentCount >= kMaxArguments) {
    ErrorString("Too many arguments for a scripting invocation (at most 10)");
    return -1;
  }
  argumentTypes[argumentCount] = type;
  return argumentCount++;
}

bool ScriptingArguments::AddValue(ArgumentType type, const void* value, size_t size) {
  const int32_t i = ClaimSlot(type);
  if (i < 0) return false;
  std::memset(argumentValues[i], 0, sizeof argumentValues[i]);
  std::memcpy(argumentValues[i], value, size);
  argumentPointers[i] = argumentValues[i];
  return true;
}

bool ScriptingArguments::AddReference(ArgumentType type, void* pointer) {
  const int32_t i = ClaimSlot(type);
  if (i < 0) return false;
  argumentPointers[i] = pointer;
  return true;
}

bool ScriptingArguments::AddBoolean(bool value) { return AddValue(kBoolean, &value, sizeof value); }
bool ScriptingArguments::AddInt(int32_t value) { return AddValue(kInt, &value, sizeof value); }
bool ScriptingArguments::AddFloat(float value) { return AddValue(kFloat, &value, sizeof value); }
bool ScriptingArguments::AddEnum(int32_t value) { return AddValue(kEnum, &value, sizeof value); }
bool ScriptingArguments::AddInt64(int64_t value) { return AddValue(kInt64, &value, sizeof value); }
bool ScriptingArguments::AddPointer(void* value) { return AddValue(kPointer, &value, sizeof value); }

bool ScriptingArguments::AddString(const char* utf8) {
  if (argumentCount >= kMaxArguments) return AddReference(kString, nullptr);
  return AddReference(kString, CreateScriptingString(utf8));
}
bool ScriptingArguments::AddString(const std::string& utf8) {
  if (argumentCount >= kMaxArguments) return AddReference(kString, nullptr);
  return AddReference(kString, CreateScriptingStringFromUTF8(utf8.data(), utf8.size()));
}
bool ScriptingArguments::AddObject(ScriptingObjectPtr object) { return AddReference(kObject, object); }
bool ScriptingArguments::AddValuePointer(void* value) { return AddReference(kValuePointer, value); }
bool ScriptingArguments::AddArray(ScriptingArrayPtr array) { return AddReference(kArray, array); }

bool ScriptingArguments::MatchesMethod(ScriptingMethodPtr method) const {
  return method && argumentCount == method.m_Method->GetParameterCount();
}

void ScriptingArguments::TrimToMethod(ScriptingMethodPtr method) {
  if (!method) return;
  const int32_t count = method.m_Method->GetParameterCount();
  if (count < argumentCount) argumentCount = count;
}

// ----- low level ------------------------------------------------------------------------
ScriptingObjectPtr ScriptingMethod::Invoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                           const ScriptingArguments& arguments,
                                           ScriptingExceptionPtr* exception) {
  if (method && arguments.argumentCount < method.m_Method->GetParameterCount()) {
    // The runtime call would read argument slots that were never filled.
    ScriptingExceptionPtr e = RuntimeApi::NewArgumentException(
        nullptr, ("Too few arguments to call " + RuntimeApi::GetMethodFullName(method.m_Method)).c_str());
    if (exception) *exception = e;
    return nullptr;
  }
  return RuntimeInvoke(method.m_Method, target, const_cast<void**>(arguments.argumentPointers), exception);
}

bool ScriptingMethod::InvokeUnboxed(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                    const ScriptingArguments& arguments, void* result,
                                    ScriptingExceptionPtr* exception) {
  if (method && arguments.argumentCount < method.m_Method->GetParameterCount()) {
    Invoke(method, target, arguments, exception);  // raises the too-few-arguments exception
    return false;
  }
  return RuntimeInvokeUnboxed(method.m_Method, target, const_cast<void**>(arguments.argumentPointers), result,
                              exception);
}

ScriptingObjectPtr ScriptingMethod::InvokeDirect(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                                 const ScriptingArguments& arguments,
                                                 ScriptingExceptionPtr* exception) {
  return Invoke(method, target, arguments, exception);
}

// ----- invocations ----------------------------------------------------------------------
ScriptingObjectPtr ScriptingInvocationNoArgs::Finish(ScriptingObjectPtr result,
                                                     ScriptingExceptionPtr* exception) {
  if (!*exception) return result;
  lastException = *exception;
  if (logException) LogManagedException(*exception, instanceIDForException);
  if (GetFatalScriptingExceptions()) {
    RuntimeApi::ReportUnhandledException(*exception);
    std::abort();
  }
  return nullptr;
}

ScriptingObjectPtr ScriptingInvocationNoArgs::VirtualInvoke(ScriptingExceptionPtr* exception) {
  *exception = nullptr;
  ScriptingArguments none;
  ScriptingObjectPtr result = ScriptingMethod::InvokeDirect(scriptingMethod, targetObject, none, exception);
  return Finish(result, exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeDiscardException() {
  ScriptingExceptionPtr exception = nullptr;
  return VirtualInvoke(&exception);
}

void ScriptingInvocation::InitByObject(ScriptingObjectPtr object, const char* methodName) {
  InitWithMethod(ScriptingClass::FindMethod(ScriptingObject::GetClass(object), methodName, -1));
  targetObject = object;
}

void ScriptingInvocation::InitByClass(ScriptingClassPtr klass, const char* methodName) {
  InitWithMethod(ScriptingClass::FindMethod(klass, methodName, -1));
  targetObject = nullptr;
}

void ScriptingInvocation::InitByName(const char* assemblyName, const char* nameSpace, const char* className,
                                     const char* methodName) {
  InitWithMethod(FindScriptingMethod(assemblyName, nameSpace, className, methodName));
  targetObject = nullptr;
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception) {
  *exception = nullptr;
  ScriptingObjectPtr result = ScriptingMethod::Invoke(scriptingMethod, targetObject, arguments, exception);
  return Finish(result, exception);
}

namespace {
/// Whether the method returns a plain value of that size, which can be read without boxing.
bool ReturnsValueOfSize(ScriptingMethodPtr method, uint32_t size) {
  const ManagedType* type = method ? method.m_Method->m_ReturnType : nullptr;
  return type && !type->m_ByRef && type->m_Class->m_IsValueType && type->m_Class->m_ElementSize == size &&
         method.m_Method->m_RawInvoker;
}
}  // namespace

template <class T>
T ScriptingInvocation::InvokeValue(ScriptingExceptionPtr* exception) {
  if (!ReturnsValueOfSize(scriptingMethod, sizeof(T))) {
    // Anything else comes back boxed, as Invoke answers it.
    ScriptingObjectPtr result = Invoke(exception);
    if (*exception || !result) return T();
    T value;
    std::memcpy(&value, RuntimeApi::Unbox(result), sizeof value);
    return value;
  }
  *exception = nullptr;
  T value = T();
  ScriptingMethod::InvokeUnboxed(scriptingMethod, targetObject, arguments, &value, exception);
  Finish(nullptr, exception);
  return *exception ? T() : value;
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception) { return InvokeValue<bool>(exception); }

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception) { return InvokeValue<int32_t>(exception); }

ScriptingObjectPtr ScriptingInvocation::InvokeIfArgumentsMatch() {
  if (!ArgumentsMatch()) return nullptr;
  ScriptingExceptionPtr exception = nullptr;
  return VirtualInvoke(&exception);
}

ScriptingObjectPtr InvokeWithObjectArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument) {
  ScriptingInvocation invocation(method);
  invocation.arguments.AddObject(argument);
  ScriptingExceptionPtr exception = nullptr;
  return invocation.Invoke(&exception);
}
