#pragma once
// Splitting work over jobs: how many jobs a number of items deserves, equal blocks of
// items per job, and spreading consecutive lists of items over blocks of fixed capacity.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

/// One block of items: [startIndex, startIndex + rangeSize), and the number of blocks.
struct BlockRange {
  int64_t startIndex;
  int64_t rangeSize;
  int64_t rangesTotal;
};

/// 1 without workers; otherwise min(2 x workers + 2, ceil(items / minimumPerJob)), at most 16
/// (a minimum of 0 gives 0).
int ComputeJobCount(int items, int minimumPerJob, int workerCount);
/// The same with the global queue's worker count.
int ComputeJobCount(int items, int minimumPerJob);
/// Blocks of ceil(items / jobCount) items, the last taking the rest; `ranges` holds at least
/// jobCount records. Returns the number of blocks (0 for no items).
int SplitWorkIntoBlocks(BlockRange* ranges, int items, int jobCount);
/// ComputeJobCount followed by SplitWorkIntoBlocks.
int PrepareBlockRanges(BlockRange* ranges, int items, int minimumPerJob);

struct ItemBlock {
  int firstRange;
  int rangeCount;
};
struct ItemRange {
  int start;  // within its list
  int size;
};

/// State of AssignItemsToBlocks across calls.
struct BlockAssignState {
  explicit BlockAssignState(int blockCapacity) : capacity(blockCapacity) {}
  int currentBlock = -1;
  int placedInBlock = -1;  // -1 reads as full: the first range opens a block
  int listCount = 0;
  int capacity;
  dynamic_array<ItemBlock> blocks;
};

/// Spreads one list of `items` items over the blocks: while items remain, opens the next
/// block when the current one is full, and appends a range (min(room left, items left))
/// together with the list's number in `owners`. Returns the first range added; the number
/// of ranges added goes to rangesAdded.
int AssignItemsToBlocks(BlockAssignState& state, int items, dynamic_array<ItemRange>& ranges,
                        dynamic_array<int>& owners, int* rangesAdded = nullptr);
