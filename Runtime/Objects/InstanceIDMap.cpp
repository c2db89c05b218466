/*
 * Maps instance ids to objects in an open-addressed hash table that the main thread can search
 * without a lock while serialised writers change it. Insert makes room before it probes; Erase
 * leaves a deleted marker and a shrink request that the next Insert acts on. Growing, shrinking
 * and purging markers all go through Rebuild, which fills a new table, publishes it with one
 * pointer store and frees or retires the old one. Retired tables are freed by a later Insert or
 * Erase on the main thread, or by the destructor.
 */
#include "Runtime/Objects/InstanceIDMap.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {

size_t NextPowerOfTwoAtLeast(size_t n) {
  size_t size = InstanceIDMap::kMinBuckets;
  while (size < n) size *= 2;
  return size;
}

/// The smallest power of two of at least 32 buckets that is more than twice n.
size_t SizeForEntries(size_t n) {
  size_t size = InstanceIDMap::kMinBuckets;
  while (!(float(n) < 0.5f * float(size))) size *= 2;
  return size;
}

}  // namespace

// The expected count sets the buckets, not the load: 100 gives 128 buckets, and the 65th entry
// already triggers a rebuild.
InstanceIDMap::InstanceIDMap(size_t expectedEntries, MemoryLabel label) : m_Label(label) {
  m_Table.store(AllocateTable(NextPowerOfTwoAtLeast(expectedEntries)), std::memory_order_release);
}

// Frees the current table as well, so no reader or writer may still be using the map.
InstanceIDMap::~InstanceIDMap() {
  ReclaimRetiredTables();
  FreeTable(m_Table.load(std::memory_order_relaxed));
}

// Puts header and buckets in one block, so a single FreeMemory releases both. bucketCount must be
// a power of two, because mask replaces the modulo in probing.
InstanceIDMap::Table* InstanceIDMap::AllocateTable(size_t bucketCount) {
  // Rounds the header up to a multiple of 16 so that the buckets start aligned; 40 bytes would
  // become 48.
  constexpr size_t kHeaderBytes = (sizeof(Table) + 15) & ~size_t(15);
  void* memory = AllocateMemory(kHeaderBytes + bucketCount * sizeof(Bucket), m_Label, 16, __FILE__, __LINE__);
  Table* table = new (memory) Table;
  table->buckets = reinterpret_cast<Bucket*>(static_cast<char*>(memory) + kHeaderBytes);
  table->mask = uint32_t(bucketCount - 1);
  table->elements.store(0, std::memory_order_relaxed);
  table->deleted.store(0, std::memory_order_relaxed);
  // With 32 buckets the thresholds are 16 and 6, the fractions being cut off.
  table->enlargeThreshold = size_t(float(bucketCount) * 0.5f);
  table->shrinkThreshold = size_t(float(bucketCount) * 0.2f);
  table->considerShrink = false;
  table->nextRetired = nullptr;
  for (size_t i = 0; i < bucketCount; ++i) {
    Bucket* bucket = new (&table->buckets[i]) Bucket;
    bucket->key.store(kEmptyKey, std::memory_order_relaxed);
    bucket->value.store(nullptr, std::memory_order_relaxed);
  }
  return table;
}

void InstanceIDMap::FreeTable(Table* table) {
  if (!table) return;
  table->~Table();
  FreeMemory(table, m_Label);
}

Object* InstanceIDMap::FindSlow(int32_t id) const {
  // Retried after a concurrent erase-and-reuse; a second change in flight means the id is
  // going away, which a reader may see as absent.
  const Table* table = m_Table.load(std::memory_order_acquire);
  const uint32_t mask = table->mask;
  uint32_t index = HashInstanceID(id) & mask;
  // Steps of 1, 2, 3 and so on visit each bucket of a power-of-two table once in mask + 1 probes,
  // so the bound ends the search even without an empty bucket.
  for (uint32_t probe = 1; probe <= mask + 1; ++probe) {
    const Bucket& bucket = table->buckets[index];
    int32_t key = bucket.key.load(std::memory_order_acquire);
    if (key == id) {
      Object* object = bucket.value.load(std::memory_order_acquire);
      // The key is read again because a writer may have erased the entry and given the bucket to
      // another id between the two loads; the object read could then belong to that id.
      return bucket.key.load(std::memory_order_acquire) == id ? object : nullptr;
    }
    if (key == kEmptyKey) return nullptr;
    index = (index + probe) & mask;
  }
  return nullptr;
}

