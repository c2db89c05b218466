#include "Runtime/Core/Memory/VeltoDefaultAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/AllocationRegistry.h"
#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"

namespace {

uint64_t HeaderWord(const void* p) {
  uint64_t header;
  std::memcpy(&header, static_cast<const char*>(p) - 8, 8);
  return header;
}

TEST(VeltoDefaultAllocator, HeaderHoldsTheSizeAndTheAlignmentGap) {
  VeltoDefaultAllocator allocator("test");
  for (size_t alignment : {16u, 32u, 64u, 4096u}) {
    SCOPED_TRACE(alignment);
    const unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(100, alignment));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    const uint64_t header = HeaderWord(p);
    EXPECT_EQ(header >> 1, 100u);
    EXPECT_EQ(allocator.GetPtrSize(p), 100u);
    uint32_t gap = 0;
    if (header & 1) std::memcpy(&gap, p - 12, 4);
    const uintptr_t system = reinterpret_cast<uintptr_t>(p) - 8 - gap;
    EXPECT_EQ(gap, (alignment - 1) & (0 - system - 8));
    const unsigned char* gapStart = p - 8 - gap;
    for (uint32_t i = 0; i + 4 < gap; ++i) ASSERT_EQ(gapStart[i], 0xAA);
    allocator.Deallocate(const_cast<unsigned char*>(p));
  }
}

TEST(VeltoDefaultAllocator, FreeingTheOnlyBlockReleasesEveryTableItKeptAlive) {
  VeltoDefaultAllocator allocator("test");
  void* p = allocator.Allocate(40, 16);
  EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 136u + 264u + 1032u + 1032u + 23u);
  EXPECT_EQ(allocator.GetAllocatedMemorySize(), 40u);
  EXPECT_EQ(allocator.GetReservedMemorySize(), 40u + 23u);
  EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);
  allocator.Deallocate(p);
  EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
  EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
  EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 40u);
}

TEST(VeltoDefaultAllocator, ContainsOnlyTheStartsOfItsOwnLiveBlocks) {
  VeltoDefaultAllocator allocator("test");
  VeltoDefaultAllocator other("other");
  char* p = static_cast<char*>(allocator.Allocate(256, 16));
  void* q = other.Allocate(16, 16);
  int local = 0;
  EXPECT_TRUE(allocator.Contains(p));
  EXPECT_FALSE(allocator.Contains(p + 16));
  EXPECT_FALSE(allocator.Contains(p + 8));
  EXPECT_FALSE(allocator.Contains(q));
  EXPECT_FALSE(allocator.Contains(&local));
  EXPECT_FALSE(allocator.Contains(nullptr));
  EXPECT_FALSE(allocator.TryDeallocate(q));
  allocator.Deallocate(p);
  EXPECT_FALSE(allocator.Contains(p));
  EXPECT_TRUE(other.TryDeallocate(q));
}

TEST(VeltoDefaultAllocator, ReallocationKeepsTheDataAndReestablishesTheAlignment) {
  VeltoDefaultAllocator allocator("test");
  unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(16, 64));
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i + 1);
  size_t size = 16;
  for (size_t next : {size_t{100}, size_t{5000}, size_t{300000}, size_t{2000000}, size_t{24}}) {
    p = static_cast<unsigned char*>(allocator.Reallocate(p, next, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(allocator.GetPtrSize(p), next);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(p[i], i + 1);
    size = next;
  }
  EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);
  EXPECT_EQ(allocator.GetAllocatedMemorySize(), size);
  allocator.Deallocate(p);
  EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
}

TEST(VeltoDefaultAllocator, BlocksStayFindableUnderConcurrentUse) {
  VeltoDefaultAllocator allocator("test");
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&allocator, t] {
      void* blocks[16] = {};
      for (int round = 0; round < 3000; ++round) {
        void*& slot = blocks[(round * 7 + t) % 16];
        const size_t size = 16 + (round * 37 + t * 101) % 2000;
        if (!slot) {
          slot = allocator.Allocate(size, 16);
        } else if (round % 3 == 0) {
          allocator.Deallocate(slot);
          slot = nullptr;
          continue;
        } else {
          slot = allocator.Reallocate(slot, size, 16);
        }
        ASSERT_TRUE(allocator.Contains(slot));
        ASSERT_EQ(allocator.GetPtrSize(slot), size);
      }
      for (void* p : blocks) {
        if (p) {
          ASSERT_TRUE(allocator.TryDeallocate(p));
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
  EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
}

// The registry never reads the addresses it records, so any address can stand in for a block.
const void* Address(uint64_t value) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(value)); }

