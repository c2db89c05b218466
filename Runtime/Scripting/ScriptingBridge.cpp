/*
 * Gives the engine one narrow layer over the managed runtime: raising exceptions, converting
 * strings, reaching array elements, creating objects and reading class, method, field and type
 * data. Most functions forward to RuntimeApi after settling what a null input means, so callers
 * get an empty value back instead of a crash. State is kept in two places, the class-ID map and
 * the table of attached threads, each guarded by its own mutex. Functions that raise do not return
 * to their caller, while those that catch either log the exception or hand it back.
 */
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingLookup.h"

// --- raising managed exceptions ------------------------------------------------------------------
namespace {

// Upper bound of a formatted message, terminator included: longer text is cut to 5119 bytes.
constexpr size_t kRaiseBufferSize = 5120;

std::string FormatRaiseMessage(const char* format, va_list arguments) {
  char buffer[kRaiseBufferSize];
  // A null format gives an empty message and leaves the arguments unread.
  if (!format) return std::string();
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  return std::string(buffer);
}

// RuntimeApi::RaiseException must not come back, since this function promises the compiler that it
// does not return.
[[noreturn]] void RaiseCorlib(const char* nameSpace, const char* className, const std::string& message) {
  RuntimeApi::RaiseException(
      RuntimeApi::NewExceptionByName(RuntimeApi::GetCorlibImage(), nameSpace, className, message.c_str()));
}

}  // namespace

// A macro because va_start has to run in the variadic function itself. It declares the locals
// `arguments` and the message, so it can be used once per scope.
#define VELTO_FORMAT_RAISE_MESSAGE(format, message)                  \
  va_list arguments;                                                 \
  va_start(arguments, format);                                       \
  const std::string message = FormatRaiseMessage(format, arguments); \
  va_end(arguments)

// Finds the class in the base library's image only; an engine exception class needs
// RaiseVeltoException.
void RaiseScriptingException(const char* nameSpace, const char* className, const char* format, ...) {
  VELTO_FORMAT_RAISE_MESSAGE(format, message);
  RaiseCorlib(nameSpace, className, message);
}
// The message forms over base-library exception classes.
#define VELTO_DEFINE_CORLIB_RAISE(function, nameSpace, className) \
  void function(const char* format, ...) {                        \
    VELTO_FORMAT_RAISE_MESSAGE(format, message);                  \
    RaiseCorlib(nameSpace, className, message);                   \
  }
VELTO_DEFINE_CORLIB_RAISE(RaiseNullReferenceException, "System", "NullReferenceException")
VELTO_DEFINE_CORLIB_RAISE(RaiseArgumentException, "System", "ArgumentException")
VELTO_DEFINE_CORLIB_RAISE(RaiseInvalidOperationException, "System", "InvalidOperationException")
VELTO_DEFINE_CORLIB_RAISE(RaiseIndexOutOfRangeException, "System", "IndexOutOfRangeException")
VELTO_DEFINE_CORLIB_RAISE(RaiseSecurityException, "System.Security", "SecurityException")
#undef VELTO_DEFINE_CORLIB_RAISE

void RaiseVeltoException(const char* format, ...) {
  VELTO_FORMAT_RAISE_MESSAGE(format, message);
  // The class lives in the scripting assembly at index 0, not in the base library, so RaiseCorlib
  // cannot create it.
  ManagedObject* exception =
      RuntimeApi::NewExceptionByName(GetScriptingAssemblyImage(0), "VeltoEngine", "VeltoException", message.c_str());
  // Every engine exception carries the result code 0x80004003.
  static_cast<System::Exception*>(exception)->_HResult = int32_t(0x80004003u);
  RuntimeApi::RaiseException(exception);
}
#undef VELTO_FORMAT_RAISE_MESSAGE

void RaiseArgumentNullException(const char* parameterName) {
  RuntimeApi::RaiseException(RuntimeApi::NewArgumentNullException(parameterName));
}

// The object is not looked at: this raises on every call, with an empty message.
void RaiseNullReferenceForMissingObject(ScriptingObjectPtr) { RaiseCorlib("System", "NullReferenceException", ""); }

