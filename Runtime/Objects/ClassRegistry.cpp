/*
 * Keeps process-wide tables indexed by class id (start-up callbacks, type records, added
 * implementations) and derives the ancestry matrix from the records. The generated class list is
 * expanded twice: first to declare the implementation getters, then to build the table from which
 * RegisterAllNativeClasses fills the callbacks. InitializeAllClasses runs the type callbacks,
 * which create records base first, and only then computes the matrix that IsDerivedFrom reads.
 * Creation by class id calls the record's factory, then gives the object its instance id and, if
 * the mode asks for it, a place in the instance id map.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace class_registry_detail {
// Stays null until InitializeAllClasses has filled the matrix; until then IsDerivedFrom walks the
// base chain.
const uint32_t* g_DerivedFromMatrix = nullptr;
}  // namespace class_registry_detail

namespace {

// One bit per ordered pair of class ids: 327 * 327 = 106929 bits, rounded up to 3342 words.
constexpr size_t kMatrixBits = size_t(kClassIDCount) * size_t(kClassIDCount);
constexpr size_t kMatrixWords = (kMatrixBits + 31) / 32;
constexpr size_t kRegisteredSetWords = (size_t(kClassIDCount) + 31) / 32;

// The map's keys are bare pointers, so the text has to be compared. The map does not copy names,
// so a registered name must stay alive as long as the map does.
struct CStringLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using NameMap =
    std::map<const char*, int32_t, CStringLess, StlAllocator<std::pair<const char* const, int32_t>, kMemPermanent>>;

// Records by class id (ids fit the 11 class-id bits); the array order is the ascending walk.
const TypeInfo* g_TypeInfos[kMaxClassIDs] = {};
// The type records live until process exit, so the name map is never destroyed.
NameMap& Names() {
  static NameMap* names = NewWithLabel<NameMap>(kMemPermanent);
  return *names;
}

// Created by the first registration and deleted by CleanupAllClasses; null means there are no
// callbacks to run.
dynamic_array<ClassRegistration>* g_Registrations = nullptr;
uint32_t* g_Matrix = nullptr;
uint32_t* g_RegisteredSet = nullptr;
// Owned copies made by AddClassImplementation; they take precedence over the generated list.
const ClassImplementation* g_AddedImplementations[kMaxClassIDs] = {};

// Gives listed abstract classes a factory that creates nothing, so CreateObjectFromClassID returns
// null for them.
Object* AbstractClassFactory(MemoryLabel, ObjectCreationMode) { return nullptr; }

dynamic_array<ClassRegistration>& Registrations() {
  if (!g_Registrations)
    g_Registrations = NewWithLabel<dynamic_array<ClassRegistration>>(kMemBaseObject, kMemBaseObject);
  return *g_Registrations;
}

// --- the generated list --------------------------------------------------------------------------

#define VELTO_CLASS_DECLARATION_0(name)
// The value of the list's last column is pasted into the macro name: 1 declares the getter, 0
// expands to nothing. The unnamed namespace is closed around the include because a getter declared
// inside it would be a separate function with internal linkage, not the one
// VELTO_IMPLEMENT_OBJECT_CLASS defines.
#define VELTO_CLASS_DECLARATION_1(name) const ClassImplementation& GetClassImplementation_##name();
#define VELTO_CLASS(id, name, base, isAbstract, reserved, here) VELTO_CLASS_DECLARATION_##here(name)
}  // namespace
#include "Runtime/Objects/ClassList.inc"
namespace {
#undef VELTO_CLASS

using ImplementationGetter = const ClassImplementation* (*)();
struct ListedClass {
  int32_t classID;
  const char* name;
  // Negative when there is no base to register first.
  int32_t baseClassID;
  bool isAbstract;
  bool reservedFlag;
  // Null for classes whose last list column is 0.
  ImplementationGetter implementation;
  ClassCallback registerTypeInfo;
};

// Binds the id at compile time, because a ClassCallback is a plain function pointer without
// arguments or captured state.
template <int32_t ID>
void RegisterListedTypeInfoOf() {
  RegisterListedTypeInfo(ID);
}

#define VELTO_CLASS_IMPLEMENTATION_0(name) nullptr
// The unary plus turns the lambda into a plain function pointer. Storing a getter instead of the
// record's address delays building the record until it is first asked for, so the table does not
// depend on the order in which static objects are initialized.
#define VELTO_CLASS_IMPLEMENTATION_1(name) \
  +[]() -> const ClassImplementation* { return &GetClassImplementation_##name(); }
#define VELTO_CLASS(id, name, base, isAbstract, reserved, here) \
  {id,                                                          \
   #name,                                                       \
   base,                                                        \
   isAbstract != 0,                                             \
   reserved != 0,                                               \
   VELTO_CLASS_IMPLEMENTATION_##here(name),                     \
   &RegisterListedTypeInfoOf<id>},
const ListedClass kListedClasses[] = {
#include "Runtime/Objects/ClassList.inc"
};
#undef VELTO_CLASS

// Scans linearly and assumes nothing about the order of the list.
const ListedClass* FindListedClass(int32_t classID) {
  for (const ListedClass& listed : kListedClasses)
    if (listed.classID == classID) return &listed;
  return nullptr;
}

}  // namespace

// --- type records --------------------------------------------------------------------------------

const TypeInfo* RegisterTypeInfo(int32_t classID, int32_t baseClassID, const char* name, int32_t size,
                                 ObjectFactory factory, bool isAbstract, bool reservedFlag) {
  if (classID < 0 || classID >= kMaxClassIDs) {
    ErrorString(FormatString("Class %s cannot be registered with class id %d.", name ? name : "", classID));
    return nullptr;
  }
  // The first registration of an id wins. A later one gets the existing record back, and its own
  // name, size, factory and flags are ignored.
  if (const TypeInfo* existing = g_TypeInfos[classID]) return existing;
  TypeInfo* info = NewWithLabel<TypeInfo>(kMemPermanent);
  info->classID = classID;
  info->className = name ? name : "";
  info->size = size_t(size < 0 ? 0 : size);
  // The base needs its record by now: the link is looked up once, and a missing base would leave
  // it null and cut the class off from its ancestors in derived-from tests.
  info->base = FindTypeInfo(baseClassID);
  info->factory = factory;
  info->isAbstract = isAbstract;
  info->reservedFlag = reservedFlag;
  info->notLoadable = false;
  g_TypeInfos[classID] = info;
  // If two ids share a name, the id registered last is the one found by name.
  Names()[info->className] = classID;
  return info;
}

void RegisterTypeInfo(const TypeInfo& info) {
  // The base is passed by id and looked up again, so the new record links to the registry's own
  // base record and not to the one the caller's info points at.
  const TypeInfo* registered = RegisterTypeInfo(info.classID, info.base ? info.base->classID : -1, info.className,
                                                int32_t(info.size), info.factory, info.isAbstract, info.reservedFlag);
  // The creating overload has no parameter for this flag. It is also applied when the id already
  // had a record.
  if (registered && info.notLoadable) MarkClassNotLoadable(info.classID);
}

const TypeInfo* FindTypeInfo(int32_t classID) {
  return classID >= 0 && classID < kMaxClassIDs ? g_TypeInfos[classID] : nullptr;
}

// Ends the recursion through T::Super in the general template. The argument is ignored: Object is
// always recorded as abstract, without base or factory.
template <>
const TypeInfo* RegisterClassTypeInfo<Object>(bool) {
  return RegisterTypeInfo(0, -1, "Object", int32_t(sizeof(Object)), nullptr, true, false);
}

bool IsListedClassAbstract(int32_t classID) {
  const ListedClass* listed = FindListedClass(classID);
  return listed && listed->isAbstract;
}

void AddClassImplementation(const ClassImplementation& implementation) {
  if (implementation.classID < 0 || implementation.classID >= kMaxClassIDs) return;
  // The registry keeps its own copy, so the caller's record may be a temporary. The previous copy
  // is deleted last, after the argument has been read for the final time, so the argument may even
  // be that copy. Pointers to it obtained from FindClassImplementation dangle afterwards.
  ClassImplementation* copy = NewWithLabel<ClassImplementation>(kMemPermanent, implementation);
  const ClassImplementation* previous = g_AddedImplementations[implementation.classID];
  g_AddedImplementations[implementation.classID] = copy;
  DeleteWithLabel(const_cast<ClassImplementation*>(previous), kMemPermanent);
}

const ClassImplementation* FindClassImplementation(int32_t classID) {
  if (classID < 0 || classID >= kMaxClassIDs) return nullptr;
  if (const ClassImplementation* added = g_AddedImplementations[classID]) return added;
  const ListedClass* listed = FindListedClass(classID);
  return listed && listed->implementation ? listed->implementation() : nullptr;
}

const TypeInfo* RegisterListedTypeInfo(int32_t classID) {
  const ListedClass* listed = FindListedClass(classID);
  if (!listed) return nullptr;
  if (const TypeInfo* existing = FindTypeInfo(classID)) return existing;
  // A class is always registered after its base, whatever order the registrations run in.
  if (listed->baseClassID >= 0 && !FindTypeInfo(listed->baseClassID)) RegisterListedTypeInfo(listed->baseClassID);
  if (classID == kObjectClassID) return RegisterClassTypeInfo<Object>(true);
  // A class without an implementation still gets a record, with size 0 and no factory. It takes
  // part in name lookups and derived-from tests, but creating it returns null.
  const ClassImplementation* implementation = FindClassImplementation(classID);
  ObjectFactory factory = implementation ? implementation->factory : nullptr;
  // The list's abstract flag overrides whatever factory the implementation supplied.
  if (listed->isAbstract) factory = &AbstractClassFactory;
  return RegisterTypeInfo(classID, listed->baseClassID, listed->name, implementation ? implementation->size : 0,
                          factory, listed->isAbstract, listed->reservedFlag);
}

void RegisterAllNativeClasses() {
  for (const ListedClass& listed : kListedClasses) {
    // Object gets no callbacks; its record is made when a class deriving from it registers its
    // bases.
    if (listed.classID == kObjectClassID) continue;
    // The callbacks are copied now. An implementation added after this but before
    // InitializeAllClasses would still supply the factory and size, but its callbacks would not
    // run.
    const ClassImplementation* implementation = FindClassImplementation(listed.classID);
    RegisterClassCallbacks(
        listed.classID, listed.registerTypeInfo, implementation ? implementation->initialize : nullptr,
        implementation ? implementation->postInitialize : nullptr, implementation ? implementation->cleanup : nullptr);
  }
}

// --- callbacks and phases ------------------------------------------------------------------------

void RegisterClassCallbacks(int32_t classID, ClassCallback registerTypeInfo, ClassCallback initialize,
                            ClassCallback postInitialize, ClassCallback cleanup) {
  if (classID < 0 || classID >= kMaxClassIDs) {
    ErrorString(FormatString("ClassID: %d is outside the class id range", classID));
    return;
  }
  dynamic_array<ClassRegistration>& registrations = Registrations();
  // The array is indexed by class id, so registering id 5 first creates six entries, five of them
  // empty. Growing may move the array, hence the reference is taken only afterwards.
  if (registrations.size() < size_t(classID) + 1) registrations.resize_initialized(size_t(classID) + 1);
  ClassRegistration& entry = registrations[size_t(classID)];
  // An entry whose four callbacks are all null counts as free, so registering over it logs
  // nothing.
  if (entry.registerTypeInfo || entry.initialize || entry.postInitialize || entry.cleanup) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "ClassID: %d is already registered. ClassID's have to be unique", classID);
    EmitLogEntry(buffer, 0, "", 0, 32785, 0, 0, 0);
  }
  entry.registerTypeInfo = registerTypeInfo;
  entry.initialize = initialize;
  entry.postInitialize = postInitialize;
  entry.cleanup = cleanup;
}

namespace {

// Calls one member of every entry in ascending class id, re-reading the vector after each
// call, since a call may register further classes.
void RunPhase(ClassCallback ClassRegistration::*member) {
  // Entries added during the pass run only if their id lies ahead: while class 20's callback runs,
  // a newly registered class 30 is still reached, but class 10 is not.
  for (size_t i = 0; g_Registrations && i < g_Registrations->size(); ++i)
    if (ClassCallback callback = (*g_Registrations)[i].*member) callback();
}

// Bit 70, for example, is bit 6 of word 2.
void SetBit(uint32_t* words, size_t bit, bool value) {
  if (value)
    words[bit >> 5] |= 1u << (bit & 31);
  else
    words[bit >> 5] &= ~(1u << (bit & 31));
}

}  // namespace

void InitializeAllClasses() {
  if (!g_Registrations || g_Registrations->empty()) return;
  // The matrix below is computed from the type records, so they must all exist first.
  RunPhase(&ClassRegistration::registerTypeInfo);
  if (!g_Matrix) {
    g_Matrix = static_cast<uint32_t*>(AllocateMemory(kMatrixWords * 4, kMemPermanent, 16, __FILE__, __LINE__));
    g_RegisteredSet =
        static_cast<uint32_t*>(AllocateMemory(kRegisteredSetWords * 4, kMemPermanent, 16, __FILE__, __LINE__));
  }
  // Pairs with an unregistered class are skipped below, so their bits are zero only because of
  // this clearing; it also wipes the results of an earlier call.
  std::memset(g_Matrix, 0, kMatrixWords * 4);
  std::memset(g_RegisteredSet, 0, kRegisteredSetWords * 4);
  for (int32_t i = 0; i < kClassIDCount; ++i) {
    const TypeInfo* info = g_TypeInfos[i];
    SetBit(g_RegisteredSet, size_t(i), info != nullptr);
    if (!info) continue;
    for (int32_t j = 0; j < kClassIDCount; ++j) {
      const TypeInfo* target = g_TypeInfos[j];
      if (!target) continue;
      bool derives = false;
      // The walk starts at the class itself, so a class counts as derived from itself.
      for (const TypeInfo* walk = info; walk && !derives; walk = walk->base) derives = walk == target;
      // The row is the derived class and the column the base, the layout IsDerivedFrom reads.
      // Class 4 against base 2 is bit 2 + 4 * 327 = 1310, which is bit 30 of word 40.
      SetBit(g_Matrix, size_t(j) + size_t(i) * size_t(kClassIDCount), derives);
    }
  }
  // Published last, so that during the first build IsDerivedFrom keeps walking the bases and does
  // not read a half-filled matrix.
  class_registry_detail::g_DerivedFromMatrix = g_Matrix;
}

void RunClassInitializers() { RunPhase(&ClassRegistration::initialize); }
void RunClassPostInitializers() { RunPhase(&ClassRegistration::postInitialize); }

void CleanupAllClasses() {
  if (!g_Registrations) return;
  RunPhase(&ClassRegistration::cleanup);
  DeleteWithLabel(g_Registrations, kMemBaseObject);
  // A registration made after this starts a new, empty array.
  g_Registrations = nullptr;
}

// --- queries -------------------------------------------------------------------------------------

bool class_registry_detail::IsDerivedFromSlow(int32_t classID, int32_t baseClassID) {
  const TypeInfo* info = FindTypeInfo(classID);
  const TypeInfo* base = FindTypeInfo(baseClassID);
  if (!info || !base) return false;
  // Comparing pointers is enough, because each id has at most one record.
  for (; info; info = info->base)
    if (info == base) return true;
  return false;
}

bool IsClassRegistered(int32_t classID) {
  // Ids below 327 are answered from the set built by InitializeAllClasses, so a record added later
  // shows here only after that runs again. Other ids are looked up directly.
  if (g_RegisteredSet && classID >= 0 && classID < kClassIDCount)
    return (g_RegisteredSet[classID >> 5] >> (classID & 31)) & 1u;
  return FindTypeInfo(classID) != nullptr;
}

const char* ClassIDToName(int32_t classID) {
  const TypeInfo* info = FindTypeInfo(classID);
  return info ? info->className : "";
}

int32_t ClassNameToID(const char* name) {
  if (!name) return -1;
  const NameMap& names = Names();
  auto found = names.find(name);
  return found == names.end() ? -1 : found->second;
}

int32_t ClassNameToIDFromString(const CoreString& name) { return ClassNameToID(name.c_str()); }

int32_t GetBaseClassID(int32_t classID) {
  const TypeInfo* info = FindTypeInfo(classID);
  return info && info->base ? info->base->classID : 0;
}

void MarkClassNotLoadable(int32_t classID) {
  // Records are handed out as const but were allocated non-const by RegisterTypeInfo, so writing
  // through the cast is well defined.
  if (const TypeInfo* info = FindTypeInfo(classID)) const_cast<TypeInfo*>(info)->notLoadable = true;
}

void FindDerivedClasses(int32_t baseClassID, dynamic_array<int32_t>& out, bool onlyConcrete) {
  // Ids from 327 up lie outside the matrix, so IsDerivedFrom tests those by walking their bases.
  for (int32_t id = 0; id < kMaxClassIDs; ++id) {
    const TypeInfo* info = g_TypeInfos[id];
    if (!info || (onlyConcrete && info->isAbstract)) continue;
    if (IsDerivedFrom(id, baseClassID)) out.push_back(id);
  }
}

void FindObjectIDsOfClass(int32_t classID, dynamic_array<int32_t>& out, bool sorted) {
  // Remembers where the new entries begin, so that sorting leaves what the caller already had in
  // the array untouched.
  size_t first = out.size();
  if (InstanceIDMap* map = GetInstanceIDMap())
    map->ForEach([&](int32_t id, Object* object) {
      if (IsDerivedFrom(object->GetClassIDBits(), classID)) out.push_back(id);
    });
  if (sorted) std::sort(out.begin() + first, out.end());
}

void FindObjectsOfClass(int32_t classID, dynamic_array<Object*>& out, bool sorted) {
  size_t first = out.size();
  if (InstanceIDMap* map = GetInstanceIDMap())
    map->ForEach([&](int32_t, Object* object) {
      if (IsDerivedFrom(object->GetClassIDBits(), classID)) out.push_back(object);
    });
  // Sorts by instance id and not by address, which gives the same order as the sorted id list.
  if (sorted)
    std::sort(out.begin() + first, out.end(),
              [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

// --- creation ------------------------------------------------------------------------------------

Object* CreateObjectFromClassID(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode) {
  const TypeInfo* info = FindTypeInfo(classID);
  if (!info || !info->factory) return nullptr;
  Object* object = info->factory(label, mode);
  if (!object) return nullptr;
  if (instanceID != 0) {
    object->SetInstanceID(instanceID);
    // The class bits must be in place before the object enters the map, because the searches above
    // read them from every object they visit there.
    object->StoreClassIDBits();
    if (mode == kCreateObjectDefault)
      RegisterObjectLocked(object);
    else if (mode == kCreateObjectDefaultNoLock)
      InsertObjectIntoInstanceIDMap(object);
  } else if (mode == kCreateObjectDefaultNoLock) {
    // This mode is for callers that already hold the registry lock, as cloning does, so the id is
    // drawn and the object inserted without taking it again.
    object->SetInstanceID(GetNextRunTimeInstanceID());
    object->StoreClassIDBits();
    InsertObjectIntoInstanceIDMap(object);
  } else {
    object->AssignNewInstanceID();
  }
  return object;
}
