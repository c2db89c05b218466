// Humanoid clips: the muscle pose from the fixed curve ids, the pose arithmetic (mirror, subtract,
// weight), the match target at the clip's stop, motion curves ignoring the root options, the
// mirrored evaluation and the additive pose.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Kinevra/HumanClip.h"
#include "Runtime/Animation/Kinevra/KinevraMath.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace human_clip_tests {

using namespace kinevra;
using namespace kinevra::math;

// Both transforms are read as three runs of four floats starting at each x, so the w of the
// translation and scale is compared too. Rotations are compared component by component: q and -q
// count as different although they turn the same way.
void ExpectSameX(const TransformX& a, const TransformX& b, float tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR((&a.t.x)[c], (&b.t.x)[c], tolerance) << what << " t" << c;
    EXPECT_NEAR((&a.q.x)[c], (&b.q.x)[c], tolerance) << what << " q" << c;
    EXPECT_NEAR((&a.s.x)[c], (&b.s.x)[c], tolerance) << what << " s" << c;
  }
}

// Covers the muscles, fingers and translation degrees of freedom (x, y and z only). The body, the
// goals and the goal weights are left out, so a caller that cares about those pairs this with
// ExpectSameX. A tolerance of 0 demands exact equality.
void ExpectSameValues(const MusclePose& a, const MusclePose& b, float tolerance, const std::string& what) {
  for (int m = 0; m < kMuscleCount; ++m) EXPECT_NEAR(a.m_MuscleValues[m], b.m_MuscleValues[m], tolerance) << what << m;
  for (int f = 0; f < kFingerValueCount; ++f) {
    EXPECT_NEAR(a.m_LeftFingers.m_FingerValues[f], b.m_LeftFingers.m_FingerValues[f], tolerance) << what << f;
    EXPECT_NEAR(a.m_RightFingers.m_FingerValues[f], b.m_RightFingers.m_FingerValues[f], tolerance) << what << f;
  }
  for (int k = 0; k < kTranslationDoFCount; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR((&a.m_TranslationDoF[k].x)[c], (&b.m_TranslationDoF[k].x)[c], tolerance) << what << k;
}

// Normalizes q so that callers can write rotations as rough components with w at 1; the scale
// keeps the default of TransformX.
TransformX X(float4 t, float4 q) {
  TransformX x;
  x.t = t;
  x.q = Normalize(q);
  return x;
}

/// A pose with every value different and rotations off every axis.
MusclePose SomePose() {
  MusclePose p;
  InitMusclePose(&p);
  p.m_BodyX = X(F4(0.1f, 0.9f, -0.2f, 0), F4(0.1f, 0.2f, 0.05f, 1));
  // Neighbouring goals differ in both position and weight: goal 0 has x 0.3 and weight 0, goal 1
  // has x 0.6 and weight 0.25. A swap of sides therefore shows in either one.
  for (int g = 0; g < kGoalCount; ++g) {
    p.m_Goals[g].m_GoalX = X(F4(0.3f * float(g + 1), -0.1f, 0.2f, 0), F4(0.2f, -0.1f * float(g), 0.3f, 1));
    p.m_Goals[g].m_PositionWeight = 0.25f * float(g);
  }
  // Starts at 0.01 rather than 0, so a sign flip is visible on every muscle.
  for (int m = 0; m < kMuscleCount; ++m) p.m_MuscleValues[m] = 0.01f * float(m + 1);
  // The hands differ in sign and size, as in finger value 3 with 0.06 on the left and -0.09 on the
  // right, which tells a swap from a copy that stayed in place.
  for (int f = 0; f < kFingerValueCount; ++f) {
    p.m_LeftFingers.m_FingerValues[f] = 0.02f * float(f);
    p.m_RightFingers.m_FingerValues[f] = -0.03f * float(f);
  }
  for (int k = 0; k < kTranslationDoFCount; ++k) p.m_TranslationDoF[k] = F4(0.1f * float(k), 0.2f, -0.3f, 0);
  return p;
}

TEST(MusclePoseArithmetic, MirrorSwapsSidesAndTwiceGivesThePoseBack) {
  const MusclePose p = SomePose();
  MusclePose m = p;
  MirrorMusclePose(&m);
  EXPECT_FLOAT_EQ(m.m_MuscleValues[0], p.m_MuscleValues[0]);
  EXPECT_FLOAT_EQ(m.m_MuscleValues[1], -p.m_MuscleValues[1]);
  // With SomePose's numbers muscle 34 goes from 0.35 to 0.44, the value of muscle 43, with no
  // change of sign.
  EXPECT_FLOAT_EQ(m.m_MuscleValues[34], p.m_MuscleValues[43]) << "left arm takes the right arm's";
  EXPECT_FLOAT_EQ(m.m_MuscleValues[26], p.m_MuscleValues[18]) << "right leg takes the left leg's";
  EXPECT_FLOAT_EQ(m.m_Goals[0].m_GoalX.t.x, -p.m_Goals[1].m_GoalX.t.x) << "left foot from the right foot, mirrored";
  EXPECT_FLOAT_EQ(m.m_Goals[0].m_PositionWeight, p.m_Goals[0].m_PositionWeight) << "weights stay";
  EXPECT_FLOAT_EQ(m.m_BodyX.t.x, -p.m_BodyX.t.x);
  EXPECT_FLOAT_EQ(m.m_LeftFingers.m_FingerValues[3], p.m_RightFingers.m_FingerValues[3]);
  // Entries 3 and 4 are a left and right pair: x becomes -0.4, from the 0.4 of entry 4, instead of
  // its own 0.3.
  EXPECT_FLOAT_EQ(m.m_TranslationDoF[3].x, -p.m_TranslationDoF[4].x);
  // The second mirror runs in place on the first result. The plain values must return exactly,
  // while the transforms are allowed 1e-6.
  MirrorMusclePose(&m);
  ExpectSameX(m.m_BodyX, p.m_BodyX, 1e-6f, "body");
  for (int g = 0; g < kGoalCount; ++g) ExpectSameX(m.m_Goals[g].m_GoalX, p.m_Goals[g].m_GoalX, 1e-6f, "goal");
  ExpectSameValues(m, p, 0.0f, "mirrored twice ");
}

TEST(MusclePoseArithmetic, SubtractWeightAndCompose) {
  const MusclePose p = SomePose();
  MusclePose zero;
  InitMusclePose(&zero);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything; the pose
    // reaches them as an argument.
    void (*op)(MusclePose* out, const MusclePose& p);
    bool identity;  // identity transforms and zero values; else p with unit scales
  };
  const Case cases[] = {
      {"p - p", [](MusclePose* out, const MusclePose& q) { SubtractMusclePoses(out, &q, &q); }, true},
      {"p x 0", [](MusclePose* out, const MusclePose& q) { WeightMusclePose(out, &q, 0.0f); }, true},
      {"p x 1", [](MusclePose* out, const MusclePose& q) { WeightMusclePose(out, &q, 1.0f); }, false},
      {"(p - p) o p",
       [](MusclePose* out, const MusclePose& q) {
         SubtractMusclePoses(out, &q, &q);
         // The output is also the first operand here, so ComposeMusclePoses has to work in place.
         // Composing the identity left by the subtraction with q must give q again.
         ComposeMusclePoses(out, out, &q);
       },
       false},
  };
  for (const Case& c : cases) {
    // Starting from p rather than an empty pose means that an operation expected to give identity
    // fails if it leaves a compared field unwritten.
    MusclePose out = p;
    c.op(&out, p);
    const MusclePose& want = c.identity ? zero : p;
    ExpectSameX(out.m_BodyX, want.m_BodyX, 1e-6f, c.what);
    for (int g = 0; g < kGoalCount; ++g) ExpectSameX(out.m_Goals[g].m_GoalX, want.m_Goals[g].m_GoalX, 1e-6f, c.what);
    ExpectSameValues(out, want, 1e-6f, c.what);
  }
}