TEST(AllocationRegistry, KeepsBlocksOfMoreRegionsThanItsBuiltInOnes) {
  AllocationRegistry registry;
  std::vector<const void*> blocks;
  for (uint64_t upper = 0; upper < 9; ++upper) {
    // The same low half in every region: regions must never alias.
    blocks.push_back(Address((upper * 0x11 + 0x5500) << 32 | 0x12345670));
    ASSERT_TRUE(registry.Register(blocks.back()));
  }
  blocks.push_back(Address(0x12345670));  // below 4 GB
  ASSERT_TRUE(registry.Register(blocks.back()));
  EXPECT_EQ(registry.GetRegionCount(), 10);
  for (const void* p : blocks) EXPECT_TRUE(registry.Contains(p));
  EXPECT_FALSE(registry.Contains(Address(0x7777ull << 32 | 0x12345670)));
  for (size_t i = 0; i < blocks.size(); ++i) {
    registry.Unregister(blocks[i]);
    EXPECT_FALSE(registry.Contains(blocks[i]));
    for (size_t j = i + 1; j < blocks.size(); ++j) ASSERT_TRUE(registry.Contains(blocks[j]));
  }
  EXPECT_EQ(registry.GetRegionCount(), 0);
  EXPECT_EQ(registry.GetTableBytes(), 0u);
}

TEST(AllocationRegistry, NeighbouringGranulesAreIndependent) {
  AllocationRegistry registry;
  const uint64_t base = 0x7f0012340000ull;
  for (uint64_t offset : {0x0ull, 0x10ull, 0x1f0ull, 0x200ull, 0x2000ull, 0x40000ull, 0x2000000ull})
    ASSERT_TRUE(registry.Register(Address(base + offset)));
  EXPECT_FALSE(registry.Contains(Address(base + 0x20)));
  EXPECT_FALSE(registry.Contains(Address(base + 0x8)));
  registry.Unregister(Address(base + 0x10));
  EXPECT_TRUE(registry.Contains(Address(base)));
  EXPECT_TRUE(registry.Contains(Address(base + 0x1f0)));
  EXPECT_FALSE(registry.Contains(Address(base + 0x10)));
  EXPECT_TRUE(registry.TryUnregister(Address(base + 0x2000000)));
  EXPECT_FALSE(registry.TryUnregister(Address(base + 0x2000000)));
}

TEST(AllocationRegistry, ReusedTablesStartEmptyAndAreCountedOnlyWhileHeld) {
  // Released tables are kept for the next table of their level: one reused for another address
  // range must answer for nothing it recorded before, and the held bytes follow the live tables.
  AllocationRegistry registry;
  const uint64_t first = 0x7f0012340000ull, other = 0x7f0054320000ull;
  const size_t fullPath = AllocationRegistry::kLevel1Bytes + AllocationRegistry::kLevel2Bytes +
                          AllocationRegistry::kLevel3Bytes + AllocationRegistry::kLeafBytes;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(registry.Register(Address(first + 0x30)));
    ASSERT_TRUE(registry.Register(Address(first + 0x1c0)));
    EXPECT_EQ(registry.GetTableBytes(), fullPath);
    registry.Unregister(Address(first + 0x30));
    registry.Unregister(Address(first + 0x1c0));
    EXPECT_EQ(registry.GetTableBytes(), 0u);
    ASSERT_TRUE(registry.Register(Address(other)));
    EXPECT_EQ(registry.GetTableBytes(), fullPath);
    for (uint64_t offset : {0x30ull, 0x1c0ull}) {
      EXPECT_FALSE(registry.Contains(Address(other + offset))) << round;
      EXPECT_FALSE(registry.Contains(Address(first + offset))) << round;
    }
    EXPECT_FALSE(registry.TryUnregister(Address(other + 0x30)));
    registry.Unregister(Address(other));
    EXPECT_EQ(registry.GetTableBytes(), 0u);
    EXPECT_EQ(registry.GetRegionCount(), 0);
  }
}

}  // namespace
