/*
 * Checks the camera's conversions between world, screen, viewport and camera space against glm,
 * hand-computed points and round trips. Each fixture test starts with a new camera, and the
 * expected numbers rest on its defaults: a 640 by 480 screen, a near plane at 0.3 and an
 * orthographic half height of 5. The z of a screen or viewport point is a distance along the view
 * axis, not a depth buffer value. The last test needs no camera and calls the free functions
 * directly.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Core/Math/Quaternionf.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

namespace {

class CameraConversionTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    camera = MakeCamera();
  }
  Camera* camera = nullptr;
};

TEST_F(CameraConversionTest, APointAheadProjectsLikeGlm) {
  // A camera looks along its transform's +z.
  const Vector3f screen = camera->WorldToScreenPoint(Vector3f(0, 0, 10));
  // A point on the view axis lands in the middle of the screen: 640 / 2 and 480 / 2.
  EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 240.0f, 1e-3f);
  EXPECT_NEAR(screen.z, 10.0f, 1e-5f);

  const float s = std::sqrt(0.5f);
  camera->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  // A quarter turn about y, which swings the view axis from +z to +x; for the point with x = 11
  // the depth is then 11 - 1 = 10.
  camera->GetTransform()->SetRotation(Quaternionf(0, s, 0, s));
  const glm::vec4 viewport(0, 0, 640, 480);
  for (const Vector3f& p : {Vector3f(11, 2, 3), Vector3f(9, 4, 1), Vector3f(20, -3, 6.5f)}) {
    const glm::vec3 expected = glm::project(glm::vec3(p.x, p.y, p.z), ToGlm(camera->GetWorldToCameraMatrix()),
                                            ToGlm(camera->GetProjectionMatrix()), viewport);
    // Starts as the opposite of the expected answer, so the call itself has to write it.
    bool projected = false;
    const Vector3f actual = camera->WorldToScreenPoint(p, &projected);
    EXPECT_TRUE(projected);
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, p.x - 1.0f, 1e-4f) << "distance along the view axis (+x here)";
  }
}

TEST_F(CameraConversionTest, TheCameraPositionCannotBeProjected) {
  camera->GetTransform()->SetPosition(Vector3f(4, 5, 6));
  bool projected = true;
  // At the eye the clip-space w is 0, so there is nothing to divide by; the answer is false and a
  // zero point.
  const Vector3f screen = camera->WorldToScreenPoint(Vector3f(4, 5, 6), &projected);
  EXPECT_FALSE(projected);
  EXPECT_EQ(screen, Vector3f(0, 0, 0));
}

TEST_F(CameraConversionTest, ScreenCentreAtADistanceLiesOnTheViewAxis) {
  camera->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  const Vector3f world = camera->ScreenToWorldPoint(Vector3f(320, 240, 10));
  EXPECT_NEAR(world.x, 1.0f, 1e-4f);
  EXPECT_NEAR(world.y, 2.0f, 1e-4f);
  EXPECT_NEAR(world.z, 13.0f, 1e-3f);
  const Vector3f back = camera->WorldToScreenPoint(Vector3f(3, 1, 20));
  const Vector3f again = camera->ScreenToWorldPoint(back);
  // The tolerance is wider than above because the errors of both conversions add up.
  EXPECT_NEAR(again.x, 3.0f, 1e-2f);
  EXPECT_NEAR(again.y, 1.0f, 1e-2f);
  EXPECT_NEAR(again.z, 20.0f, 1e-2f);
}

TEST_F(CameraConversionTest, OrthographicRaysShareTheViewDirection) {
  camera->SetOrthographic(true);
  camera->GetTransform()->SetPosition(Vector3f(0, 0, 5));
  for (const auto& p : {std::pair<float, float>{0, 0}, {320, 240}, {600, 10}}) {
    const Ray ray = camera->ScreenPointToRay(p.first, p.second);
    EXPECT_NEAR(ray.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-6f);
    EXPECT_NEAR(ray.origin.z, 5.0f + 0.3f, 1e-3f) << "starts on the near plane";
  }
  const Vector3f origin = camera->ScreenToWorldPoint(Vector3f(0, 240, 2));
  // The left screen edge is half a view width from the axis: 5 * 640 / 480 = 6.67. The depth of 2
  // counts from the camera at z = 5, not from the near plane, hence 7.
  EXPECT_NEAR(origin.x, -5.0f * 640.0f / 480.0f, 1e-3f);
  EXPECT_NEAR(origin.z, 7.0f, 1e-3f);
}

TEST_F(CameraConversionTest, PerspectiveRaysLeaveTheNearPlaneThroughThePoint) {
  const Ray centre = camera->ScreenPointToRay(320, 240);
  EXPECT_NEAR(centre.direction.z, 1.0f, 1e-5f);
  EXPECT_NEAR(centre.origin.z, 0.3f, 1e-4f);
  const Ray corner = camera->ScreenPointToRay(640, 480);
  // With the camera at the origin, a normalised world point is also the direction from the eye to
  // it.
  const Vector3f expected = Normalize(camera->ScreenToWorldPoint(Vector3f(640, 480, 100)));
  EXPECT_NEAR(Dot(corner.direction, expected), 1.0f, 1e-5f);
}

TEST_F(CameraConversionTest, ViewportConversionsFollowThePixelRect) {
  camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
  const Vector3f topRight = camera->ViewportToWorldPoint(Vector3f(1, 1, 8));
  const Vector3f viewport = camera->WorldToViewportPoint(topRight);
  EXPECT_NEAR(viewport.x, 1.0f, 1e-4f);
  EXPECT_NEAR(viewport.y, 1.0f, 1e-4f);
  EXPECT_NEAR(viewport.z, 8.0f, 1e-4f);
  // The rect covers pixels 320 to 640, so x = 480 gives (480 - 320) / 320 = 0.5 and y = 120 gives
  // 120 / 480 = 0.25; z passes through unchanged.
  EXPECT_EQ(camera->ScreenToViewportPoint(Vector3f(480, 120, 3)), Vector3f(0.5f, 0.25f, 3));
}

TEST_F(CameraConversionTest, ViewportToCameraPointKeepsTheStoredDepthFormula) {
  camera->SetNear(1.0f);
  camera->SetFar(10.0f);
  const Vector3f point = camera->ViewportToCameraPoint(Vector3f(0.75f, 0.5f, 6.0f));
  // d = (6 - 1) / 10 = 0.5 (not (z - near) / (far - near)); the clip point (0.5, 0, 0) unprojects.
  Matrix4x4f inverse;
  InvertMatrix4x4Full(camera->GetProjectionMatrix(), inverse);
  // Viewport x = 0.75 maps to 2 * 0.75 - 1 = 0.5, while y = 0.5 and d = 0.5 both map to 0.
  const Vector4f clip(0.5f, 0.0f, 0.0f, 1.0f);
  const float w =
      inverse.GetRow(3).x * clip.x + inverse.GetRow(3).y * clip.y + inverse.GetRow(3).z * clip.z + inverse.GetRow(3).w;
  const float x = (inverse.GetRow(0).x * clip.x + inverse.GetRow(0).w) / w;
  EXPECT_NEAR(point.x, x, 1e-5f);
  EXPECT_NEAR(point.y, 0.0f, 1e-6f);
  // The result keeps the z that was passed in, not the unprojected one.
  EXPECT_EQ(point.z, 6.0f);
}

TEST_F(CameraConversionTest, FarPlaneWidthIsTheViewWidthAtTheFarPlane) {
  services.camera.screenWidth = 100;
  services.camera.screenHeight = 100;
  // Makes the aspect follow the new square screen. With aspect 1 and 90 degrees the width is 2 *
  // 50 * tan(45) = 100.
  camera->ResetAspect();
  camera->SetFieldOfView(90.0f);
  camera->SetFar(50.0f);
  EXPECT_NEAR(camera->GetFarPlaneWidth(), 100.0f, 1e-2f);
}

TEST(CameraProjectFunctions, DegenerateInputsAnswerFalseAndZero) {
  Matrix4x4f zero;
  // A zero projection gives w = 0 for every point and has no inverse, so neither direction can
  // work. The outputs start at 1 to show that failure writes zeros.
  zero.SetZero();
  Vector3f out(1, 1, 1);
  EXPECT_FALSE(CameraProject(Vector3f(1, 2, 3), Matrix4x4f::identity, zero, RectInt{0, 0, 10, 10}, out));
  EXPECT_EQ(out, Vector3f(0, 0, 0));
  out = Vector3f(1, 1, 1);
  EXPECT_FALSE(CameraUnproject(Vector3f(5, 5, 1), Matrix4x4f::identity, zero, RectInt{0, 0, 10, 10}, out));
  EXPECT_EQ(out, Vector3f(0, 0, 0));
}

}  // namespace