// Returns its argument so that the check can sit inside a larger expression; for null it does not
// return.
ScriptingObjectPtr RaiseNullReferenceIfNull(ScriptingObjectPtr object) {
  if (!object) RaiseCorlib("System", "NullReferenceException", "(null)");
  return object;
}
ScriptingArrayPtr RaiseNullReferenceIfNull(ScriptingArrayPtr array) {
  if (!array) RaiseCorlib("System", "NullReferenceException", "(null)");
  return array;
}

// --- strings -------------------------------------------------------------------------------------
ScriptingStringPtr CreateScriptingString(const char* utf8) { return RuntimeApi::NewString(utf8 ? utf8 : ""); }
ScriptingStringPtr CreateScriptingString(const std::string& utf8) {
  return RuntimeApi::NewStringFromUTF8(utf8.data(), utf8.size());
}
// For null text the length is forced to 0, whatever the caller passed, as reading byteLength bytes
// from the "" literal would run past its end.
ScriptingStringPtr CreateScriptingStringFromUTF8(const char* utf8, size_t byteLength) {
  return RuntimeApi::NewStringFromUTF8(utf8 ? utf8 : "", utf8 ? byteLength : 0);
}

// Null, an empty string and a failed conversion all give an empty result, so a caller cannot tell
// them apart.
std::string ScriptingStringToUTF8(ScriptingStringPtr string) {
  if (!string) return std::string();
  const size_t units = RuntimeApi::GetStringLength(string);
  if (units == 0) return std::string();
  // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair 4 bytes for its two units,
  // so 4 per unit always suffices: 10 units reserve 40 bytes.
  char* buffer = static_cast<char*>(AllocateMemory(units * 4, kMemTempAlloc, 16, __FILE__, __LINE__));
  size_t bytes = 0;
  std::string result;
  // The byte count is passed to assign, so a zero character inside the string does not cut the
  // result short.
  if (ConvertUTF16ToUTF8(RuntimeApi::GetStringChars(string), units, buffer, bytes)) result.assign(buffer, bytes);
  FreeMemory(buffer, kMemTempAlloc);
  return result;
}

int32_t ICallString::GetLength() const { return str ? static_cast<int32_t>(RuntimeApi::GetStringLength(str)) : 0; }

// --- arrays --------------------------------------------------------------------------------------
ScriptingArrayPtr ScriptingArray::New(ScriptingClassPtr elementClass, int, int64_t length) {
  // The integer parameter is ignored; the element class alone fixes the element size.
  return RuntimeApi::NewArrayOfElementClass(elementClass, length);
}
// Null counts as length 0, so a loop over the elements simply does not run.
int32_t ScriptingArray::GetLength(ScriptingArrayPtr array) {
  return array ? static_cast<int32_t>(RuntimeApi::GetArrayLength(array)) : 0;
}
int32_t GetManagedArrayLength(ScriptingArrayPtr array) { return ScriptingArray::GetLength(array); }
// Index 3 with element size 8 lies 24 bytes into the data. The array must not be null and the
// index must be in range, as neither is checked; elementSize has to be the real stride, which
// GetArrayElementSize gives.
void* ScriptingArray::ElementAddress(ScriptingArrayPtr array, int64_t index, int elementSize) {
  return static_cast<char*>(array->GetData()) + index * elementSize;
}
void* ScriptingArray::PointerElementAddress(ScriptingArrayPtr array, int64_t index) {
  return ElementAddress(array, index, sizeof(void*));
}
// Returns an address inside the array with a pointer-sized stride, so writing through it changes
// the array.
void* ScriptingArray::ElementAddressCopy(ScriptingArrayPtr array, int64_t index) {
  return PointerElementAddress(array, index);
}
void ScriptingArray::SetPointerElement(ScriptingArrayPtr array, int64_t index, void* value) {
  *static_cast<void**>(PointerElementAddress(array, index)) = value;
}
void ScriptingArray::SetObjectElement(ScriptingArrayPtr array, int64_t index, ScriptingObjectPtr value) {
  SetPointerElement(array, index, value);
}
// Reads the slot as a string pointer without a type check, so the array has to hold strings.
ScriptingStringPtr ScriptingArray::GetStringElement(ScriptingArrayPtr array, int64_t index) {
  return *static_cast<ScriptingStringPtr*>(PointerElementAddress(array, index));
}
ScriptingObjectPtr ScriptingArray::GetObjectElement(ScriptingArrayPtr array, int64_t index) {
  return *static_cast<ScriptingObjectPtr*>(PointerElementAddress(array, index));
}

