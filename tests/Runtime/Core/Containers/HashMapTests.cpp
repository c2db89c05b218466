/*
 * Pins the bucket layout, probing, resizing and tombstone rules of an open-addressing hash map
 * that marks empty and erased buckets with two reserved key values. Most tests use an identity
 * hash, so the bucket of a key can be worked out by hand and iteration order reveals the probe
 * order. The empty key is set before the first insertion and the deleted key before the first
 * erasure. The final test runs random operations against std::map to cover combinations the small
 * cases miss.
 */
#include "Runtime/Core/Containers/HashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/TestSupport/LogCapture.h"

namespace {

// Identity hash: keys equal modulo the bucket count collide, which pins the probe order.
struct IdentityHash {
  // Going through uint32_t avoids sign extension: -2 hashes to 0xFFFFFFFE, which is bucket 30 of
  // 32.
  size_t operator()(int32_t k) const { return static_cast<size_t>(static_cast<uint32_t>(k)); }
};
using IntMap = hash_map<int32_t, int32_t, IdentityHash>;

// Reserves -1 as the empty key and -2 as the deleted key, so tests must not use either as an
// ordinary key. Passing false leaves out the deleted key, for a map that never erases.
IntMap MakeMap(bool withDeleted = true) {
  IntMap map;
  map.set_empty_key(-1);
  if (withDeleted) map.set_deleted_key(-2);
  return map;
}

std::vector<int32_t> KeysInBucketOrder(const IntMap& map) {
  std::vector<int32_t> keys;
  // Iteration walks the buckets from first to last, so the result exposes where colliding keys
  // landed relative to each other.
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// The collision cache's shape: 64-bit keys that are hashes already, whose upper half is
// used directly, and 24-byte values.
struct UpperHalfHash {
  size_t operator()(uint64_t k) const { return static_cast<size_t>(k >> 32); }
};
struct CollisionEntry {
  unsigned char payload[16];
  int32_t a;
  int32_t b;
};
// An 8-byte key, 16 bytes of payload and two 4-byte integers make 32, which leaves no room for a
// stored hash or a state flag per bucket.
static_assert(sizeof(hash_map<uint64_t, CollisionEntry, UpperHalfHash>::value_type) == 32, "32-byte buckets");
// A 4-byte key, 4 bytes of padding and an 8-byte pointer.
static_assert(sizeof(hash_map<int32_t, void*>::value_type) == 16, "16-byte buckets");

}  // namespace

TEST(HashMap, FreshMapFindsAndIteratesNothing) {
  IntMap map;
  EXPECT_EQ(map.bucket_count(), 32u);
  // Lookup and iteration must work even before an empty key has been chosen.
  EXPECT_EQ(map.find(5), map.end());
  EXPECT_EQ(map.begin(), map.end());
  map.set_empty_key(-1);
  EXPECT_EQ(map.bucket_count(), 32u);
  EXPECT_EQ(map.find(5), map.end());
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_TRUE(map.empty());
}

TEST(HashMap, GrowsWhenMoreThanHalfFull) {
  IntMap map = MakeMap(false);
  struct Step {
    int inserted;
    size_t buckets;
  };
  int next = 0;
  // The counts are running totals. Exactly half full is still allowed: 16 entries stay in 32
  // buckets and the 17th doubles them, 32 stay in 64 and the 33rd doubles again. The 65th entry
  // takes 128 buckets to 256.
  for (Step s : {Step{16, 32}, Step{17, 64}, Step{32, 64}, Step{33, 128}, Step{65, 256}}) {
    for (; next < s.inserted; ++next) EXPECT_TRUE(map.insert(next * 7, next).second);
    EXPECT_EQ(map.bucket_count(), s.buckets) << s.inserted;
  }
  EXPECT_EQ(map.size(), 65u);
  for (int i = 0; i < 65; ++i) {
    auto it = map.find(i * 7);
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->second, i);
  }
}

