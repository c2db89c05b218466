// The built-in shaders as the packer makes them (text plus GLSL blob entries), drawn on the
// OpenGL ES device over Mesa into its 64x64 screen and compared exactly with golden images:
// the error shader, the sprite shader (plain and with the external alpha), the GUI texture
// shader, and the clear shader's quad clear of a partial viewport through the render-target
// clears' interface.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/BuiltinClearShader.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"
#include "tests/TestSupport/ReferenceRaster.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"

namespace {

Shader* s_ClearAsset = nullptr;

class BuiltinShadersGLESTest : public GfxDeviceGLESFixture {
 protected:
  void SetUp() override {
    GfxDeviceGLESFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetMainGfxDevice(device);
    device->BeginFrame();
    std::string error;
    ASSERT_TRUE(default_resources::ReadShaderList(VELTO_BUILTIN_SHADERS_DIR, rows, error)) << error;
  }
  void TearDown() override {
    if (device) {
      if (GetClearShader() == &clearShader) SetClearShader(nullptr);
      s_ClearAsset = nullptr;
      if (PassContext* context = GetSharedPassContext()) context->keywords = ShaderKeywordSet();
      Shader::ProcessPendingShaderChanges();
      for (Object* collection : collections) DestroyObject(collection);
      collections.clear();
      for (Shader* shader : made) DestroyObject(shader);
      made.clear();
      for (TextureID texture : textures) device->DeleteTexture(texture);
      Shader::CleanupModule();
      device->EndFrame();
      SetMainGfxDevice(nullptr);
    }
    GfxDeviceGLESFixture::TearDown();
  }

  Shader* Make(const std::string& resourceName) {
    for (const default_resources::ShaderRow& row : rows) {
      if (row.resourceName != resourceName) continue;
      std::string error;
      Shader* shader = default_resources::MakeShaderAsset(VELTO_BUILTIN_SHADERS_DIR, row, error);
      EXPECT_NE(shader, nullptr) << error;
      if (shader) made.push_back(shader);
      EXPECT_TRUE(shader && shader->IsSupported()) << resourceName;
      return shader;
    }
    ADD_FAILURE() << resourceName << " is not in resources.txt";
    return nullptr;
  }

  /// Clears the whole screen to a dark blue and its depth to the far plane.
  void ClearScreen() {
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f), 1.0f, 0);
  }

  /// A 2x2 texture: red, green / blue, half-transparent white (premultiplied as sprites are).
  TextureID MakeQuadrantTexture() {
    const TextureID texture = device->AllocateTextureId();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
    device->UploadTexture2D(texture, kTexDim2D, texels, 16, 2, 2, 4, 1, 0, 0, 0);
    textures.push_back(texture);
    return texture;
  }

  /// Pass 0 of the shader over the middle of the screen in unit-square coordinates, with the
  /// vertex colour given; false when the pass gives no vertex program.
  bool DrawQuad(Shader& shader, const ShaderPropertySheet* sheet, const ColorRGBAf& color) {
    Glintform::LoadedShader* loaded = shader.GetLoadedShader();
    Glintform::Pass* pass = loaded->GetActiveSubShader().passes[0];
    const ShaderSubProgram* vertex = nullptr;
    pass->ApplyPass(0, sheet ? sheet : loaded->defaultProperties, *GetSharedPassContext(), &shader, 0, &vertex);
    if (!vertex) return false;
    DeviceMatrixState matrices(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    device->BeginImmediateGeometry(kPrimitiveQuads, vertex->gpuProgram ? &vertex->inputAssignment : nullptr);
    device->SetImmediateColor(color.r, color.g, color.b, color.a);
    const float corners[4][2] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      device->SetImmediateTexCoordAllUnits(uv[i][0], uv[i][1], 0.0f);
      device->AddImmediateVertex(corners[i][0], corners[i][1], 0.1f);
    }
    device->EndImmediateGeometry();
    return true;
  }

  /// A shader of one pass whose variants are the GLSL with each keyword list defined (entry i
  /// for list i; the first list should be empty), compressed into its blob.
  Shader* MakeFromGlsl(const std::string& glsl, const std::vector<std::vector<std::string>>& variants) {
    const std::vector<uint8_t> raw = default_resources::BuildProgramBlob(glsl, variants);
    Lz4Compressor lz4;
    std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
    uint64_t size = packed.size();
    EXPECT_TRUE(lz4.Compress(raw.data(), raw.size(), packed.data(), &size, 0));
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(shader);
    shader->SetCompressedProgramBlob(packed.data(), size_t(size), uint32_t(raw.size()));
    std::string subPrograms;
    for (size_t i = 0; i < variants.size(); ++i) {
      subPrograms += " SubProgram \"gles3 \" { ";
      if (!variants[i].empty()) {
        subPrograms += "Keywords {";
        for (const std::string& keyword : variants[i]) subPrograms += " \"" + keyword + "\"";
        subPrograms += " } ";
      }
      subPrograms += "GpuProgramIndex " + std::to_string(i) + " }";
    }
    const std::string text = "Shader \"Test/FromGlsl\" { SubShader { Pass { Program \"vp\" {" + subPrograms +
                             " } Program \"fp\" {" + subPrograms + " } } } }";
    shader->SetScriptText(text.data(), text.size());
    return shader;
  }

  int32_t DrawCalls() const { return device->GetFrameStats().GetCounters().deviceDrawCalls; }

  std::vector<uint8_t> ReadScreen() {
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  std::vector<default_resources::ShaderRow> rows;
  std::vector<Shader*> made;
  std::vector<Object*> collections;

  /// A new variant collection asset, destroyed with the fixture.
  ShaderVariantCollection& MakeCollection() {
    Object* object = CreateObjectFromClassID(kShaderVariantCollectionClassID, 0, kMemBaseObject, kCreateObjectDefault);
    collections.push_back(object);
    return *static_cast<ShaderVariantCollection*>(object);
  }
  std::vector<TextureID> textures;
  BuiltinClearShader clearShader{+[] { return s_ClearAsset; }};
};

