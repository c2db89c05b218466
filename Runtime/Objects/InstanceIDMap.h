#pragma once
// The map from instance id to live object: an open-addressing table over one bucket array
// ({int32 key, object pointer}, a power of two of at least 32 buckets, empty key -1, erased
// key -2, Jenkins' integer hash, triangular probing). It grows when an insertion would make
// it more than half full (erased buckets count) and shrinks on the next insertion after
// erasures leave fewer than a fifth of its buckets live.
//
// Writers hold the object lock. One thread, the main thread, reads without any lock while
// others write: buckets are atomics, a rebuilt bucket array is published atomically, and the
// array it replaces stays allocated until the reading thread can no longer hold it (freed at
// once when the main thread itself rebuilds, else on the main thread's next write or
// ReclaimRetiredTables). Every other thread must read under the object lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class Object;

/// Robert Jenkins' 32-bit integer hash.
inline uint32_t HashInstanceID(int32_t id) {
  uint32_t a = uint32_t(id);
  a = (a + 0x7ed55d16u) + (a << 12);
  a = (a ^ 0xc761c23cu) ^ (a >> 19);
  a = (a + 0x165667b1u) + (a << 5);
  a = (a + 0xd3a2646cu) ^ (a << 9);
  a = (a + 0xfd7046c5u) + (a << 3);
  a = (a ^ 0xb55a4f09u) ^ (a >> 16);
  return a;
}

class InstanceIDMap {
 public:
  static constexpr int32_t kEmptyKey = -1;
  static constexpr int32_t kDeletedKey = -2;
  static constexpr size_t kMinBuckets = 32;

  /// Buckets for the expected number of entries (the next power of two, at least 32).
  explicit InstanceIDMap(size_t expectedEntries, MemoryLabel label = kMemSTL);
  ~InstanceIDMap();
  InstanceIDMap(const InstanceIDMap&) = delete;
  InstanceIDMap& operator=(const InstanceIDMap&) = delete;

  /// The object of the id, or null. Lock-free; see the threading note above.
  Object* Find(int32_t id) const {
    const Table* table = m_Table.load(std::memory_order_acquire);
    if (table->elements.load(std::memory_order_relaxed) == table->deleted.load(std::memory_order_relaxed))
      return nullptr;
    const uint32_t mask = table->mask;
    uint32_t index = HashInstanceID(id) & mask;
    for (uint32_t probe = 1; probe <= mask + 1; ++probe) {
      const Bucket& bucket = table->buckets[index];
      int32_t key = bucket.key.load(std::memory_order_acquire);
      if (key == id) {
        Object* object = bucket.value.load(std::memory_order_acquire);
        // A bucket erased and reused for another id between the two loads: look again.
        if (bucket.key.load(std::memory_order_acquire) == id) return object;
        return FindSlow(id);
      }
      if (key == kEmptyKey) return nullptr;
      index = (index + probe) & mask;
    }
    return nullptr;
  }

  /// Starts fetching the first bucket a lookup of the id reads; changes nothing. Same threading
  /// rule as Find.
  void Prefetch(int32_t id) const {
    const Table* table = m_Table.load(std::memory_order_acquire);
    __builtin_prefetch(&table->buckets[HashInstanceID(id) & table->mask]);
  }

  /// Inserts if absent. False (and nothing changed) when the id is already mapped. Ids -1 and
  /// -2 are refused. Caller holds the writer lock.
  bool Insert(int32_t id, Object* object);
  /// Erases by tombstone; false when absent. Caller holds the writer lock.
  bool Erase(int32_t id);
  /// Makes room for `count` more entries at once, so that a batch of inserts grows the table
  /// once rather than by repeated doubling. Caller holds the writer lock.
  void Reserve(size_t count) { MakeRoom(count); }

  /// Calls f(id, object) for every live entry, in bucket order.
  template <class F>
  void ForEach(F&& f) const {
    const Table* table = m_Table.load(std::memory_order_acquire);
    for (uint32_t i = 0; i <= table->mask; ++i) {
      int32_t key = table->buckets[i].key.load(std::memory_order_acquire);
      if (key == kEmptyKey || key == kDeletedKey) continue;
      Object* object = table->buckets[i].value.load(std::memory_order_acquire);
      if (object) f(key, object);
    }
  }

  /// Live entries.
  size_t Size() const;
  size_t BucketCount() const;
  /// Live plus erased buckets.
  size_t ElementCount() const;
  size_t DeletedCount() const;
  /// Frees replaced bucket arrays; call on the lock-free reading thread with the writer lock held.
  void ReclaimRetiredTables();
  size_t RetiredTableCount() const;

 private:
  struct Bucket {
    std::atomic<int32_t> key;
    std::atomic<Object*> value;
  };
  struct Table {
    uint32_t mask;
    std::atomic<size_t> elements;
    std::atomic<size_t> deleted;
    size_t enlargeThreshold;
    size_t shrinkThreshold;
    bool considerShrink;
    Table* nextRetired;
    /// Follows the header in the same allocation.
    Bucket* buckets;
  };

  Object* FindSlow(int32_t id) const;
  Table* AllocateTable(size_t bucketCount);
  void FreeTable(Table* table);
  void MakeRoom(size_t delta);
  void Rebuild(size_t target);

  std::atomic<Table*> m_Table;
  Table* m_Retired = nullptr;
  MemoryLabel m_Label;
};
