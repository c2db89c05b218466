/*
 * Keeps loaded bundles in a vector sorted by name and streamed scenes in a map, both guarded by
 * m_Mutex. A scene load enters through the installed expansion hook and reaches ExpandPreloadList.
 * That walks the dependency names depth first into a set of instance ids, turns each id into a
 * record with its file position, sorts the records and writes the ids back. The recursive walk and
 * the Locked lookup take no registry lock themselves, so their caller must hold it.
 */
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
RuntimeStatic<AssetBundleManager> g_AssetBundleManager(kMemManager, 16, "AssetBundle", "AssetBundleManager",
                                                       kRuntimeStaticCreateAtStartup, 1);

using InstanceIDSet = hash_map<int32_t, bool, AssetBundle::InstanceIDHash>;

// While there is no manager the hook leaves the id list as it came.
class ManagerPreloadListExpansion final : public IPreloadListExpansion {
 public:
  void ExpandPreloadList(const std::vector<CoreString>& dependencyNames, dynamic_array<int32_t>& ids) override {
    if (AssetBundleManager* manager = GetAssetBundleManager())
      manager->ExpandPreloadList(nullptr, dependencyNames, 0, ids);
  }
};
ManagerPreloadListExpansion g_PreloadListExpansion;

// The first entry of the sorted list not ordered before the name; `found` when it is the name's.
template <class List>
auto FindNameSlot(List& list, const char* name, bool& found) {
  // In a list holding "a" and "c", searching "b" yields the slot of "c" with found false;
  // inserting there keeps the byte order that the binary search relies on.
  auto it = std::lower_bound(list.begin(), list.end(), name, [](const auto& entry, const char* text) {
    return std::strcmp(entry.first.c_str(), text) < 0;
  });
  found = it != list.end() && std::strcmp(it->first.c_str(), name) == 0;
  return it;
}
}  // namespace

AssetBundleManager* GetAssetBundleManager() { return g_AssetBundleManager.Get(); }

void InstallAssetBundlePreloadExpansion() { SetPreloadListExpansion(&g_PreloadListExpansion); }
void UninstallAssetBundlePreloadExpansion() { SetPreloadListExpansion(nullptr); }

std::vector<CoreString> GetStreamedSceneLevelNames(const AssetBundle& bundle) {
  std::vector<CoreString> names;
  if (!bundle.m_IsStreamedSceneAssetBundle) return names;
  for (const auto& entry : bundle.m_Container) names.push_back(AssetShortName(entry.first));
  return names;
}

AssetBundleManager::AssetBundleManager() = default;
AssetBundleManager::~AssetBundleManager() = default;

AssetBundle* AssetBundleManager::FindBundleByNameLocked(const char* name) {
  bool found;
  auto it = FindNameSlot(m_BundlesByName, name, found);
  return found ? it->second : nullptr;
}

void AssetBundleManager::RegisterBundle(AssetBundle& bundle) {
  MutexLock lock(m_Mutex);
  const char* name = bundle.m_AssetBundleName.c_str();
  if (*name) {
    bool found;
    auto it = FindNameSlot(m_BundlesByName, name, found);
    // A repeated name keeps its single slot and only the pointer changes, so the list never holds
    // duplicates.
    if (found)
      it->second = &bundle;
    else
      m_BundlesByName.insert(it, {bundle.m_AssetBundleName, &bundle});
  }
  for (const CoreString& level : GetStreamedSceneLevelNames(bundle)) {
    // emplace does not overwrite, so the bundle registered first keeps supplying the level.
    if (!m_Levels.emplace(level, &bundle).second)
      WarningString(FormatString("Level '%s' is already registered with another AssetBundle", level.c_str()));
  }
}

void AssetBundleManager::UnregisterBundle(AssetBundle& bundle) {
  MutexLock lock(m_Mutex);
  const char* name = bundle.m_AssetBundleName.c_str();
  if (*name) {
    bool found;
    auto it = FindNameSlot(m_BundlesByName, name, found);
    if (found) m_BundlesByName.erase(it);
  }
  // The level names are derived again from m_Container, so its keys must still be those seen at
  // registration, or stale entries would stay in m_Levels.
  for (const CoreString& level : GetStreamedSceneLevelNames(bundle)) {
    auto it = m_Levels.find(level);
    // A bundle that lost a level to an earlier one must not remove the other's entry.
    if (it != m_Levels.end() && it->second == &bundle) m_Levels.erase(it);
  }
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name) {
  MutexLock lock(m_Mutex);
  return FindBundleByNameLocked(name ? name : "");
}

