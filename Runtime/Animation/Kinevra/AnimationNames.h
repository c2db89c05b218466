#pragma once
// Name hashes and name tables of the animation runtime: the string-to-hash of names and paths,
// the fixed table of runtime node and port names with their ids, the 155 humanoid and
// root-motion curve names with their hashes, and the search of a skeleton node by id.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

/// CRC-32 of the name's bytes (the zlib checksum); 0 for null and for "". The animator's
/// `Animator::StringToHash` answers with this.
uint32_t StringToHash(const char* name);

struct AnimationNameEntry {
  uint32_t id;
  const char* name;
};
constexpr uint32_t kAnimationNameCount = 103;
/// Built on the first call (thread-safe).
const AnimationNameEntry* GetAnimationNameTable();
uint32_t AnimationNameId(uint32_t index);
constexpr uint32_t kGravityWeightNameIndex = 43;

constexpr int kGenericCurveCount = 155;
/// Fills the curve-name table and its hash pairs sorted by hash (idempotent; the animator's class
/// start-up calls it, and the lookups below build it on first use).
void BuildGenericCurveNames();
/// Name of curve id `index` ("" when out of range).
const char* GenericCurveName(int index);
/// Curve id of the first pair with that hash, -1 when none.
int32_t GenericCurveIdForHash(uint32_t hash);

const char* PhalanxName(int index);
const char* HumanBoneName(int index);
const char* MuscleName(int index);

/// First node whose id equals `id`, -1 when none.
int32_t FindSkeletonNodeById(const SkeletonConstant* skeleton, uint32_t id);

}  // namespace kinevra
