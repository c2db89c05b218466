#pragma once
// The class registry: per class id the start-up callbacks, the type record, the derived-from
// bit matrix, lists of derived classes and of live objects of a class, and creation of
// objects by class id.
//
// Start-up drives it in phases: RegisterAllNativeClasses (the generated class list) records
// every listed class's callbacks, InitializeAllClasses builds the type records and the matrix,
// RunClassInitializers and RunClassPostInitializers run the class-wide set-up, and
// CleanupAllClasses the teardown. Registration and the phases run on the main thread; after
// InitializeAllClasses the records and the matrix are read-only and may be read anywhere.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/TypeInfo.h"

using ClassCallback = void (*)();

/// One class's start-up callbacks, indexed by class id.
struct ClassRegistration {
  ClassCallback registerTypeInfo = nullptr;
  ClassCallback reserved = nullptr;
  ClassCallback initialize = nullptr;
  ClassCallback postInitialize = nullptr;
  ClassCallback cleanup = nullptr;
};

/// Stores the four callbacks of a class. A class id that already has any of them logs
/// "ClassID: %d is already registered. ClassID's have to be unique" and is overwritten.
void RegisterClassCallbacks(int32_t classID, ClassCallback registerTypeInfo, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup);
/// Walks the callbacks in ascending class id and registers every type record, then builds the
/// derived-from matrix and the registered-class set.
void InitializeAllClasses();
void RunClassInitializers();
void RunClassPostInitializers();
/// Runs the cleanup callbacks in ascending class id and forgets the callbacks (type records
/// and the matrix stay). A second call does nothing.
void CleanupAllClasses();

// --- the generated class list --------------------------------------------------------------------

/// What an implemented class contributes to the generated list: its factory, instance size
/// and class-wide callbacks.
struct ClassImplementation {
  int32_t classID;
  ObjectFactory factory;
  int32_t size;
  ClassCallback initialize;
  ClassCallback postInitialize;
  ClassCallback cleanup;
};

/// Records an implementation of a listed class, for classes built outside this library; must
/// run before RegisterAllNativeClasses. Classes of this library are found through the list
/// itself.
void AddClassImplementation(const ClassImplementation& implementation);
/// The implementation recorded for a class id, or null.
const ClassImplementation* FindClassImplementation(int32_t classID);
/// The generated list: registers the callbacks of every listed class except Object, in the
/// list's order (ClassList.txt). Each listed class's type registration registers its base
/// first when the base has no record yet, so the order need not follow the hierarchy; the
/// record takes its id, name, base and flags from the list and its factory and size from its
/// implementation (none for classes not built).
void RegisterAllNativeClasses();
/// Whether the class list marks the class abstract (false for ids it does not list).
bool IsListedClassAbstract(int32_t classID);
/// Registers the type record of a listed class (its bases first); null for ids not listed.
const TypeInfo* RegisterListedTypeInfo(int32_t classID);

// --- queries -------------------------------------------------------------------------------------

namespace class_registry_detail {
extern const uint32_t* g_DerivedFromMatrix;
bool IsDerivedFromSlow(int32_t classID, int32_t baseClassID);
}  // namespace class_registry_detail

/// True when class C is class B or derives from it (both registered). One bit test for the
/// classes of the build; classes outside the matrix (or before it is built) walk their bases.
inline bool IsDerivedFrom(int32_t classID, int32_t baseClassID) {
  const uint32_t* matrix = class_registry_detail::g_DerivedFromMatrix;
  if (matrix && uint32_t(classID) < uint32_t(kClassIDCount) && uint32_t(baseClassID) < uint32_t(kClassIDCount)) {
    uint32_t bit = uint32_t(baseClassID) + uint32_t(classID) * uint32_t(kClassIDCount);
    return (matrix[bit >> 5] >> (bit & 31)) & 1u;
  }
  return class_registry_detail::IsDerivedFromSlow(classID, baseClassID);
}

inline bool Object::IsDerivedFromClassID(int32_t classID) const { return IsDerivedFrom(GetClassIDBits(), classID); }

