#pragma once
// A stand-in persistent manager for the asset-bundle tests: stored objects by instance id
// (class id, file index, path id) and serialized files by path; and the serialized file of
// a small bundle as the build writes it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleServices.h"
#include "Runtime/AssetBundles/AssetBundleTransfer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

class FakePersistence : public IAssetBundlePersistence {
 public:
  struct StoredObject {
    int32_t classID;
    int32_t fileIndex;
    int64_t pathID;
  };
  struct StoredFile {
    bool hasTypeTrees = false;
    bool failsToLoad = false;
    std::vector<SerializedTypeRecord> types;
    std::map<int64_t, int32_t> classByPathID;
    std::map<int64_t, int32_t> instanceByPathID;
  };

  FakePersistence() { SetAssetBundlePersistence(this); }
  ~FakePersistence() override { SetAssetBundlePersistence(nullptr); }

  int32_t GetSerializedClassID(int32_t id) override {
    auto it = objects.find(id);
    return it == objects.end() ? -1 : it->second.classID;
  }
  bool LookupInstanceID(int32_t id, int32_t& fileIndex, int64_t& pathID) override {
    auto it = objects.find(id);
    if (it == objects.end()) return false;
    fileIndex = it->second.fileIndex;
    pathID = it->second.pathID;
    return true;
  }
  void Lock() override { ++lockDepth; }
  void Unlock() override { --lockDepth; }
  bool IsFileOpen(const CoreString& path) override { return open.count(path.c_str()) != 0; }
  bool LoadExternalStream(const CoreString& path) override {
    auto it = files.find(path.c_str());
    if (it == files.end() || it->second.failsToLoad) return false;
    open.insert(path.c_str());
    loads.push_back(path.c_str());
    return true;
  }
  void UnloadFile(const CoreString& path) override {
    open.erase(path.c_str());
    unloads.push_back(path.c_str());
  }
  bool FileHasTypeTrees(const CoreString& path) override { return files[path.c_str()].hasTypeTrees; }
  std::vector<SerializedTypeRecord> GetTypeRecords(const CoreString& path) override {
    return files[path.c_str()].types;
  }
  int32_t GetSerializedClassIDForPath(const CoreString& path, int64_t pathID) override {
    auto& map = files[path.c_str()].classByPathID;
    auto it = map.find(pathID);
    return it == map.end() ? -1 : it->second;
  }
  int32_t InstanceIDFromPathAndLocalID(const CoreString& path, int64_t pathID) override {
    return files[path.c_str()].instanceByPathID[pathID];
  }

  std::vector<int32_t> CollectLoadedObjectsOfFile(const CoreString& path) override {
    return loadedObjects[path.c_str()];
  }
  void ForgetFileInstanceIDs(const CoreString& path) override { forgotten.push_back(path.c_str()); }

  std::map<int32_t, StoredObject> objects;
  std::map<std::string, std::vector<int32_t>> loadedObjects;
  std::vector<std::string> forgotten;
  std::map<std::string, StoredFile> files;
  std::set<std::string> open;
  std::vector<std::string> loads, unloads;
  int lockDepth = 0;
};

/// A named asset of the bundles, standing in for the listed TextAsset (class 49).
class TestTextAsset : public NamedObject {
 public:
  using Super = NamedObject;
  using ThisClass = TestTextAsset;
  static constexpr int32_t kClassID = 49;
  static constexpr int32_t GetClassIDStatic() { return kClassID; }
  int32_t GetClassID() const override { return kClassID; }
  static const char* GetClassStringStatic() { return "TextAsset"; }

  TestTextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  VELTO_INLINE_TRANSFER_SLOTS
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Health, "m_Health");
  }
  int32_t m_Health = 0;
};

/// The class list with the bundle class and the text-asset stand-in, once per test program.
inline void InitializeBundleClasses() {
  static const bool initialized = [] {
    RegisterAssetBundleClasses();
    AddClassImplementation(MakeClassImplementation<TestTextAsset>(nullptr, nullptr, nullptr));
    RegisterAllNativeClasses();
    InitializeAllClasses();
    return true;
  }();
  (void)initialized;
}

inline AssetInfo MakeAssetInfo(int32_t index, int32_t size, int32_t asset) {
  AssetInfo info;
  info.preloadIndex = index;
  info.preloadSize = size;
  info.asset = PPtr<Object>(asset);
  return info;
}

/// Lists an asset in a bundle with its preload list appended to the table.
inline void AddAsset(AssetBundle& bundle, const char* key, int32_t asset, std::vector<int32_t> preloads) {
  int32_t start = int32_t(bundle.m_PreloadTable.size());
  for (int32_t id : preloads) bundle.m_PreloadTable.push_back(PPtr<Object>(id));
  bundle.m_Container.emplace(key, MakeAssetInfo(start, int32_t(preloads.size()), asset));
  bundle.RebuildLookups();
}

/// The instance ids the writer maps to the assets' path ids inside the bundle file.
constexpr int32_t kWrittenTankID = 1002;
constexpr int32_t kWrittenTankNotesID = 1003;

/// The serialized file of the bundle "units": the AssetBundle at path id 1, listing
/// "assets/units/tank.prefab" as its main asset, that asset ("Tank", health 250) at path id 2
/// and, at path id 3, a second asset of the same short name ("assets/units/tank.txt", health 300).
inline std::vector<uint8_t> WriteUnitsBundleFile(bool typeTrees = true) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  bundle.SetName("units");
  bundle.m_PreloadTable.push_back(PPtr<Object>(kWrittenTankID));
  bundle.m_PreloadTable.push_back(PPtr<Object>(kWrittenTankNotesID));
  bundle.m_Container.emplace("assets/units/tank.prefab", MakeAssetInfo(0, 1, kWrittenTankID));
  bundle.m_Container.emplace("assets/units/tank.txt", MakeAssetInfo(1, 1, kWrittenTankNotesID));
  bundle.m_MainAsset = MakeAssetInfo(0, 1, kWrittenTankID);
  bundle.m_AssetBundleName.Assign("units");
  TestTextAsset tank(kMemBaseObject, kCreateObjectDefault);
  tank.SetName("Tank");
  tank.m_Health = 250;
  TestTextAsset notes(kMemBaseObject, kCreateObjectDefault);
  notes.SetName("Tank");
  notes.m_Health = 300;
  SerializedFileWriter writer;
  writer.SetTypeTrees(typeTrees);
  writer.MapReference(kWrittenTankID, 0, 2);
  writer.MapReference(kWrittenTankNotesID, 0, 3);
  writer.AddObject(1, bundle);
  writer.AddObject(2, tank);
  writer.AddObject(3, notes);
  return writer.Build();
}
