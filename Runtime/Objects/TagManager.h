#pragma once
// The project's vocabulary of tags, layers and sorting layers (manager-table slot 2): name and
// number lookups in both directions, the built-in defaults, and the lists read from and
// written to the global managers file. Main thread only.
//
// Tags 0-7 are built in; user tags are numbered from 20000 in stored order. Layers 0-7 are
// built in (only their default names exist), 8-31 are user layers. Sorting layers keep their
// drawing order and a stable unique id; id 0 is the "Default" layer.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"

struct SortingLayerEntry {
  CoreString name;
  uint32_t uniqueID = 0;
  /// Not serialized.
  int32_t reserved = 0;

  static const char* GetTypeString() { return "SortingLayerEntry"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    AlignedString text(name.c_str());
    transfer.Transfer(text, "name");
    if constexpr (TransferFunction::IsReading()) name = text.text;
    transfer.Transfer(uniqueID, "uniqueID");
    transfer.Align();
  }
};

class TagManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)

 public:
  static constexpr uint32_t kFirstUserTag = 20000;
  static constexpr uint32_t kLastUserTag = 30000;
  static constexpr int32_t kLayerCount = 32;
  static constexpr int32_t kFirstUserLayer = 8;

  TagManager(MemoryLabel label, ObjectCreationMode mode);
  ~TagManager() override;

  /// Empties the vocabulary and registers the built-in tags, layers and the "Default"
  /// sorting layer.
  void ResetToDefaults() override;
  bool SkipInUnusedAssetScan() const override { return true; }
  /// An operation of its own after GameManager's; does nothing.
  virtual void OnTagsChanged();

  /// The tag number of a name, or -1.
  int32_t TagNameToTag(const char* name) const;
  /// The name of a tag number, or "".
  const char* TagToName(uint32_t tag) const;
  /// The number of a layer name, or -1.
  int32_t LayerNameToNumber(const char* name) const;
  /// The name of layer 0-31 (possibly empty); others log "Layer index out of bounds" and answer "".
  const char* LayerToName(int32_t layer) const;

  const char* SortingLayerIDToName(uint32_t uniqueID) const;
  uint32_t SortingLayerNameToID(const char* name) const;
  /// The entry's position relative to "Default" (layers drawn before it are negative); 0 when unknown.
  int32_t SortingLayerIndexFromID(uint32_t uniqueID) const;
  bool IsValidSortingLayerID(uint32_t uniqueID) const;
  size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
  const SortingLayerEntry& GetSortingLayer(size_t index) const { return m_SortingLayers[index]; }
  int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

  /// Registers a tag; a name or number already registered is logged and keeps its first entry.
  void RegisterDefaultTag(uint32_t tag, const char* name);
  /// Registers a layer; a registered name or named layer is logged and keeps its first entry.
  void RegisterDefaultLayer(int32_t layer, const char* name);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  template <class TransferFunction>
  void ReadVocabulary(TransferFunction& transfer);
  void EnsureDefaultSortingLayer();

  using TagByName =
      std::map<CoreString, uint32_t, std::less<>, StlAllocator<std::pair<const CoreString, uint32_t>, kMemResource>>;
  using NameByTag =
      std::map<uint32_t, CoreString, std::less<>, StlAllocator<std::pair<const uint32_t, CoreString>, kMemResource>>;

  TagByName m_TagByName;
  NameByTag m_NameByTag;
  TagByName m_LayerByName;
  CoreString m_LayerNames[kLayerCount];
  dynamic_array<SortingLayerEntry> m_SortingLayers;
  int32_t m_DefaultSortingLayerIndex = 0;
};

/// The manager of table slot 2, or null.
TagManager* GetTagManager();

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  if constexpr (TransferFunction::IsRemapTransfer()) {
    return;  // no references
  } else if constexpr (TransferFunction::IsReading()) {
    ReadVocabulary(transfer);
  } else {
    dynamic_array<AlignedString> tags(kMemTempAlloc);
    for (auto it = m_NameByTag.lower_bound(kFirstUserTag); it != m_NameByTag.end() && it->first <= kLastUserTag; ++it)
      tags.push_back(AlignedString(it->second.c_str()));
    transfer.Transfer(tags, "tags", kMetaManagedField);
    dynamic_array<AlignedString> layers(kMemTempAlloc);
    for (const CoreString& name : m_LayerNames) layers.push_back(AlignedString(name.c_str()));
    transfer.Transfer(layers, "layers", kMetaManagedField);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
  }
}

template <class TransferFunction>
void TagManager::ReadVocabulary(TransferFunction& transfer) {
  ResetToDefaults();

  dynamic_array<AlignedString> tags(kMemTempAlloc);
  transfer.Transfer(tags, "tags", kMetaManagedField);
  bool haveTags = true;
  if constexpr (TransferFunction::IsSafeRead()) haveTags = transfer.DidReadLastField();
  if (haveTags) {
    uint32_t next = kFirstUserTag;
    for (const AlignedString& tag : tags)
      if (!tag.text.empty()) RegisterDefaultTag(next++, tag.text.c_str());
  }

  bool layersByField = false;
  if constexpr (TransferFunction::IsSafeRead()) layersByField = transfer.VersionEquals(1);
  if (layersByField) {
    if constexpr (TransferFunction::IsSafeRead()) {
      char field[32];
      for (int32_t i = 0; i < kLayerCount; ++i) {
        snprintf(field, sizeof field, i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", int(i));
        AlignedString name;
        transfer.Transfer(name, field);
        if (i >= kFirstUserLayer && transfer.DidReadLastField()) RegisterDefaultLayer(i, name.text.c_str());
      }
    }
  } else {
    dynamic_array<AlignedString> layers(kMemTempAlloc);
    for (const CoreString& name : m_LayerNames) layers.push_back(AlignedString(name.c_str()));
    transfer.Transfer(layers, "layers", kMetaManagedField);
    bool haveLayers = true;
    if constexpr (TransferFunction::IsSafeRead()) haveLayers = transfer.DidReadLastField();
    if (haveLayers) {
      size_t count = layers.size() < size_t(kLayerCount) ? layers.size() : size_t(kLayerCount);
      for (size_t i = kFirstUserLayer; i < count; ++i) RegisterDefaultLayer(int32_t(i), layers[i].text.c_str());
    }
  }

  transfer.Transfer(m_SortingLayers, "m_SortingLayers");
  EnsureDefaultSortingLayer();
}
