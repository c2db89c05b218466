// Objects, arrays, strings, boxing, casts, monitors and class queries.
//
// Sections: monitors; arrays; strings; boxing and casts; class queries.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

namespace {

// Guards the lazily published reflection objects: attribute instances, type objects and method
// infos. The mutex is not recursive, so code that may run managed constructors must stay outside
// it. It is allocated once and never destroyed, so it stays usable while other statics are torn
// down at exit.
std::mutex& ReflectionMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

// Shared body of NewObject and NewObjectOrNull. With raise set, each failure becomes a managed
// exception; without it, a null class, a refused class, a failed class constructor and exhausted
// memory all give null.
ManagedObject* AllocateObject(ManagedClass* klass, bool raise) {
  if (!klass) {
    if (raise) RuntimeApi::RaiseArgumentNullException("klass");
    return nullptr;
  }
  // Arrays and strings are refused because their size depends on a length, which m_InstanceSize
  // cannot express. They are made by NewArrayOfElementClass and AllocateString, which also fill in
  // the length.
  if (klass->IsInterface() || klass->IsAbstract() || klass->m_IsGenericDefinition || klass->IsArray() ||
      klass == ClassOf<ManagedString>()) {
    if (raise) {
      ManagedObject* e =
          RuntimeApi::NewException(ClassOf<System::MemberAccessException>(), "Cannot create an abstract class.");
      RuntimeApi::RaiseException(e);
    }
    return nullptr;
  }
  // The static constructors of the class and its bases run before its first instance is made
  // (the state is done once the whole chain has run, also for a class without one of its own).
  if (klass->m_ClassConstructorState.load(std::memory_order_acquire) != 2) [[unlikely]] {
    if (raise) {
      RuntimeApi::RunClassConstructor(klass);
    } else {
      try {
        RuntimeApi::RunClassConstructor(klass);
      } catch (const ManagedException&) {
        return nullptr;
      }
    }
  }
  auto* o = static_cast<ManagedObject*>(AllocateManagedMemory(klass->m_InstanceSize, true));
  if (!o) {
    if (raise) RuntimeApi::RaiseOutOfMemoryException();
    return nullptr;
  }
  o->m_Class = klass;
  // The memory comes straight from the allocator, so a class with a finalizer has to be registered
  // for each object. CloneObject does the same for its copies.
  if (klass->m_Finalizer) RegisterManagedFinalizer(o);
  return o;
}

}  // namespace

ManagedObject* RuntimeApi::NewObject(ManagedClass* klass) { return AllocateObject(klass, true); }

ManagedObject* RuntimeApi::NewObjectOrNull(ManagedClass* klass) {
  try {
    return AllocateObject(klass, false);
  } catch (const ManagedException&) {
    return nullptr;
  }
}

// Runs the parameterless constructor and hands back what it raised instead of throwing. Null means
// either success or that the object's own class declares no such constructor; the bases are not
// searched.
ManagedObject* RuntimeApi::InitObjectCatching(ManagedObject* object) {
  if (!object) return nullptr;
  for (const ManagedMethod* m : object->m_Class->m_Methods) {
    if (m->IsStatic() || m->GetParameterCount() != 0 || std::strcmp(m->m_Name, ".ctor") != 0) continue;
    ManagedObject* exception = nullptr;
    RuntimeInvoke(m, object, nullptr, &exception);
    return exception;
  }
  return nullptr;
}

