/*
 * Turns a position and a direction of motion into one 64-bit key and keeps the last plane stored
 * under that key in a power-of-two bucket array. Insert and Lookup build the key through the same
 * Key function and locate its bucket with FindSlot, which needs an empty bucket to stop on a miss.
 * Insert and the copy assignment therefore grow the array through Rebuild before it gets more than
 * half full. The entry cap is shared by all caches as an atomic, while the buckets have no lock,
 * so a writer needs its cache to itself.
 */
#include "Runtime/Particles/ParticleCollisionCache.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash/HashFunctions.h"

namespace {
// Read by the update jobs; set by the host or by tests while no job runs.
std::atomic<size_t> s_Capacity{65536};

// Vacancy is marked by the key alone, so each new bucket array has to be filled with this entry
// before FindSlot may probe it.
CollisionCacheEntry EmptyEntry() {
  CollisionCacheEntry entry{};
  entry.key = ParticleCollisionCache::EmptyKey();
  entry.distance = 0.0f;
  return entry;
}
}  // namespace

// Relaxed order is enough because the number publishes no other data. A lowered cap trims nothing
// by itself; it acts when a cache next inserts a new key.
void SetParticleCollisionCacheCapacity(size_t entries) { s_Capacity.store(entries, std::memory_order_relaxed); }
size_t GetParticleCollisionCacheCapacity() { return s_Capacity.load(std::memory_order_relaxed); }

int32_t ParticleCollisionCache::CellCoordinate(float v, float size) {
  // Floor rather than truncation keeps the cells on both sides of zero apart: with size 1, -0.5
  // falls in cell -1 and 0.5 in cell 0.
  const float c = std::floor(v / size);
  // A plain conversion of NaN or of a value out of range is undefined: saturate instead.
  if (!(c < 2147483648.0f)) return INT_MAX;
  if (c < -2147483648.0f) return INT_MIN;
  return int32_t(c);
}

