// The motion modules on a bare storage: rotation and rotation by speed, velocity over
// lifetime, inherited velocity, force, the velocity limit and the wind of external forces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"
#include "tests/Runtime/Particles/ParticleWindTestSupport.h"

namespace {

class MotionModuleTest : public ::testing::Test {
 protected:
  /// n particles at the origin, at rest, half-way through a life of 2 s, seeds 1..n.
  void MakeParticles(size_t n) {
    p.Resize(n);
    for (size_t i = 0; i < n; ++i) {
      p.position[i] = p.velocity[i] = p.animatedVelocity[i] = Vector3f(0, 0, 0);
      p.lifetime[i] = 50.0f;
      p.invStartLifetime[i] = 0.5f;
      p.randomSeed[i] = uint32_t(i + 1);
      p.rotation[2][i] = 0.0f;
    }
  }
  void TearDown() override { p.Resize(0); }
  /// The system turned 90 degrees about y (not scaled).
  void TurnAboutY() {
    const float h = std::sqrt(0.5f);
    state.localToWorld.SetTranslationRotation(Vector3f(0, 0, 0), Quaternionf(0, h, 0, h));
    InvertAffineMatrix(state.localToWorld, state.worldToLocal);
  }
  static void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
  }

  ParticleSystemMainSettings settings;
  ParticleSystemRuntimeState state;
  ParticleStorage p;
};

TEST_F(MotionModuleTest, VelocityAddsItsVectorInTheSystemsSpace) {
  MakeParticles(3);
  VelocityModule velocity;
  velocity.enabled = true;
  velocity.Update(settings, state, p, 0, 3);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.animatedVelocity[i], Vector3f(1, 1, 1));
  // A world vector on a local-space system under a quarter turn about y: the inverse rotation.
  MakeParticles(1);
  TurnAboutY();
  velocity.inWorldSpace = true;
  velocity.y.scalar = velocity.z.scalar = 0.0f;
  velocity.Update(settings, state, p, 0, 1);
  ExpectNear(p.animatedVelocity[0], Vector3f(0, 0, 1));
  // World vector, world-space system: no transform.
  MakeParticles(1);
  settings.moveWithTransform = false;
  velocity.Update(settings, state, p, 0, 1);
  ExpectNear(p.animatedVelocity[0], Vector3f(1, 0, 0));
}

TEST_F(MotionModuleTest, MixedPolynomialAxesAllTakeTheirMaximumCurve) {
  // x in mode 1, y in mode 2 (two constants 0 and 10 as curves) and z in mode 0.
  MakeParticles(4);
  VelocityModule velocity;
  velocity.x.minMaxState = kMMCurve;
  velocity.x.scalar = 2.0f;
  velocity.y.minMaxState = kMMTwoCurves;
  MinMaxCurve::SetConstantCurve(velocity.y.minCurve, velocity.y.polynomials[1], 0.0f);
  velocity.y.scalar = 10.0f;
  for (MinMaxCurve* c : {&velocity.x, &velocity.y, &velocity.z}) ASSERT_TRUE(c->RebuildPolynomials());
  velocity.Update(settings, state, p, 0, 4);
  for (size_t i = 0; i < 4; ++i) ExpectNear(p.animatedVelocity[i], Vector3f(2, 10, 1));
}

TEST_F(MotionModuleTest, ProceduralVelocityMovesByTheIntegralOverTheLife) {
  // Constant 2 along x, life 4 s, a quarter through it: 2 units along x.
  MakeParticles(1);
  p.invStartLifetime[0] = 0.25f;
  p.lifetime[0] = 25.0f;
  VelocityModule velocity;
  velocity.x.scalar = 2.0f;
  velocity.y.scalar = velocity.z.scalar = 0.0f;
  for (MinMaxCurve* c : {&velocity.x, &velocity.y, &velocity.z}) c->RebuildPolynomials();
  velocity.UpdateProcedural(settings, state, p);
  ExpectNear(p.position[0], Vector3f(2, 0, 0));
  ExpectNear(p.animatedVelocity[0], Vector3f(2, 0, 0));
  // Bounds of the constant (1, 0, 0) over 5 s.
  velocity.x.scalar = 1.0f;
  velocity.x.RebuildPolynomials();
  MinMaxAABB box;
  velocity.CalculateProceduralBounds(box, state.worldToLocal, 5.0f);
  ExpectNear(box.m_Min, Vector3f(0, 0, 0));
  ExpectNear(box.m_Max, Vector3f(5, 0, 0));
}

