#pragma once
// The managed runtime's interface: start and stop, internal calls, images and classes,
// objects, arrays and strings, invocation, exceptions, the collector and its handles,
// threads and delegates. Failures are managed exceptions (ManagedException), never codes.
// Left out: loading metadata or code from files (assemblies are the images the compiled-in
// classes name), multi-dimensional arrays beyond their layout, application domains other than
// the root one, remoting, and every base-library class the managed code does not use.
//
// The collector is bdwgc: it scans the stacks of registered threads, static data and its
// own heap. A managed reference kept anywhere else (engine records, native containers,
// thread-local storage) must be held through a GC handle (32-bit: normal, pinned, weak) or in a
// traced container (TracedContainers.h). Objects are scanned memory; strings and arrays are
// pointer-free only when their elements cannot hold a reference (a struct holds one when a field
// does, or when bytes no field describes leave room for a pointer).
//
// Threads: a thread is registered with the collector before its first managed access
// (allocation, handle read, invocation, liveness walk) and released when it ends; the
// asynchronous-call worker also while it waits with nothing queued (UnregisterThreadUntilNextUse,
// Collector.h), so its stack keeps nothing of its last call. Engine threads that run managed code
// attach through ManagedThreadHooks (Runtime/Core/Threads), which the scripting host installs:
// "VeltoPreload" while it runs, and every thread that runs a job (the workers and the threads
// that help while they wait) before its first job. Thread-local storage is not scanned, so it
// never holds the only reference (the class generator refuses a thread_local of a managed type
// in a cpp: line). The collector's own parallel marking threads are "GC-marker-N".
//
// Finalizers: unreachable objects with a finalizer wait in a due queue the collector scans; the
// main thread runs them, a bounded share per frame (RunScriptingFinalizersForFrame), all of them
// in GcCollect and at shutdown after one last collection (so what the engine let go during its
// clean-up still finalizes). As the player ends, FinalizeEverythingForExit finalizes every object
// that still has a finalizer, reachable or not, so the native records managed objects own
// (curves, coroutine records, text generators) are freed and the leak check sees none.
//
// Calls go through per-method call thunks taking argument pointers. VirtualCall takes the class's
// virtual-table entry when it shares the method's slot root (the method that introduced the
// slot); interfaces and shared generic code take the general lookup.
//
// Sections: start, stop; internal calls; domain, images; classes; objects; arrays, strings;
// exceptions; collector; threads; delegates, values; C++ conveniences.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedException.h"

struct ManagedDomain;
struct ManagedThread;
struct ManagedDelegate;
struct ManagedTypeObject;

/// One managed frame of the calling thread: pushed by every invocation through the runtime,
/// linked on the C++ stack; stack traces walk them.
struct ManagedFrame {
  const ManagedMethod* m_Method;
  ManagedFrame* m_Previous;
};
namespace managed_detail {
extern constinit thread_local ManagedFrame* t_TopManagedFrame;
/// Whether the calling thread is known to the collector (its stack is scanned).
extern constinit thread_local bool t_ThreadRegisteredWithCollector;
/// Registers the calling thread with the collector (it must have been started).
void RegisterThreadWithCollector();
}  // namespace managed_detail
/// The innermost managed frame of the calling thread.
inline ManagedFrame*& CurrentManagedFrame() {
#if defined(__SANITIZE_ADDRESS__)
  // The slot's address through a register: the sanitizer's null check would otherwise test it
  // through the flags of the add that forms it, which the linker's TLS relaxation turns into a
  // lea, so the test reads stale flags and reports a null access that is not there.
  ManagedFrame** slot = &managed_detail::t_TopManagedFrame;
  asm("" : "+r"(slot));
  return *slot;
#else
  return managed_detail::t_TopManagedFrame;
#endif
}

class ManagedFrameScope {
 public:
  explicit ManagedFrameScope(const ManagedMethod* method) {
    ManagedFrame* previous = CurrentManagedFrame();
    // Read into a general register: a vector load of the slot (the compiler fuses the two
    // fields' stores) would not be forwarded the store the previous frame's exit made, and
    // stalls every call.
    asm("" : "+r"(previous));
    m_Frame.m_Method = method;
    m_Frame.m_Previous = previous;
    CurrentManagedFrame() = &m_Frame;
  }
  ~ManagedFrameScope() { CurrentManagedFrame() = m_Frame.m_Previous; }
  ManagedFrameScope(const ManagedFrameScope&) = delete;
  ManagedFrameScope& operator=(const ManagedFrameScope&) = delete;

