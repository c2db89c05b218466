// The meta pass of a fixture renderer (two triangles of a red and a green material placed by
// their realtime lightmap coordinates) read back at 64 x 64, and a GI texture overlay drawn
// inside its border, both exactly as the golden images (Mesa). VELTO_WRITE_GOLDENS=1 rewrites.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GITexturePreview.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Rendering/Passes/GoldenObjects.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class GIGoldenTest : public PassesGLESTest {
 protected:
  void TearDown() override {
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    PassesGLESTest::TearDown();
  }
  /// The shaders registered by name, as the player's script mapper holds them.
  void MapShaders(const std::vector<const char*>& resources) {
    auto* mapper = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(mapper, nullptr);
    for (const char* resource : resources) {
      Shader* shader = MakeResourceShader(resource);
      ASSERT_NE(shader, nullptr) << resource;
      mapper->AddShader(shader->GetInstanceID(), shader->GetName());
    }
    SetManagerInSlot(kScriptMapperSlot, mapper);
  }
  /// Two triangles, each its own sub-mesh, with realtime lightmap coordinates in set 2.
  static Mesh* MakeFixtureMesh() {
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Vector2f> uv0(6, Vector2f(0.5f, 0.5f));
    const std::vector<Vector2f> uv2 = {{0.1f, 0.1f},  {0.9f, 0.1f},   {0.1f, 0.6f},
                                       {0.95f, 0.3f}, {0.95f, 0.95f}, {0.3f, 0.95f}};
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetUVs2D(0, uv0.data(), uint32_t(uv0.size()));
    mesh->SetUVs2D(2, uv2.data(), uint32_t(uv2.size()));
    mesh->SetSubMeshCount(2, false);
    const int32_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5};
    EXPECT_TRUE(mesh->SetTriangles(first, 3, 0));
    EXPECT_TRUE(mesh->SetTriangles(second, 3, 1));
    return mesh;
  }
};

