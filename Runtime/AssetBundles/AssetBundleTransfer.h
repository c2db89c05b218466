#pragma once
// The field walk of AssetBundle for every transfer kind, for the source files that transfer
// bundles (the class's own slots, writers of bundle files).

#include <vector>

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

namespace asset_bundle_detail {
constexpr int32_t kAssetBundleVersion = 3;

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

// The bundle's own name and the names of the bundles it depends on, stored as aligned strings.
template <class TransferFunction>
inline void TransferBundleNames(TransferFunction& transfer, SharedNameString& bundleName,
                                std::vector<SharedNameString>& dependencyNames) {
  AlignedString name(bundleName.c_str());
  transfer.Transfer(name, "m_AssetBundleName");
  std::vector<AlignedString> dependencies;
  for (const SharedNameString& dependency : dependencyNames) dependencies.emplace_back(dependency.c_str());
  transfer.Transfer(dependencies, "m_Dependencies");
  if constexpr (TransferFunction::IsReading()) {
    bundleName.Assign(name.text.c_str(), kMemString);
    dependencyNames.resize(dependencies.size());
    for (size_t i = 0; i < dependencies.size(); ++i)
      dependencyNames[i].Assign(dependencies[i].text.c_str(), kMemString);
  }
}
}  // namespace asset_bundle_detail

template <class Second>
struct SerializeTraits<asset_bundle_detail::StoredMap<Second>>
    : ContainerSerializeTraitsBase<asset_bundle_detail::StoredMap<Second>, asset_bundle_detail::StoredPair<Second>> {
  static const char* GetTypeString() { return "map"; }
};

template <class TransferFunction>
inline void AssetBundle::TransferContainer(TransferFunction& transfer) {
  asset_bundle_detail::StoredMap<AssetInfo> stored;
  // A safe read starts from the container too: a field the stored data lacks keeps it as it is.
  if constexpr (!TransferFunction::IsReading() || TransferFunction::IsSafeRead()) {
    stored.reserve(m_Container.size());
    for (const auto& [key, info] : m_Container) stored.push_back({AlignedString(key.c_str()), info});
  }
  transfer.Transfer(stored, "m_Container");
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer()) {
    m_Container.clear();
    for (asset_bundle_detail::StoredPair<AssetInfo>& pair : stored)
      m_Container.emplace(std::move(pair.first.text), pair.second);
  }
}

template <class TransferFunction>
inline void AssetBundle::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(asset_bundle_detail::kAssetBundleVersion);
  if constexpr (TransferFunction::IsSafeRead()) {
    TransferSafeReadFields<TransferFunction>(transfer);
  } else {
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    TransferContainer(transfer);
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    if constexpr (TransferFunction::IsReading()) m_RuntimeCompatibility = 0;
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    asset_bundle_detail::TransferBundleNames(transfer, m_AssetBundleName, m_Dependencies);
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
  }
  if constexpr (TransferFunction::IsReading()) ClampPreloadRanges();
  RebuildLookups();
}

template <class TransferFunction>
inline void AssetBundle::TransferSafeReadFields(SafeReadTransfer& transfer) {
  m_RuntimeCompatibility = 0;
  if (transfer.VersionEquals(1)) {
    // The first form: assets without preload ranges, and nothing else.
    asset_bundle_detail::StoredMap<PPtr<Object>> stored;
    for (const auto& [key, info] : m_Container) stored.push_back({AlignedString(key.c_str()), info.asset});
    PPtr<Object> mainAsset = m_MainAsset.asset;
    transfer.Transfer(stored, "m_Container");
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_Container.clear();
    for (asset_bundle_detail::StoredPair<PPtr<Object>>& pair : stored) {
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
  asset_bundle_detail::TransferBundleNames(transfer, m_AssetBundleName, m_Dependencies);
  transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
}