 private:
  ManagedFrame m_Frame;
};

/// Calls `method` on `target` with argument pointers (ManagedInvoker conventions). A managed
/// exception comes back in `exception` with a null result. A null method does nothing.
ManagedObject* RuntimeInvoke(const ManagedMethod* method, void* target, void** arguments, ManagedObject** exception);
/// The same call with the result stored unboxed at `result`, which has room for one value of
/// the method's return type (unused for void methods): no allocation for value results.
/// Returns false for a null method or after a managed exception (then in `exception`).
inline bool RuntimeInvokeUnboxed(const ManagedMethod* method, void* target, void** arguments, void* result,
                                 ManagedObject** exception);
namespace managed_detail {
/// Runs `call`; a managed exception it raises comes back in `exception` with `failed` as the
/// answer (or propagates when there is no out-parameter).
template <class R, class Call>
R CatchingManaged(ManagedObject** exception, R failed, Call&& call) {
  try {
    return call();
  } catch (const ManagedException& e) {
    if (!exception) throw;
    *exception = e.GetObject();
    return failed;
  }
}
/// RuntimeInvokeUnboxed for every call but a plain instance call from a registered thread.
bool InvokeUnboxedSlow(const ManagedMethod* method, void* target, void** arguments, void* result,
                       ManagedObject** exception);
}  // namespace managed_detail

/// Delegates' asynchronous calls: BeginInvoke with the invocation's arguments as an object
/// array (value types boxed), a completion callback and a state object; EndInvoke returns the
/// result (boxed for value types) or raises the call's exception. A second EndInvoke raises
/// System.InvalidOperationException.
ManagedObject* DelegateBeginInvoke(ManagedDelegate* delegate, ManagedArrayOf<ManagedObject*>* arguments,
                                   ManagedDelegate* callback, ManagedObject* state);
ManagedObject* DelegateEndInvoke(ManagedDelegate* delegate, ManagedObject* asyncResult);

/// Resolves an internal call by its full name: the exact text, then the text before the
/// first "("; null when neither is registered.
const void* ResolveInternalCall(const char* name);

