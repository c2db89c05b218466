#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

constexpr int kBlockSize = 262144;
constexpr int kMaxBlocks = 64;

TEST(ThreadsafeLinearAllocator, RequestsWhoseNeedReachesTheBlockSizeOverflow) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  BaseAllocator* tempOverflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
  const int overflowBlocks = tempOverflow->GetNumberOfAllocations();
  // need = size + alignment + 15
  void* fits = job.Allocate(kBlockSize - 16 - 16, 16);
  void* overflows = job.Allocate(kBlockSize - 16 - 15, 16);
  EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(fits), 0);
  EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(overflows), -1);
  EXPECT_EQ(tempOverflow->GetNumberOfAllocations(), overflowBlocks + 1);
  EXPECT_TRUE(job.Contains(fits));
  EXPECT_TRUE(job.Contains(overflows));
  EXPECT_EQ(job.GetPtrSize(overflows), static_cast<size_t>(kBlockSize - 31));
  EXPECT_EQ(job.GetNumberOfAllocations(), 2);
  job.Deallocate(overflows);
  job.Deallocate(fits);
  EXPECT_EQ(job.GetNumberOfAllocations(), 0);
  EXPECT_EQ(tempOverflow->GetNumberOfAllocations(), overflowBlocks);
  EXPECT_FALSE(job.Contains(overflows));
}

TEST(ThreadsafeLinearAllocator, BlocksAreAlignedAndHeaderedAsRequested) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  for (size_t alignment : {16u, 64u, 4096u}) {
    void* p = job.Allocate(40, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    uint64_t tagWord;
    std::memcpy(&tagWord, static_cast<char*>(p) - 8, 8);
    EXPECT_EQ((tagWord >> 32) & 0xFFFFFFF, ThreadsafeLinearAllocator::kLiveTag);
    EXPECT_EQ(job.GetPtrSize(p), 40u);
    job.Deallocate(p);
    std::memcpy(&tagWord, static_cast<char*>(p) - 8, 8);
    EXPECT_EQ((tagWord >> 32) & 0xFFFFFFF, ThreadsafeLinearAllocator::kFreedTag);
  }
}

TEST(ThreadsafeLinearAllocator, BusyBlocksOverflowUntilOneDrainsAndTheFirstToDrainBecomesCurrent) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  std::vector<void*> blocks;
  for (int i = 0; i < kMaxBlocks; ++i) {
    blocks.push_back(job.Allocate(200000, 16));  // two never share a block
    ASSERT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(blocks.back()), i);
  }
  EXPECT_EQ(job.GetReservedMemorySize(), static_cast<size_t>(kBlockSize) * kMaxBlocks);
  void* overflow = job.Allocate(200000, 16);
  EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(overflow), -1);
  EXPECT_EQ(job.GetCurrentBlock(), -1);
  void* small = job.Allocate(16, 16);
  EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(small), -1) << "even small ones";

  job.Deallocate(blocks[10]);
  EXPECT_EQ(job.GetCurrentBlock(), 10);
  job.Deallocate(blocks[20]);
  EXPECT_EQ(job.GetCurrentBlock(), 10);
  void* reused = job.Allocate(1000, 16);
  EXPECT_EQ(ThreadsafeLinearAllocator::BlockIndexOf(reused), 10);
  EXPECT_EQ(reused, blocks[10]) << "the drained block starts over";
  EXPECT_EQ(job.GetBlockCount(), kMaxBlocks);
  for (void* p : {overflow, small, reused}) job.Deallocate(p);
  for (int i = 0; i < kMaxBlocks; ++i)
    if (i != 10 && i != 20) job.Deallocate(blocks[i]);
  EXPECT_EQ(job.GetNumberOfAllocations(), 0);
}

TEST(ThreadsafeLinearAllocator, ReallocationKeepsSmallerRequestsInPlace) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  char* p = static_cast<char*>(job.Allocate(100, 16));
  std::memset(p, 'j', 100);
  EXPECT_EQ(job.Reallocate(p, 50, 16), p);
  EXPECT_EQ(job.GetPtrSize(p), 100u) << "the header keeps the old size";
  char* q = static_cast<char*>(job.Reallocate(p, 300, 16));
  EXPECT_NE(q, p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 'j');
  EXPECT_EQ(job.GetNumberOfAllocations(), 1);
  job.Deallocate(q);
}

TEST(ThreadsafeLinearAllocator, FreeingTwiceIsDetectedAndIgnored) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  void* p = job.Allocate(64, 16);
  void* keep = job.Allocate(64, 16);
  job.Deallocate(p);
  LogCapture capture;
  job.Deallocate(p);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_TRUE(StartsWith(capture.Lines()[0],
                         "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!\n"));
  EXPECT_EQ(job.GetNumberOfAllocations(), 1);
  job.Deallocate(keep);
}

TEST(ThreadsafeLinearAllocator, FinalFrameMaintenanceReportsLiveAllocationsOnce) {
  ThreadsafeLinearAllocator job(kBlockSize, kMaxBlocks, "test");
  std::vector<void*> live;
  for (int i = 0; i < 3; ++i) live.push_back(job.Allocate(150000, 16));  // in three blocks
  LogCapture capture;
  job.FrameMaintenance(false);
  EXPECT_TRUE(capture.Lines().empty());
  job.FrameMaintenance(true);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_TRUE(StartsWith(capture.Lines()[0],
                         "There are remaining Allocations on the JobTempAlloc. This is a leak, "
                         "and will impact performance\n"));
  for (void* p : live) job.Deallocate(p);
  capture.Clear();
  job.FrameMaintenance(true);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(ThreadsafeLinearAllocator, ConcurrentAllocationsNeverOverlap) {
  // Small blocks so that switching, recycling and overflow all happen often.
  ThreadsafeLinearAllocator job(16384, 4, "test");
  constexpr int kThreads = 6;
  constexpr int kRounds = 4000;
  constexpr int kKeep = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&job, t] {
      struct Live {
        unsigned char* p;
        size_t size;
        unsigned char mark;
      } live[kKeep] = {};
      uint32_t random = 2463534242u + t;
      for (int round = 0; round < kRounds; ++round) {
        Live& slot = live[round % kKeep];
        if (slot.p) {
          for (size_t i = 0; i < slot.size; ++i) ASSERT_EQ(slot.p[i], slot.mark);
          job.Deallocate(slot.p);
        }
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        slot.size = 16 + random % 3000;
        slot.mark = static_cast<unsigned char>(t * 31 + round);
        slot.p = static_cast<unsigned char*>(job.Allocate(slot.size, 16));
        std::memset(slot.p, slot.mark, slot.size);
      }
      for (Live& slot : live) job.Deallocate(slot.p);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(job.GetNumberOfAllocations(), 0);
}

}  // namespace
