#pragma once
// The one road from native engine code into managed code: a prepared call (method, target,
// arguments) and its invocation, with the policy for a managed exception that escapes it
// (recorded, logged against an instance id, fatal while FatalScriptingExceptions is set).
//
//   ScriptingInvocation invocation(method);
//   invocation.targetObject = behaviour;
//   invocation.instanceIDForException = instanceID;
//   invocation.arguments.AddInt(3);
//   ScriptingExceptionPtr exception;
//   ScriptingObjectPtr result = invocation.Invoke(&exception);
//
// Up to 10 typed arguments, passed as argument pointers; value results are boxed by Invoke and
// read unboxed by InvokeInt and InvokeBool through the methods' raw invokers. An invocation
// without a method logs an error and returns null. The per-frame messages (Update, FixedUpdate,
// LateUpdate and the other argument-less ones returning nothing or a reference) skip the
// invocation record and go straight to RuntimeInvokeUnboxed (in line) with the same exception
// policy (HandleEscapedScriptingException). Code that runs many single delegates in a row calls
// them through InvokeDelegateInLine (Platform/ManagedRuntime/DelegateInvoke.h).

#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

/// Ends the program when a managed exception escapes a scripting invocation. Set in this
/// system; tests clear it (FatalScriptingExceptionsScope) to exercise the paths that
/// describe the behaviour with the switch clear.
bool GetFatalScriptingExceptions();
void SetFatalScriptingExceptions(bool fatal);

/// The policy for a managed exception that escaped a call: logged against the instance id
/// when `log` is set, then the process ends while FatalScriptingExceptions is set. Shared by
/// the invocations and the engine's direct message calls.
void HandleEscapedScriptingException(ScriptingExceptionPtr exception, int32_t instanceIDForException, bool log);

/// The argument pack: up to 10 arguments, argument i in slot i of all three arrays.
struct ScriptingArguments {
  static constexpr int kMaxArguments = 10;

  /// Type codes recorded with each argument.
  enum ArgumentType : int32_t {
    kBoolean = 0,
    kInt = 1,
    kFloat = 2,
    kString = 3,
    kObject = 4,
    kValuePointer = 5,
    kArray = 6,
    kEnum = 7,
    kInt64 = 8,
    kPointer = 9,
  };

  // Only the first argumentCount slots are ever written or read: a pack is built on every
  // behaviour message and coroutine step, so the unused slots are left unset.
  ScriptingArguments() noexcept {}
  /// Copies the used slots; a by-value argument's pointer then names the copy's own slot.
  ScriptingArguments(const ScriptingArguments& other) noexcept { CopyFrom(other); }
  ScriptingArguments& operator=(const ScriptingArguments& other) noexcept {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  /// By-value arguments live here (bool in the first byte, 32-bit values in the first 4).
  alignas(8) uint8_t argumentValues[kMaxArguments][8];
  /// What the runtime call receives: the value slot's address for by-value arguments, the
  /// object, string, array or value pointer itself for the others.
  void* argumentPointers[kMaxArguments];
  int32_t argumentTypes[kMaxArguments];
  int32_t argumentCount = 0;

  // Each Add appends at argumentCount. An eleventh argument is refused: it logs an error,
  // writes nothing and answers false.
  bool AddBoolean(bool value) { return AddValue(kBoolean, &value, sizeof value); }
  bool AddInt(int32_t value) { return AddValue(kInt, &value, sizeof value); }
  bool AddFloat(float value) { return AddValue(kFloat, &value, sizeof value); }
  bool AddEnum(int32_t value) { return AddValue(kEnum, &value, sizeof value); }
  bool AddInt64(int64_t value) { return AddValue(kInt64, &value, sizeof value); }
  bool AddPointer(void* value) { return AddValue(kPointer, &value, sizeof value); }
  /// A new managed string of the UTF-8 text per call.
  bool AddString(const char* utf8);
  bool AddString(const std::string& utf8);
  bool AddObject(ScriptingObjectPtr object);
  /// A pointer to an unboxed value owned by the caller; nothing is copied.
  bool AddValuePointer(void* value);
  bool AddArray(ScriptingArrayPtr array);

  int32_t GetCount() const { return argumentCount; }
  bool MatchesMethod(ScriptingMethodPtr method) const;
  /// Lowers the count to the method's parameter count when it takes fewer; surplus
  /// arguments stay in their slots and are not passed.
  void TrimToMethod(ScriptingMethodPtr method);

 private:
  /// The next slot's index with its type set, or -1 (and an error logged) when all are taken.
  int32_t ClaimSlot(ArgumentType type);
  /// Logs the refusal of an argument past the tenth; false.
  static bool RefuseArgument();
  // In line: invocations are built on every behaviour message and coroutine step.
  bool AddValue(ArgumentType type, const void* value, size_t size) {
    if (argumentCount >= kMaxArguments) [[unlikely]]
      return RefuseArgument();
    const int32_t i = argumentCount++;
    argumentTypes[i] = type;
    std::memset(argumentValues[i], 0, sizeof argumentValues[i]);
    std::memcpy(argumentValues[i], value, size);
    argumentPointers[i] = argumentValues[i];
    return true;
  }
  bool AddReference(ArgumentType type, void* pointer);
  static bool IsByValue(int32_t type) {
    return type == kBoolean || type == kInt || type == kFloat || type == kEnum || type == kInt64 || type == kPointer;
  }
  void CopyFrom(const ScriptingArguments& other) {
    argumentCount = other.argumentCount;
    for (int32_t i = 0; i < argumentCount; ++i) {
      argumentTypes[i] = other.argumentTypes[i];
      std::memcpy(argumentValues[i], other.argumentValues[i], sizeof argumentValues[i]);
      argumentPointers[i] = IsByValue(argumentTypes[i]) ? argumentValues[i] : other.argumentPointers[i];
    }
  }
};

/// A prepared call of one managed method without arguments.
class ScriptingInvocationNoArgs {
 public:
  ScriptingInvocationNoArgs() = default;
  explicit ScriptingInvocationNoArgs(ScriptingMethodPtr method) : scriptingMethod(method) {}
  virtual ~ScriptingInvocationNoArgs() = default;
  ScriptingInvocationNoArgs(const ScriptingInvocationNoArgs&) = default;
  ScriptingInvocationNoArgs& operator=(const ScriptingInvocationNoArgs&) = default;