AssetBundle* AssetBundleManager::FindBundleForLevel(const char* levelName) {
  MutexLock lock(m_Mutex);
  auto it = m_Levels.find(CoreString(levelName ? levelName : ""));
  return it == m_Levels.end() ? nullptr : it->second;
}

void AssetBundleManager::AddPreloadRecord(int32_t id, dynamic_array<PreloadRecord>& records, int32_t mode) {
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  // Without persistence the class is -1, so scripts-only mode drops every id.
  int32_t classID = persistence ? persistence->GetSerializedClassID(id) : -1;
  if (mode == kPreloadScriptsOnly && classID != kGameScriptClassID) return;
  // The script key is -1 for scripts and 0 otherwise, which sorts scripts first.
  PreloadRecord record{id, -1, 0, classID == kGameScriptClassID ? -1 : 0};
  if (!persistence || !persistence->LookupInstanceID(id, record.fileIndex, record.pathID)) {
    // Restores the defaults in case the failed lookup wrote to them; such ids sort ahead of those
    // with a known file in their group.
    record.fileIndex = -1;
    record.pathID = 0;
  }
  records.push_back(record);
}

AssetBundle* AssetBundleManager::FindBundleWithPreloadData(int32_t id, AssetBundle* bundle,
                                                           const std::vector<CoreString>& dependencyNames,
                                                           dynamic_array<int32_t>& preloads) {
  // The given bundle takes precedence, then the dependencies in list order; the search stops at
  // the first that reports preload data.
  if (bundle && bundle->CollectPreloadInstanceIDs(id, preloads)) return bundle;
  for (const CoreString& name : dependencyNames) {
    AssetBundle* dependency = FindBundleByNameLocked(name.c_str());
    if (dependency && dependency->CollectPreloadInstanceIDs(id, preloads)) return dependency;
  }
  return nullptr;
}

template <class Set>
void AssetBundleManager::ExpandRecursive(AssetBundle* bundle, const std::vector<CoreString>& dependencyNames,
                                         const dynamic_array<int32_t>& ids, Set& seen) {
  dynamic_array<int32_t> preloads(kMemTempAlloc);
  for (int32_t id : ids) {
    // Marking an id before descending ends dependency cycles and visits shared ids once. 0 and -1
    // are the set's reserved keys and must never be inserted.
    if (id == 0 || id == -1 || !seen.insert(id, true).second) continue;
    Object* loaded;
    {
      // Taken while the registry mutex is held, so code holding the object lock must not wait for
      // the registry.
      MutexLock objectLock(GetObjectLock());
      loaded = InstanceIDToObjectIfLive(id);
    }
    // A loaded id stays in the result; only its preloads are not followed.
    if (loaded) continue;
    AssetBundle* source = FindBundleWithPreloadData(id, bundle, dependencyNames, preloads);
    if (!source) continue;
    std::vector<CoreString> names;
    names.reserve(source->m_Dependencies.size());
    for (const SharedNameString& dependency : source->m_Dependencies) names.emplace_back(dependency.c_str());
    // The next level resolves names against the source bundle's own dependencies, not the
    // caller's.
    ExpandRecursive(source, names, preloads, seen);
    preloads.clear();
  }
}

void AssetBundleManager::ExpandPreloadList(AssetBundle* bundle, const std::vector<CoreString>& dependencyNames,
                                           int32_t mode, dynamic_array<int32_t>& ids) {
  if (ids.empty()) return;
  dynamic_array<PreloadRecord> records(kMemTempAlloc);
  // With no dependency names nothing is expanded, even when a bundle is given, and duplicates
  // stay.
  if (dependencyNames.empty()) {
    for (int32_t id : ids) AddPreloadRecord(id, records, mode);
  } else {
    InstanceIDSet seen(0, kMemTempAlloc);
    seen.set_empty_key(0);
    seen.set_deleted_key(-1);
    {
      MutexLock lock(m_Mutex);
      ExpandRecursive(bundle, dependencyNames, ids, seen);
    }
    // Runs after the mutex is released, so persistence lookups do not block the registry.
    for (const auto& entry : seen) AddPreloadRecord(entry.first, records, mode);
  }
  // For example, a script in file 3 comes before a non-script in file 1, and within one file path
  // id 2 comes before 7.
  std::sort(records.begin(), records.end(), [](const PreloadRecord& a, const PreloadRecord& b) {
    if (a.scriptKey != b.scriptKey) return a.scriptKey < b.scriptKey;
    if (a.fileIndex != b.fileIndex) return a.fileIndex < b.fileIndex;
    return a.pathID < b.pathID;
  });
  // The size can grow through expansion or shrink through the scripts-only filter.
  ids.resize_uninitialized(records.size());
  for (size_t i = 0; i < records.size(); ++i) ids[i] = records[i].instanceID;
}
