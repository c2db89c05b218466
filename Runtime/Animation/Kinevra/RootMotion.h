#pragma once
// Root motion of a clip: the transform samplers of the fixed curve ids, the motion delta across
// loop boundaries, the angular velocity of a delta rotation and the root motion of clips played
// without a humanoid rig.

#include "Runtime/Animation/Kinevra/ClipValues.h"

namespace kinevra {

enum ClipCurveId { kMotionCurveId = 0, kRootCurveId = 7, kGoalCurveId = 14 };

TransformX SampleMotionX(const ClipConstant& clip, StreamedKeyCache& cache, float time);
TransformX SampleRootX(const ClipConstant& clip, StreamedKeyCache& cache, float time);
TransformX SampleGoalX(const ClipConstant& clip, StreamedKeyCache& cache, float time, int goal);
TransformX MotionStartX(const ClipConstant& clip);
TransformX MotionStopX(const ClipConstant& clip);
TransformX RootStartX(const ClipConstant& clip);
TransformX RootStopX(const ClipConstant& clip);
bool HasMotionCurves(const ClipConstant& clip);
bool HasRootCurves(const ClipConstant& clip);

TransformX RepeatTransformX(const TransformX& x, int32_t n);
TransformX ComputeLoopedDeltaX(const TransformX& current, const TransformX& previous, const TransformX& start,
                               const TransformX& stop, int32_t n);
void ComputeAngularVelocity(MotionResult& motion, math::float4 q);
/// The rotation about the vertical axis left in q.
math::float4 Heading(math::float4 q);
/// normalise(0, tan(half angle), 0, 1) of `degrees` about the vertical axis.
math::float4 OrientationOffsetRotation(float degrees);
/// The clip's options for root curves on `start` and `others` (already reduced to headings):
/// level and from-start offsets and the orientation offset on all, the holds on the others.
void ApplyRootCurveOptions(const ClipConstant& clip, TransformX& start, TransformX* const* others, int count);
/// The step's motion delta across loop boundaries (start and stop swap when playing against the
/// boundary), its rotation reduced to the vertical turn with `headingOnly` and limited by the
/// clip's holds with `holds`.
TransformX ClipMotionDelta(const ClipConstant& clip, const ClipSampleInput& input, float previousIntegral,
                           float currentIntegral, TransformX start, TransformX stop, const TransformX& previous,
                           const TransformX& current, bool headingOnly, bool holds);
/// The motion's delta time, velocity and angular velocity from the step's delta.
void SetClipMotionVelocity(const ClipConstant& clip, const ClipSampleInput& input, const TransformX& delta,
                           MotionResult& motion);
void EvaluateGenericRootMotion(const ClipConstant& clip, const ClipSampleInput& input, MotionResult& motion,
                               StreamedKeyCache& cache);

}  // namespace kinevra
