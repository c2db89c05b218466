/*
 * Runs a collection as one synchronous pass: it snapshots the instance ID map, sorts each object
 * into root, left out or candidate, indexes the candidates by instance ID, marks what the roots
 * reach and deletes the candidates still unmarked. One UnusedAssetScan carries the state between
 * the steps. Their order is fixed, because the roots and the index map both hold positions in
 * scan.objects, which must not move once recorded. The live count taken at the start is compared
 * with the one after marking, and a difference cancels the deletion. The queued operation wraps
 * this same pass.
 */
#include "Runtime/Files/UnloadUnusedAssets.h"

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/BatchDelete.h"
#include "Runtime/Files/MonotonicClock.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/UnusedAssetMarker.h"

namespace {

constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;
// Not a class of this build's list yet; its objects are never collected here.
constexpr int32_t kAssetBundleClassID = 142;

// Subtracts as integers before converting, so large clock values lose no precision: a gap of
// 2500000 ns becomes 0.0025 s and then 2.5 ms.
float Milliseconds(uint64_t from, uint64_t to) { return float(double(to - from) * 1e-9) * 1000.0f; }

int32_t LiveObjectCount() {
  InstanceIDMap* map = GetInstanceIDMap();
  return map ? int32_t(map->Size()) : 0;
}

void FindLiveObjects(UnusedAssetScan& scan, int32_t expected) {
  scan.objects.reserve(size_t(expected));
  if (InstanceIDMap* map = GetInstanceIDMap())
    map->ForEach([&](int32_t, Object* object) {
      // Class ID and state bits share one word, so Classify can decide most entries without
      // touching the object again.
      uint32_t flags = uint32_t(object->GetClassIDBits()) & UnusedAssetEntry::kClassIDMask;
      if (object->IsPersistent()) flags |= UnusedAssetEntry::kPersistent;
      if (object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) flags |= UnusedAssetEntry::kDontUnload;
      scan.objects.push_back(UnusedAssetEntry{object, flags});
    });
}

enum class Candidacy { kRoot, kRemoved, kCandidate };

Candidacy Classify(const UnusedAssetEntry& entry) {
  const int32_t classID = entry.ClassID();
  const bool persistent = (entry.flags & UnusedAssetEntry::kPersistent) != 0;
  const bool hierarchy = classID == kGameObjectClassID || classID == kTransformClassID;
  // A behaviour is a root only while attached to a game object; one without falls through to the
  // hide flag test at the end.
  if (!persistent && !hierarchy && classID == kGameBehaviourClassID &&
      static_cast<Component*>(entry.object)->GetGameObjectPtr())
    return Candidacy::kRoot;
  if (!persistent && !hierarchy && classID != kGameBehaviourClassID && IsDerivedFrom(classID, kComponentClassID))
    return Candidacy::kRoot;
  // A scene's game objects and transforms go with their scene; asset bundles are unloaded
  // only by their owners.
  if ((!persistent && hierarchy) || classID == kAssetBundleClassID) return Candidacy::kRemoved;
  // Persistent game objects, transforms and components also end here, so only the hide flag makes
  // them roots at this stage.
  return (entry.flags & UnusedAssetEntry::kDontUnload) ? Candidacy::kRoot : Candidacy::kCandidate;
}

// Marked positions stay valid because a removal changes only place i and the tail, never an entry
// before i. With A, B, C and A removed, C moves to place 0, n becomes 2 and C is classified next.
void SelectRoots(UnusedAssetScan& scan) {
  auto& objects = scan.objects;
  size_t n = objects.size();
  for (size_t i = 0; i < n;) {
    switch (Classify(objects[i])) {
      case Candidacy::kRoot:
        scan.MarkRoot(int32_t(i));
        ++i;
        break;
      case Candidacy::kRemoved:
        // The last entry takes this place and is decided here next.
        objects[i] = objects[n - 1];
        --n;
        break;
      case Candidacy::kCandidate: ++i; break;
    }
  }
  objects.resize_uninitialized(n);
}

// Roots are marked already and get no index entry, so lookups by instance ID find only objects
// that were still undecided after SelectRoots.
void CreateObjectMapping(UnusedAssetScan& scan) {
  scan.indexMap.reserve(scan.objects.size() * 2);
  for (size_t i = 0; i < scan.objects.size(); ++i)
    if (!scan.objects[i].IsMarked()) scan.indexMap.insert({scan.objects[i].object->GetInstanceID(), int32_t(i)});
}

void MarkObjects(UnusedAssetScan& scan) {
  for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot)
    if (GameManager* manager = GetManagerBySlot(slot)) {
      // A negative index means the manager is not among the candidates, for example because
      // SelectRoots made it a root already.
      int32_t index = scan.FindIndex(manager->GetInstanceID());
      if (index >= 0 && !scan.objects[size_t(index)].IsMarked()) scan.MarkRoot(index);
    }
  UnusedAssetMarker marker(scan);
  // The count of roots gathered so far is stored before the callbacks run, since they receive the
  // marker and may use the scan through it.
  scan.nextRoot.store(int32_t(scan.roots.size()), std::memory_order_release);
  GetEngineCallbackLists().unusedAssetRoots.Invoke(marker);
  marker.ScanRoots();
}

}  // namespace

