/*
 * Exercises the Camera component itself: defaults, owned resources, matrices, viewport, targets,
 * rendering path, list membership and the search for the main camera. The usual pattern is to set
 * up the services double, make a camera with MakeCamera, change it through its setters and read
 * the outcome from its getters. Where side effects matter, the test clears RenderingCalls just
 * before the step it examines and then compares the recorded names, so calls made during set-up do
 * not count. Matrices are compared with glm or with numbers that can be worked out by hand.
 */
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/TestSupport/DeferredBatchDeletion.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Copies the bytes because reading a float through an integer pointer is undefined behaviour in
// C++.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(CameraTest, ResetToDefaultsGivesTheDocumentedValues) {
  Camera* camera = MakeCamera();
  EXPECT_EQ(camera->GetClearFlags(), 1u);
  EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
  EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
  EXPECT_FLOAT_EQ(camera->GetFar(), 1000.0f);
  EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
  EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 5.0f);
  EXPECT_FALSE(camera->GetOrthographic());
  EXPECT_FLOAT_EQ(camera->GetDepth(), 0.0f);
  EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
  EXPECT_EQ(camera->GetStoredRenderingPath(), -1);
  EXPECT_EQ(camera->GetTargetDisplay(), 0);
  EXPECT_EQ(camera->GetTargetEye(), 3);
  EXPECT_TRUE(camera->GetOcclusionCulling());
  EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
  EXPECT_FLOAT_EQ(camera->GetStereoConvergence(), 10.0f);
  EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);
  const ColorRGBAf& color = camera->GetBackgroundColor();
  // Comparing bits demands the exact float, whereas EXPECT_FLOAT_EQ would accept a neighbour up to
  // four representable steps away.
  EXPECT_EQ(Bits(color.r), 0x3E44C4C5u);
  EXPECT_EQ(Bits(color.g), 0x3E9A9A9Bu);
  EXPECT_EQ(Bits(color.b), 0x3EF2F2F3u);
  EXPECT_EQ(Bits(color.a), 0x3CA0A0A1u);
}

TEST_F(CameraTest, ConstructionCreatesThePerCameraResources) {
  Camera* camera = MakeCamera();
  // ASSERT ends the test on a null pointer, so the cast and dereference below are reached only
  // with real objects.
  ASSERT_NE(camera->GetRenderLoop(), nullptr);
  ASSERT_NE(camera->GetShadowMapCache(), nullptr);
  ASSERT_NE(camera->GetCommandBufferLists(), nullptr);
  EXPECT_EQ(static_cast<RecordingCommandBufferLists*>(camera->GetCommandBufferLists())->eventCount, 23);
  EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0u);
}

TEST_F(CameraTest, DestructionReleasesResourcesInOrder) {
  Camera* camera = MakeCamera();
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  // Drops the calls made while creating the camera and setting its target, leaving only those of
  // the destruction.
  RenderingCalls().clear();
  DestroyObjectChecked(camera->GetGameObjectPtr(), 0);
  EXPECT_EQ(texture->releaseCount, 1);
  // The order is part of the contract: the camera leaves the list before its resources are torn
  // down, and the render loop is deleted last, after its own cleanup call has used it.
  const std::vector<std::string> expected = {"list.Remove",
                                             "commands.RemoveAll",
                                             "loop.CleanupAfterRendering",
                                             "shadows.ReleaseAll",
                                             "services.ReleaseCameraRenderResources",
                                             "services.RemoveCameraFromLODData",
                                             "services.DeleteRenderLoop"};
  EXPECT_EQ(RenderingCalls(), expected);
}

// A batch deletion cleans its objects up at once and destroys them later on its own thread: the
// camera's render loop goes at the cleanup, on the main thread, and the destruction leaves it.
TEST_F(CameraTest, ABatchDeletedCameraGivesItsRenderLoopBackWhenItIsCleanedUp) {
  Camera* camera = MakeCamera();
  RenderingCalls().clear();
  DeferredBatchDeletion batch;
  DestroyObjectChecked(camera->GetGameObjectPtr(), 0);
  // This is a reference to the live call list and not a copy, so the count has to be taken before
  // the list is cleared again.
  const auto& cleanup = RenderingCalls();
  EXPECT_EQ(std::count(cleanup.begin(), cleanup.end(), "services.DeleteRenderLoop"), 1);
  RenderingCalls().clear();
  // The actual destruction happens here. A count of zero afterwards shows that the render loop is
  // not given back a second time.
  batch.DeleteCleanedUp();
  const auto& destruction = RenderingCalls();
  EXPECT_EQ(std::count(destruction.begin(), destruction.end(), "services.DeleteRenderLoop"), 0);
}

