// Golden images (64 x 64, exact) drawn headless on the OpenGL ES device over Mesa: the camera's
// depth-normals texture drawn by the replacement pass with the built-in
// "Hidden/Camera-DepthNormalTexture" shader (a transparent object stays out), and a GUI-layer
// frame: GUI textures of the built-in GUI texture shader, whole, tinted and nine-sliced, over a
// cleared camera; and an immediate-mode GUI repaint: a box, a button in its normal, hover and
// active states, a label and a window, drawn by their styles on the engine's style renderer, and
// boxes clipped per pixel to nested clip rectangles by the GUI clip shader and clip texture;
// and labels of dynamic-font text (Latin and Chinese) clipped to their style's rectangle; and the
// default skin's box, buttons (normal, hover, active), label and focused window with its title, drawn with the styles
// and textures of its text source. VELTO_WRITE_GOLDENS=1 rewrites the images.
//
// Sections: Depth normals and the GUI layer; The immediate-mode GUI; The default skin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/ReferenceDepthNormals.h"
#include "tests/TestSupport/ReferenceRaster.h"
#include "tests/Runtime/Rendering/Passes/GoldenObjects.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"
#include "tools/DefaultResources/DefaultSkinSource.h"

// --- Depth normals and the GUI layer -------------------------------------------------------------

namespace {

class PassesGoldenTest : public PassesScreenTest {
 protected:
  Camera* MakeCamera() {
    GameObject* gameObject = Make("Camera");
    gameObject->SetActive(false);
    auto* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    gameObject->SetActive(true);
    return camera;
  }
};

TEST_F(PassesGoldenTest, DepthNormalsTextureOfOpaqueObjects) {
  Shader* depthNormals = MakeResourceShader("Camera-DepthNormalTexture.shader");
  Shader* standard = MakeResourceShader("Standard.shader");
  Shader* transparent = MakeResourceShader("Unlit-Transparent.shader");
  ASSERT_TRUE(depthNormals && standard && transparent);
  RenderTexture* target = BoundTarget(kRTFormatRGBA8, 2);
  Camera* camera = MakeCamera();
  camera->SetTargetTexture(RenderTextureReference(target->GetInstanceID()));
  GetCameraListManager()->SetCurrentCamera(camera);
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  camera->SetupRender(globals, camera->GetRenderMatrices(), kRenderSetTargetAndViewport);
  device->Clear(7, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);

  std::vector<std::unique_ptr<PassRenderer>> renderers;
  auto add = [&](const Vector3f& position, const Vector3f& angles, float scale, Shader* shader) {
    Matrix4x4f world;
    world.SetTranslationRotationScale(position, EulerToQuaternion(angles, kOrderZXY), Vector3f(scale, scale, scale));
    renderers.emplace_back(std::make_unique<PassRenderer>(world, 2.0f * scale));
    renderers.back()->materials.push_back(MakeMaterial(shader)->GetInstanceID());
    renderers.back()->drawGeometry = &DrawImmediateCube;
  };
  add(Vector3f(-0.8f, 0.2f, 6.0f), Vector3f(0.35f, 0.6f, 0.0f), 1.0f, standard);
  add(Vector3f(1.4f, -0.9f, 9.0f), Vector3f(-0.5f, 0.2f, 0.3f), 1.5f, standard);
  add(Vector3f(0.6f, 1.0f, 4.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.6f, transparent);  // stays out
  dynamic_array<VisibleNode> nodes(kMemTempAlloc);
  for (auto& renderer : renderers) nodes.push_back(renderer->Visible());
  RenderReplacementFromNodes(nodes, depthNormals, "RenderType", *GetSharedPassContext());
  EXPECT_EQ(renderers[2]->renders.size(), 0u);
  RenderTexture::SetActive(target);
  const std::vector<uint8_t> pixels = ReadBound();
  EXPECT_TRUE(MatchesGolden("passes_depth_normals", pixels, 64, 64));
  EXPECT_EQ(pixels[0], 128) << "the background keeps the clear colour";
  GetCameraListManager()->SetCurrentCamera(nullptr);
  camera->SetTargetTexture(RenderTextureReference());
}

TEST_F(PassesGoldenTest, GUILayerFrameOverAClearedCamera) {
  Shader* shader = MakeResourceShader("Internal-GUITexture.shader");
  ASSERT_NE(shader, nullptr);
  Material* guiMaterial = MakeMaterial(shader);
  const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 128);
  Texture2D* quadrants = MakeGoldenTexture(2, 2, {red, green, blue, white});
  const ColorRGBA32 edge(255, 200, 0, 255), fill(40, 40, 40, 255);
  std::vector<ColorRGBA32> frame(16, edge);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) frame[size_t(y * 4 + x)] = fill;
  Texture2D* sliced = MakeGoldenTexture(4, 4, frame);