// --- objects -------------------------------------------------------------------------------------

ScriptingObjectPtr ScriptingObject::New(ScriptingClassPtr klass) { return RuntimeApi::NewObjectOrNull(klass); }

// Of the three constructor helpers, this one logs an exception and carries on, leaving the object
// however far its constructor got.
void ScriptingObject::RunDefaultConstructor(ScriptingObjectPtr object) {
  if (!object) return;
  if (ScriptingExceptionPtr e = RuntimeApi::InitObjectCatching(object)) LogManagedException(e, 0);
}
void ScriptingObject::RunDefaultConstructorUnchecked(ScriptingObjectPtr object) {
  if (!object) return;
  // Catches the exception and raises it again from here, so it reaches the caller instead of the
  // log.
  if (ScriptingExceptionPtr e = RuntimeApi::InitObjectCatching(object)) RuntimeApi::RaiseException(e);
}
// Hands the exception to the caller. The output is written on every call, null for success or a
// null object, so it needs no initial value but must not be a null pointer.
void ScriptingObject::RunConstructor(ScriptingObjectPtr object, ScriptingExceptionPtr* exception) {
  *exception = object ? RuntimeApi::InitObjectCatching(object) : nullptr;
}
ScriptingClassPtr ScriptingObject::GetClass(ScriptingObjectPtr object) { return object ? object->m_Class : nullptr; }
ScriptingObjectPtr ScriptingObject::Box(ScriptingClassPtr klass, const void* value) {
  return RuntimeApi::Box(klass, value);
}
void* ScriptingObject::Unbox(ScriptingObjectPtr object) { return RuntimeApi::Unbox(object); }
// Finds the implementation that the object's own class uses for the method, such as an override; a
// null object or method gives an empty method.
ScriptingMethodPtr ScriptingObject::GetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method) {
  if (!object || !method) return {};
  return MakeScriptingMethod(RuntimeApi::GetVirtualMethod(object, method.m_Method));
}

namespace {
// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit. ClassIDMap and ThreadTable do the same.
std::mutex& ClassIDMapMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
// Use only while holding ClassIDMapMutex.
std::unordered_map<int32_t, ScriptingClassPtr>& ClassIDMap() {
  static auto* map = new std::unordered_map<int32_t, ScriptingClassPtr>();
  return *map;
}
}  // namespace

void SetScriptingClassForClassID(int32_t classID, ScriptingClassPtr klass) {
  std::lock_guard<std::mutex> lock(ClassIDMapMutex());
  if (klass) {
    ClassIDMap()[classID] = klass;
  } else {
    // Mapping to null removes the entry, after which the wrapper search moves on to the base
    // class.
    ClassIDMap().erase(classID);
  }
}

ScriptingClassPtr GetScriptingClassForClassID(int32_t classID) {
  std::lock_guard<std::mutex> lock(ClassIDMapMutex());
  auto it = ClassIDMap().find(classID);
  return it == ClassIDMap().end() ? nullptr : it->second;
}

// Climbs the native base classes until one has a managed class: if 20 is unmapped and its base 8
// is mapped, the wrapper has the class of 8. The first mapped class decides, so a failed creation
// returns null without trying further bases. The constructor is not run here.
ScriptingObjectPtr CreateScriptingWrapperForClassID(int32_t classID) {
  for (int32_t id = classID;;) {
    if (ScriptingClassPtr k = GetScriptingClassForClassID(id)) return ScriptingObject::New(k);
    if (id == 0) return nullptr;
    id = GetBaseClassID(id);
    if (id == 0) return nullptr;  // the root class is tried only when the walk starts there
  }
}

// Keeps at most one live managed object per record. While that object lives it is returned and
// klass is not used. The class must begin with a pointer-sized instance field, because the
// record's address is written there, and the record has to outlive any use of that field.
ScriptingObjectPtr GetOrCreateHandleObject(HandleTiedRecord* record, ScriptingClassPtr klass) {
  if (!record) return nullptr;
  if (record->m_Handle) {
    if (ScriptingObjectPtr alive = RuntimeApi::GCHandleGetTarget(record->m_Handle)) return alive;
    // The target was collected but its handle still takes up a slot, so it is released before a
    // new one replaces it.
    RuntimeApi::GCHandleFree(record->m_Handle);
    record->m_Handle = 0;
  }
  ScriptingObjectPtr object = ScriptingObject::New(klass);
  // m_Handle is still 0 here, so a later call starts again from a clean state.
  if (!object) return nullptr;
  // Weak: the managed object may be collected, and a later call makes a new one.
  record->m_Handle = RuntimeApi::GCHandleNewWeak(object, false);
  // The object's first instance field holds the record's address.
  *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16) = record;
  return object;
}

