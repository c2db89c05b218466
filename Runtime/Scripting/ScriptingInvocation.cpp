/*
 * Packs arguments for calls from native into managed code, makes the calls and settles what
 * happens to an exception that comes out. An invocation writes the result straight into a native
 * local when the method's result kind and the argument count permit. Otherwise it goes through
 * ScriptingMethod, which first deals with a null method or too few arguments. The invocation
 * methods clear the exception slot before calling and hand it to Finish afterwards. An escaped
 * exception is logged on request and, while the process-wide fatal flag is set, ends the process.
 */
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
// Starts true, so an escaped exception aborts the process until the flag is cleared. Relaxed
// access is enough because the flag publishes no other data.
std::atomic<bool> g_FatalScriptingExceptions{true};
}  // namespace

bool GetFatalScriptingExceptions() { return g_FatalScriptingExceptions.load(std::memory_order_relaxed); }
void SetFatalScriptingExceptions(bool fatal) { g_FatalScriptingExceptions.store(fatal, std::memory_order_relaxed); }

// --- argument pack -------------------------------------------------------------------------------
bool ScriptingArguments::RefuseArgument() {
  // The limit is spelled out in the text, so a change of kMaxArguments has to be repeated here.
  ErrorString("Too many arguments for a scripting invocation (at most 10)");
  return false;
}

// Records the type and returns the index of the new slot: with two arguments held, the type goes
// to index 2 and the count becomes 3. The count already covers the slot on return, so the caller
// must fill its pointer at once. A full pack gives -1 and stays unchanged.
int32_t ScriptingArguments::ClaimSlot(ArgumentType type) {
  if (argumentCount >= kMaxArguments) {
    RefuseArgument();
    return -1;
  }
  argumentTypes[argumentCount] = type;
  return argumentCount++;
}

bool ScriptingArguments::AddReference(ArgumentType type, void* pointer) {
  const int32_t i = ClaimSlot(type);
  if (i < 0) return false;
  argumentPointers[i] = pointer;
  return true;
}

bool ScriptingArguments::AddString(const char* utf8) {
  // Tested before the string is created, so a full pack does not allocate a managed string just to
  // drop it. AddReference then fails and logs the refusal.
  if (argumentCount >= kMaxArguments) return AddReference(kString, nullptr);
  return AddReference(kString, CreateScriptingString(utf8));
}
bool ScriptingArguments::AddString(const std::string& utf8) {
  if (argumentCount >= kMaxArguments) return AddReference(kString, nullptr);
  return AddReference(kString, CreateScriptingStringFromUTF8(utf8.data(), utf8.size()));
}
bool ScriptingArguments::AddObject(ScriptingObjectPtr object) { return AddReference(kObject, object); }
// Only the address is kept, so the value must stay alive and in place until the call has been
// made.
bool ScriptingArguments::AddValuePointer(void* value) { return AddReference(kValuePointer, value); }
bool ScriptingArguments::AddArray(ScriptingArrayPtr array) { return AddReference(kArray, array); }

bool ScriptingArguments::MatchesMethod(ScriptingMethodPtr method) const {
  // Stricter than Invoke, which also accepts surplus arguments: here the counts must be equal.
  return method && argumentCount == method.m_Method->GetParameterCount();
}

void ScriptingArguments::TrimToMethod(ScriptingMethodPtr method) {
  if (!method) return;
  const int32_t count = method.m_Method->GetParameterCount();
  // Drops surplus arguments from the end: three arguments for a one-parameter method leave the
  // first. The count is never raised, so a shortage remains for Invoke to report.
  if (count < argumentCount) argumentCount = count;
}

// --- low level -----------------------------------------------------------------------------------
ScriptingObjectPtr ScriptingMethod::Invoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                           const ScriptingArguments& arguments, ScriptingExceptionPtr* exception) {
  // A missing method is only logged. The caller sees a null result and a null exception, just as
  // after a successful call that returned null.
  if (!method) [[unlikely]] {
    // Not every caller that looks a method up by name tests the result.
    if (exception) *exception = nullptr;
    ErrorString("A scripting invocation has no method to call; nothing was called");
    return nullptr;
  }
  if (arguments.argumentCount < method.m_Method->GetParameterCount()) {
    // The runtime call would read argument slots that were never filled.
    ScriptingExceptionPtr e = RuntimeApi::NewArgumentException(
        nullptr, ("Too few arguments to call " + RuntimeApi::GetMethodFullName(method.m_Method)).c_str());
    // The exception is handed back through the slot, like one raised by the method itself, and the
    // method is not run.
    if (exception) *exception = e;
    return nullptr;
  }
  return RuntimeInvoke(method.m_Method, target, const_cast<void**>(arguments.argumentPointers), exception);
}

