/*
 * Builds the bone and muscle display names once on the heap and serves them by index. Body names
 * come from kinevra and take the low indices; finger names are composed here and follow, left hand
 * before right. Getters return null until the build has run.
 */
#include "Runtime/Animation/HumanNameTables.h"

#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace {

using NameTable = dynamic_array<CoreString>;
NameTable* g_BoneNames = nullptr;
NameTable* g_MuscleNames = nullptr;

const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMuscles[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kSides[2] = {"Left ", "Right "};
constexpr int32_t kBodyBones = 24;
constexpr int32_t kBodyMuscles = 52;

CoreString Compose(const char* side, const char* finger, const char* part) {
  CoreString name(side);
  name.append(finger);
  name.append(" ");
  name.append(part);
  return name;
}

// The text belongs to the table, so the pointer is dead after FreeHumanNameTables.
const char* At(const NameTable* table, int32_t index) {
  return table && index >= 0 && size_t(index) < table->size() ? (*table)[size_t(index)].c_str() : nullptr;
}

}  // namespace

void BuildHumanNameTables() {
  if (g_BoneNames) return;
  g_MuscleNames = NewWithLabel<NameTable>(kMemAnimation, kMemAnimation);
  g_MuscleNames->reserve(kHumanMuscleNameCount);
  // Body muscles fill 0 to 51. Fingers add 2 x 20, making 92: k = 6 on the left is index 58, "Left
  // Index 2 Stretched".
  for (int32_t i = 0; i < kBodyMuscles; ++i) g_MuscleNames->push_back(CoreString(kinevra::MuscleName(i)));
  for (const char* side : kSides)
    for (int32_t k = 0; k < 20; ++k) g_MuscleNames->push_back(Compose(side, kFingers[k / 4], kFingerMuscles[k % 4]));
  g_BoneNames = NewWithLabel<NameTable>(kMemAnimation, kMemAnimation);
  g_BoneNames->reserve(kHumanBoneNameCount);
  // Body bones fill 0 to 23. Fingers add 2 x 15, making 54: k = 4 on the left is index 28, "Left
  // Index Intermediate".
  for (int32_t i = 0; i < kBodyBones; ++i) g_BoneNames->push_back(CoreString(kinevra::HumanBoneName(i)));
  for (const char* side : kSides)
    for (int32_t k = 0; k < 15; ++k)
      g_BoneNames->push_back(Compose(side, kFingers[k / 3], kinevra::PhalanxName(k % 3)));
}

void FreeHumanNameTables() {
  DeleteWithLabel(g_BoneNames, kMemAnimation);
  DeleteWithLabel(g_MuscleNames, kMemAnimation);
  g_BoneNames = nullptr;
  g_MuscleNames = nullptr;
}

const char* GetHumanBoneName(int32_t index) { return At(g_BoneNames, index); }
const char* GetHumanMuscleName(int32_t index) { return At(g_MuscleNames, index); }
