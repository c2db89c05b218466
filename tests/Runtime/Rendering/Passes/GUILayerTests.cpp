// The GUI layer and GUI texture drawing: queued registry changes, draw order by local z and the
// camera's layers, hit tests (viewport, edges, layer 2, equal z), the sRGB-write state, the
// snapped quad and nine-slice geometry, a null texture, and the camera's GUI step; the golden
// GUI-layer frame is in PassesGoldenTests.cpp.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class GUILayerTest : public PassesGLESTest {
 protected:
  void SetUp() override {
    PassesGLESTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetCameraServices(&screen);
    TestGUIElement::RenderLog().clear();
    GameObject* gameObject = Make("Camera");
    camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    layer = static_cast<GUILayer*>(AddComponentByClass(*gameObject, kGUILayerClassID, nullptr, nullptr));
  }
  void TearDown() override {
    PassesGLESTest::TearDown();
    SetCameraServices(nullptr);
  }
  TestGUIElement* AddElement(const Rectf& rect, float z, uint32_t gameObjectLayer = 0) {
    GameObject* gameObject = Make("Element");
    gameObject->SetActive(false);
    gameObject->SetLayer(gameObjectLayer);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
    auto* element = static_cast<TestGUIElement*>(AddComponentByClass(*gameObject, kGUITextClassID, nullptr, nullptr));
    element->screenRect = rect;
    gameObject->SetActive(true);
    return element;
  }

  PassesScreenServices screen;
  Camera* camera = nullptr;
  GUILayer* layer = nullptr;
};

TEST_F(GUILayerTest, ElementsJoinAtTheNextRenderAndDrawInAscendingZOnVisibleLayers) {
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->GetEnabled()) << "made enabled";
  TestGUIElement* back = AddElement(Rectf(0, 0, 64, 64), 1.0f);
  TestGUIElement* front = AddElement(Rectf(0, 0, 64, 64), 5.0f);
  TestGUIElement* middle = AddElement(Rectf(0, 0, 64, 64), 3.0f, 2);
  TestGUIElement* hidden = AddElement(Rectf(0, 0, 64, 64), 4.0f, 9);
  camera->SetCullingMask(~(1u << 9));
  EXPECT_EQ(layer->HitTest(10, 10), nullptr) << "not listed before a render";
  EXPECT_GE(GetPendingGUIElementChanges(), 4u);
  layer->Render();
  EXPECT_EQ(GetPendingGUIElementChanges(), 0u);
  EXPECT_EQ(TestGUIElement::RenderLog(),
            (std::vector<int32_t>{back->GetInstanceID(), middle->GetInstanceID(), front->GetInstanceID()}))
      << "layer 9 is culled, layer 2 is drawn";
  EXPECT_EQ(layer->HitTest(10, 10), front);
  front->GetGameObject().SetActive(false);  // queues the removal
  EXPECT_EQ(layer->HitTest(10, 10), front) << "still listed until the next render";
  layer->Render();
  GUIElement* hit = layer->HitTest(10, 10);
  EXPECT_EQ(hit, back) << "layer 2 is never hit";
  EXPECT_NE(hit, hidden) << "layer 9 is not seen";
}

TEST_F(GUILayerTest, HitTestsKeepToTheViewportAndRectanglesAndPreferTheLowerIDOnEqualZ) {
  TestGUIElement* first = AddElement(Rectf(10, 10, 20, 20), 2.0f);
  TestGUIElement* second = AddElement(Rectf(10, 10, 20, 20), 2.0f);
  AddElement(Rectf(0, 0, 64, 64), 1.0f);
  layer->Render();
  EXPECT_EQ(layer->HitTest(15, 15), first->GetInstanceID() < second->GetInstanceID() ? first : second);
  EXPECT_NE(layer->HitTest(30, 15), nullptr);
  EXPECT_NE(layer->HitTest(30, 15), first) << "x = rect.x + width is outside";
  EXPECT_NE(layer->HitTest(15, 30), second) << "the top edge too";
  EXPECT_EQ(layer->HitTest(-1, 5), nullptr) << "outside the viewport";
  EXPECT_EQ(layer->HitTest(64, 5), nullptr);
  camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
  EXPECT_EQ(layer->HitTest(40, 5), nullptr) << "outside the camera's half even though a rectangle covers it";
}

