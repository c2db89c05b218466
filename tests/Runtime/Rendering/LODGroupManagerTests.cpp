/*
 * Checks how a level of detail is chosen from a metric, which grows with distance for a
 * perspective camera and depends on the view size alone for an orthographic one. A manager hands
 * out an index per group, and UpdateCamera returns masks and fades to be read with those indices.
 * Selections are cached per camera by time, so the tests drive a fake clock and move it on before
 * expecting a new result. ComputeLODFade then turns a group's mask and fade into the value for one
 * renderer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Rendering/LODGroupManager.h"

namespace {

double s_Now = 0.0;
double TestClock() { return s_Now; }

/// Installs the test clock for one case and restores the real one after.
struct ClockScope {
  // Stands before the manager in the tests, so the manager is destroyed first and does not outlive
  // the fake clock.
  ClockScope() {
    s_Now = 10.0;
    LODGroupManager::SetTimeSource(&TestClock);
  }
  ~ClockScope() { LODGroupManager::SetTimeSource(nullptr); }
};

// Copies the bit pattern instead of converting the value, because fadeSettings keeps its float
// widths as integers.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

/// Three levels ending at metric 1, 2 and 4; culled above 4.
LODGroupData ThreeLevels(const Vector3f& at) {
  LODGroupData group;
  group.referencePoint = at;
  group.levelCount = 3;
  group.upperBounds[0] = 1.0f;
  group.upperBounds[1] = 2.0f;
  group.upperBounds[2] = 4.0f;
  group.cullingBound = 4.0f;
  return group;
}

/// A perspective camera whose metric per unit of distance is 1 / bias.
LODCameraParameters UnitCamera() {
  LODCameraParameters camera;
  // Half of this angle has a tangent of 0.5, and twice that is 1, so at bias 1 the metric equals
  // the distance.
  camera.fieldOfView = float(2.0 * std::atan(0.5) * 180.0 / 3.14159265358979);
  return camera;
}

}  // namespace

TEST(LODGroupManager, BiasAndDistanceSelectTheLevel) {
  ClockScope clock;
  LODGroupManager manager;
  const uint32_t near = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 0.5f)));
  const uint32_t mid = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 1.5f)));
  const uint32_t far = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 3.0f)));
  const uint32_t gone = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 5.0f)));
  // The variable's address alone identifies the camera; its value plays no part.
  int camera = 0;
  LODResults results = manager.UpdateCamera(UnitCamera(), &camera, 0.0f);
  // Four groups give a count of 5, so the arrays have one entry more than the groups added.
  ASSERT_EQ(results.count, 5u);
  // Bit n of a mask stands for level n. Distances 0.5, 1.5 and 3 fall under the bounds 1, 2 and 4,
  // giving 1, 2 and 4, while 5 is above the culling bound and gives 0.
  EXPECT_EQ(results.masks[near], 1);
  EXPECT_EQ(results.masks[mid], 2);
  EXPECT_EQ(results.masks[far], 4);
  EXPECT_EQ(results.masks[gone], 0);
  // Bias 2 selects at distance 3 what bias 1 selects at 1.5.
  manager.SetLODBias(2.0f);
  // Without this step the cached selection would be returned and the new bias would have no
  // effect.
  s_Now += 1.0;
  results = manager.UpdateCamera(UnitCamera(), &camera, 0.0f);
  EXPECT_EQ(results.masks[far], 2);
  // The maximum level skips finer levels.
  manager.SetLODBias(1.0f);
  manager.SetMaximumLODLevel(1);
  s_Now += 1.0;
  results = manager.UpdateCamera(UnitCamera(), &camera, 0.0f);
  EXPECT_EQ(results.masks[near], 2);
}

TEST(LODGroupManager, NonPositiveBiasClampsInsteadOfCullingEverything) {
  ClockScope clock;
  LODGroupManager manager;
  // NaN is in the list because comparisons with it are false, so a plain less-than test would let
  // it through.
  for (float bias : {0.0f, -1.0f, NAN}) {
    manager.SetLODBias(bias);
    EXPECT_FLOAT_EQ(manager.GetLODBias(), 1e-4f);
  }
  // At distance 0 the metric stays finite and selects the finest level.
  const uint32_t group = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 0)));
  int camera = 0;
  LODResults results = manager.UpdateCamera(UnitCamera(), &camera, 0.0f);
  EXPECT_EQ(results.masks[group], 1);
  EXPECT_FALSE(std::isnan(results.fades[group]));
}

TEST(LODGroupManager, OrthographicForcedAndCachedSelections) {
  ClockScope clock;
  LODGroupManager manager;
  const uint32_t a = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 0.1f)));
  const uint32_t b = manager.AddGroup(ThreeLevels(Vector3f(0, 0, 100.0f)));
  LODGroupData forced = ThreeLevels(Vector3f(0, 0, 0));
  // The forced mask wins over the metric: 1.5 alone would select level 1, but the result is level
  // 2 with no fade.
  forced.forcedLevelMask = 0b100;
  const uint32_t c = manager.AddGroup(forced);
  LODCameraParameters ortho;
  ortho.orthographic = true;
  ortho.orthographicSize = 0.75f;  // metric 1.5 for every group
  int camera = 0;
  LODResults results = manager.UpdateCamera(ortho, &camera, 0.0f);
  EXPECT_EQ(results.masks[a], 2);
  EXPECT_EQ(results.masks[b], 2);
  EXPECT_EQ(results.masks[c], 4);
  EXPECT_EQ(results.fades[c], 0.0f);
  // Within 0.001 s the previous selection stands.
  ortho.orthographicSize = 0.25f;
  s_Now += 0.0005;
  results = manager.UpdateCamera(ortho, &camera, 0.0f);
  EXPECT_EQ(results.masks[a], 2);
  s_Now += 0.01;
  results = manager.UpdateCamera(ortho, &camera, 0.0f);
  EXPECT_EQ(results.masks[a], 1);
}

TEST(LODGroupManager, CrossFadeBandGivesBothLevelsAndTheFade) {
  ClockScope clock;
  LODGroupManager manager;
  LODGroupData group = ThreeLevels(Vector3f(0, 0, 0.75f));
  group.fadeSettings[0] = FloatBits(0.5f);  // the last 0.5 of level 0 fades into level 1
  const uint32_t g = manager.AddGroup(group);
  int camera = 0;
  LODResults results = manager.UpdateCamera(UnitCamera(), &camera, 0.0f);
  EXPECT_EQ(results.masks[g], 0b11);
  // The band runs from metric 0.5 to 1. At 0.75 the remaining part is (1 - 0.75) / 0.5 = 0.5.
  EXPECT_FLOAT_EQ(results.fades[g], 0.5f);
}

TEST(LODGroupManager, CameraStatesArePrunedAndRemoved) {
  ClockScope clock;
  LODGroupManager manager;
  manager.AddGroup(ThreeLevels(Vector3f(0, 0, 0)));
  int first = 0, second = 0;
  manager.UpdateCamera(UnitCamera(), &first, 0.0f);
  s_Now += 0.4;
  manager.UpdateCamera(UnitCamera(), &second, 0.0f);
  s_Now += 0.2;
  // The states are now 0.6 s and 0.2 s old, and only the older one goes. Removing the second
  // camera then empties the list, which shows which one survived.
  manager.PruneCameraStates();
  EXPECT_EQ(manager.GetCameraStateCount(), 1u);
  manager.RemoveCamera(&second);
  EXPECT_EQ(manager.GetCameraStateCount(), 0u);
}

TEST(ComputeLODFade, SplitsACrossFadeBetweenTheTwoLevels) {
  const uint8_t masks[] = {0, 0b11, 0b1, 0b111, 0b1};
  const struct {
    float fade;
    uint32_t renderer;
    float expected;
  } cases[] = {
      {0.25f, 0b01, 0.25f},  {0.25f, 0b10, 0.75f},  {0.5f, 0b01, 0.4999f}, {0.5f, 0b10, 0.4999f},
      {0.0f, 0b01, 0.0001f}, {1.0f, 0b01, 0.9999f}, {0.25f, 0b11, 0.0f},   {0.25f, 0, 0.0f},
  };
  for (const auto& c : cases) {
    const float fades[] = {0, c.fade, 0, 0, 0};
    EXPECT_FLOAT_EQ(ComputeLODFade(1, c.renderer, masks, fades), c.expected) << c.fade << " " << c.renderer;
  }
  // These groups take the other paths: a single level returns the negated fade, while three levels
  // or a negative stored fade give 0.
  const float fades[] = {0, 0, 0.3f, 0.3f, -0.2f};
  EXPECT_FLOAT_EQ(ComputeLODFade(2, 1, masks, fades), -0.3f);  // within one level
  EXPECT_FLOAT_EQ(ComputeLODFade(3, 1, masks, fades), 0.0f);   // three levels
  EXPECT_FLOAT_EQ(ComputeLODFade(4, 1, masks, fades), 0.0f);   // percentage marker
}