TEST_F(MotionModuleTest, ForceAcceleratesInEveryStepAndIntegratesOnTheAnalyticPath) {
  MakeParticles(2);
  ForceModule force;
  force.x.scalar = force.z.scalar = 0.0f;
  force.y.scalar = -9.81f;
  for (MinMaxCurve* c : {&force.x, &force.y, &force.z}) c->RebuildPolynomials();
  for (int step = 1; step <= 3; ++step) {
    force.Update(settings, state, p, 0, 2, 0.02f);
    EXPECT_NEAR(p.velocity[1].y, -0.1962f * float(step), 1e-5f);
  }
  // A world force on a local system turned 90 degrees about z: +x acts along -y.
  MakeParticles(1);
  const float h = std::sqrt(0.5f);
  state.localToWorld.SetTranslationRotation(Vector3f(0, 0, 0), Quaternionf(0, 0, h, h));
  InvertAffineMatrix(state.localToWorld, state.worldToLocal);
  force.inWorldSpace = true;
  force.x.scalar = 1.0f;
  force.y.scalar = 0.0f;
  for (MinMaxCurve* c : {&force.x, &force.y}) c->RebuildPolynomials();
  force.Update(settings, state, p, 0, 1, 1.0f);
  ExpectNear(p.velocity[0], Vector3f(0, -1, 0));
  // Analytic: constant a over life L at age t gains a L t and a L^2 t^2 / 2.
  state = ParticleSystemRuntimeState();
  force.inWorldSpace = false;
  force.x.scalar = 3.0f;
  force.x.RebuildPolynomials();
  MakeParticles(1);
  p.lifetime[0] = 40.0f;  // t = 0.4 of a 2-s life
  force.UpdateAnalytic(settings, state, p);
  ExpectNear(p.velocity[0], Vector3f(3.0f * 2.0f * 0.4f, 0, 0));
  ExpectNear(p.position[0], Vector3f(3.0f * 4.0f * 0.16f * 0.5f, 0, 0));
  MinMaxAABB box;
  force.CalculateBounds(box, state.worldToLocal, 2.0f);
  EXPECT_NEAR(box.m_Max.x, 3.0f * 0.5f * 4.0f, 1e-3f);
}

TEST_F(MotionModuleTest, RandomizedForceDrawsAFreshValueInEveryStep) {
  ForceModule force;
  force.x.minMaxState = kMMTwoConstants;
  MinMaxCurve::SetConstantCurve(force.x.minCurve, force.x.polynomials[1], 0.0f);
  MinMaxCurve::SetConstantCurve(force.x.maxCurve, force.x.polynomials[0], 10.0f);
  force.y.scalar = force.z.scalar = 0.0f;
  for (MinMaxCurve* c : {&force.x, &force.y, &force.z}) c->RebuildPolynomials();
  const auto stepsOf = [&](bool perFrame) {
    force.randomizePerFrame = perFrame;
    MakeParticles(1);
    std::vector<float> gains;
    for (int step = 0; step < 4; ++step) {
      const float before = p.velocity[0].x;
      force.Update(settings, state, p, 0, 1, 1.0f);
      gains.push_back(p.velocity[0].x - before);
    }
    return gains;
  };
  const std::vector<float> stable = stepsOf(false);
  for (float g : stable) EXPECT_FLOAT_EQ(g, stable[0]);
  const std::vector<float> fresh = stepsOf(true);
  EXPECT_NE(fresh[0], fresh[1]);
  for (float g : fresh) {
    EXPECT_GE(g, 0.0f);
    EXPECT_LE(g, 10.0f);
  }
}

