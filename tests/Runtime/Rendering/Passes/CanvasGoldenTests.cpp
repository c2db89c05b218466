// An overlay canvas drawn by the canvas manager's overlay hook onto the 64 x 64 screen with the
// built-in "UI/Default" shader: overlapping images (two alike, merged into one draw around a
// differently textured one), a line of dynamic-font text on the alpha-only font texture, and an
// image cut to its clip rectangle; compared with golden/ within 1 per channel.
// VELTO_WRITE_GOLDENS=1 rewrites the image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/ReferenceRaster.h"
#include "tests/Runtime/Rendering/Passes/GoldenObjects.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class CanvasGoldenTest : public PassesScreenTest {
 protected:
  void SetUp() override {
    PassesScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(64, 64, false, 0);
  }
  void TearDown() override {
    if (GetScreenManagerPtr()) ReleaseScreenManager();
    PassesScreenTest::TearDown();
  }

  /// A mesh of quads (four vertices each, in the order the text generator writes them).
  static Mesh* MakeQuads(const std::vector<Vector3f>& positions, const std::vector<ColorRGBA32>& colors,
                         const std::vector<Vector2f>& uvs) {
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetColors32(colors.data(), uint32_t(colors.size()));
    mesh->SetUVs2D(0, uvs.data(), uint32_t(uvs.size()));
    std::vector<int32_t> indices;
    for (int32_t q = 0; q + 4 <= int32_t(positions.size()); q += 4)
      for (int32_t i : {0, 1, 2, 2, 3, 0}) indices.push_back(q + i);
    EXPECT_TRUE(mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0));
    return mesh;
  }
  static Mesh* MakeRect(float x0, float y0, float x1, float y1, ColorRGBA32 color) {
    return MakeQuads({{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}}, {color, color, color, color},
                     {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
  }
  /// A screen-space overlay canvas of the sorting order.
  static UI::Canvas* MakeOverlayCanvas(int32_t order) {
    GameObject* root = MakeGameObjectWithComponents("Canvas", "RectTransform", nullptr);
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByClass(*root, kCanvasClassID, nullptr, nullptr));
    canvas->SetEnabled(false);
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas->SetSortingOrder(order);
    canvas->SetEnabled(true);
    return canvas;
  }
  /// The screen after clearing it and drawing the overlay canvases of display 0.
  std::vector<uint8_t> DrawOverlays(const ColorRGBAf& clear) {
    RenderTexture::SetActive(nullptr);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(7, clear, 1.0f, 0);
    UI::CanvasManager::RenderOverlayCanvases(0);
    RenderTexture::SetActive(nullptr);
    return ReadBound();
  }
  UI::CanvasRenderer* Element(UI::Canvas& canvas, Mesh* mesh, Texture* texture, Material* material) {
    GameObject* object = MakeGameObjectWithComponents("Element", "RectTransform", nullptr);
    object->GetTransform()->SetParent(canvas.GetTransform(), kLocalPositionStays);
    auto* renderer =
        static_cast<UI::CanvasRenderer*>(AddComponentByClass(*object, kCanvasRendererClassID, nullptr, nullptr));
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    renderer->SetTexture(texture);
    return renderer;
  }
};

TEST_F(CanvasGoldenTest, OverlayCanvasOfOverlappingImagesTextAndAClipRect) {
  Shader* shader = MakeResourceShader("UI-Default.shader");
  ASSERT_NE(shader, nullptr);
  Material* material = MakeMaterial(shader);
  Texture2D* white = MakeGoldenTexture(1, 1, {ColorRGBA32(255, 255, 255, 255)});
  Texture2D* quadrants = MakeGoldenTexture(2, 2,
                                           {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                            ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 128)});

  UI::Canvas* canvas = MakeOverlayCanvas(0);
  // Canvas space has its origin at the screen's centre. B covers part of A; C, alike to A, overlaps
  // A only and is drawn with it, under B.
  Element(*canvas, MakeRect(-28, -28, 0, 0, ColorRGBA32(220, 40, 40, 255)), white, material);        // A
  Element(*canvas, MakeRect(-8, -8, 20, 20, ColorRGBA32(255, 255, 255, 255)), quadrants, material);  // B
  Element(*canvas, MakeRect(-20, -24, 10, -12, ColorRGBA32(40, 160, 255, 180)), white, material);    // C
  UI::CanvasRenderer* clipped =
      Element(*canvas, MakeRect(-30, 20, 30, 30, ColorRGBA32(60, 220, 60, 255)), white, material);
  clipped->EnableRectClipping(-20, 18, 30, 14);

  // A line of text from DejaVu Sans on the dynamic font's alpha-only texture.
  Texture2D* fontTexture = nullptr;
  TextRenderingPrivate::Font* font = MakeGoldenDynamicFont("Canvas Golden Font", fontTexture);
  ASSERT_NE(font, nullptr) << "fonts-dejavu-core is installed";
  TextRenderingModule::Create();
  TextRenderingPrivate::NativeTextGenerator text;
  TextRenderingPrivate::NativeTextGenerationSettings settings;
  settings.font = font;
  settings.fontSize = 12;
  settings.color = ColorRGBA32(255, 255, 120, 255);
  settings.width = 60;
  settings.height = 16;
  settings.horizontalOverflow = 1;
  settings.pivotX = 0.0f;
  settings.pivotY = 1.0f;
  ASSERT_TRUE(text.Populate("Canvas", settings));
  std::vector<Vector3f> positions;
  std::vector<ColorRGBA32> colors;
  std::vector<Vector2f> uvs;
  for (const UIVertex& v : text.GetVertices()) {
    positions.push_back(v.position + Vector3f(-30, 16, 0));
    colors.push_back(v.color);
    uvs.push_back(v.uv0);
  }
  Element(*canvas, MakeQuads(positions, colors, uvs), font->m_Texture, material);

  UI::CanvasManager::UpdateCanvases();  // the frame's first hook: the root covers the screen
  UI::Canvas::UpdateBatches(*canvas, false);
  const UI::CanvasBatchData& batches = canvas->GetBatchData();
  const std::vector<uint8_t> pixels = DrawOverlays(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
  ASSERT_EQ(batches.GetBatches().size(), 1u) << "one material";
  EXPECT_EQ(batches.GetDrawsInUse(), 4) << "A with C, B, the clipped image and the text";
  EXPECT_TRUE(MatchesGolden("passes_canvas_overlay", pixels, 64, 64, 1));
  TextRenderingModule::Destroy();
}

