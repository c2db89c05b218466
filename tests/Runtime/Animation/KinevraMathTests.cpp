// The fixed numerics against the float32 model of the same formulas (kinevra_model.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Kinevra/KinevraMath.h"
#include "Runtime/Animation/Kinevra/MuscleRotation.h"

#include "tests/Runtime/Animation/KinevraGolden.inc"

namespace {

int64_t Ulps(float a, float b) {
  int32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  if (x < 0) x = int32_t(0x80000000u - uint32_t(x));
  if (y < 0) y = int32_t(0x80000000u - uint32_t(y));
  return x > y ? int64_t(x) - y : int64_t(y) - x;
}

using namespace kinevra::math;

TEST(KinevraMath, EulerPolynomialWithinOneUlpOfTheFloat32Model) {
  for (const EulerGolden& g : kEulerGolden) {
    const float4 q = kinevra::EulerToQuaternion(F4(g.degrees[0], g.degrees[1], g.degrees[2], 0), g.order);
    const float got[4] = {q.x, q.y, q.z, q.w};
    for (int k = 0; k < 4; ++k)
      EXPECT_LE(Ulps(got[k], g.q[k]), 1) << "order " << g.order << " angles " << g.degrees[0] << ", " << g.degrees[1]
                                         << ", " << g.degrees[2] << " lane " << k;
  }
}

TEST(KinevraMath, PolynomialSineCosineAndNormaliseMatchTheModel) {
  for (const TrigGolden& g : kTrigGolden) {
    EXPECT_LE(Ulps(CosTurns(g.turns), g.cos), 1) << g.turns;
    EXPECT_LE(Ulps(SinTurns(g.turns), g.sin), 1) << g.turns;
  }
  for (const NormalizeGolden& g : kNormalizeGolden) {
    const float4 n = Normalize(F4(g.v[0], g.v[1], g.v[2], g.v[3]));
    const float got[4] = {n.x, n.y, n.z, n.w};
    for (int k = 0; k < 4; ++k) EXPECT_LE(Ulps(got[k], g.n[k]), 1);
  }
  for (const AsinGolden& g : kAsinGolden) EXPECT_LE(Ulps(Asin(g.v), g.asin), 1) << g.v;
  for (const Atan2Golden& g : kAtan2Golden) EXPECT_LE(Ulps(Atan2(g.y, g.x), g.atan2), 1) << g.y << ", " << g.x;
}

TEST(KinevraMath, MusclesAndJointRotationsMatchTheModel) {
  // Four joint frames (one per rotation mode) and five muscle triples. The values near 0 are
  // compared absolutely: a ULP count there measures nothing.
  auto close = [](float a, float b, int64_t ulps) { return Ulps(a, b) <= ulps || std::fabs(a - b) <= 1e-6f; };
  for (const MuscleGolden& g : kMuscleGolden) {
    kinevra::SkeletonAxes axes;
    axes.m_PreRotation = F4(g.pre[0], g.pre[1], g.pre[2], g.pre[3]);
    axes.m_PostRotation = F4(g.post[0], g.post[1], g.post[2], g.post[3]);
    axes.m_AxisSign = F4(g.sign[0], g.sign[1], g.sign[2], 1);
    axes.m_AngleMin = F4(g.lo[0], g.lo[1], g.lo[2], 0);
    axes.m_AngleMax = F4(g.hi[0], g.hi[1], g.hi[2], 0);
    axes.m_RotationMode = g.mode;
    const float4 q = kinevra::AxesMusclesToRotation(axes, F4(g.m[0], g.m[1], g.m[2], 0));
    const float got[4] = {q.x, q.y, q.z, q.w};
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(close(got[k], g.q[k], 4)) << "mode " << g.mode << " muscles " << g.m[0] << ", " << g.m[1] << ", "
                                            << g.m[2] << " lane " << k << ": " << got[k] << " vs " << g.q[k];
    if (g.mode == 3) continue;  // the Euler inverse is checked by its round trip
    const float4 m = kinevra::AxesRotationToMuscles(axes, F4(g.q[0], g.q[1], g.q[2], g.q[3]));
    const float back[3] = {m.x, m.y, m.z};
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(close(back[k], g.back[k], 8))
          << "mode " << g.mode << " lane " << k << ": " << back[k] << " vs " << g.back[k];
  }
}

TEST(KinevraMath, RotationsAndNearest) {
  // A quarter turn about y carries x onto -z.
  const float4 q = Normalize(F4(0, 0.70710677f, 0, 0.70710677f));
  const float4 v = QuatRotate(q, F4(1, 0, 0, 0));
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  EXPECT_NEAR(v.z, -1.0f, 1e-6f);
  // Halves round to even, as adding and subtracting 2^23 does.
  EXPECT_EQ(Nearest(2.5f), 2.0f);
  EXPECT_EQ(Nearest(-2.5f), -2.0f);
  EXPECT_EQ(Nearest(3.5f), 4.0f);
  // A zero vector stays zero instead of turning into not-a-number.
  const float4 z = Normalize(F4(0, 0, 0, 0));
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.w, 0.0f);
}
}  // namespace
