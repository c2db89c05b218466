#include "Runtime/AssetBundles/AssetBundle.h"

#include <algorithm>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
constexpr int32_t kAssetBundleVersion = 3;
constexpr uint32_t kAssetBundleHideFlags = 61;

// The container as it is stored: a "map" of "pair"s of a key and an asset entry (or, in
// version 1, of a key and an asset reference).
template <class Second>
struct StoredPair {
  AlignedString first;
  Second second;

  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};

template <class Second>
struct StoredMap : std::vector<StoredPair<Second>> {};

struct StoredNames : std::vector<AlignedString> {};
}  // namespace

template <class Second>
struct SerializeTraits<StoredMap<Second>> : ContainerSerializeTraitsBase<StoredMap<Second>, StoredPair<Second>> {
  static const char* GetTypeString() { return "map"; }
};

CoreString AssetShortName(const CoreString& path) { return StripFileExtension(LastPathComponent(path)); }

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray), m_AssetLookup(0, kMemSTL) {
  m_AssetLookup.set_empty_key(0);
  m_AssetLookup.set_deleted_key(-1);
  SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle() = default;

template <class TransferFunction>
void AssetBundle::TransferContainer(TransferFunction& transfer) {
  StoredMap<AssetInfo> stored;
  if constexpr (!TransferFunction::IsReading()) {
    stored.reserve(m_Container.size());
    for (const auto& [key, info] : m_Container) stored.push_back({AlignedString(key.c_str()), info});
  } else if constexpr (TransferFunction::IsSafeRead()) {
    // A field the stored data lacks keeps the container as it is.
    for (const auto& [key, info] : m_Container) stored.push_back({AlignedString(key.c_str()), info});
  }
  transfer.Transfer(stored, "m_Container");
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer()) {
    m_Container.clear();
    for (StoredPair<AssetInfo>& pair : stored) m_Container.emplace(std::move(pair.first.text), pair.second);
  }
}

template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(kAssetBundleVersion);
  if constexpr (TransferFunction::IsSafeRead()) {
    TransferSafeReadFields<TransferFunction>(transfer);
  } else {
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    TransferContainer(transfer);
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    if constexpr (TransferFunction::IsReading()) m_RuntimeCompatibility = 0;
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

    AlignedString name(m_AssetBundleName.c_str());
    transfer.Transfer(name, "m_AssetBundleName");
    StoredNames dependencies;
    for (const SharedNameString& dependency : m_Dependencies) dependencies.emplace_back(dependency.c_str());
    transfer.Transfer(static_cast<std::vector<AlignedString>&>(dependencies), "m_Dependencies");
    if constexpr (TransferFunction::IsReading()) {
      m_AssetBundleName.Assign(name.text.c_str(), kMemString);
      m_Dependencies.resize(dependencies.size());
      for (size_t i = 0; i < dependencies.size(); ++i) m_Dependencies[i].Assign(dependencies[i].text.c_str(), kMemString);
    }
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
  }
  if constexpr (TransferFunction::IsReading()) ClampPreloadRanges();
  RebuildLookups();
}

template <class TransferFunction>
void AssetBundle::TransferSafeReadFields(SafeReadTransfer& transfer) {
  m_RuntimeCompatibility = 0;
  if (transfer.VersionEquals(1)) {
    // The first form: assets without preload ranges, and nothing else.
    StoredMap<PPtr<Object>> stored;
    for (const auto& [key, info] : m_Container) stored.push_back({AlignedString(key.c_str()), info.asset});
    PPtr<Object> mainAsset = m_MainAsset.asset;
    transfer.Transfer(stored, "m_Container");
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_Container.clear();
    for (StoredPair<PPtr<Object>>& pair : stored) {
      AssetInfo info;
      info.asset = pair.second;
      m_Container.emplace(std::move(pair.first.text), info);
    }
    m_MainAsset = AssetInfo();
    m_MainAsset.asset = mainAsset;
    return;
  }
  transfer.Transfer(m_PreloadTable, "m_PreloadTable");
  TransferContainer(transfer);
  transfer.Transfer(m_MainAsset, "m_MainAsset");
  if (!transfer.VersionEquals(2)) transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

  AlignedString name(m_AssetBundleName.c_str());
  transfer.Transfer(name, "m_AssetBundleName");
  m_AssetBundleName.Assign(name.text.c_str(), kMemString);
  StoredNames dependencies;
  for (const SharedNameString& dependency : m_Dependencies) dependencies.emplace_back(dependency.c_str());
  transfer.Transfer(static_cast<std::vector<AlignedString>&>(dependencies), "m_Dependencies");
  m_Dependencies.resize(dependencies.size());
  for (size_t i = 0; i < dependencies.size(); ++i) m_Dependencies[i].Assign(dependencies[i].text.c_str(), kMemString);
  transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
}

void AssetBundle::ClampPreloadRanges() {
  const int64_t tableSize = int64_t(m_PreloadTable.size());
  auto clamp = [tableSize](AssetInfo& info) {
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
  AssetLookup fresh(0, kMemSTL);
  fresh.set_empty_key(0);
  fresh.set_deleted_key(-1);
  m_AssetLookup.swap(fresh);
  for (const auto& [key, info] : m_Container) {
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
void AssetBundle::TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) { TransferObjectTypeTreeRoot(*this, transfer); }
void AssetBundle::TransferReadSwapped(SwappedBinaryReadTransfer& transfer) { Transfer(transfer); }
void AssetBundle::TransferSafeRead(SafeReadTransfer& transfer) { TransferObjectSafeReadRoot(*this, transfer); }

void RegisterAssetBundleClasses() {
  AddClassImplementation(MakeClassImplementation<AssetBundle>(nullptr, nullptr, nullptr));
}