TEST_F(BuiltinShadersGLESTest, EveryPackedShaderBuildsOnMesaWithEveryPass) {
  for (const default_resources::ShaderRow& row : rows) {
    LogCapture log;
    Shader* shader = Make(row.resourceName);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsSupported()) << row.resourceName << "\n" << log.Text();
    EXPECT_EQ(log.Text().find("failed"), std::string::npos) << row.resourceName << "\n" << log.Text();
  }
}

TEST_F(BuiltinShadersGLESTest, ErrorShaderDrawsOpaqueMagenta) {
  Shader* error = Make("Internal-ErrorShader.shader");
  ASSERT_NE(error, nullptr);
  ClearScreen();
  ASSERT_TRUE(DrawQuad(*error, nullptr, ColorRGBAf(1, 1, 1, 1)));
  const std::vector<uint8_t> pixels = ReadScreen();
  EXPECT_TRUE(MatchesGolden("error_shader", pixels, 64, 64));
  EXPECT_EQ(pixels[size_t(32 * 64 + 32) * 4 + 0], 255);
  EXPECT_EQ(pixels[size_t(32 * 64 + 32) * 4 + 1], 0);
  EXPECT_EQ(pixels[size_t(32 * 64 + 32) * 4 + 2], 255);
}

TEST_F(BuiltinShadersGLESTest, SpritesBlendPremultipliedTintedTexelsAndTakeTheExternalAlpha) {
  Shader* sprites = Make("Sprites-Default.shader");
  ASSERT_NE(sprites, nullptr);
  ShaderPropertySheet sheet(kMemShader, *sprites->GetLoadedShader()->defaultProperties);
  sheet.SetTextureId(Id("_MainTex"), MakeQuadrantTexture().m_ID, kTexDim2D);
  ClearScreen();
  ASSERT_TRUE(DrawQuad(*sprites, &sheet, ColorRGBAf(1.0f, 1.0f, 0.5f, 1.0f)));
  EXPECT_TRUE(MatchesGolden("sprites_default", ReadScreen(), 64, 64));

  // The variant with the external alpha takes its alpha from the second texture's red.
  const TextureID alpha = device->AllocateTextureId();
  const uint8_t half[4] = {128, 128, 128, 128};
  device->UploadTexture2D(alpha, kTexDim2D, half, 4, 1, 1, 4, 1, 0, 0, 0);
  textures.push_back(alpha);
  sheet.SetTextureId(Id("_AlphaTex"), alpha.m_ID, kTexDim2D);
  sheet.SetFloat(Id("_EnableExternalAlpha"), false, 1.0f);
  GetSharedPassContext()->keywords.Enable(ShaderKeywords::GetOrCreate("ETC1_EXTERNAL_ALPHA"));
  ClearScreen();
  ASSERT_TRUE(DrawQuad(*sprites, &sheet, ColorRGBAf(1, 1, 1, 1)));
  EXPECT_TRUE(MatchesGolden("sprites_external_alpha", ReadScreen(), 64, 64));
}

