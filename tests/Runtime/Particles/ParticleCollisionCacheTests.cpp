/*
 * Checks the cache that remembers which surface a particle met, keyed by a voxel cell and the main
 * axis of its direction. A position is quantised to a cell, the cell is hashed and combined with a
 * face number, and the key leads to a stored normal, distance, collider and body. The tests go
 * through those stages in order and then cover growth, emptying and copying. Inserts and lookups
 * must use the same voxel size, because it shapes the key.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Particles/ParticleCollisionCache.h"

namespace {

// SMHasher's MurmurHash64A, written here on its own to check the engine's hash and the keys.
uint64_t ReferenceMurmurHash64A(const void* key, int len, uint64_t seed) {
  const uint64_t m = 0xc6a4a7935bd1e995ull;
  const int r = 47;
  uint64_t h = seed ^ (uint64_t(len) * m);
  const unsigned char* data = static_cast<const unsigned char*>(key);
  // Whole 8-byte blocks are mixed first. A 12-byte cell has one block, holding x and y, and leaves
  // z as a 4-byte tail.
  const unsigned char* end = data + (len / 8) * 8;
  while (data != end) {
    uint64_t k;
    // Copying the bytes avoids an unaligned or wrongly typed read through the pointer.
    std::memcpy(&k, data, 8);
    data += 8;
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  // Each case falls into the next, so a 4-byte tail enters at case 4 and folds in bytes 3 to 0.
  // The multiplication sits in case 1 and is skipped when there is no tail.
  switch (len & 7) {
    case 7: h ^= uint64_t(data[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(data[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(data[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(data[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(data[1]) << 8; [[fallthrough]];
    case 1: h ^= uint64_t(data[0]); h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

uint64_t ReferenceCellHash(int32_t x, int32_t y, int32_t z) {
  const int32_t cell[3] = {x, y, z};  // little-endian on this machine
  return ReferenceMurmurHash64A(cell, 12, ParticleCollisionCache::kHashSeed);
}

// Gathers the output arguments of a lookup; the other fields mean something only when found is
// true.
struct Found {
  bool found = false;
  Vector3f normal{0, 0, 0};
  float distance = 0;
  int32_t collider = 0, body = 0;
};
Found Find(const ParticleCollisionCache& cache, const Vector3f& p, const Vector3f& d, float s = 0.5f) {
  Found f;
  f.found = cache.Lookup(p, d, s, f.normal, f.distance, f.collider, f.body);
  return f;
}

// The capacity is a process-wide setting. The old value is read before the new one is set and
// comes back on scope exit, even when an ASSERT leaves the test early.
struct CapacityScope {
  explicit CapacityScope(size_t n) : saved(GetParticleCollisionCacheCapacity()) {
    SetParticleCollisionCacheCapacity(n);
  }
  ~CapacityScope() { SetParticleCollisionCacheCapacity(saved); }
  size_t saved;
};

}  // namespace

TEST(ParticleCollisionCache, CellHashesMatchTheKeyVectorsAndTheReferenceHash) {
  struct Case {
    int32_t x, y, z;
    uint64_t expected;
  };
  const Case cases[] = {{0, 0, 0, 0x463564B6713E957Bull},
                        {0, -1, 0, 0x0DF226D94270343Bull},
                        {INT_MAX, INT_MAX, INT_MAX, 0x3555CD51212C1F9Cull}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParticleCollisionCache::HashCell(c.x, c.y, c.z), c.expected) << c.x << " " << c.y;
    EXPECT_EQ(ReferenceCellHash(c.x, c.y, c.z), c.expected);
  }
  // INT_MIN + 1 is the lowest value usable here, since negating INT_MIN overflows.
  for (int32_t v : {1, -7, 123456, INT_MIN + 1})
    EXPECT_EQ(ParticleCollisionCache::HashCell(v, -v, v / 3), ReferenceCellHash(v, -v, v / 3)) << v;
  // Two ordinary cells hash to the table's special keys: (INT_MAX, INT_MAX, INT_MAX) to the empty
  // key and (0, 0, 0) to the deleted one.
  EXPECT_EQ(ParticleCollisionCache::EmptyKey(), 0x3555CD51212C1F9Cull);
  EXPECT_EQ(ParticleCollisionCache::DeletedKey(), 0x463564B6713E957Bull);
}

TEST(ParticleCollisionCache, CellsAreFourTimesTallerThanWideAndSaturate) {
  auto cell = [](const Vector3f& p, float s) {
    return std::array<int32_t, 3>{ParticleCollisionCache::CellCoordinate(p.x, s),
                                  ParticleCollisionCache::CellCoordinate(p.y, 4 * s),
                                  ParticleCollisionCache::CellCoordinate(p.z, s)};
  };
  // With a voxel size of 0.5 a cell is 2 high, so y = 1.9 gives 1.9 / 2 = 0.95 and cell 0.
  // Rounding goes down and not towards zero: y = -0.1 lands in cell -1.
  EXPECT_EQ(cell(Vector3f(0.2f, 1.9f, 0.2f), 0.5f), (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(cell(Vector3f(0.2f, 0.1f, 0.2f), 0.5f), (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(cell(Vector3f(0.2f, -0.1f, 0.2f), 0.5f), (std::array<int32_t, 3>{0, -1, 0}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Values beyond the int range are clamped before conversion, which would otherwise be undefined;
  // NaN ends at INT_MAX.
  EXPECT_EQ(ParticleCollisionCache::CellCoordinate(1e30f, 0.5f), INT_MAX);
  EXPECT_EQ(ParticleCollisionCache::CellCoordinate(inf, 0.5f), INT_MAX);
  EXPECT_EQ(ParticleCollisionCache::CellCoordinate(-1e30f, 0.5f), INT_MIN);
  EXPECT_EQ(ParticleCollisionCache::CellCoordinate(nan, 0.5f), INT_MAX);
  EXPECT_EQ(ParticleCollisionCache::Key(Vector3f(0.2f, 1.9f, 0.2f), Vector3f(1, 0, 0), 0.5f),
            ParticleCollisionCache::Key(Vector3f(0.2f, 0.1f, 0.2f), Vector3f(1, 0, 0), 0.5f));
}

// Even faces point along the positive axis, odd ones along the negative. The zero vector ties on
// all axes, so x wins, and as its x is not positive it gets face 1.
TEST(ParticleCollisionCache, FacesFollowTheLargestComponentWithTiesToX) {
  struct Case {
    Vector3f d;
    uint32_t face;
  };
  const Case cases[] = {{{1, 1, 0}, 0},  {{1, 0.5f, 0}, 0}, {{-1, 1, 0}, 1}, {{0, 0, 0}, 1},
                        {{0, 0, -2}, 5}, {{0, 3, 1}, 2},    {{0, -3, 1}, 3}, {{0, 1, 2}, 4}};
  for (const Case& c : cases) EXPECT_EQ(ParticleCollisionCache::Face(c.d), c.face) << c.d.x << c.d.y << c.d.z;
}

TEST(ParticleCollisionCache, InsertOverwritesAndTheSeventeenthKeyGrowsTheBuckets) {
  ParticleCollisionCache cache;
  EXPECT_EQ(cache.BucketCount(), 32u);
  cache.Insert(Vector3f(0.2f, 0.1f, 0.2f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f, 7, 8, 0.5f);
  // 0.3 / 0.5, 1.9 / 2 and 0.4 / 0.5 all round down to 0 and x leads the direction, so this has
  // the first insert's key and replaces its values.
  cache.Insert(Vector3f(0.3f, 1.9f, 0.4f), Vector3f(1, 0.5f, 0), Vector3f(1, 0, 0), 3.0f, 9, 10, 0.5f);
  EXPECT_EQ(cache.Size(), 1u);
  Found f = Find(cache, Vector3f(0.1f, 0.0f, 0.1f), Vector3f(2, 0, 0));
  ASSERT_TRUE(f.found);
  EXPECT_EQ(f.distance, 3.0f);
  EXPECT_EQ(f.collider, 9);
  EXPECT_EQ(f.body, 10);
  // The opposite direction has face 1 and therefore another key, although the cell is the same.
  EXPECT_FALSE(Find(cache, Vector3f(0.1f, 0.0f, 0.1f), Vector3f(-2, 0, 0)).found);
  // The cell (0, 0, 0) with face 0 has the deleted key: stored and found like any other.
  EXPECT_EQ(ParticleCollisionCache::Key(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.5f),
            ParticleCollisionCache::DeletedKey());
  // These x values fall in cells 2, 4, up to 30. With the entry in cell 0 that makes 16 keys, half
  // of the 32 buckets, and the next new key doubles the table.
  for (int i = 1; i < 16; ++i)
    cache.Insert(Vector3f(float(i), 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, i, i, 0.5f);
  EXPECT_EQ(cache.Size(), 16u);
  EXPECT_EQ(cache.BucketCount(), 32u);
  cache.Insert(Vector3f(100, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 1, 1, 0.5f);
  EXPECT_EQ(cache.BucketCount(), 64u);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(Find(cache, Vector3f(float(i), 0, 0), Vector3f(1, 0, 0)).collider, i);
}

// All three coordinates saturate to INT_MAX, the cell that hashes to the empty key. A stored entry
// could not be told from a free bucket, so insert drops it and lookup reports a miss.
TEST(ParticleCollisionCache, SaturatedPointsAreNotCached) {
  ParticleCollisionCache cache;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vector3f& p : {Vector3f(1e30f, 1e30f, 1e30f), Vector3f(nan, nan, nan)}) {
    cache.Insert(p, Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1, 1, 1, 0.5f);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(Find(cache, p, Vector3f(1, 0, 0)).found);
  }
}

TEST(ParticleCollisionCache, EmptiesAtItsCapAndWhenVoxelSizeOrQualityChange) {
  CapacityScope cap(40);
  ParticleCollisionCache cache;
  cache.MatchSettings(0.5f, 1);
  for (int i = 0; i < 40; ++i)
    cache.Insert(Vector3f(float(i), 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, i, i, 0.5f);
  EXPECT_EQ(cache.Size(), 40u);
  // The table doubles at the 17th key and again at the 33rd, so 40 keys sit in 128 buckets.
  EXPECT_EQ(cache.BucketCount(), 128u);
  cache.Insert(Vector3f(5, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 99, 99, 0.5f);  // overwrite: no new key
  EXPECT_EQ(cache.Size(), 40u);
  // A 41st key would pass the cap, so the cache empties, shrinks to 32 buckets and then stores
  // this one entry.
  cache.Insert(Vector3f(500, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 1, 1, 0.5f);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.BucketCount(), 32u);
  // Matching the same settings again keeps the contents; a new quality or voxel size alone is
  // enough to drop them.
  cache.MatchSettings(0.5f, 1);
  EXPECT_EQ(cache.Size(), 1u);
  cache.MatchSettings(0.5f, 2);
  EXPECT_EQ(cache.Size(), 0u);
  cache.MatchSettings(0.25f, 2);
  cache.Insert(Vector3f(500, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 1, 1, 0.25f);
  cache.MatchSettings(0.25f, 2);
  EXPECT_EQ(cache.Size(), 1u);
  cache.MatchSettings(1.0f, 2);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.BucketCount(), 32u);
}

TEST(ParticleCollisionCache, CopyStartsFromThirtyTwoBucketsAndTakesEveryEntry) {
  ParticleCollisionCache source;
  for (int i = 0; i < 20; ++i)
    source.Insert(Vector3f(float(i), 0, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1), 1, i, i, 0.5f);
  ParticleCollisionCache target;
  // Steps of 3 in y stay in different cells of height 2, so the target has grown well past the
  // source before it is overwritten.
  for (int i = 0; i < 100; ++i)
    target.Insert(Vector3f(0, float(i) * 3, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 1, 1, 0.5f);
  target = source;
  EXPECT_EQ(target.Size(), 20u);
  // The 20 copied keys enter a fresh table of 32 and double it once. Keeping the target's old
  // table would leave it larger than 64.
  EXPECT_EQ(target.BucketCount(), 64u);
  EXPECT_FALSE(Find(target, Vector3f(0, 3, 0), Vector3f(1, 0, 0)).found);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Find(target, Vector3f(float(i), 0, 0), Vector3f(0, 0, -1)).collider, i);
  target = ParticleCollisionCache();
  EXPECT_EQ(target.Size(), 0u);
  EXPECT_EQ(target.BucketCount(), 32u);
}