namespace RuntimeApi {

// --- start, stop ---------------------------------------------------------------------------------
/// Starts the runtime on the calling (main) thread: sets the C locale from the environment,
/// starts the collector, builds every registered class and creates the root domain.
/// The first call does the work; a call after Shutdown marks the runtime running again over
/// the same collector, classes and domain (a process that boots the player more than once).
void Init(const char* rootDomainName);
/// True between Init and Shutdown.
bool IsInitialized();
/// The runtime version text the runtime starts with.
const char* GetRuntimeVersion();
void SetCommandLine(int argumentCount, const char* const* arguments);
int GetCommandLineCount();
const char* GetCommandLineArgument(int index);
void SetConfigDirectory(const char* directory);
void SetDataDirectory(const char* directory);
const char* GetConfigDirectory();
const char* GetDataDirectory();
/// 0: the legacy policy (unhandled exceptions on other threads do not end the process).
void SetUnhandledExceptionPolicy(int policy);
int GetUnhandledExceptionPolicy();
/// Runs pending finalizers and marks the runtime stopped; records stay valid.
void Shutdown();

// --- internal calls ------------------------------------------------------------------------------
/// Registers a native function under a name; a repeated name replaces the function.
void AddInternalCall(const char* name, const void* function);

// --- domain, images ------------------------------------------------------------------------------
ManagedDomain* GetDomain();
/// The image of an assembly file name ("VeltoEngine.dll"; a path's folders are ignored);
/// null when no such assembly is compiled in.
ManagedImage* OpenAssembly(const char* fileName);
ManagedImage* GetCorlibImage();
/// The class of that namespace and name defined in the image, or null (nested classes are
/// named "Outer/Inner").
ManagedClass* ClassFromName(const ManagedImage* image, const char* nameSpace, const char* name);

// --- classes -------------------------------------------------------------------------------------
/// True when `klass` is `base`, derives from it, or (with interfaces) implements it.
bool IsSubclassOf(const ManagedClass* klass, const ManagedClass* base, bool checkInterfaces);
/// Whether a value of class `from` may be stored where `to` is expected.
bool IsAssignableFrom(const ManagedClass* to, const ManagedClass* from);
ManagedClass* ArrayClassOf(ManagedClass* element);
/// The System.Type object of a class (one per class, never collected); null for null.
ManagedTypeObject* GetTypeObject(ManagedClass* klass);
ManagedClass* TypeObjectGetClass(const ManagedTypeObject* type);
/// Iterates a class's own methods: start with *iterator == 0; null at the end.
const ManagedMethod* ClassNextMethod(const ManagedClass* klass, size_t* iterator);
const ManagedField* ClassNextField(const ManagedClass* klass, size_t* iterator);
/// A field of the class or its bases by name, or null.
const ManagedField* ClassGetFieldFromName(const ManagedClass* klass, const char* name);
/// The nearest method of that name and parameter count (-1: any) in the class or its bases.
const ManagedMethod* ClassGetMethodFromName(const ManagedClass* klass, const char* name, int parameterCount);
const ManagedProperty* ClassGetPropertyFromName(const ManagedClass* klass, const char* name);
/// Whether an attribute list holds an attribute of `attributeClass` (or a subclass).
bool HasAttribute(const RuntimeVector<ManagedAttribute>& attributes, const ManagedClass* attributeClass);
/// The attribute instance of that class from a list (created once), or null.
ManagedObject* GetAttribute(RuntimeVector<ManagedAttribute>& attributes, const ManagedClass* attributeClass);
/// The instance of one attribute record (created once, kept as long as the record).
ManagedObject* GetAttributeInstance(ManagedAttribute& attribute);
/// "Namespace.Name" with nesting ("Outer/Inner") and type arguments ("List`1[System.Int32]").
std::string GetClassFullName(const ManagedClass* klass);
/// The full name of a type, by-reference types with a trailing "&".
std::string GetTypeFullName(const ManagedType* type);
/// "Namespace.Class::Method" of a method.
std::string GetMethodFullName(const ManagedMethod* method);
/// Runs the static constructors of the class's bases (the root's first) and then its own, each
/// once; other threads wait until it has run, the thread running it comes straight back. When it raised, this and every
/// later call raise System.TypeInitializationException (the first with the raised exception inside).
void RunClassConstructor(ManagedClass* klass);
/// RunClassConstructor unless the class has none or it ran (the check of every first access:
/// instance creation, static calls through the runtime, generated static members).
inline void EnsureClassConstructed(ManagedClass* klass) {
  if (klass->m_ClassConstructor && klass->m_ClassConstructorState.load(std::memory_order_acquire) != 2) [[unlikely]]
    RunClassConstructor(klass);
}

// --- objects -------------------------------------------------------------------------------------
/// A new object with zeroed fields; no constructor runs. System.OutOfMemoryException when
/// the collector cannot allocate; an abstract class or an interface raises
/// System.MemberAccessException.
ManagedObject* NewObject(ManagedClass* klass);
/// The same, answering null instead of raising.
ManagedObject* NewObjectOrNull(ManagedClass* klass);
/// Runs the parameterless constructor; returns the exception it raised, or null. An object
/// whose class has no such constructor is left as it is.
ManagedObject* InitObjectCatching(ManagedObject* object);
/// The implementation of a virtual or interface method for the object's class; the method
/// itself when it is not virtual; null when the class implements no such interface.
const ManagedMethod* GetVirtualMethod(const ManagedObject* object, const ManagedMethod* method);
const ManagedMethod* GetVirtualMethodForClass(const ManagedClass* klass, const ManagedMethod* method);
ManagedObject* Box(ManagedClass* klass, const void* value);
/// Address of the value inside a boxed object.
void* Unbox(ManagedObject* object);
/// The object when it is an instance of the class (or implements it), else null.
ManagedObject* IsInstance(ManagedObject* object, const ManagedClass* klass);
/// The same, raising System.InvalidCastException for a non-null object of another class.
ManagedObject* CastClass(ManagedObject* object, const ManagedClass* klass);
/// A shallow copy (System.Object.MemberwiseClone).
ManagedObject* CloneObject(ManagedObject* object);
void MonitorEnter(ManagedObject* object);
void MonitorExit(ManagedObject* object);

// --- arrays, strings -----------------------------------------------------------------------------
/// A new zeroed one-dimensional array; a negative length raises System.OverflowException.
ManagedArray* NewArrayOfElementClass(ManagedClass* element, int64_t length);
size_t GetArrayLength(const ManagedArray* array);
ManagedString* NewString(const char* utf8);
ManagedString* NewStringFromUTF8(const char* utf8, size_t byteLength);
ManagedString* NewStringFromUTF16(const char16_t* units, size_t unitCount);
/// A new string of `unitCount` zero code units, to be filled before it is shared.
ManagedString* AllocateString(size_t unitCount);
ManagedString* EmptyString();
size_t GetStringLength(const ManagedString* string);
const char16_t* GetStringChars(const ManagedString* string);
/// UTF-8 of a managed string (lone surrogates kept as their own code points); "" for null.
std::string StringToUTF8(const ManagedString* string);

// --- exceptions ----------------------------------------------------------------------------------
/// A new exception of a class found by name in an image (System.Exception when the name is
/// unknown), with its message.
ManagedObject* NewExceptionByName(const ManagedImage* image, const char* nameSpace, const char* name,
                                  const char* message);
ManagedObject* NewArgumentNullException(const char* parameterName);
ManagedObject* NewArgumentException(const char* parameterName, const char* message);
ManagedObject* NewException(ManagedClass* klass, const char* message);
/// Throws the exception as a managed exception, recording its stack trace.
[[noreturn]] void RaiseException(ManagedObject* exception);
/// Raises the domain's unhandled-exception event with the exception (handler exceptions are
/// dropped), then returns.
void ReportUnhandledException(ManagedObject* exception);
/// The formatted managed stack of the calling thread, innermost frame first.
std::string GetCurrentStackTrace(int skipFrames = 0);

// Shorthands that raise the base-library exceptions (printf-style messages).
[[noreturn]] void RaiseNullReferenceException(const char* message = nullptr);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseArgumentException(const char* parameterName, const char* message);
[[noreturn]] void RaiseArgumentOutOfRangeException(const char* parameterName, const char* message = nullptr);
[[noreturn]] void RaiseInvalidOperationException(const char* message);
[[noreturn]] void RaiseInvalidCastException(const char* message = nullptr);
[[noreturn]] void RaiseIndexOutOfRangeException();
[[noreturn]] void RaiseOverflowException(const char* message = nullptr);
[[noreturn]] void RaiseNotSupportedException(const char* message = nullptr);
[[noreturn]] void RaiseKeyNotFoundException(const char* message = nullptr);
[[noreturn]] void RaiseFormatException(const char* message);
[[noreturn]] void RaiseMissingMethodException(const char* message);
[[noreturn]] void RaiseExecutionEngineException(const char* message);
[[noreturn]] void RaiseOutOfMemoryException();

// --- collector -----------------------------------------------------------------------------------
enum GCHandleKind : uint32_t {
  kGCHandleWeak = 0,                   // cleared when the object becomes unreachable
  kGCHandleWeakTrackResurrection = 1,  // cleared only when the object is reclaimed
  kGCHandleNormal = 2,                 // keeps the object alive
  kGCHandlePinned = 3,                 // keeps the object alive (objects never move here)
};
/// A handle for the object (0 for a null object with a strong kind is still a valid handle).
uint32_t GCHandleNew(ManagedObject* object, bool pinned);
uint32_t GCHandleNewWeak(ManagedObject* object, bool trackResurrection);
/// The object, or null once a weak handle's object has been collected (or for handle 0).
ManagedObject* GCHandleGetTarget(uint32_t handle);
void GCHandleSetTarget(uint32_t handle, ManagedObject* object);
void GCHandleFree(uint32_t handle);
GCHandleKind GCHandleGetKind(uint32_t handle);
/// A full collection; on the main thread the finalizers that became due run afterwards.
void GcCollect();
/// Runs the finalizers that are due, oldest first, at most `maxCount` of them (all when
/// negative); the rest wait for the next call. Main thread only (elsewhere nothing happens).
/// Returns how many ran.
int RunPendingFinalizers(int maxCount = -1);
/// The process is ending: every object that still has a finalizer finalizes now, reachable or
/// not, so the native records such objects own are freed before exit. Main thread only, after
/// Shutdown; no managed code may run afterwards.
void FinalizeEverythingForExit();
/// Bytes in the collector's heap.
size_t GcGetHeapSize();
void SuppressFinalize(ManagedObject* object);
void ReRegisterForFinalize(ManagedObject* object);
/// Zeroed memory in the collector's heap that the collector scans for managed references and
/// frees once nothing reachable points at it (the storage of what a managed object owns
/// natively, such as a delegate's C++ callable).
void* AllocateCollectedMemory(size_t size);
/// Zeroes a block of AllocateCollectedMemory once its owner is done with it, so that a stale
/// word that still points at the block (the scan is conservative) keeps nothing it held alive.
void ClearCollectedMemory(void* memory);
/// Zeroed memory that the collector scans but never frees: a root until FreeTraceableMemory
/// (the storage of the collector-visible containers, TracedContainers.h).
void* AllocateTraceableMemory(size_t size);
void FreeTraceableMemory(void* memory);

/// Walks managed objects for the engine's unused-asset collection: every object reachable
/// from a root (or from the static fields of every class) whose class derives from the
/// filter class is reported once.
struct LivenessState;
using LivenessRegisterCallback = void (*)(ManagedObject** objects, int count, void* userData);
LivenessState* LivenessBegin(ManagedClass* filter, int capacity, LivenessRegisterCallback callback, void* userData);
void LivenessFromRoot(ManagedObject* root, LivenessState* state);
void LivenessFromStatics(LivenessState* state);
void LivenessFinish(LivenessState* state);

// --- threads -------------------------------------------------------------------------------------
/// The calling thread's thread object, or null when the thread is not attached.
ManagedThread* CurrentThread();
/// Registers the calling thread with the collector and gives it a thread object (the
/// existing one when it is already attached).
ManagedThread* AttachThread(ManagedDomain* domain);
/// Unregisters the calling thread (the thread object must be the caller's own). The main
/// thread stays attached.
void DetachThread(ManagedThread* thread);
bool IsMainThread();

// --- delegates, values ---------------------------------------------------------------------------
/// A new delegate of `delegateClass` bound to `method` on `target` (null for static
/// methods). System.ArgumentException when the method's signature does not fit the
/// delegate's Invoke.
ManagedDelegate* CreateDelegate(ManagedClass* delegateClass, ManagedObject* target, const ManagedMethod* method);
/// Invocation lists joined (either may be null); delegates of different classes raise
/// System.ArgumentException.
ManagedDelegate* DelegateCombine(ManagedDelegate* a, ManagedDelegate* b);
/// `source` without the last occurrence of `value`'s invocation list.
ManagedDelegate* DelegateRemove(ManagedDelegate* source, ManagedDelegate* value);
bool DelegateEquals(const ManagedDelegate* a, const ManagedDelegate* b);
/// Calls a delegate with boxed arguments (System.Delegate.DynamicInvoke).
ManagedObject* DelegateDynamicInvoke(ManagedDelegate* delegate, ManagedArrayOf<ManagedObject*>* arguments);
int32_t StringHash(const ManagedString* string);
int32_t FloatHash(float value);
int32_t DoubleHash(double value);

// --- C++ conveniences ----------------------------------------------------------------------------
}  // namespace RuntimeApi
namespace managed_detail {
// Whether T (or a base) declares any Ctor, whatever its parameters: naming Ctor through a class
// that also inherits one from CtorProbe is ambiguous exactly then.
struct CtorProbe {
  int Ctor;
};
template <class T>
struct CtorProbeOf : T, CtorProbe {};
template <class T>
concept DeclaresCtor = !requires {
  &CtorProbeOf<T>::Ctor;
};
}  // namespace managed_detail
namespace RuntimeApi {
/// A new object of T, then T::Ctor(arguments...). A class without constructors takes no
/// arguments; a class whose constructors all take parameters is not made without them.
template <class T, class... Args>
T* New(Args&&... arguments) {
  if constexpr (requires(T * t) { t->Ctor(std::forward<Args>(arguments)...); }) {
    T* object = static_cast<T*>(NewObject(ClassOf<T>()));
    object->Ctor(std::forward<Args>(arguments)...);
    return object;
  } else {
    static_assert(sizeof...(Args) == 0, "T has no Ctor taking these arguments");
    static_assert(!managed_detail::DeclaresCtor<T>, "T has no parameterless Ctor: pass its constructor's arguments");
    return static_cast<T*>(NewObject(ClassOf<T>()));
  }
}
/// Calls a virtual or interface method, dispatched on the object's class.
template <auto F, class... Args>
decltype(auto) VirtualCall(ManagedObject* self, Args&&... arguments);
/// DelegateCombine and DelegateRemove for delegates of one type D (an event's add and remove):
/// handler = RuntimeApi::CombineDelegates(handler, added).
template <class D>
D* CombineDelegates(D* a, D* b) {
  return static_cast<D*>(DelegateCombine(a, b));
}
template <class D>
D* RemoveDelegate(D* source, D* value) {
  return static_cast<D*>(DelegateRemove(source, value));
}

}  // namespace RuntimeApi