// Makes a shallow copy: references inside are copied as pointers, so both objects share what they
// refer to. Null gives null, and no constructor runs.
ManagedObject* RuntimeApi::CloneObject(ManagedObject* object) {
  if (!object) return nullptr;
  ManagedClass* k = object->m_Class;
  size_t size = k->m_InstanceSize;
  bool scanned = true;
  // For arrays and strings the size is worked out from the length. An array of 10 elements of 4
  // bytes takes the header plus 40 bytes; a string of 3 units takes the character offset plus 8
  // bytes, as one extra unit follows the text.
  if (k->IsArray()) {
    size = kManagedArrayHeaderSize + static_cast<ManagedArray*>(object)->GetLength() * k->m_ElementSize;
    scanned = k->m_HasReferences;
  } else if (k == ClassOf<ManagedString>()) {
    size = kManagedStringCharsOffset + (static_cast<size_t>(static_cast<ManagedString*>(object)->m_Length) + 1) * 2;
    scanned = false;
  }
  auto* copy = static_cast<ManagedObject*>(AllocateManagedMemory(size, scanned));
  if (!copy) RaiseOutOfMemoryException();
  std::memcpy(copy, object, size);
  // The byte copy also brought over the source's monitor pointer. Left in place, locking the copy
  // would lock the original too.
  copy->m_Monitor = nullptr;
  if (k->m_Finalizer) RegisterManagedFinalizer(copy);
  return copy;
}

// --- monitors ------------------------------------------------------------------------------------
struct ManagedMonitor {
  std::recursive_mutex m_Mutex;
};

namespace {
// Creates the monitor on first use and publishes it with one compare-and-swap on the object's
// header, so all threads agree on a single mutex without a global lock.
ManagedMonitor* GetMonitor(ManagedObject* object) {
  if (!object) RuntimeApi::RaiseArgumentNullException("obj");
  // The header field is a plain pointer, so atomic access goes through atomic_ref. The acquire
  // load makes sure a thread that sees the pointer also sees the constructed mutex.
  std::atomic_ref<ManagedMonitor*> slot(object->m_Monitor);
  if (ManagedMonitor* m = slot.load(std::memory_order_acquire)) return m;
  // Objects without scanned memory cannot keep their monitor alive: theirs is uncollectable.
  const bool scanned = !(object->m_Class == ClassOf<ManagedString>() ||
                         (object->m_Class->IsArray() && !object->m_Class->m_HasReferences));
  void* memory = scanned ? AllocateManagedMemory(sizeof(ManagedMonitor), false)
                         : AllocateUncollectableMemory(sizeof(ManagedMonitor));
  auto* fresh = new (memory) ManagedMonitor();
  ManagedMonitor* expected = nullptr;
  if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
  // Another thread published first and the failed exchange left its monitor in expected. An
  // uncollectable block must be given back by hand; a collected one is simply dropped.
  if (!scanned) FreeUncollectableMemory(memory);
  return expected;
}
}  // namespace

// The mutex is recursive, so a thread may enter the same object again and must then exit as many
// times as it entered. A null object raises ArgumentNullException in GetMonitor.
void RuntimeApi::MonitorEnter(ManagedObject* object) { GetMonitor(object)->m_Mutex.lock(); }
void RuntimeApi::MonitorExit(ManagedObject* object) {
  ManagedMonitor* m = GetMonitor(object);
  m->m_Mutex.unlock();
}

// --- arrays --------------------------------------------------------------------------------------
ManagedArray* RuntimeApi::NewArrayOfElementClass(ManagedClass* element, int64_t length) {
  if (!element) RaiseArgumentNullException("elementType");
  if (length < 0) RaiseOverflowException("Arithmetic operation resulted in an overflow.");
  ManagedClass* arrayClass = ArrayClassOf(element);
  const size_t elementSize = arrayClass->m_ElementSize;
  // The limit is found by division because multiplying first could wrap around and yield a block
  // too small for the length. An element size of 0 is replaced by 1 to avoid dividing by zero.
  if (static_cast<uint64_t>(length) > (SIZE_MAX - kManagedArrayHeaderSize) / (elementSize ? elementSize : 1))
    RaiseOutOfMemoryException();
  const size_t size = kManagedArrayHeaderSize + static_cast<size_t>(length) * elementSize;
  // Passing m_HasReferences lets the collector skip the contents of arrays that hold no
  // references. GetMonitor relies on the same flag when it picks the memory for a monitor.
  auto* array = static_cast<ManagedArray*>(AllocateManagedMemory(size, arrayClass->m_HasReferences));
  if (!array) RaiseOutOfMemoryException();
  array->m_Class = arrayClass;
  array->m_MaxLength = static_cast<uintptr_t>(length);
  return array;
}