  Camera* camera = MakeCamera();
  camera->SetClearFlags(kCameraClearSolidColor);
  camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
  auto* layer =
      static_cast<GUILayer*>(AddComponentByClass(camera->GetGameObject(), kGUILayerClassID, nullptr, nullptr));
  ASSERT_NE(layer, nullptr);
  auto element = [&](float z, std::function<void()> draw) {
    GameObject* gameObject = Make("GUI");
    gameObject->SetActive(false);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, z));
    auto* e = static_cast<TestGUIElement*>(AddComponentByClass(*gameObject, kGUITextClassID, nullptr, nullptr));
    e->draw = [this, draw](const Rectf& rect) {
      LoadPixelMatrix(rect, *device, true, false);
      draw();
    };
    gameObject->SetActive(true);
  };
  // Drawn back to front: the frame, the quadrants over it, then a tinted half-size copy.
  element(3.0f, [&] { DrawGUITextureSimple(20.4f, 30.6f, 24, 12, quadrants, 0x80808080u, guiMaterial); });
  element(1.0f, [&] { DrawGUITextureWithBorders(4, 4, 40, 24, sliced, 4, 4, 4, 4, 0x80808080u, guiMaterial); });
  element(5.0f, [&] {
    DrawGUITexture(40.5f, 46.0f, 16, 16, quadrants, 0.5f, 0.0f, 0.5f, 1.0f, 0, 0, 0, 0, 0x80404080u, guiMaterial);
  });

  RenderTexture::SetActive(nullptr);
  device->SetViewport(RectInt{0, 0, 64, 64});
  device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f), 1.0f, 0);
  camera->StandaloneRender(0, nullptr, "");
  RenderTexture::SetActive(nullptr);
  EXPECT_TRUE(MatchesGolden("passes_gui_layer", ReadBound(), 64, 64));
}

// The depth-normals golden's red and green hold the view normals of its two opaque cubes (the
// farther first) seen at 60 degrees on the clear (0.5, 0.5, 1); the transparent cube is left
// out of the pass, and depth is left to the lock.
TEST(PassesGoldens, TheDepthNormalsGoldenHoldsItsCubesNormals) {
  using namespace reference;
  Frame frame(OrthoView{64, 64, 32.0f, 32.0f, 32.0f}, Bytes(128, 128, 255));
  frame.SetBlend(Blend::kReplace);
  frame.SetOrderKnown(true);
  const ReferenceCube cubes[2] = {{{1.4f, -0.9f, 9.0f}, {-0.5f, 0.2f, 0.3f}, 1.5f},
                                  {{-0.8f, 0.2f, 6.0f}, {0.35f, 0.6f, 0.0f}, 1.0f}};
  DrawCubeNormals(frame, cubes, 2, 60.0f, 64);
  EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath("passes_depth_normals"), frame, 2, 3000, 0x3));
}

// The GUI-layer golden holds what its numbers give: GUI pixels (y up from the bottom) on dark
// blue (0, 0, 0.25); the GUI texture shader doubles texel times vertex colour (0x80: 128 / 255)
// and blends by source alpha, with the texture's first row at the top of the rectangle. The
// quadrants snap to [20, 44] x [31, 43]; the tinted copy of the texture's right column to
// [41, 57] x [46, 62]. The nine-slice, whose borders take the whole texture, is left out here
// and checked pixel by pixel below.
TEST(PassesGoldens, TheGUILayerGoldenHoldsWhatItsElementsGive) {
  using namespace reference;
  Frame frame(OrthoView{64, 64, 32.0f, 32.0f, 32.0f}, Bytes(0, 0, 64));
  frame.SetBlend(Blend::kAlpha);
  // Rows bottom first as the reference reads them: the texture's top row (blue, white) first.
  const uint8_t quadrants[16] = {0, 0, 255, 255, 255, 255, 255, 128, 255, 0, 0, 255, 0, 255, 0, 255};
  const float doubled = 2.0f * 128.0f / 255.0f, halfDoubled = 2.0f * 64.0f / 255.0f;
  frame.DrawSprite({20, 31, 44, 43}, quadrants, 2, 2, Color{doubled, doubled, doubled, doubled}, false);
  const uint8_t rightColumn[8] = {255, 255, 255, 128, 0, 255, 0, 255};
  frame.DrawSprite({41, 46, 57, 62}, rightColumn, 1, 2, Color{doubled, halfDoubled, halfDoubled, doubled}, false);
  frame.LeaveOut({4, 4, 44, 28});
  EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath("passes_gui_layer"), frame, 2, 2000));
}