TEST(HashMap, InsertingAnExistingKeyKeepsTheValue) {
  IntMap map = MakeMap();
  EXPECT_TRUE(map.insert(3, 30).second);
  auto [it, inserted] = map.insert(3, 99);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(it->second, 30);
  EXPECT_EQ(map.size(), 1u);
  // operator[] creates the missing key 4 here, while on the next line it finds key 3 and changes
  // its 30 to 31.
  map[4] = 40;
  map[3] += 1;
  EXPECT_EQ(map.find(3)->second, 31);
  EXPECT_EQ(map.find(4)->second, 40);
  EXPECT_EQ(map.count(5), 0u);
}

TEST(HashMap, CollisionsProbeTriangularlyAndReuseTheFirstTombstone) {
  IntMap map = MakeMap();
  // All hash to bucket 0: they land in buckets 0, 1, 3 and 6.
  for (int32_t k : {0, 32, 64, 96}) map.insert(k, k);
  EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int32_t>{0, 32, 64, 96}));
  // The first erasure leaves a tombstone in bucket 1; the second finds no live entry and reports
  // 0.
  EXPECT_EQ(map.erase(32), 1u);
  EXPECT_EQ(map.erase(32), 0u);
  EXPECT_EQ(map.find(32), map.end());
  // The tombstone does not end the probe: keys behind it are still found.
  ASSERT_NE(map.find(96), map.end());
  EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int32_t>{0, 64, 96}));
  // A new colliding key takes the tombstone's bucket (1), not the next empty one (10).
  map.insert(128, 128);
  EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int32_t>{0, 128, 64, 96}));
  EXPECT_EQ(map.size(), 4u);
}

TEST(HashMap, GatherWritesTheKeptLiveEntriesInBucketOrder) {
  IntMap map = MakeMap();
  // Keys 0, 32, 64 and 96 probe to buckets 0, 1, 3 and 6, while 5 and 7 sit in their own buckets.
  // After the two erasures the bucket order is 0, 64, 5, 96.
  for (int32_t k : {0, 32, 64, 96, 5, 7}) map.insert(k, k * 10);
  map.erase(32);
  map.erase(7);
  // gather writes through a bare pointer, so the buffer must be sized beforehand; this one has
  // room for each live entry plus one.
  std::vector<std::pair<int32_t, int32_t>> out(map.size() + 1);
  auto odd = [](const IntMap::value_type& entry) { return entry.first % 2 == 1; };
  auto even = [](const IntMap::value_type& entry) { return entry.first % 2 == 0; };
  auto copy = [](const IntMap::value_type& entry) { return entry; };
  // The return value is the number of entries that passed the filter, here 3 of the 4 live ones,
  // and the buffer is cut to it.
  size_t written = map.gather(out.data(), copy, even);
  out.resize(written);
  EXPECT_EQ(out, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {64, 640}, {96, 960}}))
      << "tombstones and empty buckets are skipped, the rest kept in the iterators' order";
  out.assign(map.size() + 1, {});
  EXPECT_EQ(map.gather(out.data(), copy, odd), 1u);
  EXPECT_EQ(out[0], (std::pair<int32_t, int32_t>{5, 50}));
  IntMap empty = MakeMap();
  std::pair<int32_t, int32_t> slot{};
  EXPECT_EQ(empty.gather(&slot, copy, even), 0u);
}

TEST(HashMap, ShrinksOnTheInsertionAfterErasuresEmptyIt) {
  IntMap map = MakeMap();
  for (int i = 0; i < 100; ++i) map.insert(i, i);
  // The 65th insertion brought 256 buckets, and 100 entries are still under half of that.
  EXPECT_EQ(map.bucket_count(), 256u);
  for (int i = 5; i < 100; ++i) map.erase(i);
  EXPECT_EQ(map.bucket_count(), 256u);  // erasing alone never resizes
  map.insert(1000, 1000);
  // Five entries survive the erasures. Inserting the sixth rebuilds the table without the 95
  // tombstones and drops straight from 256 to 32 buckets.
  EXPECT_EQ(map.bucket_count(), 32u);
  EXPECT_EQ(map.size(), 6u);
  for (int k : {0, 1, 2, 3, 4, 1000}) EXPECT_NE(map.find(k), map.end()) << k;
}

