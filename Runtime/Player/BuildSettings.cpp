#include "Runtime/Player/BuildSettings.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

template <class Key>
bool IsSorted(const BuildHashTable<Key>& table) {
  return std::is_sorted(table.begin(), table.end(),
                        [](const BuildHashEntry<Key>& a, const BuildHashEntry<Key>& b) { return a.first < b.first; });
}

/// The halving search over a table in ascending key order; a table that is not (a hand-edited or
/// damaged file) is searched entry by entry instead, so no stored hash is missed.
template <class Key>
Hash128 FindHash(const BuildHashTable<Key>& table, const Key& key, bool sorted) {
  if (sorted) {
    const auto found = std::lower_bound(table.begin(), table.end(), key,
                                        [](const BuildHashEntry<Key>& entry, const Key& k) { return entry.first < k; });
    return found != table.end() && found->first == key ? found->second : Hash128();
  }
  for (const BuildHashEntry<Key>& entry : table)
    if (entry.first == key) return entry.second;
  return Hash128();
}

}  // namespace

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Version(kSerializedFileEngineVersion) {
  m_NumericVersion = VersionStringToNumber(m_Version.text.c_str());
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  m_LevelNames.resize(scenes.size());
  char name[32];
  for (size_t i = 0; i < m_LevelNames.size(); ++i) {
    std::snprintf(name, sizeof name, "level%d", int(i));
    m_LevelNames[i] = name;
  }
  m_NumericVersion = VersionStringToNumber(m_Version.text.c_str());
  m_ClassHashesSorted = IsSorted(runtimeClassHashes);
  m_ScriptHashesSorted = IsSorted(scriptHashes);
  // Draw batchers pass the setting on to the renderers' multi-draws.
  SetDynamicBatchingBuildSetting(enableDynamicBatching);
}

const char* BuildSettings::GetLevelName(int32_t index) const {
  if (index < 0 || size_t(index) >= m_LevelNames.size()) return "";
  return m_LevelNames[size_t(index)].c_str();
}

Hash128 BuildSettings::FindRuntimeClassHash(int32_t classID) const {
  return FindHash(runtimeClassHashes, classID, m_ClassHashesSorted);
}

Hash128 BuildSettings::FindScriptHash(const Hash128& key) const {
  return FindHash(scriptHashes, key, m_ScriptHashesSorted);
}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(scenes, "scenes");
  transfer.Transfer(preloadedPlugins, "preloadedPlugins");
  transfer.Transfer(hasShadows, "hasShadows");
  transfer.Transfer(hasSoftShadows, "hasSoftShadows");
  transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
  transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
  transfer.Transfer(isDebugBuild, "isDebugBuild");
  transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
  transfer.Transfer(hasClusterRendering, "hasClusterRendering");
  transfer.Align();
  transfer.Transfer(m_Version, "m_Version");
  transfer.Transfer(m_AuthToken, "m_AuthToken");
  transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
  transfer.Transfer(scriptHashes, "scriptHashes");
  transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

BuildSettings& GetBuildSettings() { return *FindBuildSettings(); }
BuildSettings* FindBuildSettings() { return dynamic_object_cast<BuildSettings>(FindManagerBySlot(kBuildSettingsSlot)); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(BuildSettings)