// The nine-slice of the GUI-layer golden by the grid rule: the 4 x 4 texture (a 1-texel edge
// ring around a 2 x 2 fill, point-sampled) in the rectangle [4, 44] x [4, 28] with all four
// borders 4 pixels. The grid's columns are x 4, 8, 40, 44 with u 0, 1, 0, 1 (left / w = 1,
// 1 - right / w = 0), its rows likewise, so each corner cell holds the whole texture texel for
// pixel, each edge cell and the centre hold it mirrored and stretched (32 pixels wide, 16 high:
// 8 and 4 pixels a texel). A pixel's texel column is then 0..3 over x 4..7, 3 over 8..15, 2 over
// 16..23, 1 over 24..31, 0 over 32..39 and 0..3 over 40..43; rows alike over y 4..7, 8..11
// (3), 12..15 (2), 16..19 (1), 20..23 (0), 24..27 (0..3); the texture being symmetric, the
// mirroring does not matter. A pixel is the fill where both indices are 1 or 2, else the edge;
// the doubled 0x80 tint (128 / 255 x 2) turns (255, 200, 0) into (255, 201, 0) and 40 into 40,
// opaque over the clear (0, 0, 64).
TEST(PassesGoldens, TheGUILayerGoldensNineSliceFollowsTheGridRule) {
  int width = 0, height = 0;
  const std::vector<uint8_t> image = reference::ReadPNG(GoldenImagePath("passes_gui_layer"), width, height);
  ASSERT_EQ(width, 64);
  ASSERT_EQ(height, 64);
  const float doubled = 2.0f * 128.0f / 255.0f;
  const int edge[3] = {255, int(std::lround(std::min(255.0f, 200.0f * doubled))), 0};
  const int fill[3] = {40, 40, 40};
  const int clear[3] = {0, 0, 64};
  struct Key {
    int x, y;  // y up from the bottom, as the GUI layer's pixel matrix counts
    const int* rgb;
    const char* what;
  };
  const Key keys[] = {
      {4, 4, edge, "corner, outer texel"},
      {43, 27, edge, "corner, outer texel"},
      {4, 27, edge, "corner, outer texel"},
      {43, 4, edge, "corner, outer texel"},
      {7, 6, edge, "corner, ring"},
      {5, 5, fill, "corner, inner texel"},
      {6, 6, fill, "corner, inner texel"},
      {42, 26, fill, "corner, inner texel"},
      {5, 26, fill, "corner, inner texel"},
      {41, 5, fill, "corner, inner texel"},
      {4, 16, edge, "left edge cell, column 0"},
      {5, 17, fill, "left edge cell, inner"},
      {6, 10, edge, "left edge cell, row 3"},
      {42, 13, fill, "right edge cell, inner"},
      {24, 5, fill, "bottom edge cell, inner"},
      {24, 7, edge, "bottom edge cell, row 3"},
      {12, 25, edge, "top edge cell, column 3"},
      {28, 26, fill, "top edge cell, inner"},
      {24, 16, fill, "centre"},
      {18, 13, fill, "centre"},
      {29, 18, fill, "centre"},
      {12, 16, edge, "centre, column 3"},
      {36, 16, edge, "centre, column 0"},
      {24, 10, edge, "centre, row 3"},
      {24, 21, edge, "centre, row 0"},
      {3, 16, clear, "left of the rectangle"},
      {44, 16, clear, "right of the rectangle"},
      {24, 3, clear, "below the rectangle"},
      {24, 28, clear, "above the rectangle"},
  };
  for (const Key& key : keys) {
    const uint8_t* p = &image[(size_t(63 - key.y) * 64 + size_t(key.x)) * 4];
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(p[c]), key.rgb[c], 1) << key.what << " at (" << key.x << ", " << key.y << ") channel " << c;
  }
}

}  // namespace

// --- The immediate-mode GUI ----------------------------------------------------------------------

namespace {

/// A colour of the immediate-mode GUI frames by hand, 0..1 a channel.
struct GUIColor {
  float r, g, b;
};
/// The clear colour of the GUI frames, (0, 0, 64) in bytes.
constexpr GUIColor kGUIClear{0.0f, 0.0f, 64.0f / 255.0f};

/// What the GUI texture shaders leave over `below` for a texel: twice the texel times the
/// vertex colour (the style renderer's 0x80, 128 / 255), blended by that alpha (clamped to 1).
GUIColor OverGUI(const GUIColor& below, const ColorRGBA32& texel) {
  const float doubled = 2.0f * 128.0f / 255.0f;
  const float a = std::min(1.0f, float(texel.a) / 255.0f * doubled);
  auto mix = [&](uint8_t t, float d) { return std::min(1.0f, float(t) / 255.0f * doubled) * a + d * (1.0f - a); };
  return {mix(texel.r, below.r), mix(texel.g, below.g), mix(texel.b, below.b)};
}

/// A key pixel of a GUI frame (x, y from the top-left as the GUI counts them) against its
/// colour by hand, each channel within a step of rounding.
void ExpectGUIPixel(const std::vector<uint8_t>& pixels, int x, int y, const GUIColor& expected, const char* what) {
  const uint8_t* p = &pixels[(size_t(63 - y) * 64 + size_t(x)) * 4];
  const float channels[3] = {expected.r, expected.g, expected.b};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(p[k], channels[k] * 255.0f, 1.0f) << what << " at (" << x << ", " << y << ") channel " << k;
}

/// Every pixel of the GUI rect from (x0, y0) up to (x1, y1) (from the top-left) lies on the blend
/// between `below` and the text colour (a glyph's coverage of it; the text passes take the
/// colour as it is), within a step of rounding. Answers the largest coverage seen.
float ExpectTextOver(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1, const GUIColor& below,
                     const GUIColor& text, const char* what) {
  const float from[3] = {below.r, below.g, below.b}, to[3] = {text.r, text.g, text.b};
  int widest = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(to[k] - from[k]) > std::fabs(to[widest] - from[widest])) widest = k;
  float most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &pixels[(size_t(63 - y) * 64 + size_t(x)) * 4];
      const float coverage =
          std::clamp((float(p[widest]) / 255.0f - from[widest]) / (to[widest] - from[widest]), 0.0f, 1.0f);
      most = std::max(most, coverage);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], (from[k] + coverage * (to[k] - from[k])) * 255.0f, 1.5f)
            << what << " at (" << x << ", " << y << ") channel " << k;
    }
  return most;
}

/// A texel of the default skin's textures: the colour its source gives, in bytes.
ColorRGBA32 SkinTexel(float r, float g, float b, float a) {
  auto byte = [](float v) { return uint8_t(std::lround(v * 255.0f)); };
  return ColorRGBA32(byte(r), byte(g), byte(b), byte(a));
}

