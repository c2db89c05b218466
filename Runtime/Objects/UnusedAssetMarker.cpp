/*
 * Marks every candidate that the roots can reach, using a depth-first walk with an explicit stack.
 * MarkRoot queues the roots, ScanRoots claims them through the shared counter, and ScanObject
 * hands each reference it finds to MarkInstanceID, directly or through the collector given to the
 * transfer. An entry is marked before it is pushed, which ends cycles and keeps an entry from
 * being pushed twice.
 */
#include "Runtime/Objects/UnusedAssetMarker.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace {
// Option bits the collection's reference walk runs with (class transfers may test them).
constexpr TransferOptions kMarkingTransferOptions = 0x2002000;
}  // namespace

bool IsUnusedAssetLeafClass(int32_t classID) {
  switch (classID) {
    case 27:   // Texture
    case 28:   // Texture2D
    case 43:   // Mesh
    case 78:   // TagManager
    case 84:   // RenderTexture
    case 89:   // Cubemap
    case 115:  // GameScript
    case 117:  // Texture3D
    case 142:  // AssetBundle
    case 147:  // ResourceManager
    case 149:  // NetworkManager
    case 150:  // PreloadData
    case 158:
    case 171: return true;
    default: return false;
  }
}

UnusedAssetScan::UnusedAssetScan(bool includeManaged)
    : objects(kMemTempAlloc),
      roots(kMemDynamicArray),
      indexMap(0, kMemTempAlloc),
      includeManagedObjects(includeManaged) {
  // These two keys are reserved by the table, so neither -1 nor -2 may be inserted as an instance
  // id.
  indexMap.set_empty_key(-1);
  indexMap.set_deleted_key(-2);
}

bool UnusedAssetScan::MarkRoot(int32_t index) {
  UnusedAssetEntry& entry = objects[size_t(index)];
  // An earlier mark is not tested here, so a second call with the same index queues the entry
  // again.
  entry.flags |= UnusedAssetEntry::kMarked;
  if (IsUnusedAssetLeafClass(entry.ClassID())) return false;
  roots.push_back(index);
  return true;
}

int32_t UnusedAssetScan::FindIndex(int32_t instanceID) const {
  auto it = indexMap.find(instanceID);
  return it == indexMap.end() ? -1 : it->second;
}

UnusedAssetMarker::UnusedAssetMarker(UnusedAssetScan& scan)
    : m_Scan(scan), m_Stack(kMemDynamicArray), m_Transfer(kMarkingTransferOptions, false), m_Collector(*this) {
  // Each candidate is pushed at most once, so this capacity is enough for the whole walk.
  m_Stack.reserve(scan.objects.size());
  m_Transfer.SetGenerateIDFunctor(&m_Collector);
}

void UnusedAssetMarker::MarkInstanceID(int32_t instanceID) {
  if (instanceID == 0) return;
  int32_t index = m_Scan.FindIndex(instanceID);
  if (index < 0) return;
  UnusedAssetEntry& entry = m_Scan.objects[size_t(index)];
  if (entry.IsMarked()) return;
  entry.flags |= UnusedAssetEntry::kMarked;
  if (!IsUnusedAssetLeafClass(entry.ClassID())) m_Stack.push_back(index);
}

void UnusedAssetMarker::DrainStack() {
  while (!m_Stack.empty()) {
    int32_t index = m_Stack.back();
    m_Stack.pop_back();
    ScanObject(index);
  }
}

void UnusedAssetMarker::ScanRoots() {
  for (;;) {
    // The counter must hold the number of roots beforehand: from 3 it hands out 2, 1 and 0, then
    // -1 ends the loop. The atomic step gives each caller a different root.
    int32_t index = m_Scan.nextRoot.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (index < 0) break;
    ScanObject(m_Scan.roots[size_t(index)]);
    DrainStack();
  }
  // Covers ids that were marked from outside when no root was left to claim.
  DrainStack();
}

void UnusedAssetMarker::ScanObject(int32_t index) {
  const UnusedAssetEntry& entry = m_Scan.objects[size_t(index)];
  Object& object = *entry.object;
  const bool persistent = (entry.flags & UnusedAssetEntry::kPersistent) != 0;
  switch (entry.ClassID()) {
    case kGameObjectClassID:
      // A scene's game objects are not candidates; a stored one keeps its components.
      if (persistent)
        for (const ComponentPair& pair : static_cast<GameObject&>(object).GetComponentList())
          if (pair.component) MarkInstanceID(pair.component->GetInstanceID());
      return;
    case kTransformClassID: {
      Transform& transform = static_cast<Transform&>(object);
      if (persistent)
        if (GameObject* gameObject = transform.GetGameObjectPtr()) MarkInstanceID(gameObject->GetInstanceID());
      // Father and children are followed whether or not the transform is persistent, so marks
      // spread both up and down the hierarchy.
      for (Transform* child : transform.GetChildren())
        if (child) MarkInstanceID(child->GetInstanceID());
      if (Transform* father = transform.GetParent()) MarkInstanceID(father->GetInstanceID());
      return;
    }
    default:
      // Every other class (materials, renderers, filters, colliders and behaviours among them)
      // through its reference walk, which also reaches a component's game object.
      object.TransferRemapPPtrs(m_Transfer);
      return;
  }
}