// --- handles and the collector -------------------------------------------------------------------
uint32_t CreateScriptingGCHandle(ScriptingObjectPtr object) { return RuntimeApi::GCHandleNew(object, true); }
// Does not keep the object alive; once it is collected, the target reads as null.
uint32_t CreateScriptingWeakGCHandle(ScriptingObjectPtr object) { return RuntimeApi::GCHandleNewWeak(object, false); }
ScriptingObjectPtr GetScriptingGCHandleTarget(uint32_t handle) { return RuntimeApi::GCHandleGetTarget(handle); }
void FreeScriptingGCHandle(uint32_t handle) { RuntimeApi::GCHandleFree(handle); }
void CollectScriptingGarbage() { RuntimeApi::GcCollect(); }
int ScriptingGCPrepareHook() { return 0; }

// Wraps the runtime's own state pointer. Begin creates it, FromRoot and FromStatics may then run,
// and Finish ends it.
struct ScriptingLiveness::State {
  RuntimeApi::LivenessState* m_State;
};

// The allocate and free callbacks are accepted but not used; the wrapper comes from the engine's
// allocator under kMemScriptingNativeRuntime.
ScriptingLiveness::State* ScriptingLiveness::Begin(ScriptingClassPtr filter, int capacity, RegisterCallback callback,
                                                   void* userData, AllocateCallback, FreeCallback) {
  auto* s = NewWithLabel<State>(kMemScriptingNativeRuntime);
  s->m_State = RuntimeApi::LivenessBegin(filter, capacity, callback, userData);
  return s;
}
void ScriptingLiveness::FromRoot(ScriptingObjectPtr root, State* state) {
  RuntimeApi::LivenessFromRoot(root, state->m_State);
}
void ScriptingLiveness::FromStatics(State* state) { RuntimeApi::LivenessFromStatics(state->m_State); }
void ScriptingLiveness::Finish(State* state) {
  // The runtime's state is finished first, because the wrapper holds the pointer to it. The
  // caller's pointer is invalid afterwards.
  RuntimeApi::LivenessFinish(state->m_State);
  DeleteWithLabel(state, kMemScriptingNativeRuntime);
}

// --- domain and threads --------------------------------------------------------------------------
ScriptingDomainPtr GetScriptingDomain() { return RuntimeApi::GetDomain(); }
ScriptingImagePtr GetScriptingCorlibImage() { return RuntimeApi::GetCorlibImage(); }
ScriptingThreadPtr GetCurrentScriptingThread() { return RuntimeApi::CurrentThread(); }
ScriptingThreadPtr AttachScriptingThread(ScriptingDomainPtr domain) { return RuntimeApi::AttachThread(domain); }
void DetachScriptingThread(ScriptingThreadPtr thread) { RuntimeApi::DetachThread(thread); }

namespace {
// One attached thread and the number of attaches not yet matched by a detach. A
// default-constructed thread id, which no running thread has, marks the entry as free.
struct ScriptingThreadEntry {
  std::thread::id m_Identity;
  ScriptingThreadPtr m_Thread = nullptr;
  int32_t m_UseCount = 0;
  bool IsFree() const { return m_Identity == std::thread::id(); }
};
// Fixed at four entries; a thread that finds none is still attached, but not counted.
struct ScriptingThreadTable {
  std::mutex m_Mutex;
  ScriptingThreadEntry m_Entries[4];
};
ScriptingThreadTable& ThreadTable() {
  static ScriptingThreadTable* table = new ScriptingThreadTable();
  return *table;
}
// Stable identity pointers handed back to callers: one per thread, valid while it lives.
thread_local char t_ThreadIdentity;
}  // namespace