bool ScriptingMethod::InvokeUnboxed(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                    const ScriptingArguments& arguments, void* result,
                                    ScriptingExceptionPtr* exception) {
  if (!method || arguments.argumentCount < method.m_Method->GetParameterCount()) {
    // The condition above repeats Invoke's own two checks, so this call always stops at one of
    // them and never reaches the runtime.
    Invoke(method, target, arguments, exception);  // logs the absent method or raises too few arguments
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

// --- invocations ---------------------------------------------------------------------------------
void HandleEscapedScriptingException(ScriptingExceptionPtr exception, int32_t instanceIDForException, bool log) {
  // Logging has to come before the fatal test, because abort does not return.
  if (log) LogManagedException(exception, instanceIDForException);
  if (GetFatalScriptingExceptions()) {
    RuntimeApi::ReportUnhandledException(exception);
    std::abort();
  }
}

ScriptingObjectPtr ScriptingInvocationNoArgs::FinishWithException(ScriptingExceptionPtr* exception) {
  // Reads through the slot, so it must not be null; this is why the invocation methods substitute
  // a local one. The slot stays set for the caller to test when exceptions are not fatal.
  lastException = *exception;
  HandleEscapedScriptingException(*exception, instanceIDForException, logException);
  return nullptr;
}

namespace {
/// Whether the method's result is nothing or a reference: it needs no box either way.
bool ReturnsNothingOrReference(ScriptingMethodPtr method) {
  return method && (method.m_Method->m_ResultKind == kManagedResultNothing ||
                    method.m_Method->m_ResultKind == kManagedResultReference);
}
/// Whether the method returns a plain value of that size, which can be read without boxing.
bool ReturnsValueOfSize(ScriptingMethodPtr method, uint32_t size) {
  // Only kind and size are compared, so InvokeInt accepts any plain 4-byte value and takes its
  // bytes as an integer. The caller must ask for the type the method really returns.
  return method && method.m_Method->m_ResultKind == kManagedResultValue && method.m_Method->m_ResultSize == size;
}
}  // namespace

ScriptingObjectPtr ScriptingInvocationNoArgs::VirtualInvoke(ScriptingExceptionPtr* exception) {
  ScriptingExceptionPtr ignored = nullptr;
  if (!exception) exception = &ignored;  // the caller does not want it; it is still kept and logged
  *exception = nullptr;
  ScriptingObjectPtr result = nullptr;
  // The parameter count must be zero here because the call passes no argument array at all.
  if (ReturnsNothingOrReference(scriptingMethod) && scriptingMethod.m_Method->GetParameterCount() == 0) [[likely]] {
    RuntimeInvokeUnboxed(scriptingMethod.m_Method, targetObject, nullptr, &result, exception);
  } else {
    // An empty pack, shared by all calls. A method that does take parameters therefore ends as an
    // argument exception, and a null method is logged.
    static const ScriptingArguments kNone;
    result = ScriptingMethod::InvokeDirect(scriptingMethod, targetObject, kNone, exception);
  }
  return Finish(result, exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeDiscardException() {
  ScriptingExceptionPtr exception = nullptr;
  return VirtualInvoke(&exception);
}

void ScriptingInvocation::InitByObject(ScriptingObjectPtr object, const char* methodName) {
  // A count of -1 accepts any overload, so the arguments added later have no influence on which
  // one is chosen.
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
  ScriptingExceptionPtr ignored = nullptr;
  if (!exception) exception = &ignored;  // the caller does not want it; it is still kept and logged
  *exception = nullptr;
  ScriptingObjectPtr result = nullptr;
  // The null test inside the first condition must stay ahead of the parameter count, which
  // dereferences the method.
  if (ReturnsNothingOrReference(scriptingMethod) &&
      arguments.argumentCount >= scriptingMethod.m_Method->GetParameterCount()) [[likely]] {
    RuntimeInvokeUnboxed(scriptingMethod.m_Method, targetObject, const_cast<void**>(arguments.argumentPointers),
                         &result, exception);
  } else {
    result = ScriptingMethod::Invoke(scriptingMethod, targetObject, arguments, exception);
  }
  return Finish(result, exception);
}

// T must be trivially copyable, since its bytes are copied from a box or written by the runtime. A
// failed call yields T(), so only the exception slot tells a raised exception from a genuine 0 or
// false.
template <class T>
T ScriptingInvocation::InvokeValue(ScriptingExceptionPtr* exception) {
  ScriptingExceptionPtr ignored = nullptr;
  if (!exception) exception = &ignored;
  if (!ReturnsValueOfSize(scriptingMethod, sizeof(T))) {
    // Anything else comes back boxed, as Invoke answers it.
    ScriptingObjectPtr result = Invoke(exception);
    // Invoke has already finished the invocation, so this branch must not call Finish again. The
    // null test keeps Unbox from being given no box.
    if (*exception || !result) return T();
    T value;
    std::memcpy(&value, RuntimeApi::Unbox(result), sizeof value);
    return value;
  }
  *exception = nullptr;
  T value = T();
  if (arguments.argumentCount >= scriptingMethod.m_Method->GetParameterCount()) [[likely]] {
    RuntimeInvokeUnboxed(scriptingMethod.m_Method, targetObject, const_cast<void**>(arguments.argumentPointers), &value,
                         exception);
  } else {
    // The method is known to be non-null here, so this is reached only with too few arguments and
    // just produces the exception.
    ScriptingMethod::InvokeUnboxed(scriptingMethod, targetObject, arguments, &value, exception);
  }
  Finish(nullptr, exception);
  // Tests the slot after Finish, so a value left by a call that raised is replaced by T().
  return *exception ? T() : value;
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception) { return InvokeValue<bool>(exception); }

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception) { return InvokeValue<int32_t>(exception); }

ScriptingObjectPtr ScriptingInvocation::InvokeIfArgumentsMatch() {
  // A mismatch returns null without calling, logging or raising anything.
  if (!ArgumentsMatch()) return nullptr;
  ScriptingExceptionPtr exception = nullptr;
  return VirtualInvoke(&exception);
}

ScriptingObjectPtr InvokeWithObjectArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument) {
  ScriptingInvocation invocation(method);
  // A null argument still fills a slot and counts as one. A method without parameters is called
  // all the same, while one with two gets an argument exception, as 1 is less than 2.
  invocation.arguments.AddObject(argument);
  ScriptingExceptionPtr exception = nullptr;
  return invocation.Invoke(&exception);
}