/// The GUI module with the engine's style renderer drawing with the material into the 64 x 64
/// screen, cleared, and display 0's state holding a repaint with the mouse at the point.
class GUIRepaintOnScreen {
 public:
  GUIRepaintOnScreen(GfxDevice& device, Material* material, float mouseX, float mouseY) {
    CreateIMGUIModule();
    renderer.material = material;
    m_Saved = GetGUIStyleRenderer();
    SetGUIStyleRenderer(&renderer);
    GUIClipDrawingHooks& hooks = GetGUIClipDrawingHooks();
    m_SavedSize = hooks.getTargetSize;
    hooks.getTargetSize = +[](float& w, float& h) { w = h = 64; };
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f), 1.0f, 0);
    InputEvent repaint;
    repaint.type = InputEvent::kRepaint;
    repaint.mousePosition[0] = mouseX;
    repaint.mousePosition[1] = mouseY;
    State().SetEvent(repaint);
  }
  ~GUIRepaintOnScreen() {
    GetGUIClipDrawingHooks().getTargetSize = m_SavedSize;
    SetGUIStyleRenderer(m_Saved);
    DestroyIMGUIModule();
  }
  GUIRepaintOnScreen(const GUIRepaintOnScreen&) = delete;
  GUIRepaintOnScreen& operator=(const GUIRepaintOnScreen&) = delete;

  static GUIDisplayState& State() { return *GetGUIDisplayState(0); }
  EngineGUIStyleRenderer renderer;

 private:
  IGUIStyleRenderer* m_Saved = nullptr;
  void (*m_SavedSize)(float&, float&) = nullptr;
};

TEST_F(PassesGoldenTest, ImmediateModeGUIRepaintOfStyledControls) {
  Shader* shader = MakeResourceShader("Internal-GUITexture.shader");
  ASSERT_NE(shader, nullptr);
  // Nine-slice frames: a 1-texel edge around a fill, one pair of colours per look.
  auto frame = [&](ColorRGBA32 edge, ColorRGBA32 fill) {
    std::vector<ColorRGBA32> pixels(16, edge);
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 3; ++x) pixels[size_t(y * 4 + x)] = fill;
    return MakeGoldenTexture(4, 4, pixels)->GetInstanceID();
  };
  GUIStyleRecord box, button, label, window;
  box.states[0].background = frame({200, 200, 200, 255}, {90, 90, 90, 200});
  button.states[0].background = frame({255, 255, 255, 255}, {60, 60, 160, 255});
  button.states[1].background = frame({255, 255, 0, 255}, {80, 80, 200, 255});
  button.states[2].background = frame({255, 128, 0, 255}, {30, 30, 90, 255});
  label.states[0].background = frame({0, 0, 0, 0}, {0, 160, 0, 255});
  window.states[0].background = frame({230, 230, 230, 255}, {40, 40, 40, 230});
  window.states[4].background = frame({255, 255, 255, 255}, {60, 40, 40, 240});
  for (GUIStyleRecord* style : {&box, &button, &label, &window}) style->offsets[GUIStyleRecord::kBorder] = {1, 1, 1, 1};

  GUIRepaintOnScreen gui(*device, MakeMaterial(shader), 30, 20);
  GUIDisplayState& state = gui.State();
  GUIOwnerState owner;
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  const GUIContentRecord content;
  box.Draw(state, Rectf(2, 2, 60, 60), content, false, false, false, false);
  DoButton(state, Rectf(4, 4, 22, 10), content, button);    // normal
  DoButton(state, Rectf(28, 16, 22, 10), content, button);  // under the mouse: hover
  // The third button is made next, with the next id: it holds the mouse and lies under it.
  state.shared->hotControl = state.shared->nextControlID;
  state.event->mousePosition[0] = 10;
  state.event->mousePosition[1] = 32;
  DoButton(state, Rectf(4, 28, 22, 10), content, button);  // active
  ASSERT_EQ(owner.controls.size(), 3u);
  EXPECT_EQ(owner.controls[2].id, state.shared->hotControl);
  state.shared->hotControl = 0;
  DoLabel(state, Rectf(30, 30, 20, 6), content, label);
  EndOnGUI(state);
  state.clip.End(*state.event);

  // A focused window: its on-state background in its rect.
  GUIWindowDeclaration declaration;
  declaration.styleRecord = &window;
  GUIWindows::DoWindow(state, 1, Rectf(8, 42, 48, 18), declaration);
  state.windows->focusedWindow = 1;
  GUIWindows::EndWindows(state);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // By hand: each style draws its frame nine-sliced, the 1-texel edge on the rect's outer pixels
  // and the fill inside; each blends over what was drawn before it (the box, then the buttons
  // and the label, then the window).
  const GUIColor boxFill = OverGUI(kGUIClear, {90, 90, 90, 200});
  const struct {
    int x, y;
    GUIColor color;
    const char* what;
  } keys[] = {
      {58, 10, boxFill, "box fill"},
      {2, 30, OverGUI(kGUIClear, {200, 200, 200, 255}), "box edge"},
      {32, 2, OverGUI(kGUIClear, {200, 200, 200, 255}), "box edge"},
      {14, 8, OverGUI(boxFill, {60, 60, 160, 255}), "normal button fill"},
      {4, 8, OverGUI(boxFill, {255, 255, 255, 255}), "normal button edge"},
      {38, 20, OverGUI(boxFill, {80, 80, 200, 255}), "hover button fill"},
      {28, 20, OverGUI(boxFill, {255, 255, 0, 255}), "hover button edge"},
      {14, 32, OverGUI(boxFill, {30, 30, 90, 255}), "active button fill"},
      {4, 32, OverGUI(boxFill, {255, 128, 0, 255}), "active button edge"},
      {40, 32, OverGUI(boxFill, {0, 160, 0, 255}), "label fill"},
      {30, 32, boxFill, "the label's clear edge"},
      {30, 50, OverGUI(boxFill, {60, 40, 40, 240}), "focused window fill"},
      {8, 50, OverGUI(boxFill, {255, 255, 255, 255}), "focused window edge"},
  };
  for (const auto& key : keys) ExpectGUIPixel(pixels, key.x, key.y, key.color, key.what);
  EXPECT_TRUE(MatchesGolden("passes_imgui_controls", pixels, 64, 64));
}

