#pragma once
// A tag manager whose sorting layers are "Back" (id 11, drawn before "Default"), "Default" and
// "Front" (id 22), read from a stored form. A test program that includes this implements the
// fixture's transfer slots once: VELTO_IMPLEMENT_TRANSFER_SLOTS(SortingLayerFixture).
#include <utility>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/Transfers.h"

/// The stored form of a tag manager with three sorting layers.
class SortingLayerFixture : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(SortingLayerFixture, GlobalGameManager, 15)

 public:
  SortingLayerFixture() : GlobalGameManager(kMemBaseObject, kCreateObjectDefault) {
    const std::pair<const char*, uint32_t> layers[] = {{"Back", 11}, {"Default", 0}, {"Front", 22}};
    for (const auto& [name, id] : layers) {
      SortingLayerEntry entry;
      entry.name = name;
      entry.uniqueID = id;
      m_SortingLayers.push_back(entry);
    }
  }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(2);
    transfer.Transfer(m_Tags, "tags", kMetaManagedField);
    transfer.Transfer(m_Layers, "layers", kMetaManagedField);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
  }
  std::vector<AlignedString> m_Tags;
  std::vector<AlignedString> m_Layers;
  std::vector<SortingLayerEntry> m_SortingLayers;
};

/// A tag manager with the fixture's layers, placed in the manager slot (null when reading failed).
inline TagManager* MakeTagManagerWithSortingLayers() {
  auto* tags =
      static_cast<TagManager*>(CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  tags->ResetToDefaults();
  SortingLayerFixture stored;
  SerializedByteBuffer buffer;
  if (!WriteObjectToBuffer(stored, buffer, 0) || !ReadObjectFromBuffer(*tags, buffer, 0)) return nullptr;
  SetManagerInSlot(kTagManagerSlot, tags);
  return tags;
}
