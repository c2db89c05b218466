/*
 * Gives objects their ids, maps ids back to live objects, tears objects down and keeps their event
 * lists. A lookup tries the global map first and turns to the persistent manager only when the map
 * has no answer. Destruction runs the other way: the file mapping is dropped where needed, then
 * the object leaves the map, is destructed and has its memory freed under its own label. The map,
 * the event pool and the manager pointer are shared by all objects, and the map and pool exist
 * only between the start-up and shutdown callbacks, except that a first event registration can
 * create the pool earlier.
 */
#include "Runtime/Objects/ObjectRegistry.h"

#include <atomic>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

namespace {

constexpr size_t kInitialInstanceIDMapEntries = 131072;

// Holds the last id handed out, not the next one, so the first run-time id is -12.
std::atomic<int32_t> g_LowestRunTimeInstanceID{-10};
InstanceIDMap* g_InstanceIDMap = nullptr;
MemoryPool* g_EventPool = nullptr;
std::atomic<IPersistentManager*> g_PersistentManager{nullptr};
std::atomic<bool> g_DestroyImmediateForbidden{false};

void CreateEventPool() {
  g_EventPool =
      NewWithLabel<MemoryPool>(kMemManager, false, "EventManager", int(sizeof(ObjectEventNode)), 4096, kMemPoolAlloc);
}

void CreateObjectRegistry(void*) {
  if (!g_InstanceIDMap) g_InstanceIDMap = NewWithLabel<InstanceIDMap>(kMemSTL, kInitialInstanceIDMapEntries, kMemSTL);
  // The pool may already exist, because AddEvent creates it on demand; replacing it would strand
  // the nodes already handed out.
  if (!g_EventPool) CreateEventPool();
}

// The pointers are reset because later calls test them: lookups then return null and event nodes
// are no longer handed back to a deleted pool.
void DestroyObjectRegistry(void*) {
  DeleteWithLabel(g_EventPool, kMemManager);
  g_EventPool = nullptr;
  DeleteWithLabel(g_InstanceIDMap, kMemSTL);
  g_InstanceIDMap = nullptr;
}

StartupCallbackRegistration g_ObjectRegistryStartup(&CreateObjectRegistry, &DestroyObjectRegistry);

// Lookups reach this only once the map exists, which the runtime creates after recording the
// main thread, so a thread's answer cannot change afterwards.
bool OnMainThread() {
  static thread_local const bool isMain = CurrentThreadIsMainThread();
  return isMain;
}

IPersistentManager* PersistentManager() { return g_PersistentManager.load(std::memory_order_acquire); }

}  // namespace

IPersistentManager::~IPersistentManager() = default;
// The release store pairs with the acquire load in PersistentManager, so a thread that sees the
// pointer also sees everything written to the manager before it was installed.
void SetPersistentManagerInterface(IPersistentManager* manager) {
  g_PersistentManager.store(manager, std::memory_order_release);
}
IPersistentManager* GetPersistentManagerInterface() { return PersistentManager(); }

// A function-local static is built on first use, so the lock also works for code that runs during
// static initialisation.
Mutex& GetObjectLock() {
  static Mutex lock;
  return lock;
}

// fetch_sub returns the value before the subtraction, hence the second -2: from -10 it stores and
// returns -12. Relaxed order is enough because ids need only be unique.
int32_t GetNextRunTimeInstanceID() { return g_LowestRunTimeInstanceID.fetch_sub(2, std::memory_order_relaxed) - 2; }

void ReserveInstanceIDRange() {
  int32_t current = g_LowestRunTimeInstanceID.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the loop ends as soon as another thread has moved the
  // counter below -9999. From -12 the counter becomes -10000 and the next id is -10002; from
  // -10004 nothing changes.
  while (current >= -9999 &&
         !g_LowestRunTimeInstanceID.compare_exchange_weak(current, -10000, std::memory_order_relaxed)) {
  }
}

InstanceIDMap* GetInstanceIDMap() { return g_InstanceIDMap; }

