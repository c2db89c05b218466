#pragma once
// Deferred object deletion: the main thread tears objects down (they leave the instance-id map
// under the object lock) and the "BatchDeleteObjects" thread runs their destructors and frees
// them, so large unloads do not stall the frame. Batches travel through a ring buffer: an int32
// count, padding to 8 bytes, then that many object pointers (null allowed); a count of 0 ends
// the thread. Without the thread, committed batches are deleted at once on the caller's thread.

#include <cstdint>

class Object;

struct BatchDelete {
  static constexpr int32_t kMaxObjectsPerBatch = 256;
  int32_t capacity = 0;
  int32_t size = 0;
  Object** objects = nullptr;
};

/// Engine initialisation: allocates the thread and its 1 MiB ring and starts it, and installs
/// the hook through which hierarchy destruction deletes its objects in batches of 256.
void CreateBatchDeleteThread();
/// Engine cleanup: removes that hook, sends the end record, joins the thread and frees it.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
/// The thread's engine name (null when it does not run).
const char* GetBatchDeleteThreadName();

/// Reserves a batch of min(maxCount, 256) slots (main thread; one batch at a time).
BatchDelete BeginBatchDelete(int32_t maxCount);
/// Tears down the first `size` objects under the object lock, nulls the rest and hands the
/// batch to the thread.
void CommitBatchDelete(BatchDelete& batch);
/// Deletes the live objects of the ids in batches; ids without a live object are skipped.
void DeleteObjectsBatched(const int32_t* instanceIDs, int32_t count);
