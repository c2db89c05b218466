// Compressed uploads the context lacks: decoded on the CPU into RGBA bytes that match what
// Mesa's own decoder makes of the same blocks, texel for texel (ETC from random blocks, ASTC
// from blocks the codec's encoder makes).

#include <gtest/gtest.h>

#include <astcenc.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Compares the CPU decoding of compressed textures with the driver's decoding of the same blocks.
// Each format is uploaded twice: with its support flag on, so that the driver gets the blocks, and
// with the flag off, so that the device decodes them and logs a warning. ReadLevel then fetches
// both textures as RGBA bytes, which must be equal. The flag sits in the device's live
// capabilities, so it has to be switched off just around the upload to be decoded and then set
// back.
class TextureDecompressionGLESTest : public GfxDeviceGLESFixture {
 protected:
  // Desktop GL is needed because glGetTexImage, which returns a compressed level decoded, does not
  // exist in OpenGL ES.
  int32_t Renderer() const override { return kRendererOpenGLCore; }

  /// Level 0 of the texture as RGBA bytes, decoded by GL when it is compressed.
  std::vector<uint8_t> ReadLevel(TextureID texture, int width, int height) {
    using GetTexImageFn = void(GL_APIENTRY*)(GLenum, GLint, GLenum, GLenum, void*);
    // Static, so the entry point is looked up on the first call and kept for later ones.
    static const auto getTexImage = reinterpret_cast<GetTexImageFn>(EGLGetCoreProcAddress("glGetTexImage"));
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
    // Bound through the api and not with a raw GL call, so that its cache of bound textures stays
    // true.
    device->GetApi().BindTextureOnUnit(0, GetTextureGLName(texture), kTexDim2D);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
};

TEST_F(TextureDecompressionGLESTest, DecodedETCLevelsMatchTheDriversDecoding) {
  constexpr int kWidth = 126, kHeight = 30;  // 32 x 8 blocks, the last column and row partly outside
  struct Case {
    int32_t format;
    size_t blockBytes;
    const char* family;
  };
  // Each entry holds the format, the bytes of one 4 x 4 block and the family name expected in the
  // warning.
  const Case cases[] = {{34, 8, "ETC"}, {45, 8, "ETC2"}, {46, 8, "ETC2"}, {47, 16, "ETC2"}};
  // A fixed seed gives the same blocks on every run, so a mismatch can be reproduced.
  std::mt19937 random(15146);
  GpuCapabilities& caps = device->GetApi().Caps();
  for (const Case& c : cases) {
    // Random blocks reach every mode: individual, differential, T, H and planar.
    std::vector<uint8_t> blocks(32 * 8 * c.blockBytes);
    for (uint8_t& b : blocks) b = uint8_t(random());
    // Without driver support the first upload would be decoded on the CPU too, and the test would
    // compare that decoder with itself.
    ASSERT_TRUE(caps.textureFormatSupport[c.format]) << c.format;
    const TextureID native = device->AllocateTextureId(), decoded = device->AllocateTextureId();
    device->UploadTexture2D(native, kTexDim2D, blocks.data(), int32_t(blocks.size()), kWidth, kHeight, c.format, 1, 0,
                            0, 0);
    caps.textureFormatSupport[c.format] = 0;
    // Created after the native upload, so the text it holds comes from the decoded one.
    LogCapture capture;
    device->UploadTexture2D(decoded, kTexDim2D, blocks.data(), int32_t(blocks.size()), kWidth, kHeight, c.format, 1, 0,
                            0, 0);
    // Back on before the checks, because the native region upload below needs the flag.
    caps.textureFormatSupport[c.format] = 1;
    EXPECT_NE(capture.Text().find(std::string("WARNING: ") + c.family +
                                  " texture format is not supported, decompressing texture"),
              std::string::npos)
        << capture.Text();
    // A region of two new blocks at (8, 4), decoded the same way.
    const std::vector<uint8_t> region(blocks.end() - 2 * c.blockBytes, blocks.end());
    device->UploadTextureRegion2D(native, region.data(), int32_t(region.size()), 0, 8, 4, 8, 4, c.format, 0);
    // The decoded texture stores RGBA texels, so its region has to be decoded as well; raw blocks
    // would not fit its storage.
    caps.textureFormatSupport[c.format] = 0;
    device->UploadTextureRegion2D(decoded, region.data(), int32_t(region.size()), 0, 8, 4, 8, 4, c.format, 0);
    caps.textureFormatSupport[c.format] = 1;
    const std::vector<uint8_t> expected = ReadLevel(native, kWidth, kHeight),
                               actual = ReadLevel(decoded, kWidth, kHeight);
    // The total size stands for no mismatch, and taking the minimum then keeps the lowest
    // differing byte.
    size_t mismatches = 0, first = expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i] != actual[i]) ++mismatches, first = std::min(first, i);
    // Turns the byte index into a position. Byte 4110 is texel 1027, which is 8 rows of 126 and 19
    // more: texel (19, 8), channel 2.
    EXPECT_EQ(mismatches, 0u) << "format " << c.format << ", first at texel (" << first / 4 % kWidth << ", "
                              << first / 4 / kWidth << ") channel " << first % 4;
    EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR)) << c.format;
    device->DeleteTexture(native);
    device->DeleteTexture(decoded);
  }
}

