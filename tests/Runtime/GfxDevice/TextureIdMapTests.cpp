/*
 * Exercises an open-addressing hash table from texture ids to pointers, first as single objects
 * and then as the one process-wide map used from two threads. The single-map cases call Create
 * before anything else and follow the bucket, live and deleted counts through insertions, erasures
 * and rebuilds, with End() as the answer for an absent id. The last case goes through free
 * functions that need CreateTextureIdMap first and refuse an update once DestroyTextureIdMap has
 * run.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Sixteen entries fill half of 32 buckets, so the 17th doubles the table, and each id must still
// lead to its old pointer afterwards.
TEST(TextureIdMap, NewMapHas32BucketsAndGrowsOnThe17thInsertion) {
  TextureIdMap map;
  map.Create(0);
  EXPECT_EQ(map.BucketCount(), 32u);
  int values[17];
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(map.Insert(100 + i, &values[i]).inserted);
  EXPECT_EQ(map.BucketCount(), 32u);
  EXPECT_TRUE(map.Insert(116, &values[16]).inserted);
  EXPECT_EQ(map.BucketCount(), 64u);
  for (int i = 0; i < 17; ++i) {
    TextureIdMap::Position p = map.Find(100 + i);
    ASSERT_NE(p, map.End());
    EXPECT_EQ(map.At(p).value, &values[i]);
  }
  TextureIdMap sized;
  sized.Create(100);
  EXPECT_EQ(sized.BucketCount(), 128u);
}

TEST(TextureIdMap, InsertOfAnExistingIdKeepsItsValue) {
  TextureIdMap map;
  map.Create(0);
  int a, b;
  map.Insert(7, &a);
  TextureIdMap::InsertResult again = map.Insert(7, &b);
  EXPECT_FALSE(again.inserted);
  EXPECT_EQ(map.At(again.position).value, &a);
  EXPECT_EQ(map.Insert(TextureIdMap::kEmptyKey, &a).position, map.End());
  EXPECT_EQ(map.Insert(TextureIdMap::kDeletedKey, &a).position, map.End());
}

TEST(TextureIdMap, EraseThenInsertReusesTheDeletedBucket) {
  TextureIdMap map;
  map.Create(0);
  int a;
  map.Insert(5, &a);
  TextureIdMap::Position before = map.Find(5);
  map.Erase(5);
  EXPECT_EQ(map.Find(5), map.End());
  EXPECT_EQ(map.DeletedCount(), 1u);
  map.Erase(5);  // absent: nothing changes
  EXPECT_EQ(map.DeletedCount(), 1u);
  TextureIdMap::InsertResult r = map.Insert(5, &a);
  EXPECT_TRUE(r.inserted);
  // The returning id turns its deleted bucket live again, so the deleted count drops from 1 to 0.
  EXPECT_EQ(r.position, before);
  EXPECT_EQ(map.DeletedCount(), 0u);
  EXPECT_EQ(map.ElementCount(), 1u);
  EXPECT_EQ(map.BucketCount(), 32u);
}

TEST(TextureIdMap, LookupProbesPastDeletedBuckets) {
  TextureIdMap map;
  map.Create(0);
  // Find ids that share a home bucket, so the second sits further along the probe chain.
  uint32_t home = JenkinsHash32(1000) & 31u;
  // The mask 31 fits a table of 32 buckets and must follow the initial size if that changes.
  int32_t sameHome = -1;
  for (int32_t id = 1001; id < 100000 && sameHome < 0; ++id)
    if ((JenkinsHash32(uint32_t(id)) & 31u) == home) sameHome = id;
  ASSERT_GE(sameHome, 0);
  int a, b;
  map.Insert(1000, &a);
  map.Insert(sameHome, &b);
  // Leaves a deleted mark at the start of the shared chain; a lookup that took it for an empty
  // bucket would miss sameHome.
  map.Erase(1000);
  TextureIdMap::Position p = map.Find(sameHome);
  ASSERT_NE(p, map.End());
  EXPECT_EQ(map.At(p).value, &b);
}

TEST(TextureIdMap, ErasingEverythingShrinksBackTowardThirtyTwoBuckets) {
  TextureIdMap map;
  map.Create(0);
  int v;
  for (int i = 0; i < 200; ++i) map.Insert(i + 11, &v);
  // Doubling at insertions 17, 33, 65 and 129 gives 64, 128, 256 and 512 buckets.
  EXPECT_EQ(map.BucketCount(), 512u);
  for (int i = 0; i < 200; ++i) map.Erase(i + 11);
  EXPECT_EQ(map.Size(), 0u);
  map.Insert(5000, &v);
  EXPECT_EQ(map.BucketCount(), 32u);
  EXPECT_EQ(map.Size(), 1u);
  EXPECT_EQ(map.DeletedCount(), 0u);
  EXPECT_NE(map.Find(5000), map.End());
}

TEST(TextureIdMap, IterationVisitsEveryLiveEntryOnce) {
  TextureIdMap map;
  map.Create(0);
  int v;
  for (int id = 11; id < 31; ++id) map.Insert(id, &v);
  map.Erase(15);
  map.Erase(20);
  std::vector<int32_t> seen;
  // Iterate returns the first live position from its argument on, so p + 1 is needed to get past
  // the current entry.
  for (TextureIdMap::Position p = map.Begin(); p != map.End(); p = map.Iterate(p + 1)) seen.push_back(map.At(p).key);
  EXPECT_EQ(seen.size(), 18u);
  for (int32_t id : seen) EXPECT_TRUE(id != 15 && id != 20);
}

TEST(TextureIdMap, ProcessMapStaysWholeWhileThreadsReadDuringRebuilds) {
  CreateTextureIdMap();
  static int values[4096];
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (int id = 11; id < 11 + 64; ++id) {
        void* v = TextureIdMapQuery(TextureID(id));
        // Null is accepted, since the id may not be inserted yet; a foreign pointer is not.
        if (v && v != &values[id]) wrong.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    for (int id = 11; id < 2048; ++id) TextureIdMapUpdate(TextureID(id), &values[id]);
    // Ids 11 to 74 stay and make up the final 64 entries; the other 1973 come and go each round.
    for (int id = 11 + 64; id < 2048; ++id) TextureIdMapRemove(TextureID(id));
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(TextureIdMapSize(), 64u);
  DestroyTextureIdMap();
  EXPECT_FALSE(TextureIdMapUpdate(TextureID(11), &values[11]));
}
