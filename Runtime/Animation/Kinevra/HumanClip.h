#pragma once
// A humanoid clip: its muscle pose from the curves under the fixed pose ids, the body's root
// motion in the frame of the clip's motion transform (loop, offset and hold options, the match
// target, mirroring), the previous feet and the foot speeds, and the muscle-pose arithmetic of
// seamless loops, additive clips and mirroring.

#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/ClipValues.h"

namespace kinevra {

/// First curve id of each part of a muscle pose (the body is the root curve id's seven).
enum HumanCurveId : int {
  kMuscleCurveId = 42,
  kLeftFingerCurveId = 94,
  kRightFingerCurveId = 114,
  kTranslationDoFCurveId = 134,
};

/// The pose's body, goals (position and rotation), muscles, fingers and translation offsets
/// from per-curve values (`count` of them); a curve id the clip lacks gives 0 (1 for a
/// rotation's w). Other fields keep their values.
void MusclePoseFromCurveValues(const ClipConstant& clip, const float* values, uint32_t count, MusclePose* pose);
/// The same from the start value of each curve's value delta.
void MusclePoseFromStartValues(const ClipConstant& clip, MusclePose* pose);
void ReferencePoseFromReferenceValues(const ClipConstant& clip, MusclePose* pose);
void ReferencePoseFromStartValues(const ClipConstant& clip, MusclePose* pose);

/// Body and goal transforms a ∘ b, values a + b (`out` may be a or b).
void ComposeMusclePoses(MusclePose* out, const MusclePose* a, const MusclePose* b);
/// Body and goal transforms b⁻¹ ∘ a with unit scale, values a − b (`out` may be a or b).
void SubtractMusclePoses(MusclePose* out, const MusclePose* a, const MusclePose* b);
/// Transforms weighted by w (translation scaled, rotation's axis part scaled), values × w.
void WeightMusclePose(MusclePose* out, const MusclePose* pose, float w);
/// The pose mirrored left for right, in place; mirroring twice gives the pose back.
void MirrorMusclePose(MusclePose* pose);

/// The motion, root and foot transforms at the previous time, sampled before the curves.
void SamplePreviousHumanX(const ClipConstant& clip, const ClipSampleInput& input, MotionResult& motion,
                          StreamedKeyCache& cache);
/// The clip's muscle pose from `samples` into `pose`, expressed in the frame of the current
/// motion transform, and the step's motion, match target and foot speeds into `motion`.
void EvaluateHumanClipMotion(const ClipConstant& clip, const ClipSampleInput& input, const CurveSampleBuffer& samples,
                             MotionResult& motion, MusclePose* pose, StreamedKeyCache& cache);
/// An additive clip's pose made relative to its reference pose; its goals and motion cleared.
void EvaluateAdditiveHumanClip(const ClipConstant& clip, MotionResult& motion, MusclePose* pose);

}  // namespace kinevra
