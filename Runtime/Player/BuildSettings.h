#pragma once
// The build the player runs (manager slot 10): scenes in build order, plug-ins named for
// preloading, feature switches fixed at build time, the version text of the engine that made the
// build, the hashes of the runtime classes and scripts it was made with, and the graphics APIs in
// order of preference. After loading it derives the scenes' level file names and the numeric
// version. Read once from "globalgamemanagers"; main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Hash128Transfer.h"

/// One entry of a stored "map": a "pair" of "first" and "second".
template <class Key>
struct BuildHashEntry {
  Key first{};
  Hash128 second;
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};

/// A table kept in ascending key order, stored as a "map" (reading keeps the stored order).
template <class Key>
struct BuildHashTable : std::vector<BuildHashEntry<Key>> {};

template <class Key>
struct SerializeTraits<BuildHashTable<Key>> : ContainerSerializeTraitsBase<BuildHashTable<Key>, BuildHashEntry<Key>> {
  static const char* GetTypeString() { return "map"; }
};

class BuildSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)

 public:
  BuildSettings(MemoryLabel label, ObjectCreationMode mode);
  ~BuildSettings() override;

  /// Derives the level names, the numeric version and whether the hash tables are sorted.
  void OnLoadComplete(int32_t mode) override;

  /// "level<i>" for a build index in range, "" otherwise.
  const char* GetLevelName(int32_t index) const;
  /// The stored hash, or the all-zero hash when the build does not list the class or script.
  Hash128 FindRuntimeClassHash(int32_t classID) const;
  Hash128 FindScriptHash(const Hash128& key) const;
  uint32_t GetNumericVersion() const { return m_NumericVersion; }
  int32_t GetSceneCount() const { return int32_t(scenes.size()); }
  /// The scene path of a build index, "" when the index is out of range.
  const char* GetScenePath(int32_t index) const {
    return index >= 0 && index < GetSceneCount() ? scenes[size_t(index)].text.c_str() : "";
  }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  std::vector<AlignedString> scenes;
  std::vector<AlignedString> preloadedPlugins;
  bool hasShadows = true;
  bool hasSoftShadows = true;
  bool hasLocalLightShadows = true;
  bool enableDynamicBatching = true;
  bool isDebugBuild = true;
  bool usesOnMouseEvents = true;
  bool hasClusterRendering = false;
  AlignedString m_Version;  // the engine's own version text by default
  AlignedString m_AuthToken;
  BuildHashTable<int32_t> runtimeClassHashes;
  BuildHashTable<Hash128> scriptHashes;
  dynamic_array<int32_t> m_GraphicsAPIs = dynamic_array<int32_t>(kMemDynamicArray);

 private:
  std::vector<CoreString> m_LevelNames;
  uint32_t m_NumericVersion = 0;
  // Whether each hash table is in ascending key order, found once after loading.
  bool m_ClassHashesSorted = true;
  bool m_ScriptHashesSorted = true;
};

BuildSettings& GetBuildSettings();
/// Null while the build settings are not loaded.
BuildSettings* FindBuildSettings();