// The In fields go through the setters, and the Out fields are what must remain after
// CheckConsistency.
struct ConsistencyCase {
  bool orthographic;
  float nearIn, farIn;
  int32_t pathIn;
  float nearOut, farOut;
  int32_t pathOut;
};

TEST_F(CameraTest, CheckConsistencyRepairsPlanesAndPath) {
  // A perspective near plane at or below zero becomes 0.01. A far plane not beyond near becomes
  // near + 0.01, so near 0.3 with far 0.1 gives 0.31. The path is held between -1 and 3, so 7
  // becomes 3 and -4 becomes -1.
  const ConsistencyCase cases[] = {
      {false, 0.0f, 1000.0f, -1, 0.01f, 1000.0f, -1},  // perspective near of 0
      {false, -2.0f, 1000.0f, 1, 0.01f, 1000.0f, 1},   // negative near
      {true, 0.0f, 1000.0f, 1, 0.0f, 1000.0f, 1},      // orthographic keeps it
      {true, -3.0f, 1000.0f, 1, -3.0f, 1000.0f, 1},
      {false, 5.0f, 5.0f, 7, 5.0f, 5.01f, 3},  // far raised, path clamped
      {false, 0.3f, 0.1f, -4, 0.3f, 0.31f, -1},
  };
  Camera* camera = MakeCamera();
  for (const ConsistencyCase& c : cases) {
    camera->SetOrthographic(c.orthographic);
    camera->SetNear(c.nearIn);
    camera->SetFar(c.farIn);
    camera->SetRenderingPath(c.pathIn);
    camera->CheckConsistency();
    EXPECT_FLOAT_EQ(camera->GetNear(), c.nearOut) << c.nearIn;
    EXPECT_FLOAT_EQ(camera->GetFar(), c.farOut) << c.farIn;
    EXPECT_EQ(camera->GetStoredRenderingPath(), c.pathOut);
  }
}

TEST_F(CameraTest, ProjectionMatchesGlmAndTheDeviceAdjustment) {
  services.camera.screenWidth = 1600;
  services.camera.screenHeight = 900;
  Camera* camera = MakeCamera();
  ASSERT_FLOAT_EQ(camera->GetAspect(), 16.0f / 9.0f);
  const Matrix4x4f& projection = camera->GetProjectionMatrix();
  // The camera keeps a right-handed projection with depth from -1 to 1, whatever the device wants.
  const glm::mat4 expected = glm::perspectiveRH_NO(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f);
  EXPECT_TRUE(MatrixNear(projection, expected, 1e-6f));

  NullDeviceScope device;
  // The adjustment works in place, so it gets a copy. It changes the depth range to 0 to 1, which
  // is the ZO variant of glm.
  Matrix4x4f adjusted = projection;
  device->AdjustProjectionForDevice(adjusted, 0, false);
  EXPECT_TRUE(MatrixNear(adjusted, glm::perspectiveRH_ZO(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 1000.0f), 1e-6f));
}

TEST_F(CameraTest, OrthographicProjectionMatchesGlm) {
  Camera* camera = MakeCamera();
  camera->SetOrthographic(true);
  camera->SetAspect(2.0f);
  EXPECT_FALSE(camera->IsAspectImplicit());
  // The orthographic size is half the height: size 5 gives -5 to 5 vertically, and aspect 2 widens
  // that to -10 to 10.
  EXPECT_TRUE(MatrixNear(camera->GetProjectionMatrix(), glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.3f, 1000.0f), 1e-6f));
}

