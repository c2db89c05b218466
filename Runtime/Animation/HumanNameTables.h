#pragma once
// The display names of the humanoid bones (54) and muscles (92), by index, for the animator and
// its managed interface.

#include <cstdint>

constexpr int32_t kHumanBoneNameCount = 54;
constexpr int32_t kHumanMuscleNameCount = 92;

/// Fills both tables (the muscle table first); a second call does nothing.
void BuildHumanNameTables();
void FreeHumanNameTables();
/// The name at the index, null when the tables are not built or the index is out of range.
const char* GetHumanBoneName(int32_t index);
const char* GetHumanMuscleName(int32_t index);
