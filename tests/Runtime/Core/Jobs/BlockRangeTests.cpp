/*
 * Checks how work is cut up for jobs: how many jobs a number of items gets, how items divide into
 * contiguous blocks, and how lists of items fill blocks of fixed capacity. The first two checks
 * run over tables of cases. The third feeds one state through four calls in a row, so its expected
 * results build on the calls before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/BlockRange.h"

TEST(ComputeJobCount, FollowsWorkersItemsAndTheCapOfSixteen) {
  struct Case {
    int items, minimum, workers, expected;
  };
  // 1000 items at a minimum of 100 allow 10 jobs: 3 workers hold that to 8, while 20 workers leave
  // it at 10.
  const Case cases[] = {
      {1000, 100, 3, 8}, {1000, 100, 20, 10}, {100000, 1, 20, 16}, {1000, 100, 0, 1},
      {1000, 0, 3, 0},   {0, 10, 3, 0},       {5, 10, 3, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeJobCount(c.items, c.minimum, c.workers), c.expected)
        << c.items << " items, minimum " << c.minimum << ", " << c.workers << " workers";
}

TEST(SplitWorkIntoBlocks, EqualBlocksWithTheRestInTheLast) {
  struct Case {
    int items, jobs;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {10, 3, {4, 4, 2}}, {9, 3, {3, 3, 3}}, {10, 4, {3, 3, 3, 1}}, {7, 1, {7}},
      {2, 5, {1, 1}},     {0, 3, {}},        {5, 0, {5}},  // no job count still covers every item
  };
  for (const Case& c : cases) {
    BlockRange ranges[8];
    int blocks = SplitWorkIntoBlocks(ranges, c.items, c.jobs);
    ASSERT_EQ(blocks, int(c.sizes.size())) << c.items << " over " << c.jobs;
    int64_t next = 0;
    for (int i = 0; i < blocks; ++i) {
      EXPECT_EQ(ranges[i].startIndex, next);
      EXPECT_EQ(ranges[i].rangeSize, c.sizes[i]);
      EXPECT_EQ(ranges[i].rangesTotal, blocks);
      next += ranges[i].rangeSize;
    }
  }
}

TEST(AssignItemsToBlocks, SpreadsConsecutiveListsOverBlocksOfFixedCapacity) {
  BlockAssignState state(4);
  dynamic_array<ItemRange> ranges;
  dynamic_array<int> owners;
  int added = 0;
  EXPECT_EQ(AssignItemsToBlocks(state, 3, ranges, owners, &added), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(AssignItemsToBlocks(state, 6, ranges, owners, &added), 1);  // 1 fills block 0, 4, 1
  EXPECT_EQ(added, 3);
  // An empty list adds no range but still takes a list number, which is why the next list's owner
  // is 3.
  EXPECT_EQ(AssignItemsToBlocks(state, 0, ranges, owners, &added), 4);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(AssignItemsToBlocks(state, 2, ranges, owners, &added), 4);
  EXPECT_EQ(added, 1);

  // Starts count within a list, not overall: the list of 6 is cut at 0, 1 and 5, and the list of 2
  // begins at 0 again.
  const ItemRange expectedRanges[] = {{0, 3}, {0, 1}, {1, 4}, {5, 1}, {0, 2}};
  const int expectedOwners[] = {0, 1, 1, 1, 3};
  ASSERT_EQ(ranges.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ranges[i].start, expectedRanges[i].start) << i;
    EXPECT_EQ(ranges[i].size, expectedRanges[i].size) << i;
    EXPECT_EQ(owners[i], expectedOwners[i]) << i;
  }
  ASSERT_EQ(state.blocks.size(), 3u);
  EXPECT_EQ(state.blocks[0].firstRange, 0);
  EXPECT_EQ(state.blocks[0].rangeCount, 2);
  EXPECT_EQ(state.blocks[1].rangeCount, 1);
  EXPECT_EQ(state.blocks[2].firstRange, 3);
  EXPECT_EQ(state.blocks[2].rangeCount, 2);
  EXPECT_EQ(state.listCount, 4);
}