TEST_F(GIGoldenTest, MetaPassAlbedoOfTheFixtureRenderer) {
  Shader* standard = MakeResourceShader("Standard.shader");
  ASSERT_NE(standard, nullptr);
  Material* red = MakeMaterial(standard);
  Material* green = MakeMaterial(standard);
  red->SetColor(FastPropertyName::IdForName("_Color"), Vector4f(0.8f, 0.1f, 0.1f, 1));
  green->SetColor(FastPropertyName::IdForName("_Color"), Vector4f(0.1f, 0.7f, 0.2f, 1));
  Texture2D* white = MakeGoldenTexture(1, 1, {ColorRGBA32(255, 255, 255, 255)});
  for (Material* material : {red, green})
    material->SetTexture(FastPropertyName::IdForName("_MainTex"), white->GetInstanceID());
  ASSERT_EQ(GetMetaPassIndex(red), 3);

  GameObject* object = MakeGameObjectWithComponents("Fixture", "Transform", "MeshFilter", "MeshRenderer", nullptr);
  static_cast<MeshFilter*>(object->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(MakeFixtureMesh());
  auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentExactClass(kMeshRendererClassID));
  renderer->SetMaterialCount(2);
  renderer->SetMaterialRefAt(red->GetInstanceID(), 0);
  renderer->SetMaterialRefAt(green->GetInstanceID(), 1);
  renderer->SetSubsetIndex(1, 1);

  MetaPassRendererRecord record;
  record.renderer = renderer->GetInstanceID();
  record.dynamicLightmapST = Vector4f(1, 1, 0, 0);
  std::vector<uint8_t> albedo(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(RenderAlbedo(64, 64, &record, 1, albedo.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
  // By hand: the lightmap coordinates place the triangles in the 64 x 64 target (rows from the
  // bottom, pixel centres at (c + 0.5) / 64): the first red, the second green, each its colour
  // limited to 0.97 and opaque; outside both, nothing is drawn. Pixels within 1.5 pixels of an
  // edge are skipped.
  {
    struct Triangle {
      float p[3][2];
      float color[3];
    };
    const Triangle triangles[2] = {{{{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.6f}}, {0.8f, 0.1f, 0.1f}},
                                   {{{0.95f, 0.3f}, {0.95f, 0.95f}, {0.3f, 0.95f}}, {0.1f, 0.7f, 0.2f}}};
    // The signed distance (in pixels) of the point inside the triangle's edges, the least of three.
    auto inside = [](const Triangle& t, float x, float y) {
      float least = 1e30f;
      for (int e = 0; e < 3; ++e) {
        const float* a = t.p[e];
        const float* b = t.p[(e + 1) % 3];
        const float* c = t.p[(e + 2) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1], length = std::sqrt(ex * ex + ey * ey);
        float d = (ex * (y - a[1]) - ey * (x - a[0])) / length * 64.0f;
        if (ex * (c[1] - a[1]) - ey * (c[0] - a[0]) < 0) d = -d;
        least = std::fmin(least, d);
      }
      return least;
    };
    int checked = 0;
    for (int row = 0; row < 64; ++row)
      for (int column = 0; column < 64; ++column) {
        const float x = (float(column) + 0.5f) / 64.0f, y = (float(row) + 0.5f) / 64.0f;
        int in = -1;
        bool sure = true;
        for (int t = 0; t < 2; ++t) {
          const float d = inside(triangles[t], x, y);
          if (std::fabs(d) < 1.5f) sure = false;
          if (d > 0) in = t;
        }
        if (!sure) continue;
        const uint8_t* pixel = &albedo[size_t(row * 64 + column) * 4];
        for (int k = 0; k < 3; ++k) {
          const float expected = in < 0 ? 0.0f : std::fmin(triangles[in].color[k], 0.97f) * 255.0f;
          EXPECT_NEAR(pixel[k], expected, 2.0f) << "pixel (" << column << ", " << row << ") channel " << k;
        }
        if (in >= 0) {
          EXPECT_EQ(pixel[3], 255) << "pixel (" << column << ", " << row << ")";
        }
        ++checked;
      }
    EXPECT_GT(checked, 3000);
  }
  EXPECT_TRUE(MatchesGolden("gi_meta_albedo", albedo, 64, 64));
  // Opaque inside the first triangle, in the material's colour (limited to 0.97).
  const uint8_t* inside = &albedo[(16 * 64 + 16) * 4];
  EXPECT_EQ(inside[3], 255);
  EXPECT_GT(inside[0], inside[1]);
  // An emission render of materials without realtime emission flags draws nothing.
  red->SetLightmapFlags(4);
  green->SetLightmapFlags(4);
  std::vector<uint8_t> emission(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(RenderEmission(64, 64, &record, 1, emission.data(), 0, 0, kMetaPassEmissionRealtime, false, nullptr));
  for (size_t i = 0; i < emission.size(); ++i) ASSERT_EQ(emission[i], 0) << i;
}

TEST_F(GIGoldenTest, TextureOverlayDrawsTheTextureInsideItsBorder) {
  MapShaders({"Unlit-Color.shader", "GIDebug-TextureUV.shader"});
  std::vector<ColorRGBA32> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) pixels.push_back(ColorRGBA32(uint8_t(x * 32), uint8_t(y * 64), 200, 255));
  Texture2D* texture = MakeGoldenTexture(8, 4, pixels);
  texture->SetFilterMode(0);
  RenderTexture::SetActive(nullptr);
  device->SetViewport(RectInt{0, 0, 64, 64});
  device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  DrawGITextureOverlay(texture, 1, nullptr, 1, 0.0f);
  const std::vector<uint8_t> frame = ReadBound();
  EXPECT_TRUE(MatchesGolden("gi_overlay", frame, 64, 64));
  // The orange border at (4, 4), the texture's first texel at (5, 5) (rows from the bottom).
  EXPECT_EQ(frame[(4 * 64 + 4) * 4 + 0], 242);
  EXPECT_EQ(frame[(5 * 64 + 5) * 4 + 2], 200);
}

}  // namespace