// Returns a per-thread identity pointer when the thread has an entry in the table. Null means that
// no entry was left, not that attaching failed.
const void* AttachCurrentThreadToScripting(ScriptingDomainPtr domain) {
  ScriptingThreadTable& table = ThreadTable();
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(table.m_Mutex);
    for (ScriptingThreadEntry& e : table.m_Entries) {
      if (e.m_Identity == self) {
        // The entry already belongs to this thread, so only its count rises and the runtime is not
        // asked again.
        ++e.m_UseCount;
        return &t_ThreadIdentity;
      }
      if (e.IsFree()) {
        e.m_Identity = self;
        // Runs with the table's mutex held. That mutex is not recursive, so attaching must not
        // lead back into this function.
        e.m_Thread = AttachScriptingThread(domain);
        e.m_UseCount = 1;
        return &t_ThreadIdentity;
      }
    }
  }
  // No entry left: the thread is still made known to the collector (the runtime releases
  // it when the thread ends) so that the managed objects it touches are never missed.
  AttachScriptingThread(domain);
  return nullptr;
}

bool DetachCurrentThreadFromScripting() {
  ScriptingThreadTable& table = ThreadTable();
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(table.m_Mutex);
  for (ScriptingThreadEntry& e : table.m_Entries) {
    if (e.m_Identity != self) continue;
    // Compares the count before the decrement: with 2 the entry drops to 1 and stays, with 1 the
    // thread is detached and the entry cleared.
    if (e.m_UseCount-- == 1) {
      DetachScriptingThread(e.m_Thread);
      e = ScriptingThreadEntry();
    }
    return true;
  }
  // Reached when the thread has no entry, which includes one that got null from the attach; the
  // runtime is not told to detach it.
  return false;
}

