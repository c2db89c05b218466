// GLSL compilation, linking and the built-in blit program on Mesa's GLSL ES 1.00, 3.00 and
// desktop compilers; the blit's scenes are compared exactly with golden images.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"

namespace {

// Compiles and links GLSL through the `api` wrapper of a real context, then draws with the blit
// program into the 64x64 target and reads it back. The fixture holds one blit program and the ids
// of its textures, and frees both while the context still exists. QuadrantTexture also stores its
// texels in `quadrants`, so a blit can be compared with its own source as well as with a golden
// image. The ES 2 and desktop fixtures change only the context that is asked for, and their blits
// must match the same golden image.
class GlslTest : public GLESTargetTest {
 protected:
  void TearDown() override {
    if (Ready()) {
      ReleaseBlitProgram(api, blit);
      for (TextureID id : textures) services->DeleteTexture(id);
    }
    GLESTargetTest::TearDown();
  }

  /// A 64x64 texture of four flat quadrants (bottom-left red, bottom-right green, top-left
  /// blue, top-right white at half alpha), sampled with point filtering.
  TextureID QuadrantTexture() {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // Rows are stored without padding, bottom row first: texel (33, 1) starts at byte (1 * 64
        // + 33) * 4 = 388.
        uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
        const bool right = x >= 32, top = y >= 32;
        // The top-right quadrant meets the second condition of all three colour channels and so
        // becomes white. Texel (40, 10) is right but not top: only green gets 255, and alpha stays
        // 255.
        p[0] = (!right && !top) || (right && top) ? 255 : 0;
        p[1] = (right && !top) || (right && top) ? 255 : 0;
        p[2] = (!right && top) || (right && top) ? 255 : 0;
        p[3] = right && top ? 128 : 255;
      }
    quadrants = pixels;
    TextureID id = services->AllocateTextureId();
    TextureGLES* record = EnsureTextureGLES(id);
    record->name = CreateTexture(api, kTexDim2D, 3, 1, 64, 64, 1);
    UploadTextureImage(api, record->name, kTexDim2D, -1, 3, 0, 64, 64, 1, pixels.data());
    // Sampler state is applied to the texture bound on the unit, so the new texture is bound first
    // and unbound again afterwards. Nearest filtering keeps the borders between quadrants free of
    // mixed colours, which the exact comparisons rely on.
    api.BindTextureOnUnit(0, record->name, kTexDim2D);
    ApplyTextureSamplerState(api, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 0, false, -1, 0.0f, -1);
    api.BindTextureOnUnit(0, 0, kTexDim2D);
    textures.push_back(id);
    return id;
  }
  BlitProgramGLES blit;
  std::vector<TextureID> textures;
  std::vector<uint8_t> quadrants;  // the texels of QuadrantTexture, bottom row first
};

