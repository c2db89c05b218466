/*
 * Pins the observable behaviour of a hash map from instance id to object pointer: hash values,
 * erasing by tombstone, growing, shrinking, and reads that run beside a writer. Two counts matter
 * throughout: Size is the live entries, while ElementCount also includes tombstones not yet
 * reclaimed. Resizing happens during Insert or Reserve and not during Erase, so several tests
 * erase first and check the bucket count after a later insertion. The last test writes under a
 * mutex on a second thread while the main thread reads without it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Runtime/Objects/InstanceIDMap.h"

namespace {

// The map never dereferences its values, so tests store recognisable fake pointers.
Object* Fake(int32_t id) { return reinterpret_cast<Object*>(uintptr_t(uint32_t(id)) * 16 + 16); }

}  // namespace

TEST(InstanceIDMap, HashIsJenkinsIntegerHash) {
  struct Case {
    int32_t id;
    uint32_t hash;
  } cases[] = {{0, 0x6b4ed927u}, {2, 0xe267b84cu}, {-12, 0x8a5e3b9bu}, {10000, 0xf4d2674du}, {0x7fffffff, 0xeb5744b1u}};
  for (const Case& c : cases) EXPECT_EQ(HashInstanceID(c.id), c.hash) << c.id;
}

TEST(InstanceIDMap, InsertKeepsTheFirstAndErasesByTombstone) {
  InstanceIDMap map(131072);
  EXPECT_EQ(map.BucketCount(), 131072u);
  EXPECT_TRUE(map.Insert(2, Fake(2)));
  EXPECT_FALSE(map.Insert(2, Fake(4))) << "a second registration does not replace the first";
  EXPECT_EQ(map.Find(2), Fake(2));
  // The two marker keys describe the state of a bucket, so they cannot double as ids and Insert
  // refuses both.
  EXPECT_FALSE(map.Insert(InstanceIDMap::kEmptyKey, Fake(1)));
  EXPECT_FALSE(map.Insert(InstanceIDMap::kDeletedKey, Fake(1)));
  EXPECT_EQ(map.Find(-1), nullptr);

  EXPECT_TRUE(map.Erase(2));
  EXPECT_FALSE(map.Erase(2));
  EXPECT_EQ(map.Find(2), nullptr);
  EXPECT_EQ(map.DeletedCount(), 1u);
  // No live entry is left, yet the tombstone still counts: 0 live + 1 deleted = 1 element.
  EXPECT_EQ(map.ElementCount(), 1u);

  EXPECT_TRUE(map.Insert(2, Fake(2)));
  EXPECT_EQ(map.Find(2), Fake(2));
}

TEST(InstanceIDMap, ReinsertReusesTheErasedBucket) {
  InstanceIDMap map(32);
  for (int32_t id = 2; id <= 20; id += 2) map.Insert(id, Fake(id));
  map.Erase(8);
  EXPECT_EQ(map.DeletedCount(), 1u);
  EXPECT_EQ(map.ElementCount(), 10u);
  // 9 live of 32: above a fifth, so no shrink; the tombstone is taken back.
  EXPECT_TRUE(map.Insert(8, Fake(8)));
  EXPECT_EQ(map.DeletedCount(), 0u);
  EXPECT_EQ(map.ElementCount(), 10u);
  EXPECT_EQ(map.BucketCount(), 32u);
  for (int32_t id = 2; id <= 20; id += 2) EXPECT_EQ(map.Find(id), Fake(id));
}

TEST(InstanceIDMap, ShrinksOnTheInsertionAfterMassErase) {
  InstanceIDMap map(131072);
  for (int32_t id = 1; id <= 100; ++id) map.Insert(id, Fake(id));
  for (int32_t id = 1; id <= 100; ++id) map.Erase(id);
  EXPECT_EQ(map.BucketCount(), 131072u) << "erasing never resizes";
  EXPECT_TRUE(map.Insert(500, Fake(500)));
  // The hundred inserts left 131072 buckets in place although the table was nearly empty, so low
  // occupancy alone does not shrink it. The insertion after the erasures does, and the rebuild
  // leaves the tombstones behind.
  EXPECT_EQ(map.BucketCount(), 32u);
  EXPECT_EQ(map.DeletedCount(), 0u);
  EXPECT_EQ(map.Size(), 1u);
  EXPECT_EQ(map.Find(500), Fake(500));
  EXPECT_EQ(map.Find(50), nullptr);
}

TEST(InstanceIDMap, GrowsPastHalfFull) {
  InstanceIDMap map(32);
  for (int32_t id = 0; id < 16; ++id) map.Insert(id * 2, Fake(id));
  EXPECT_EQ(map.BucketCount(), 32u) << "16 of 32 is the enlarge threshold itself";
  // The 17th entry passes half of 32, so the array doubles. The key is negative and cannot repeat
  // one of the keys 0 to 30.
  map.Insert(-100, Fake(-100));
  EXPECT_EQ(map.BucketCount(), 64u);
  for (int32_t id = 17; id < 5000; ++id) map.Insert(id * 2, Fake(id));
  // 5000 entries are stored now: 16, then -100, then 4983 more. Half of 8192 is 4096, too few, so
  // the table has to reach 16384.
  EXPECT_EQ(map.BucketCount(), 16384u);
  for (int32_t id = 17; id < 5000; ++id) ASSERT_EQ(map.Find(id * 2), Fake(id));

  // Tombstones count towards the threshold, but the rebuild drops them.
  InstanceIDMap churn(32);
  for (int32_t id = 0; id < 16; ++id) churn.Insert(id, Fake(id));
  for (int32_t id = 0; id < 12; ++id) churn.Erase(id);
  // The table enters this loop with 4 live entries and 12 tombstones, 16 used buckets in total.
  // Four new ids on top of the 4 survivors give the 8 expected below.
  for (int32_t id = 100; id < 104; ++id) churn.Insert(id, Fake(id));
  EXPECT_EQ(churn.DeletedCount(), 0u);
  EXPECT_EQ(churn.Size(), 8u);
  for (int32_t id = 12; id < 16; ++id) EXPECT_EQ(churn.Find(id), Fake(id));
}

TEST(InstanceIDMap, ReserveGrowsOnceForAWholeBatch) {
  InstanceIDMap map(32);
  map.Insert(7, Fake(7));
  map.Reserve(5000);
  EXPECT_EQ(map.BucketCount(), 16384u) << "5001 entries stay below half of the buckets";
  for (int32_t id = 100; id < 5100; ++id) ASSERT_TRUE(map.Insert(id, Fake(id)));
  EXPECT_EQ(map.BucketCount(), 16384u) << "the batch itself grew nothing";
  EXPECT_EQ(map.Size(), 5001u);
  EXPECT_EQ(map.Find(7), Fake(7));
  for (int32_t id = 100; id < 5100; ++id) ASSERT_EQ(map.Find(id), Fake(id));
  // 5001 stored plus 10 more is 5011, still under the 8192 that 16384 buckets take before growing.
  map.Reserve(10);
  EXPECT_EQ(map.BucketCount(), 16384u) << "room already there";
}

TEST(InstanceIDMap, MainThreadReadsStaySafeWhileAnotherThreadRebuilds) {
  InstanceIDMap map(32);
  // Serialises Insert and Erase between threads. The main thread's Find calls deliberately do not
  // take it.
  std::mutex writerLock;
  constexpr int32_t kStable = 64;
  for (int32_t id = 1; id <= kStable; ++id) map.Insert(id * 2, Fake(id * 2));

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int32_t id = 1000; id < 41000; ++id) {
      std::lock_guard<std::mutex> lock(writerLock);
      map.Insert(id * 2, Fake(id * 2));
      // Erases the entry added one step earlier, so tombstones build up during growth. Key 6000
      // survives for the final check because 3001 is not a multiple of 3.
      if (id % 3 == 0) map.Erase((id - 1) * 2);
    }
    done.store(true);
  });
  // Every id inserted before the writer started must be found on every pass, while the
  // writer grows the table several times from its own thread.
  int32_t missing = 0;
  while (!done.load()) {
    for (int32_t id = 1; id <= kStable; ++id) missing += map.Find(id * 2) != Fake(id * 2);
  }
  writer.join();
  EXPECT_EQ(missing, 0);
  EXPECT_GT(map.RetiredTableCount(), 0u) << "arrays replaced off the main thread wait for it";
  {
    std::lock_guard<std::mutex> lock(writerLock);
    map.Insert(7, Fake(7));
  }
  EXPECT_EQ(map.RetiredTableCount(), 0u) << "the main thread's next write frees them";
  EXPECT_EQ(map.Find(3000 * 2), Fake(3000 * 2));
}