// --- classes, methods, fields and types ----------------------------------------------------------
const char* ScriptingClass::GetName(ScriptingClassPtr k) { return k ? k->m_Name : ""; }
// For a null class the text is empty, not null, so the result can go straight into a comparison or
// a format.
const char* ScriptingClass::GetNamespace(ScriptingClassPtr k) { return k ? k->m_Namespace : ""; }
ScriptingClassPtr ScriptingClass::GetParent(ScriptingClassPtr k) { return k ? k->m_Parent : nullptr; }
ScriptingClassPtr ScriptingClass::GetDeclaringType(ScriptingClassPtr k) { return k ? k->m_DeclaringType : nullptr; }
ScriptingImagePtr ScriptingClass::GetImage(ScriptingClassPtr k) { return k ? k->m_Image : nullptr; }
const char* ScriptingClass::GetImageName(ScriptingClassPtr k) { return k && k->m_Image ? k->m_Image->GetName() : ""; }
// Points into the class itself, so it is valid as long as the class is and must not be freed.
ScriptingTypePtr ScriptingClass::GetType(ScriptingClassPtr k) { return k ? &k->m_ByValArg : nullptr; }
ScriptingTypeObjectPtr ScriptingClass::GetTypeObject(ScriptingClassPtr k) {
  return k ? reinterpret_cast<ScriptingTypeObjectPtr>(RuntimeApi::GetTypeObject(k)) : nullptr;
}
ScriptingClassPtr ScriptingTypeObject::GetClass(ScriptingTypeObjectPtr type) {
  return type ? RuntimeApi::TypeObjectGetClass(reinterpret_cast<ManagedTypeObject*>(type)) : nullptr;
}
// Differs from HasParent in the last argument, which is true here and false there.
bool ScriptingClass::IsSubclassOf(ScriptingClassPtr k, ScriptingClassPtr base) {
  return k && base && RuntimeApi::IsSubclassOf(k, base, true);
}
bool ScriptingClass::HasParent(ScriptingClassPtr k, ScriptingClassPtr base) {
  return k && base && RuntimeApi::IsSubclassOf(k, base, false);
}
bool ScriptingClass::IsEnum(ScriptingClassPtr k) { return k && k->m_IsEnum; }
bool ScriptingClass::IsValueType(ScriptingClassPtr k) { return k && k->m_IsValueType; }
bool ScriptingClass::IsAbstract(ScriptingClassPtr k) { return k && k->IsAbstract(); }
// Generic type parameters, such as the T of a generic class, are reported as interfaces too.
bool ScriptingClass::IsInterface(ScriptingClassPtr k) {
  return k && (k->IsInterface() || k->m_ByValArg.m_Kind == kManagedTypeVar);
}
bool ScriptingClass::IsGenericDefinition(ScriptingClassPtr k) { return k && k->m_IsGenericDefinition; }
bool ScriptingClass::IsInflated(ScriptingClassPtr k) { return k && k->m_IsInflated; }
// Covers both the open definition and a constructed type, such as List<> and List<int>.
bool ScriptingClass::IsGeneric(ScriptingClassPtr k) { return k && (k->m_IsGenericDefinition || k->m_IsInflated); }
uint32_t ScriptingClass::GetFlags(ScriptingClassPtr k) { return k ? k->m_Flags : 0; }
int32_t ScriptingClass::GetInstanceSize(ScriptingClassPtr k) { return k ? static_cast<int32_t>(k->m_InstanceSize) : 0; }
// For int[] this is int, and for an enum its underlying integer class. Any other class gives null,
// even if its m_ElementClass is set.
ScriptingClassPtr ScriptingClass::GetElementType(ScriptingClassPtr k) {
  return k && (k->m_IsEnum || k->IsArray()) ? k->m_ElementClass : nullptr;
}
ScriptingClassPtr ScriptingClass::GetArrayElementType(ScriptingClassPtr k) { return GetElementType(k); }
// Bytes from one element to the next in an array of this class: an enum takes the size of its
// underlying type, so one based on byte takes 1; other value types use their own size, and
// references take one pointer.
int32_t ScriptingClass::GetArrayElementSize(ScriptingClassPtr k) {
  if (!k) return 0;
  if (k->m_IsEnum && k->m_ElementClass) return static_cast<int32_t>(k->m_ElementClass->m_ElementSize);
  if (k->m_IsValueType) return static_cast<int32_t>(k->m_ElementSize);
  return static_cast<int32_t>(sizeof(void*));
}
// The stored value as it stands, without the special cases of GetArrayElementSize.
int32_t ScriptingClass::GetElementSize(ScriptingClassPtr k) { return k ? static_cast<int32_t>(k->m_ElementSize) : 0; }
ScriptingClassPtr ScriptingClass::GetArrayClass(ScriptingClassPtr element, int) {
  return element ? RuntimeApi::ArrayClassOf(element) : nullptr;
}
bool ScriptingClass::HasAttribute(ScriptingClassPtr k, ScriptingClassPtr attribute) {
  return k && attribute && RuntimeApi::HasAttribute(k->m_Attributes, attribute);
}
ScriptingFieldPtr ScriptingClass::FindField(ScriptingClassPtr k, const char* name) {
  return k && name ? RuntimeApi::ClassGetFieldFromName(k, name) : nullptr;
}
bool ScriptingClass::IsGenericList(ScriptingClassPtr k) {
  if (!k) return false;
  // A constructed list is judged by its generic definition, so List<int> and List<string> both
  // match, and so does the open List<> itself.
  const ManagedClass* definition = k->m_IsInflated ? k->m_GenericDefinition : k;
  // "`1" is the runtime's suffix for one type parameter. Comparing the image keeps out a class of
  // the same name from another assembly.
  return definition && std::strcmp(definition->m_Name, "List`1") == 0 &&
         definition->m_Image == GetScriptingCorlibImage();
}
ScriptingFieldPtr ScriptingClass::GetListItemsField(ScriptingClassPtr k) {
  if (!IsGenericList(k) || k->m_Fields.size() < 2) return nullptr;
  // Taken by position, not by name: the second field in the class's field list. A base library
  // that orders the list's fields differently would make this return the wrong one.
  return &k->m_Fields[1];
}
ScriptingMethodPtr ScriptingClass::FindMethodInHierarchy(ScriptingClassPtr k, const char* name, int flags) {
  // The bit that limits the search to the class itself is cleared, so base classes are searched
  // whatever flags the caller passes.
  return FindMethodWithFlags(k, name, -1, flags & ~kScriptingMethodDontSearchBases);
}
void ScriptingClass::GetFields(ScriptingClassPtr k, ScriptingFieldList& list) {
  // The runtime advances this cursor and returns null at the end. Results are appended, so a list
  // that already has entries keeps them.
  size_t iterator = 0;
  while (const ManagedField* f = RuntimeApi::ClassNextField(k, &iterator)) list.fields.push_back(f);
}
void ScriptingClass::GetMethods(ScriptingClassPtr k, ScriptingMethodList& list) {
  size_t iterator = 0;
  while (const ManagedMethod* m = RuntimeApi::ClassNextMethod(k, &iterator))
    list.methods.push_back(MakeScriptingMethod(m));
}