TEST_F(MotionModuleTest, ClampVelocityRemovesTheExcessIndependentlyOfTheFrameRate) {
  ClampVelocityModule clamp;
  clamp.enabled = true;
  struct Case {
    const char* what;
    float dampen, dt;
    Vector3f velocity, animated, expected;
  };
  const float rootHalf = std::sqrt(0.5f);
  const Case cases[] = {
      {"dampen 1", 1.0f, 0.02f, {0, 0, 5}, {0, 0, 0}, {0, 0, 1}},
      {"dampen 0", 0.0f, 0.02f, {0, 0, 5}, {0, 0, 0}, {0, 0, 5}},
      {"half at 1/30", 0.5f, 1.0f / 30.0f, {0, 3, 0}, {0, 0, 0}, {0, 2, 0}},
      {"1 - 0.5^0.5 at 1/60", 0.5f, 1.0f / 60.0f, {0, 3, 0}, {0, 0, 0}, {0, 1 + 2 * rootHalf, 0}},
      {"below the limit", 1.0f, 0.02f, {0.5f, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}},
      {"animated part kept", 1.0f, 0.02f, {3, 0, 0}, {1, 0, 0}, {0, 0, 0}},
      {"too slow to have a direction", 1.0f, 0.02f, {1e-6f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clamp.dampen = c.dampen;
    MakeParticles(1);
    p.velocity[0] = c.velocity;
    p.animatedVelocity[0] = c.animated;
    clamp.Update(settings, state, p, 0, 1, c.dt);
    ExpectNear(p.velocity[0], c.expected, 1e-5f);
  }
  // Per axis, limit 2: (-5, 1, 0) becomes (-2, 1, 0).
  clamp.separateAxis = true;
  clamp.dampen = 1.0f;
  clamp.x.scalar = clamp.y.scalar = clamp.z.scalar = 2.0f;
  for (MinMaxCurve* c : {&clamp.x, &clamp.y, &clamp.z}) c->RebuildPolynomials();
  MakeParticles(1);
  p.velocity[0] = Vector3f(-5, 1, 0);
  clamp.Update(settings, state, p, 0, 1, 0.02f);
  ExpectNear(p.velocity[0], Vector3f(-2, 1, 0));
  // World limits on a local system turned about y: local x is world -z, limited there.
  TurnAboutY();
  clamp.inWorldSpace = true;
  clamp.z.scalar = 0.5f;
  clamp.z.RebuildPolynomials();
  MakeParticles(1);
  p.velocity[0] = Vector3f(3, 0, 0);
  clamp.Update(settings, state, p, 0, 1, 0.02f);
  ExpectNear(p.velocity[0], Vector3f(0.5f, 0, 0));
  // A negative limit flips the axis's sign with dampen 1.
  state = ParticleSystemRuntimeState();
  clamp.inWorldSpace = false;
  clamp.x.scalar = -1.0f;  // set directly: validation would clamp it to 0
  clamp.x.RebuildPolynomials();
  MakeParticles(1);
  p.velocity[0] = Vector3f(3, 0, 0);
  clamp.Update(settings, state, p, 0, 1, 0.02f);
  ExpectNear(p.velocity[0], Vector3f(-1, 0, 0));
}

TEST_F(MotionModuleTest, InheritVelocityFollowsTheEmitterOfWorldSpaceSystems) {
  settings.moveWithTransform = false;
  state.emitterVelocity = Vector3f(10, 0, 0);
  InheritVelocityModule inherit;
  inherit.enabled = true;
  inherit.m_Mode = InheritVelocityModule::kInheritCurrent;
  MakeParticles(2);
  inherit.Update(settings, state, p, 0, 2);
  EXPECT_EQ(p.animatedVelocity[1], Vector3f(10, 0, 0));
  // At birth with a constant: applied once at emission, not here.
  inherit.m_Mode = InheritVelocityModule::kInheritAtBirth;
  MakeParticles(1);
  inherit.Update(settings, state, p, 0, 1);
  EXPECT_EQ(p.animatedVelocity[0], Vector3f(0, 0, 0));
  // At birth with a curve from 1 to 0: the birth velocity fades over the life.
  inherit.m_Curve.minMaxState = kMMCurve;
  Keyframe k0(0.0f, 1.0f), k1(1.0f, 0.0f);
  k0.outSlope = k1.inSlope = -1.0f;
  const Keyframe keys[] = {k0, k1};
  inherit.m_Curve.maxCurve.Assign(keys, keys + 2);
  inherit.m_Curve.RebuildPolynomials();
  p.EnableInitialVelocity();
  MakeParticles(1);
  p.initialVelocity[0] = Vector3f(10, 0, 0);
  state.emitterVelocity = Vector3f(0, 0, 0);
  inherit.Update(settings, state, p, 0, 1);
  ExpectNear(p.animatedVelocity[0], Vector3f(5, 0, 0));
  // Local space: nothing.
  settings.moveWithTransform = true;
  MakeParticles(1);
  inherit.Update(settings, state, p, 0, 1);
  EXPECT_EQ(p.animatedVelocity[0], Vector3f(0, 0, 0));
}

TEST_F(MotionModuleTest, RotationTurnsWithTheStartRotationsSign) {
  p.EnableRotationalSpeed();
  RotationModule rotation;
  rotation.enabled = true;
  rotation.curve.scalar = 3.14f;
  rotation.curve.RebuildPolynomials();
  for (float threshold : {0.0f, 1.0f}) {
    SCOPED_TRACE(threshold);
    MakeParticles(3);
    for (size_t i = 0; i < 3; ++i) p.rotationalSpeed[2][i] = 0.0f;
    rotation.Update(settings, state, p, 0, 3, threshold);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p.rotationalSpeed[2][i], threshold == 0.0f ? 3.14f : -3.14f);
  }
  // By speed, range (0, 10): speed 5 reads the curve at 0.5, speed 20 at 1, rest at 0.
  RotationBySpeedModule bySpeed;
  bySpeed.enabled = true;
  bySpeed.curve.minMaxState = kMMCurve;
  bySpeed.curve.scalar = 4.0f;
  Keyframe k0(0.0f, 0.0f), k1(1.0f, 1.0f);
  k0.outSlope = k1.inSlope = 1.0f;
  const Keyframe keys[] = {k0, k1};
  bySpeed.curve.maxCurve.Assign(keys, keys + 2);
  bySpeed.curve.RebuildPolynomials();
  bySpeed.range = Vector2f(0, 10);
  MakeParticles(3);
  p.velocity[0] = Vector3f(0, 5, 0);
  p.velocity[1] = Vector3f(0, 0, 15);
  p.animatedVelocity[1] = Vector3f(0, 0, 5);
  for (size_t i = 0; i < 3; ++i) p.rotationalSpeed[2][i] = 0.0f;
  bySpeed.Update(settings, state, p, 0, 3, 0.0f);
  EXPECT_NEAR(p.rotationalSpeed[2][0], 2.0f, 1e-5f);
  EXPECT_NEAR(p.rotationalSpeed[2][1], 4.0f, 1e-5f);
  EXPECT_NEAR(p.rotationalSpeed[2][2], 0.0f, 1e-5f);
  // Ranges are repaired after reading.
  for (auto [range, expected] :
       {std::pair{Vector2f(3, 3), Vector2f(3, 3.001f)}, {Vector2f(5, 2), Vector2f(5, 5.001f)}}) {
    bySpeed.range = range;
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(bySpeed.range.x, expected.x);
    EXPECT_FLOAT_EQ(bySpeed.range.y, expected.y);
  }
  // A storage without rotational speeds ignores both modules.
  ParticleStorage plain;
  plain.Resize(1);
  plain.lifetime[0] = 0.0f;
  plain.randomSeed[0] = 1;
  rotation.Update(settings, state, plain, 0, 1, 0.0f);
  EXPECT_TRUE(plain.rotationalSpeed[2].empty());
  plain.Resize(0);
}

TEST_F(MotionModuleTest, ProceduralRotationAddsTheIntegralOverTheLife) {
  // 2 rad/s over a life of 4 s, half-way: 4 rad.
  MakeParticles(1);
  p.invStartLifetime[0] = 0.25f;
  RotationModule rotation;
  rotation.curve.scalar = 2.0f;
  rotation.curve.RebuildPolynomials();
  rotation.IntegrateProcedural(state, p, 0.0f);
  EXPECT_NEAR(p.rotation[2][0], 4.0f, 1e-5f);
  rotation.IntegrateProcedural(state, p, 1.0f);
  EXPECT_NEAR(p.rotation[2][0], 0.0f, 1e-5f) << "turned back by the negative sign";
}

TEST_F(MotionModuleTest, WindPushesAlongDirectionalSourcesAndPullsTowardsSphericalOnes) {
  FixedWindSources list;
  WindListScope scope(&list);
  ExternalForcesModule wind;
  wind.enabled = true;
  settings.moveWithTransform = false;
  state.boundsMin = Vector3f(-20, -20, -20);
  state.boundsMax = Vector3f(20, 20, 20);
  // No sources: nothing changes.
  AllocateWindSnapshots(settings, state);
  CaptureWindSources(settings, state);
  EXPECT_EQ(state.windSnapshotCount, 0);
  MakeParticles(1);
  wind.Update(settings, state, p, 0, 1, 1.0f);
  EXPECT_EQ(p.velocity[0], Vector3f(0, 0, 0));
  // Directional, strength 2, forward scaled by 3: 6 per second times the multiplier.
  WindSourceReading directional;
  directional.forward = Vector3f(0, 0, 3);
  directional.mainStrength = 2.0f;
  WindSourceReading spherical;
  spherical.mode = 1;
  spherical.radius = 10.0f;
  spherical.mainStrength = 1.0f;
  spherical.position = Vector3f(5, 0, 0);
  list.sources = {directional};
  wind.multiplier = 0.5f;
  AllocateWindSnapshots(settings, state);
  CaptureWindSources(settings, state);
  ASSERT_EQ(state.windSnapshotCount, 1);
  MakeParticles(1);
  wind.Update(settings, state, p, 0, 1, 1.0f);
  ExpectNear(p.velocity[0], Vector3f(0, 0, 3));
  // Spherical, radius 10: 0.75 of the strength at 5 units, nothing at 10 or at the centre.
  list.sources = {spherical};
  wind.multiplier = 1.0f;
  AllocateWindSnapshots(settings, state);
  CaptureWindSources(settings, state);
  MakeParticles(3);
  p.position[1] = Vector3f(-5, 0, 0);
  p.position[2] = Vector3f(5, 0, 0);
  wind.Update(settings, state, p, 0, 3, 1.0f);
  ExpectNear(p.velocity[0], Vector3f(0.75f, 0, 0));
  ExpectNear(p.velocity[1], Vector3f(0, 0, 0));
  ExpectNear(p.velocity[2], Vector3f(0, 0, 0));
  // A sphere that does not touch the bounds is skipped, even for particles inside it.
  state.boundsMin = Vector3f(100, 100, 100);
  state.boundsMax = Vector3f(101, 101, 101);
  MakeParticles(1);
  wind.Update(settings, state, p, 0, 1, 1.0f);
  EXPECT_EQ(p.velocity[0], Vector3f(0, 0, 0));
  // The snapshots hold no more sources than were counted, even when the list grew since.
  list.sources = {directional};
  AllocateWindSnapshots(settings, state);
  list.sources = {directional, directional, spherical};
  CaptureWindSources(settings, state);
  EXPECT_EQ(state.windSnapshotCount, 1);
  FreeWindSnapshots(state);
  EXPECT_EQ(state.windSnapshots, nullptr);
}

TEST(ParticleWind, PulsingStaysWithinTheStrengthsBand) {
  WindSourceReading source;
  source.mainStrength = 1.0f;
  EXPECT_FLOAT_EQ(WindStrengthAt(source, 12.5), 1.0f) << "no pulse";
  source.pulseMagnitude = 1.0f;
  source.pulseFrequency = 0.7f;
  for (double t = 0.0; t < 60.0; t += 0.37) {
    const float s = WindStrengthAt(source, t);
    EXPECT_GE(s, 0.001f - 1e-5f);
    EXPECT_LE(s, 1.999f + 1e-5f);
  }
}

}  // namespace