TEST_F(PassesGoldenTest, ImmediateModeGUIClipsStylesToNestedClipRects) {
  Shader* shader = MakeResourceShader("Internal-GUITextureClip.shader");
  ASSERT_NE(shader, nullptr);
  GUIStyleRecord box;
  box.states[0].background = MakeGoldenTexture(1, 1, {ColorRGBA32(255, 200, 40, 255)})->GetInstanceID();
  GUIRepaintOnScreen gui(*device, MakeMaterial(shader), 0, 0);
  ASSERT_NE(GetGUIClipTexture(), nullptr);
  GUIDisplayState& state = gui.State();
  state.clip.Begin(*state.event);
  const GUIContentRecord content;
  Vector2f scroll(0, 0);
  state.clip.Push(*state.event, Rectf(8, 8, 40, 30), scroll, Vector2f(0, 0));
  box.Draw(state, Rectf(-4, -4, 20, 20), content, false, false, false, false);  // cut at the top-left
  Vector2f inner(0, 0);
  state.clip.Push(*state.event, Rectf(20, 12, 30, 30), inner, Vector2f(0, 0));
  box.Draw(state, Rectf(4, 4, 30, 40), content, false, false, false, false);  // cut to both rects
  state.clip.Pop(*state.event);
  state.clip.Pop(*state.event);
  box.Draw(state, Rectf(50, 44, 10, 10), content, false, false, false, false);  // the base entry: whole
  state.clip.End(*state.event);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // By hand: the first box covers the screen's (4, 4)..(24, 24), cut to the clip rect from
  // (8, 8); the second, in the inner entry whose origin is the screen's (28, 20), covers
  // (32, 24)..(62, 64), cut to both rects: to (48, 38); the third is whole at (50, 44)..(60, 54).
  const GUIColor boxColor = OverGUI(kGUIClear, {255, 200, 40, 255});
  const struct {
    int x, y;
    bool inside;
  } keys[] = {{16, 16, true},  {6, 16, false},  {16, 6, false}, {23, 23, true}, {40, 30, true},
              {40, 40, false}, {52, 30, false}, {47, 37, true}, {55, 49, true}, {61, 49, false}};
  for (const auto& key : keys) ExpectGUIPixel(pixels, key.x, key.y, key.inside ? boxColor : kGUIClear, "clipped box");
  EXPECT_TRUE(MatchesGolden("passes_imgui_clipped", pixels, 64, 64));
}

TEST_F(PassesGoldenTest, ImmediateModeGUIClipsQuadsReachingPastTheScreenAtEveryEdgeOfTheClipRect) {
  // Bars whose far ends lie beyond the 64 x 64 screen on each side, drawn inside the clip rect
  // (16, 16, 32, 32): every pixel outside the rect keeps the clear colour.
  Shader* shader = MakeResourceShader("Internal-GUITextureClip.shader");
  ASSERT_NE(shader, nullptr);
  // A nine-sliced background, so that both geometry paths are crossed.
  GUIStyleRecord box;
  box.states[0].background =
      MakeGoldenTexture(4, 4, std::vector<ColorRGBA32>(16, ColorRGBA32(255, 200, 40, 255)))->GetInstanceID();
  box.offsets[GUIStyleRecord::kBorder] = {1, 1, 1, 1};
  GUIRepaintOnScreen gui(*device, MakeMaterial(shader), 0, 0);
  ASSERT_NE(GetGUIClipTexture(), nullptr);
  GUIDisplayState& state = gui.State();
  state.clip.Begin(*state.event);
  const GUIContentRecord content;
  Vector2f scroll(0, 0);
  state.clip.Push(*state.event, Rectf(16, 16, 32, 32), scroll, Vector2f(0, 0));
  // In the entry's local space (its origin at screen (16, 16)): to the right from screen x 24
  // on row 20, down from screen y 24 on column 20, to the left up to screen x 40 on row 36,
  // up to screen y 40 on column 36.
  const Rectf bars[] = {{8, 2, 400, 4}, {2, 8, 4, 400}, {-400, 18, 424, 4}, {18, -400, 4, 424}};
  for (const Rectf& bar : bars) box.Draw(state, bar, content, false, false, false, false);
  state.clip.Pop(*state.event);
  state.clip.End(*state.event);
  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // Rows are read bottom-up: screen row y is pixel row 63 - y.
  auto lit = [&](int x, int y) { return pixels[(size_t(63 - y) * 64 + size_t(x)) * 4] > 128; };
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    const bool inside = i >= 16 && i < 48;
    EXPECT_EQ(lit(i, 20), inside && i >= 24);
    EXPECT_EQ(lit(20, i), inside && i >= 24);
    EXPECT_EQ(lit(i, 36), inside && i < 40);
    EXPECT_EQ(lit(36, i), inside && i < 40);
  }
}

