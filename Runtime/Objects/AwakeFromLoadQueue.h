#pragma once
// Tells a batch of objects that came into existence together (loaded from files, cloned, or
// switched on with their game object) that they are complete, in a fixed class order:
// managers, class 156, assets and other objects, canvases, rect transforms, rigid bodies, 2D
// colliders, game objects and the other components, animators, script behaviours; inside a
// bucket by instance id (or by script execution order for behaviours in AwakeAll).
//
// A queue lives on its caller's stack for one batch and owns no objects. It has no lock;
// RegisterAll takes the object lock, and the awake calls run on the main thread. Every awake
// call looks its object up again by instance id and skips one destroyed meanwhile.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

struct AwakeFromLoadQueueItem {
  Object* object = nullptr;
  int32_t instanceID = 0;
  int32_t classID = 0;
};

class AwakeFromLoadQueue {
 public:
  static constexpr int kBucketCount = 10;
  enum : int { kManagersBucket = 0, kBehavioursBucket = 9 };
  /// How many entries ahead the walks over queued objects fetch the object (and the table
  /// bucket) they reach later: the registration and awake walks spend little time on each, so
  /// a fetch needs that many turns to arrive.
  static constexpr size_t kPrefetchDistance = 24;

  explicit AwakeFromLoadQueue(MemoryLabel label);
  AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
  AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

  /// Reserves room for count items in the buckets that hold most objects of a batch.
  void Reserve(size_t count);
  /// Appends the object to the bucket of its class.
  void Add(Object& object);
  /// Under the object lock, enters every object (bucket 0 first) in the instance-id map.
  void RegisterAll();
  /// Bucket by bucket, sorted by ascending instance id: OnLoadComplete with mode 3.
  void AwakeAllByInstanceID();
  /// Bucket by bucket: behaviours sorted by execution order, then descending instance id;
  /// CheckConsistency first when asked; then OnLoadComplete with the mode.
  void AwakeAll(int32_t mode, bool checkConsistency);
  /// CheckConsistency of every Transform queued (rect transforms too): loads outside a scene
  /// check no other class, but a damaged file's hierarchy links must be mended before anything
  /// walks them.
  void CheckHierarchyConsistency();
  /// Bucket by bucket, in the order queued: OnLoadComplete with the mode (an activation walk's
  /// queue). An id that now names another object is skipped like a destroyed one.
  void AwakeAllInQueuedOrder(int32_t mode);
  void Free();

  bool IsEmpty() const;
  size_t GetCount() const;
  const dynamic_array<AwakeFromLoadQueueItem>& GetBucket(int index) const { return m_Buckets[index]; }
  static int BucketOfClass(int32_t classID);
  /// Sorts items by ascending instance id (ids unique).
  static void SortByInstanceID(dynamic_array<AwakeFromLoadQueueItem>& items);

 private:
  dynamic_array<AwakeFromLoadQueueItem> m_Buckets[kBucketCount];
  /// The class of the last object added and its bucket.
  int32_t m_LastClassID = -1;
  int m_LastBucket = 0;
};

/// The execution order of a behaviour's script (0 without one). Installed by the scripting
/// host; without it every behaviour has order 0.
using ScriptExecutionOrderFunction = int32_t (*)(Object& behaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
