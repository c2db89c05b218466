// Particle renderers drawn for real on the OpenGL ES device over Mesa, compared exactly with
// golden PNGs (64 x 64): the four quad modes with a 2 x 2 texture sheet, and mesh particles,
// their geometry built by the batch callback's jobs and drawn with the particle program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Rendering/Golden/GLESRenderingServices.h"
#include "tests/Runtime/Rendering/Golden/GoldenSceneTest.h"
#include "tests/TestSupport/GLESTestScreen.h"

namespace {

/// The shipped particle program, with `define` defined after the version line when given.
std::string ParticleProgram(const char* define = nullptr) {
  std::ifstream in(std::string(VELTO_EFFECT_SHADER_DIR) + "/Particles.glsl", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (define) source.insert(source.find('\n') + 1, std::string("#define ") + define + "\n");
  return source;
}

/// The inputs of the particle vertex: position, colour, normal, texture coordinate 0 and the
/// tangent (next frame and blend), at the input the program binds it to.
VertexInputAssignment ParticleInputs() {
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputNormal, kShaderChannelNormal);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  inputs.Assign(6, kShaderChannelTangent);
  return inputs;
}

/// A linear frame curve from 0 at birth to 1 at death.
MinMaxCurve LinearFrames() {
  MinMaxCurve curve;
  curve.minMaxState = kMMCurve;
  const Keyframe keys[] = {Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)};
  curve.maxCurve.Assign(keys, keys + 2);
  curve.RebuildPolynomials();
  return curve;
}

