#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
ScriptExecutionOrderFunction g_ExecutionOrder = nullptr;

// Below this many items a comparison sort is as quick as the passes over the items.
constexpr size_t kRadixSortMinimum = 256;
// Ids spread over at most this many times their count are placed by their distance from the
// smallest instead (persistent ids step by 2, so a file's ids span twice their number).
constexpr size_t kDensePlacementSpread = 4;
constexpr uint32_t kNoItem = ~uint32_t(0);
}  // namespace

// A whole file's objects come out of the activation queue in hash order. When their ids lie
// close together (a file's ids are consecutive even numbers), each item's place is its id's
// distance from the smallest: one pass marks the places, one collects the items in order.
// Otherwise the ids are sorted by their bytes, least significant first, skipping every byte
// that all ids share: a few linear passes instead of n log n comparisons. Ids are unique in a
// bucket, so the order is the one any sort by id gives.
void AwakeFromLoadQueue::SortByInstanceID(dynamic_array<AwakeFromLoadQueueItem>& items) {
  auto byID = [](const AwakeFromLoadQueueItem& a, const AwakeFromLoadQueueItem& b) {
    return a.instanceID < b.instanceID;
  };
  const size_t count = items.size();
  if (count < kRadixSortMinimum) {
    std::sort(items.begin(), items.end(), byID);
    return;
  }
  if (std::is_sorted(items.begin(), items.end(), byID)) return;
  // Flipping the sign bit orders negative ids before positive ones as unsigned keys.
  auto key = [](const AwakeFromLoadQueueItem& item) { return uint32_t(item.instanceID) ^ 0x80000000u; };
  uint32_t lowest = ~uint32_t(0), highest = 0;
  for (const AwakeFromLoadQueueItem& item : items) {
    lowest = std::min(lowest, key(item));
    highest = std::max(highest, key(item));
  }
  dynamic_array<AwakeFromLoadQueueItem> scratch(kMemTempAlloc);
  scratch.resize_uninitialized(count);
  const size_t span = size_t(highest - lowest) + 1;
  if (span / kDensePlacementSpread <= count) {
    dynamic_array<uint32_t> place(kMemTempAlloc);
    place.resize_initialized(span, kNoItem);
    for (size_t i = 0; i < count; ++i) place[key(items[i]) - lowest] = uint32_t(i);
    size_t out = 0;
    for (uint32_t index : place)
      if (index != kNoItem) scratch[out++] = items[index];
    std::copy(scratch.begin(), scratch.end(), items.data());
    return;
  }
  size_t histogram[4][256] = {};
  for (const AwakeFromLoadQueueItem& item : items) {
    const uint32_t k = key(item);
    for (int pass = 0; pass < 4; ++pass) ++histogram[pass][(k >> (8 * pass)) & 255];
  }
  AwakeFromLoadQueueItem* from = items.data();
  AwakeFromLoadQueueItem* to = scratch.data();
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = 8 * pass;
    size_t* counts = histogram[pass];
    if (counts[(key(from[0]) >> shift) & 255] == count) continue;  // every id shares this byte
    size_t next[256];
    size_t offset = 0;
    for (int digit = 0; digit < 256; ++digit) {
      next[digit] = offset;
      offset += counts[digit];
    }
    for (size_t i = 0; i < count; ++i) to[next[(key(from[i]) >> shift) & 255]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + count, items.data());
}

namespace {
int32_t ExecutionOrder(Object& object) {
  return g_ExecutionOrder && IsDerivedFrom(object.GetClassID(), kGameBehaviourClassID) ? g_ExecutionOrder(object) : 0;
}
}  // namespace

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function) { g_ExecutionOrder = function; }

AwakeFromLoadQueue::AwakeFromLoadQueue(MemoryLabel label) {
  for (auto& bucket : m_Buckets) bucket.set_memory_label(label);
}

int AwakeFromLoadQueue::BucketOfClass(int32_t classID) {
  if (classID == kAnimatorClassID) return 8;
  if (classID == kGameBehaviourClassID) return 9;
  if (classID == 156) return 1;
  if (classID == kRigidbody2DClassID || classID == kRigidbodyClassID) return 5;
  if (IsDerivedFrom(classID, kCollider2DClassID)) return 6;
  if (classID == kGameObjectClassID) return 7;
  if (classID == kCanvasClassID) return 3;
  if (classID == kRectTransformClassID) return 4;
  if (IsDerivedFrom(classID, kComponentClassID)) return 7;
  if (IsDerivedFrom(classID, kGameManagerClassID)) return 0;
  return 2;
}