// A humanoid clip of constant curves: the body at (0, 1, 0.5) turned about y, left-hand goal
// at (0.4, 0, 0), muscle 5 at 0.3; its stop body 3 forward of the start.
struct HumanClip {
  explicit HumanClip(bool motionCurves = false, float level = 0.0f) {
    fixtures::ClipDesc d;
    const float4 q = Normalize(F4(0, 0.2f, 0, 1));
    // Values 0 to 6 are the body's translation and rotation, 7 to 13 the goal's translation and
    // identity rotation, and 14 the muscle. The second number of each curve id pair below indexes
    // this list.
    d.constants = {0, 1, 0.5f, q.x, q.y, q.z, q.w, 0.4f, 0, 0, 0, 0, 0, 1, 0.3f};
    for (int k = 0; k < 7; ++k) d.curveIds.push_back({kRootCurveId + k, k});
    // Each goal takes seven ids, three for translation and four for rotation, so goal 2 begins at
    // 2 x 7 = 14.
    for (int k = 0; k < 7; ++k) d.curveIds.push_back({kGoalCurveId + 14 + k, 7 + k});  // goal 2: left hand
    d.curveIds.push_back({kMuscleCurveId + 5, 14});
    if (motionCurves) {
      d.constants.insert(d.constants.end(), {0, 2, 0, 0, 0, 0, 1});
      for (int k = 0; k < 7; ++k) d.curveIds.push_back({kMotionCurveId + k, 15 + k});
    }
    // Runs after the motion constants are appended, so that they get deltas too. Both members hold
    // the constant itself, which makes every curve's start value equal its sampled value.
    for (float v : d.constants) d.deltas.push_back({v, v});
    fixtures::BlobBuilder b;
    fixtures::WriteClip(b, d);
    blob = b.Finish();
    clip = blob.Root<ClipConstant>();
    clip->m_StartX = X(F4(0, 1, 0, 0), F4(0, 0, 0, 1));
    InitMusclePose(&clip->m_DeltaPose);
    // The delta is the start relative to the stop: -3 in z from a start at (0, 1, 0) puts the stop
    // body at (0, 1, 3).
    clip->m_DeltaPose.m_BodyX = X(F4(0, 0, -3, 0), F4(0, 0, 0, 1));
    clip->m_Level = level;
    cache = CreateStreamedKeyCache(*clip->m_CurveData, int32_t(ClipCurveData::CurveCount(*clip->m_CurveData)), alloc);
    samples = CreateClipSampleBuffer(*clip->m_CurveData, alloc);
    InitMusclePose(&pose);
    ClearMotion(&motion);
  }
  // The allocator and the blob are members, so they are still alive while this body runs and hands
  // the buffers back.
  ~HumanClip() {
    DestroyCurveSampleBuffer(samples, alloc);
    DestroyStreamedKeyCache(cache, alloc);
  }
  // The order matters: EvaluateAllCurves must fill the samples for the current time before
  // EvaluateHumanClipMotion reads them, and all three steps share one key cache.
  void Evaluate(const ClipSampleInput& in) {
    SamplePreviousHumanX(*clip, in, motion, *cache);
    EvaluateAllCurves(*clip->m_CurveData, in.m_Time, *cache, *samples);
    EvaluateHumanClipMotion(*clip, in, *samples, motion, &pose, *cache);
  }