/// A non-private static field of a class with a static constructor: C++ reads and writes
/// through it run the constructor first (the generator declares such fields this way).
template <class T, class Owner>
struct ManagedStaticField {
  T m_Value;

  T& Get() {
    RuntimeApi::EnsureClassConstructed(ClassOf<Owner>());
    return m_Value;
  }
  operator T&() { return Get(); }
  ManagedStaticField& operator=(const T& value) {
    Get() = value;
    return *this;
  }
  T operator->() requires std::is_pointer_v<T> { return Get(); }
};

/// Where one C++ instantiation of a class template keeps a static field: the liveness walk's
/// roots beside the records' static fields (a shared-form instance's record describes the
/// placeholders' storage, not this one).
struct ManagedGenericStaticRoot {
  void* m_Address = nullptr;
  /// The value type's class (null for a reference).
  ManagedClassGetter m_ValueClass = nullptr;
  ManagedGenericStaticRoot* m_Previous = nullptr;
  ManagedGenericStaticRoot* m_Next = nullptr;
};
namespace managed_detail {
void AddGenericStaticRoot(ManagedGenericStaticRoot* root);
void RemoveGenericStaticRoot(ManagedGenericStaticRoot* root);
}  // namespace managed_detail

/// A static field of a class template (the generator declares them this way): each C++
/// instantiation that uses the field registers its storage as a root of the liveness walk when
/// its library is loaded. Reads and writes go straight to the value.
template <class T>
struct ManagedGenericStatic {
  T m_Value;
  ManagedGenericStaticRoot m_Root;

