// Particle renderers drawn for real on the OpenGL ES device over Mesa, compared exactly with
// golden PNGs (64 x 64): the four quad modes with a 2 x 2 texture sheet, and mesh particles,
// their geometry built by the batch callback's jobs and drawn with the particle program.

#include <gtest/gtest.h>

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
  Vector3f Ahead(float x, float y) const {
    return view.GetAxisX() * x + view.GetAxisY() * y + view.GetAxisZ() * 5.0f;
  }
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
    TestMaterial* material = materials.MakeMaterial(*materials.AddProgramShader("Golden/Particles", ParticleProgram(define)));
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
  EXPECT_TRUE(MatchesGolden("particles_quad_modes_sheet", ReadScreen(), 64, 64));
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
  EXPECT_TRUE(MatchesGolden("particles_mesh", ReadScreen(), 64, 64));
  DestroyObject(texture);
  DestroyObject(mesh);
}

}  // namespace