  void InitWithMethod(ScriptingMethodPtr method) { scriptingMethod = method; }

  /// The call with this invocation's arguments (none here); the exception out-parameter
  /// receives a raised managed exception or null.
  virtual ScriptingObjectPtr VirtualInvoke(ScriptingExceptionPtr* exception);
  virtual bool ArgumentsMatch() const { return true; }
  /// VirtualInvoke with a local exception that is then ignored (it is still recorded,
  /// logged and subject to the switch).
  ScriptingObjectPtr InvokeDiscardException();

  ScriptingMethodPtr scriptingMethod;
  ScriptingObjectPtr targetObject = nullptr;
  int32_t instanceIDForException = 0;
  bool logException = true;
  ScriptingExceptionPtr lastException = nullptr;

 protected:
  /// The exception policy after a call, shared by both invocation kinds.
  ScriptingObjectPtr Finish(ScriptingObjectPtr result, ScriptingExceptionPtr* exception) {
    if (!*exception) [[likely]]
      return result;
    return FinishWithException(exception);
  }
  ScriptingObjectPtr FinishWithException(ScriptingExceptionPtr* exception);
};

/// A prepared call with an argument pack.
class ScriptingInvocation : public ScriptingInvocationNoArgs {
 public:
  ScriptingInvocation() = default;
  explicit ScriptingInvocation(ScriptingMethodPtr method) : ScriptingInvocationNoArgs(method) {}

  void InitWithMethod(ScriptingMethodPtr method) {
    scriptingMethod = method;
    arguments = ScriptingArguments();
  }
  /// The method of that name (any parameter count) on the object's class, the object as target.
  void InitByObject(ScriptingObjectPtr object, const char* methodName);
  /// A static method of that name (any parameter count) on the class.
  void InitByClass(ScriptingClassPtr klass, const char* methodName);
  /// A static method found by assembly, namespace, class and method name (nothing logged).
  void InitByName(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);

  ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
  /// Invoke; false after an exception, else the returned boxed bool.
  bool InvokeBool(ScriptingExceptionPtr* exception);
  /// Invoke; 0 after an exception, else the returned boxed int32.
  int32_t InvokeInt(ScriptingExceptionPtr* exception);
  ScriptingObjectPtr InvokeObject(ScriptingExceptionPtr* exception) { return Invoke(exception); }
  ScriptingObjectPtr VirtualInvoke(ScriptingExceptionPtr* exception) override { return Invoke(exception); }
  bool ArgumentsMatch() const override { return arguments.MatchesMethod(scriptingMethod); }
  /// Null without calling when the arguments do not match the method; else VirtualInvoke.
  ScriptingObjectPtr InvokeIfArgumentsMatch();
  void TrimArguments() { arguments.TrimToMethod(scriptingMethod); }

  ScriptingArguments arguments;

 private:
  /// Invoke for a method returning a T: read unboxed (no allocation) when the method's result
  /// is a plain value of T's size; T() after an exception.
  template <class T>
  T InvokeValue(ScriptingExceptionPtr* exception);
};

namespace ScriptingMethod {
/// RuntimeInvoke of the method on the target with the pack's argument pointers; a raised
/// managed exception comes back in the out-parameter with a null result. A pack with fewer
/// arguments than the method's parameters raises System.ArgumentException instead of
/// calling.
ScriptingObjectPtr Invoke(ScriptingMethodPtr method, ScriptingObjectPtr target, const ScriptingArguments& arguments,
                          ScriptingExceptionPtr* exception);
/// The same call with a value result stored unboxed at `result` (room for one value of the
/// method's return type); false after an exception.
bool InvokeUnboxed(ScriptingMethodPtr method, ScriptingObjectPtr target, const ScriptingArguments& arguments,
                   void* result, ScriptingExceptionPtr* exception);
ScriptingObjectPtr InvokeDirect(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                const ScriptingArguments& arguments, ScriptingExceptionPtr* exception);
}  // namespace ScriptingMethod

/// Invokes a static method with one object argument, the given managed object (the engine
/// passes the wrapper of a native object); the exception is a local one.
ScriptingObjectPtr InvokeWithObjectArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument);

/// Clears (or sets) FatalScriptingExceptions for a scope and restores it afterwards.
class FatalScriptingExceptionsScope {
 public:
  explicit FatalScriptingExceptionsScope(bool fatal) : m_Previous(GetFatalScriptingExceptions()) {
    SetFatalScriptingExceptions(fatal);
  }
  ~FatalScriptingExceptionsScope() { SetFatalScriptingExceptions(m_Previous); }
  FatalScriptingExceptionsScope(const FatalScriptingExceptionsScope&) = delete;
  FatalScriptingExceptionsScope& operator=(const FatalScriptingExceptionsScope&) = delete;

 private:
  bool m_Previous;
};