TEST_F(PassesGoldenTest, ImmediateModeGUIClipsDynamicFontTextToItsStyle) {
  Shader* clipShader = MakeResourceShader("Internal-GUITextureClip.shader");
  Shader* textShader = MakeResourceShader("Internal-GUITextureClipText.shader");
  ASSERT_NE(clipShader, nullptr);
  ASSERT_NE(textShader, nullptr);
  // Chinese comes from the fallback fonts.
  Texture2D* texture = nullptr;
  TextRenderingPrivate::Font* font = MakeGoldenDynamicFont("Golden Font", texture);
  ASSERT_NE(font, nullptr) << "fonts-dejavu-core is installed";
  TextRenderingModule::Create();

  GUIStyleRecord label;
  label.font = font->GetInstanceID();
  label.clipping = 1;
  label.states[0].textColor = ColorRGBAf(1.0f, 1.0f, 0.5f, 1.0f);
  label.offsets[GUIStyleRecord::kPadding] = {2, 2, 2, 2};
  GUIRepaintOnScreen gui(*device, MakeMaterial(clipShader), 0, 0);
  gui.renderer.textMaterial = MakeMaterial(textShader);
  ASSERT_NE(GetGUIClipTexture(), nullptr);
  GUIDisplayState& state = gui.State();
  state.clip.Begin(*state.event);
  GUIContentRecord latin;
  latin.text = u"Clipped text";  // wider than its 40-pixel label: cut at the right
  label.Draw(state, Rectf(2, 4, 40, 20), latin, false, false, false, false);
  GUIContentRecord chinese;
  chinese.text = u"\u4E2D\u6587\u5B57";  // three CJK characters in a 30-pixel label
  label.Draw(state, Rectf(4, 30, 30, 24), chinese, false, false, false, false);
  state.clip.End(*state.event);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // By hand: the labels draw only their glyphs, in the text colour blended by coverage over the
  // clear colour, cut at their padded rects' right edges (x 40 and 32); some glyph covers a
  // pixel (nearly) whole.
  const GUIColor textColor{1.0f, 1.0f, 0.5f};
  EXPECT_GT(ExpectTextOver(pixels, 0, 0, 40, 28, kGUIClear, textColor, "Latin label"), 0.9f);
  EXPECT_GT(ExpectTextOver(pixels, 0, 28, 32, 64, kGUIClear, textColor, "Chinese label"), 0.9f);
  for (int y = 0; y < 64; ++y)
    for (int x = y < 28 ? 40 : 32; x < 64; ++x) ExpectGUIPixel(pixels, x, y, kGUIClear, "past the label's clip");
  EXPECT_TRUE(MatchesGolden("passes_imgui_text_clipped", pixels, 64, 64));
  TextRenderingModule::Destroy();
  DestroyObjectChecked(font, 0);
  DestroyObjectChecked(texture, 0);
}

// --- The default skin ----------------------------------------------------------------------------

/// The default skin's styles read from its text source, with its textures; the golden font.
class DefaultSkinOnScreen {
 public:
  DefaultSkinOnScreen() {
    std::string error;
    loaded = default_resources::ReadDefaultSkinSource(VELTO_DEFAULT_SKIN_SOURCE, source, error);
    EXPECT_TRUE(loaded) << error;
    // The player uploads them as it loads them; here they are uploaded as made.
    for (Texture2D* texture : source.textures) texture->ApplyFromScript(false, false);
    font = MakeGoldenDynamicFont("Golden Font", fontTexture);
    TextRenderingModule::Create();
  }
  ~DefaultSkinOnScreen() {
    TextRenderingModule::Destroy();
    if (font) DestroyObjectChecked(font, 0);
    if (fontTexture) DestroyObjectChecked(fontTexture, 0);
    default_resources::DestroyDefaultSkinTextures(source);
  }
  DefaultSkinOnScreen(const DefaultSkinOnScreen&) = delete;
  DefaultSkinOnScreen& operator=(const DefaultSkinOnScreen&) = delete;
  /// A copy of the skin's style, drawing its text in the golden font, small enough for the
  /// 64 x 64 frame.
  GUIStyleRecord Style(const char* name) const {
    const GUIStyleRecord* found = source.Find(name);
    EXPECT_NE(found, nullptr) << name;
    GUIStyleRecord style = found ? *found : GUIStyleRecord();
    if (font) style.font = font->GetInstanceID();
    style.fontSize = 9;
    return style;
  }
  default_resources::DefaultSkinSource source;
  bool loaded = false;
  TextRenderingPrivate::Font* font = nullptr;
  Texture2D* fontTexture = nullptr;
};

