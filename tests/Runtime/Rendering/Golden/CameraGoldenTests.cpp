// Cameras culled on job workers and rendered headless on the OpenGL ES device over Mesa, into
// the back buffer and real render textures, compared exactly with golden PNGs (64 x 64): two
// quads, a chain of two image filters, a depth-normals texture, and the six faces of a cube
// render texture.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Rendering/Golden/GLESRenderingServices.h"
#include "tests/Runtime/Rendering/Golden/GoldenSceneTest.h"
#include "tests/TestSupport/GLESTestScreen.h"
#include "tests/TestSupport/ImmediateCube.h"

namespace {

// A flat colour from the material.
constexpr char kFlatColorSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform lowp vec4 _Color;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nout lowp vec4 fragColor;\nvoid main() { fragColor = _Color; }\n#endif\n";

// Image filters: the source inverted, or with its left half blacked out.
std::string FilterSource(const char* body) {
  return std::string(
             "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nin highp vec4 _glesMultiTexCoord0;\n"
             "uniform highp mat4 glstate_matrix_mvp;\nout highp vec2 uv;\n"
             "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = _glesMultiTexCoord0.xy; }\n"
             "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nuniform sampler2D _MainTex;\nin highp vec2 uv;\n"
             "out mediump vec4 c;\nvoid main() { vec4 t = texture(_MainTex, uv); ") +
         body + " }\n#endif\n";
}

/// A camera world on the OpenGL ES device of a 64 x 64 screen with the golden services.
class CameraGoldenTest : public GoldenSceneTest {
 protected:
  void SetUp() override {
    GoldenSceneTest::SetUp();
    if (!device) return;
    materials.AddManifestShaders();
    flat = materials.AddProgramShader("Golden/FlatColor", kFlatColorSource);
  }
  /// A flat-coloured material.
  TestMaterial* FlatMaterial(const ColorRGBAf& color) {
    TestMaterial* material = materials.MakeMaterial(*flat);
    materials.Sheet(*material).SetVector(FastPropertyName::IdForName("_Color"),
                                         Vector4f(color.r, color.g, color.b, color.a));
    return material;
  }
  /// A renderer of the unit square around its origin, placed and scaled by its world matrix.
  GoldenRenderer& AddQuad(const Vector3f& center, float size, const ColorRGBAf& color) {
    Matrix4x4f world;
    world.SetTranslate(center);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(size, size, 1.0f));
    renderers.emplace_back(new GoldenRenderer(world * scale, size));
    GoldenRenderer& renderer = *renderers.back();
    renderer.material = FlatMaterial(color);
    renderer.drawGeometry = [] {
      GfxDevice* d = GetMainGfxDevice();
      d->BeginImmediateGeometry(kPrimitiveQuads);
      static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
      for (const auto& corner : kCorners) d->AddImmediateVertex(corner[0], corner[1], 0.0f);
      d->EndImmediateGeometry();
    };
    registry.AddSceneRenderer(renderer);
    return renderer;
  }
  /// A renderer of a cube of half size 1 with face normals.
  GoldenRenderer& AddCube(const Matrix4x4f& world, const ColorRGBAf& color) {
    renderers.emplace_back(new GoldenRenderer(world, 1.8f));
    GoldenRenderer& renderer = *renderers.back();
    renderer.material = FlatMaterial(color);
    renderer.drawGeometry = [] { DrawImmediateCube(); };
    registry.AddSceneRenderer(renderer);
    return renderer;
  }
  /// The two quads of the scene: orange at the lower left, cyan at the upper right.
  void AddTwoQuads() {
    AddQuad(Vector3f(-0.5f, -0.5f, 5.0f), 1.0f, ColorRGBAf(1, 128 / 255.0f, 0, 1));
    AddQuad(Vector3f(0.625f, 0.625f, 5.0f), 0.75f, ColorRGBAf(0, 1, 1, 1));
  }
  /// A coloured cube in each direction around the origin.
  void AddCubesAround();
  TestShader* flat = nullptr;
  std::vector<std::unique_ptr<GoldenRenderer>> renderers;
};