class ParticleGoldenTest : public GoldenSceneTest {
 protected:
  /// An orthographic camera at the origin pitched 30 degrees about x, so that flat quads in the
  /// world's x-z plane show too; `Ahead` places points in its view at depth 5.
  Camera* MakePitchedCamera() {
    Camera* camera = MakeOrthographicCamera();
    Transform* transform = camera->GetGameObject().GetTransform();
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.5235988f, 0, 0), kOrderZXY));
    view = transform->GetLocalToWorldMatrix();
    return camera;
  }
  Vector3f Ahead(float x, float y) const { return view.GetAxisX() * x + view.GetAxisY() * y + view.GetAxisZ() * 5.0f; }
  /// A particle system and renderer in `mode` with particles at the given view places and ages.
  ParticleSystemRenderer* MakeParticles(uint16_t mode, const std::vector<Vector3f>& places,
                                        const std::vector<float>& ages, bool sheet) {
    GameObject* gameObject = Make("Particles", {kParticleSystemClassID});
    auto* system = Get<ParticleSystem>(gameObject);
    if (!gameObject->QueryComponentExactClass(kParticleSystemRendererClassID))
      AddComponentByClass(*gameObject, kParticleSystemRendererClassID, nullptr, nullptr);
    auto* renderer = Get<ParticleSystemRenderer>(gameObject);
    renderer->GetWritableSettings().renderMode = mode;
    renderer->GetWritableSettings().maxParticleSize = 1.0f;
    renderer->GetWritableSettings().lengthScale = 1.5f;
    if (sheet) {
      UVModule& uv = system->GetUVModule();
      uv.enabled = true;
      uv.tilesX = uv.tilesY = 2;
      uv.frameOverTime = LinearFrames();
    }
    ParticleStorage& particles = system->GetParticles();
    if (mode == kParticleRenderMesh) particles.EnableAxisOfRotation();
    particles.Resize(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      particles.position[i] = places[i];
      particles.velocity[i] = view.GetAxisX() * 2.0f + view.GetAxisY() * float(i);
      particles.animatedVelocity[i] = Vector3f(0, 0, 0);
      particles.rotation[2][i] = 0.4f * float(i);
      if (mode == kParticleRenderMesh) particles.axisOfRotation[i] = Vector3f(0.3f, 1, 0.2f * float(i));
      particles.size[i] = 0.3f + 0.05f * float(i);
      particles.color[i] = ColorRGBA32(255, uint8_t(255 - 60 * i), 255, 255);
      particles.randomSeed[i] = uint32_t(i + 1);
      particles.lifetime[i] = ages[i];
      particles.invStartLifetime[i] = 1.0f;
    }
    renderers.push_back(renderer);
    return renderer;
  }
  /// Draws the renderers through one node: the batch callback builds their geometry for the
  /// camera, then RenderMultiple draws them with the particle program.
  void DrawAll(Camera& camera, const char* define, Texture2D& texture) {
    TestMaterial* material =
        materials.MakeMaterial(*materials.AddProgramShader("Golden/Particles", ParticleProgram(define)));
    ShaderPropertySheet& sheet = materials.Sheet(*material);
    sheet.SetVector(FastPropertyName::IdForName("_TintColor"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    sheet.SetVector(FastPropertyName::IdForName("_MainTex_ST"), Vector4f(1, 1, 0, 0));
    sheet.SetTextureId(FastPropertyName::IdForName("_MainTex"), texture.GetTextureId().m_ID, kTexDim2D);
    node = std::make_unique<GoldenRenderer>(Matrix4x4f::identity, 10.0f);
    node->material = material;
    node->drawGeometry = [this, &camera] {
      std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
      ParticleSystem::PrepareRenderersForCamera(list.data(), list.size(), camera);
      std::vector<PendingDraw> draws;
      for (ParticleSystemRenderer* r : renderers) draws.push_back(PendingDraw{Matrix4x4f::identity, r, -1, 0, 0});
      DrawBatchFrame frame;
      frame.draws = draws.data();
      frame.count = int32_t(draws.size());
      DrawBatchPass pass;
      pass.channels = ParticleInputs();
      renderers[0]->RenderMultiple(frame, pass);
    };
    registry.AddSceneRenderer(*node);
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(node->renderCount, 1);
  }
  Matrix4x4f view = Matrix4x4f::identity;
  std::vector<ParticleSystemRenderer*> renderers;
  std::unique_ptr<GoldenRenderer> node;
};

TEST_F(ParticleGoldenTest, TheFourQuadModesWithATextureSheetMatchTheirGolden) {
  Camera* camera = MakePitchedCamera();
  Texture2D* texture = QuadrantTexture();
  const std::vector<float> ages = {0, 25, 50, 75};  // frames 0 to 3 of the 2 x 2 sheet
  const uint16_t modes[] = {kParticleRenderBillboard, kParticleRenderStretch, kParticleRenderHorizontalBillboard,
                            kParticleRenderVerticalBillboard};
  for (int row = 0; row < 4; ++row) {
    std::vector<Vector3f> places;
    for (int i = 0; i < 4; ++i) places.push_back(Ahead(-0.7f + 0.45f * float(i), 0.72f - 0.48f * float(row)));
    MakeParticles(modes[row], places, ages, true);
  }
  DrawAll(*camera, nullptr, *texture);
  for (ParticleSystemRenderer* r : renderers) EXPECT_EQ(r->GetFrameData().particleCount, 4u);
  const std::vector<uint8_t> image = ReadScreen();
  // By hand: the program shows 2 * colour * tint (one half) * texel, opaque. Particle i shows
  // frame i of the sheet, counted from its top left: one flat quadrant (blue, yellow, red,
  // green) times its colour (1, (255 - 60 i) / 255, 1). The orthographic camera puts a particle
  // placed at view (x, y) at pixel ((x + 1) * 32, (1 - y) * 32) from the top; every quad mode
  // but the stretched one is centred there, a stretched one reaches back from there along its
  // velocity (2, i) in the view.
  const int expected[4][3] = {{0, 0, 255}, {255, 195, 0}, {255, 0, 0}, {0, 75, 0}};
  auto check = [&](int particle, float x, float y, const char* what) {
    const int column = int((x + 1.0f) * 32.0f), rowFromTop = int((1.0f - y) * 32.0f);
    const uint8_t* pixel = &image[(size_t(63 - rowFromTop) * 64 + size_t(column)) * 4];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(pixel[k], expected[particle][k], 1) << what << " particle " << particle << " channel " << k;
  };
  for (int row : {0, 2, 3})
    for (int i = 0; i < 4; ++i)
      check(i, -0.7f + 0.45f * float(i), 0.72f - 0.48f * float(row), row == 0 ? "billboard" : "flat");
  check(0, -0.7f - 0.1f, 0.24f, "stretched");
  check(2, 0.2f - 0.1f * 0.7071f, 0.24f - 0.1f * 0.7071f, "stretched");
  EXPECT_TRUE(MatchesGolden("particles_quad_modes_sheet", image, 64, 64));
  DestroyObject(texture);
}

TEST_F(ParticleGoldenTest, MeshParticlesMatchTheirGolden) {
  Camera* camera = MakePitchedCamera();
  Texture2D* texture = QuadrantTexture();
  // A pyramid of four vertex colours with texture coordinates over the quadrants.
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const Vector3f positions[5] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 0.8f, 0}};
  const Vector3f normals[5] = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0}};
  const Vector2f uvs[5] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}, {0.5f, 0.5f}};
  const ColorRGBA32 colors[5] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 128, 128, 255),
                                 ColorRGBA32(128, 255, 128, 255), ColorRGBA32(128, 128, 255, 255),
                                 ColorRGBA32(255, 255, 255, 255)};
  const int32_t triangles[18] = {0, 1, 2, 0, 2, 3, 0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0};
  mesh->SetVertices(positions, 5);
  mesh->SetNormals(normals, 5);
  mesh->SetUVs2D(0, uvs, 5);
  mesh->SetColors32(colors, 5);
  mesh->SetTriangles(triangles, 18, 0);
  std::vector<Vector3f> places = {Ahead(-0.5f, 0.3f), Ahead(0.1f, -0.2f), Ahead(0.55f, 0.45f)};
  ParticleSystemRenderer* renderer = MakeParticles(kParticleRenderMesh, places, {10, 40, 70}, false);
  renderer->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
  renderer->UpdateCachedMeshes();
  DrawAll(*camera, "MESH", *texture);
  EXPECT_EQ(renderer->GetFrameData().mesh.meshCount, 1u);
  const std::vector<uint8_t> image = ReadScreen();
  // By hand, the first particle (unturned, 0.3 across, white) on the pyramid's front face
  // (corners 0, 4, 1): the view pitched 30 degrees puts a mesh point p at view
  // (-0.5 + 0.3 p.x, 0.3 + 0.3 (p.y cos 30 + p.z sin 30)). The program is drawn without a depth
  // test, so the back face drawn later covers the front face's upper part (above row 20 from
  // the top): the pixels lie below it, inside the face, where the interpolated colour times the
  // point-sampled quadrant (the coordinates 0.3 texels or more from the quadrants' boundary) shows.
  const int corners[3] = {0, 4, 1};
  float screen[3][2];
  for (int i = 0; i < 3; ++i) {
    const Vector3f& p = positions[corners[i]];
    screen[i][0] = (1.0f + (-0.5f + 0.3f * p.x)) * 32.0f;
    screen[i][1] = (1.0f - (0.3f + 0.3f * (p.y * 0.8660254f + p.z * 0.5f))) * 32.0f;
  }
  const uint8_t quadrantColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  const int keys[4][2] = {{13, 23}, {14, 22}, {17, 22}, {18, 23}};  // column, row from the top
  for (const auto& key : keys) {
    const float px = float(key[0]) + 0.5f, py = float(key[1]) + 0.5f;
    const float(&a)[2] = screen[0], (&b)[2] = screen[1], (&c)[2] = screen[2];
    const float area = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    float w[3];
    w[0] = ((b[1] - c[1]) * (px - c[0]) + (c[0] - b[0]) * (py - c[1])) / area;
    w[1] = ((c[1] - a[1]) * (px - c[0]) + (a[0] - c[0]) * (py - c[1])) / area;
    w[2] = 1.0f - w[0] - w[1];
    ASSERT_GT(std::min({w[0], w[1], w[2]}), 0.1f) << "key pixel inside the face";
    float u = 0, v = 0, color[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      u += w[i] * uvs[corners[i]].x;
      v += w[i] * uvs[corners[i]].y;
      const ColorRGBA32& vertex = colors[corners[i]];
      color[0] += w[i] * float(vertex.r) / 255.0f;
      color[1] += w[i] * float(vertex.g) / 255.0f;
      color[2] += w[i] * float(vertex.b) / 255.0f;
    }
    const int tx = int(u * 4.0f), ty = int(v * 4.0f);
    ASSERT_GT(std::fabs(u * 4.0f - 2.0f), 0.3f) << "away from the quadrants' boundary";
    ASSERT_GT(std::fabs(v * 4.0f - 2.0f), 0.3f);
    const uint8_t* texel = quadrantColors[(ty / 2) * 2 + tx / 2];
    const uint8_t* pixel = &image[(size_t(63 - key[1]) * 64 + size_t(key[0])) * 4];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(pixel[k], color[k] * float(texel[k]), 2.0f)
          << "pixel (" << key[0] << ", " << key[1] << ") channel " << k;
  }
  EXPECT_TRUE(MatchesGolden("particles_mesh", image, 64, 64));
  DestroyObject(texture);
  DestroyObject(mesh);
}

}  // namespace
