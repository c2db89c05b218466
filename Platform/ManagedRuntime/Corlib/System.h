#pragma once
// Core classes of the base-class library ("mscorlib.dll"): the roots of the type system,
// reflection objects, exceptions, delegates, the application domain and threads, and the
// non-generic collection interfaces.

#include <cstdint>

#include "Platform/ManagedRuntime/RuntimeApi.h"

struct ManagedMethodInfo;

namespace System {
using Object = ManagedObject;
using String = ManagedString;
using Array = ManagedArray;

/// System.ValueType: base of every struct (boxed forms derive from it).
struct ValueType : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ValueType);
};
/// System.Enum: base of every enum; the value lies right after the header.
struct Enum : ValueType {
  VELTO_MANAGED_CLASS_BODY(Enum);
};
struct Attribute : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Attribute);
  void Ctor() {}
};
struct EventArgs : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(EventArgs);
  void Ctor() {}
};
struct IDisposable : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IDisposable);
  void Dispose();
};

// --- exceptions ----------------------------------------------------------------------------------
struct Exception : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Exception);
  ManagedString* _message;
  Exception* _innerException;
  ManagedString* _stackTraceString;
  ManagedString* _source;
  int32_t _HResult;

  void Ctor() {}
  void Ctor(ManagedString* message) { _message = message; }
  void Ctor(ManagedString* message, Exception* inner) {
    _message = message;
    _innerException = inner;
  }
  /// Virtual: the message (subclasses add to it).
  ManagedString* get_Message();
  /// Virtual: the stack trace recorded when the exception was raised.
  ManagedString* get_StackTrace();
  Exception* get_InnerException() { return _innerException; }
  /// "Namespace.Class: message", then the stack trace.
  ManagedString* ToString();
};

#define VELTO_DECLARE_MANAGED_EXCEPTION(Name, Base) \
  struct Name : Base {                              \
    VELTO_MANAGED_CLASS_BODY(Name);                 \
  }

VELTO_DECLARE_MANAGED_EXCEPTION(SystemException, Exception);

struct ArgumentException : SystemException {
  VELTO_MANAGED_CLASS_BODY(ArgumentException);
  ManagedString* _paramName;
  void Ctor(ManagedString* message, ManagedString* paramName) {
    _message = message;
    _paramName = paramName;
  }
  using SystemException::Ctor;
  ManagedString* get_ParamName() { return _paramName; }
  /// The message and, when a parameter is named, "\nParameter name: " and the name.
  ManagedString* get_Message();
};
struct ArgumentNullException : ArgumentException {
  VELTO_MANAGED_CLASS_BODY(ArgumentNullException);
};
struct ArgumentOutOfRangeException : ArgumentException {
  VELTO_MANAGED_CLASS_BODY(ArgumentOutOfRangeException);
};
VELTO_DECLARE_MANAGED_EXCEPTION(NullReferenceException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(IndexOutOfRangeException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(InvalidCastException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(InvalidOperationException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(ObjectDisposedException, InvalidOperationException);
VELTO_DECLARE_MANAGED_EXCEPTION(NotSupportedException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(NotImplementedException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(ArithmeticException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(OverflowException, ArithmeticException);
VELTO_DECLARE_MANAGED_EXCEPTION(DivideByZeroException, ArithmeticException);
VELTO_DECLARE_MANAGED_EXCEPTION(FormatException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(UriFormatException, FormatException);
VELTO_DECLARE_MANAGED_EXCEPTION(MemberAccessException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(MissingMemberException, MemberAccessException);
VELTO_DECLARE_MANAGED_EXCEPTION(MissingMethodException, MissingMemberException);
VELTO_DECLARE_MANAGED_EXCEPTION(ExecutionEngineException, SystemException);
/// Raised at every access to a class whose static constructor raised.
VELTO_DECLARE_MANAGED_EXCEPTION(TypeInitializationException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(OutOfMemoryException, SystemException);
VELTO_DECLARE_MANAGED_EXCEPTION(ArrayTypeMismatchException, SystemException);

namespace Collections::Generic {
VELTO_DECLARE_MANAGED_EXCEPTION(KeyNotFoundException, SystemException);
}
namespace Security {
VELTO_DECLARE_MANAGED_EXCEPTION(SecurityException, SystemException);
}
namespace Runtime::Serialization {
VELTO_DECLARE_MANAGED_EXCEPTION(SerializationException, SystemException);
}

/// The message of any exception, dispatched on its class.
ManagedString* GetExceptionMessage(ManagedObject* exception);

// --- non-generic collection interfaces -----------------------------------------------------------
namespace Collections {
struct IEnumerator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IEnumerator);
  bool MoveNext();
  ManagedObject* get_Current();
  void Reset();
};
struct IEnumerable : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IEnumerable);
  IEnumerator* GetEnumerator();
};
struct ICollection : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ICollection);
  int32_t get_Count();
};
struct IList : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IList);
  ManagedObject* get_Item(int32_t index);
  void set_Item(int32_t index, ManagedObject* value);
  int32_t Add(ManagedObject* value);
};
struct IDictionary : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IDictionary);
  ManagedObject* get_Item(ManagedObject* key);
  void set_Item(ManagedObject* key, ManagedObject* value);
  bool Contains(ManagedObject* key);
};
}  // namespace Collections