bool InsertObjectIntoInstanceIDMap(Object* object) {
  int32_t id = object->GetInstanceID();
  InstanceIDMap* map = g_InstanceIDMap;
  if (!map) {
    ErrorStringObject(FormatString("Object with instance id %d registered before the object registry exists.", id), id);
    return false;
  }
  // Zero means no object, and the other two values are the map's own markers for empty and deleted
  // entries, so none can serve as a key.
  if (id == 0 || id == InstanceIDMap::kEmptyKey || id == InstanceIDMap::kDeletedKey) {
    ErrorStringObject(
        FormatString("Object of class %s cannot be registered under instance id %d.", object->GetClassName(), id), id);
    return false;
  }
  if (map->Insert(id, object)) return true;
  // A refused insert is not yet an error: registering the same object twice under its id succeeds,
  // and only a different owner is reported.
  Object* existing = map->Find(id);
  if (existing == object) return true;
  ErrorStringObject(FormatString("Instance id %d is already registered to another object (%s); the new %s is not "
                                 "registered.",
                                 id, existing ? existing->GetClassName() : "", object->GetClassName()),
                    id);
  return false;
}

bool RegisterObjectWithClassID(Object* object) {
  // GetClassID is virtual, so this must run after the most derived constructor has finished;
  // during the base constructor it would record 0.
  object->StoreClassIDBits();
  return InsertObjectIntoInstanceIDMap(object);
}

// Leaves the class-id bits as they are, unlike RegisterObjectWithClassID.
bool RegisterObjectLocked(Object* object) {
  ObjectRegistryLock lock;
  return InsertObjectIntoInstanceIDMap(object);
}

void Object::AssignNewInstanceID() {
  ObjectRegistryLock lock;
  // The id must be set before the insertion, which reads its key from the object. Holding the lock
  // over all three steps keeps locked lookups from finding it without its class bits.
  m_InstanceID = GetNextRunTimeInstanceID();
  StoreClassIDBits();
  InsertObjectIntoInstanceIDMap(this);
}

Object* InstanceIDToObjectIfLive(int32_t instanceID) {
  InstanceIDMap* map = g_InstanceIDMap;
  if (!map || instanceID == 0) return nullptr;
  if (OnMainThread()) return map->Find(instanceID);
  ObjectRegistryLock lock;
  return map->Find(instanceID);
}

void PrefetchInstanceID(int32_t instanceID) {
  InstanceIDMap* map = g_InstanceIDMap;
  if (map && OnMainThread()) map->Prefetch(instanceID);
}

Object* LoadObjectByInstanceID(int32_t instanceID) {
  // Negative ids belong to run-time objects, which have no file to be loaded from.
  if (instanceID <= 0) return nullptr;
  IPersistentManager* manager = PersistentManager();
  return manager ? manager->LoadObjectGuarded(instanceID) : nullptr;
}

Object* PPtrDereference(int32_t instanceID) {
  if (instanceID == 0) return nullptr;
  if (Object* object = InstanceIDToObjectIfLive(instanceID)) return object;
  return LoadObjectByInstanceID(instanceID);
}

// Answers without loading, so true for an id that is not live does not mean that a pointer can be
// had without a load.
bool IsInstanceIDAvailable(int32_t instanceID) {
  if (instanceID == 0) return false;
  if (InstanceIDToObjectIfLive(instanceID)) return true;
  IPersistentManager* manager = PersistentManager();
  return manager && manager->IsObjectAvailable(instanceID);
}

void ClearLoadedInstanceIDs(int32_t* ids, int32_t count) {
  // What stays non-zero are the ids that have no live object; positions in the array are kept.
  for (int32_t i = 0; i < count; ++i)
    if (InstanceIDToObjectIfLive(ids[i])) ids[i] = 0;
}

Object* InstanceIDToObjectMaybeLocked(int32_t instanceID, int32_t flags) {
  if (!(flags & kInstanceIDLookupLocked)) return PPtrDereference(instanceID);
  if (instanceID == 0) return nullptr;
  {
    // This scope ends before the manager is asked, so its call is not made under the lock taken
    // here.
    ObjectRegistryLock lock;
    if (g_InstanceIDMap)
      if (Object* object = g_InstanceIDMap->Find(instanceID)) return object;
  }
  IPersistentManager* manager = PersistentManager();
  return manager ? manager->GetQueuedObjectIfCompleted(instanceID) : nullptr;
}

Object* LookupObjectFromLoadingThread(int32_t instanceID, bool threaded) {
  if (!threaded) return PPtrDereference(instanceID);
  if (instanceID == 0) return nullptr;
  IPersistentManager* manager = PersistentManager();
  if (manager) return manager->FindOrProduceObject(instanceID);
  return InstanceIDToObjectMaybeLocked(instanceID, kInstanceIDLookupLocked);
}

// --- teardown ------------------------------------------------------------------------------------

