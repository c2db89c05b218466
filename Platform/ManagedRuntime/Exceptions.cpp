// Managed exceptions on the native side: the C++ carrier, raising, creation by name and the
// unhandled-exception event.
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

// Carries managed exceptions through C++ code and raises them. A ManagedException holds its object
// through a GC handle of its own, taken here and freed by the destructor, so the object stays
// alive while the C++ exception is in flight. Most raising helpers build an object with
// NewException and pass it to RaiseException, which records a stack trace and throws the carrier.
// Exceptions that nobody handles go to the domain's event through ReportUnhandledException.
ManagedException::ManagedException(ManagedObject* exception) : m_Handle(RuntimeApi::GCHandleNew(exception, false)) {}

// A copy takes a second handle to the same object; sharing one would free it twice. The cached
// text is not copied and is built again on demand.
ManagedException::ManagedException(const ManagedException& other)
    : std::exception(other), m_Handle(RuntimeApi::GCHandleNew(other.GetObject(), false)) {}

ManagedException& ManagedException::operator=(const ManagedException& other) {
  if (this != &other) {
    // The existing handle is pointed at the other object, so each carrier still owns exactly one.
    RuntimeApi::GCHandleSetTarget(m_Handle, other.GetObject());
    // The cached text described the former object; empty makes what() build it again.
    m_What.clear();
  }
  return *this;
}

ManagedException::~ManagedException() { RuntimeApi::GCHandleFree(m_Handle); }

ManagedObject* ManagedException::GetObject() const { return RuntimeApi::GCHandleGetTarget(m_Handle); }

ManagedClass* ManagedException::GetClass() const {
  ManagedObject* o = GetObject();
  // A carrier without an object has no class.
  return o ? o->m_Class : nullptr;
}

bool ManagedException::IsOfClass(const ManagedClass* klass) const {
  return RuntimeApi::IsSubclassOf(GetClass(), klass, false);
}

// Builds the class name, a colon and the message on the first call, then returns the cached text.
// The pointer holds until this carrier is assigned to or destroyed. Since the method is noexcept,
// an exception escaping from the lookups would end the process, hence the catch for everything.
const char* ManagedException::what() const noexcept {
  if (m_What.empty()) {
    try {
      ManagedObject* o = GetObject();
      m_What = RuntimeApi::GetClassFullName(o ? o->m_Class : nullptr);
      m_What += ": ";
      // Only objects derived from System.Exception have a _message field; for others the text ends
      // after the colon.
      if (o && RuntimeApi::IsSubclassOf(o->m_Class, ClassOf<System::Exception>(), false))
        m_What += RuntimeApi::StringToUTF8(static_cast<System::Exception*>(o)->_message);
    } catch (...) {
      m_What = "managed exception";
    }
  }
  return m_What.c_str();
}

// --- raising -------------------------------------------------------------------------------------
void RuntimeApi::RaiseException(ManagedObject* exception) {
  // Raising null raises a NullReferenceException without a message instead.
  if (!exception) exception = NewException(ClassOf<System::NullReferenceException>(), nullptr);
  if (IsSubclassOf(exception->m_Class, ClassOf<System::Exception>(), false)) {
    auto* e = static_cast<System::Exception*>(exception);
    // The trace is written only once, so an object raised again, as DelegateEndInvoke does with a
    // stored exception, keeps the trace of its first raise.
    if (!e->_stackTraceString) {
      const std::string trace = GetCurrentStackTrace();
      e->_stackTraceString = NewStringFromUTF8(trace.data(), trace.size());
    }
  }
  throw ManagedException(exception);
}

// A null class means System.Exception. The message goes straight into the field and stays null
// when none is given; for a class outside System.Exception it is dropped, as there is no field to
// hold it.
ManagedObject* RuntimeApi::NewException(ManagedClass* klass, const char* message) {
  if (!klass) klass = ClassOf<System::Exception>();
  ManagedObject* o = NewObject(klass);
  if (IsSubclassOf(klass, ClassOf<System::Exception>(), false)) {
    static_cast<System::Exception*>(o)->_message = message ? NewString(message) : nullptr;
  }
  return o;
}

ManagedObject* RuntimeApi::NewExceptionByName(const ManagedImage* image, const char* nameSpace, const char* name,
                                              const char* message) {
  ManagedClass* k = ClassFromName(image, nameSpace, name);
  // An unknown name, or a class that is no exception, falls back to System.Exception with the same
  // message, so the caller still gets something it can raise.
  if (!k || !IsSubclassOf(k, ClassOf<System::Exception>(), false)) k = ClassOf<System::Exception>();
  return NewException(k, message);
}