TEST_F(CameraGoldenTest, TwoQuadsMatchTheirGolden) {
  Camera* camera = MakeOrthographicCamera();
  AddTwoQuads();
  camera->StandaloneRender(0, nullptr, "");
  for (const auto& renderer : renderers) EXPECT_EQ(renderer->renderCount, 1);
  EXPECT_TRUE(MatchesGolden("camera_two_quads", ReadScreen(), 64, 64));
}

// The filter of a component: its material drawn from the source into the destination.
std::map<Object*, Object*>& FilterMaterials() {
  static std::map<Object*, Object*> materials;
  return materials;
}
std::vector<Object*>& FilterRuns() {
  static std::vector<Object*> runs;
  return runs;
}
void BlitWithFilterMaterial(Object* context, Object* source, Object* destination) {
  FilterRuns().push_back(context);
  Graphics::Blit(source, destination, *FilterMaterials()[context], -1, true, -1);
}

TEST_F(CameraGoldenTest, TwoImageFiltersRunInComponentOrderAndMatchTheirGolden) {
  Camera* camera = MakeOrthographicCamera();
  AddTwoQuads();
  // The camera is component 1 of its object; a recorder becomes component 2.
  Component* second = AddComponentByClass(camera->GetGameObject(), RecorderComponent::kClassID, nullptr, nullptr);
  ASSERT_EQ(camera->GetGameObject().GetComponentIndex(second), 2);
  FilterMaterials().clear();
  FilterRuns().clear();
  FilterMaterials()[camera] =
      materials.MakeMaterial(*materials.AddProgramShader("Golden/Invert", FilterSource("c = vec4(1.0 - t.rgb, 1.0);")));
  FilterMaterials()[second] = materials.MakeMaterial(*materials.AddProgramShader(
      "Golden/LeftHalfBlack", FilterSource("c = uv.x < 0.5 ? vec4(0.0, 0.0, 0.0, 1.0) : t;")));
  // Added as 2, then 1: they run as 1 (invert), then 2 (left half black).
  camera->AddImageFilter(ImageFilter{second, &BlitWithFilterMaterial, false, false});
  camera->AddImageFilter(ImageFilter{camera, &BlitWithFilterMaterial, false, false});
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(FilterRuns(), (std::vector<Object*>{camera, second}));
  EXPECT_TRUE(MatchesGolden("camera_filter_chain", ReadScreen(), 64, 64));
  EXPECT_EQ(cameraServices.acquiredTemporaries, cameraServices.releasedTemporaries) << "every temporary went back";
  FilterMaterials().clear();
}

TEST_F(CameraGoldenTest, TheDepthNormalsTextureMatchesItsGolden) {
  Camera* camera = MakeCamera();
  camera->SetFieldOfView(60.0f);
  camera->SetFar(10.0f);
  camera->SetDepthTextureMode(2);
  Matrix4x4f placed;
  placed.SetTranslationRotation(Vector3f(0.0f, 0.0f, 5.0f), EulerToQuaternion(Vector3f(0.35f, 0.6f, 0.0f), kOrderZXY));
  AddCube(placed, ColorRGBAf(1, 1, 1, 1));
  std::vector<uint8_t> depthNormals;
  cameraServices.lastLoop->onRun = [&](Camera& rendering, ShaderPropertySheet& globals) {
    auto* texture = dynamic_cast<RenderTexture*>(rendering.GetDepthNormalsTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 64);
    // Published before the scene under its device id, which shaders sample.
    for (const char* name : {"_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture"}) {
      const ShaderTextureRecord* record = globals.FindTextureValue(FastPropertyName::IdForName(name));
      ASSERT_NE(record, nullptr) << name;
      EXPECT_EQ(record->textureId, texture->GetTextureId().m_ID) << name;
    }
    RenderTexture::SetActive(texture);
    depthNormals = ReadBound();
  };
  camera->StandaloneRender(0, nullptr, "");
  ASSERT_FALSE(depthNormals.empty());
  EXPECT_TRUE(MatchesGolden("camera_depth_normals", depthNormals, 64, 64));
  // The background keeps the pass's clear colour: normal (0, 0, 1), far.
  EXPECT_EQ(depthNormals[0], 128);
  EXPECT_EQ(depthNormals[2], 255);
}

