#pragma once
// The end step of the humanoid evaluation: the arms' and legs' twist spread between neighbouring
// bones by the humanoid's twist shares, then the human skeleton's pose written into the avatar's
// own skeleton pose (transforms or matrices), the human root re-expressed as its avatar node.

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

void FinishAvatarPose(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                      const AvatarMemory* memory, AvatarWorkspace* workspace);
void DistributeLimbTwists(const HumanoidConstant* human, SkeletonPose* local, SkeletonPose* scratch);
/// Moves (1 - factor) of the parent bone's twist into the child, whose global rotation is kept.
void DistributeTwist(const HumanoidConstant* human, SkeletonPose* local, SkeletonPose* scratch, int32_t parentBone,
                     int32_t childBone, float factor);
/// A bone matrix as translation, rotation and scale (identity axes for degenerate columns).
TransformX DecomposeMatrix(const Matrix44& m);

}  // namespace kinevra
