#pragma once
// Muscle values and joint rotations: a humanoid joint's up to three muscle values become its
// local rotation through the joint's axes (limits, signs, the rotation mode and the pre- and
// post-rotations), and back; and the twist-axis fix of the twist passes. The numerics are the
// runtime's fixed polynomials, so results match data authored against them.

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

/// The node's joint axes, or null (no axes, or an index outside the skeleton's axes; none for -1).
const SkeletonAxes* NodeAxes(const SkeletonConstant* skeleton, int32_t node);

/// Writes the node's local rotation from the muscle vector (x twist, y and z the two swings);
/// translation and scale are untouched. A node without axes takes normalise(m.x, m.y, m.z, 1).
void MusclesToRotation(const SkeletonConstant* skeleton, SkeletonPose* localPose, math::float4 muscles, int32_t node);
/// The muscle vector of the node's local rotation (w unspecified); without axes, the raw
/// half-angle tangents. A zero w is read as 1e-6.
math::float4 RotationToMuscles(const SkeletonConstant* skeleton, const SkeletonPose* localPose, int32_t node);
/// Turns `rotation` so that its joint x axis points where `oldRotation` had it, keeping its twist
/// about that axis; a node without axes leaves it unchanged.
void KeepTwistAxis(const SkeletonConstant* skeleton, math::float4 oldRotation, math::float4& rotation, int32_t node);

/// The joint-frame rotation of muscle values under one axes record, and the inverse (exposed for
/// the limb solver and the tests).
math::float4 AxesMusclesToRotation(const SkeletonAxes& axes, math::float4 muscles);
math::float4 AxesRotationToMuscles(const SkeletonAxes& axes, math::float4 rotation);

/// The half-angle tangent step: wrap(angle) / 2 clamped to just below a quarter turn, then tan.
float HalfAngleTangent(float angle);

}  // namespace kinevra