TEST_F(CameraTest, WorldToCameraMatchesAFlippedLeftHandedLookAt) {
  Camera* camera = MakeCamera();
  // The square root of one half is both the sine and cosine of 45 degrees, so (0, s, 0, s) turns
  // by 90 degrees about y and the camera looks along +x.
  const float s = std::sqrt(0.5f);
  camera->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  camera->GetTransform()->SetRotation(Quaternionf(0, s, 0, s));
  const glm::vec3 eye(1, 2, 3);
  const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));
  const glm::vec3 forward = glm::vec3(rotation * glm::vec4(0, 0, 1, 0));
  const glm::vec3 up = glm::vec3(rotation * glm::vec4(0, 1, 0, 0));
  // lookAtLH puts the view direction on +z. The scale by -1 turns it to -z, as the right-handed
  // projection expects.
  const glm::mat4 expected = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::lookAtLH(eye, eye + forward, up);
  EXPECT_TRUE(MatrixNear(camera->GetWorldToCameraMatrix(), expected, 1e-6f));
  EXPECT_TRUE(MatrixNear(camera->GetWorldToClipMatrix(),
                         ToGlm(camera->GetProjectionMatrix()) * ToGlm(camera->GetWorldToCameraMatrix()), 1e-6f));
}

TEST_F(CameraTest, TransformChangesAndSettersRefreshTheCachedMatrices) {
  Camera* camera = MakeCamera();
  // Taken by value: a reference to the camera's matrix could change with the camera and make the
  // later comparison meaningless.
  const Matrix4x4f before = camera->GetWorldToClipMatrix();
  camera->GetTransform()->SetPosition(Vector3f(0, 0, 5));
  // Element 14 is the z translation. Because view space has z flipped, a camera at z = 5 gives +5
  // here and not -5.
  EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix()[14], 5.0f) << "OnTransformChanged marks it dirty";
  EXPECT_FALSE(CompareMatrices(camera->GetWorldToClipMatrix(), before, 1e-6f));
  camera->SetFieldOfView(90.0f);
  // Element 5 is the cotangent of half the field of view, which is 1 at 90 degrees.
  EXPECT_NEAR(camera->GetProjectionMatrix()[5], 1.0f, 1e-6f);
  camera->SetNear(1.0f);
  camera->SetFar(3.0f);
  // Element 10 is -(far + near) / (far - near), here -(3 + 1) / (3 - 1) = -2.
  EXPECT_NEAR(camera->GetProjectionMatrix()[10], -2.0f, 1e-6f);
}

TEST_F(CameraTest, ExplicitMatricesStayUntilReset) {
  Camera* camera = MakeCamera();
  Matrix4x4f view;
  view.SetTranslate(Vector3f(0, 0, -7));
  camera->SetWorldToCameraMatrix(view);
  // While an explicit view matrix is set, moving the transform must not replace it. The exact
  // comparison with tolerance 0 below proves that it is left alone.
  camera->GetTransform()->SetPosition(Vector3f(4, 4, 4));
  EXPECT_TRUE(CompareMatrices(camera->GetWorldToCameraMatrix(), view, 0.0f));
  camera->ResetWorldToCameraMatrix();
  // After the reset the view follows the transform again. The x axis is not flipped, so position 4
  // gives a translation of -4.
  EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix()[12], -4.0f);
}

TEST_F(CameraTest, SaveAndRestoreMatricesBringsBackFlagsAndValues) {
  Camera* camera = MakeCamera();
  CameraMatrices saved;
  // Asking for the projection first makes the camera bring it up to date, so the saved copy holds
  // a current matrix.
  camera->GetProjectionMatrix();
  camera->SaveMatrices(saved);
  Matrix4x4f other;
  // Its near plane is 0, so the 0.3 expected at the end can only come from the camera's own
  // setting and not from this matrix.
  other.SetOrtho(-1, 1, -1, 1, 0, 10);
  camera->SetProjectionMatrix(other);
  camera->RestoreMatrices(saved);
  EXPECT_TRUE(CompareMatrices(camera->GetProjectionMatrix(), saved.projection, 0.0f));
  EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 0.3f) << "implicit again";
}