TEST_F(BuiltinShadersGLESTest, GuiTextureDoublesTheVertexColourAndBlendsByAlpha) {
  Shader* gui = Make("Internal-GUITexture.shader");
  ASSERT_NE(gui, nullptr);
  ShaderPropertySheet sheet(kMemShader, *gui->GetLoadedShader()->defaultProperties);
  sheet.SetTextureId(Id("_MainTex"), MakeQuadrantTexture().m_ID, kTexDim2D);
  ClearScreen();
  ASSERT_TRUE(DrawQuad(*gui, &sheet, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(MatchesGolden("gui_texture", ReadScreen(), 64, 64));
}

TEST_F(BuiltinShadersGLESTest, ClearShaderClearsOnlyThePartialViewportThroughTheClearsInterface) {
  s_ClearAsset = Make("Internal-Clear.shader");
  ASSERT_NE(s_ClearAsset, nullptr);
  EXPECT_EQ(clearShader.GetActivePassCount(), 8);
  SetClearShader(&clearShader);
  ClearScreen();
  device->SetViewport(RectInt{16, 8, 32, 24});
  ClearTargetWithQuad(7, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), nullptr);
  // Pass 2 writes depth only: the colour stays.
  ClearTargetWithQuad(2, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), nullptr);
  device->SetViewport(RectInt{0, 0, 64, 64});
  EXPECT_TRUE(MatchesGolden("clear_shader", ReadScreen(), 64, 64));
}

TEST_F(BuiltinShadersGLESTest, WarmUpDrawsEveryVariantOnceInsideOrAroundAFrame) {
  Shader* error = Make("Internal-ErrorShader.shader");
  ASSERT_NE(error, nullptr);
  ShaderVariantCollection& collection = MakeCollection();
  collection.shaders[error->GetInstanceID()].push_back({ShaderKeywordSet(), 0});
  const int32_t before = DrawCalls();
  collection.WarmUp();
  EXPECT_EQ(DrawCalls(), before + 1);
  EXPECT_TRUE(device->IsInsideFrame()) << "a running frame is neither begun nor ended";
  collection.WarmUp();
  EXPECT_EQ(DrawCalls(), before + 1) << "a collection warms up once";

  // Outside a frame the warm-up brings its own.
  device->EndFrame();
  ShaderVariantCollection& second = MakeCollection();
  second.shaders[error->GetInstanceID()].push_back({ShaderKeywordSet(), 0});
  second.WarmUp();
  EXPECT_TRUE(second.warmedUp);
  EXPECT_FALSE(device->IsInsideFrame());
  device->BeginFrame();
}

// A collection read back from its stored bytes warms up like the one written, and the engine's
// material services (what the graphics settings call for their preloaded collections) warm a
// collection asset up once.
TEST_F(BuiltinShadersGLESTest, AStoredCollectionWarmsUpThroughTheMaterialServices) {
  Shader* error = Make("Internal-ErrorShader.shader");
  ASSERT_NE(error, nullptr);
  ShaderVariantCollection& written = MakeCollection();
  written.shaders[error->GetInstanceID()].push_back({ShaderKeywordSet(), 0});
  SerializedByteBuffer bytes;
  ASSERT_TRUE(WriteObjectToBuffer(written, bytes, 0));
  ShaderVariantCollection& read = MakeCollection();
  ASSERT_TRUE(ReadObjectFromBuffer(read, bytes, 0));
  ASSERT_EQ(read.shaders.size(), 1u);

  InstallEngineMaterialServices();
  const int32_t before = DrawCalls();
  GetMaterialServices()->WarmUpShaderVariantCollection(read);
  EXPECT_EQ(DrawCalls(), before + 1);
  EXPECT_TRUE(read.warmedUp);
  GetMaterialServices()->WarmUpShaderVariantCollection(read);
  GetMaterialServices()->WarmUpShaderVariantCollection(*error);  // not a collection: nothing
  EXPECT_EQ(DrawCalls(), before + 1);
  UninstallEngineMaterialServices();
}

// A vertex section that compiles only without BROKEN defined.
const char* const kBreakableGlsl =
    "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nvoid main() {\n#ifdef BROKEN\n"
    "  gl_Position = undeclared;\n#else\n  gl_Position = _glesVertex;\n#endif\n}\n#endif\n"
    "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

TEST_F(BuiltinShadersGLESTest, AVariantThatFailsWhenFirstDrawnGivesWayToTheNextBest) {
  // The BROKEN variant is first built when drawn; the plain one stands in and nothing is queued.
  LogCapture log;
  Shader* shader = MakeFromGlsl(kBreakableGlsl, {{}, {"BROKEN"}});
  ASSERT_TRUE(shader->IsSupported()) << log.Text();
  ShaderVariant broken{ShaderKeywordSet(), 0};
  broken.keywords.Enable(ShaderKeywords::GetOrCreate("BROKEN"));
  ShaderVariantCollection& collection = MakeCollection();
  collection.shaders[shader->GetInstanceID()].push_back(broken);
  const int32_t before = DrawCalls();
  collection.WarmUp();
  EXPECT_EQ(DrawCalls(), before + 1);
  EXPECT_NE(log.Text().find("undeclared"), std::string::npos);
  EXPECT_TRUE(Shader::GetPendingRevalidations().empty());
  EXPECT_TRUE(Shader::GetPendingSwitchesToDefault().empty());
}