void Object::UnregisterAndCleanup() {
  if (m_EventList) {
    // Callbacks run while the object still has its id and its map entry, so they can look it up.
    // The freeing loop then starts again from m_EventList, because callbacks may have changed the
    // list.
    InvokeEvent(kObjectEventWillDestroy);
    for (ObjectEventNode* node = m_EventList; node;) {
      ObjectEventNode* next = node->next;
      if (g_EventPool) g_EventPool->Deallocate(node);
      node = next;
    }
    m_EventList = nullptr;
  }
  // Only this object's own mapping: an id it failed to register under belongs to another.
  if (InstanceIDMap* map = g_InstanceIDMap; map && m_InstanceID != 0 && map->Find(m_InstanceID) == this)
    map->Erase(m_InstanceID);
  // The object can no longer be found by id here, yet GetInstanceID still returns the old value
  // for the override to use.
  OnBeforeDestroy();
  m_InstanceID = 0;
  // The wrapper keeps the instance id it holds: scripts' GetInstanceID and GetHashCode of a
  // destroyed object stay what they were, so object-keyed tables still find their entries.
  if (m_ScriptingObject) SetCachedScriptingObject(nullptr);
}

void Object::DeleteAndFree(Object* object) {
  if (!object) return;
  object->UnregisterAndCleanup();
  // The label is stored inside the object, so it has to be read before the destructor ends the
  // object's life.
  MemoryLabel label = object->GetMemoryLabel();
  object->~Object();
  FreeMemory(object, label);
}

void DestroyObjectLocked(Object* object) {
  if (!object) return;
  ObjectRegistryLock lock;
  Object::DeleteAndFree(object);
}

void DestroyObject(Object* object) {
  if (!object) return;
  // This comes before the deletion because teardown clears the instance id that the manager needs.
  if (object->IsPersistent())
    if (IPersistentManager* manager = PersistentManager())
      manager->MakeObjectUnpersistent(object->GetInstanceID(), kMakeUnpersistentDestroy);
  ObjectRegistryLock lock;
  Object::DeleteAndFree(object);
}

void UnloadObjectByInstanceID(int32_t instanceID) {
  if (IPersistentManager* manager = PersistentManager())
    manager->MakeObjectUnpersistent(instanceID, kMakeUnpersistentKeepLoadable);
  ObjectRegistryLock lock;
  // Lookup and deletion share one lock scope, so no other thread holding the lock can destroy the
  // object in between.
  if (g_InstanceIDMap && instanceID != 0)
    if (Object* object = g_InstanceIDMap->Find(instanceID)) Object::DeleteAndFree(object);
}

void DeleteObjectWithLabel(Object* object) {
  if (!object) return;
  MemoryLabel label = object->GetMemoryLabel();
  object->~Object();
  FreeMemory(object, label);
}

// The flag is only kept here; the destroy functions above do not consult it, so callers have to
// ask for it.
void SetDestroyImmediateForbidden(bool forbidden) {
  g_DestroyImmediateForbidden.store(forbidden, std::memory_order_relaxed);
}
bool IsDestroyImmediateForbidden() { return g_DestroyImmediateForbidden.load(std::memory_order_relaxed); }

void ReclaimRetiredInstanceIDTables() {
  ObjectRegistryLock lock;
  if (g_InstanceIDMap) g_InstanceIDMap->ReclaimRetiredTables();
}

// --- events --------------------------------------------------------------------------------------

void Object::AddEvent(ObjectEventCallback callback, void* userData) {
  if (!g_EventPool) CreateEventPool();
  auto* node = static_cast<ObjectEventNode*>(g_EventPool->AllocateBlock());
  node->userData = userData;
  node->callback = callback;
  node->next = m_EventList;
  m_EventList = node;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData) {
  // Walking the links rather than the nodes makes removing the head the same as removing a later
  // node: the link is either m_EventList or the previous node's next.
  for (ObjectEventNode** link = &m_EventList; *link; link = &(*link)->next) {
    ObjectEventNode* node = *link;
    if (node->callback == callback && node->userData == userData) {
      *link = node->next;
      if (g_EventPool) g_EventPool->Deallocate(node);
      return;
    }
  }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const {
  for (const ObjectEventNode* node = m_EventList; node; node = node->next)
    if (node->callback == callback && node->userData == userData) return true;
  return false;
}

void Object::InvokeEvent(int32_t eventCode) {
  for (ObjectEventNode* node = m_EventList; node;) {
    // Read before the call, because a callback that removes its own registration returns this node
    // to the pool. Registrations added during the walk go in at the head and are not called this
    // time.
    ObjectEventNode* next = node->next;
    node->callback(node->userData, this, eventCode);
    node = next;
  }
}
