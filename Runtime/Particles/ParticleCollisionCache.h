#pragma once
// The voxel cache of world-collision planes: an open-addressing map from the key of a coarse
// world cell and the main axis of a direction of motion to the plane last found there, so that
// particles that are not queried in a step can reuse what earlier queries found nearby.
//
// At Medium and Low quality a frame's "particleRaycastBudget" (quality settings) is shared among
// the querying systems in the begin hook before any job (ParticleSystem::UpdateCollisionRayBudgets;
// Low queries one frame in five), each querying a moving slice of its particles with rays four
// voxels long and serving the rest from its voxel cache (keys: MurmurHash64A of a cell s wide, 4 s
// high and s deep XOR the motion's main face, open addressing probed 1, 2, 3 ..., the home bucket
// the key's upper half; emptied back to 32 buckets at a cap (SetParticleCollisionCacheCapacity,
// 65536 entries) and when voxelSize or quality change).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"

struct CollisionCacheEntry {
  uint64_t key;
  Vector3f normal;  // in the owning system's simulation space
  float distance;
  int32_t colliderInstanceID;
  int32_t rigidbodyInstanceID;
};

/// The most entries a cache holds before it empties itself (65536 unless set).
void SetParticleCollisionCacheCapacity(size_t entries);
size_t GetParticleCollisionCacheCapacity();

class ParticleCollisionCache {
 public:
  static constexpr size_t kMinBuckets = 32;
  static constexpr uint64_t kHashSeed = 0xDEADBEEF186726FEull;

  ParticleCollisionCache();
  /// Empties the destination back to 32 buckets, then takes the source's settings and entries.
  ParticleCollisionCache(const ParticleCollisionCache& other);
  ParticleCollisionCache& operator=(const ParticleCollisionCache& other);

  /// Cell coordinate: floor(v / size) into int32, saturating (NaN to INT_MAX like +infinity).
  static int32_t CellCoordinate(float v, float size);
  /// MurmurHash64A of the three little-endian int32 with the cache's seed.
  static uint64_t HashCell(int32_t x, int32_t y, int32_t z);
  /// 0/1 for +x/-x, 2/3 for y, 4/5 for z by the largest component; ties to x, then y.
  static uint32_t Face(const Vector3f& d);
  /// The key of world point p moving along d: the cell is s wide, 4 s high and s deep.
  static uint64_t Key(const Vector3f& p, const Vector3f& d, float voxelSize);
  static uint64_t EmptyKey();
  static uint64_t DeletedKey();

  void Insert(const Vector3f& p, const Vector3f& d, const Vector3f& normal, float distance, int32_t colliderInstanceID,
              int32_t rigidbodyInstanceID, float voxelSize);
  bool Lookup(const Vector3f& p, const Vector3f& d, float voxelSize, Vector3f& normal, float& distance,
              int32_t& colliderInstanceID, int32_t& rigidbodyInstanceID) const;
  /// Back to 32 empty buckets.
  void Clear();
  /// Empties the cache when the entries were made with another voxel size or quality.
  void MatchSettings(float voxelSize, int32_t quality);

  size_t Size() const { return m_Count; }
  size_t BucketCount() const { return m_Buckets.size(); }

 private:
  size_t FindSlot(uint64_t key) const;
  void Rebuild(size_t buckets);

  dynamic_array<CollisionCacheEntry> m_Buckets;
  size_t m_Count = 0;
  float m_VoxelSize = 0.0f;
  int32_t m_Quality = -1;
};