TEST_F(GlslTest, CompileFailuresPrintLogSourceAndStageThenDeleteTheShader) {
  LogCapture capture;
  GLuint shader = api.CompileShader(
      kGLStageFragment, "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = oops; }\n");
  // A source with errors still yields a shader name. The failure shows only in
  // CheckShaderCompiled, which prints the log, deletes the shader and overwrites the variable
  // passed in.
  ASSERT_NE(shader, 0u);
  EXPECT_FALSE(api.CheckShaderCompiled(shader));
  EXPECT_EQ(shader, kGLNameDeleted);
  const std::string text = capture.Text();
  const size_t header = text.find("-------- Shader compilation failed\n");
  const size_t source = text.find("void main() { c = oops; }\n");
  const size_t footer = text.find("-------- failed compiling:\nfragment evaluation shader\n");
  ASSERT_NE(header, std::string::npos) << text;
  EXPECT_NE(text.find("oops", header), std::string::npos);
  ASSERT_NE(source, std::string::npos);
  ASSERT_NE(footer, std::string::npos);
  EXPECT_LT(header, source);
  EXPECT_LT(source, footer);

  GLuint good = api.CompileShader(kGLStageVertex, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  EXPECT_TRUE(api.CheckShaderCompiled(good));
  api.DeleteShader(good);
  EXPECT_EQ(good, kGLNameDeleted);
  api.DeleteShader(good);  // a deleted name is ignored
}

TEST_F(GlslTest, LinkFailuresAreLoggedAndTheProgramDeleted) {
  GLuint vertex = api.CompileShader(kGLStageVertex, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  // The fragment shader reads the input `never`, which the vertex shader does not write. Each
  // stage compiles on its own, so the error can only appear at link time.
  GLuint fragment = api.CompileShader(kGLStageFragment,
                                      "#version 300 es\nprecision mediump float;\nin vec2 never;\nout vec4 c;\n"
                                      "void main() { c = vec4(never, 0.0, 1.0); }\n");
  ASSERT_TRUE(api.CheckShaderCompiled(vertex));
  ASSERT_TRUE(api.CheckShaderCompiled(fragment));
  GLuint program = api.CreateProgram(vertex, 0, 0, 0, fragment);
  api.LinkProgram(program);
  // Capturing starts after LinkProgram, so the text found below was written by CheckProgramLinked.
  LogCapture capture;
  EXPECT_FALSE(api.CheckProgramLinked(program));
  EXPECT_EQ(program, kGLNameDeleted);
  EXPECT_NE(capture.Text().find("-------- GLSL link error: "), std::string::npos) << capture.Text();
  // Deleting a program does not delete the shaders attached to it, so both are released
  // separately.
  api.DeleteShader(vertex);
  api.DeleteShader(fragment);
}

TEST_F(GlslTest, DeletingTheCurrentProgramLeavesItFirst) {
  ASSERT_TRUE(BuildBlitProgram(api, *services, blit, kBlitOpaque, false));
  // DeleteProgram overwrites the variable it is given, so a copy is passed and `blit.program`
  // keeps the old name until the end of the test.
  GLuint program = blit.program;
  api.UseProgram(program);
  api.DeleteProgram(program);
  EXPECT_EQ(program, kGLNameDeleted);
  EXPECT_EQ(api.GetCurrentProgram(), 0u);
  // GL only marks a program for deletion while it is current. Had the wrapper not left it first,
  // GL_CURRENT_PROGRAM would still return the old name, so GL is asked as well as the wrapper's
  // own record.
  GLint current = -1;
  api.gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  // The program is already gone; zero keeps TearDown from handing its old name to
  // ReleaseBlitProgram.
  blit.program = 0;
}

TEST_F(GlslTest, BlitCopiesTheTextureExactly) {
  TextureID texture = QuadrantTexture();
  ASSERT_TRUE(BuildBlitProgram(api, *services, blit, kBlitKeepAlpha, false));
  GLuint program = blit.program;
  // CheckProgramLinked overwrites its argument on failure, so it gets a copy and `program` stays
  // usable for the comparison below.
  GLuint check = program;
  EXPECT_TRUE(api.CheckProgramLinked(check));
  EXPECT_TRUE(BuildBlitProgram(api, *services, blit, kBlitOpaque, true));
  EXPECT_EQ(blit.program, program) << "the first variant stays";
  // Each quadrant has a non-zero alpha, so a pixel the blit misses stays at 0, 0, 0, 0 and cannot
  // pass for a copied one.
  ClearTarget(0, 0, 0, 0);
  BlitFull(blit, *services, *state, texture);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<uint8_t> pixels = ReadTarget();
  EXPECT_TRUE(pixels == quadrants) << "not the texture's own texels";
  EXPECT_TRUE(MatchesGolden("blit_quadrants", pixels, 64, 64));
}

TEST_F(GlslTest, BlitRegionDrawsIntoTheRectangleAndRestoresViewportAndScissor) {
  TextureID texture = QuadrantTexture();
  ASSERT_TRUE(BuildBlitProgram(api, *services, blit, kBlitOpaque, false));
  ClearTarget(0, 0, 0, 1);
  // This scissor covers x 1 to 30 and y 2 to 41, less than the 32x32 destination. The blit has to
  // draw without it to fill the whole square, then put it back.
  services->SetScissorRect(RectInt{1, 2, 30, 40});
  // The top-right quadrant (white, half alpha) into the bottom-left 32x32, opaque.
  BlitRegion(blit, *services, *state, 64, 64, texture, 32, 32, 32, 32, RectInt{0, 0, 32, 32});
  EXPECT_TRUE(services->IsScissorEnabled());
  EXPECT_EQ(services->GetScissorRect(), (RectInt{1, 2, 30, 40}));
  EXPECT_EQ(services->GetViewport(), (RectInt{0, 0, 64, 64}));
  services->DisableScissor();
  EXPECT_TRUE(MatchesGolden("blit_region", ReadTarget(), 64, 64));
}

TEST_F(GlslTest, BlitSourcesFollowTheLevel) {
  // `rfind(text, 0)` can match only at position 0, so it tests for a prefix. The ES 2 source has
  // no #version line, because GLSL ES then assumes 1.00.
  EXPECT_EQ(GetBlitVertexSource(kGLESLevelES2).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u);
  EXPECT_EQ(GetBlitVertexSource(kGLESLevelES3).rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u);
  EXPECT_EQ(GetBlitFragmentSource(kGLESLevelGL45, kBlitKeepAlpha, false).rfind("#version 150\n", 0), 0u);
  EXPECT_NE(
      GetBlitFragmentSource(kGLESLevelES3, kBlitOpaque, true).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"),
      std::string::npos);
  EXPECT_NE(GetBlitFragmentSource(kGLESLevelES3, kBlitKeepAlpha, false).find("FRAG_COLOR = c;"), std::string::npos);
}

// Every variant compiles and links on each compiler Mesa has.
void ExpectEveryBlitVariantLinks(ApiGLES& api) {
  for (int variant : {int(kBlitOpaque), int(kBlitKeepAlpha)})
    for (bool srgb : {false, true}) {
      SCOPED_TRACE(variant * 2 + srgb);
      // A new capture for each variant keeps the messages of earlier ones out of its failure text.
      LogCapture capture;
      GLuint vertex = api.CompileShader(kGLStageVertex, GetBlitVertexSource(api.GetLevel()).c_str());
      GLuint fragment =
          api.CompileShader(kGLStageFragment, GetBlitFragmentSource(api.GetLevel(), variant, srgb).c_str());
      EXPECT_TRUE(api.CheckShaderCompiled(vertex)) << capture.Text();
      EXPECT_TRUE(api.CheckShaderCompiled(fragment)) << capture.Text();
      GLuint program = api.CreateProgram(vertex, 0, 0, 0, fragment);
      api.LinkProgram(program);
      EXPECT_TRUE(api.CheckProgramLinked(program)) << capture.Text();
      api.DeleteProgram(program);
      api.DeleteShader(vertex);
      api.DeleteShader(fragment);
    }
}

TEST_F(GlslTest, EveryBlitVariantLinksOnGLSLES300) { ExpectEveryBlitVariantLinks(api); }

class GlslES2Test : public GlslTest {
 protected:
  int Level() const override { return kGLESLevelES2; }
};

TEST_F(GlslES2Test, EveryBlitVariantLinksOnGLSLES100AndBlitsTheSameImage) {
  // Makes sure the context really is ES 2; on a higher level the test would only repeat the ES 3
  // one.
  ASSERT_EQ(api.GetLevel(), kGLESLevelES2);
  ExpectEveryBlitVariantLinks(api);
  TextureID texture = QuadrantTexture();
  ASSERT_TRUE(BuildBlitProgram(api, *services, blit, kBlitKeepAlpha, false));
  ClearTarget(0, 0, 0, 0);
  BlitFull(blit, *services, *state, texture);
  EXPECT_TRUE(MatchesGolden("blit_quadrants", ReadTarget(), 64, 64));
}

class GlslDesktopTest : public GlslTest {
 protected:
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

TEST_F(GlslDesktopTest, EveryBlitVariantLinksOnDesktopGLSLAndBlitsTheSameImage) {
  ASSERT_TRUE(IsGLESLevelDesktop(api.GetLevel()));
  ExpectEveryBlitVariantLinks(api);
  TextureID texture = QuadrantTexture();
  ASSERT_TRUE(BuildBlitProgram(api, *services, blit, kBlitKeepAlpha, false));
  ClearTarget(0, 0, 0, 0);
  BlitFull(blit, *services, *state, texture);
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(MatchesGolden("blit_quadrants", ReadTarget(), 64, 64));
}

}  // namespace
