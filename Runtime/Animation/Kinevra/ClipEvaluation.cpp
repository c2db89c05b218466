/*
 * Evaluates one clip for one step: it picks the clip time, samples the curves into a temporary
 * buffer, binds them to value slots and then adjusts those slots for additive or seamlessly
 * looping clips. The mask written while binding steers the later stages, so binding has to come
 * before them. Scratch arrays come from the temp allocator and go back to it before the evaluation
 * returns.
 */
#include "Runtime/Animation/Kinevra/ClipEvaluation.h"

#include "Runtime/Animation/Kinevra/HumanClip.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace kinevra {

ValueArray* CreateValueArrayLike(const ValueArray& shape, memory::Allocator& alloc) {
  ValueArray* a = alloc.Construct<ValueArray>(8);
  // The type of fill sets the element type of each array, so the casts in the calls below matter.
  // GetClipBoundaryValues leaves slots without a curve untouched, and these fills then make start
  // equal stop, which gives no loop correction.
  auto make = [&](uint32_t& count, auto& ptr, uint32_t n, size_t alignment, auto fill) {
    count = n;
    auto* p = alloc.ConstructArray<decltype(fill)>(n, alignment);
    for (uint32_t i = 0; i < n; ++i) p[i] = fill;
    ptr = p;
  };
  make(a->m_BoolCount, a->m_BoolValues, shape.m_BoolCount, 1, uint8_t(0));
  make(a->m_IntCount, a->m_IntValues, shape.m_IntCount, 4, int32_t(0));
  make(a->m_FloatCount, a->m_FloatValues, shape.m_FloatCount, 4, 0.0f);
  make(a->m_PositionCount, a->m_PositionValues, shape.m_PositionCount, 16, math::F4(0, 0, 0, 0));
  make(a->m_QuaternionCount, a->m_QuaternionValues, shape.m_QuaternionCount, 16, math::QuatIdentity());
  make(a->m_ScaleCount, a->m_ScaleValues, shape.m_ScaleCount, 16, math::F4(1, 1, 1, 1));
  return a;
}

float EvaluateClipGenericValues(const ClipConstant* clip, const ClipValueBinding& binding, const ClipSampleInput& in,
                                StreamedKeyCache* cache, const ValueArray* defaults, ValueArray* out,
                                ValueArrayMask* mask, MotionResult* motion, const ClipEvaluationOptions& o,
                                memory::Allocator& temp) {
  const ClipCurveData* curves = clip ? clip->m_CurveData.Get() : nullptr;
  if (!clip || !cache || !curves) {
    if (o.writesDefaults) {
      ClearMask(mask);
    } else {
      // CopyMaskedDefaults copies only marked slots, so the mask is set before it runs.
      SetMask(mask, true);
      CopyMaskedDefaults(defaults, out, mask);
    }
    if (o.motionWanted && motion) ClearMotion(motion);
    return 0.0f;
  }
  float position = 0.0f, integral = 0.0f;
  const float time =
      ComputeClipTime(clip->m_Looping != 0, position, integral, in.m_Time < 0.0f, in.m_Time, clip->m_StartTime,
                      clip->m_StopTime, clip->m_CycleOffset + in.m_CycleOffset, in.m_Direction);
  MusclePose* pose = motion ? o.humanPose : nullptr;
  if (pose)
    SamplePreviousHumanX(*clip, in, *motion, *cache);
  else if (o.motionWanted && motion)
    EvaluateGenericRootMotion(*clip, in, *motion, *cache);

  CurveSampleBuffer* samples = CreateClipSampleBuffer(*curves, temp);
  EvaluateAllCurves(*curves, time, *cache, *samples);
  // A slot without a curve gets its default either way; it is marked only when writesDefaults is
  // false.
  BindClipValues(defaults, *clip, *samples, binding, o.objectStride, out, mask, !o.writesDefaults);

  const bool seamless = clip->m_Looping && clip->m_SeamlessLoop;
  ValueArray *start = nullptr, *stop = nullptr, *reference = nullptr;
  if (o.additive || seamless) {
    start = CreateValueArrayLike(*out, temp);
    stop = CreateValueArrayLike(*out, temp);
    reference = CreateValueArrayLike(*out, temp);
    GetClipBoundaryValues(*clip, binding, mask, start, stop, reference);
  }
  if (pose) {
    EvaluateHumanClipMotion(*clip, in, *samples, *motion, pose, *cache);
    if (o.additive) EvaluateAdditiveHumanClip(*clip, *motion, pose);
  }
  // Runs before the reference is subtracted, so the gravity weight is read as an absolute value
  // and not as a difference.
  if (o.motionWanted && motion) FinishClipMotion(*clip, out, mask, *motion, o);
  if (o.additive) SubtractReferenceValues(reference, out, mask);
  if (seamless) ApplySeamlessLoopToValues(start, stop, out, mask, position);

  DestroyValueArray(start, temp);
  DestroyValueArray(stop, temp);
  DestroyValueArray(reference, temp);
  DestroyCurveSampleBuffer(samples, temp);
  return position;
}

void FinishClipMotion(const ClipConstant& clip, const ValueArray* values, const ValueArrayMask* mask, MotionResult& m,
                      const ClipEvaluationOptions& o) {
  // An index outside the float slots or an unmarked slot falls through to the fixed rules: index 5
  // with 4 floats reads no value.
  const int32_t g = o.gravityWeightIndex;
  if (g >= 0 && values && mask && uint32_t(g) < values->m_FloatCount && uint32_t(g) < mask->m_FloatCount &&
      mask->m_FloatValues[size_t(g)])
    m.m_GravityWeight = values->m_FloatValues[size_t(g)];
  else if (o.rootNodeRig)
    m.m_GravityWeight = clip.m_HoldHeight ? 1.0f : 0.0f;
  else
    m.m_GravityWeight = 1.0f;
  if (!o.linearVelocityBlending) {
    // Scales in place, so a second call on the same motion would scale again. A velocity of 2 over
    // a delta time of 0.5 becomes 1.
    m.m_Velocity = m.m_Velocity * m.m_DeltaTime;
    m.m_AngularVelocity = m.m_AngularVelocity * m.m_DeltaTime;
  }
}

}  // namespace kinevra