TEST_F(CameraGoldenTest, TheSixFacesOfACubeRenderTextureMatchTheirGoldens) {
  Camera* camera = MakeCamera();
  AddCubesAround();
  auto* cube = static_cast<RenderTexture*>(
      CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
  cube->SetDimension(kTextureDimensionCube);
  cube->SetWidth(64);
  cube->SetHeight(64);
  cube->SetDepthFormat(kDepthFormatNone);
  ASSERT_TRUE(cube->Create());
  ASSERT_TRUE(camera->RenderToCubemap(cube, 63));
  for (int face = 0; face < 6; ++face) {
    ASSERT_TRUE(RenderTexture::SetActive(cube, 0, face));
    EXPECT_TRUE(MatchesGolden(("camera_cube_face" + std::to_string(face)).c_str(), ReadBound(), 64, 64)) << face;
  }
  EXPECT_EQ(cameraServices.acquiredTemporaries, cameraServices.releasedTemporaries);
}

TEST_F(CameraGoldenTest, ACubemapTextureReadsTheSameSixFaces) {
  Camera* camera = MakeCamera();
  AddCubesAround();
  auto* cubemap =
      static_cast<Cubemap*>(CreateObjectFromClassID(kCubemapClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(cubemap->InitTexture(64, 64, kTexFormatARGB32, 0, 6, 1, 0));
  ASSERT_TRUE(camera->RenderToCubemap(cubemap, 63));
  for (int face = 0; face < 6; ++face) {
    std::vector<ColorRGBA32> texels(64 * 64);
    ASSERT_TRUE(cubemap->GetPixelsB(0, 0, 64, 64, 0, texels.data(), face));
    std::vector<uint8_t> bytes(64 * 64 * 4);
    std::memcpy(bytes.data(), texels.data(), bytes.size());
    EXPECT_TRUE(MatchesGolden(("camera_cube_face" + std::to_string(face)).c_str(), bytes, 64, 64)) << face;
  }
}

TEST_F(CameraGoldenTest, BlitToTargetWithoutASourceCopiesTheCurrentTarget) {
  Camera* camera = MakeOrthographicCamera();
  AddTwoQuads();
  camera->StandaloneRender(0, nullptr, "");
  RenderTexture* copy = static_cast<RenderTexture*>(
      CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
  copy->SetWidth(64);
  copy->SetHeight(64);
  copy->SetDepthFormat(kDepthFormatNone);
  RenderTexture::SetActive(nullptr);
  BlitToTarget(nullptr, copy);  // the image filters' copy of the back buffer
  ASSERT_TRUE(RenderTexture::SetActive(copy));
  EXPECT_TRUE(MatchesGolden("camera_two_quads", ReadBound(), 64, 64));
}

void CameraGoldenTest::AddCubesAround() {
  const Vector3f directions[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                  Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
  const ColorRGBAf colors[6] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(0, 1, 0, 1),
                                ColorRGBAf(1, 0, 1, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 0, 1)};
  for (int i = 0; i < 6; ++i) {
    Matrix4x4f world;
    world.SetTranslate(directions[i] * 4.0f + Vector3f(0.5f, 0.25f, 0.0f) * (i % 2 ? -1.0f : 1.0f));
    AddCube(world, colors[i]);
  }
}

}  // namespace
