// Renderer components drawn for real on the OpenGL ES device over Mesa through the golden
// scenes' render loop, compared exactly with golden PNGs (64 x 64): a toolkit-style quad mesh
// through MeshFilter and MeshRenderer, and a batch of sprites whose vertices worker jobs write,
// drawn with the default sprite program.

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
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Rendering/Golden/GLESRenderingServices.h"
#include "tests/Runtime/Rendering/Golden/GoldenSceneTest.h"
#include "tests/TestSupport/GLESTestScreen.h"

namespace {

// Position and vertex colour: the toolkits' untextured quads.
constexpr char kVertexColorSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 _glesVertex;\nin lowp vec4 _glesColor;\nout lowp vec4 color;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }\n"
    "#endif\n#ifdef FRAGMENT\nin lowp vec4 color;\nout lowp vec4 fragColor;\nvoid main() { fragColor = color; }\n"
    "#endif\n";

std::string ReadShippedProgram(const char* file) {
  std::ifstream in(std::string(VELTO_EFFECT_SHADER_DIR) + "/" + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The inputs a pass of position, colour and first texture coordinate reads.
VertexInputAssignment PositionColorUV() {
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  inputs.Assign(kVertexInputColor, kShaderChannelColor);
  inputs.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  return inputs;
}

class RendererGoldenTest : public GoldenSceneTest {
 protected:
  /// A node of the golden loop at `world` whose geometry is drawn by `draw` once the material's
  /// pass is set (the loop has set the world matrix by then).
  void AddNode(const Matrix4x4f& world, float radius, Object* material, std::function<void()> draw) {
    nodes.emplace_back(new GoldenRenderer(world, radius));
    nodes.back()->material = material;
    nodes.back()->drawGeometry = std::move(draw);
    registry.AddSceneRenderer(*nodes.back());
  }
  std::vector<std::unique_ptr<GoldenRenderer>> nodes;
};

TEST_F(RendererGoldenTest, AToolkitQuadMeshThroughMeshRendererMatchesItsGolden) {
  Camera* camera = MakeOrthographicCamera();
  // Four corners of vertex colour and two triangles, as the toolkits build their panels.
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
  const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                 ColorRGBA32(255, 255, 255, 255)};
  const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  mesh->SetVertices(positions, 4);
  mesh->SetUVs2D(0, uvs, 4);
  mesh->SetColors32(colors, 4);
  mesh->SetTriangles(triangles, 6, 0);

  GameObject* panel = Make("Panel", {kMeshFilterClassID, kMeshRendererClassID});
  panel->GetTransform()->SetLocalPosition(Vector3f(-0.25f, 0.125f, 5.0f));
  panel->GetTransform()->SetLocalScale(Vector3f(1.25f, 1.0f, 1.0f));
  Get<MeshFilter>(panel)->SetSharedMesh(mesh);
  auto* renderer = Get<MeshRenderer>(panel);
  ASSERT_EQ(renderer->GetCachedMesh(), mesh);

  TestMaterial* material =
      materials.MakeMaterial(*materials.AddProgramShader("Golden/VertexColor", kVertexColorSource));
  const TransformInfo& info = renderer->GetTransformInfo();
  AddNode(info.worldMatrix, info.worldAABB.GetExtent().x, material,
          [renderer] { renderer->Render(0, PositionColorUV()); });
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(nodes[0]->renderCount, 1);
  EXPECT_TRUE(MatchesGolden("renderer_mesh_quad", ReadScreen(), 64, 64));
  DestroyObject(mesh);
}

TEST_F(RendererGoldenTest, ASpriteBatchWithTheDefaultSpriteProgramMatchesItsGolden) {
  Camera* camera = MakeOrthographicCamera();
  Texture2D* texture = QuadrantTexture();
  // One 4 x 4 pixel sprite at 8 pixels per unit (half a unit across), pivot in its middle.
  auto* sprite = static_cast<Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
  sprite->SetRect(Rectf(0, 0, 4, 4));
  sprite->SetPixelsToUnits(8.0f);
  sprite->GetRenderData().texture = PPtr<Texture2D>(texture->GetInstanceID());
  sprite->GetRenderData().textureRect = Rectf(0, 0, 4, 4);
  // Texture pixels from positions: 8 per unit, from the pivot at pixel (2, 2).
  sprite->GetRenderData().uvTransform = Vector4f(8, 2, 8, 2);
  const SpriteVertex vertices[4] = {{{-0.25f, -0.25f, 0}, {0, 0}},
                                    {{-0.25f, 0.25f, 0}, {0, 1}},
                                    {{0.25f, 0.25f, 0}, {1, 1}},
                                    {{0.25f, -0.25f, 0}, {1, 0}}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  sprite->SetGeometry(vertices, 4, indices, 6);
  sprite->OnLoadComplete(0);

  // Three sprite renderers: plain, tinted and flipped, and small and half tinted.
  struct Placed {
    Vector3f position;
    float scale;
    ColorRGBAf tint;
    bool flipX;
  } placed[] = {{{-0.5f, -0.5f, 5}, 1.0f, {1, 1, 1, 1}, false},
                {{0.5f, 0.0f, 5}, 1.5f, {1, 0.5f, 1, 1}, true},
                {{-0.25f, 0.625f, 5}, 0.5f, {0.5f, 0.5f, 0.5f, 1}, false}};
  std::vector<PendingDraw> draws;
  for (const Placed& p : placed) {
    GameObject* gameObject = Make("Sprite", {kSpriteRendererClassID});
    gameObject->GetTransform()->SetLocalPosition(p.position);
    gameObject->GetTransform()->SetLocalScale(Vector3f(p.scale, p.scale, 1));
    auto* renderer = Get<SpriteRenderer>(gameObject);
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetColor(p.tint);
    renderer->SetFlipX(p.flipX);
    draws.push_back(PendingDraw{renderer->GetTransformInfo().worldMatrix, renderer, -1, 0, 0});
  }

  TestMaterial* material = materials.MakeMaterial(
      *materials.AddProgramShader("Sprites/Default", ReadShippedProgram("Sprites-Default.glsl")));
  materials.Sheet(*material).SetVector(FastPropertyName::IdForName("_Color"), Vector4f(1, 1, 1, 1));
  // The batch is one node at the origin: the merged vertices are already in world space.
  AddNode(Matrix4x4f::identity, 2.0f, material, [&draws] {
    DrawBatchFrame frame;
    frame.draws = draws.data();
    frame.count = int32_t(draws.size());
    frame.dynamicBatching = 1;
    DrawBatchPass pass;
    pass.channels = PositionColorUV();
    draws[0].renderer->RenderMultiple(frame, pass);
  });
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(nodes[0]->renderCount, 1);
  EXPECT_EQ(GetLastSpriteBatchStats().jobs, 1);
  EXPECT_TRUE(MatchesGolden("renderer_sprite_batch", ReadScreen(), 64, 64));
  DestroyObject(sprite);
  DestroyObject(texture);
}

}  // namespace