size_t RuntimeApi::GetArrayLength(const ManagedArray* array) { return array ? array->GetLength() : 0; }

size_t ManagedArray::GetElementSize() const { return m_Class->m_ElementSize; }

void RaiseArrayIndexOutOfRange() { RuntimeApi::RaiseIndexOutOfRangeException(); }

// --- strings -------------------------------------------------------------------------------------
ManagedString* RuntimeApi::AllocateString(size_t unitCount) {
  if (unitCount > static_cast<size_t>(INT32_MAX) - 16) RaiseOutOfMemoryException();
  const size_t size = kManagedStringCharsOffset + (unitCount + 1) * sizeof(char16_t);
  auto* s = static_cast<ManagedString*>(AllocateManagedMemory(size, false));
  if (!s) RaiseOutOfMemoryException();
  s->m_Class = ClassOf<ManagedString>();
  s->m_Length = static_cast<int32_t>(unitCount);
  return s;
}

// The string is made on the first call and the same object is returned afterwards. Callers must
// not write to it.
ManagedString* RuntimeApi::EmptyString() {
  static ManagedString* empty = nullptr;  // static data: the collector scans it
  if (!empty) empty = AllocateString(0);
  return empty;
}

ManagedString* RuntimeApi::NewStringFromUTF16(const char16_t* units, size_t unitCount) {
  ManagedString* s = AllocateString(unitCount);
  if (unitCount) std::memcpy(s->GetChars(), units, unitCount * sizeof(char16_t));
  return s;
}

ManagedString* RuntimeApi::NewStringFromUTF8(const char* utf8, size_t byteLength) {
  // Null or empty input gives a fresh string of length 0, not the shared object from EmptyString.
  if (!utf8 || byteLength == 0) return AllocateString(0);
  char16_t small[256];
  char16_t* buffer = small;
  // One unit per input byte is always enough: a three-byte sequence becomes one UTF-16 unit and a
  // four-byte one becomes two. Input of up to 256 bytes therefore fits the stack buffer.
  if (byteLength > 256)
    buffer =
        static_cast<char16_t*>(AllocateMemory(byteLength * sizeof(char16_t), kMemTempAlloc, 16, __FILE__, __LINE__));
  size_t units = 0;
  // Input that cannot be converted ends up as an empty string; no exception is raised for it.
  if (!ConvertUTF8ToUTF16(utf8, byteLength, buffer, units)) units = 0;
  ManagedString* s = nullptr;
  // Allocating the string can raise, and that exception unwinds through here. The temporary buffer
  // is released first, but only when it is not the stack array.
  try {
    s = NewStringFromUTF16(buffer, units);
  } catch (...) {
    if (buffer != small) FreeMemory(buffer, kMemTempAlloc);
    throw;
  }
  if (buffer != small) FreeMemory(buffer, kMemTempAlloc);
  return s;
}

ManagedString* RuntimeApi::NewString(const char* utf8) { return NewStringFromUTF8(utf8, utf8 ? std::strlen(utf8) : 0); }

size_t RuntimeApi::GetStringLength(const ManagedString* string) {
  return string ? static_cast<size_t>(string->m_Length) : 0;
}

const char16_t* RuntimeApi::GetStringChars(const ManagedString* string) {
  return string ? string->GetChars() : nullptr;
}

// Null, empty and unconvertible strings all come back as an empty std::string, so the caller
// cannot tell them apart.
std::string RuntimeApi::StringToUTF8(const ManagedString* string) {
  if (!string || string->m_Length == 0) return std::string();
  const size_t units = static_cast<size_t>(string->m_Length);
  // Four bytes per unit is more than the worst case: a single unit needs at most three bytes, and
  // a surrogate pair needs four for its two units. The resize below cuts the rest.
  std::string out(units * 4, '\0');
  size_t bytes = 0;
  if (!ConvertUTF16ToUTF8(string->GetChars(), units, out.data(), bytes)) return std::string();
  out.resize(bytes);
  return out;
}

