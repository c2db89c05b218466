/*
 * Checks the camera's rectangle, matrix and clip plane helpers against values worked out by hand
 * or built independently. The first tests call plain functions; the fixture tests run against a
 * null device, call a helper that changes device state and then read that state back. Saved-state
 * objects work by scope: the device is changed inside inner braces and checked after them. The
 * half-texel tests set a global capability, so order matters within them: the unshifted result is
 * checked before the flag is set.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Camera/DeviceMatrices.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

struct RectCase {
  Rectf in;
  RectInt out;
};

TEST(RectfToRectInt, RoundsOriginsAndTruncatesEdges) {
  // Rows are x, y, width, height. The first traces as: x 10.4 + 0.5 floors to 10 and y 20.5 + 0.5
  // to 21; the right edge 110.6 + 0.5 truncates to 111, less 10 gives width 101; the top edge 71 +
  // 0.5 truncates to 71, less 21 gives height 50.
  const RectCase cases[] = {
      {{10.4f, 20.5f, 100.2f, 50.5f}, {10, 21, 101, 50}},
      {{-0.5f, 0, 10, 10}, {0, 0, 10, 10}},
      {{-10.3f, 0, 5, 1}, {-10, 0, 10, 1}},  // right edge left of 0 becomes 0: the width widens
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      // y + 0.5 = -2 exactly: the stored rounding subtracts 0.99999994 from any negative sum,
      // which rounds to -3.
      {{-1.6f, -2.5f, 0.5f, 0.5f}, {-2, -3, 2, 3}},
      {{1e30f, 0, 1e30f, 1}, {2147483520, 0, 0, 1}},  // huge values stay in range
  };
  for (const RectCase& c : cases) EXPECT_EQ(RectfToRectInt(c.in), c.out) << c.in.x << " " << c.in.width;
}

TEST(ExtractFrustumPlanes, UnitOrthographicCubeGivesUnitPlanes) {
  Matrix4x4f ortho;
  ortho.SetOrtho(-1, 1, -1, 1, -1, 1);
  Plane planes[6];
  ExtractFrustumPlanes(ortho, planes);
  // The order is left, right, bottom, top, near, far, with normals pointing into the volume. A
  // point is inside when dot(normal, p) + distance is positive, so the left plane x + 1 = 0 has
  // distance 1.
  const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(planes[i].normal, normals[i]) << i;
    EXPECT_FLOAT_EQ(planes[i].distance, 1.0f) << i;
  }
}

TEST(ExtractFrustumPlanes, PerspectivePlanesBoundTheFrustum) {
  Matrix4x4f projection;
  projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
  Plane planes[6];
  ExtractFrustumPlanes(projection, planes);
  EXPECT_NEAR(planes[4].GetDistanceToPoint(Vector3f(0, 0, -1)), 0.0f, 1e-5f) << "near";
  EXPECT_NEAR(planes[5].GetDistanceToPoint(Vector3f(0, 0, -10)), 0.0f, 1e-4f) << "far";
  for (const Plane& plane : planes) EXPECT_GT(plane.GetDistanceToPoint(Vector3f(0, 0, -5)), 0.0f);
  // At 90 degrees and aspect 1 the half width equals the depth, so at depth 5 the left side lies
  // at x = -5 and x = -6 is outside.
  EXPECT_LT(planes[0].GetDistanceToPoint(Vector3f(-6, 0, -5)), 0.0f) << "outside on the left";
}

TEST(OrthoForRect, CoversTheRectangleFromMinusOneToHundred) {
  const Matrix4x4f m = OrthoForRect(Rectf(10, 20, 300, 200));
  const Matrix4x4f expected = [] {
    Matrix4x4f e;
    const glm::mat4 g = glm::ortho(10.0f, 310.0f, 20.0f, 220.0f, -1.0f, 100.0f);
    // glm indexes by column first and Get by row first, hence the swapped subscripts.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) e.Get(r, c) = g[c][r];
    return e;
  }();
  EXPECT_TRUE(CompareMatrices(m, expected, 1e-6f));
}

class DeviceMatricesTest : public ::testing::Test {
 protected:
  NullDeviceScope device;
  CapabilityScope caps;
};

TEST_F(DeviceMatricesTest, RestoringAStateBringsBackAllMatricesAndTheClipPlanes) {
  Matrix4x4f world, view, projection;
  world.SetTranslate(Vector3f(1, 2, 3));
  view.SetTranslate(Vector3f(0, 0, -5));
  projection.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
  device->SetWorldMatrix(world);
  device->SetViewMatrix(view);
  device->SetProjectionMatrix(projection);
  {
    // The state is put back by the destructor at the closing brace, so the changes must stay
    // inside this block.
    DeviceMatrixState saved(*device);
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    LoadPixelMatrix(Rectf(0, 0, 64, 64), *device, true, false);
  }
  EXPECT_TRUE(CompareMatrices(device->GetWorldMatrix(), world, 0.0f));
  EXPECT_TRUE(CompareMatrices(device->GetViewMatrix(), view, 0.0f));
  EXPECT_TRUE(CompareMatrices(device->GetProjectionMatrix(), projection, 0.0f));
  Plane planes[6];
  // The expected planes are recomputed from the restored projection and view; the world matrix
  // takes no part. A stored vector keeps the normal's z in z and the plane distance in w.
  ExtractFrustumPlanes(device->GetDeviceProjectionMatrix() * view, planes);
  for (int i = 0; i < 6; ++i) {
    const Vector4f& stored = device->GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i);
    EXPECT_FLOAT_EQ(stored.w, planes[i].distance) << i;
    EXPECT_FLOAT_EQ(stored.z, planes[i].normal.z) << i;
  }
  int index = -1;
  InitBuiltinNameTables();
  ASSERT_TRUE(FindBuiltinVector("velto_CameraWorldClipPlanes0", index));
  EXPECT_EQ(index, kShaderVecCameraWorldClipPlanes0);
}

TEST_F(DeviceMatricesTest, ViewProjectionStateLeavesTheWorldMatrix) {
  Matrix4x4f world;
  world.SetTranslate(Vector3f(7, 0, 0));
  {
    DeviceViewProjectionState saved(*device);
    SetUnitSquareOrthoProjection(0, *device, -1, 1);
    device->SetWorldMatrix(world);
  }
  EXPECT_TRUE(CompareMatrices(device->GetWorldMatrix(), world, 0.0f));
  EXPECT_TRUE(CompareMatrices(device->GetViewMatrix(), Matrix4x4f::identity, 0.0f));
}

TEST_F(DeviceMatricesTest, UnitSquareProjectionShiftsHalfATexelOnlyWhenAsked) {
  device->SetViewport(RectInt{0, 0, 200, 100});
  SetUnitSquareOrthoProjection(0, *device, -1, 1);
  Matrix4x4f plain;
  plain.SetOrtho(0, 1, 0, 1, -1, 1);
  EXPECT_TRUE(CompareMatrices(device->GetProjectionMatrix(), plain, 0.0f)) << "no device sets the flag";

  GetGpuCapabilities().needsHalfTexelOffset = true;
  SetUnitSquareOrthoProjection(0, *device, -1, 1);
  const RenderSurfaceBase* bound = device->GetBoundColorSurface(0);
  // Half a texel is 0.5 / 200 = 0.0025 across and 0.5 / 100 = 0.005 up. The shift is negative when
  // the back buffer is bound, so the test asks the device which surface it has.
  const float sign = bound && bound->backBuffer ? -1.0f : 1.0f;
  Matrix4x4f shifted;
  shifted.SetOrtho(sign * 0.0025f, sign * 0.0025f + 1, sign * 0.005f, sign * 0.005f + 1, -1, 1);
  EXPECT_TRUE(CompareMatrices(device->GetProjectionMatrix(), shifted, 1e-6f));
  SetUnitSquareOrthoProjection(1, *device, -1, 1);
  EXPECT_TRUE(CompareMatrices(device->GetProjectionMatrix(), plain, 0.0f)) << "bit 0 turns it off";
}

TEST_F(DeviceMatricesTest, HalfTexelOffsetFollowsFlipAndBackBuffer) {
  const Matrix4x4f base = OrthoForRect(Rectf(0, 0, 100, 50));
  Matrix4x4f m = base;
  ApplyHalfTexelOffset(false, m, false);
  EXPECT_TRUE(CompareMatrices(m, base, 0.0f));

  GetGpuCapabilities().needsHalfTexelOffset = true;
  struct FlipCase {
    bool flipped, backBuffer;
    float sign;
  };
  // Elements 12 and 13 are the x and y translation. Across 100 pixels base[0] is 2 / 100, so half
  // a pixel is 0.01 in x, taken off in all four cases. In y half a pixel is 0.5 * 2 / 50 = 0.02,
  // and its sign turns when exactly one of flipped and backBuffer is set.
  for (const FlipCase& c : {FlipCase{false, false, 0.5f}, FlipCase{true, true, 0.5f}, FlipCase{true, false, -0.5f},
                            FlipCase{false, true, -0.5f}}) {
    m = base;
    ApplyHalfTexelOffset(c.flipped, m, c.backBuffer);
    EXPECT_FLOAT_EQ(m[12], base[12] - 0.5f * base[0]);
    EXPECT_FLOAT_EQ(m[13], base[13] - c.sign * base[5]) << c.flipped << c.backBuffer;
  }
}

TEST_F(DeviceMatricesTest, FullScreenPixelMatrixCoversTheScreen) {
  TestCameraServices services;
  services.screenWidth = 320;
  services.screenHeight = 200;
  SetCameraServices(&services);
  SetFullScreenPixelMatrix(*device);
  // services is a local, so the registered pointer is cleared before the test returns.
  SetCameraServices(nullptr);
  EXPECT_EQ(device->GetViewport(), (RectInt{0, 0, 320, 200}));
  EXPECT_TRUE(CompareMatrices(device->GetProjectionMatrix(), OrthoForRect(Rectf(0, 0, 320, 200)), 0.0f));
  SetViewportFromRect(*device, Rectf(0.4f, 0.6f, 10.0f, 10.0f));
  EXPECT_EQ(device->GetViewport(), (RectInt{0, 1, 10, 10}));
}

}  // namespace