  // The value is left as static initialization made it (zero or its constant): code run
  // earlier in the start-up may already have stored into it.
  ManagedGenericStatic() { Register(); }
  explicit ManagedGenericStatic(const T& value) : m_Value(value) { Register(); }
  ~ManagedGenericStatic() {
    if (m_Root.m_Address) managed_detail::RemoveGenericStaticRoot(&m_Root);
  }
  ManagedGenericStatic(const ManagedGenericStatic&) = delete;

  T& Get() { return m_Value; }
  operator T&() { return m_Value; }
  ManagedGenericStatic& operator=(const T& value) {
    m_Value = value;
    return *this;
  }
  ManagedGenericStatic& operator=(const ManagedGenericStatic& other) {
    m_Value = other.m_Value;
    return *this;
  }
  T operator->() requires std::is_pointer_v<T> { return m_Value; }

 private:
  void Register() {
    // The shared instantiation's storage is a static field of the shared records; a field
    // without references holds nothing to walk.
    if constexpr (!managed_detail::ContainsGenericArg<std::remove_cv_t<T>>::value) {
      if constexpr (kIsManagedReference<T>) {
        m_Root.m_Address = &m_Value;
        managed_detail::AddGenericStaticRoot(&m_Root);
      } else if constexpr (std::is_class_v<T> && !std::is_base_of_v<ManagedObject, T>) {
        m_Root.m_Address = &m_Value;
        m_Root.m_ValueClass = &ContextTypeClass<T>;
        managed_detail::AddGenericStaticRoot(&m_Root);
      }
    }
  }
};

