#pragma once
// The humanoid IK step on the human skeleton after the retarget step: look-at for the spine,
// neck, head and eyes, then each limb's position goal (with stretch and a knee or elbow hint)
// and rotation goal, and the final feet goals recorded in the avatar memory.

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

void SolveHumanIK(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory,
                  AvatarWorkspace* workspace, bool firstPass);
math::float4 ComputeGoalHint(const HumanoidConstant* human, const SkeletonPose* global, int32_t goal);
void SolveHumanIKPass(const HumanoidConstant* human, MusclePose* pose, SkeletonPose* local, SkeletonPose* global,
                      SkeletonPose* scratch);
void SolveLookAt(const HumanoidConstant* human, MusclePose* pose, SkeletonPose* local, SkeletonPose* global);
math::float4 LookAtRotation(math::float4 bone, math::float4 origin, math::float4 frame, math::float4 target,
                            float weight);

void LimitLimbStretch(const SkeletonConstant* skeleton, int32_t top, int32_t middle, int32_t end, math::float4 target,
                      float stretch, SkeletonPose* local, SkeletonPose* global);
void SolveTwoBoneLimb(const SkeletonConstant* skeleton, int32_t top, int32_t middle, int32_t end, math::float4 goal,
                      float weight, SkeletonPose* local, SkeletonPose* global);
void SolveLimbHint(const SkeletonConstant* skeleton, int32_t top, int32_t middle, int32_t end, math::float4 hint,
                   float weight, SkeletonPose* local, SkeletonPose* global, float threshold = 0.05f);
void SolveGoalRotation(const HumanoidConstant* human, math::float4 wanted, int32_t goal, SkeletonPose* local,
                       SkeletonPose* global, SkeletonPose* scratch);
void FixLimbTwist(const HumanoidConstant* human, SkeletonPose* local, SkeletonPose* scratch, int32_t middleBone,
                  int32_t endBone, int32_t iterations, float minimumDegrees);

/// (1 - w)^4 by the runtime's log2 and exp2 polynomials.
float WeightFalloff4(float w);

}  // namespace kinevra
