#include <gtest/gtest.h>

#include "Runtime/Rendering/LightPrePass.h"

namespace {
RenderObjectData SortRecord(uint16_t tag, uint32_t globalKey, int16_t queue, float distance, uint32_t lightmaps,
                            int32_t staticBatch) {
  RenderObjectData record;
  record.canvasSortKey = tag;  // ties on everything else fall back to the canvas key, descending
  record.globalSortKey = globalKey;
  record.queue = queue;
  record.sortDistance = distance;
  record.lightmapIndices = lightmaps;
  record.staticBatchIndex = staticBatch;
  return record;
}

TEST(LightPrePassSort, OrdersByKeyQueueDistanceClassLightmapsBatchAndNearness) {
  RenderObjectDataList list(kMemDynamicArray);
  list.push_back(SortRecord(1, 0x80008001u, 2000, -1.0f, 0, 0));  // later sorting layer: last
  list.push_back(SortRecord(2, 0x80008000u, 2450, -1.0f, 0, 0));  // later queue
  list.push_back(SortRecord(3, 0x80008000u, 2000, -4.0f, 5, 0));  // farther, lightmap 5
  list.push_back(SortRecord(4, 0x80008000u, 2000, -4.0f, 2, 0));  // same distance class, lightmap 2
  list.push_back(SortRecord(5, 0x80008000u, 2000, -4.0f, 2, 7));  // static batch 7 before 0
  list.push_back(SortRecord(6, 0x80008000u, 2000, -4.5f, 2, 7));  // same class, farther: after 5
  LightPrePass::SortOpaqueList(list, false);
  std::vector<int> order;
  for (const RenderObjectData& r : list) order.push_back(r.canvasSortKey);
  EXPECT_EQ(order, (std::vector<int>{5, 6, 4, 3, 2, 1}));

  // Front to back, the top eight bits of the distance's pattern come before the lightmaps.
  RenderObjectDataList near(kMemDynamicArray);
  near.push_back(SortRecord(1, 0x80008000u, 2000, -100.0f, 0, 0));
  near.push_back(SortRecord(2, 0x80008000u, 2000, -1.0f, 9, 0));
  LightPrePass::SortOpaqueList(near, true);
  EXPECT_EQ(near[0].canvasSortKey, 2);
  LightPrePass::SortOpaqueList(near, false);
  EXPECT_EQ(near[0].canvasSortKey, 1) << "without it the lightmaps decide";
}
}  // namespace