/// The object as T when its registered class derives from T's, else null.
template <class T>
T* dynamic_object_cast(Object* object) {
  return object && IsDerivedFrom(object->GetClassIDBits(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* dynamic_object_cast(const Object* object) {
  return object && IsDerivedFrom(object->GetClassIDBits(), T::kClassID) ? static_cast<const T*>(object) : nullptr;
}

/// Whether a class id is registered (set by InitializeAllClasses for ids below kClassIDCount).
bool IsClassRegistered(int32_t classID);
/// The name, or "" when unknown.
const char* ClassIDToName(int32_t classID);
/// The class id of a name, or -1 when unknown.
int32_t ClassNameToID(const char* name);
int32_t ClassNameToIDFromString(const CoreString& name);
/// The base class's id; 0 for Object and for unknown classes.
int32_t GetBaseClassID(int32_t classID);
void MarkClassNotLoadable(int32_t classID);
/// Appends, in ascending class id, every registered class deriving from the base (the base
/// included), skipping abstract classes when onlyConcrete is set.
void FindDerivedClasses(int32_t baseClassID, dynamic_array<int32_t>& out, bool onlyConcrete);
/// Appends the instance id of every live object whose class derives from the class, in the
/// map's bucket order, or ascending when sorted. Main thread.
void FindObjectIDsOfClass(int32_t classID, dynamic_array<int32_t>& out, bool sorted);
/// The same with object pointers, sorted by ascending instance id when asked.
void FindObjectsOfClass(int32_t classID, dynamic_array<Object*>& out, bool sorted);

/// Creates an object of the class: null for unknown, unbuilt and abstract classes. With an
/// instance id the object takes it and is registered per mode (0 under the lock, 1 not at all,
/// 2 without locking); with 0 it gets the next run-time id (mode 2 without locking).
Object* CreateObjectFromClassID(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);

// --- implementing a class ------------------------------------------------------------------------

/// The factory of a concrete class T (constructor T(MemoryLabel, ObjectCreationMode)),
/// allocating with alignment 16 under the label.
template <class T>
Object* ProduceObject(MemoryLabel label, ObjectCreationMode mode) {
  void* memory = AllocateMemory(sizeof(T), label, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
  return new (memory) T(label, mode);
}

/// An implementation record for T: the class's factory unless T (or its listing) is abstract.
template <class T>
ClassImplementation MakeClassImplementation(ClassCallback initialize, ClassCallback postInitialize,
                                            ClassCallback cleanup) {
  ObjectFactory factory = nullptr;
  if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, MemoryLabel, ObjectCreationMode>)
    factory = IsListedClassAbstract(T::kClassID) ? nullptr : &ProduceObject<T>;
  return ClassImplementation{T::kClassID, factory, int32_t(sizeof(T)), initialize, postInitialize, cleanup};
}

/// Registers T's type record with its base's first (for classes outside the generated list,
/// such as tests' own classes); abstract classes get no factory.
template <class T>
const TypeInfo* RegisterClassTypeInfo(bool isAbstract = false) {
  if (!FindTypeInfo(T::Super::kClassID) && !RegisterListedTypeInfo(T::Super::kClassID))
    RegisterClassTypeInfo<typename T::Super>(true);
  ObjectFactory factory = nullptr;
  if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, MemoryLabel, ObjectCreationMode>)
    factory = isAbstract ? nullptr : &ProduceObject<T>;
  return RegisterTypeInfo(T::kClassID, T::Super::kClassID, T::GetClassStringStatic(), int32_t(sizeof(T)), factory,
                          isAbstract, false);
}
template <>
const TypeInfo* RegisterClassTypeInfo<Object>(bool isAbstract);

/// In the .cpp of a class marked "here" in ClassList.txt:
///   VELTO_IMPLEMENT_OBJECT_CLASS(TagManager, &TagManager::InitializeClass, nullptr, nullptr)
/// The generated list finds the record through GetClassImplementation_<Name>.
#define VELTO_IMPLEMENT_OBJECT_CLASS(ClassName, Initialize, PostInitialize, Cleanup)   \
  const ClassImplementation& GetClassImplementation_##ClassName() {                    \
    static const ClassImplementation implementation =                                  \
        MakeClassImplementation<ClassName>((Initialize), (PostInitialize), (Cleanup)); \
    return implementation;                                                             \
  }
