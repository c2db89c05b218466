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
#include "tests/Runtime/Objects/SortingLayerFixture.h"
#include "tests/TestSupport/LogCapture.h"

class RendererTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    SetRendererRegistry(&registry);
    tags = MakeTagManagerWithSortingLayers();
    ASSERT_NE(tags, nullptr);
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
