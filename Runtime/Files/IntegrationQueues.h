#pragma once
// The hand-over of loaded objects that need main-thread work: the loading thread pushes them,
// the main thread completes them a little at a time within its budget while loading goes on.
// Ids: objects whose load completion must run on the main thread. Uploads: textures whose
// pixel upload started while loading; they complete once the upload has finished.

#include <cstdint>

#include "Runtime/Files/GrowingRingQueue.h"

/// What completing a loaded object needs of the persistent manager.
class ILoadedObjectIntegration {
 public:
  virtual ~ILoadedObjectIntegration();
  /// Takes the integration lock without waiting; false when it is busy.
  virtual bool TryLockIntegration() = 0;
  /// With the lock held: when the object was loaded but not yet woken, registers it in the
  /// instance-id map and wakes it (mode 3); otherwise nothing. Always releases the lock.
  virtual void CompleteObject(int32_t instanceID) = 0;
};

class IntegrationQueues {
 public:
  using ClockFunction = uint64_t (*)();  // monotonic nanoseconds

  struct UploadEntry {
    const void* record;
    uint64_t sequence;
    int32_t instanceID;
    int32_t padding;
  };
  static_assert(sizeof(UploadEntry) == 24, "upload entries are 24 bytes");

  IntegrationQueues();

  /// Producer side (loading thread).
  void PushObject(int32_t instanceID) { m_Ids.Push(&instanceID, sizeof instanceID); }
  void PushUpload(const UploadEntry& entry) { m_Uploads.Push(&entry, sizeof entry); }

  /// Consumer side (main thread): completes entries while the elapsed whole milliseconds stay
  /// below the budget; true when both queues are empty.
  bool Integrate(int32_t budgetMilliseconds, ILoadedObjectIntegration& integration);
  bool IsEmpty() const { return m_Ids.GetUsedBytes() == 0 && m_Uploads.GetUsedBytes() == 0; }
  void FreeChunks();
  void SetClock(ClockFunction clock);

  GrowingRingQueue& GetIdsQueue() { return m_Ids; }
  GrowingRingQueue& GetUploadsQueue() { return m_Uploads; }

 private:
  GrowingRingQueue m_Ids;
  GrowingRingQueue m_Uploads;
  ClockFunction m_Clock;
};