TEST_F(CameraTest, ProjectionNearAndFarFromAnExplicitProjection) {
  Camera* camera = MakeCamera();
  Matrix4x4f projection;
  projection.SetPerspective(45.0f, 1.5f, 2.0f, 50.0f);
  camera->SetProjectionMatrix(projection);
  // The planes can be solved from the matrix: elements 10 and 14 are about -1.0833 and -4.1667, so
  // near is -4.1667 / (-1.0833 - 1) = 2 and far is -4.1667 / (-1.0833 + 1) = 50. The small divisor
  // for far magnifies rounding, hence its wider tolerance.
  EXPECT_NEAR(camera->GetProjectionNear(), 2.0f, 1e-4f);
  EXPECT_NEAR(camera->GetProjectionFar(), 50.0f, 1e-2f);
  projection[4] = 0.25f;  // an off-diagonal term in the upper 3x3: the serialized planes answer
  camera->SetProjectionMatrix(projection);
  EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 0.3f);
  EXPECT_FLOAT_EQ(camera->GetProjectionFar(), 1000.0f);
}

TEST_F(CameraTest, ProjectionWithNearFollowsTheReferenceProjection) {
  services.camera.screenWidth = 100;
  services.camera.screenHeight = 100;
  Camera* camera = MakeCamera();
  Matrix4x4f expected;
  // With no explicit projection, the camera's 60 degrees, the square screen's aspect and its far
  // plane are kept, and only near is replaced.
  expected.SetPerspective(60.0f, 1.0f, 0.05f, 1000.0f);
  EXPECT_TRUE(CompareMatrices(camera->GetProjectionWithNear(0.05f), expected, 1e-6f));

  Matrix4x4f explicitProjection;
  explicitProjection.SetPerspective(40.0f, 2.0f, 0.3f, 1000.0f);
  camera->SetProjectionMatrix(explicitProjection);
  // An explicit projection serves as the model: its 40 degrees and aspect 2 survive the change of
  // near, although the camera itself has 60 degrees and aspect 1.
  Matrix4x4f nearer;
  nearer.SetPerspective(40.0f, 2.0f, 0.1f, 1000.0f);
  EXPECT_TRUE(CompareMatrices(camera->GetProjectionWithNear(0.1f), nearer, 1e-4f));

  // m20 set: not taken as the reference, so the parameters build the projection.
  Matrix4x4f offCentre = explicitProjection;
  offCentre[2] = 0.5f;
  camera->ResetProjectionMatrix();
  camera->SetProjectionMatrix(offCentre);
  EXPECT_TRUE(camera->IsProjectionOffCenter());
  EXPECT_TRUE(CompareMatrices(camera->GetProjectionWithNear(0.05f), expected, 1e-6f));
}

TEST_F(CameraTest, PixelRectIsClippedToTheTarget) {
  services.camera.screenWidth = 100;
  services.camera.screenHeight = 100;
  Camera* camera = MakeCamera();
  // The rectangle would run from 50 to 150 on both axes, so clipping to the 100-pixel target
  // leaves 50.
  camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1.0f, 1.0f));
  EXPECT_EQ(camera->GetPixelRect(), Rectf(50, 50, 50, 50));
  // Horizontally -25 to 25 is cut to 0 to 25, and the height of 200 is cut to 100.
  camera->SetNormalizedViewportRect(Rectf(-0.25f, 0.0f, 0.5f, 2.0f));
  EXPECT_EQ(camera->GetPixelRect(), Rectf(0, 0, 25, 100));
  // The rectangle starts at 150, wholly outside the target. The width must then be 0 and not
  // negative.
  camera->SetNormalizedViewportRect(Rectf(1.5f, 0.0f, 0.5f, 1.0f));
  EXPECT_EQ(camera->GetPixelRect().width, 0.0f);
}

TEST_F(CameraTest, PixelRectTargetsTextureDisplayOrScreen) {
  services.camera.displaySizes[2] = {300, 200};
  Camera* camera = MakeCamera();
  EXPECT_EQ(camera->GetPixelRect(), Rectf(0, 0, 640, 480));
  camera->SetTargetDisplay(2);
  EXPECT_EQ(camera->GetPixelRect(), Rectf(0, 0, 300, 200));
  camera->SetTargetDisplay(5);  // unknown to the display manager: the screen
  EXPECT_EQ(camera->GetPixelRect(), Rectf(0, 0, 640, 480));
  // The target display is still 5 at this point, and the texture takes precedence over display and
  // screen alike.
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  texture->width = 64;
  texture->height = 32;
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  EXPECT_EQ(camera->GetPixelRect(), Rectf(0, 0, 64, 32));
  EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f) << "the implicit aspect follows the target";
  // The extra parentheses keep the preprocessor from splitting the braced value at its commas.
  EXPECT_EQ(camera->GetPixelRectInt(), (RectInt{0, 0, 64, 32}));
}

