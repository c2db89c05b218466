/*
 * Checks a job-based parallel sort by sorting the same data with std::sort and requiring the
 * identical sequence. Seeded entry lists go through one helper that schedules the sort and waits
 * on its fence, with or without a job queue. The comparator reads a shared weight table and breaks
 * ties by index, so only one result is right. A counter passed into the sort is held against the
 * sub-job budget for the list's size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/ParallelSort.h"

namespace {

/// A draw-list element whose order reads a shared context, as the forward orders do.
struct Entry {
  int32_t key;
  int32_t index;
};

// Keys must not be negative, because key % 4 indexes the table. With kWeights, keys 0 to 4 sort as
// 3, 1, 2, 0, 4: key 3 has weight 0, while 0 and 4 share weight 3 and fall back to the key. The
// final index comparison leaves no two entries equal, so an unstable sort still has a single
// correct output.
struct EntryLess {
  const int32_t* weights;
  bool operator()(const Entry& a, const Entry& b) const {
    const int32_t wa = weights[a.key % 4], wb = weights[b.key % 4];
    if (wa != wb) return wa < wb;
    if (a.key != b.key) return a.key < b.key;
    return a.index < b.index;
  }
};

const int32_t kWeights[4] = {3, 1, 2, 0};

enum Pattern { kRandom, kSorted, kReversed, kManyEqual, kPatternCount };

std::vector<Entry> MakeEntries(size_t n, Pattern pattern, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Entry> entries(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t key = 0;
    switch (pattern) {
      case kRandom: key = int32_t(random() % 100000); break;
      case kSorted: key = int32_t(i); break;
      case kReversed: key = int32_t(n - i); break;
      default: key = int32_t(random() % 3); break;
    }
    entries[i] = Entry{key, int32_t(i)};
  }
  // Ascending keys are not yet sorted under EntryLess, which compares weights first, so both
  // patterns are sorted here with the real order. Indices keep their positions from before this
  // step.
  if (pattern == kSorted || pattern == kReversed) {
    std::sort(entries.begin(), entries.end(), EntryLess{kWeights});
    if (pattern == kReversed) std::reverse(entries.begin(), entries.end());
  }
  return entries;
}

bool SameOrder(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Entry& x, const Entry& y) { return x.key == y.key && x.index == y.index; });
}

void SortAndWait(std::vector<Entry>& entries, JobQueue* queue, std::atomic<int32_t>* subJobs = nullptr) {
  JobCompletionToken fence;
  ScheduleParallelSort(entries.data(), entries.size(), EntryLess{kWeights}, fence, queue, subJobs);
  // The jobs work on the caller's array and the fence is a local, so the wait has to come before
  // returning. Without a queue nothing is waited for, and the list must already be sorted.
  if (queue) queue->WaitForJobCompletion(fence);
}

}  // namespace

// The budget steps up at 64, 128, 256 and 512 elements and stays at 4 from there on.
TEST(ParallelSort, SubJobBudgetFollowsTheElementCount) {
  const struct {
    size_t count;
    int32_t subJobs;
  } cases[] = {{0, 0},   {31, 0},  {63, 0},  {64, 1},  {100, 1},   {127, 1},
               {128, 2}, {256, 3}, {511, 3}, {512, 4}, {100000, 4}};
  for (const auto& c : cases) EXPECT_EQ(GetParallelSortMaxSubJobs(c.count), c.subJobs) << c.count;
}

TEST(ParallelSort, EqualsStdSortForEveryPatternAndSizeWithoutAQueue) {
  for (int p = 0; p < kPatternCount; ++p) {
    // Sizes 0 to 200 are covered one by one, then in steps of 37 up to 1976.
    for (size_t n = 0; n <= 2000; n += (n < 200 ? 1 : 37)) {
      std::vector<Entry> entries = MakeEntries(n, Pattern(p), uint32_t(n * 7 + p));
      std::vector<Entry> expected = entries;
      std::sort(expected.begin(), expected.end(), EntryLess{kWeights});
      SortAndWait(entries, nullptr);
      ASSERT_TRUE(SameOrder(entries, expected)) << "pattern " << p << " n " << n;
    }
  }
}

TEST(ParallelSort, EqualsStdSortOnZeroAndFourWorkersWithAtMostFourSubJobs) {
  // With zero workers there is no worker thread to pick up a job, so the sort completes only if
  // scheduling or waiting runs it.
  for (int workers : {0, 4}) {
    auto queue = std::make_unique<JobQueue>(workers);
    for (int p = 0; p < kPatternCount; ++p) {
      for (size_t n : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(63), size_t(64), size_t(65), size_t(66),
                       size_t(100), size_t(511), size_t(512), size_t(1000), size_t(2000), size_t(20000)}) {
        std::vector<Entry> entries = MakeEntries(n, Pattern(p), uint32_t(n + p));
        std::vector<Entry> expected = entries;
        std::sort(expected.begin(), expected.end(), EntryLess{kWeights});
        std::atomic<int32_t> subJobs{0};
        SortAndWait(entries, queue.get(), &subJobs);
        ASSERT_TRUE(SameOrder(entries, expected)) << "workers " << workers << " pattern " << p << " n " << n;
        EXPECT_LE(subJobs.load(), GetParallelSortMaxSubJobs(n)) << n;
        if (n < 64) {
          EXPECT_EQ(subJobs.load(), 0) << n;
        }
      }
    }
  }
}

TEST(ParallelSort, LargeRandomListsStartSubJobs) {
  auto queue = std::make_unique<JobQueue>(4);
  std::vector<Entry> entries = MakeEntries(100000, kRandom, 5);
  std::atomic<int32_t> subJobs{0};
  SortAndWait(entries, queue.get(), &subJobs);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), EntryLess{kWeights}));
  EXPECT_GE(subJobs.load(), 1);
  EXPECT_LE(subJobs.load(), 4);
}