// Units at even positions feed h1 and those at odd positions feed h2. For "a", h1 becomes (5381 *
// 33) ^ 97 = 177604 while h2 stays 5381. Unsigned arithmetic makes the wrap-around well defined.
// Null hashes to 0.
int32_t RuntimeApi::StringHash(const ManagedString* string) {
  if (!string) return 0;
  // The classic 32-bit string hash over UTF-16 units.
  uint32_t h1 = 5381, h2 = 5381;
  const char16_t* p = string->GetChars();
  const int32_t n = string->m_Length;
  for (int32_t i = 0; i < n; i += 2) {
    h1 = ((h1 << 5) + h1) ^ p[i];
    if (i + 1 < n) h2 = ((h2 << 5) + h2) ^ p[i + 1];
  }
  return static_cast<int32_t>(h1 + h2 * 1566083941u);
}

// The hash is the bit pattern itself, so 1.0f gives 0x3F800000. The two zeros compare equal but
// differ in the sign bit, so they are first brought to one pattern.
int32_t RuntimeApi::FloatHash(float value) {
  if (value == 0.0f) value = 0.0f;  // +0 and -0 hash alike
  int32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Folds the upper half of the bit pattern into the lower by exclusive or: 1.0 is
// 0x3FF0000000000000, which gives 0x3FF00000. Zeros are brought to one sign as in FloatHash.
int32_t RuntimeApi::DoubleHash(double value) {
  if (value == 0.0) value = 0.0;
  int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<int32_t>(bits) ^ static_cast<int32_t>(bits >> 32);
}

// --- boxing and casts ----------------------------------------------------------------------------
ManagedObject* RuntimeApi::Box(ManagedClass* klass, const void* value) {
  if (!klass) RaiseArgumentNullException("klass");
  // For a reference class, value points at a reference, and that same object is returned without
  // allocating.
  if (!klass->m_IsValueType) return *static_cast<ManagedObject* const*>(value);
  ManagedObject* o = NewObject(klass);
  // m_ElementSize is the size of the bare value, whereas NewObject allocated m_InstanceSize for
  // the whole object.
  std::memcpy(UnboxedValue<char>(o), value, klass->m_ElementSize);
  return o;
}

ManagedObject* BoxManagedValue(ManagedClass* klass, const void* value) { return RuntimeApi::Box(klass, value); }

// Returns a pointer into the object, not a copy, so writes through it change the boxed value. The
// type is not checked here; the caller must already know it.
void* RuntimeApi::Unbox(ManagedObject* object) {
  if (!object) RaiseNullReferenceException();
  return UnboxedValue<char>(object);
}

// A class counts as a subclass of itself when DerivesFrom says so. Interfaces are considered only
// if checkInterfaces is set, and a null on either side gives false.
bool RuntimeApi::IsSubclassOf(const ManagedClass* klass, const ManagedClass* base, bool checkInterfaces) {
  if (!klass || !base) return false;
  if (klass->DerivesFrom(base)) return true;
  if (checkInterfaces && base->IsInterface()) {
    for (const auto& entry : klass->m_InterfaceOffsets)
      if (entry.first == base) return true;
    // An interface also matches through the interfaces it extends, which are walked recursively:
    // if IC extends IB and IB extends IA, then IC matches IA.
    if (klass->IsInterface()) {
      for (const ManagedClass* parent : klass->m_Interfaces)
        if (IsSubclassOf(parent, base, true)) return true;
    }
  }
  return false;
}

// Answers whether a value of class from may be stored where class to is expected. Null on either
// side gives false.
bool RuntimeApi::IsAssignableFrom(const ManagedClass* to, const ManagedClass* from) {
  if (!to || !from) return false;
  if (to == from) return true;
  if (to->IsArray() && from->IsArray()) {
    const ManagedClass* te = to->m_ElementClass;
    const ManagedClass* fe = from->m_ElementClass;
    if (te == fe) return true;
    // Array covariance holds for reference elements only. string[] can be used as object[], but
    // int[] cannot, since its elements are stored as bare values. The recursion below handles
    // nested arrays such as string[][] to object[][].
    if (te->m_IsValueType || fe->m_IsValueType) return false;
    return IsAssignableFrom(te, fe);
  }
  return IsSubclassOf(from, to, true);
}

ManagedObject* RuntimeApi::IsInstance(ManagedObject* object, const ManagedClass* klass) {
  if (!object) return nullptr;
  return IsAssignableFrom(klass, object->m_Class) ? object : nullptr;
}

// A null reference passes every cast, unlike IsInstance, where null simply stays null as a failed
// test. A mismatch raises InvalidCastException with both class names.
ManagedObject* RuntimeApi::CastClass(ManagedObject* object, const ManagedClass* klass) {
  if (!object || IsAssignableFrom(klass, object->m_Class)) return object;
  const std::string message =
      "Specified cast is not valid. (" + GetClassFullName(object->m_Class) + " to " + GetClassFullName(klass) + ")";
  RaiseInvalidCastException(message.c_str());
}

namespace {
/// Instances of one generic definition share their layout, slots and (for shared code) their
/// C++ functions, so a method record of one instance dispatches for all of them.
bool SameFamily(const ManagedClass* a, const ManagedClass* b) {
  return a == b || (a->m_GenericDefinition && a->m_GenericDefinition == b->m_GenericDefinition);
}
}  // namespace

// Finds the method that a call to method runs on an instance of klass. A method that needs no
// dispatch is returned unchanged; an interface method that klass does not implement gives null.
const ManagedMethod* RuntimeApi::GetVirtualMethodForClass(const ManagedClass* klass, const ManagedMethod* method) {
  if (!klass || !method) return nullptr;
  if (!method->IsVirtual() || method->IsStatic() || method->m_Slot < 0) return method;
  const ManagedClass* owner = method->m_Class;
  if (owner->IsInterface()) {
    if (klass == owner) return method;
    // An interface's slots sit in one block of the class's table: with the block at offset 12,
    // slot 2 is entry 14.
    for (const auto& entry : klass->m_InterfaceOffsets)
      if (entry.first == owner) return klass->m_VTable[entry.second + method->m_Slot];
    // This second pass runs only after no exact match was found. A class implementing two
    // instances of one generic interface must get the block of the requested one, not the first of
    // the family.
    for (const auto& entry : klass->m_InterfaceOffsets)
      if (SameFamily(entry.first, owner)) return klass->m_VTable[entry.second + method->m_Slot];
    return nullptr;
  }
  // The slot is the class's when the owner (or, for shared generic code, an instance of the
  // owner's definition) is one of its bases, at the owner's depth.
  if (static_cast<size_t>(method->m_Slot) < klass->m_VTable.size() && owner->m_Depth < klass->m_Ancestors.size() &&
      SameFamily(klass->m_Ancestors[owner->m_Depth], owner))
    return klass->m_VTable[method->m_Slot];
  return method;
}

// Picks the this pointer that the target's C++ function expects: the address of the value inside
// the box for methods on value types, the object itself otherwise. base serves only to name the
// method in the error. A null self raises here only when it has to be unboxed.
void* managed_detail::SpecialDispatchReceiver(const ManagedMethod* base, const ManagedMethod* target,
                                              ManagedObject* self) {
  if (!target || !target->m_DirectCall)
    RuntimeApi::RaiseExecutionEngineException(("no implementation of " + RuntimeApi::GetMethodFullName(base)).c_str());
  return target->m_ThisIsValue ? RuntimeApi::Unbox(self) : static_cast<void*>(self);
}

const ManagedMethod* RuntimeApi::GetVirtualMethod(const ManagedObject* object, const ManagedMethod* method) {
  if (!object) return nullptr;
  return GetVirtualMethodForClass(object->m_Class, method);
}

// --- class queries -------------------------------------------------------------------------------
ManagedClass* RuntimeApi::ArrayClassOf(ManagedClass* element) { return ManagedClassRegistry::ArrayClassOf(element); }

// Accepts both '/' and '+' between nested names. The namespace applies to the outermost class;
// nested ones are matched by their declaring class and short name. Returns null when any segment
// is not found.
ManagedClass* RuntimeApi::ClassFromName(const ManagedImage* image, const char* nameSpace, const char* name) {
  if (!image || !name) return nullptr;
  if (!nameSpace) nameSpace = "";
  const char* slash = std::strpbrk(name, "/+");
  if (slash) {
    // "Outer/Inner/Deeper": each segment a class declared in the one before.
    const std::string outerName(name, slash);
    ManagedClass* outer = ClassFromName(image, nameSpace, outerName.c_str());
    for (const char* inner = slash + 1; outer;) {
      const char* rest = std::strpbrk(inner, "/+");
      const std::string innerName = rest ? std::string(inner, rest) : std::string(inner);
      ManagedClass* found = nullptr;
      for (ManagedClass* k : image->GetClasses())
        if (k->m_DeclaringType == outer && innerName == k->m_Name) {
          found = k;
          break;
        }
      if (!rest || !found) return found;
      outer = found;
      inner = rest + 1;
    }
    return nullptr;
  }
  for (ManagedClass* k : image->GetClasses()) {
    // Nested classes are skipped so that a plain name cannot match a class of the same name
    // declared inside another.
    if (k->m_DeclaringType) continue;
    if (std::strcmp(k->m_Name, name) == 0 && std::strcmp(k->m_Namespace, nameSpace) == 0) return k;
  }
  return nullptr;
}

// The caller starts with *iterator at 0 and calls until null comes back. The methods of the base
// classes are not included.
const ManagedMethod* RuntimeApi::ClassNextMethod(const ManagedClass* klass, size_t* iterator) {
  if (!klass || !iterator || *iterator >= klass->m_Methods.size()) return nullptr;
  return klass->m_Methods[(*iterator)++];
}

// Steps like ClassNextMethod, but the result points into the class's own field list and stays
// valid only while that list is unchanged.
const ManagedField* RuntimeApi::ClassNextField(const ManagedClass* klass, size_t* iterator) {
  if (!klass || !iterator || *iterator >= klass->m_Fields.size()) return nullptr;
  return &klass->m_Fields[(*iterator)++];
}

// The search goes from the class up through its parents, so a field in a derived class hides one
// of the same name in a base.
const ManagedField* RuntimeApi::ClassGetFieldFromName(const ManagedClass* klass, const char* name) {
  for (const ManagedClass* c = klass; c && name; c = c->m_Parent)
    for (const ManagedField& f : c->m_Fields)
      if (std::strcmp(f.m_Name, name) == 0) return &f;
  return nullptr;
}

// A negative parameterCount accepts any number of parameters. Overloads with the same count are
// not told apart: the first in the nearest class wins.
const ManagedMethod* RuntimeApi::ClassGetMethodFromName(const ManagedClass* klass, const char* name,
                                                        int parameterCount) {
  for (const ManagedClass* c = klass; c && name; c = c->m_Parent)
    for (const ManagedMethod* m : c->m_Methods)
      if (std::strcmp(m->m_Name, name) == 0 && (parameterCount < 0 || m->GetParameterCount() == parameterCount))
        return m;
  return nullptr;
}

const ManagedProperty* RuntimeApi::ClassGetPropertyFromName(const ManagedClass* klass, const char* name) {
  for (const ManagedClass* c = klass; c && name; c = c->m_Parent)
    for (const ManagedProperty& p : c->m_Properties)
      if (std::strcmp(p.m_Name, name) == 0) return &p;
  return nullptr;
}

bool RuntimeApi::HasAttribute(const RuntimeVector<ManagedAttribute>& attributes, const ManagedClass* attributeClass) {
  if (!attributeClass) return false;
  // An attribute matches when its class is attributeClass or derives from it. The class comes from
  // the getter when the record does not hold it directly.
  for (const ManagedAttribute& a : attributes)
    if (IsSubclassOf(a.m_Class ? a.m_Class : a.m_ClassGetter(nullptr), attributeClass, false)) return true;
  return false;
}

ManagedObject* RuntimeApi::GetAttribute(RuntimeVector<ManagedAttribute>& attributes,
                                        const ManagedClass* attributeClass) {
  for (ManagedAttribute& a : attributes) {
    ManagedClass* k = a.m_Class ? a.m_Class : a.m_ClassGetter(nullptr);
    if (IsSubclassOf(k, attributeClass, false)) return GetAttributeInstance(a);
  }
  return nullptr;
}

// Creates the attribute object on first request and returns the same one afterwards through the
// handle kept in the record.
ManagedObject* RuntimeApi::GetAttributeInstance(ManagedAttribute& a) {
  ManagedClass* k = a.m_Class ? a.m_Class : a.m_ClassGetter(nullptr);
  {
    std::lock_guard<std::mutex> lock(ReflectionMutex());
    if (a.m_Handle) return GCHandleGetTarget(a.m_Handle);
  }
  // Construction happens outside the lock because it runs managed code that may ask for reflection
  // objects itself. Two threads can thus both build an instance; the second check below keeps the
  // first published and drops the other.
  ManagedObject* instance = NewObject(k);
  // When m_InitializeConstructs is set, the parameterless constructor is not run here. If that
  // constructor raises, no handle is stored, so the next request tries again.
  if (!a.m_InitializeConstructs)
    if (ManagedObject* e = InitObjectCatching(instance)) RaiseException(e);
  if (a.m_Initialize) a.m_Initialize(instance);
  std::lock_guard<std::mutex> lock(ReflectionMutex());
  if (a.m_Handle) return GCHandleGetTarget(a.m_Handle);
  a.m_Handle = GCHandleNew(instance, false);
  return instance;
}

// Builds names such as "Space.Outer+Inner" for nested classes and "Space.List[Space.Item]" for
// generic instances. A nested class takes its namespace from the outermost one, and an array adds
// "[]" to its element's name, once per nesting level.
std::string RuntimeApi::GetClassFullName(const ManagedClass* klass) {
  if (!klass) return std::string();
  if (klass->IsArray()) return GetClassFullName(klass->m_ElementClass) + "[]";
  std::string name;
  if (klass->m_DeclaringType) {
    name = GetClassFullName(klass->m_DeclaringType);
    name += '+';
  } else if (klass->m_Namespace && *klass->m_Namespace) {
    name = klass->m_Namespace;
    name += '.';
  }
  name += klass->m_Name;
  if (klass->m_IsInflated) {
    name += '[';
    for (size_t i = 0; i < klass->m_GenericArguments.size(); ++i) {
      if (i) name += ',';
      name += GetClassFullName(klass->m_GenericArguments[i]);
    }
    name += ']';
  }
  return name;
}

std::string RuntimeApi::GetTypeFullName(const ManagedType* type) {
  if (!type) return std::string();
  std::string name = GetClassFullName(type->m_Class);
  if (type->m_ByRef) name += '&';
  return name;
}

std::string RuntimeApi::GetMethodFullName(const ManagedMethod* method) {
  if (!method) return std::string();
  return GetClassFullName(method->m_Class) + "::" + method->m_Name;
}

namespace {
// A class moves from not run to running and then to done or failed, and the last two are final. A
// class without a constructor skips the running state.
enum ClassConstructorState : uint8_t { kCctorNotRun = 0, kCctorRunning = 1, kCctorDone = 2, kCctorFailed = 3 };

// inner is the exception raised by the constructor on the access that ran it, and null on later
// accesses, when just the failed state is known.
[[noreturn]] void RaiseTypeInitialization(ManagedClass* klass, ManagedObject* inner) {
  const std::string message =
      "The type initializer for '" + RuntimeApi::GetClassFullName(klass) + "' threw an exception.";
  auto* e = static_cast<System::Exception*>(
      RuntimeApi::NewException(ClassOf<System::TypeInitializationException>(), message.c_str()));
  e->_innerException = static_cast<System::Exception*>(inner);
  RuntimeApi::RaiseException(e);
}
}  // namespace

void RuntimeApi::RunClassConstructor(ManagedClass* klass) {
  if (!klass) return;
  uint8_t state = klass->m_ClassConstructorState.load(std::memory_order_acquire);
  if (state == kCctorDone) return;
  if (state == kCctorFailed) RaiseTypeInitialization(klass, nullptr);
  // One lock for every class: another thread waits here until the constructor has run; the
  // running thread comes back in (a constructor touching its own statics) and returns.
  static std::recursive_mutex* mutex = new std::recursive_mutex();
  std::unique_lock<std::recursive_mutex> lock(*mutex);
  state = klass->m_ClassConstructorState.load(std::memory_order_acquire);
  // Seeing the running state while holding the lock means this same thread is inside the
  // constructor. Returning lets it go on with statics that may be partly set; waiting would never
  // end.
  if (state == kCctorDone || state == kCctorRunning) return;
  if (state == kCctorFailed) {
    lock.unlock();
    RaiseTypeInitialization(klass, nullptr);
  }
  // The bases' constructors first, the root's first, each once: a derived class's code may read
  // its bases' statics. A base that raised leaves this class unrun, so every access raises again.
  if (ManagedClass* parent = klass->m_Parent) RunClassConstructor(parent);
  if (!klass->m_ClassConstructor) {
    // Done only once the bases are: a base still running on this thread is not finished for others.
    if (!klass->m_Parent || klass->m_Parent->m_ClassConstructorState.load(std::memory_order_acquire) == kCctorDone)
      klass->m_ClassConstructorState.store(kCctorDone, std::memory_order_release);
    return;
  }
  // Relaxed order is enough: a thread that reads this state without the lock treats it as not
  // finished and goes on to take the lock.
  klass->m_ClassConstructorState.store(kCctorRunning, std::memory_order_relaxed);
  try {
    klass->m_ClassConstructor();
  } catch (const ManagedException& e) {
    // The class stays unusable: this and every later access raise TypeInitializationException.
    klass->m_ClassConstructorState.store(kCctorFailed, std::memory_order_release);
    ManagedObject* inner = e.GetObject();
    lock.unlock();
    RaiseTypeInitialization(klass, inner);
  }
  klass->m_ClassConstructorState.store(kCctorDone, std::memory_order_release);
}

// Each class has one type object, so references to it can be compared for identity. Null gives
// null.
ManagedTypeObject* RuntimeApi::GetTypeObject(ManagedClass* klass) {
  if (!klass) return nullptr;
  if (ManagedObject* t = klass->m_TypeObject.load(std::memory_order_acquire)) return static_cast<ManagedTypeObject*>(t);
  // Allocated before taking the lock, since NewObject may run a class constructor. A thread that
  // finds another's object published after locking returns that one and abandons its own.
  auto* type = static_cast<ManagedTypeObject*>(NewObject(ClassOf<ManagedTypeObject>()));
  type->m_Klass = klass;
  std::lock_guard<std::mutex> lock(ReflectionMutex());
  if (ManagedObject* t = klass->m_TypeObject.load()) return static_cast<ManagedTypeObject*>(t);
  GCHandleNew(type, false);  // type objects live as long as their classes
  // The release store comes after m_Klass is set, so a thread that finds the pointer without the
  // lock sees a complete object.
  klass->m_TypeObject.store(type, std::memory_order_release);
  return type;
}

ManagedClass* RuntimeApi::TypeObjectGetClass(const ManagedTypeObject* type) { return type ? type->m_Klass : nullptr; }

// Follows the same steps as GetTypeObject, with one info object per method record. The const_cast
// is needed because the cache slot lives in the record, which callers hold as const.
ManagedMethodInfo* GetMethodInfo(const ManagedMethod* method) {
  if (!method) return nullptr;
  auto* m = const_cast<ManagedMethod*>(method);
  if (ManagedObject* o = m->m_ReflectionObject.load(std::memory_order_acquire))
    return static_cast<ManagedMethodInfo*>(o);
  auto* info = static_cast<ManagedMethodInfo*>(RuntimeApi::NewObject(ClassOf<ManagedMethodInfo>()));
  info->m_Method = method;
  std::lock_guard<std::mutex> lock(ReflectionMutex());
  if (ManagedObject* o = m->m_ReflectionObject.load()) return static_cast<ManagedMethodInfo*>(o);
  RuntimeApi::GCHandleNew(info, false);
  m->m_ReflectionObject.store(info, std::memory_order_release);
  return info;
}