/// An enumerator over any array (boxing value elements).
struct ArrayEnumerator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ArrayEnumerator);
  ManagedArray* m_Array;
  int32_t m_Index;
  bool MoveNext();
  ManagedObject* get_Current();
  void Reset() { m_Index = -1; }
};

/// System.TimeSpan: a signed count of 100-nanosecond ticks.
struct TimeSpan {
  VELTO_MANAGED_CLASS_BODY(TimeSpan);
  int64_t _ticks;

  int64_t get_Ticks() const { return _ticks; }
  double get_TotalSeconds() const { return double(_ticks) / 1e7; }
  double get_TotalMinutes() const { return double(_ticks) / 6e8; }
  static TimeSpan FromMinutes(double minutes);
};

/// System.DateTime: 100-nanosecond ticks since 0001-01-01 in the low 62 bits, the kind in
/// the top two (0 unspecified, 1 UTC, 2 local).
struct DateTime {
  VELTO_MANAGED_CLASS_BODY(DateTime);
  uint64_t dateData;

  int64_t get_Ticks() const { return static_cast<int64_t>(dateData & 0x3FFFFFFFFFFFFFFFull); }
  int32_t get_Kind() const { return static_cast<int32_t>(dateData >> 62); }
  static DateTime get_UtcNow();
  static DateTime get_Now();
  DateTime ToUniversalTime() const;
  /// The same day at midnight, of the same kind.
  DateTime get_Date() const;
  /// The 64-bit encoding: the ticks with the kind in the two top bits.
  int64_t ToBinary() const { return static_cast<int64_t>(dateData); }
  /// The date of an encoding (a tick count beyond 9999-12-31 is clamped to it).
  static DateTime FromBinary(int64_t data);
  /// This instant minus the other, whatever their kinds.
  TimeSpan Subtract(DateTime other) const { return TimeSpan{get_Ticks() - other.get_Ticks()}; }
  /// The invariant text "yyyy-MM-dd HH:mm:ss" (the fixed date format), and its exact parse
  /// (an unspecified kind; false for any other text or a date that does not exist).
  ManagedString* ToFixedText() const;
  static bool TryParseFixedText(ManagedString* text, DateTime& result);
  /// The local date and time of a count of seconds since 1970-01-01 UTC (the clock's form).
  static DateTime FromUnixSecondsLocal(int64_t seconds);
};

}  // namespace System

namespace System::Reflection {
struct FieldInfo;
struct PropertyInfo;
struct ParameterInfo;
}  // namespace System::Reflection

