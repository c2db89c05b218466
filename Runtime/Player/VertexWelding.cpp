/*
 * Finds equal vertices with a chained hash table and keeps the first of each group, compacting the
 * arrays in place. The remap gives each old vertex its new index, and the index buffer is
 * rewritten through it at the end. For positions A, B, A, C the remap is 0, 1, 0, 2, and indices 2
 * 1 3 become 0 1 2.
 */
#include "Runtime/Player/VertexWelding.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

constexpr size_t kMaxWeldVertices = 65536;  // what 16-bit indices address

/// The bits a float hashes by; -0 hashes as +0, so the two (which compare equal) always meet.
uint32_t HashBits(float value) {
  if (value == 0.0f) value = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Weights may differ by up to 0.000001, but bone indices must match exactly, even where the weight
// is 0.
bool SameInfluence(const BoneInfluence& a, const BoneInfluence& b) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a.weight[i] - b.weight[i]) > 0.000001f || a.boneIndex[i] != b.boneIndex[i]) return false;
  return true;
}

}  // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& influences,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap) {
  const size_t n = positions.size();
  const bool skinned = !influences.empty();
  if (n > kMaxWeldVertices) {
    ErrorString(FormatString("WeldVertices: %zu vertices are more than 16-bit indices can address", n));
    return false;
  }
  if (skinned && influences.size() != n) {
    ErrorString(FormatString("WeldVertices: %zu bone influences for %zu vertices", influences.size(), n));
    return false;
  }
  // A power of two, so that the mask can pick the bucket: 5 vertices get 8 buckets, none get 1.
  size_t buckets = 1;
  while (buckets < n) buckets <<= 1;
  const uint32_t mask = uint32_t(buckets - 1);
  std::vector<int32_t> table(buckets + n, -1);  // bucket heads, then the chain of each kept vertex
  int32_t* const heads = table.data();
  int32_t* const next = table.data() + buckets;
  remap.resize_uninitialized(n);

  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vector3f p = positions[i];
    // Unsigned arithmetic wraps, so overflow is harmless; equal positions give equal hashes.
    const uint32_t h = (HashBits(p.x) + 11u * HashBits(p.y) - 17u * HashBits(p.z)) & 0x7fffffffu;
    const uint32_t bucket = (h ^ (h >> 12) ^ (h >> 22)) & mask;
    int32_t match = -1;
    for (int32_t f = heads[bucket]; f != -1; f = next[f]) {
      // Chains hold compacted indices, so this reads vertices already kept. A NaN coordinate
      // equals nothing, and its vertex is not merged.
      const Vector3f& q = positions[size_t(f)];
      if (q.x == p.x && q.y == p.y && q.z == p.z && (!skinned || SameInfluence(influences[i], influences[size_t(f)]))) {
        match = f;
        break;
      }
    }
    if (match != -1) {
      remap[i] = uint16_t(match);
      continue;
    }
    remap[i] = uint16_t(kept);
    // kept never exceeds i, so this write cannot destroy a vertex not yet read.
    positions[kept] = p;
    if (skinned) influences[kept] = influences[i];
    next[kept] = heads[bucket];
    heads[bucket] = int32_t(kept);
    ++kept;
  }
  // Each vertex was then written onto itself, so the arrays are unchanged. Empty input ends here
  // too.
  if (kept == n) return false;
  positions.resize_uninitialized(kept);
  if (skinned) influences.resize_uninitialized(kept);
  // Indices outside the old vertex range are left as they are, since the remap has no entry for
  // them.
  for (uint16_t& index : indices)
    if (index < n) index = remap[index];
  return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                  dynamic_array<uint16_t>& remap) {
  // An empty influence array selects comparison by position alone.
  dynamic_array<BoneInfluence> none(kMemTempAlloc);
  return WeldVertices(positions, none, indices, remap);
}