TEST_F(GUILayerTest, RenderLeavesTheSrgbWriteStateAndTheCameraDrawsItsLayer) {
  bool seen = true;
  TestGUIElement* element = AddElement(Rectf(0, 0, 8, 8), 0.0f);
  element->draw = [&](const Rectf&) { seen = device->GetSrgbConversionOnWrite(); };
  for (bool wanted : {true, false}) {
    device->SetSrgbConversionOnWrite(wanted);
    const bool before = device->GetSrgbConversionOnWrite();  // what the target allows
    layer->Render();
    EXPECT_FALSE(seen) << "elements draw without sRGB writes";
    EXPECT_EQ(device->GetSrgbConversionOnWrite(), before);
  }
  TestGUIElement::RenderLog().clear();
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(TestGUIElement::RenderLog().size(), 1u) << "the camera's render draws its GUI layer";
  layer->SetEnabled(false);
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(TestGUIElement::RenderLog().size(), 1u) << "a disabled layer draws nothing";
}

// The camera draws its GUI layer once it has finished rendering its scene (onto its final
// target), and a render with a replacement shader draws none.
TEST_F(GUILayerTest, TheLayerDrawsAfterTheSceneAndNeverInAReplacementRender) {
  TestGUIElement* element = AddElement(Rectf(0, 0, 8, 8), 0.0f);
  bool cameraRendering = true;
  element->draw = [&](const Rectf&) { cameraRendering = camera->IsRendering(); };
  TestGUIElement::RenderLog().clear();
  camera->StandaloneRender(0, nullptr, "");
  ASSERT_EQ(TestGUIElement::RenderLog().size(), 1u);
  EXPECT_FALSE(cameraRendering) << "drawn after the camera's rendering step";
  auto* replacement =
      static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(replacement, nullptr);
  TestGUIElement::RenderLog().clear();
  camera->StandaloneRender(0, replacement, "RenderType");
  EXPECT_TRUE(TestGUIElement::RenderLog().empty()) << "no GUI layer in a replacement render";
  DestroyObject(replacement);
}

// --- GUI texture geometry ------------------------------------------------------------------------

TEST(GUITextureGeometry, SnapsToWholePixelsAndBuildsAQuadOrANineSlice) {
  GUITextureVertex vertices[16];
  uint16_t indices[54];
  GUITextureRect rect{10.5f, -0.6f, 20.0f, 10.0f, 0.25f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0};
  ASSERT_EQ(BuildGUITextureGeometry(rect, 32, 32, 0x80FF00FFu, vertices, indices), 4u)
      << "no borders: a quad even with a partial source rectangle";
  EXPECT_EQ(vertices[0].x, 11.0f);
  EXPECT_EQ(vertices[2].y, -1.0f) << "floor(-0.6 + 0.5)";
  EXPECT_EQ(vertices[1].x, 31.0f);
  EXPECT_EQ(vertices[0].y, 9.0f) << "floor(-0.6 + 10 + 0.5)";
  EXPECT_EQ(vertices[0].u, 0.25f);
  EXPECT_EQ(vertices[3].u, 0.75f);
  EXPECT_EQ(vertices[3].v, 1.0f);
  EXPECT_EQ(vertices[1].color, 0x80FF00FFu);
  EXPECT_EQ(vertices[2].z, 0.0f);
  EXPECT_EQ((std::vector<uint16_t>(indices, indices + 6)), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));

  GUITextureRect sliced{0, 0, 40, 20, 0, 0, 1, 1, 4, 8, 2, 6};
  ASSERT_EQ(BuildGUITextureGeometry(sliced, 16, 16, 0, vertices, indices), 16u);
  EXPECT_EQ(vertices[1].x, 4.0f);
  EXPECT_EQ(vertices[2].x, 32.0f);
  EXPECT_EQ(vertices[4].y, 14.0f) << "row 1: yMax - bottom";
  EXPECT_EQ(vertices[8].y, 2.0f) << "row 2: yMin + top";
  EXPECT_EQ(vertices[1].u, 4.0f / 16.0f);
  EXPECT_EQ(vertices[4].v, 6.0f / 16.0f);
  EXPECT_EQ((std::vector<uint16_t>(indices, indices + 6)), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5}));
  EXPECT_EQ((std::vector<uint16_t>(indices + 48, indices + 54)), (std::vector<uint16_t>{10, 14, 11, 11, 14, 15}));

  GUITextureRect crossing{0, 0, 10, 10, 0, 0, 1, 1, 8, 8, 0, 0};
  BuildGUITextureGeometry(crossing, 16, 16, 0, vertices, indices);
  EXPECT_GT(vertices[1].x, vertices[2].x) << "no clamping";
}

TEST_F(GUILayerTest, ANullTextureLogsAndDrawsNothing) {
  LogCapture log;
  const int32_t before = device->GetFrameStats().GetCounters().setPassCalls;
  DrawGUITextureSimple(0, 0, 10, 10, nullptr, 0xFFFFFFFFu, nullptr);
  EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null")) << log.Text();
  EXPECT_EQ(device->GetFrameStats().GetCounters().setPassCalls, before);
}

}  // namespace
