#pragma once
// The humanoid's constant tables: human bones, the muscles driving each bone's three joint
// angles, the finger phalanges, the translation degrees of freedom and the limb goals.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra::human {

enum Bone : int32_t {
  kHips,
  kLeftUpperLeg,
  kRightUpperLeg,
  kLeftLowerLeg,
  kRightLowerLeg,
  kLeftFoot,
  kRightFoot,
  kSpine,
  kChest,
  kNeck,
  kHead,
  kLeftShoulder,
  kRightShoulder,
  kLeftUpperArm,
  kRightUpperArm,
  kLeftLowerArm,
  kRightLowerArm,
  kLeftHand,
  kRightHand,
  kLeftToes,
  kRightToes,
  kLeftEye,
  kRightEye,
  kJaw,
  kLastBone
};
static_assert(kLastBone == kHumanBoneCount);

/// Muscle index of each bone's x, y and z angle; -1 for a constant 0.
inline constexpr int8_t kBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1},                                        // Hips
    {20, 19, 18}, {28, 27, 26},                          // upper legs
    {22, -1, 21}, {30, -1, 29},                          // lower legs
    {-1, 24, 23}, {-1, 32, 31},                          // feet
    {2, 1, 0},    {5, 4, 3},    {8, 7, 6}, {11, 10, 9},  // spine, chest, neck, head
    {-1, 35, 34}, {-1, 44, 43},                          // shoulders
    {38, 37, 36}, {47, 46, 45},                          // upper arms
    {40, -1, 39}, {49, -1, 48},                          // lower arms
    {-1, 42, 41}, {-1, 51, 50},                          // hands
    {-1, -1, 25}, {-1, -1, 33},                          // toes
    {-1, 13, 12}, {-1, 15, 14},                          // eyes
    {-1, 17, 16},                                        // jaw
};

/// Finger value (offset within the finger's four values) of each phalanx's x, y and z angle;
/// -1 for a constant 0. Values of finger f lie at 4f .. 4f + 3.
inline constexpr int8_t kPhalanxValues[3][3] = {
    {-1, 1, 0},   // proximal: y "Spread", z "1 Stretched"
    {-1, -1, 2},  // intermediate: z "2 Stretched"
    {-1, -1, 3},  // distal: z "3 Stretched"
};

struct TranslationDoF {
  Bone bone;
  Bone referenceParent;
};
inline constexpr TranslationDoF kTranslationDoF[kTranslationDoFCount] = {
    {kSpine, kHips},         {kChest, kSpine},        {kNeck, kChest},         {kLeftUpperLeg, kHips},
    {kRightUpperLeg, kHips}, {kLeftShoulder, kChest}, {kRightShoulder, kChest}};

struct Goal {
  Bone end, top, middle;
};
inline constexpr Goal kGoals[kGoalCount] = {{kLeftFoot, kLeftUpperLeg, kLeftLowerLeg},
                                            {kRightFoot, kRightUpperLeg, kRightLowerLeg},
                                            {kLeftHand, kLeftUpperArm, kLeftLowerArm},
                                            {kRightHand, kRightUpperArm, kRightLowerArm}};

}  // namespace kinevra::human