/// The skin's frames: its styles and textures, the clip and text materials.
class PassesSkinGoldenTest : public PassesGoldenTest {
 protected:
  void SetUp() override {
    PassesGoldenTest::SetUp();
    Shader* clipShader = MakeResourceShader("Internal-GUITextureClip.shader");
    Shader* textShader = MakeResourceShader("Internal-GUITextureClipText.shader");
    ASSERT_NE(clipShader, nullptr);
    ASSERT_NE(textShader, nullptr);
    clipMaterial = MakeMaterial(clipShader);
    textMaterial = MakeMaterial(textShader);
    skinOnScreen = std::make_unique<DefaultSkinOnScreen>();
    ASSERT_TRUE(skinOnScreen->loaded);
    ASSERT_NE(skinOnScreen->font, nullptr) << "fonts-dejavu-core is installed";
  }
  void TearDown() override {
    skinOnScreen.reset();
    PassesGoldenTest::TearDown();
  }
  /// A repaint with the mouse at the point, styles drawn with the clip and text materials.
  std::unique_ptr<GUIRepaintOnScreen> Repaint(float mouseX, float mouseY) {
    auto gui = std::make_unique<GUIRepaintOnScreen>(*device, clipMaterial, mouseX, mouseY);
    gui->renderer.textMaterial = textMaterial;
    return gui;
  }
  /// Window 1 of the style with that title, declared after the behaviours and drawn.
  static void DrawWindow(GUIDisplayState& state, GUIStyleRecord& window, const char16_t* titleText, const Rectf& rect,
                         bool focused) {
    GUIContentRecord title;
    title.text = titleText;
    GUIWindowDeclaration declaration;
    declaration.styleRecord = &window;
    declaration.title = &title;
    GUIWindows::DoWindow(state, 1, rect, declaration);
    if (focused) state.windows->focusedWindow = 1;
    GUIWindows::EndWindows(state);
  }
  Material* clipMaterial = nullptr;
  Material* textMaterial = nullptr;
  std::unique_ptr<DefaultSkinOnScreen> skinOnScreen;
};

TEST_F(PassesSkinGoldenTest, ImmediateModeGUIDrawsTheDefaultSkinsControls) {
  const DefaultSkinOnScreen& skin = *skinOnScreen;
  GUIStyleRecord box = skin.Style("box"), button = skin.Style("button"), label = skin.Style("label");
  ASSERT_NE(button.states[1].background, button.states[0].background) << "hover has a look of its own";

  const std::unique_ptr<GUIRepaintOnScreen> gui = Repaint(50, 31);
  GUIDisplayState& state = gui->State();
  GUIOwnerState owner;
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  GUIContentRecord boxTitle, ok, go, hit, labelText;
  boxTitle.text = u"Box";
  ok.text = u"Ok";
  go.text = u"Go";
  hit.text = u"Hit";
  labelText.text = u"Label";
  box.Draw(state, Rectf(2, 2, 60, 22), boxTitle, false, false, false, false);
  DoButton(state, Rectf(4, 26, 26, 14), ok, button);   // normal
  DoButton(state, Rectf(34, 26, 26, 14), go, button);  // under the mouse: hover
  // The third button is made next, with the next id: it holds the mouse and lies under it.
  state.shared->hotControl = state.shared->nextControlID;
  state.event->mousePosition[0] = 10;
  state.event->mousePosition[1] = 48;
  DoButton(state, Rectf(4, 42, 26, 14), hit, button);  // active
  state.shared->hotControl = 0;
  DoLabel(state, Rectf(32, 42, 30, 20), labelText, label);
  EndOnGUI(state);
  state.clip.End(*state.event);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // By hand from the skin's source: each texture is a one-texel edge (its corners clear) round a
  // fill, nine-sliced so the edge lands on the rect's outer pixels; captions and the label are
  // glyphs in their state's text colour over what lies below (over a grey fill a grey text's
  // shade trades off against coverage: there the glyphs are checked grey over that fill).
  const GUIColor boxFill = OverGUI(kGUIClear, SkinTexel(0.10f, 0.10f, 0.10f, 0.80f));
  const GUIColor normalFill = OverGUI(kGUIClear, SkinTexel(0.25f, 0.25f, 0.25f, 1));
  const GUIColor hoverFill = OverGUI(kGUIClear, SkinTexel(0.36f, 0.36f, 0.36f, 1));
  const GUIColor activeFill = OverGUI(kGUIClear, SkinTexel(0.16f, 0.16f, 0.16f, 1));
  ExpectGUIPixel(pixels, 40, 18, boxFill, "box fill");
  ExpectGUIPixel(pixels, 2, 12, OverGUI(kGUIClear, SkinTexel(0.30f, 0.30f, 0.30f, 1)), "box edge");
  ExpectGUIPixel(pixels, 2, 2, kGUIClear, "box corner");
  ExpectGUIPixel(pixels, 6, 29, normalFill, "normal button fill");
  ExpectGUIPixel(pixels, 4, 33, OverGUI(kGUIClear, SkinTexel(0.06f, 0.06f, 0.06f, 1)), "normal button edge");
  ExpectGUIPixel(pixels, 4, 26, kGUIClear, "normal button corner");
  ExpectGUIPixel(pixels, 36, 29, hoverFill, "hover button fill");
  ExpectGUIPixel(pixels, 6, 45, activeFill, "active button fill");
  ExpectGUIPixel(pixels, 4, 50, OverGUI(kGUIClear, SkinTexel(0.55f, 0.55f, 0.55f, 1)), "active button edge");
  EXPECT_GT(ExpectTextOver(pixels, 3, 3, 61, 23, boxFill, {0.8f, 0.8f, 0.8f}, "box title"), 0.5f);
  EXPECT_GT(ExpectTextOver(pixels, 5, 27, 29, 39, normalFill, {0.9f, 0.9f, 0.9f}, "normal caption"), 0.5f);
  EXPECT_GT(ExpectTextOver(pixels, 35, 27, 59, 39, hoverFill, {1, 1, 1}, "hover caption"), 0.5f);
  EXPECT_GT(ExpectTextOver(pixels, 5, 43, 29, 55, activeFill, {0.9f, 0.9f, 0.9f}, "active caption"), 0.5f);
  EXPECT_GT(ExpectTextOver(pixels, 32, 42, 62, 62, kGUIClear, {0.9f, 0.9f, 0.9f}, "label"), 0.9f);
  EXPECT_TRUE(MatchesGolden("passes_imgui_skin_controls", pixels, 64, 64, 1));
}