// One set of camera settings and whether IsValidToRender must accept it.
struct ValidityCase {
  Rectf viewport;
  bool orthographic;
  float zNear, zFar, fov, size;
  bool valid;
};

TEST_F(CameraTest, ValidToRenderNeedsAViewportPlanesAndAnAngle) {
  // Besides having some width and height, the viewport must overlap the unit square: x = -1 with
  // width 1 only touches its edge and fails. Far must lie beyond near, and near may be 0 only when
  // orthographic. An angle close to zero matters only in perspective, a size close to zero only in
  // orthographic, and there -2 is accepted because what counts is the distance from zero.
  const ValidityCase cases[] = {
      {{0, 0, 1, 1}, false, 0.3f, 1000, 60, 5, true},
      {{0, 0, 0.00001f, 1}, false, 0.3f, 1000, 60, 5, false},
      {{0, 0, 1, 0.000001f}, false, 0.3f, 1000, 60, 5, false},
      {{-1, 0, 1, 1}, false, 0.3f, 1000, 60, 5, false},
      {{1, 0, 1, 1}, false, 0.3f, 1000, 60, 5, false},
      {{0, 1, 1, 1}, false, 0.3f, 1000, 60, 5, false},
      {{0, -1, 1, 1}, false, 0.3f, 1000, 60, 5, false},
      {{0, 0, 1, 1}, false, 5, 5, 60, 5, false},
      {{0, 0, 1, 1}, false, 0, 10, 60, 5, false},
      {{0, 0, 1, 1}, true, 0, 10, 60, 5, true},
      {{0, 0, 1, 1}, false, 0.3f, 1000, 0.0000001f, 5, false},
      {{0, 0, 1, 1}, true, 0.3f, 1000, 60, -0.0000001f, false},
      {{0, 0, 1, 1}, true, 0.3f, 1000, 0, -2, true},
  };
  Camera* camera = MakeCamera();
  for (const ValidityCase& c : cases) {
    // Every case sets all the fields it lists, so one camera serves them all and their order does
    // not matter.
    camera->SetNormalizedViewportRect(c.viewport);
    camera->SetOrthographic(c.orthographic);
    camera->SetNear(c.zNear);
    camera->SetFar(c.zFar);
    camera->SetFieldOfView(c.fov);
    camera->SetOrthographicSize(c.size);
    EXPECT_EQ(camera->IsValidToRender(), c.valid)
        << c.viewport.x << " " << c.viewport.width << " near " << c.zNear << " fov " << c.fov;
  }
}

struct PathCase {
  int32_t stored, player;
  bool lightPrePass, renderTextures, orthographic;
  int32_t expected;
};

TEST_F(CameraTest, RenderingPathFallsBackToForward) {
  // The loop writes to the global capabilities, and this puts them back even if an assertion
  // fails.
  CapabilityScope caps;
  // A stored -1 takes the player's path unchanged, even 7. Path 2 needs light pre-pass, render
  // textures and a perspective camera, and falls back to 1 when one of them is missing. Path 3
  // falls back to 1 because deferred shading is switched off for all cases.
  const PathCase cases[] = {
      {-1, 0, false, false, false, 0}, {-1, 2, true, true, false, 2}, {2, 1, false, true, false, 1},
      {2, 1, true, false, false, 1},   {2, 1, true, true, true, 1},   {3, 1, true, true, false, 1},
      {1, 2, true, true, false, 1},    {-1, 7, true, true, false, 7},
  };
  Camera* camera = MakeCamera();
  for (const PathCase& c : cases) {
    services.camera.playerRenderingPath = c.player;
    GetGpuCapabilities().allowsLightPrePass = c.lightPrePass;
    GetGpuCapabilities().allowsDeferredShading = false;
    GetGpuCapabilities().hasRenderTextures = c.renderTextures;
    camera->SetRenderingPath(c.stored);
    camera->SetOrthographic(c.orthographic);
    EXPECT_EQ(camera->GetRenderingPath(), c.expected) << c.stored << " / " << c.player;
  }
}

