#pragma once
// Instance ids, the global instance-id map, the object lock and the destruction of objects.
//
// Run-time objects get even negative ids from one counter (-12, -14, ...); objects of
// serialized files get even positive ids from the persistent manager. The map is changed only
// under the object lock (a recursive mutex, so a destructor may destroy further objects); the
// main thread looks ids up without it, every other thread through the locked lookups.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/Object.h"

class InstanceIDMap;

// --- the object lock -----------------------------------------------------------------------------
Mutex& GetObjectLock();
inline void LockObjectRegistry() { GetObjectLock().Lock(); }
inline void UnlockObjectRegistry() { GetObjectLock().Unlock(); }
class ObjectRegistryLock {
 public:
  ObjectRegistryLock() { LockObjectRegistry(); }
  ~ObjectRegistryLock() { UnlockObjectRegistry(); }
  ObjectRegistryLock(const ObjectRegistryLock&) = delete;
  ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

// --- ids -----------------------------------------------------------------------------------------
/// Lowers the run-time counter by 2 and returns it: -12, -14, ... (also numbers scene handles).
int32_t GetNextRunTimeInstanceID();
/// Moves the run-time counter to -10000 when it is still at -9999 or above.
void ReserveInstanceIDRange();

/// The global map (null before the runtime start-up created it and after shutdown).
InstanceIDMap* GetInstanceIDMap();

/// Inserts the object under its id without locking (caller holds the object lock). An id that
/// is already mapped to another object is refused with an error log; false then.
bool InsertObjectIntoInstanceIDMap(Object* object);
/// Writes the class-id bits and inserts under the existing id; the caller holds the lock.
bool RegisterObjectWithClassID(Object* object);
/// Takes the lock and inserts the object under its existing id.
bool RegisterObjectLocked(Object* object);

// --- lookups -------------------------------------------------------------------------------------
/// The live object of the id, or null; never loads. No lock on the main thread.
Object* InstanceIDToObjectIfLive(int32_t instanceID);
/// Starts fetching the instance-id map's bucket of the id on the main thread (which reads the
/// map without a lock), so that a lookup a little later finds it in cache; elsewhere nothing.
void PrefetchInstanceID(int32_t instanceID);
/// The reference dereference: the live object, else the persistent manager loads a positive id.
Object* PPtrDereference(int32_t instanceID);
/// True when a live object has the id, else whether the persistent manager can load it.
bool IsInstanceIDAvailable(int32_t instanceID);
/// Overwrites with 0 every id of the array that has a live object.
void ClearLoadedInstanceIDs(int32_t* ids, int32_t count);
enum : int32_t { kInstanceIDLookupLocked = 1 };
/// Without flag bit 0 the plain dereference; with it a locked lookup, else the persistent
/// manager's completed queued object. Never loads with the flag.
Object* InstanceIDToObjectMaybeLocked(int32_t instanceID, int32_t flags);
/// From the loading thread (threaded): the persistent manager finds or produces the object;
/// otherwise the plain dereference.
Object* LookupObjectFromLoadingThread(int32_t instanceID, bool threaded);
/// Null for ids <= 0; otherwise the persistent manager's guarded load.
Object* LoadObjectByInstanceID(int32_t instanceID);

// --- destruction ---------------------------------------------------------------------------------
/// Object::DeleteAndFree under the object lock; null does nothing.
void DestroyObjectLocked(Object* object);
/// Persistent objects are first made unpersistent with exclusion (their file never loads them
/// again); then the object is deleted under the lock. Null does nothing.
void DestroyObject(Object* object);
/// Forgets the id's file mapping without exclusion (it may load again), then destroys the
/// live object of the id, if any.
void UnloadObjectByInstanceID(int32_t instanceID);
/// Destructor and free only, for objects already torn down.
void DeleteObjectWithLabel(Object* object);

void SetDestroyImmediateForbidden(bool forbidden);
bool IsDestroyImmediateForbidden();

/// Frees bucket arrays that a rebuild on another thread replaced; main thread.
void ReclaimRetiredInstanceIDTables();