uint64_t ParticleCollisionCache::HashCell(int32_t x, int32_t y, int32_t z) {
  uint8_t bytes[12];
  const int32_t cell[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    const uint32_t u = uint32_t(cell[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(u >> (8 * b));
  }
  return MurmurHash64A(bytes, sizeof(bytes), kHashSeed);
}

uint32_t ParticleCollisionCache::Face(const Vector3f& d) {
  // The zero vector passes the first test through its ties and yields 1, because its x is not
  // above zero.
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (ax >= ay && ax >= az) return d.x > 0.0f ? 0u : 1u;
  if (ay >= az) return d.y > 0.0f ? 2u : 3u;
  return d.z > 0.0f ? 4u : 5u;
}

uint64_t ParticleCollisionCache::Key(const Vector3f& p, const Vector3f& d, float s) {
  // With s = 0.5, the point (1.2, 3, -0.1) lies in cell (2, 1, -1). The face changes only the low
  // three bits, so the faces of one cell share a home bucket and are told apart by the full key.
  return HashCell(CellCoordinate(p.x, s), CellCoordinate(p.y, 4.0f * s), CellCoordinate(p.z, s)) ^ Face(d);
}

uint64_t ParticleCollisionCache::EmptyKey() {
  static const uint64_t key = HashCell(INT_MAX, INT_MAX, INT_MAX);
  return key;
}

uint64_t ParticleCollisionCache::DeletedKey() {
  static const uint64_t key = HashCell(0, 0, 0);
  return key;
}

ParticleCollisionCache::ParticleCollisionCache() : m_Buckets(kMemDynamicArray) { Clear(); }

ParticleCollisionCache::ParticleCollisionCache(const ParticleCollisionCache& other) : ParticleCollisionCache() {
  *this = other;
}

ParticleCollisionCache& ParticleCollisionCache::operator=(const ParticleCollisionCache& other) {
  if (this == &other) return *this;
  // Must follow the self-assignment test, since it would otherwise empty the source as well.
  Clear();
  m_VoxelSize = other.m_VoxelSize;
  m_Quality = other.m_Quality;
  const uint64_t empty = EmptyKey();
  for (const CollisionCacheEntry& entry : other.m_Buckets) {
    if (entry.key == empty) continue;
    if ((m_Count + 1) * 2 > m_Buckets.size()) Rebuild(m_Buckets.size() * 2);
    m_Buckets[FindSlot(entry.key)] = entry;
    ++m_Count;
  }
  return *this;
}

void ParticleCollisionCache::Clear() {
  m_Buckets.clear_dealloc();
  m_Buckets.resize_initialized(kMinBuckets, EmptyEntry());
  m_Count = 0;
}

void ParticleCollisionCache::MatchSettings(float voxelSize, int32_t quality) {
  // Cells of another size, or planes of another query pattern, would answer wrongly.
  if ((voxelSize != m_VoxelSize || quality != m_Quality) && m_Count > 0) Clear();
  m_VoxelSize = voxelSize;
  m_Quality = quality;
}

size_t ParticleCollisionCache::FindSlot(uint64_t key) const {
  const size_t mask = m_Buckets.size() - 1;
  const uint64_t empty = EmptyKey();
  // The growing step visits every bucket of a power-of-two table: from home 30 of 32 it goes to
  // 31, 1, 4 and so on. A key that is absent ends at the vacant bucket where it would be stored.
  size_t slot = size_t(key >> 32) & mask;
  for (size_t step = 1;; ++step) {
    const uint64_t k = m_Buckets[slot].key;
    if (k == key || k == empty) return slot;
    slot = (slot + step) & mask;
  }
}

void ParticleCollisionCache::Rebuild(size_t buckets) {
  dynamic_array<CollisionCacheEntry> old(kMemDynamicArray);
  old.swap(m_Buckets);
  m_Buckets.resize_initialized(buckets, EmptyEntry());
  const uint64_t empty = EmptyKey();
  for (const CollisionCacheEntry& entry : old)
    if (entry.key != empty) m_Buckets[FindSlot(entry.key)] = entry;
}

void ParticleCollisionCache::Insert(const Vector3f& p, const Vector3f& d, const Vector3f& normal, float distance,
                                    int32_t colliderInstanceID, int32_t rigidbodyInstanceID, float voxelSize) {
  const uint64_t key = Key(p, d, voxelSize);
  // A point whose cell saturated on every axis has the empty key: it is not cached.
  if (key == EmptyKey()) return;
  size_t slot = FindSlot(key);
  if (m_Buckets[slot].key != key) {
    // Overwriting a key already present does not come here, so it neither counts as growth nor
    // triggers the cap.
    if (m_Count >= GetParticleCollisionCacheCapacity()) {
      // The cache never erases: past its cap it starts over rather than grow without end.
      Clear();
    }
    if ((m_Count + 1) * 2 > m_Buckets.size()) {
      // With 16 entries in 32 buckets, a 17th would pass half full, and the loop settles on 64.
      size_t buckets = kMinBuckets;
      while (buckets / 2 <= m_Count + 1) buckets *= 2;
      Rebuild(buckets);
    }
    // Clear or Rebuild may have moved everything, so the slot found earlier can be stale.
    slot = FindSlot(key);
    m_Buckets[slot].key = key;
    ++m_Count;
  }
  CollisionCacheEntry& entry = m_Buckets[slot];
  entry.normal = normal;
  entry.distance = distance;
  entry.colliderInstanceID = colliderInstanceID;
  entry.rigidbodyInstanceID = rigidbodyInstanceID;
}

bool ParticleCollisionCache::Lookup(const Vector3f& p, const Vector3f& d, float voxelSize, Vector3f& normal,
                                    float& distance, int32_t& colliderInstanceID, int32_t& rigidbodyInstanceID) const {
  const uint64_t key = Key(p, d, voxelSize);
  // Without this test the vacant bucket FindSlot returns would match the key and count as a hit.
  // On a miss the output arguments stay untouched.
  if (key == EmptyKey()) return false;
  const CollisionCacheEntry& entry = m_Buckets[FindSlot(key)];
  if (entry.key != key) return false;
  normal = entry.normal;
  distance = entry.distance;
  colliderInstanceID = entry.colliderInstanceID;
  rigidbodyInstanceID = entry.rigidbodyInstanceID;
  return true;
}
