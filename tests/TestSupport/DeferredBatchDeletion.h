#pragma once
// Stands in for the batch deletion thread while it is in scope: each destroyed hierarchy's
// objects are cleaned up at once, as the batch does on the main thread, and deleted only when
// the test asks (as the thread does later). The hook in place before is restored after it.

#include <cstdint>
#include <vector>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"

class DeferredBatchDeletion {
 public:
  DeferredBatchDeletion() : m_Previous(GetBatchDestroyHook()) {
    SetBatchDestroyHook(+[](Object* const* objects, int32_t count) {
      ObjectRegistryLock lock;
      for (int32_t i = 0; i < count; ++i) {
        objects[i]->UnregisterAndCleanup();
        CleanedUp().push_back(objects[i]);
      }
    });
  }
  ~DeferredBatchDeletion() {
    DeleteCleanedUp();
    SetBatchDestroyHook(m_Previous);
  }
  DeferredBatchDeletion(const DeferredBatchDeletion&) = delete;
  DeferredBatchDeletion& operator=(const DeferredBatchDeletion&) = delete;

  /// Deletes the objects cleaned up so far, as the batch deletion thread would.
  void DeleteCleanedUp() {
    for (Object* cleaned : CleanedUp()) DeleteObjectWithLabel(cleaned);
    CleanedUp().clear();
  }

 private:
  static std::vector<Object*>& CleanedUp() {
    static std::vector<Object*> s_Objects;
    return s_Objects;
  }
  BatchDestroyHook m_Previous;
};