const char* ScriptingMethod::GetName(ScriptingMethodPtr m) { return m ? m.m_Method->m_Name : ""; }
ScriptingClassPtr ScriptingMethod::GetClass(ScriptingMethodPtr m) { return m ? m.m_Method->m_Class : nullptr; }
ScriptingTypePtr ScriptingMethod::GetReturnType(ScriptingMethodPtr m) { return m ? m.m_Method->m_ReturnType : nullptr; }
int ScriptingMethod::GetParameterCount(ScriptingMethodPtr m) { return m ? m.m_Method->GetParameterCount() : 0; }
ScriptingTypePtr ScriptingMethod::GetParameterType(ScriptingMethodPtr m, int index) {
  // With two parameters, indices 0 and 1 are accepted; -1 and 2 give null instead of reading
  // outside the parameter array.
  if (!m || index < 0 || index >= m.m_Method->GetParameterCount()) return nullptr;
  return m.m_Method->m_Parameters[index].m_Type;
}
// False for an empty method as well, so false alone does not prove that a method is static.
bool ScriptingMethod::IsInstance(ScriptingMethodPtr m) { return m && !m.m_Method->IsStatic(); }
bool ScriptingMethod::HasAttribute(ScriptingMethodPtr m, ScriptingClassPtr attribute) {
  return m && attribute && RuntimeApi::HasAttribute(m.m_Method->m_Attributes, attribute);
}

const char* ScriptingField::GetName(ScriptingFieldPtr f) { return f ? f->m_Name : ""; }
int32_t ScriptingField::GetAttributeFlags(ScriptingFieldPtr f) { return f ? f->m_Flags : 0; }
ScriptingClassPtr ScriptingField::GetParentClass(ScriptingFieldPtr f) { return f ? f->m_Parent : nullptr; }
// -1 for a missing field, because 0 could be taken for a real offset.
int32_t ScriptingField::GetOffset(ScriptingFieldPtr f) { return f ? f->m_Offset : -1; }
ScriptingTypePtr ScriptingField::GetType(ScriptingFieldPtr f) { return f ? f->m_Type : nullptr; }
bool ScriptingField::HasAttribute(ScriptingFieldPtr f, ScriptingClassPtr attribute) {
  return f && attribute && RuntimeApi::HasAttribute(f->m_Attributes, attribute);
}

int ScriptingType::GetKind(ScriptingTypePtr t) { return t ? t->m_Kind : 0; }
ScriptingClassPtr ScriptingType::GetClass(ScriptingTypePtr t) { return t ? t->m_Class : nullptr; }
// Unwraps one array level only: int[] gives int, while int[][] gives int[].
ScriptingClassPtr ScriptingType::GetClassOrElementClass(ScriptingTypePtr t) {
  if (!t || !t->m_Class) return nullptr;
  return t->m_Class->IsArray() ? t->m_Class->m_ElementClass : t->m_Class;
}
// The caller owns the returned text and releases it with FreeScriptingTypeName. A null type still
// allocates an empty string, so the result is freed the same way in both cases.
char* ScriptingType::GetName(ScriptingTypePtr t) {
  const std::string name = t ? RuntimeApi::GetTypeFullName(t) : std::string();
  // One byte more than the name for its terminator: "System.Int32" has 12 characters and takes 13
  // bytes.
  char* copy = static_cast<char*>(AllocateMemory(name.size() + 1, kMemTempAlloc, 16, __FILE__, __LINE__));
  std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}
// Uses the same memory label as the allocation in GetName, so the two must change together.
void FreeScriptingTypeName(char* name) { FreeMemory(name, kMemTempAlloc); }

// A null field, or one without a type or parent, leaves the matching part of the message empty, so
// the error can still be reported for incomplete data.
std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field) {
  const std::string typeName = field && field->m_Type ? RuntimeApi::GetTypeFullName(field->m_Type) : std::string();
  return FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
                      ScriptingField::GetName(field), field && field->m_Parent ? field->m_Parent->m_Name : "");
}
