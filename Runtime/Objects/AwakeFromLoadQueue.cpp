#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
ScriptExecutionOrderFunction g_ExecutionOrder = nullptr;

int32_t ExecutionOrder(Object& object) {
  return g_ExecutionOrder && IsDerivedFrom(object.GetClassID(), kGameBehaviourClassID)
             ? g_ExecutionOrder(object)
             : 0;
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
  m_Buckets[BucketOfClass(classID)].push_back(
      AwakeFromLoadQueueItem{&object, object.GetInstanceID(), classID});
}

void AwakeFromLoadQueue::RegisterAll() {
  ObjectRegistryLock lock;
  for (auto& bucket : m_Buckets)
    for (size_t i = 0; i < bucket.size(); ++i) {
      // Queued objects lie scattered in memory: fetch one a few turns ahead.
      if (i + kPrefetchDistance < bucket.size()) __builtin_prefetch(bucket[i + kPrefetchDistance].object);
      RegisterObjectWithClassID(bucket[i].object);
    }
}

void AwakeFromLoadQueue::AwakeAllByInstanceID() {
  for (auto& bucket : m_Buckets) {
    std::sort(bucket.begin(), bucket.end(),
              [](const AwakeFromLoadQueueItem& a, const AwakeFromLoadQueueItem& b) {
                return a.instanceID < b.instanceID;
              });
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