TEST_F(CameraTest, EnablingAddsToTheCameraListAndDepthReSorts) {
  Camera* camera = MakeCamera();
  RecordingCameraListManager* list = RenderingTestServices::List();
  ASSERT_NE(list, nullptr);
  // MakeCamera has already activated the GameObject, so the camera is expected in the list before
  // the test changes it.
  ASSERT_EQ(list->cameras.size(), 1u);
  RenderingCalls().clear();
  // A new depth can change the camera's place among the others, so it is taken out and filed
  // again.
  camera->SetDepth(3.0f);
  EXPECT_EQ(RenderingCalls(), (std::vector<std::string>{"list.Remove", "list.Add"}));
  camera->SetEnabled(false);
  EXPECT_TRUE(list->cameras.empty());
  RenderingCalls().clear();
  camera->SetDepth(4.0f);
  EXPECT_TRUE(RenderingCalls().empty()) << "a disabled camera is not in the list";
}

TEST_F(CameraTest, TargetDisplayWithoutADisplayDisablesTheCamera) {
  // Built by hand because the display has to be chosen before activation; MakeCamera would already
  // have activated the camera on display 0.
  GameObject* gameObject = Make("C");
  gameObject->SetActive(false);
  Camera* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
  camera->SetTargetDisplay(1);
  gameObject->SetActive(true);
  // Activation switches off the camera component itself, and a disabled camera must not enter the
  // list.
  EXPECT_FALSE(camera->GetEnabled());
  EXPECT_TRUE(RenderingTestServices::List()->cameras.empty());
}

TEST_F(CameraTest, SettingTheSameTargetTwiceChangesNothing) {
  Camera* camera = MakeCamera();
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  // Setting the target the first time may file the camera again, so the list is cleared to watch
  // the repeated call alone.
  RenderingCalls().clear();
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  EXPECT_TRUE(RenderingCalls().empty());
  camera->SetTargetTexture(RenderTextureReference());
  EXPECT_EQ(RenderingCalls(), (std::vector<std::string>{"list.Remove", "list.Add"})) << "moves to the screen list";
}

TEST_F(CameraTest, CurrentCameraSurvivesReFilingWhileRenderingIntoTextures) {
  Camera* camera = MakeCamera();
  TestRenderTexture* first = NewRenderingTestObject<TestRenderTexture>();
  TestRenderTexture* second = NewRenderingTestObject<TestRenderTexture>();
  camera->SetTargetTexture(RenderTextureReference(first->GetInstanceID()));
  RecordingCameraListManager* list = RenderingTestServices::List();
  list->SetCurrentCamera(camera);
  // Changing the target may take the camera out of the list and add it again. The removal must not
  // cost it its place as current camera.
  camera->SetTargetTexture(RenderTextureReference(second->GetInstanceID()));
  EXPECT_EQ(list->GetCurrentCamera(), camera);
}

TEST_F(CameraTest, ReleasingATargetTextureSendsRunTimeTexturesBackToTheScreen) {
  Camera* camera = MakeCamera();
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  {
    // The inner block ends this capture before the next one begins, so the two halves are counted
    // apart.
    LogCapture log;
    // A persistent texture stays the target when it is released, and nothing is logged.
    texture->SetPersistent(true);
    camera->OnRenderTextureReleased(nullptr, *texture);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(camera->GetTargetColorSurfaceCount(), 1);
    texture->SetPersistent(false);
  }
  LogCapture log;
  // The same texture, no longer persistent, is now dropped as the target with one message.
  camera->OnRenderTextureReleased(nullptr, *texture);
  EXPECT_TRUE(camera->GetTargetTexture().IsNull());
  EXPECT_EQ(log.Count("Releasing render texture that is set as Camera.targetTexture!"), 1u);
  TestRenderTexture* unrelated = NewRenderingTestObject<TestRenderTexture>();
  camera->OnRenderTextureReleased(nullptr, *unrelated);
  // Still 1: a texture that is not this camera's target is ignored. The shorter text also matches
  // the earlier message.
  EXPECT_EQ(log.Count("Releasing render texture"), 1u);
}

