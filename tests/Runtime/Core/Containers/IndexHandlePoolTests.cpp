/*
 * Checks a pool that hands out 32-bit handles made of an 8-bit generation above a 24-bit slot
 * index. Releasing a slot puts it on a last-in, first-out free list, and taking it again raises
 * its generation, which makes older handles to that slot invalid. Slot 0 is reserved and never
 * handed out.
 */
#include "Runtime/Core/Containers/IndexHandlePool.h"

#include <gtest/gtest.h>

#include "tests/TestSupport/LogCapture.h"

TEST(IndexHandlePool, GenerationAdvancesOnEveryReuseAndWrapsAfter256) {
  IndexHandlePool pool(kMemDefault);
  uint32_t h = pool.Allocate();
  // Generation 1 in the top byte, slot 1 below it.
  EXPECT_EQ(h, 0x01000001u);
  pool.Release(h);
  h = pool.Allocate();
  EXPECT_EQ(h, 0x02000001u);
  // The slot has been allocated twice by now, so the loop continues from the 3rd allocation to the
  // 256th, where the 8-bit generation wraps to 0.
  for (int i = 3; i <= 256; ++i) {
    pool.Release(h);
    h = pool.Allocate();
  }
  EXPECT_EQ(h, 0x00000001u);  // the 256th allocation of slot 1
  EXPECT_TRUE(pool.IsValid(h));
  // Slot 1 is still in use, so a new slot is made, and its generation starts at 1 independently of
  // its neighbour.
  EXPECT_EQ(pool.Allocate(), 0x01000002u);
}

TEST(IndexHandlePool, OnlyLiveHandlesAreValid) {
  IndexHandlePool pool(kMemDefault);
  uint32_t a = pool.Allocate();
  uint32_t b = pool.Allocate();
  EXPECT_TRUE(pool.IsValid(a));
  EXPECT_TRUE(pool.IsValid(b));
  pool.Release(a);
  EXPECT_FALSE(pool.IsValid(a));
  EXPECT_FALSE(pool.IsValid(0));
  EXPECT_FALSE(pool.IsValid(0x00FFFFFF));
  // Indices the pool never made are answered, not read out of bounds.
  EXPECT_FALSE(pool.IsValid(0x01000003));
  EXPECT_FALSE(pool.IsValid(0x01ABCDEF));
  uint32_t c = pool.Allocate();
  // The generation is masked off, which shows that c reuses slot 1 from handle a.
  EXPECT_EQ(c & IndexHandlePool::kIndexMask, 1u);
  EXPECT_FALSE(pool.IsValid(a));  // same slot, older generation
  EXPECT_TRUE(pool.IsValid(c));
}

TEST(IndexHandlePool, ReleasedSlotsAreReusedLastFirst) {
  IndexHandlePool pool(kMemDefault);
  uint32_t h1 = pool.Allocate(), h2 = pool.Allocate(), h3 = pool.Allocate();
  pool.Release(h2);
  pool.Release(h1);
  // Slot 1 was released last and comes back first, then slot 2; with the free list empty, slot 4
  // is new.
  EXPECT_EQ(pool.AllocateIndex(), 1u);
  EXPECT_EQ(pool.AllocateIndex(), 2u);
  EXPECT_EQ(pool.AllocateIndex(), 4u);
  EXPECT_TRUE(pool.IsValid(h3));
}

TEST(IndexHandlePool, ReleaseAllInvalidatesEveryHandleAndReusesTheHighestIndexFirst) {
  IndexHandlePool pool(kMemDefault);
  uint32_t h[3] = {pool.Allocate(), pool.Allocate(), pool.Allocate()};
  pool.ReleaseAll();
  for (uint32_t handle : h) EXPECT_FALSE(pool.IsValid(handle));
  // Generations carry on across ReleaseAll: slots 3, 2 and 1 return with generation 2, while the
  // new slot 4 starts at 1.
  EXPECT_EQ(pool.Allocate(), 0x02000003u);
  EXPECT_EQ(pool.Allocate(), 0x02000002u);
  EXPECT_EQ(pool.Allocate(), 0x02000001u);
  EXPECT_EQ(pool.Allocate(), 0x01000004u);
}

TEST(IndexHandlePool, StaleAndUnknownReleasesLeaveTheFreeListIntact) {
  IndexHandlePool pool(kMemDefault);
  uint32_t a = pool.Allocate();
  pool.Release(a);
  LogCapture log;
  pool.Release(a);           // already released
  pool.Release(0x01000063);  // index the pool never made
  pool.ReleaseIndex(0);      // the reserved slot
  pool.ReleaseIndex(1);      // free slot
  // Each of the four bad releases is reported once. Had one been accepted, the free list could
  // hold slot 1 twice and give it to two owners.
  EXPECT_EQ(log.Lines().size(), 4u);
  // One free slot, so the next two handles must have different indices.
  uint32_t x = pool.Allocate();
  uint32_t y = pool.Allocate();
  EXPECT_NE(x & IndexHandlePool::kIndexMask, y & IndexHandlePool::kIndexMask);
  EXPECT_TRUE(pool.IsValid(x) && pool.IsValid(y));
}
