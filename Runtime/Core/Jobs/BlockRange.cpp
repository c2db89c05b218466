/*
 * Does the arithmetic for dividing items among jobs. PrepareBlockRanges feeds the job count from
 * ComputeJobCount into SplitWorkIntoBlocks. AssignItemsToBlocks works separately and resumes from
 * its state, so a new list first fills the block the previous one left partly used.
 */
#include "Runtime/Core/Jobs/BlockRange.h"

#include <algorithm>

#include "Runtime/Core/Jobs/JobQueue.h"

namespace {
constexpr int kMaxJobCount = 16;
}

int ComputeJobCount(int items, int minimumPerJob, int workerCount) {
  if (workerCount <= 0) return 1;
  if (minimumPerJob <= 0) return 0;
  int wanted = (std::max(items, 0) + minimumPerJob - 1) / minimumPerJob;
  // For 100 items, at least 8 per job and 3 workers: min(8, 13) gives 8 jobs.
  return std::min(std::min(2 * workerCount + 2, wanted), kMaxJobCount);
}

int ComputeJobCount(int items, int minimumPerJob) { return ComputeJobCount(items, minimumPerJob, GetJobWorkerCount()); }

int SplitWorkIntoBlocks(BlockRange* ranges, int items, int jobCount) {
  if (items <= 0) return 0;
  jobCount = std::max(jobCount, 1);  // every item still gets a block
  int per = (items + jobCount - 1) / jobCount;
  // Rounding up can leave fewer blocks than jobs: 9 items over 6 jobs give blocks of 2, 2, 2, 2
  // and 1.
  int blocks = (items + per - 1) / per;
  for (int i = 0; i < blocks; ++i) {
    ranges[i].startIndex = int64_t(i) * per;
    ranges[i].rangeSize = i + 1 < blocks ? per : items - int64_t(i) * per;
    ranges[i].rangesTotal = blocks;
  }
  return blocks;
}

int PrepareBlockRanges(BlockRange* ranges, int items, int minimumPerJob) {
  return SplitWorkIntoBlocks(ranges, items, ComputeJobCount(items, minimumPerJob));
}

int AssignItemsToBlocks(BlockAssignState& state, int items, dynamic_array<ItemRange>& ranges,
                        dynamic_array<int>& owners, int* rangesAdded) {
  int firstRange = int(ranges.size());
  int start = 0;
  while (items > 0 && state.capacity > 0) {
    if (state.placedInBlock < 0 || state.placedInBlock >= state.capacity) {
      state.blocks.push_back(ItemBlock{int(ranges.size()), 0});
      ++state.currentBlock;
      state.placedInBlock = 0;
    }
    // With capacity 4, lists of 6 and 3 items become ranges of 4 and 2, then 2 and 1, over three
    // blocks.
    int size = std::min(state.capacity - state.placedInBlock, items);
    ranges.push_back(ItemRange{start, size});
    owners.push_back(state.listCount);
    state.blocks[state.currentBlock].rangeCount += 1;
    state.placedInBlock += size;
    start += size;
    items -= size;
  }
  // Empty lists count too, so owner numbers follow call order.
  ++state.listCount;
  if (rangesAdded) *rangesAdded = int(ranges.size()) - firstRange;
  return firstRange;
}