/// System.Type: the reflection object of a class (one per class).
struct ManagedTypeObject : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedTypeObject);
  ManagedClass* m_Klass;

  ManagedString* get_Name();
  ManagedString* get_FullName();
  ManagedString* get_Namespace();
  ManagedTypeObject* get_BaseType();
  bool get_IsValueType();
  bool get_IsPrimitive();
  bool get_IsEnum();
  bool IsAssignableFrom(ManagedTypeObject* other);
  bool IsInstanceOfType(ManagedObject* object);
  bool IsSubclassOf(ManagedTypeObject* other);
  ManagedString* ToString();
  /// The field of that name in the class or its bases, or null.
  System::Reflection::FieldInfo* GetField(ManagedString* name);
  /// The public fields of the class and its bases, the class's own first.
  ManagedArrayOf<System::Reflection::FieldInfo*>* GetFields();
  System::Reflection::PropertyInfo* GetProperty(ManagedString* name);
  /// The properties of the class and its bases, the class's own first.
  ManagedArrayOf<System::Reflection::PropertyInfo*>* GetProperties();
};

/// System.Reflection.MethodInfo: the reflection object of a method (one per method).
struct ManagedMethodInfo : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedMethodInfo);
  const ManagedMethod* m_Method;

  ManagedString* get_Name();
  ManagedTypeObject* get_DeclaringType();
  bool get_IsStatic();
  /// Calls the method with boxed arguments; the result boxed.
  ManagedObject* Invoke(ManagedObject* target, ManagedArrayOf<ManagedObject*>* arguments);
  ManagedString* ToString();
  /// The parameters in order, with their In/Out flags.
  ManagedArrayOf<System::Reflection::ParameterInfo*>* GetParameters();
};
/// The reflection object of a method (created once, never collected); null for null.
ManagedMethodInfo* GetMethodInfo(const ManagedMethod* method);

// --- delegates -----------------------------------------------------------------------------------

/// System.Delegate. A delegate is one (target, method) pair or, when its invocation list is
/// set, the ordered list of such pairs (combined delegates run earliest first).
struct ManagedDelegate : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedDelegate);
  void (*m_MethodPointer)();
  ManagedObject* m_Target;
  const ManagedMethod* m_Method;
  ManagedArrayOf<ManagedDelegate*>* m_InvocationList;

  ManagedObject* get_Target() { return m_Target; }
  ManagedMethodInfo* get_Method() { return GetMethodInfo(m_Method); }
  ManagedObject* DynamicInvoke(ManagedArrayOf<ManagedObject*>* arguments) {
    return RuntimeApi::DelegateDynamicInvoke(this, arguments);
  }
  bool Equals(ManagedObject* other);
  int32_t GetHashCode();
  static ManagedDelegate* Combine(ManagedDelegate* a, ManagedDelegate* b) { return RuntimeApi::DelegateCombine(a, b); }
  static ManagedDelegate* Remove(ManagedDelegate* a, ManagedDelegate* b) { return RuntimeApi::DelegateRemove(a, b); }
  /// The single delegates in invocation order.
  ManagedArrayOf<ManagedDelegate*>* GetInvocationList();
};
/// System.MulticastDelegate: the base of every delegate type.
struct ManagedMulticastDelegate : ManagedDelegate {
  VELTO_MANAGED_CLASS_BODY(ManagedMulticastDelegate);
};

namespace managed_detail {
template <class R, class... A>
R InvokeSingleDelegate(ManagedDelegate* d, A... arguments) {
  const ManagedMethod* m = d->m_Method;
  ManagedFrameScope frame(m);
  if (m->IsStatic()) return reinterpret_cast<R (*)(A...)>(d->m_MethodPointer)(arguments...);
  void* self = d->m_Target;
  if (!self) RuntimeApi::RaiseNullReferenceException();
  if (m->m_Class->m_IsValueType) self = RuntimeApi::Unbox(d->m_Target);
  return reinterpret_cast<R (*)(void*, A...)>(d->m_MethodPointer)(self, arguments...);
}

template <class V>
ManagedObject* BoxArgument(V value) {
  if constexpr (kIsManagedReference<V>) {
    return value;
  } else {
    return RuntimeApi::Box(TypeClass<V>(), &value);
  }
}
}  // namespace managed_detail