TEST_F(BuiltinShadersGLESTest, TenFailedRoundsQueueTheShaderAndAWarmUpWithoutAVertexProgramDrawsNothing) {
  // Ten variants, each of one requested keyword and each broken, outrank the plain one: ten
  // rounds fail, the error shader would stand in (none is loaded here, so the pass has no
  // vertex program) and the shader is queued for re-validation, which it survives.
  LogCapture log;
  std::vector<std::vector<std::string>> variants{{}};
  ShaderVariant requested{ShaderKeywordSet(), 0};
  for (int i = 0; i < 10; ++i) {
    const std::string keyword = "BREAK" + std::to_string(i);
    variants.push_back({keyword, "BROKEN"});
    requested.keywords.Enable(ShaderKeywords::GetOrCreate(keyword.c_str()));
  }
  requested.keywords.Enable(ShaderKeywords::GetOrCreate("BROKEN"));
  Shader* shader = MakeFromGlsl(kBreakableGlsl, variants);
  ASSERT_TRUE(shader->IsSupported()) << log.Text();
  ShaderVariantCollection& collection = MakeCollection();
  collection.shaders[shader->GetInstanceID()].push_back(requested);
  const int32_t before = DrawCalls();
  collection.WarmUp();
  EXPECT_EQ(DrawCalls(), before) << "a pass without a vertex program is not drawn";
  EXPECT_EQ(Shader::GetPendingRevalidations(), (std::vector<int32_t>{shader->GetInstanceID()}));
  Shader::ProcessPendingShaderChanges();
  EXPECT_TRUE(Shader::GetPendingRevalidations().empty());
  EXPECT_TRUE(shader->IsSupported()) << "the plain variant still validates";
}

// The goldens above hold what their scenes' numbers give (worked out apart from the device):
// a dark blue (0, 0, 0.25) screen of 64 x 64 whose middle half, [0.25, 0.75] in unit-square
// coordinates, is drawn with the 2 x 2 texture red, green / blue, premultiplied half white.
reference::Frame BuiltinShaderScene(reference::Blend blend, const uint8_t* texels, const reference::Color& tint) {
  using namespace reference;
  Frame frame(OrthoView{64, 64, 0.5f, 0.5f, 0.5f}, Bytes(0, 0, 64));
  frame.SetBlend(blend);
  frame.DrawSprite({0.25f, 0.25f, 0.75f, 0.75f}, texels, 2, 2, tint, false);
  return frame;
}

TEST(BuiltinShaderGoldens, EveryGoldenHoldsWhatItsSceneGives) {
  using namespace reference;
  const uint8_t quadrants[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
  // The external alpha: the second texture's red (128) in place of every texel's alpha.
  const uint8_t external[16] = {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 128, 128, 128, 128};
  const uint8_t magenta[16] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
  Frame clear(OrthoView{64, 64, 0.5f, 0.5f, 0.5f}, Bytes(0, 0, 64));
  clear.SetBlend(Blend::kReplace);
  clear.DrawFlatQuad({16 / 64.0f, 8 / 64.0f, 48 / 64.0f, 32 / 64.0f}, Bytes(0, 255, 0));  // the viewport cleared green
  const struct {
    const char* name;
    Frame frame;
  } cases[] = {
      // Sprites: texel times tint (1, 1, 0.5), colour times alpha again, one / one minus alpha.
      {"sprites_default", BuiltinShaderScene(Blend::kPremultiplied, quadrants, Color{1, 1, 0.5f, 1})},
      {"sprites_external_alpha", BuiltinShaderScene(Blend::kPremultiplied, external, Color{1, 1, 1, 1})},
      // GUI texture: twice texel times the vertex colour 0.5, blended by source alpha.
      {"gui_texture", BuiltinShaderScene(Blend::kAlpha, quadrants, Color{1, 1, 1, 1})},
      {"error_shader", BuiltinShaderScene(Blend::kReplace, magenta, Color{1, 1, 1, 1})},
      {"clear_shader", clear},
  };
  for (const auto& c : cases) EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath(c.name), c.frame, 2, 3000)) << c.name;
}

}  // namespace
