#pragma once
// The frame's root motion as a transform delta, the humanoid's pivot between its feet (the delta
// is corrected so the pivot stays planted), and the avatar transform the delta advances.

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

math::float4 MotionDeltaPosition(const MotionResult& motion);
/// The rotation by angular velocity × delta time (identity for none).
math::float4 MotionDeltaRotation(const MotionResult& motion);
TransformX MotionDeltaX(const MotionResult& motion);
/// Velocity from a delta (0 without a time step).
void SetMotionVelocity(MotionResult& motion, const TransformX& delta);
/// Velocity and angular velocity from a delta (0 without a time step).
void SetMotionFromDelta(MotionResult& motion, const TransformX& delta);
/// The fixed rotation of a goal's axes (goal 0..3: left foot, right foot, left hand, right hand).
math::float4 GoalAxisRotation(int32_t goal);

/// For a humanoid: corrects the frame's delta so the pivot between the feet stays planted, records
/// the new pivot and weight, and writes the frame's avatar transform into the workspace.
void ComputeRootDeltaAndPivot(const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                              AvatarWorkspace* workspace, AvatarOutput* output);
/// Advances the avatar transform by the frame's delta (its translation in human scale for a humanoid).
void ApplyRootDeltaToAvatarX(const AvatarConstant* constant, const AvatarOutput* output, AvatarMemory* memory);

}  // namespace kinevra
