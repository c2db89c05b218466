// GUIText frames (64 x 64) drawn headless on the OpenGL ES device over Mesa through a camera's
// GUI layer with the built-in font shader: a wrapped, centred, coloured text in DejaVu Sans and
// a Chinese line in Noto Sans CJK, each from a dynamic font whose texture the layout fills,
// compared with golden/ within 1 per channel. VELTO_WRITE_GOLDENS=1 rewrites the images.

#include <gtest/gtest.h>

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
