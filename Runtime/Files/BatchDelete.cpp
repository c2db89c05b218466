/*
 * Splits object deletion in two: the caller's thread fills a batch and runs UnregisterAndCleanup
 * on it, then a worker fed through a ring destroys the objects. BeginBatchDelete writes the count
 * and reserves the slots, CommitBatchDelete publishes them, and BatchDeleteThreadMain reads them
 * back in the same order. Each begin needs its commit before the next begin, since the slots, in
 * the ring or in g_LocalSlots, are shared.
 */
#include "Runtime/Files/BatchDelete.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

constexpr uint32_t kRingSize = 0x100000;

struct BatchDeleteThread {
  Thread thread;
  CommandRingBuffer ring;
};

BatchDeleteThread* g_BatchDelete = nullptr;
// Storage of a batch when no thread runs.
Object* g_LocalSlots[BatchDelete::kMaxObjectsPerBatch];

void* BatchDeleteThreadMain(void* userData) {
  CommandRingBuffer& ring = static_cast<BatchDeleteThread*>(userData)->ring;
  for (;;) {
    int32_t count = ring.ReadValue<int32_t>();
    if (count == 0) {
      ring.CommitRead();
      return nullptr;
    }
    // The pointers are used in place, so CommitRead must wait until the loop is done with them.
    auto* objects = static_cast<Object* const*>(ring.GetReadDataPointer(uint32_t(count) * sizeof(Object*), 8));
    for (int32_t i = 0; i < count; ++i)
      if (objects[i]) DeleteObjectWithLabel(objects[i]);
    ring.CommitRead();
  }
}

/// The hierarchy-destruction hook: one batch of at most 256 objects, already unpersistent.
void DestroyObjectsInOneBatch(Object* const* objects, int32_t count) {
  BatchDelete batch = BeginBatchDelete(count);
  for (; batch.size < batch.capacity; ++batch.size) batch.objects[batch.size] = objects[batch.size];
  CommitBatchDelete(batch);
}

}  // namespace

void CreateBatchDeleteThread() {
  SetBatchDestroyHook(&DestroyObjectsInOneBatch);
  if (g_BatchDelete) return;
  g_BatchDelete = NewWithLabel<BatchDeleteThread>(kMemGarbageCollector);
  g_BatchDelete->ring.Create(CommandRingBuffer::kModeThreaded, kRingSize);
  // The full name is kept; the thread class cuts it for the kernel.
  g_BatchDelete->thread.SetName("BatchDeleteObjects");
  g_BatchDelete->thread.SetPriority(kBelowNormalPriority);
  g_BatchDelete->thread.Run(&BatchDeleteThreadMain, g_BatchDelete);
}

void StopBatchDeleteThread() {
  if (GetBatchDestroyHook() == &DestroyObjectsInOneBatch) SetBatchDestroyHook(nullptr);
  if (!g_BatchDelete) return;
  // The end record queues behind the batches already committed, so these are still deleted before
  // the thread returns. The ring may be destroyed only after the join, because the thread reads
  // from it until then.
  g_BatchDelete->ring.WriteValue<int32_t>(0);
  g_BatchDelete->ring.CommitWrite();
  g_BatchDelete->thread.WaitForExit(true);
  g_BatchDelete->ring.Destroy();
  DeleteWithLabel(g_BatchDelete, kMemGarbageCollector);
  g_BatchDelete = nullptr;
}

bool IsBatchDeleteThreadRunning() { return g_BatchDelete != nullptr; }
const char* GetBatchDeleteThreadName() { return g_BatchDelete ? g_BatchDelete->thread.GetName() : nullptr; }

BatchDelete BeginBatchDelete(int32_t maxCount) {
  BatchDelete batch;
  batch.capacity = std::clamp(maxCount, 0, BatchDelete::kMaxObjectsPerBatch);
  // An empty record would tell the thread to exit.
  if (!g_BatchDelete || batch.capacity == 0) {
    batch.objects = g_LocalSlots;
    return batch;
  }
  // The record announces the capacity, because the final size is not known yet. With 256 slots
  // reserved and 10 filled, the thread still reads 256 pointers, which is why the commit nulls the
  // other 246.
  g_BatchDelete->ring.WriteValue<int32_t>(batch.capacity);
  batch.objects =
      static_cast<Object**>(g_BatchDelete->ring.GetWriteDataPointer(uint32_t(batch.capacity) * sizeof(Object*), 8));
  return batch;
}

void CommitBatchDelete(BatchDelete& batch) {
  {
    ObjectRegistryLock lock;
    for (int32_t i = 0; i < batch.size; ++i)
      if (batch.objects[i]) batch.objects[i]->UnregisterAndCleanup();
  }
  for (int32_t i = batch.size; i < batch.capacity; ++i) batch.objects[i] = nullptr;
  // g_BatchDelete must not change between begin and commit, since it is tested again here to tell
  // ring slots from local ones.
  if (g_BatchDelete && batch.capacity > 0) {
    g_BatchDelete->ring.CommitWrite();
    return;
  }
  for (int32_t i = 0; i < batch.size; ++i) DeleteObjectWithLabel(batch.objects[i]);
}

// 600 ids go out as batches of 256, 256 and 88.
void DeleteObjectsBatched(const int32_t* instanceIDs, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    BatchDelete batch = BeginBatchDelete(count - done);
    for (; batch.size < batch.capacity; ++batch.size, ++done)
      batch.objects[batch.size] = InstanceIDToObjectIfLive(instanceIDs[done]);
    CommitBatchDelete(batch);
  }
}
