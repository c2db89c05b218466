#pragma once
// The registry of loaded bundles: finds a bundle by its bundle name and remembers which
// streamed-scene bundle supplies each scene. Scene loads use it to expand their preload lists
// through the preload tables of the bundles they depend on, transitively, and to order the
// result scripts first, then file by file in path-id order.
//
// Bundles are registered and unregistered on the main thread while the loading thread may be
// expanding a preload list; one mutex guards the registry for both, and an expansion holds it
// throughout, so the bundles it walks stay registered until it is done.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"

class AssetBundle;

class AssetBundleManager {
 public:
  /// Preload modes: 1 keeps only scripts (class id 115); any other value keeps everything.
  static constexpr int32_t kPreloadScriptsOnly = 1;

  AssetBundleManager();
  ~AssetBundleManager();

  /// Enters the bundle under its bundle name (replacing another of that name) and its scenes.
  void RegisterBundle(AssetBundle& bundle);
  /// Removes its name (whichever bundle it maps to) and the scenes that map to it.
  void UnregisterBundle(AssetBundle& bundle);
  AssetBundle* FindBundleByName(const char* name);
  /// The bundle that supplies a scene, or null.
  AssetBundle* FindBundleForLevel(const char* levelName);

  /// Replaces `ids` by the ids and, through the bundles of the dependency names, the preload
  /// lists of every id not yet loaded; ordered scripts first, then by file and path id.
  void ExpandPreloadList(AssetBundle* bundle, const std::vector<CoreString>& dependencyNames, int32_t mode,
                         dynamic_array<int32_t>& ids);

 private:
  struct PreloadRecord {
    int32_t instanceID;
    int32_t fileIndex;
    int64_t pathID;
    int32_t scriptKey;
  };
  template <class Set>
  void ExpandRecursive(AssetBundle* bundle, const std::vector<CoreString>& dependencyNames,
                       const dynamic_array<int32_t>& ids, Set& seen);
  AssetBundle* FindBundleWithPreloadData(int32_t id, AssetBundle* bundle,
                                         const std::vector<CoreString>& dependencyNames,
                                         dynamic_array<int32_t>& preloads);
  static void AddPreloadRecord(int32_t id, dynamic_array<PreloadRecord>& records, int32_t mode);
  AssetBundle* FindBundleByNameLocked(const char* name);

  std::vector<std::pair<SharedNameString, AssetBundle*>> m_BundlesByName;
  std::map<CoreString, AssetBundle*> m_Levels;
  Mutex m_Mutex;
};

/// The manager, made when the start-up callbacks run (null before).
AssetBundleManager* GetAssetBundleManager();

/// Scene loads expand their preload lists through the manager (no bundle, mode 0) once this is
/// called; UninstallAssetBundlePreloadExpansion disconnects them.
void InstallAssetBundlePreloadExpansion();
void UninstallAssetBundlePreloadExpansion();

/// The scene names a streamed-scene bundle supplies (short names of its container keys).
std::vector<CoreString> GetStreamedSceneLevelNames(const AssetBundle& bundle);