// The overlay canvas golden holds what its elements give: canvas units are pixels from the
// screen's centre, y up, on dark blue (0, 0, 0.25); the UI shader draws texel times vertex
// colour blended by source alpha, in the batch's order A, C, B, the clipped image (its rect cut
// to [-20, 10] x [20, 30]). The text line is left out.
TEST(CanvasGoldens, TheOverlayGoldenHoldsWhatItsElementsGive) {
  using namespace reference;
  Frame frame(OrthoView{64, 64, 32.0f}, Bytes(0, 0, 64));
  frame.SetBlend(Blend::kAlpha);
  frame.SetOrderKnown(true);
  frame.DrawFlatQuad({-28, -28, 0, 0}, Bytes(220, 40, 40));
  frame.DrawFlatQuad({-20, -24, 10, -12}, Bytes(40, 160, 255, 180));
  const uint8_t quadrants[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  frame.DrawSprite({-8, -8, 20, 20}, quadrants, 2, 2, Bytes(255, 255, 255), false);
  frame.DrawFlatQuad({-20, 20, 10, 30}, Bytes(60, 220, 60));
  frame.LeaveOut({-32, 2, 16, 18});
  EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath("passes_canvas_overlay"), frame, 2, 2000));
}

TEST_F(CanvasGoldenTest, OverlayCanvasesDrawInSortingOrderLowestFirst) {
  Shader* shader = MakeResourceShader("UI-Default.shader");
  ASSERT_NE(shader, nullptr);
  Material* material = MakeMaterial(shader);
  Texture2D* white = MakeGoldenTexture(1, 1, {ColorRGBA32(255, 255, 255, 255)});
  auto overlay = [&](int32_t order, ColorRGBA32 color) {
    UI::Canvas* canvas = MakeOverlayCanvas(order);
    Element(*canvas, MakeRect(-10, -10, 10, 10, color), white, material);
    return canvas;
  };
  // Made first, drawn last: the order decides, not the making.
  UI::Canvas* five = overlay(5, ColorRGBA32(255, 0, 0, 255));
  UI::Canvas* minusThree = overlay(-3, ColorRGBA32(0, 255, 0, 255));
  UI::CanvasManager::UpdateCanvases();
  UI::Canvas::UpdateBatches(*five, false);
  UI::Canvas::UpdateBatches(*minusThree, false);
  auto centre = [&] {
    const std::vector<uint8_t> pixels = DrawOverlays(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    const size_t at = (32 * 64 + 32) * 4;
    return ColorRGBA32(pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]);
  };
  const ColorRGBA32 first = centre();
  EXPECT_EQ(first.r, 255) << "order 5 over order -3";
  EXPECT_EQ(first.g, 0);
  five->SetSortingOrder(-4);
  const ColorRGBA32 second = centre();
  EXPECT_EQ(second.r, 0) << "order -3 over order -4";
  EXPECT_EQ(second.g, 255);
}

TEST_F(CanvasGoldenTest, DefaultCanvasMaterialDrawsWithTheBuiltInUIShaderInThePlayersFrame) {
  Shader* shader = MakeResourceShader("UI-Default.shader");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(std::string(shader->GetName()), "UI/Default");
  auto* mapper = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(mapper, nullptr);
  mapper->AddShader(shader->GetInstanceID(), shader->GetName());
  SetManagerInSlot(kScriptMapperSlot, mapper);
  Material* material = UI::GetDefaultCanvasMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetShader(), shader);

  UI::Canvas* canvas = MakeOverlayCanvas(0);
  Element(*canvas, MakeRect(-10, -10, 10, 10, ColorRGBA32(200, 100, 50, 255)),
          MakeGoldenTexture(1, 1, {ColorRGBA32(255, 255, 255, 255)}), material);
  // The player's frame: batches regenerated by the will-render hook, overlays drawn after the
  // cameras.
  UI::CanvasManager::UpdateCanvases();
  GetPlayerLoopHooks().canvasWillRender();
  RenderTexture::SetActive(nullptr);
  device->SetViewport(RectInt{0, 0, 64, 64});
  device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  PlayerRenderFrame(false);
  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  const size_t at = (32 * 64 + 32) * 4;
  EXPECT_NEAR(pixels[at], 200, 1);
  EXPECT_NEAR(pixels[at + 1], 100, 1);
  EXPECT_NEAR(pixels[at + 2], 50, 1);
  EXPECT_EQ(pixels[0], 0) << "outside the element";

  DestroyObjectChecked(material, 0);
  SetManagerInSlot(kScriptMapperSlot, nullptr);
  DestroyObjectChecked(mapper, 0);
}

}  // namespace
