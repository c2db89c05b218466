#pragma once
// The table of contents of one loaded bundle archive: the named assets it holds, the objects
// to load before each of them, its main asset, its own name and the names of the bundles it
// depends on. Stored as an ordinary object in the archive's first serialized file. While the
// bundle is loaded it also holds the archive reader its files are read through and the folder
// of its converted data.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class ArchiveStorageReader;

/// One asset: its range in the preload table and the asset itself.
struct AssetInfo {
  int32_t preloadIndex = 0;
  int32_t preloadSize = 0;
  PPtr<Object> asset;

  static const char* GetTypeString() { return "AssetInfo"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
  }
};

class AssetBundle : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)

 public:
  /// Asset path -> asset; one path may name several assets, kept in insertion order.
  using AssetMap = std::multimap<CoreString, AssetInfo>;
  struct InstanceIDHash {
    size_t operator()(int32_t id) const { return HashInstanceID(id); }
  };
  using AssetLookup = hash_map<int32_t, const AssetInfo*, InstanceIDHash>;

  AssetBundle(MemoryLabel label, ObjectCreationMode mode);
  ~AssetBundle() override;

  bool SkipInUnusedAssetScan() const override { return true; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Refills both lookups from the container (every transfer ends with it).
  void RebuildLookups();
  /// Appends the preload list of an asset (by instance id) to `out`; false when the bundle
  /// does not list the asset.
  bool CollectPreloadInstanceIDs(int32_t assetInstanceID, dynamic_array<int32_t>& out) const;
  /// The entry of an asset, or null.
  const AssetInfo* FindAssetInfo(int32_t assetInstanceID) const;

  // Serialized state.
  dynamic_array<PPtr<Object>> m_PreloadTable;
  AssetMap m_Container;
  AssetInfo m_MainAsset;
  uint32_t m_RuntimeCompatibility = 1;
  SharedNameString m_AssetBundleName;
  std::vector<SharedNameString> m_Dependencies;
  bool m_IsStreamedSceneAssetBundle = false;

  // Run-time state.
  /// Each container entry under its short name (last path component without extension).
  AssetMap m_NameLookup;
  /// Asset instance id -> its entry in the container.
  AssetLookup m_AssetLookup;
  /// The archive the bundle's files are read from (a shared reference); released by the
  /// unload routine, never by the destructor.
  ArchiveStorageReader* m_ArchiveReader = nullptr;
  /// Folder of the converted archive; empty when there is none.
  CoreString m_DataPath;
  /// The data folder is a download-cache entry rather than a temporary folder.
  bool m_DataInCache = false;

 private:
  /// Clips every preload range to the table, so that no range read from a file leaves it.
  void ClampPreloadRanges();
  template <class TransferFunction>
  void TransferContainer(TransferFunction& transfer);
  template <class TransferFunction>
  void TransferSafeReadFields(SafeReadTransfer& transfer);
};

/// Registers the class's implementation with the class list (before RegisterAllNativeClasses).
void RegisterAssetBundleClasses();

/// The short name under which a container key is looked up: "Assets/Prefabs/Tank.prefab"
/// gives "Tank".
CoreString AssetShortName(const CoreString& path);
