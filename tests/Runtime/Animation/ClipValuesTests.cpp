/*
 * Follows a clip from time to result: mapping time to a cycle position, binding sampled curves to
 * typed value slots, correcting for a seamless loop, and extracting root motion. The earlier tests
 * drive these steps separately with hand-filled buffers and arrays. The final one runs them
 * together through a single evaluation call. Values travel with a mask that tells which slots the
 * clip has set, and slots without a curve take their value from a default array.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/ClipEvaluation.h"
#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {
using namespace kinevra;
using math::F4;

TEST(ClipTime, LoopingClampedAndReversedCyclePositions) {
  struct Case {
    bool looping;
    float t, offset, direction;
    float position;
  };
  // Looping wraps (-0.25 becomes 0.75) and adds the offset, while a clip that does not loop clamps
  // to 0..1 and ignores the offset. A reversed direction mirrors the position, 1 - 0.2 = 0.8, and
  // negative zero counts as reversed, so the sign bit decides and not a comparison with 0.
  const Case cases[] = {{true, -0.25f, 0, 1, 0.75f}, {true, 2.25f, 0, 1, 0.25f}, {true, 0.5f, 0.25f, 1, 0.75f},
                        {false, 1.7f, 0, 1, 1.0f},   {false, -0.3f, 0, 1, 0.0f}, {false, 0.5f, 0.25f, 1, 0.5f},
                        {true, 0.2f, 0, -1, 0.8f},   {false, 0.2f, 0, -1, 0.8f}, {true, 0.2f, 0, -0.0f, 0.8f}};
  for (const Case& c : cases) {
    // Both start at -1, a value no case expects, so a result that is not written shows up.
    float p = -1, integral = -1;
    const float time = ComputeClipTime(c.looping, p, integral, c.t < 0, c.t, 2.0f, 4.0f, c.offset, c.direction);
    EXPECT_NEAR(p, c.position, 1e-6f) << c.t << " looping " << c.looping;
    // The clip runs from 2 to 4, so position 0.75 means time 3.5.
    EXPECT_NEAR(time, 2.0f + 2.0f * c.position, 1e-5f);
  }
  float p, integral;
  ComputeClipTime(true, p, integral, false, 2.25f, 0, 1, 0, 1);
  // The integral part counts finished cycles: 2.25 is two cycles plus a quarter.
  EXPECT_EQ(integral, 2.0f);
}

/// Positions, quaternions, floats and ints of one slot each, bound to curves of a buffer.
struct Bound {
  memory::KinevraAllocator alloc;
  ValueArrayConstant* layout;
  ValueArray *def, *out;
  ValueArrayMask* mask;
  Bound() {
    const uint32_t types[] = {kPositionType, kQuaternionType, kQuaternionType, kFloatType, kIntType, kIntType};
    // Indices count within a kind, so the two quaternions and the two ints each run 0, 1.
    const uint32_t index[] = {0, 0, 1, 0, 0, 1};
    layout = CreateValueArrayConstant(kFloatType, 6, alloc);
    for (uint32_t i = 0; i < 6; ++i) layout->m_ValueArray[i] = ValueConstant{i, 0, types[i], index[i]};
    def = CreateValueArray(layout, alloc);
    out = CreateValueArray(layout, alloc);
    mask = CreateValueArrayMask(layout, alloc);
    // Distinct defaults make a slot that fell back recognisable in the output.
    def->m_FloatValues[0] = 42.0f;
    def->m_IntValues[0] = -7, def->m_IntValues[1] = -8;
  }
  // The layout goes last because the arrays and the mask were created from it.
  ~Bound() {
    DestroyValueArray(def, alloc);
    DestroyValueArray(out, alloc);
    DestroyValueArrayMask(mask, alloc);
    DestroyValueArrayConstant(layout, alloc);
  }
};

TEST(ClipValues, BindWritesBoundSlotsAndDefaultsUnboundOnes) {
  Bound b;
  // Curves 0 to 2 hold a position, 3 to 6 a quaternion, 7 to 9 Euler angles in degrees, and 10 and
  // 11 object indices stored as floats.
  float samples[] = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f, 90, 0, 0, 1.0f, 7.0f};
  CurveSampleBuffer buffer{samples, 12};
  // Each entry names the first curve of its slot, with -1 for none. Quaternion slot 1 has no
  // rotation curve and is built from the Euler curves at 7.
  const int16_t positions[] = {0}, rotations[] = {3, -1}, eulers[] = {-1, 7}, orders[] = {0, 0}, floats[] = {-1},
                ints[] = {10, 11};
  // The table is read in strides of the record size passed to the call, with the value in the
  // leading int.
  struct Record {
    int32_t value, pad;
  } objects[2] = {{100, 0}, {200, 0}};
  ClipValueBinding binding;
  binding.m_PositionCount = 1, binding.m_PositionCurves = positions;
  binding.m_QuaternionCount = 2, binding.m_RotationCurves = rotations, binding.m_EulerCurves = eulers,
  binding.m_RotationOrders = orders;
  binding.m_FloatCount = 1, binding.m_FloatCurves = floats;
  binding.m_IntCount = 2, binding.m_IntCurves = ints;
  binding.m_ObjectTable = reinterpret_cast<const uint8_t*>(objects), binding.m_ObjectCount = 2;
  ClipConstant clip{};
  // The flag changes only how a slot without a curve is masked; its default is written either way.
  for (bool unbound : {false, true}) {
    BindClipValues(b.def, clip, buffer, binding, sizeof(Record), b.out, b.mask, unbound);
    EXPECT_EQ(b.out->m_PositionValues[0].y, 2.0f);
    EXPECT_EQ(b.mask->m_PositionValues[0], 1);
    EXPECT_EQ(b.out->m_QuaternionValues[0].x, 0.5f);  // passed on unnormalised
    // 90 degrees about x has the half-angle sine 0.7071.
    EXPECT_NEAR(b.out->m_QuaternionValues[1].x, 0.7071f, 1e-3f);
    EXPECT_EQ(b.out->m_FloatValues[0], 42.0f);
    EXPECT_EQ(b.mask->m_FloatValues[0], unbound ? 1 : 0);
    // Sample 1.0 selects record 1, whose value is 200.
    EXPECT_EQ(b.out->m_IntValues[0], 200);
    EXPECT_EQ(b.mask->m_IntValues[0], 1);
    // Object index 7 lies outside the two-record table: the default, and the flag stays clear.
    EXPECT_EQ(b.out->m_IntValues[1], -8);
    EXPECT_EQ(b.mask->m_IntValues[1], 0);
  }
}

TEST(ClipValues, ReferenceSubtractionAndSeamlessLoop) {
  Bound b;
  ValueArray *start = CreateValueArray(b.layout, b.alloc), *stop = CreateValueArray(b.layout, b.alloc);
  ValueArrayMask* all = CreateValueArrayMask(b.layout, b.alloc);
  // Every slot is marked, so the loop and the subtraction apply to all of them.
  SetMask(all, true);
  start->m_FloatValues[0] = 1.0f, stop->m_FloatValues[0] = 3.0f;
  b.out->m_FloatValues[0] = 3.0f;
  start->m_QuaternionValues[0] = math::Normalize(F4(0, 0.3f, 0, 1));
  // Deliberately of length 2, so that the normalising done by the loop can be seen even at
  // position 0.
  b.out->m_QuaternionValues[0] = F4(0, 0, 0, 2);
  ApplySeamlessLoopToValues(start, stop, b.out, all, 0.0f);
  EXPECT_EQ(b.out->m_FloatValues[0], 3.0f);
  EXPECT_NEAR(b.out->m_QuaternionValues[0].w, 1.0f, 1e-6f);  // normalised by the loop
  // The correction adds position × (start - stop), here 3 + 1 × (1 - 3) = 1. It works in place on
  // the output of the call before it.
  ApplySeamlessLoopToValues(start, stop, b.out, all, 1.0f);
  EXPECT_EQ(b.out->m_FloatValues[0], 1.0f);  // a value at its stop becomes its start
  EXPECT_NEAR(b.out->m_QuaternionValues[0].y, start->m_QuaternionValues[0].y, 1e-5f);
  // The output now equals the start values, so removing them as reference leaves 0 and the
  // identity rotation.
  SubtractReferenceValues(start, b.out, all);
  EXPECT_EQ(b.out->m_FloatValues[0], 0.0f);
  EXPECT_NEAR(b.out->m_QuaternionValues[0].w, 1.0f, 1e-5f);
  DestroyValueArray(start, b.alloc);
  DestroyValueArray(stop, b.alloc);
  DestroyValueArrayMask(all, b.alloc);
}

/// MotionT.x sampled from 0 at clip time 0 to 1 at clip time 1 (start 0, stop 1).
fixtures::Blob MovingClip(bool looping, bool seamlessLoop = false) {
  fixtures::ClipDesc d;
  d.sampledCurves = 1;
  d.sampleRate = 1.0f;
  d.sampled = {0.0f, 1.0f};
  // Start and stop value of the one curve, which the loop correction and the motion across a
  // boundary depend on.
  d.deltas = {{0.0f, 1.0f}};
  d.curveIds = {{kMotionCurveId, 0}};
  d.looping = looping;
  d.seamlessLoop = seamlessLoop;
  fixtures::BlobBuilder b;
  fixtures::WriteClip(b, d);
  return b.Finish();
}

TEST(RootMotion, LoopBoundariesInsertWholeCycles) {
  memory::KinevraAllocator alloc;
  const fixtures::Blob blob = MovingClip(true);
  const ClipConstant& clip = *blob.Root<ClipConstant>();
  StreamedKeyCache* cache = CreateStreamedKeyCache(*clip.m_CurveData, 1, alloc);
  struct Case {
    float previous, time, direction;
    float dx, dt;
  };
  // From 0.9 to 1.1 the motion is 0.1 up to the end plus 0.1 from the start, not 0.1 - 0.9 = -0.8.
  // From 0.9 to 2.1 one whole cycle lies between, giving 0.1 + 1 + 0.1 = 1.2. Direction 0 yields
  // no motion and no elapsed time.
  for (const Case& c : {Case{0.9f, 1.1f, 1, 0.2f, 0.2f}, Case{0.9f, 2.1f, 1, 1.2f, 1.2f},
                        Case{0.2f, 0.4f, 1, 0.2f, 0.2f}, Case{0.5f, 0.5f, 0, 0.0f, 0.0f}}) {
    MotionResult m;
    ClearMotion(&m);
    ClipSampleInput in;
    in.m_PreviousTime = c.previous, in.m_Time = c.time, in.m_Direction = c.direction;
    EvaluateGenericRootMotion(clip, in, m, *cache);
    EXPECT_NEAR(m.m_DeltaTime, c.dt, 1e-5f) << c.previous << " → " << c.time;
    // Velocity is motion per second, so multiplying by the elapsed time gives back the distance.
    EXPECT_NEAR(m.m_Velocity.x * m.m_DeltaTime, c.direction == 0 ? 0.0f : c.dx, 1e-4f) << c.previous << " → " << c.time;
    if (c.direction == 0) {
      EXPECT_EQ(m.m_Velocity.x, 0.0f);
    }
    EXPECT_NEAR(m.m_AngularVelocity.y, 0.0f, 1e-6f);
  }
  DestroyStreamedKeyCache(cache, alloc);
}

TEST(RootMotion, UnchangedTimeAndMissingCurves) {
  memory::KinevraAllocator alloc;
  const fixtures::Blob blob = MovingClip(false);
  const ClipConstant& clip = *blob.Root<ClipConstant>();
  StreamedKeyCache* cache = CreateStreamedKeyCache(*clip.m_CurveData, 1, alloc);
  MotionResult m;
  ClearMotion(&m);
  ClipSampleInput in;
  // Equal times leave no step to divide by, so velocity and elapsed time are 0, yet the current
  // motion transform is still sampled.
  in.m_PreviousTime = in.m_Time = 0.4f;
  EvaluateGenericRootMotion(clip, in, m, *cache);
  EXPECT_EQ(m.m_Velocity.x, 0.0f);
  EXPECT_EQ(m.m_DeltaTime, 0.0f);
  EXPECT_NEAR(m.m_MotionX.t.x, 0.4f, 1e-6f);
  DestroyStreamedKeyCache(cache, alloc);

  fixtures::ClipDesc none;
  none.noCurveData = true;
  fixtures::BlobBuilder b;
  fixtures::WriteClip(b, none);
  const fixtures::Blob empty = b.Finish();
  // Never filled, because a clip without curve data has nothing to sample; the call merely
  // requires a cache.
  StreamedKeyCache unused;
  // Marker values: the call resets the current motion transform but must leave the elapsed time
  // and the start transform alone.
  m.m_DeltaTime = 0.5f;
  m.m_MotionX.t.x = 3.0f;
  m.m_MotionStartX.t.x = 9.0f;
  in.m_Time = 0.6f;
  EvaluateGenericRootMotion(*empty.Root<ClipConstant>(), in, m, unused);
  EXPECT_EQ(m.m_MotionX.t.x, 0.0f);
  EXPECT_EQ(m.m_DeltaTime, 0.5f);
  EXPECT_EQ(m.m_MotionStartX.t.x, 9.0f);
}

TEST(RootMotion, TransformHelpers) {
  const math::float4 q = OrientationOffsetRotation(270.0f);
  // 270 degrees comes out as the equivalent -90 degrees, hence the negative y and positive w.
  EXPECT_NEAR(q.y, -0.7071f, 2e-3f);
  EXPECT_NEAR(q.w, 0.7071f, 2e-3f);
  TransformX x;
  x.t = F4(1, 0, 0, 0);
  EXPECT_EQ(RepeatTransformX(x, 0).t.x, 0.0f);
  // Repeating chains the transform, so three steps of 1 along x give 3, and zero steps give no
  // movement.
  EXPECT_EQ(RepeatTransformX(x, 3).t.x, 3.0f);
  MotionResult m;
  m.m_DeltaTime = 0.5f;
  ComputeAngularVelocity(m, math::Normalize(F4(0, 0.38268343f, 0, 0.9238795f)));  // 45 degrees about y
  // 45 degrees is 0.7854 radians, and covering it in 0.5 s doubles the rate to about 1.571 radians
  // per second.
  EXPECT_NEAR(m.m_AngularVelocity.y, 0.785398f * 2.0f, 5e-3f);                    // the arcsine polynomial
  m.m_DeltaTime = 0.0f;
  ComputeAngularVelocity(m, F4(0, 0.5f, 0, 1));
  // A zero step gives zero velocity instead of a division by zero.
  EXPECT_EQ(m.m_AngularVelocity.y, 0.0f);
}
TEST(ClipEvaluation, SamplesBindsAndLoopsOneClip) {
  memory::KinevraAllocator alloc;
  // Float slot 0 bound to a sampled curve rising 0 → 1 over the clip (start 0, stop 1); float
  // slot 1 unbound; MotionT.x is the same curve.
  const fixtures::Blob blob = MovingClip(true, true);
  const ClipConstant& clip = *blob.Root<ClipConstant>();
  ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 2, alloc);
  ValueArray *def = CreateValueArray(layout, alloc), *out = CreateValueArray(layout, alloc);
  ValueArrayMask* mask = CreateValueArrayMask(layout, alloc);
  def->m_FloatValues[1] = 4.0f;
  const int16_t floats[] = {0, -1};
  ClipValueBinding binding;
  binding.m_FloatCount = 2, binding.m_FloatCurves = floats;
  StreamedKeyCache* cache = CreateStreamedKeyCache(*clip.m_CurveData, 1, alloc);
  ClipSampleInput in;
  in.m_PreviousTime = 0.25f, in.m_Time = 0.75f;
  MotionResult motion;
  ClearMotion(&motion);
  ClipEvaluationOptions options;
  options.motionWanted = true;
  // Runs the whole path in one call and returns the cycle position, which equals the time here
  // because the clip is one second long.
  const float p = EvaluateClipGenericValues(&clip, binding, in, cache, def, out, mask, &motion, options, alloc);
  EXPECT_FLOAT_EQ(p, 0.75f);
  // The seamless loop adds p × (start − stop) = −0.75 to the sample 0.75.
  EXPECT_NEAR(out->m_FloatValues[0], 0.0f, 1e-6f);
  EXPECT_EQ(mask->m_FloatValues[0], 1);
  EXPECT_EQ(out->m_FloatValues[1], 4.0f);
  EXPECT_EQ(mask->m_FloatValues[1], 0);
  // Velocities hold the step's motion; no gravity-weight slot on a plain rig gives 1.
  EXPECT_NEAR(motion.m_Velocity.x, 0.5f, 1e-5f);
  EXPECT_EQ(motion.m_GravityWeight, 1.0f);

  // Without a clip constant: the mask clears, or (defaults not written) every default is copied.
  options.writesDefaults = false;
  // Both the clip and the cache may be null on this path. The returned position is 0 and the
  // motion left from the previous call is cleared.
  EXPECT_EQ(EvaluateClipGenericValues(nullptr, binding, in, nullptr, def, out, mask, &motion, options, alloc), 0.0f);
  // Copied defaults count as set, unlike the unbound slot 1 above, whose mask stayed 0.
  EXPECT_EQ(mask->m_FloatValues[0], 1);
  EXPECT_EQ(out->m_FloatValues[0], 0.0f);
  EXPECT_EQ(motion.m_Velocity.x, 0.0f);
  DestroyStreamedKeyCache(cache, alloc);
  DestroyValueArray(def, alloc);
  DestroyValueArray(out, alloc);
  DestroyValueArrayMask(mask, alloc);
  DestroyValueArrayConstant(layout, alloc);
}
}  // namespace
