#pragma once
// What the object model asks of the persistent manager, which owns the objects stored in
// serialized files. The persistent manager installs itself when it is created and removes
// itself when it is destroyed; without one, nothing is loadable and destroying a persistent
// object only deletes it.

#include <cstdint>

class Object;

class IPersistentManager {
 public:
  virtual ~IPersistentManager();
  /// The id maps to an object stored in a file whose class is registered and not abstract.
  virtual bool IsObjectAvailable(int32_t instanceID) = 0;
  /// The object queued for the id in the loading batch once its data were read, else null.
  virtual Object* GetQueuedObjectIfCompleted(int32_t instanceID) = 0;
  /// From the loading thread: the live object, else the queued one, else a new object queued
  /// for reading.
  virtual Object* FindOrProduceObject(int32_t instanceID) = 0;
  /// Loads the object of the id (refused while a file is being read).
  virtual Object* LoadObjectGuarded(int32_t instanceID) = 0;
  /// Forgets the id's file mapping; mode 1 also excludes the object from later loads.
  virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) = 0;
};

enum : int32_t {
  kMakeUnpersistentKeepLoadable = 0,
  kMakeUnpersistentDestroy = 1,
};

void SetPersistentManagerInterface(IPersistentManager* manager);
IPersistentManager* GetPersistentManagerInterface();
