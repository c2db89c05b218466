#pragma once
// One clip's evaluation in the order the clip playable runs it: clip time, generic root motion or
// the humanoid's previous sample, every curve sampled and bound into value slots, boundary
// values, the humanoid's pose and motion, additive reference and seamless loop; then the motion
// output's gravity weight and velocity scaling.

#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"

namespace kinevra {

struct ClipEvaluationOptions {
  bool writesDefaults = true;       // slots without a curve keep their default, unmarked
  bool additive = false;            // values relative to the clip's reference pose
  bool motionWanted = false;        // root motion into the motion output
  uint32_t objectStride = 4;        // bytes per object record of the int curves
  int32_t gravityWeightIndex = -1;  // float slot of the gravity weight, -1 = none
  bool rootNodeRig = false;         // a humanoid or a rig with a root node (gravity weight from hold height)
  bool linearVelocityBlending = false;
  MusclePose* humanPose = nullptr;  // a humanoid's muscle pose out (its motion is the body's)
};

/// A value array with the same counts as `shape`, values as created (0, identity quaternions,
/// unit scales).
ValueArray* CreateValueArrayLike(const ValueArray& shape, memory::Allocator& alloc);

/// Returns the cycle position (0 without a clip constant). `cache` may be null only without a
/// clip constant; `motion` may be null when no motion is wanted.
float EvaluateClipGenericValues(const ClipConstant* clip, const ClipValueBinding& binding, const ClipSampleInput& input,
                                StreamedKeyCache* cache, const ValueArray* defaults, ValueArray* out,
                                ValueArrayMask* mask, MotionResult* motion, const ClipEvaluationOptions& options,
                                memory::Allocator& temp);

/// The gravity weight from the evaluated values (or the clip's hold-height rule) and, unless
/// velocities blend linearly, the velocities turned into the step's translation and rotation.
void FinishClipMotion(const ClipConstant& clip, const ValueArray* values, const ValueArrayMask* mask,
                      MotionResult& motion, const ClipEvaluationOptions& options);

}  // namespace kinevra