TEST_F(PassesSkinGoldenTest, ImmediateModeGUIDrawsTheDefaultSkinsFocusedWindowWithItsTitle) {
  const DefaultSkinOnScreen& skin = *skinOnScreen;
  GUIStyleRecord window = skin.Style("window");

  const std::unique_ptr<GUIRepaintOnScreen> gui = Repaint(0, 0);
  GUIDisplayState& state = gui->State();
  GUIOwnerState owner;
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  EndOnGUI(state);
  state.clip.End(*state.event);
  DrawWindow(state, window, u"Window", Rectf(6, 6, 52, 52), true);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // By hand from the skin's source: the focused window's on-state texture nine-sliced over its
  // rect, its title in white over the fill.
  const GUIColor fill = OverGUI(kGUIClear, SkinTexel(0.18f, 0.18f, 0.18f, 0.95f));
  ExpectGUIPixel(pixels, 30, 40, fill, "window fill");
  ExpectGUIPixel(pixels, 6, 30, OverGUI(kGUIClear, SkinTexel(0.60f, 0.60f, 0.60f, 1)), "window edge");
  ExpectGUIPixel(pixels, 6, 6, kGUIClear, "window corner");
  EXPECT_GT(ExpectTextOver(pixels, 7, 7, 57, 57, fill, {1, 1, 1}, "window title"), 0.9f);
  EXPECT_TRUE(MatchesGolden("passes_imgui_skin_window", pixels, 64, 64, 1));
}

// Text wider than its style's padded rectangle is cut there, not at the screen: a button's
// centred caption and a window's long title, both with the skin's clipping styles.
TEST_F(PassesSkinGoldenTest, ImmediateModeGUICutsTheDefaultSkinsTextAtItsStylesClipRect) {
  const DefaultSkinOnScreen& skin = *skinOnScreen;
  GUIStyleRecord button = skin.Style("button"), window = skin.Style("window");
  ASSERT_NE(button.clipping, 0);
  ASSERT_NE(window.clipping, 0);

  const std::unique_ptr<GUIRepaintOnScreen> gui = Repaint(0, 0);
  GUIDisplayState& state = gui->State();
  GUIOwnerState owner;
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  GUIContentRecord caption;
  caption.text = u"Wide caption here";
  DoButton(state, Rectf(4, 4, 30, 14), caption, button);
  EndOnGUI(state);
  state.clip.End(*state.event);
  DrawWindow(state, window, u"A very long window title", Rectf(6, 24, 30, 30), false);

  RenderTexture::SetActive(nullptr);
  const std::vector<uint8_t> pixels = ReadBound();
  // Right of the button and of the window only the clear colour remains (rows bottom-up).
  const uint8_t clear[4] = {0, 0, 64, 255};
  for (int y = 0; y < 64; ++y)
    for (int x = 40; x < 64; ++x)
      for (int c = 0; c < 4; ++c) {
        const int value = pixels[(size_t(63 - y) * 64 + size_t(x)) * 4 + size_t(c)];
        ASSERT_LE(std::abs(value - clear[c]), 1) << "text past its style at (" << x << ", " << y << ")";
      }
  // By hand from the skin's source, as for the controls: the button's and the unfocused window's
  // textures, their captions over the fills.
  const GUIColor buttonFill = OverGUI(kGUIClear, SkinTexel(0.25f, 0.25f, 0.25f, 1));
  const GUIColor windowFill = OverGUI(kGUIClear, SkinTexel(0.16f, 0.16f, 0.16f, 0.95f));
  ExpectGUIPixel(pixels, 6, 16, buttonFill, "button fill");
  ExpectGUIPixel(pixels, 4, 10, OverGUI(kGUIClear, SkinTexel(0.06f, 0.06f, 0.06f, 1)), "button edge");
  ExpectGUIPixel(pixels, 20, 50, windowFill, "window fill");
  ExpectGUIPixel(pixels, 6, 40, OverGUI(kGUIClear, SkinTexel(0.45f, 0.45f, 0.45f, 1)), "window edge");
  EXPECT_GT(ExpectTextOver(pixels, 5, 5, 33, 17, buttonFill, {0.9f, 0.9f, 0.9f}, "caption"), 0.5f);
  EXPECT_GT(ExpectTextOver(pixels, 7, 25, 35, 53, windowFill, {1, 1, 1}, "window title"), 0.5f);
  EXPECT_TRUE(MatchesGolden("passes_imgui_skin_clipped_text", pixels, 64, 64, 1));
}

}  // namespace