  memory::KinevraAllocator alloc;
  fixtures::Blob blob;
  ClipConstant* clip = nullptr;
  StreamedKeyCache* cache = nullptr;
  CurveSampleBuffer* samples = nullptr;
  MusclePose pose;
  MotionResult motion;
};

TEST(HumanClip, CurveValuesFillThePoseAndMissingIdsGiveZeros) {
  HumanClip c;
  // Leftover values are planted first, to tell a field that is overwritten from one that is left
  // alone.
  c.pose.m_Goals[2].m_PositionWeight = 0.7f;
  c.pose.m_MuscleValues[6] = 9.0f;
  MusclePoseFromStartValues(*c.clip, &c.pose);
  EXPECT_FLOAT_EQ(c.pose.m_BodyX.t.y, 1.0f);
  EXPECT_FLOAT_EQ(c.pose.m_Goals[2].m_GoalX.t.x, 0.4f);
  EXPECT_FLOAT_EQ(c.pose.m_Goals[2].m_PositionWeight, 0.7f) << "weights are not curves";
  EXPECT_FLOAT_EQ(c.pose.m_MuscleValues[5], 0.3f);
  EXPECT_FLOAT_EQ(c.pose.m_MuscleValues[6], 0.0f) << "a missing muscle reads 0";
  EXPECT_FLOAT_EQ(c.pose.m_Goals[0].m_GoalX.q.w, 1.0f) << "a missing rotation reads identity";
}