TEST_F(TextureDecompressionGLESTest, DecodedASTCLevelsMatchTheDriversDecoding) {
  constexpr int kWidth = 30, kHeight = 21;  // no block size divides both
  std::mt19937 random(2417);
  std::vector<uint8_t> image(size_t(kWidth) * kHeight * 4);
  // A gradient of 8 per column plus noise from 0 to 31. Only the last column can pass 255 (29 * 8
  // + 31 = 263) and wrap, which does no harm, as the image is just input for the encoder.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t((i / 4 % kWidth) * 8 + (random() & 31));
  GpuCapabilities& caps = device->GetApi().Caps();
  const int32_t formats[] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
  for (int32_t format : formats) {
    // Leaves the whole test, not just this format.
    if (!caps.textureFormatSupport[format]) GTEST_SKIP() << "the context has no ASTC";
    const unsigned edge = unsigned(GetASTCBlockEdge(format));
    // Blocks made by the codec's encoder from a noisy gradient, so that real modes occur.
    astcenc_config config;
    // The fastest preset is enough: two decodings of the same blocks are compared, never the
    // blocks with the image.
    ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    // Allocated for one thread, which is why the compression below runs as thread index 0.
    ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    void* slices[1] = {image.data()};
    astcenc_image source{kWidth, kHeight, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // Partly covered blocks count in full. With an edge of 8, 30 x 21 texels take 4 x 3 blocks of
    // 16 bytes, 192 bytes in all.
    std::vector<uint8_t> blocks(ImageLevelByteSize(kWidth, kHeight, format));
    ASSERT_EQ(astcenc_compress_image(context, &source, &identity, blocks.data(), blocks.size(), 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);

    const TextureID native = device->AllocateTextureId(), decoded = device->AllocateTextureId();
    device->UploadTexture2D(native, kTexDim2D, blocks.data(), int32_t(blocks.size()), kWidth, kHeight, format, 1, 0, 0,
                            0);
    // Off for the second upload only, as in the ETC test.
    caps.textureFormatSupport[format] = 0;
    LogCapture capture;
    device->UploadTexture2D(decoded, kTexDim2D, blocks.data(), int32_t(blocks.size()), kWidth, kHeight, format, 1, 0, 0,
                            0);
    caps.textureFormatSupport[format] = 1;
    EXPECT_NE(capture.Text().find("WARNING: ASTC texture format is not supported, decompressing texture"),
              std::string::npos);
    const std::vector<uint8_t> expected = ReadLevel(native, kWidth, kHeight),
                               actual = ReadLevel(decoded, kWidth, kHeight);
    size_t mismatches = 0, first = expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
      if (expected[i] != actual[i]) ++mismatches, first = std::min(first, i);
    EXPECT_EQ(mismatches, 0u) << "format " << format << ", first at texel (" << first / 4 % kWidth << ", "
                              << first / 4 / kWidth << ") channel " << first % 4 << ": "
                              << (first < expected.size() ? int(expected[first]) : -1) << " vs "
                              << (first < actual.size() ? int(actual[first]) : -1);
    EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR)) << format;
    // Both textures go before the next format, so the twelve rounds do not pile them up.
    device->DeleteTexture(native);
    device->DeleteTexture(decoded);
  }
}

}  // namespace
