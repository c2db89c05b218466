/*
 * Adapts PersistentManager to the interface asset bundles call, mostly by converting the path to
 * std::string and forwarding. InstallAssetBundlePersistence owns the single adapter and publishes
 * it through SetAssetBundlePersistence. The adapter keeps a reference to the manager, so it must
 * be removed by installing null before that manager is destroyed.
 */
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"

#include <cstring>
#include <set>

#include "Runtime/AssetBundles/AssetBundleServices.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/SerializedFile.h"

namespace {
// Bundle files are opened as external streams under their own path, the whole entry.
constexpr uint32_t kBundleStreamOptions = 256;

class PersistentManagerBundleServices final : public IAssetBundlePersistence {
 public:
  explicit PersistentManagerBundleServices(PersistentManager& manager) : m_Manager(manager) {}

  int32_t GetSerializedClassID(int32_t id) override { return m_Manager.GetSerializedClassID(id); }
  bool LookupInstanceID(int32_t id, int32_t& fileIndex, int64_t& pathID) override {
    return m_Manager.LookupInstanceID(id, fileIndex, pathID);
  }
  void Lock() override { m_Manager.Lock(); }
  void Unlock() override { m_Manager.Unlock(); }
  bool IsFileOpen(const CoreString& path) override { return m_Manager.IsFileOpen(Text(path)); }
  bool LoadExternalStream(const CoreString& path) override {
    // The same path serves as both name and file, which is why the later calls can find the open
    // file by that path alone.
    return m_Manager.LoadExternalStream(Text(path), Text(path), kBundleStreamOptions, 0, -1);
  }
  void UnloadFile(const CoreString& path) override { m_Manager.UnloadFile(Text(path), true); }
  bool FileHasTypeTrees(const CoreString& path) override {
    SerializedFile* file = m_Manager.GetFileForPath(Text(path));
    // A path with no open file answers false, the same as a file without type trees.
    return file && file->HasTypeTrees();
  }
  std::vector<SerializedTypeRecord> GetTypeRecords(const CoreString& path) override {
    std::vector<SerializedTypeRecord> records;
    SerializedFile* file = m_Manager.GetFileForPath(Text(path));
    if (!file) return records;
    file->ForEachTypeEntry([&records](int32_t typeID, const TypeEntry& entry) {
      SerializedTypeRecord record;
      record.classID = typeID;
      // The cast makes the test independent of sign: a key of -5 is 0xFFFFFFFB and counts as a
      // script type, a key of 5 does not. The classID above keeps the bit, so it is not a plain
      // class id for script types.
      record.isScript = (uint32_t(typeID) & 0x80000000u) != 0;
      std::memcpy(record.scriptIdentity, entry.scriptHash.Bytes(), sizeof record.scriptIdentity);
      std::memcpy(record.typeHash, entry.typeHash.Bytes(), sizeof record.typeHash);
      records.push_back(record);
    });
    return records;
  }
  int32_t GetSerializedClassIDForPath(const CoreString& path, int64_t pathID) override {
    return m_Manager.GetSerializedClassIDForPath(Text(path), pathID);
  }
  int32_t InstanceIDFromPathAndLocalID(const CoreString& path, int64_t pathID) override {
    return m_Manager.InstanceIDFromPathAndLocalID(Text(path), pathID);
  }
  std::vector<int32_t> CollectLoadedObjectsOfFile(const CoreString& path) override {
    // The set leaves the ids unique and in ascending order in the returned vector.
    std::set<int32_t> ids;
    m_Manager.CollectLoadedObjectsOfFile(Text(path), ids);
    return std::vector<int32_t>(ids.begin(), ids.end());
  }
  void ForgetFileInstanceIDs(const CoreString& path) override { m_Manager.ForgetFileInstanceIDs(Text(path)); }

 private:
  static std::string Text(const CoreString& path) { return std::string(path.c_str(), path.size()); }
  PersistentManager& m_Manager;
};

PersistentManagerBundleServices* g_Services = nullptr;
}  // namespace

void InstallAssetBundlePersistence(PersistentManager* manager) {
  // The published pointer is cleared before the delete so that the getter cannot hand out a freed
  // adapter. One fetched earlier is dead after this call, so its users must have finished.
  SetAssetBundlePersistence(nullptr);
  delete g_Services;
  g_Services = manager ? new PersistentManagerBundleServices(*manager) : nullptr;
  SetAssetBundlePersistence(g_Services);
}
