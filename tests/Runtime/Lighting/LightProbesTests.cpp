// Light-probe interpolation: the walk through inner and hull cells, the blends, the start
// hints, the probe-set index and the real-time probe output.

#include <gtest/gtest.h>

#include "Runtime/Lighting/LightProbes.h"
#include "tests/Runtime/Lighting/LightProbesTestSupport.h"

namespace {

class LightProbesTest : public ::testing::Test {
 protected:
  void SetUp() override { light_probe_fixture::Build(probes); }
  LightProbes probes;
};

TEST_F(LightProbesTest, PositionsBlendTheProbesOfTheirCell) {
  struct Case {
    Vector3f position;
    int32_t hint;
    int32_t cell;
    float weights[4];
    float t;
    float red;
  };
  const Case cases[] = {
      // Inside the inner cell: all four probes by a quarter.
      {Vector3f(0.25f, 0.25f, 0.25f), 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, 2.5f},
      // Below the z = 0 face, reached from the inner cell: the quadratic cell, t = -z.
      {Vector3f(0.25f, 0.25f, -2.0f), 0, 1, {0.5f, 0.25f, 0.25f, 0.0f}, 2.0f, 1.75f},
      // A hint of -5 or past the cells starts at cell 0.
      {Vector3f(0.25f, 0.25f, 0.25f), -5, 0, {0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, 2.5f},
      {Vector3f(0.25f, 0.25f, 0.25f), 17, 0, {0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, 2.5f},
      // From a hull cell on the inner side of its face: (0, 0, 0, -1) sends the walk inside.
      {Vector3f(0.25f, 0.25f, 0.25f), 1, 0, {0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, 2.5f},
  };
  for (const Case& c : cases) {
    int32_t hint = c.hint;
    float weights[4];
    float t = -99.0f;
    SphericalHarmonicsL2 sh;
    probes.GetInterpolatedLightProbe(c.position, hint, weights, t, sh, 1.0f);
    EXPECT_EQ(hint, c.cell) << c.position.x << " " << c.position.y << " " << c.position.z;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(weights[k], c.weights[k], 1e-5f) << k;
    if (c.cell != 0) {
      EXPECT_NEAR(t, c.t, 1e-5f);
    }
    EXPECT_NEAR(sh[0], c.red, 1e-5f);
    EXPECT_EQ(sh[9], 0.0f) << "green stays zero";
  }
  // Beyond the y = 0 face (hull rays along -y): the cubic cell, t^3 + t - 2 = 0 gives t = 1.
  for (Vector3f& ray : probes.m_HullRays) ray = Vector3f(0, -1, 0);
  int32_t hint = 0;
  float weights[4];
  float t = 0.0f;
  SphericalHarmonicsL2 sh;
  probes.GetInterpolatedLightProbe(Vector3f(0.25f, -2.0f, 0.25f), hint, weights, t, sh, 1.0f);
  EXPECT_EQ(hint, 2);
  EXPECT_NEAR(t, 1.0f, 1e-5f);
  EXPECT_NEAR(weights[0], 0.5f, 1e-5f);
  EXPECT_NEAR(weights[1], 0.25f, 1e-5f);
  EXPECT_NEAR(sh[0], 0.5f * 1 + 0.25f * 4 + 0.25f * 2, 1e-5f);
}

TEST_F(LightProbesTest, OuterCellCoordinatesAndSolvers) {
  float weights[4];
  float t = 0.0f;
  // On the inner side of the quadratic cell's face.
  probes.GetOuterCellCoordinates(probes.m_Tetrahedra[1], Vector3f(0.2f, 0.2f, 0.5f), weights, t);
  EXPECT_EQ(weights[3], -1.0f);
  EXPECT_EQ(weights[0], 0.0f);
  EXPECT_FLOAT_EQ(t, -0.5f) << "t is the side value";
  // A quadratic with u = 0 and v = 0 stays on the hull face (t = 0).
  LightProbes::Tetrahedron flat = probes.m_Tetrahedra[1];
  for (float& c : flat.matrix) c = 0.0f;
  flat.matrix[11] = 5.0f;
  probes.GetOuterCellCoordinates(flat, Vector3f(0.25f, 0.25f, -1.0f), weights, t);
  EXPECT_EQ(t, 0.0f);
  EXPECT_NEAR(weights[0], 0.5f, 1e-6f);
  // A quadratic with u != 0: (sqrt(v^2 - 4um) - v) / 2u; e < 0 gives 0.
  LightProbes::Tetrahedron full = probes.m_Tetrahedra[1];
  for (float& c : full.matrix) c = 0.0f;
  full.matrix[9] = 1.0f;    // u = 1
  full.matrix[10] = 1.0f;   // v = 1
  full.matrix[11] = -6.0f;  // m = -6: t^2 + t - 6 = 0, t = 2
  probes.GetOuterCellCoordinates(full, Vector3f(0.25f, 0.25f, -1.0f), weights, t);
  EXPECT_NEAR(t, 2.0f, 1e-6f);
  full.matrix[11] = 6.0f;
  probes.GetOuterCellCoordinates(full, Vector3f(0.25f, 0.25f, -1.0f), weights, t);
  EXPECT_EQ(t, 0.0f) << "no real root";
  // The cubic's three-real-roots branch: t^3 - 7t + 6 = (t - 1)(t - 2)(t + 3); the solver's
  // trigonometric form picks the largest root.
  LightProbes::Tetrahedron cubic = probes.m_Tetrahedra[2];
  for (float& c : cubic.matrix) c = 0.0f;
  cubic.matrix[10] = -7.0f;
  cubic.matrix[11] = 6.0f;
  probes.GetOuterCellCoordinates(cubic, Vector3f(0.25f, -1.0f, 0.25f), weights, t);
  EXPECT_NEAR(t, 2.0f, 1e-5f);
}

TEST_F(LightProbesTest, AWalkBetweenTwoCellsStopsOnItsSecondReturn) {
  LightProbes bouncing;
  light_probe_fixture::Build(bouncing);
  bouncing.m_Tetrahedra.clear();
  LightProbes::Tetrahedron a = probes.m_Tetrahedra[0];
  for (int32_t& n : a.neighbors) n = 1;
  LightProbes::Tetrahedron b = a;
  for (int32_t& n : b.neighbors) n = 0;
  bouncing.m_Tetrahedra.push_back(a);
  bouncing.m_Tetrahedra.push_back(b);
  bouncing.m_Tetrahedra.push_back(b);  // a third cell so the step bound is not what stops it
  int32_t hint = 0, steps = 0;
  float weights[4];
  float t = 0.0f;
  bouncing.FindTetrahedron(Vector3f(0.25f, 0.25f, -2.0f), hint, weights, t, steps);
  EXPECT_EQ(hint, 0);
  EXPECT_EQ(steps, 2);
  EXPECT_LT(weights[3], 0.0f) << "the weights of the cell it stopped in";
  SphericalHarmonicsL2 sh;
  hint = 0;
  bouncing.GetInterpolatedLightProbe(Vector3f(0.25f, 0.25f, -2.0f), hint, weights, t, sh, 1.0f);
  EXPECT_NEAR(sh[0], 2.5f * 1 + 0.25f * 2 + 0.25f * 3 - 2.0f * 4, 1e-4f) << "blends with negative weights";
}

TEST_F(LightProbesTest, NoCellsOrNoProbesGiveZero) {
  LightProbes empty;
  int32_t hint = 3;
  float weights[4] = {1, 1, 1, 1};
  float t = 0.0f;
  SphericalHarmonicsL2 sh;
  for (float& v : sh.sh) v = 7.0f;
  empty.GetInterpolatedLightProbe(Vector3f(0, 0, 0), hint, weights, t, sh, 1.0f);
  EXPECT_EQ(hint, -1);
  for (float w : weights) EXPECT_EQ(w, 0.0f);
  for (float v : sh.sh) EXPECT_EQ(v, 0.0f);
  // Cells that name a missing probe neither crash nor read past the positions.
  LightProbes broken;
  broken.m_Positions.push_back(Vector3f(0, 0, 0));
  broken.m_Tetrahedra.push_back(light_probe_fixture::Cell(0, 1, 2, 9, 0, 0, 0, 0));
  hint = 0;
  broken.GetInterpolatedLightProbe(Vector3f(0, 0, 0), hint, weights, t, sh, 1.0f);
  EXPECT_EQ(hint, 0);
}

TEST_F(LightProbesTest, RealtimeOutputAddsToTheBakedProbes) {
  SphericalHarmonicsL1 realtime[5] = {};
  realtime[0].sh[0][0] = 10.0f;
  realtime[4].sh[1][0] = 3.0f;
  EXPECT_FALSE(probes.SetRealtimeProbeOutput(realtime, 5)) << "count differs from the probe count";
  EXPECT_EQ(probes.GetRealtimeProbeOutput().probes, nullptr);
  ASSERT_TRUE(probes.SetRealtimeProbeOutput(realtime, 4));
  SphericalHarmonicsL2 sh;
  EXPECT_TRUE(probes.GetProbeCoefficients(0, sh, 0.5f));
  EXPECT_FLOAT_EQ(sh[0], 1.0f + 10.0f * 0.5f);
  // Past the baked array: no baked part, but the real-time part where the output covers it.
  probes.m_BakedCoefficients.resize_uninitialized(1);
  EXPECT_TRUE(probes.GetProbeCoefficients(3, sh, 1.0f));
  EXPECT_EQ(sh[0], 0.0f);
  // Detaching always succeeds, with probes present too.
  EXPECT_TRUE(probes.SetRealtimeProbeOutput(nullptr, 0));
  EXPECT_EQ(probes.GetRealtimeProbeOutput().probes, nullptr);
  EXPECT_TRUE(probes.GetProbeCoefficients(0, sh, 1.0f));
  EXPECT_EQ(sh[0], 1.0f);
}

TEST_F(LightProbesTest, ProbeSetIndexFindsFirstProbes) {
  probes.m_ProbeSets.push_back({Hash128(5, 1), 12, 0});
  probes.m_ProbeSets.push_back({Hash128(2, 9), 4, 0});
  probes.m_ProbeSets.push_back({Hash128(5, 0), 8, 0});
  probes.RebuildProbeSetIndex();
  ASSERT_EQ(probes.m_ProbeSetIndex.size(), 3u);
  EXPECT_EQ(probes.m_ProbeSetIndex[0].key, Hash128(2, 9));
  EXPECT_EQ(probes.m_ProbeSetIndex[1].key, Hash128(5, 0));
  EXPECT_EQ(probes.FindProbeSetOffset(Hash128(5, 1)), 12);
  EXPECT_EQ(probes.FindProbeSetOffset(Hash128(5, 0)), 8);
  EXPECT_EQ(probes.FindProbeSetOffset(Hash128(2, 9)), 4);
  EXPECT_EQ(probes.FindProbeSetOffset(Hash128(3, 0)), -1);
  EXPECT_EQ(probes.FindProbeSetOffset(Hash128(9, 9)), -1);
}

}  // namespace
