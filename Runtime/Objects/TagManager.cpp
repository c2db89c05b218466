/*
 * Keeps tags and layers in name-to-number maps paired with a reverse table (a map for tags, a
 * fixed array for layers), and sorting layers in one list whose order is the drawing order.
 * ResetToDefaults rebuilds all of it; reading stored data starts with that reset, adds the user
 * entries through the same two register methods, then replaces the sorting list and calls
 * EnsureDefaultSortingLayer. Lookups scan or search these tables and answer a fallback value for
 * unknown input.
 */
#include "Runtime/Objects/TagManager.h"

#include <cstdio>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

// Registers nothing: built-in names exist only once ResetToDefaults has run.
TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SortingLayers(kMemResource) {}
TagManager::~TagManager() = default;

void TagManager::OnTagsChanged() {}

void TagManager::ResetToDefaults() {
  // Clearing must come first, because registration keeps existing entries and old names would
  // otherwise win over the defaults.
  m_TagByName.clear();
  m_NameByTag.clear();
  m_LayerByName.clear();
  for (CoreString& name : m_LayerNames) name.clear();
  m_SortingLayers.clear();
  // The entry's uniqueID stays at its initial 0, which is what marks it as the default layer.
  SortingLayerEntry standard;
  standard.name = "Default";
  m_SortingLayers.push_back(standard);
  m_DefaultSortingLayerIndex = 0;

  static const struct {
    uint32_t tag;
    const char* name;
  } kTags[] = {{0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
               {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}};
  for (const auto& t : kTags) RegisterDefaultTag(t.tag, t.name);
  static const struct {
    int32_t layer;
    const char* name;
  } kLayers[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};
  for (const auto& l : kLayers) RegisterDefaultLayer(l.layer, l.name);
}

void TagManager::RegisterDefaultTag(uint32_t tag, const char* name) {
  if (!name) name = "";
  // The two maps are filled independently. If a stored user tag "Player" arrives as 20000, the
  // name still maps to 6, yet 20000 also maps to "Player".
  if (!m_TagByName.emplace(CoreString(name), tag).second && *name)
    EmitLogEntry((std::string("Default GameObject Tag: ") + name + " already registered").c_str(), 0, "", 0,
                 kLogModeLog, GetInstanceID(), 0, 0);
  if (!m_NameByTag.emplace(tag, CoreString(name)).second)
    EmitLogEntry((std::string("Default GameObject Tag for name: ") + name + " already registered").c_str(), 0, "", 0,
                 kLogModeLog, GetInstanceID(), 0, 0);
}

void TagManager::RegisterDefaultLayer(int32_t layer, const char* name) {
  if (!name) name = "";
  if (layer < 0 || layer >= kLayerCount) {
    ErrorStringObject("Layer index out of bounds", GetInstanceID());
    return;
  }
  // Unnamed user layers are registered with an empty name, so repeats of it are expected and not
  // logged.
  if (!m_LayerByName.emplace(CoreString(name), uint32_t(layer)).second && *name)
    EmitLogEntry((std::string("Default GameObject BitMask: ") + name + " already registered").c_str(), 0, "", 0,
                 kLogModeLog, GetInstanceID(), 0, 0);
  if (m_LayerNames[layer].empty())
    m_LayerNames[layer] = name;
  else
    EmitLogEntry((std::string("Default GameObject BitMask for name: ") + name + " already registered").c_str(), 0, "",
                 0, kLogModeLog, GetInstanceID(), 0, 0);
}

int32_t TagManager::TagNameToTag(const char* name) const {
  auto found = m_TagByName.find(std::string_view(name ? name : ""));
  return found == m_TagByName.end() ? -1 : int32_t(found->second);
}

// The pointer refers to the map's own string, so it must not be kept across a reset or a read.
const char* TagManager::TagToName(uint32_t tag) const {
  auto found = m_NameByTag.find(tag);
  return found == m_NameByTag.end() ? "" : found->second.c_str();
}

int32_t TagManager::LayerNameToNumber(const char* name) const {
  auto found = m_LayerByName.find(std::string_view(name ? name : ""));
  return found == m_LayerByName.end() ? -1 : int32_t(found->second);
}

const char* TagManager::LayerToName(int32_t layer) const {
  if (layer < 0 || layer >= kLayerCount) {
    ErrorStringObject("Layer index out of bounds", GetInstanceID());
    return "";
  }
  return m_LayerNames[layer].c_str();
}

const char* TagManager::SortingLayerIDToName(uint32_t uniqueID) const {
  if (uniqueID == 0) return "Default";
  for (const SortingLayerEntry& entry : m_SortingLayers)
    if (entry.uniqueID == uniqueID) return entry.name.c_str();
  return "<unknown layer>";
}

// An unknown name gives 0, the same answer as "Default"; callers cannot tell the two apart.
uint32_t TagManager::SortingLayerNameToID(const char* name) const {
  if (!name || !*name) return 0;
  for (const SortingLayerEntry& entry : m_SortingLayers)
    if (entry.name == name) return entry.uniqueID;
  return 0;
}

int32_t TagManager::SortingLayerIndexFromID(uint32_t uniqueID) const {
  if (uniqueID == 0) return 0;
  // With ids 5, 0, 9 in the list and the default at index 1, id 5 gives -1 and id 9 gives 1.
  for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    if (m_SortingLayers[i].uniqueID == uniqueID) return int32_t(i) - m_DefaultSortingLayerIndex;
  return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const {
  if (uniqueID == 0) return true;
  for (const SortingLayerEntry& entry : m_SortingLayers)
    if (entry.uniqueID == uniqueID) return true;
  return false;
}

// Must run after the list is replaced, since the cached index would be stale. A list without id 0
// gets the default at the front, so every other layer then has a positive index.
void TagManager::EnsureDefaultSortingLayer() {
  size_t index = 0;
  while (index < m_SortingLayers.size() && m_SortingLayers[index].uniqueID != 0) ++index;
  if (index == m_SortingLayers.size()) {
    SortingLayerEntry standard;
    standard.name = "Default";
    m_SortingLayers.insert(m_SortingLayers.begin(), standard);
    index = 0;
  }
  m_DefaultSortingLayerIndex = int32_t(index);
}

// The cast is unchecked, so that slot must hold a TagManager or null.
TagManager* GetTagManager() { return static_cast<TagManager*>(GetManagerBySlot(kTagManagerSlot)); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(TagManager)
VELTO_IMPLEMENT_OBJECT_CLASS(TagManager, nullptr, nullptr, nullptr)