// Copies the live entries into a fresh table, leaving deleted markers behind. target is only a
// lower bound: the size doubles until the live entries fill less than half of it.
void InstanceIDMap::Rebuild(size_t target) {
  Table* old = m_Table.load(std::memory_order_relaxed);
  size_t live = old->elements.load(std::memory_order_relaxed) - old->deleted.load(std::memory_order_relaxed);
  size_t size = NextPowerOfTwoAtLeast(target);
  while (!(float(live) < 0.5f * float(size))) size *= 2;
  Table* table = AllocateTable(size);
  const uint32_t mask = table->mask;
  for (uint32_t i = 0; i <= old->mask; ++i) {
    int32_t key = old->buckets[i].key.load(std::memory_order_relaxed);
    if (key == kEmptyKey || key == kDeletedKey) continue;
    uint32_t index = HashInstanceID(key) & mask;
    // Keys are unique in the old table and the new one has no markers, so the first empty bucket
    // is right without a duplicate check.
    for (uint32_t probe = 1; table->buckets[index].key.load(std::memory_order_relaxed) != kEmptyKey; ++probe)
      index = (index + probe) & mask;
    table->buckets[index].value.store(old->buckets[i].value.load(std::memory_order_relaxed), std::memory_order_relaxed);
    table->buckets[index].key.store(key, std::memory_order_relaxed);
  }
  table->elements.store(live, std::memory_order_relaxed);
  // The release store makes the relaxed writes above visible to a reader that acquires the
  // pointer, so it must come after the table is complete.
  m_Table.store(table, std::memory_order_release);
  // The lock-free reader is the main thread: when it rebuilds, nothing can hold the old array.
  if (CurrentThreadIsMainThread()) {
    FreeTable(old);
  } else {
    // On another thread the main thread may still be probing the old array, so it is chained
    // intact instead of freed.
    old->nextRetired = m_Retired;
    m_Retired = old;
  }
}

// Keeps elements, which counts live entries and deleted markers together, at no more than half the
// buckets once delta more are added. May replace the table, so callers must load m_Table
// afterwards.
void InstanceIDMap::MakeRoom(size_t delta) {
  Table* table = m_Table.load(std::memory_order_relaxed);
  size_t bucketCount = size_t(table->mask) + 1;
  if (table->considerShrink) {
    table->considerShrink = false;
    size_t live = table->elements.load(std::memory_order_relaxed) - table->deleted.load(std::memory_order_relaxed);
    if (live < table->shrinkThreshold && bucketCount > kMinBuckets) {
      // Halves until the live entries reach a fifth of the buckets: 20 live in 256 buckets go to
      // 128, then 64, and stop as 20 is not below 12.8.
      size_t target = bucketCount / 2;
      while (target > kMinBuckets && float(live) < 0.2f * float(target)) target /= 2;
      Rebuild(target);
      table = m_Table.load(std::memory_order_relaxed);
      bucketCount = size_t(table->mask) + 1;
    }
  }
  size_t elements = table->elements.load(std::memory_order_relaxed);
  if (elements + delta <= table->enlargeThreshold) return;
  if (SizeForEntries(elements + delta) <= bucketCount) return;
  // Markers count towards the trigger but not the new size: 16 elements in 32 buckets, 10 of them
  // deleted, need room for 7 and are rebuilt at 32.
  Rebuild(SizeForEntries(elements + delta - table->deleted.load(std::memory_order_relaxed)));
}

