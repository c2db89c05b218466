/*
 * Pins down the billboard tangent, normal, camera parameters and keyword that
 * SetBillboardShaderState leaves in a device's built-in values and a keyword set. The first test
 * feeds it hand-built matrices, the second puts a BillboardStateSaver scope around a change, and
 * the last goes through Camera::SetupRender, where the keyword follows an installed query. The
 * tests read the values through a reference into the device, so a later read sees whatever the
 * latest call wrote.
 */
#include "Runtime/Camera/BillboardShaderState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {
// Row 1 is zeroed, so no expected value can depend on it, and the fourth row and column stay
// identity, which means no translation. Indexing from &row.x relies on x, y and z lying next to
// each other.
Matrix4x4f MatrixWithRows(const Vector3f& row0, const Vector3f& row2) {
  Matrix4x4f m(Matrix4x4f::kInitIdentity);
  for (int c = 0; c < 3; ++c) {
    m.Get(0, c) = (&row0.x)[c];
    m.Get(1, c) = 0.0f;
    m.Get(2, c) = (&row2.x)[c];
  }
  return m;
}

void ExpectVector(const Vector4f& v, const Vector4f& expected, const char* what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(v[c], expected[c], 1e-6f) << what << " component " << c;
}

TEST(BillboardShaderState, TangentNormalAndHeadingFollowTheThirdRow) {
  struct Case {
    const char* name;
    Vector3f row0, row2;
    Vector4f tangent, normal;
    float heading;
  };
  const float pi = float(M_PI);
  const float h = std::sqrt(0.5f);
  // The third row loses its y and is normalised to give the normal; the tangent is (-z, 0, x) of
  // that normal and the heading its angle atan2(z, x) brought into 0 to 2 pi. For the tilted
  // diagonal, (h, 0.5, h) becomes (h, 0, h), already of length 1, so the tangent is (-h, 0, h) and
  // the heading pi / 4.
  const Case cases[] = {
      {"looking along z", {1, 0, 0}, {0, 0, 1}, {-1, 0, 0, 0}, {0, 0, 1, 0}, pi / 2},
      {"looking along x", {0, 0, 1}, {1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, 0.0f},
      {"looking along -z", {1, 0, 0}, {0, 0, -1}, {1, 0, 0, 0}, {0, 0, -1, 0}, 3 * pi / 2},
      {"tilted diagonal", {1, 0, 0}, {h, 0.5f, h}, {-h, 0, h, 0}, {h, 0, h, 0}, pi / 4},
      // Straight up: the first row is the tangent, not normalised.
      {"up axis", {2, 0, 0}, {0, 1, 0}, {2, 0, 0, 0}, {0, 0, -1, 0}, 3 * pi / 2},
  };
  NullDeviceScope device;
  ShaderKeywordSet keywords;
  for (const Case& c : cases) {
    const float heading =
        SetBillboardShaderState(keywords, *device, false, MatrixWithRows(c.row0, c.row2), Vector3f(1, 2, 3));
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    EXPECT_NEAR(heading, c.heading, 1e-5f) << c.name;
    ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), c.tangent, c.name);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardNormal), c.normal, c.name);
    ExpectVector(values.GetVectorParam(kShaderVecBillboardCameraParams), Vector4f(1, 2, 3, c.heading), c.name);
  }
}

TEST(BillboardShaderState, TheSaverPutsTheCamerasValuesBackAfterALightsJob) {
  // A negative index would make the IsEnabled lookups below meaningless, so the test stops here.
  ASSERT_GE(GetBillboardFaceCameraPosKeyword(), 0);
  EXPECT_STREQ(ShaderKeywords::GetName(GetBillboardFaceCameraPosKeyword()), "BILLBOARD_FACE_CAMERA_POS");
  NullDeviceScope device;
  ShaderKeywordSet keywords;
  SetBillboardShaderState(keywords, *device, false, MatrixWithRows({0, 0, 1}, {1, 0, 0}), Vector3f(4, 5, 6));
  const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  // Both vectors are copied, because the saver scope below overwrites the block that values refers
  // to.
  const Vector4f tangent = values.GetVectorParam(kShaderVecBillboardTangent);
  const Vector4f params = values.GetVectorParam(kShaderVecBillboardCameraParams);
  { BillboardStateSaver untouched(keywords, *device); }
  // A saver on which Set was never called must not switch the keyword on when it goes out of
  // scope.
  EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
  {
    // A point light's cube shadow map: facing the light's position.
    BillboardStateSaver saver(keywords, *device);
    saver.Set(true, Matrix4x4f(Matrix4x4f::kInitIdentity), Vector3f(9, 9, 9));
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    EXPECT_EQ(values.GetVectorParam(kShaderVecBillboardCameraParams).x, 9.0f);
  }
  EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
  ExpectVector(values.GetVectorParam(kShaderVecBillboardTangent), tangent, "tangent");
  ExpectVector(values.GetVectorParam(kShaderVecBillboardCameraParams), params, "camera params");
}

class BillboardCameraTest : public CameraTest {
 protected:
  NullDeviceScope device;
};

bool FaceCameraPosition() { return true; }

TEST_F(BillboardCameraTest, CameraSetUpSetsTheValuesFromItsViewAndTheQualityChoice) {
  Camera* camera = MakeCamera("Camera");
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
  const int32_t keyword = GetBillboardFaceCameraPosKeyword();
  const CameraRenderMatrices matrices = camera->GetRenderMatrices();

  camera->SetupRender(globals, matrices, 0);
  EXPECT_FALSE(keywords.IsEnabled(keyword));
  const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  const Vector4f params = values.GetVectorParam(kShaderVecBillboardCameraParams);
  EXPECT_EQ(params.x, matrices.position.x);
  EXPECT_EQ(params.z, matrices.position.z);
  // The view matrix of an unrotated camera looks down -z: its third row is (0, 0, -1).
  EXPECT_NEAR(params.w, 3.0f * float(M_PI) / 2.0f, 1e-5f);

  SetBillboardFaceCameraPositionQuery(&FaceCameraPosition);
  camera->SetupRender(globals, matrices, 0);
  EXPECT_TRUE(keywords.IsEnabled(keyword));
  // The query is process-wide: clearing it keeps it away from later tests, and the next setup must
  // turn the keyword off again.
  SetBillboardFaceCameraPositionQuery(nullptr);
  camera->SetupRender(globals, matrices, 0);
  EXPECT_FALSE(keywords.IsEnabled(keyword));
}
}  // namespace