/// Invokes a delegate's whole invocation list with typed arguments; an exception from one
/// entry stops the rest. A null delegate raises System.NullReferenceException.
template <class R, class... A>
R InvokeDelegate(ManagedDelegate* d, A... arguments) {
  if (!d) RuntimeApi::RaiseNullReferenceException();
  if (!d->m_InvocationList) return managed_detail::InvokeSingleDelegate<R, A...>(d, arguments...);
  ManagedArrayOf<ManagedDelegate*>* list = d->m_InvocationList;
  const int32_t count = list->Length();
  if constexpr (std::is_void_v<R>) {
    for (int32_t i = 0; i < count; ++i) managed_detail::InvokeSingleDelegate<R, A...>(list->Data()[i], arguments...);
  } else {
    R result{};
    for (int32_t i = 0; i < count; ++i)
      result = managed_detail::InvokeSingleDelegate<R, A...>(list->Data()[i], arguments...);
    return result;
  }
}

/// Base of typed delegate classes: struct MyAction : DelegateOf<void(int32_t)> { ... } with
/// VELTO_DELEGATE_METHODS() in its registration block.
template <class Signature>
struct DelegateOf;
template <class R, class... A>
struct DelegateOf<R(A...)> : ManagedMulticastDelegate {
  R Invoke(A... arguments) { return InvokeDelegate<R, A...>(this, arguments...); }
  ManagedObject* BeginInvoke(A... arguments, ManagedDelegate* callback, ManagedObject* state) {
    auto* boxed = ManagedArrayOf<ManagedObject*>::New(static_cast<int32_t>(sizeof...(A)));
    [[maybe_unused]] int32_t i = 0;
    ((boxed->Data()[i++] = managed_detail::BoxArgument<A>(arguments)), ...);
    return DelegateBeginInvoke(this, boxed, callback, state);
  }
  R EndInvoke(ManagedObject* asyncResult) {
    ManagedObject* result = DelegateEndInvoke(this, asyncResult);
    if constexpr (std::is_void_v<R>) {
      (void)result;
    } else if constexpr (kIsManagedReference<R>) {
      return static_cast<R>(result);
    } else {
      if (!result) RuntimeApi::RaiseNullReferenceException();
      return *UnboxedValue<R>(result);
    }
  }
};

/// Inside a delegate class's registration block: its Invoke, BeginInvoke and EndInvoke.
#define VELTO_DELEGATE_METHODS() \
  builder.Delegate();            \
  VELTO_METHOD(Invoke);          \
  VELTO_METHOD(BeginInvoke);     \
  VELTO_METHOD(EndInvoke)

/// Creates a delegate of type D for a registered C++ function: a member function on
/// `target`, or a static function with a null target.
template <class D, auto F>
D* MakeDelegate(ManagedObject* target) {
  return static_cast<D*>(RuntimeApi::CreateDelegate(ClassOf<D>(), target, MethodOf<F>()));
}

namespace System {
struct IAsyncResult : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(IAsyncResult);
  ManagedObject* get_AsyncState();
  bool get_IsCompleted();
  bool get_CompletedSynchronously();
};
struct AsyncCallback : DelegateOf<void(IAsyncResult*)> {
  VELTO_MANAGED_CLASS_BODY(AsyncCallback);
};
/// The asynchronous-result object of DelegateBeginInvoke.
struct AsyncResult : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(AsyncResult);
  ManagedObject* m_AsyncState;
  ManagedDelegate* m_Delegate;
  ManagedArrayOf<ManagedObject*>* m_Arguments;
  ManagedDelegate* m_Callback;
  ManagedObject* m_Result;
  ManagedObject* m_Exception;
  bool m_Completed;
  bool m_EndInvokeCalled;

  ManagedObject* get_AsyncState() { return m_AsyncState; }
  bool get_IsCompleted();
  bool get_CompletedSynchronously() { return false; }
};

struct UnhandledExceptionEventArgs : EventArgs {
  VELTO_MANAGED_CLASS_BODY(UnhandledExceptionEventArgs);
  ManagedObject* m_Exception;
  bool m_IsTerminating;
  void Ctor(ManagedObject* exception, bool isTerminating) {
    m_Exception = exception;
    m_IsTerminating = isTerminating;
  }
  ManagedObject* get_ExceptionObject() { return m_Exception; }
  bool get_IsTerminating() { return m_IsTerminating; }
};
struct UnhandledExceptionEventHandler : DelegateOf<void(ManagedObject*, UnhandledExceptionEventArgs*)> {
  VELTO_MANAGED_CLASS_BODY(UnhandledExceptionEventHandler);
};
}  // namespace System

