#include "Runtime/Core/Memory/MemoryPool.h"

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "tests/TestSupport/LogCapture.h"

TEST(MemoryPool, GeometryFollowsBlockAndAllocationSize) {
  struct Case {
    int blockSize;
    int allocationSize;
    int block;
    int page;
    int perPage;
  };
  for (Case c : {Case{5, 100, 8, 4096, 512}, Case{24, 4096, 24, 4096, 170}, Case{264, 4097, 264, 8192, 31},
                 Case{1904, 32768, 1904, 32768, 17},
                 // a page smaller than one block is raised to hold one
                 Case{5000, 100, 5000, 8192, 1}}) {
    MemoryPool pool(false, "Test", c.blockSize, c.allocationSize, kMemPoolAlloc, 16);
    EXPECT_EQ(pool.GetBlockSize(), c.block) << c.blockSize;
    EXPECT_EQ(pool.GetPageSize(), c.page) << c.blockSize;
    EXPECT_EQ(pool.GetBlocksPerPage(), c.perPage) << c.blockSize;
    EXPECT_NE(pool.AllocateBlock(), nullptr);
  }
}

TEST(MemoryPool, BlocksComeInAddressOrderAndANewPageStartsAfterTheLast) {
  MemoryPool pool(false, "Test", 5, 100, kMemPoolAlloc, 16);
  EXPECT_EQ(pool.GetPageCount(), 0u);
  char* first = static_cast<char*>(pool.Allocate(5));
  for (int k = 1; k < 512; ++k) ASSERT_EQ(pool.Allocate(8), first + 8 * k);
  EXPECT_EQ(pool.GetPageCount(), 1u);
  char* next = static_cast<char*>(pool.AllocateBlock());
  EXPECT_EQ(pool.GetPageCount(), 2u);
  EXPECT_TRUE(next < first || next >= first + 4096);
  EXPECT_EQ(pool.AllocateBlock(), next + 8);
}

TEST(MemoryPool, FreedBlocksAreHandedOutAgainLastFirst) {
  MemoryPool pool(false, "Test", 24, 4096, kMemPoolAlloc, 16);
  void* a = pool.AllocateBlock();
  void* b = pool.AllocateBlock();
  pool.Deallocate(a);
  pool.Deallocate(b);
  pool.Deallocate(nullptr);
  EXPECT_EQ(pool.AllocateBlock(), b);
  EXPECT_EQ(pool.AllocateBlock(), a);
  EXPECT_EQ(pool.GetPageCount(), 1u);

  pool.DeallocateAll();
  EXPECT_EQ(pool.GetPageCount(), 0u);
  std::set<void*> distinct;
  for (int i = 0; i < 200; ++i) distinct.insert(pool.AllocateBlock());
  EXPECT_EQ(distinct.size(), 200u);
  EXPECT_EQ(pool.GetPageCount(), 2u);
}

TEST(MemoryPool, FailuresLogAndReturnNull) {
  MemoryPool pool(false, "Test", 5, 100, kMemPoolAlloc, 16);
  LogCapture log;
  EXPECT_EQ(pool.Allocate(9), nullptr);
  EXPECT_TRUE(log.Contains("requested larger amount than block size! requested: 9, blocksize: 8"));
  EXPECT_EQ(pool.GetPageCount(), 0u);

  log.Clear();
  pool.SetAllowPageGrowth(false);
  EXPECT_EQ(pool.AllocateBlock(), nullptr);
  EXPECT_TRUE(log.Contains("out of memory!"));
}

TEST(MemoryPool, RegisteredPoolsAreDestroyedAtShutdown) {
  // The shutdown callbacks at the end of the test program free the pool and its pages;
  // the leak checker of sanitizer builds reports it otherwise.
  MemoryPool* pool = NewWithLabel<MemoryPool>(kMemPoolAlloc, false, "Registered", 64, 4096, kMemPoolAlloc, 16);
  ASSERT_NE(pool->AllocateBlock(), nullptr);
  RegisterMemoryPool(pool);
}