/// The object's Equals, GetHashCode and ToString, dispatched on its class.
bool ObjectEquals(ManagedObject* a, ManagedObject* b);
int32_t ObjectGetHashCode(ManagedObject* object);
ManagedString* ObjectToString(ManagedObject* object);
/// Static Object.Equals: identical, both null, or a.Equals(b).
bool ObjectStaticEquals(ManagedObject* a, ManagedObject* b);

/// A managed string from UTF-8 text (the common case in C++ code).
inline ManagedString* MakeManagedString(const char* utf8) { return RuntimeApi::NewString(utf8); }
inline ManagedString* MakeManagedString(const std::string& utf8) {
  return RuntimeApi::NewStringFromUTF8(utf8.data(), utf8.size());
}

template <class T>
ManagedArrayOf<T>* ManagedArrayOf<T>::New(int32_t length) {
  return static_cast<ManagedArrayOf<T>*>(RuntimeApi::NewArrayOfElementClass(TypeClass<T>(), length));
}

/// The object as T when its class is T's class or derives from it (interfaces included),
/// else null.
template <class T>
T* ManagedCast(ManagedObject* object) {
  return static_cast<T*>(RuntimeApi::IsInstance(object, ClassOf<T>()));
}
/// The same, raising System.InvalidCastException for an object of another class.
template <class T>
T* ManagedCastChecked(ManagedObject* object) {
  return static_cast<T*>(RuntimeApi::CastClass(object, ClassOf<T>()));
}

