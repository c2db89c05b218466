#pragma once
// The marking half of the unused-asset collection: the record of the candidate objects and the
// reachability walk over them. The collection itself (finding the live objects, choosing the
// roots, deleting what stays unmarked) runs in Runtime/Files/UnloadUnusedAssets.h; modules that
// keep objects alive by other means mark them from the unused-asset roots callbacks
// (EngineCallbackLists.h) through UnusedAssetMarker::MarkInstanceID.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

class Object;

struct InstanceIDHasher {
  size_t operator()(int32_t id) const { return HashInstanceID(id); }
};

/// One candidate of a collection.
struct UnusedAssetEntry {
  enum : uint32_t {
    kClassIDMask = 0x7FFu,
    kMarked = 1u << 29,
    kPersistent = 1u << 30,
    /// Carries hide flag 32: never unloaded.
    kDontUnload = 1u << 31,
  };
  Object* object;
  uint32_t flags;
  int32_t ClassID() const { return int32_t(flags & kClassIDMask); }
  bool IsMarked() const { return (flags & kMarked) != 0; }
};

/// The shared record of one collection.
struct UnusedAssetScan {
  explicit UnusedAssetScan(bool includeManagedObjects);

  dynamic_array<UnusedAssetEntry> objects;
  /// Indices into objects still to be scanned.
  dynamic_array<int32_t> roots;
  std::atomic<int32_t> nextRoot{0};
  /// Instance id -> index, over the candidates that were not roots.
  hash_map<int32_t, int32_t, InstanceIDHasher> indexMap;
  bool includeManagedObjects;

  /// Sets the mark; leaf classes are not queued for scanning. True when it queued the entry.
  bool MarkRoot(int32_t index);
  /// The entry of a candidate id, or -1.
  int32_t FindIndex(int32_t instanceID) const;
};

/// Objects of these classes hold no references worth following: they are marked, never scanned.
bool IsUnusedAssetLeafClass(int32_t classID);

/// The marking state of one collection.
class UnusedAssetMarker {
 public:
  explicit UnusedAssetMarker(UnusedAssetScan& scan);
  UnusedAssetMarker(const UnusedAssetMarker&) = delete;
  UnusedAssetMarker& operator=(const UnusedAssetMarker&) = delete;

  /// Marks a reachable id: ids that are 0, not candidates or already marked change nothing;
  /// otherwise it is marked and, unless its class is a leaf class, queued for scanning.
  void MarkInstanceID(int32_t instanceID);
  /// Scans the roots (shared through the scan's next-root counter) and everything they reach.
  void ScanRoots();
  UnusedAssetScan& GetScan() { return m_Scan; }

 private:
  /// Marks every reference through the functor interface of the reference transfer.
  class Collector : public GenerateIDFunctor {
   public:
    explicit Collector(UnusedAssetMarker& marker) : m_Marker(marker) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override {
      m_Marker.MarkInstanceID(instanceID);
      return instanceID;
    }

   private:
    UnusedAssetMarker& m_Marker;
  };

  void ScanObject(int32_t index);
  void DrainStack();

  UnusedAssetScan& m_Scan;
  dynamic_array<int32_t> m_Stack;
  PPtrRemapTransfer m_Transfer;
  Collector m_Collector;
};