UnloadUnusedAssetsResult UnloadUnusedAssets(bool includeManagedObjects) {
  UnloadUnusedAssetsResult result;
  const uint64_t t0 = MonotonicNanoseconds();
  result.liveBefore = LiveObjectCount();

  UnusedAssetScan scan(includeManagedObjects);
  const uint64_t t1 = MonotonicNanoseconds();
  FindLiveObjects(scan, result.liveBefore);
  SelectRoots(scan);
  const uint64_t t2 = MonotonicNanoseconds();

  const uint64_t t3 = MonotonicNanoseconds();
  CreateObjectMapping(scan);
  const uint64_t t4 = MonotonicNanoseconds();

  const uint64_t t5 = MonotonicNanoseconds();
  MarkObjects(scan);
  const uint64_t t6 = MonotonicNanoseconds();

  const uint64_t t7 = MonotonicNanoseconds();
  if (LiveObjectCount() != result.liveBefore) {
    ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
    // The new objects were never scanned: what only they reference would look unused, so
    // nothing is deleted this time.
    result.sweepSkipped = true;
  } else {
    // Instance IDs are gathered in full before the first deletion, because reading them needs
    // every entry.object still alive.
    dynamic_array<int32_t> unused(kMemTempAlloc);
    for (const UnusedAssetEntry& entry : scan.objects)
      if (!entry.IsMarked()) unused.push_back(entry.object->GetInstanceID());
    result.deleted = int32_t(unused.size());
    DeleteObjectsBatched(unused.data(), int32_t(unused.size()));
  }
  const uint64_t t8 = MonotonicNanoseconds();

  result.liveAfter = LiveObjectCount();
  // The logged number is the drop in the live count, which can differ from result.deleted, the
  // number of IDs handed over for deletion.
  PrintLog("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
           result.liveBefore - result.liveAfter, result.liveAfter);
  PrintLog(
      "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
      double(Milliseconds(t0, t8)), double(Milliseconds(t1, t2)), double(Milliseconds(t3, t4)),
      double(Milliseconds(t5, t6)), double(Milliseconds(t7, t8)));
  return result;
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool includeManagedObjects) {
  auto* operation = new UnloadUnusedAssetsOperation(includeManagedObjects);
  GetPreloadManager().AddOperation(operation);
  return operation;
}

void UnloadUnusedAssetsOperation::Perform() {
  if (PersistentManager* manager = GetPersistentManager()) manager->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateOnMainThread() {
  UnloadUnusedAssets(m_IncludeManagedObjects);
  SetProgress(1.0f);
}