TEST(HashMap, ClearReturnsToThirtyTwoBuckets) {
  IntMap map = MakeMap();
  for (int i = 0; i < 300; ++i) map.insert(i, i);
  EXPECT_GT(map.bucket_count(), 32u);
  map.clear();
  EXPECT_EQ(map.bucket_count(), 32u);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  // The reserved keys survive clear, so the map takes insertions without being set up again.
  map.insert(7, 7);
  EXPECT_EQ(map.find(7)->second, 7);
}

TEST(HashMap, ChangingTheDeletedKeySqueezesOutOldTombstones) {
  IntMap map = MakeMap();
  for (int32_t k : {0, 32, 64}) map.insert(k, k);
  map.erase(32);
  // Buckets holding the old marker would look like live entries with key -2 once the marker is -3,
  // so they have to be removed during the change.
  map.set_deleted_key(-3);
  // The old tombstone (-2) must neither be iterated nor block anything.
  EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int32_t>{0, 64}));
  EXPECT_NE(map.find(64), map.end());
  EXPECT_TRUE(map.insert(-2, 5).second);  // no longer reserved
  EXPECT_EQ(map.erase(-2), 1u);
  EXPECT_EQ(map.size(), 2u);
}

TEST(HashMap, ReservedKeysAreRefused) {
  IntMap map = MakeMap();
  LogCapture log;
  EXPECT_FALSE(map.insert(-1, 1).second);
  EXPECT_FALSE(map.insert(-2, 1).second);
  EXPECT_TRUE(map.empty());
  // One message for each refused key.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(HashMap, RandomWorkloadMatchesAnOrderedMap) {
  hash_map<uint64_t, std::string, UpperHalfHash> map;
  // Keys built below have an upper half under 64, so they can never equal the two reserved values.
  map.set_empty_key(~uint64_t(0));
  map.set_deleted_key(~uint64_t(0) - 1);
  std::map<uint64_t, std::string> model;
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 rng(99);
  for (int step = 0; step < 20000; ++step) {
    // Few distinct upper halves, so many keys collide.
    uint64_t key = ((rng() % 64) << 32) | (rng() % 512);
    // Half of the steps insert, a quarter erase and a quarter look up, so tombstones keep
    // appearing and being reused.
    switch (rng() % 4) {
      case 0:
      case 1: {
        std::string value = "v" + std::to_string(step) + std::string(rng() % 40, 'x');
        bool inserted = map.insert(key, value).second;
        // emplace also leaves an existing value alone, so the model follows the same duplicate
        // rule as insert.
        ASSERT_EQ(inserted, model.emplace(key, value).second);
        break;
      }
      case 2: ASSERT_EQ(map.erase(key), model.erase(key)); break;
      default: {
        auto it = map.find(key);
        auto m = model.find(key);
        ASSERT_EQ(it == map.end(), m == model.end());
        if (m != model.end()) {
          EXPECT_EQ(it->second, m->second);
        }
      }
    }
    // Comparing the whole contents is costly, so it is done at 8 of the 20000 steps. It catches
    // lost, repeated or stale entries that single lookups could miss.
    if (step % 2500 == 0) {
      std::map<uint64_t, std::string> seen(map.begin(), map.end());
      ASSERT_EQ(seen, model);
      ASSERT_EQ(map.size(), model.size());
    }
  }
  hash_map<uint64_t, std::string, UpperHalfHash> copy = map;
  std::map<uint64_t, std::string> copied(copy.begin(), copy.end());
  EXPECT_EQ(copied, model);
}
