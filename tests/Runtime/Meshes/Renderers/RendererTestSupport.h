#pragma once
// The renderer tests' world: the object model of the hierarchy tests with the real renderer
// registry installed, and a tag manager whose sorting layers are Back (id 11), Default (0) and
// Front (22), in that drawing order.

#include <vector>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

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

class RendererTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    SetRendererRegistry(&registry);
    tags = static_cast<TagManager*>(CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    tags->ResetToDefaults();
    SortingLayerFixture stored;
    SerializedByteBuffer buffer;
    ASSERT_TRUE(WriteObjectToBuffer(stored, buffer, 0));
    ASSERT_TRUE(ReadObjectFromBuffer(*tags, buffer, 0));
    SetManagerInSlot(kTagManagerSlot, tags);
  }
  void TearDown() override {
    SetManagerInSlot(kTagManagerSlot, nullptr);
    HierarchyTest::TearDown();
    SetRendererRegistry(nullptr);
  }
  template <class T>
  T* AddTo(GameObject* gameObject, int32_t classID) {
    return static_cast<T*>(AddComponentByClass(*gameObject, classID, nullptr, nullptr));
  }

  RendererRegistry registry;
  TagManager* tags = nullptr;
};