namespace managed_detail {
/// The implementation of `method` for an object of class `k`: straight from the slot when the
/// method's class is one of k's bases; interfaces and shared generic code take the general
/// lookup.
inline const ManagedMethod* DispatchTarget(const ManagedClass* k, const ManagedMethod* method) {
  // The slot's entry implements the method when it shares the method's slot root; reading
  // the root costs nothing beyond fetching the entry.
  if (const ManagedMethod* root = method->m_SlotRoot) [[likely]] {
    const size_t slot = static_cast<size_t>(method->m_Slot);
    if (slot < k->m_VTable.size()) [[likely]] {
      const ManagedMethod* entry = k->m_VTable[slot];
      if (entry->m_SlotRoot == root) [[likely]]
        return entry;
    }
  }
  return RuntimeApi::GetVirtualMethodForClass(k, method);
}
/// The receiver for a dispatched target that is not a plain reference-type body: the value of
/// a boxed value type; raises System.ExecutionEngineException when there is no body to run.
void* SpecialDispatchReceiver(const ManagedMethod* base, const ManagedMethod* target, ManagedObject* self);

template <class R, class... A, class... Args>
R CallDirect(void (*direct)(), void* self, TypeList<A...>, Args&&... arguments) {
  return reinterpret_cast<R (*)(void*, A...)>(direct)(self, std::forward<Args>(arguments)...);
}
}  // namespace managed_detail

template <auto F, class... Args>
[[gnu::always_inline]] inline decltype(auto) RuntimeApi::VirtualCall(ManagedObject* self, Args&&... arguments) {
  using Traits = managed_detail::FunctionTraits<decltype(F)>;
  static_assert(!Traits::kStatic, "only instance methods dispatch");
  const ManagedMethod* base = MethodOf<F>();
  if (!self) [[unlikely]]
    RaiseNullReferenceException();
  const ManagedMethod* target = managed_detail::DispatchTarget(self->m_Class, base);
  void* receiver = self;
  if (!target || !target->m_DirectCall || target->m_ThisIsValue) [[unlikely]]
    receiver = managed_detail::SpecialDispatchReceiver(base, target, self);
  ManagedFrameScope frame(target);
  return managed_detail::CallDirect<typename Traits::Result>(
      target->m_DirectCall, receiver, typename Traits::Arguments{}, std::forward<Args>(arguments)...);
}

// In line: the path of every behaviour message and coroutine step (forced: the handler makes
// GCC keep it out of line otherwise).
[[gnu::always_inline]] inline bool RuntimeInvokeUnboxed(const ManagedMethod* method, void* target, void** arguments,
                                                        void* result, ManagedObject** exception) {
  if (!method || !method->m_RawInvoker || !target || method->IsStatic() || method->m_ThisIsValue ||
      !managed_detail::t_ThreadRegisteredWithCollector) [[unlikely]]
    return managed_detail::InvokeUnboxedSlow(method, target, arguments, result, exception);
  if (exception) *exception = nullptr;
  // The handler written out rather than through CatchingManaged, so that the call stays in
  // line in its caller.
  try {
    ManagedFrameScope frame(method);
    method->m_RawInvoker(method, target, arguments, result);
    return true;
  } catch (const ManagedException& e) {
    if (!exception) throw;
    *exception = e.GetObject();
    return false;
  }
}
