/*
 * Keeps the run-time side of a bundle's table of contents: it clips preload ranges to the preload
 * table, derives two lookups from the container and turns an asset id into the ids of its preload
 * list. The id lookup points straight into m_Container, so RebuildLookups has to run after a
 * change to the container and before FindAssetInfo. CollectPreloadInstanceIDs goes through
 * FindAssetInfo and indexes the table without a check, relying on ranges that were clipped before.
 */
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleTransfer.h"

#include <algorithm>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

CoreString AssetShortName(const CoreString& path) { return StripFileExtension(LastPathComponent(path)); }

namespace {
constexpr uint32_t kAssetBundleHideFlags = 61;
}  // namespace

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray), m_AssetLookup(0, kMemSTL) {
  // The hash map reserves 0 and -1 as its empty and deleted markers, so neither may be a key;
  // RebuildLookups and FindAssetInfo both filter them out.
  m_AssetLookup.set_empty_key(0);
  m_AssetLookup.set_deleted_key(-1);
  SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::ClampPreloadRanges() {
  const int64_t tableSize = int64_t(m_PreloadTable.size());
  auto clamp = [tableSize](AssetInfo& info) {
    // The index is clipped first because the size limit depends on it: in a table of 10, index 8
    // with size 5 becomes size 2, and index 12 becomes index 10 with size 0.
    int64_t index = std::clamp<int64_t>(info.preloadIndex, 0, tableSize);
    int64_t size = std::clamp<int64_t>(info.preloadSize, 0, tableSize - index);
    info.preloadIndex = int32_t(index);
    info.preloadSize = int32_t(size);
  };
  for (auto& entry : m_Container) clamp(entry.second);
  clamp(m_MainAsset);
}

void AssetBundle::RebuildLookups() {
  m_NameLookup.clear();
  m_AssetLookup.clear();
  for (const auto& [key, info] : m_Container) {
    // Short names can collide: "A/Tank.prefab" and "B/Tank.mat" both land under "Tank", and the
    // multimap keeps both.
    m_NameLookup.emplace(AssetShortName(key), info);
    int32_t id = info.asset.GetInstanceID();
    if (id != 0 && id != -1) m_AssetLookup.insert(id, &info);
  }
}

const AssetInfo* AssetBundle::FindAssetInfo(int32_t assetInstanceID) const {
  if (assetInstanceID == 0 || assetInstanceID == -1) return nullptr;
  auto found = m_AssetLookup.find(assetInstanceID);
  return found == m_AssetLookup.end() ? nullptr : found->second;
}

bool AssetBundle::CollectPreloadInstanceIDs(int32_t assetInstanceID, dynamic_array<int32_t>& out) const {
  const AssetInfo* info = FindAssetInfo(assetInstanceID);
  if (!info) return false;
  for (int32_t i = 0; i < info->preloadSize; ++i)
    out.push_back(m_PreloadTable[size_t(info->preloadIndex + i)].GetInstanceID());
  return true;
}

void AssetBundle::TransferWrite(BinaryWriteTransfer& transfer) { Transfer(transfer); }
void AssetBundle::TransferRead(BinaryReadTransfer& transfer) { Transfer(transfer); }
void AssetBundle::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { Transfer(transfer); }
void AssetBundle::TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) {
  TransferObjectTypeTreeRoot(*this, transfer);
}
void AssetBundle::TransferReadSwapped(SwappedBinaryReadTransfer& transfer) { Transfer(transfer); }
void AssetBundle::TransferSafeRead(SafeReadTransfer& transfer) { TransferObjectSafeReadRoot(*this, transfer); }

void RegisterAssetBundleClasses() {
  AddClassImplementation(MakeClassImplementation<AssetBundle>(nullptr, nullptr, nullptr));
}