TEST(HumanClip, TheBodyTargetAtTimeOneIsTheStopTransform) {
  // The current motion frame is the body's heading at (0, 1, 0.5); the stop body lies at
  // (0, 1, 3), a target sampled at any other time is the body itself.
  struct Case {
    float targetTime;
    float4 expected;  // target translation, in the frame of the current motion transform
  };
  const float4 q = Normalize(F4(0, 0.2f, 0, 1));
  // At time 1 the offset is (0, 1, 3) - (0, 1, 0.5) = (0, 0, 2.5). The conjugate of q then turns
  // it into the body's heading, giving roughly (-0.96, 0, 2.31).
  for (const Case& k : {Case{1.0f, QuatRotate(QuatConj(q), F4(0, 0, 2.5f, 0))}, Case{0.5f, F4(0, 0, 0, 0)}}) {
    HumanClip c;
    ClipSampleInput in;
    in.m_PreviousTime = 0.25f, in.m_Time = 0.5f;
    in.m_TargetIndex = 1, in.m_TargetTime = k.targetTime;
    c.Evaluate(in);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR((&c.motion.m_TargetX.t.x)[axis], (&k.expected.x)[axis], 1e-5f) << k.targetTime << " axis " << axis;
  }
}

TEST(HumanClip, MotionCurvesIgnoreTheRootOptions) {
  // Level 5 lifts the body's motion frame; a clip with motion curves moves by them alone.
  struct Case {
    bool motionCurves;
    float motionY;
  };
  // Without motion curves the height is the body's 1 plus the level 5, so 6. With them it is the
  // motion curve's own 2 and the level adds nothing.
  for (const Case& k : {Case{false, 6.0f}, Case{true, 2.0f}}) {
    HumanClip c(k.motionCurves, 5.0f);
    ClipSampleInput in;
    in.m_PreviousTime = 0.25f, in.m_Time = 0.5f;
    c.Evaluate(in);
    EXPECT_NEAR(c.motion.m_MotionX.t.y, k.motionY, 1e-6f) << k.motionCurves;
    EXPECT_EQ(c.motion.m_PlanarMotionFactor, k.motionCurves ? 0.0f : 1.0f) << "written without motion curves only";
  }
}

TEST(HumanClip, ThePoseIsInTheMotionFrameAndMirroredWhenTheFlagsDiffer) {
  // Two fixtures keep both results for the comparison at the end, since Evaluate writes into the
  // fixture's own pose.
  HumanClip plain, mirrored;
  ClipSampleInput in;
  in.m_PreviousTime = 0.25f, in.m_Time = 0.5f;
  plain.Evaluate(in);
  // The body sits at its own heading: only its height is left, and the hand goal rides on it.
  EXPECT_NEAR(plain.pose.m_BodyX.t.x, 0.0f, 1e-6f);
  EXPECT_NEAR(plain.pose.m_BodyX.t.z, 0.0f, 1e-6f);
  EXPECT_NEAR(plain.pose.m_BodyX.q.w, 1.0f, 1e-6f);
  EXPECT_NEAR(plain.pose.m_Goals[2].m_GoalX.t.x, 0.4f, 1e-6f);
  EXPECT_EQ(plain.motion.m_LeftFootSpeedT, 0.0f) << "constant feet do not move";
  in.m_Mirror = true;
  mirrored.Evaluate(in);
  EXPECT_NEAR(mirrored.pose.m_Goals[3].m_GoalX.t.x, -0.4f, 1e-6f) << "the left hand's goal moves to the right hand";
  EXPECT_FLOAT_EQ(mirrored.pose.m_MuscleValues[5], -0.3f);
  // Undoing the mirror must reproduce the plain pose's values exactly, which checks the muscles,
  // fingers and translation degrees of freedom that have no assertion of their own.
  MirrorMusclePose(&mirrored.pose);
  ExpectSameValues(mirrored.pose, plain.pose, 0.0f, "mirrored back ");
}

TEST(HumanClip, AnAdditiveClipIsRelativeToItsStartPose) {
  HumanClip c;
  ClipSampleInput in;
  in.m_PreviousTime = 0.25f, in.m_Time = 0.5f;
  c.Evaluate(in);
  // Planted after Evaluate so that the final check sees the additive step clear it, not a velocity
  // that was zero already.
  c.motion.m_Velocity = F4(1, 0, 0, 0);
  EvaluateAdditiveHumanClip(*c.clip, c.motion, &c.pose);
  EXPECT_NEAR(c.pose.m_MuscleValues[5], 0.0f, 1e-6f) << "constant curves equal their start values";
  ExpectSameX(c.pose.m_BodyX, TransformX{}, 1e-5f, "the body back on its start");
  for (const LimbGoal& g : c.pose.m_Goals) ExpectSameX(g.m_GoalX, TransformX{}, 0.0f, "goal");
  EXPECT_EQ(c.motion.m_Velocity.x, 0.0f) << "the motion is cleared";
}

}  // namespace human_clip_tests