void AwakeFromLoadQueue::Reserve(size_t count) {
  m_Buckets[2].reserve(count);
  m_Buckets[7].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object) {
  int32_t classID = object.GetClassID();
  // A batch holds long runs of one class: its bucket is looked up once per run.
  if (classID != m_LastClassID) {
    m_LastBucket = BucketOfClass(classID);
    m_LastClassID = classID;
  }
  m_Buckets[m_LastBucket].push_back(AwakeFromLoadQueueItem{&object, object.GetInstanceID(), classID});
}

void AwakeFromLoadQueue::RegisterAll() {
  ObjectRegistryLock lock;
  InstanceIDMap* map = GetInstanceIDMap();
  if (map) map->Reserve(GetCount());
  for (auto& bucket : m_Buckets)
    for (size_t i = 0; i < bucket.size(); ++i) {
      // Queued objects lie scattered in memory, and their ids hash to scattered buckets of a
      // table that the reservation above has sized for the whole batch: fetch both a few turns
      // ahead.
      if (i + kPrefetchDistance < bucket.size()) {
        __builtin_prefetch(bucket[i + kPrefetchDistance].object);
        if (map) map->Prefetch(bucket[i + kPrefetchDistance].instanceID);
      }
      RegisterObjectWithClassID(bucket[i].object);
    }
}

void AwakeFromLoadQueue::AwakeAllByInstanceID() {
  for (auto& bucket : m_Buckets) {
    SortByInstanceID(bucket);
    for (size_t i = 0; i < bucket.size(); ++i) {
      if (i + kPrefetchDistance < bucket.size()) {
        PrefetchInstanceID(bucket[i + kPrefetchDistance].instanceID);
        __builtin_prefetch(bucket[i + kPrefetchDistance].object);
      }
      if (Object* object = InstanceIDToObjectIfLive(bucket[i].instanceID))
        object->OnLoadComplete(kLoadCompleteAfterFileLoad);
    }
  }
}

void AwakeFromLoadQueue::AwakeAll(int32_t mode, bool checkConsistency) {
  for (int index = 0; index < kBucketCount; ++index) {
    auto& bucket = m_Buckets[index];
    if (index == kBehavioursBucket) {
      dynamic_array<std::pair<int32_t, AwakeFromLoadQueueItem>> keyed(kMemTempAlloc);
      keyed.reserve(bucket.size());
      for (const AwakeFromLoadQueueItem& item : bucket) {
        Object* object = InstanceIDToObjectIfLive(item.instanceID);
        keyed.push_back({object ? ExecutionOrder(*object) : 0, item});
      }
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.instanceID > b.second.instanceID;
      });
      for (size_t i = 0; i < keyed.size(); ++i) bucket[i] = keyed[i].second;
    }
    if (checkConsistency)
      for (const AwakeFromLoadQueueItem& item : bucket)
        if (Object* object = InstanceIDToObjectIfLive(item.instanceID)) object->CheckConsistency();
    for (const AwakeFromLoadQueueItem& item : bucket)
      if (Object* object = InstanceIDToObjectIfLive(item.instanceID)) object->OnLoadComplete(mode);
  }
}

void AwakeFromLoadQueue::CheckHierarchyConsistency() {
  for (int index : {BucketOfClass(kRectTransformClassID), BucketOfClass(kTransformClassID)})
    for (const AwakeFromLoadQueueItem& item : m_Buckets[index])
      if (IsDerivedFrom(item.classID, kTransformClassID))
        if (Object* object = InstanceIDToObjectIfLive(item.instanceID)) object->CheckConsistency();
}

void AwakeFromLoadQueue::AwakeAllInQueuedOrder(int32_t mode) {
  for (auto& bucket : m_Buckets)
    for (size_t i = 0; i < bucket.size(); ++i) {
      Object* object = InstanceIDToObjectIfLive(bucket[i].instanceID);
      if (object && object == bucket[i].object) object->OnLoadComplete(mode);
    }
}

void AwakeFromLoadQueue::Free() {
  for (auto& bucket : m_Buckets) bucket.clear_dealloc();
}

bool AwakeFromLoadQueue::IsEmpty() const { return GetCount() == 0; }

size_t AwakeFromLoadQueue::GetCount() const {
  size_t count = 0;
  for (const auto& bucket : m_Buckets) count += bucket.size();
  return count;
}