TEST_F(CameraTest, ShadowsSkyboxAndHDRFollowTheServices) {
  Camera* camera = MakeCamera();
  services.camera.shadowDistance = 40.0f;
  // The effective distance is the smaller of the shadow distance and the far plane: 40 against
  // 1000 here, then 20 once far is pulled in below 40.
  EXPECT_FLOAT_EQ(camera->GetEffectiveShadowDistance(), 40.0f);
  camera->SetFar(20.0f);
  EXPECT_FLOAT_EQ(camera->GetEffectiveShadowDistance(), 20.0f);
  EXPECT_TRUE(camera->CanUseShadows());
  services.camera.shadowsEnabled = false;
  EXPECT_FALSE(camera->CanUseShadows());

  services.camera.renderSettingsSkybox = 77;
  // This camera has no skybox of its own, so the one in the render settings answers.
  EXPECT_EQ(camera->GetSkyboxMaterial(), 77);

  NullDeviceScope device;
  EXPECT_FALSE(camera->UpdateHDRInEffect());
  camera->SetHDR(true);
  EXPECT_TRUE(camera->UpdateHDRInEffect());
  // Anti-aliasing overrules the camera's HDR setting, which is still on.
  services.camera.antiAliasing = 4;
  EXPECT_FALSE(camera->UpdateHDRInEffect());
}

TEST_F(CameraTest, StereoStaysOffWithoutADisplayModule) {
  Camera* camera = MakeCamera();
  EXPECT_FALSE(camera->GetStereoEnabled());
  services.camera.stereoOutput = true;
  EXPECT_TRUE(camera->GetStereoEnabled());
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  // Stereo output is still available here; rendering into a texture is what turns stereo off for
  // this camera.
  camera->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  EXPECT_FALSE(camera->GetStereoEnabled());
  EXPECT_FALSE(camera->UsesCombinedStereoCulling());
  EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), 0.022f);
}

// Does nothing when called. Its address is what identifies the filter on removal.
void TestFilter(Object*, Object*, Object*) {}

TEST_F(CameraTest, ImageFiltersGoToTheRenderLoop) {
  Camera* camera = MakeCamera();
  auto* loop = static_cast<RecordingRenderLoop*>(camera->GetRenderLoop());
  ImageFilter filter;
  filter.context = camera;
  filter.callback = &TestFilter;
  camera->AddImageFilter(filter);
  ASSERT_EQ(loop->filters.size(), 1u);
  // Removal names both the context and the callback, the same pair that was added.
  camera->RemoveImageFilter(camera, &TestFilter);
  EXPECT_TRUE(loop->filters.empty());
}

// No camera is made in this test, so the keywords must come from class start-up and not from a
// constructor.
TEST_F(CameraTest, ShaderKeywordsAreMadeAtClassStartUp) {
  EXPECT_EQ(services.materials.keywords.count("SOFTPARTICLES_ON"), 1u);
  EXPECT_EQ(Camera::GetHDRKeyword(), services.materials.keywords["VELTO_HDR_ON"]);
  EXPECT_EQ(Camera::GetGammaColorSpaceKeyword(), services.materials.keywords["VELTO_COLORSPACE_GAMMA"]);
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledCameraTaggedMainCamera) {
  constexpr uint16_t kMainCameraTag = 5;
  MakeCamera("Untagged");
  EXPECT_EQ(FindMainCamera(), nullptr) << "an untagged camera is not the main one";
  Camera* camera = MakeCamera("Main");
  camera->GetGameObject().SetTag(kMainCameraTag);
  EXPECT_EQ(FindMainCamera(), camera);
  // The untagged camera is still enabled, so a null result also shows that the search does not
  // settle for just any camera.
  camera->SetEnabled(false);
  EXPECT_EQ(FindMainCamera(), nullptr) << "a disabled camera is passed over";
  // Enabled again first, so that the inactive GameObject is the only reason left for the camera
  // not to be found.
  camera->SetEnabled(true);
  camera->GetGameObject().SetActive(false);
  EXPECT_EQ(FindMainCamera(), nullptr) << "only active game objects are searched";
  // The description joins the GameObject's name with the script class name, and works while the
  // object is inactive.
  EXPECT_EQ(std::string(DescribeObjectForScript(camera).c_str()), "Main (VeltoEngine.Camera)");
}

}  // namespace
