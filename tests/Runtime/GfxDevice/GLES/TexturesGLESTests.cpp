// Texture formats and textures of the OpenGL ES device: uploads and exact read-back of the
// formats Mesa has, the mip counts of block formats, sampling state, deletion across units,
// and what Mesa lacks (PVRTC storage, sparse textures) on the recording double.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestSupport.h"

namespace {

// Follows textures from creation and storage through whole and partial uploads to sampling state
// and deletion. The tests on a real context upload known bytes and compare what a framebuffer read
// returns. The tests on the recording double inspect the calls instead, and can switch on
// capabilities or fake driver answers. Formats are given as entry numbers of the api's format
// table. Names are bound through ApiGLES in both kinds, which keeps its binding cache in step with
// GL.
class TexturesRealTest : public GLESDeviceTest {
 protected:
  // Renders nothing: attaches the texture's level 0 to a framebuffer and reads it back.
  std::vector<uint8_t> ReadBack(GLuint texture, GLenum format, GLenum type, size_t pixelBytes, int width, int height) {
    GLuint framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    // Slot 1 is the read target, so this must come before the attachment below, which goes to
    // whatever framebuffer is bound there.
    api.BindFramebuffer(1, framebuffer);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The filler makes bytes that the read never wrote stand out from zeros.
    std::vector<uint8_t> pixels(size_t(width) * height * pixelBytes, 0xCD);
    EXPECT_EQ(api.gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    api.gl.glReadPixels(0, 0, width, height, format, type, pixels.data());
    // Both slots go back to framebuffer 0 before the deletion, so neither is left holding a
    // deleted name.
    api.BindFramebuffer(0, 0);
    api.BindFramebuffer(1, 0);
    api.DeleteFramebuffer(framebuffer, 0);
    return pixels;
  }
};

TEST_F(TexturesRealTest, EveryRenderableFormatUploadsAndReadsBackExactly) {
  struct Case {
    int entry;
    GLenum readFormat, readType;
    size_t pixelBytes;
    std::vector<uint8_t> texel;
  };
  // Flat 4x4 content per format, read back in the format's own layout.
  const float half[1] = {0};
  (void)half;
  // Texels are given as raw bytes, low byte first, since the comparison is bytewise. The packed
  // format is read with its own packed type, as a conversion to 8 bits per channel would lose
  // bits.
  const Case cases[] = {
      {3, GL_RGBA, GL_UNSIGNED_BYTE, 4, {10, 20, 30, 40}},
      {12, GL_RED, GL_UNSIGNED_BYTE, 1, {77}},
      {11, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, {0x12, 0x34, 0x56, 0x78}},
      {22, GL_RED, GL_FLOAT, 4, {0, 0, 0x80, 0x3F}},  // 1.0f
      {25, GL_RGBA, GL_FLOAT, 16, {0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0x40}},
      {28, GL_RGBA_INTEGER, GL_INT, 16, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {26, GL_RED_INTEGER, GL_INT, 4, {9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const GLESFormatEntry& format = api.GetFormat(c.entry);
    GLuint texture = CreateTexture(api, kTexDim2D, c.entry, 1, 4, 4, 1);
    ASSERT_NE(texture, 0u);
    std::vector<uint8_t> image;
    // Sixteen texels without padding. Even the one-byte format has rows of 4 bytes, so a row
    // alignment of 4 adds nothing.
    for (int i = 0; i < 16; ++i) image.insert(image.end(), c.texel.begin(), c.texel.end());
    // The -1 means that no cube face is meant.
    UploadTextureImage(api, texture, kTexDim2D, -1, c.entry, 0, 4, 4, 1, image.data());
    // Checked before the read-back, so that an error of the upload is not mistaken for one of the
    // read.
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << format.internalFormat;
    // The integer formats read back as 32-bit values of their own kind on ES.
    std::vector<uint8_t> pixels = ReadBack(texture, c.readFormat, c.readType, c.pixelBytes, 4, 4);
    EXPECT_EQ(pixels, image);
    DeleteTexture(api, texture);
    EXPECT_EQ(texture, kGLNameDeleted);
  }
}

TEST_F(TexturesRealTest, RegionUploadsAndCubeFacesLandWhereAsked) {
  GLuint texture = CreateTexture(api, kTexDim2D, 3, 1, 8, 8, 1);
  // The whole level is filled first, so that texels outside the region have a known value.
  std::vector<uint8_t> black(8 * 8 * 4, 0);
  UploadTextureImage(api, texture, kTexDim2D, -1, 3, 0, 8, 8, 1, black.data());
  std::vector<uint8_t> red(2 * 3 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  // Offset (5, 4, 0) and size 2 x 3 x 1, so the region covers x 5 to 6 and y 4 to 6. The position
  // is off any multiple of four, which an uncompressed format allows.
  UploadTextureRegion(api, texture, kTexDim2D, 3, 0, 5, 4, 0, 2, 3, 1, red.data());
  std::vector<uint8_t> pixels = ReadBack(texture, GL_RGBA, GL_UNSIGNED_BYTE, 4, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 5 && x < 7 && y >= 4 && y < 7;
      EXPECT_EQ(pixels[(y * 8 + x) * 4], inside ? 255 : 0) << x << "," << y;
    }
  DeleteTexture(api, texture);

  GLuint cube = CreateTexture(api, kTexDimCube, 3, 1, 4, 4, 1);
  std::vector<uint8_t> green(4 * 4 * 4, 0);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 200;
  // Here the face is 3, and the upload must land on the target GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3.
  UploadTextureImage(api, cube, kTexDimCube, 3, 3, 0, 4, 4, 1, green.data());
  EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  GLuint framebuffer = api.GenFramebuffer();
  api.BindFramebuffer(1, framebuffer);
  // ReadBack attaches a GL_TEXTURE_2D target and cannot reach a cube face, so the framebuffer is
  // set up by hand.
  api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, cube, 0);
  std::vector<uint8_t> face = ReadRGBA8(api, 0, 0, 4, 4);
  EXPECT_EQ(face, green);
  api.BindFramebuffer(1, 0);
  api.DeleteFramebuffer(framebuffer, 0);
  DeleteTexture(api, cube);
}

TEST_F(TexturesRealTest, Alpha8UsesRedWithAnAlphaSwizzleOnES3) {
  const GLESFormatEntry& alpha = api.GetFormat(13);
  EXPECT_EQ(alpha.internalFormat, uint32_t(GL_R8));
  EXPECT_EQ(alpha.swizzle, 7u);
  GLuint texture = CreateTexture(api, kTexDim2D, 13, 1, 2, 2, 1);
  // The swizzle is set on the texture bound to the target, so the binding has to come first.
  api.BindTextureOnUnit(0, texture, kTexDim2D);
  ApplyTextureSwizzle(api, kTexDim2D, alpha.swizzle);
  GLint sources[4] = {};
  // The four swizzle parameters have consecutive values, R to A, so the index can be added. Alpha
  // must read the red channel, the only one GL_R8 stores, and red must read zero.
  for (int i = 0; i < 4; ++i) api.gl.glGetTexParameteriv(GL_TEXTURE_2D, GLenum(GL_TEXTURE_SWIZZLE_R + i), &sources[i]);
  EXPECT_EQ(sources[0], GL_ZERO);
  EXPECT_EQ(sources[3], GL_RED);
  api.BindTextureOnUnit(0, 0, kTexDim2D);
  DeleteTexture(api, texture);
}

TEST(TexturesGLES, MipCountsDropLevelsBelowTheSmallestBlock) {
  RecordedApi r;
  r.gles.hasTextureStorage = false;
  r.LoadAndReset(kGLESLevelES3);
  struct Case {
    int entry, mips, size, allocated;
  };
  // Levels halve until one would be smaller than the format's minimum. For entry 51 that is 4
  // texels: 1024 >> 8 = 4, so levels 0 to 8 remain, 9 of 11. Entry 39 stops at 16 (64, 32, 16) and
  // entry 41 at 8, one level later. Entry 33 keeps all 11 levels although it has blocks too.
  for (Case c : {Case{33, 11, 1024, 11}, Case{51, 11, 1024, 9}, Case{39, 7, 64, 3}, Case{41, 7, 64, 4},
                 Case{3, 1, 64, 1}, Case{51, 2, 4, 1}}) {
    SCOPED_TRACE(c.entry);
    GLuint name = 0;
    r.api.gl.glGenTextures(1, &name);
    EXPECT_EQ(AllocateTextureStorage(r.api, name, kTexDim2D, c.entry, c.mips, c.size, c.size, 1), c.allocated);
  }
}

TEST(TexturesGLES, LevelSizesFollowTheBlocksOfTheirFormat) {
  RecordedApi r;
  r.LoadAndReset(kGLESLevelES3);
  struct Case {
    int entry, width, height;
    uint32_t bytes;
  };
  // The PVRTC sizes follow from bits per texel. 32 x 16 texels at 2 bits are 1024 bits, 128 bytes;
  // 8 x 8 is raised to 16 x 8, which gives 256 bits, 32 bytes. GL rejects a compressed upload
  // whose size does not match its level.
  const Case cases[] = {
      {3, 5, 3, 60},      // RGBA8
      {33, 5, 3, 16},     // DXT1: 2 x 1 blocks of 8 bytes
      {49, 8, 8, 32},     // ETC1: 2 x 2 blocks of 8 bytes
      {55, 4, 4, 16},     // ETC2 RGBA8
      {41, 16, 16, 128},  // PVRTC 4 bpp
      {41, 4, 4, 32},     // PVRTC 4 bpp: at least 8 x 8 texels
      {39, 32, 16, 128},  // PVRTC 2 bpp
      {39, 8, 8, 32},     // PVRTC 2 bpp: at least 16 x 8 texels
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetLevelByteSize(c.entry, r.api.GetFormat(c.entry), c.width, c.height, 1), c.bytes) << c.entry;
}

TEST(TexturesGLES, CompressedAndLevelOneTexturesAllocateWithoutStorage) {
  RecordedApi r;
  r.gles.hasTextureStorage = false;
  r.LoadAndReset(kGLESLevelES2);
  GLuint pvrtc = CreateTexture(r.api, kTexDim2D, 45, 7, 64, 64, 1);
  EXPECT_NE(pvrtc, 0u);
  // Seven levels are asked for, but a single allocation call is made.
  ASSERT_EQ(r.gl.Count("glCompressedTexImage2D"), 1u);
  EXPECT_EQ(r.gl.Last("glCompressedTexImage2D")->Arg(2), GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
  EXPECT_EQ(r.gl.Count("glGenerateMipmap"), 0u) << "compressed levels cannot be generated";
  // On level 1 an RGBA32 texture takes the external format as its internal one.
  r.gl.Clear();
  CreateTexture(r.api, kTexDim2D, 3, 1, 8, 8, 1);
  ASSERT_EQ(r.gl.Count("glTexImage2D"), 1u);
  // OpenGL ES 2 requires the internal format of glTexImage2D to equal the external one, so a sized
  // format would be an error.
  EXPECT_EQ(r.gl.Last("glTexImage2D")->Arg(2), GL_RGBA);
  // A cube allocates each face; the binding of the unit is restored.
  r.gl.Clear();
  r.api.BindTextureOnUnit(0, 77, kTexDim2D);
  CreateTexture(r.api, kTexDimCube, 3, 1, 8, 8, 1);
  EXPECT_EQ(r.gl.Count("glTexImage2D"), 6u);
  // Creating the cube binds it for its allocation. Texture 77 has to be back afterwards, or the
  // caller's next draw would sample the wrong texture.
  EXPECT_EQ(r.api.GetBoundTexture(0), 77u);
}

TEST(TexturesGLES, ImmutableStorageIsNotReallocated) {
  RecordedApi r;
  r.LoadAndReset(kGLESLevelES3);
  // The double now reports the texture as immutable. GL refuses a second glTexStorage2D on such a
  // texture, so the call is left out, yet the level count of 4 is still returned.
  r.gl.texParameterAnswers[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
  GLuint name = 5;
  EXPECT_EQ(AllocateTextureStorage(r.api, name, kTexDim2D, 3, 4, 16, 16, 1), 4);
  EXPECT_EQ(r.gl.Count("glTexStorage2D"), 0u);
  r.gl.texParameterAnswers[GL_TEXTURE_IMMUTABLE_FORMAT] = 0;
  AllocateTextureStorage(r.api, name, kTexDim2D, 3, 4, 16, 16, 1);
  EXPECT_EQ(r.gl.Count("glTexStorage2D"), 1u);
}

TEST(TexturesGLES, DeletingATextureUnbindsItEverywhereAndKeepsTheActiveUnit) {
  RecordedApi r;
  r.LoadAndReset();
  r.api.BindTextureOnUnit(0, 9, kTexDim2D);
  r.api.BindTextureOnUnit(3, 9, kTexDimCube);
  // The last bind leaves unit 5 active. Deleting texture 9 has to clear units 0 and 3, of
  // different dimensions, and then come back to 5.
  r.api.BindTextureOnUnit(5, 10, kTexDim2D);
  GLuint name = 9;
  DeleteTexture(r.api, name);
  EXPECT_EQ(name, kGLNameDeleted);
  EXPECT_EQ(r.api.GetBoundTexture(0), 0u);
  EXPECT_EQ(r.api.GetBoundTexture(3), 0u);
  EXPECT_EQ(r.api.GetBoundTexture(5), 10u);
  EXPECT_EQ(r.api.GetActiveTextureUnit(), 5);
  EXPECT_EQ(r.gl.Count("glDeleteTextures"), 1u);
}

TEST(TexturesGLES, SamplingStateFollowsTheCapabilities) {
  RecordedApi r;
  r.LoadAndReset();
  r.caps.hasAnisoFilter = true;
  r.caps.maxAnisotropy = 4;
  r.caps.hasShadowSamplers = true;
  r.gles.hasSRGBDecode = true;
  // Anisotropy 16 is asked for, but the capability allows 4, so 4 is sent.
  ApplyTextureSamplerState(r.api, kTexDim2D, kTexFilterTrilinear, kTexWrapClamp, 16, true, 0, 0.0f, 1);
  // Searches the log from the newest call back, so it finds the last value sent for a parameter,
  // or -1 if none was. Float calls keep their value in real[2], the third argument.
  auto value = [&](GLenum pname) -> int64_t {
    for (auto it = r.gl.calls.rbegin(); it != r.gl.calls.rend(); ++it)
      if ((it->name == "glTexParameteri" || it->name == "glTexParameterf") && it->Arg(1) == pname)
        return it->name == "glTexParameterf" ? int64_t(it->real[2]) : it->Arg(2);
    return -1;
  };
  EXPECT_EQ(value(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(value(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(value(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(value(GL_TEXTURE_MAX_ANISOTROPY_EXT), 4);
  EXPECT_EQ(value(GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
  EXPECT_EQ(value(GL_TEXTURE_SRGB_DECODE_EXT), GL_SKIP_DECODE_EXT);
  EXPECT_EQ(value(GL_TEXTURE_LOD_BIAS), -1) << "no bias off desktop";
}

TEST(TexturesGLES, SparseTexturesNeedWholeTilesAndCommitTheirMipTail) {
  RecordedApi r;
  // Set before loading, because the extensions are read at that point.
  r.gl.extensions = {"GL_ARB_sparse_texture"};
  r.LoadAndReset();
  // Argument 4 of glGetInternalformativ is the output pointer, which the double records as an
  // integer. Every query is answered with 128, so tile width and height come out equal.
  r.gl.handlers["glGetInternalformativ"] = [](const GLCall& c) -> int64_t {
    *reinterpret_cast<GLint*>(static_cast<intptr_t>(c.Arg(4))) = 128;
    return 0;
  };
  r.gl.texParameterAnswers[GL_NUM_SPARSE_LEVELS_ARB] = 3;
  int tileWidth = 0, tileHeight = 0, levels = 0;
  {
    LogCapture capture;
    // One bad side is enough to refuse: 1024 is 8 tiles of 128, but 1000 is 7 tiles and 104 texels
    // over.
    EXPECT_FALSE(CreateSparseTexture(r.api, 5, kTexDim2D, 3, 5, 1000, 1024, &tileWidth, &tileHeight, &levels));
    EXPECT_NE(capture.Text().find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                  "format is 128x128; trying to create texture of size 1000x1024"),
              std::string::npos);
  }
  ASSERT_TRUE(CreateSparseTexture(r.api, 5, kTexDim2D, 3, 5, 1024, 1024, &tileWidth, &tileHeight, &levels));
  EXPECT_EQ(tileWidth, 128);
  EXPECT_EQ(levels, 3);
  // Levels 0 to 2 (1024, 512 and 256 texels) are sparse and stay uncommitted here. Levels 3 and 4
  // form the mip tail, which GL commits as a whole, so one call on its first level is enough.
  ASSERT_EQ(r.gl.Count("glTexPageCommitmentARB"), 1u);
  const GLCall* commit = r.gl.Last("glTexPageCommitmentARB");
  EXPECT_EQ(commit->Arg(1), 3);    // the first level of the tail
  EXPECT_EQ(commit->Arg(5), 128);  // 1024 >> 3
  EXPECT_EQ(commit->Arg(8), GL_TRUE);
}

}  // namespace
