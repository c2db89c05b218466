// GUIText frames (64 x 64) drawn headless on the OpenGL ES device over Mesa through a camera's
// GUI layer with the built-in font shader: a wrapped, centred, coloured text in DejaVu Sans and
// a Chinese line in Noto Sans CJK, each from a dynamic font whose texture the layout fills,
// compared with golden/ within 1 per channel. VELTO_WRITE_GOLDENS=1 rewrites the images.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

using TextRenderingPrivate::Font;
using TextRenderingPrivate::GUIText;

class TextClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPassesWorldClasses();
    RegisterFontClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_TextGoldenClasses =
    ::testing::AddGlobalTestEnvironment(new TextClassesEnvironment);

class TextGoldenTest : public PassesScreenTest {
 protected:
  void TearDown() override {
    TextCache::Clear();
    PassesScreenTest::TearDown();
  }
  /// A dynamic font of the face file at that size, drawn with the built-in font shader over
  /// its own texture.
  Font* MakeFont(const char* path, const char* family, int32_t size) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path;
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->SetName("Golden Font");
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_Texture = texture;
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontNames.emplace_back(family);
    font->OnLoadComplete(1);
    Material* material = MakeMaterial(MakeResourceShader("Font.shader"));
    material->SetTexture(FastPropertyName::IdForName("_MainTex"), texture->GetInstanceID());
    font->m_DefaultMaterial = material;
    return font;
  }
  /// The frame of one GUIText at the screen's centre over a dark blue camera.
  std::vector<uint8_t> Frame(Font* font, const char* text, int16_t alignment, ColorRGBA32 color) {
    GameObject* cameraObject = Make("Camera");
    cameraObject->SetActive(false);
    auto* camera = static_cast<Camera*>(AddComponentByClass(*cameraObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
    cameraObject->SetActive(true);
    EXPECT_NE(AddComponentByClass(*cameraObject, kGUILayerClassID, nullptr, nullptr), nullptr);

    GameObject* textObject = Make("Label");
    textObject->SetActive(false);
    auto* element = static_cast<GUIText*>(AddComponentByClass(*textObject, GUIText::kClassID, nullptr, nullptr));
    element->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
    element->m_Text = text;
    element->m_Font = font;
    element->m_Anchor = 4;
    element->m_Alignment = alignment;
    element->m_Color = color;
    textObject->SetActive(true);

    RenderTexture::SetActive(nullptr);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f), 1.0f, 0);
    camera->StandaloneRender(0, nullptr, "");
    RenderTexture::SetActive(nullptr);
    return ReadBound();
  }
};

}  // namespace

TEST_F(TextGoldenTest, WrappedCentredColouredTextInDejaVu) {
  Font* font = MakeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", 14);
  const std::vector<uint8_t> pixels = Frame(font, "Velto\nGUI text", 1, ColorRGBA32(255, 200, 40, 255));
  EXPECT_TRUE(MatchesGolden("text_guitext_dejavu", pixels, 64, 64, 1));
  EXPECT_EQ(pixels[0], 0) << "the corner keeps the clear colour";
}

TEST_F(TextGoldenTest, ChineseLineInNotoSansCJK) {
  Font* font = MakeFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", 20);
  const std::vector<uint8_t> pixels = Frame(font, "\xe4\xb8\xad\xe6\x96\x87", 0, ColorRGBA32(255, 255, 255, 255));
  EXPECT_TRUE(MatchesGolden("text_guitext_noto_cjk", pixels, 64, 64, 1));
}

// The text goldens hold what their scenes give: every pixel is the clear colour (0, 0, 0.25)
// blended towards the text's colour by its glyph coverage a (source-alpha blending: colour
// bg + a (text - bg), alpha a a + (1 - a)), glyph interiors reach the text's colour, and the
// text, anchored by its middle at the screen's centre, has its box centred there.
TEST(TextGoldens, EveryPixelIsTheClearColourBlendedTowardsTheTextColour) {
  const struct {
    const char* name;
    int text[3];
  } cases[] = {{"text_guitext_dejavu", {255, 200, 40}}, {"text_guitext_noto_cjk", {255, 255, 255}}};
  const int background[3] = {0, 0, 64};
  for (const auto& c : cases) {
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadRGBA8PNG(GoldenImagePath(c.name), width, height);
    ASSERT_EQ(width, 64) << c.name;
    float coverage = 0;
    int left = 64, right = -1, top = 64, bottom = -1;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
        const float a = float(p[0] - background[0]) / float(c.text[0] - background[0]);
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(float(p[k]), float(background[k]) + a * float(c.text[k] - background[k]), 1.5f)
              << c.name << " (" << x << ", " << y << ") channel " << k;
        ASSERT_NEAR(float(p[3]), 255.0f * (a * a + 1.0f - a), 2.0f) << c.name << " (" << x << ", " << y << ")";
        coverage = std::max(coverage, a);
        if (a > 0.1f)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    EXPECT_GT(coverage, 0.99f) << c.name;
    EXPECT_NEAR(float(left + right + 1) / 2.0f, 32.0f, 3.0f) << c.name;
    EXPECT_NEAR(float(top + bottom + 1) / 2.0f, 32.0f, 3.0f) << c.name;
  }
}