/// System.AppDomain: the one domain, with its unhandled-exception event.
struct ManagedDomain : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedDomain);
  ManagedString* m_FriendlyName;
  ManagedDelegate* m_UnhandledException;

  static ManagedDomain* get_CurrentDomain() { return RuntimeApi::GetDomain(); }
  ManagedString* get_FriendlyName() { return m_FriendlyName; }
  void add_UnhandledException(System::UnhandledExceptionEventHandler* handler);
  void remove_UnhandledException(System::UnhandledExceptionEventHandler* handler);
};

/// System.Threading.Thread: the thread object of an attached thread.
struct ManagedThread : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedThread);
  int32_t m_ManagedThreadId;
  ManagedString* m_Name;
  bool m_IsMainThread;

  static ManagedThread* get_CurrentThread() { return RuntimeApi::CurrentThread(); }
  int32_t get_ManagedThreadId() { return m_ManagedThreadId; }
  ManagedString* get_Name() { return m_Name; }
  void set_Name(ManagedString* name) { m_Name = name; }
};

// The classes above are described once, in System.cpp (as ManagedClassBuilder.h says of
// ManagedObject): each source that names one would otherwise compile its describer again.
#define VELTO_CORLIB_SYSTEM_CLASSES(X)                      \
  X(System::ValueType)                                      \
  X(System::Enum)                                           \
  X(System::Attribute)                                      \
  X(System::EventArgs)                                      \
  X(System::IDisposable)                                    \
  X(System::ArrayEnumerator)                                \
  X(System::Collections::IEnumerator)                       \
  X(System::Collections::IEnumerable)                       \
  X(System::Collections::ICollection)                       \
  X(System::Collections::IList)                             \
  X(System::Collections::IDictionary)                       \
  X(System::DateTime)                                       \
  X(System::TimeSpan)                                       \
  X(ManagedTypeObject)                                      \
  X(ManagedMethodInfo)                                      \
  X(System::Exception)                                      \
  X(System::SystemException)                                \
  X(System::NullReferenceException)                         \
  X(System::IndexOutOfRangeException)                       \
  X(System::InvalidCastException)                           \
  X(System::InvalidOperationException)                      \
  X(System::ObjectDisposedException)                        \
  X(System::NotSupportedException)                          \
  X(System::NotImplementedException)                        \
  X(System::ArithmeticException)                            \
  X(System::OverflowException)                              \
  X(System::DivideByZeroException)                          \
  X(System::FormatException)                                \
  X(System::UriFormatException)                             \
  X(System::MemberAccessException)                          \
  X(System::MissingMemberException)                         \
  X(System::MissingMethodException)                         \
  X(System::ExecutionEngineException)                       \
  X(System::TypeInitializationException)                    \
  X(System::OutOfMemoryException)                           \
  X(System::ArrayTypeMismatchException)                     \
  X(System::Collections::Generic::KeyNotFoundException)     \
  X(System::Security::SecurityException)                    \
  X(System::Runtime::Serialization::SerializationException) \
  X(System::ArgumentException)                              \
  X(System::ArgumentNullException)                          \
  X(System::ArgumentOutOfRangeException)                    \
  X(ManagedDelegate)                                        \
  X(ManagedMulticastDelegate)                               \
  X(System::IAsyncResult)                                   \
  X(System::AsyncCallback)                                  \
  X(System::AsyncResult)                                    \
  X(System::UnhandledExceptionEventArgs)                    \
  X(System::UnhandledExceptionEventHandler)                 \
  X(ManagedDomain)                                          \
  X(ManagedThread)
#define VELTO_CORLIB_EXTERN_DESCRIBER(Type) extern template struct ManagedClassDescriber<Type>;
VELTO_CORLIB_SYSTEM_CLASSES(VELTO_CORLIB_EXTERN_DESCRIBER)
#undef VELTO_CORLIB_EXTERN_DESCRIBER