// Returns false for the two reserved keys and for an id already present, whose object stays
// unchanged.
bool InstanceIDMap::Insert(int32_t id, Object* object) {
  if (id == kEmptyKey || id == kDeletedKey) return false;
  // Running on the main thread means that no lock-free search is in progress, so the retired
  // tables have no reader left.
  if (m_Retired && CurrentThreadIsMainThread()) ReclaimRetiredTables();
  MakeRoom(1);
  Table* table = m_Table.load(std::memory_order_relaxed);
  const uint32_t mask = table->mask;
  uint32_t index = HashInstanceID(id) & mask;
  Bucket* firstDeleted = nullptr;
  // Needs no bound, since MakeRoom leaves at least half the buckets empty.
  for (uint32_t probe = 1;; ++probe) {
    Bucket& bucket = table->buckets[index];
    int32_t key = bucket.key.load(std::memory_order_relaxed);
    if (key == id) return false;
    if (key == kEmptyKey) break;
    // Only remembered, not used at once: the same id may still sit further along the probe path.
    if (key == kDeletedKey && !firstDeleted) firstDeleted = &bucket;
    index = (index + probe) & mask;
  }
  Bucket& target = firstDeleted ? *firstDeleted : table->buckets[index];
  // Value before key, so a reader that sees the key sees the object.
  target.value.store(object, std::memory_order_release);
  target.key.store(id, std::memory_order_release);
  // Writers are serialised by the writer lock, so the counts need no read-modify-write
  // instruction (whose full barrier would wait for every store still in flight).
  if (firstDeleted)
    table->deleted.store(table->deleted.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  else
    table->elements.store(table->elements.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return true;
}

bool InstanceIDMap::Erase(int32_t id) {
  if (id == kEmptyKey || id == kDeletedKey) return false;
  if (m_Retired && CurrentThreadIsMainThread()) ReclaimRetiredTables();
  Table* table = m_Table.load(std::memory_order_relaxed);
  if (table->elements.load(std::memory_order_relaxed) == table->deleted.load(std::memory_order_relaxed)) return false;
  const uint32_t mask = table->mask;
  uint32_t index = HashInstanceID(id) & mask;
  for (uint32_t probe = 1; probe <= mask + 1; ++probe) {
    Bucket& bucket = table->buckets[index];
    int32_t key = bucket.key.load(std::memory_order_relaxed);
    if (key == id) {
      // Cleared before the key changes, so a reader that still matches the old key gets either the
      // object or null.
      bucket.value.store(nullptr, std::memory_order_release);
      // A marker instead of an empty key keeps entries further along the probe path reachable, as
      // searches stop at an empty bucket.
      bucket.key.store(kDeletedKey, std::memory_order_release);
      table->deleted.store(table->deleted.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      // Shrinking waits for the next Insert, so a run of erases never reallocates.
      table->considerShrink = true;
      return true;
    }
    if (key == kEmptyKey) return false;
    index = (index + probe) & mask;
  }
  return false;
}

size_t InstanceIDMap::Size() const {
  const Table* table = m_Table.load(std::memory_order_acquire);
  return table->elements.load(std::memory_order_relaxed) - table->deleted.load(std::memory_order_relaxed);
}
size_t InstanceIDMap::BucketCount() const { return size_t(m_Table.load(std::memory_order_acquire)->mask) + 1; }
// Includes deleted markers; Size gives the live entries.
size_t InstanceIDMap::ElementCount() const {
  return m_Table.load(std::memory_order_acquire)->elements.load(std::memory_order_relaxed);
}
size_t InstanceIDMap::DeletedCount() const {
  return m_Table.load(std::memory_order_acquire)->deleted.load(std::memory_order_relaxed);
}

void InstanceIDMap::ReclaimRetiredTables() {
  while (m_Retired) {
    Table* next = m_Retired->nextRetired;
    FreeTable(m_Retired);
    m_Retired = next;
  }
}

// Walks the list that writers change, so it must not run alongside one.
size_t InstanceIDMap::RetiredTableCount() const {
  size_t n = 0;
  for (const Table* t = m_Retired; t; t = t->nextRetired) ++n;
  return n;
}