ManagedObject* RuntimeApi::NewArgumentException(const char* parameterName, const char* message) {
  auto* e = static_cast<System::ArgumentException*>(NewException(ClassOf<System::ArgumentException>(), message));
  // Without a parameter name the field is left as created.
  if (parameterName) e->_paramName = NewString(parameterName);
  return e;
}

ManagedObject* RuntimeApi::NewArgumentNullException(const char* parameterName) {
  // The cast to the base class is enough, because _paramName belongs to ArgumentException.
  auto* e = static_cast<System::ArgumentException*>(
      NewException(ClassOf<System::ArgumentNullException>(), "Value cannot be null."));
  if (parameterName) e->_paramName = NewString(parameterName);
  return e;
}

void RuntimeApi::RaiseNullReferenceException(const char* message) {
  RaiseException(NewException(ClassOf<System::NullReferenceException>(),
                              message ? message : "Object reference not set to an instance of an object"));
}
void RaiseManagedNullReference(const char* message) { RuntimeApi::RaiseNullReferenceException(message); }

void RuntimeApi::RaiseArgumentNullException(const char* parameterName) {
  RaiseException(NewArgumentNullException(parameterName));
}
// Both arguments may be null: DelegateCombine passes no parameter name, and a null message selects
// the default text.
void RuntimeApi::RaiseArgumentException(const char* parameterName, const char* message) {
  RaiseException(
      NewArgumentException(parameterName, message ? message : "Value does not fall within the expected range."));
}
void RuntimeApi::RaiseArgumentOutOfRangeException(const char* parameterName, const char* message) {
  // Filled in here, as the name has to be set between creating the object and raising it.
  auto* e = static_cast<System::ArgumentException*>(
      NewException(ClassOf<System::ArgumentOutOfRangeException>(), message ? message : "Argument is out of range."));
  if (parameterName) e->_paramName = NewString(parameterName);
  RaiseException(e);
}
// No default text here: a null message leaves the exception's message null. The format,
// missing-method and execution-engine helpers below behave the same way.
void RuntimeApi::RaiseInvalidOperationException(const char* message) {
  RaiseException(NewException(ClassOf<System::InvalidOperationException>(), message));
}
void RuntimeApi::RaiseInvalidCastException(const char* message) {
  RaiseException(
      NewException(ClassOf<System::InvalidCastException>(), message ? message : "Specified cast is not valid."));
}
void RuntimeApi::RaiseIndexOutOfRangeException() {
  RaiseException(NewException(ClassOf<System::IndexOutOfRangeException>(), "Array index is out of range."));
}
void RuntimeApi::RaiseOverflowException(const char* message) {
  RaiseException(NewException(ClassOf<System::OverflowException>(),
                              message ? message : "Arithmetic operation resulted in an overflow."));
}
void RuntimeApi::RaiseNotSupportedException(const char* message) {
  RaiseException(
      NewException(ClassOf<System::NotSupportedException>(), message ? message : "Specified method is not supported."));
}
void RuntimeApi::RaiseKeyNotFoundException(const char* message) {
  RaiseException(NewException(ClassOf<System::Collections::Generic::KeyNotFoundException>(),
                              message ? message : "The given key was not present in the dictionary."));
}
void RuntimeApi::RaiseFormatException(const char* message) {
  RaiseException(NewException(ClassOf<System::FormatException>(), message));
}
void RuntimeApi::RaiseMissingMethodException(const char* message) {
  RaiseException(NewException(ClassOf<System::MissingMethodException>(), message));
}
void RuntimeApi::RaiseExecutionEngineException(const char* message) {
  RaiseException(NewException(ClassOf<System::ExecutionEngineException>(), message));
}
void RuntimeApi::RaiseOutOfMemoryException() {
  // No allocation may succeed here: a preallocated instance is thrown.
  static ManagedObject* instance = nullptr;
  // Later raises throw this same object again instead of asking for memory.
  if (!instance) instance = NewObjectOrNull(ClassOf<System::OutOfMemoryException>());
  // Thrown directly, because RaiseException would allocate a string for the stack trace.
  throw ManagedException(instance);
}

// --- unhandled exceptions ------------------------------------------------------------------------
void RuntimeApi::ReportUnhandledException(ManagedObject* exception) {
  ManagedDomain* domain = GetDomain();
  // Without a domain or a registered handler the exception is dropped silently.
  if (!domain || !domain->m_UnhandledException) return;
  try {
    // Creating the arguments is inside the try too, so a managed exception raised here does not
    // reach the caller, such as the worker thread reporting a failed callback.
    auto* args = New<System::UnhandledExceptionEventArgs>(exception, true);
    // The domain itself is passed as the event's sender.
    InvokeDelegate<void, ManagedObject*, System::UnhandledExceptionEventArgs*>(domain->m_UnhandledException, domain,
                                                                               args);
  } catch (const ManagedException&) {
    // An exception from a handler of the unhandled-exception event is dropped.
  }
}
