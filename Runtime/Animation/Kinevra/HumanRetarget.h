#pragma once
// The retarget step: a muscle pose becomes a local pose of the humanoid's own skeleton. Bones
// and fingers take their rotations from the muscles, the hips are placed so that the pose's body
// transform (centre of mass and trunk rotation) lands where the muscle pose says, the limb goals
// move into avatar space, and the feet goals are stabilised for the IK step.

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

/// The body of the Animator's human-pose job; nothing for an avatar that is not humanoid.
void RetargetMusclePose(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                        AvatarMemory* memory, AvatarWorkspace* workspace, bool singlePose);
/// Pose A with its goals and muscles from `source` (none: pose A's own) into pose B and the
/// local pose, placed by the avatar transform X; `global` is scratch.
void MuscleToSkeletonPose(const HumanoidConstant* human, const MusclePose* poseA, const MusclePose* source,
                          const TransformX& avatarX, MusclePose* poseB, SkeletonPose* local, SkeletonPose* global);

/// Centre of mass of the present bones' segment centres and the trunk rotation; a body whose
/// masses sum to 0 or less is placed at the hips.
TransformX BodyXFromPose(const HumanoidConstant* human, const SkeletonPose* global);
math::float4 SegmentCentre(const HumanoidConstant* human, const SkeletonPose* global, int32_t bone);
math::float4 TrunkRotation(const HumanoidConstant* human, const SkeletonPose* global);
/// The rotation of the frame with columns X, Y and Z (normalised).
math::float4 FrameToQuaternion(math::float4 x, math::float4 y, math::float4 z);

/// Moves the muscles of missing Neck, Chest and shoulders into the bones that take their place.
void FoldMissingBoneMuscles(const HumanoidConstant* human, MusclePose* pose);
/// Bones 1 to 23 from their muscles, then the fingers of each hand that has them.
void ApplyBodyMuscles(const HumanoidConstant* human, const MusclePose* pose, SkeletonPose* local);
void ApplyBoneMuscles(const HumanoidConstant* human, const float* muscles, SkeletonPose* local, int32_t bone);
void ApplyFingerMuscles(const int32_t* fingerBones, const SkeletonConstant* skeleton, const float* fingerValues,
                        SkeletonPose* local);
void ApplyTranslationDoF(const HumanoidConstant* human, const MusclePose* pose, SkeletonPose* local,
                         SkeletonPose* global);

enum FootGoal : int32_t { kLeftFootGoal = 0, kRightFootGoal = 1 };
/// Pins a foot goal (weights 1); with stabilised feet after the first evaluation, limits how
/// fast the goal may move from the remembered foot; then pushes it sideways by the lateral offset.
void StabilizeFootGoal(FootGoal foot, const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                       const AvatarWorkspace* workspace, AvatarOutput* output);

}  // namespace kinevra
