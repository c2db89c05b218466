// Texture2D pixel access: the readable check and its messages, mip-level and image checks,
// whole-level 32-bit reads and writes (compressed levels decoded at their minimum size),
// Apply, ReadPixels clipping and flipping, and encoding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The arguments of one read as the device received them, so a test can check the rectangle after
// ReadPixels has clipped it.
struct ReadCall {
  int32_t x, y, width, height, dx, dy;
};

// Replaces reading from a render target with rows of known bytes, so a test can tell from a
// pixel's value which row of the read it came from.
class ReadBackDevice : public GfxDeviceNull {
 public:
  // Writes straight into the image with no bounds check, so the rectangle must already fit: dx +
  // width within the row and dy + height within the rows. ReadPixels has to clip before it gets
  // here.
  bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dx,
                           int32_t dy) override {
    reads.push_back({x, y, width, height, dx, dy});
    // Row r of the read gets the value r + 1 in every byte.
    for (int32_t r = 0; r < height; ++r)
      std::memset(image.GetRow(dy + r) + dx * GetBytesPerPixel(image.GetFormat()), r + 1,
                  size_t(width) * GetBytesPerPixel(image.GetFormat()));
    return true;
  }
  // Grows with each read until a test clears it, so index 0 is the latest call only after a clear.
  std::vector<ReadCall> reads;
};

class Texture2DPixelsTest : public TextureWorldTest<ReadBackDevice> {
 protected:
  // The frame opens after the base has set up the device, and TearDown closes it before the base
  // takes things down again.
  void SetUp() override {
    TextureWorldTest::SetUp();
    device.BeginFrame();
  }
  void TearDown() override {
    device.EndFrame();
    TextureWorldTest::TearDown();
  }
  // Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void. The name
  // "t" matters: the not-readable message quotes it.
  Texture2D* Make(int32_t width, int32_t height, int32_t format, bool mips = false) {
    Texture2D* texture = MakeObject<Texture2D>();
    texture->SetName("t");
    EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(kTextureCreateMipMaps) : 0u, 1, -1, 0));
    return texture;
  }
};

TEST_F(Texture2DPixelsTest, ChecksComeInOrderWithTheirMessages) {
  Texture2D* texture = Make(4, 4, kTexFormatRGBA32, true);
  std::vector<ColorRGBAf> colors(16, ColorRGBAf{1, 0, 0, 1});
  // The lambdas capture nothing, so they convert to plain function pointers; texture and colours
  // therefore come in as parameters.
  struct Case {
    const char* what;
    void (*call)(Texture2D&, std::vector<ColorRGBAf>&);
    const char* log;
  };
  // Each case uses the nearest bad index or one beyond it. Levels run from 0 to the count minus
  // one, so the count itself is the first invalid level; with a single image, image 1 is the first
  // invalid image. SetPixel takes the image first, the block calls take it last.
  const Case cases[] = {
      {"mip level at the count",
       [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.SetPixels(0, 0, 1, 1, 1, c.data(), t.CountMipmaps(), 0); },
       "Invalid mip level"},
      {"image 1", [](Texture2D& t, std::vector<ColorRGBAf>& c) { t.SetPixels(0, 0, 1, 1, 1, c.data(), 0, 1); },
       "SetPixels called on an undefined image (valid values are 0 - 0"},
      {"read of image 2",
       [](Texture2D& t, std::vector<ColorRGBAf>& c) { EXPECT_FALSE(t.GetPixels(0, 0, 1, 1, 0, c.data(), 2)); },
       "GetPixels called on an undefined image (valid values are 0 - 0"},
      {"pixel of image -1",
       [](Texture2D& t, std::vector<ColorRGBAf>&) {
         t.SetPixel(-1, 0, 0, ColorRGBAf{0, 0, 0, 0});
       },
       "SetPixel called on an undefined image (valid values are 0 - 0"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps an earlier message from satisfying a later search.
    LogCapture capture;
    c.call(*texture, colors);
    EXPECT_NE(capture.Text().find(c.log), std::string::npos) << c.what << ": " << capture.Text();
  }

  // A block of width 0 succeeds without any check, even on a texture without data.
  texture->ApplyFromScript(false, true);
  EXPECT_EQ(texture->GetSharedData(), nullptr) << "Apply with make-no-longer-readable drops the CPU copy";
  LogCapture capture;
  EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, colors.data(), 0));
  // Must be checked before the next call, which differs only in its width of 1 and does log.
  EXPECT_EQ(capture.Text(), "");
  EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, colors.data(), 0));
  EXPECT_NE(capture.Text().find("Texture 't' is not readable, the texture memory can not be accessed from scripts."),
            std::string::npos);
  // The bilinear read has no success flag to return, so without pixel data it gives opaque white.
  const ColorRGBAf white = texture->GetPixelBilinear(0, 0.5f, 0.5f);
  EXPECT_EQ(white.r, 1.0f);
  EXPECT_EQ(white.a, 1.0f);
}

TEST_F(Texture2DPixelsTest, WholeLevelsReadAndWriteAs32BitColours) {
  Texture2D* texture = Make(2, 2, kTexFormatARGB32);
  const std::vector<ColorRGBA32> four = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  LogCapture capture;
  texture->SetPixels32(0, four.data(), 3);
  EXPECT_EQ(capture.Text(), "") << "one colour too few does nothing, silently";
  std::vector<ColorRGBA32> out(4);
  ASSERT_TRUE(texture->GetPixels32(0, out.data(), 4));
  // Still 0 rather than 16, so the refused write did not store even the colours it was given.
  EXPECT_EQ(out[3].a, 0);
  texture->SetPixels32(0, four.data(), 4);
  ASSERT_TRUE(texture->GetPixels32(0, out.data(), 4));
  // Index 3 is the last pixel of the 2 x 2 level. Red 13 and alpha 16 come back in their own
  // channels although the texture stores ARGB order.
  EXPECT_EQ(out[3].r, 13);
  EXPECT_EQ(out[3].a, 16);
  // A short buffer is reported when reading, whereas a short write is silent. The search matches
  // the logged text letter for letter, spelling included.
  EXPECT_FALSE(texture->GetPixels32(0, out.data(), 3));
  EXPECT_NE(capture.Text().find("GetPixels32 failed: insufficent pixel buffer size (3), must be at least 2 x 2"),
            std::string::npos);

  // A 2 x 2 PVRTC level is read at the format's 8 x 8 minimum.
  Texture2D* pvrtc = Make(2, 2, kTexFormatPVRTC_RGBA4);
  // 8 x 8 needs 64 colours, so 63 is one too few. The 0xCD fill marks untouched entries: if only
  // the 2 x 2 texels were written, entry 63 would keep it.
  std::vector<ColorRGBA32> small(63), full(64, ColorRGBA32{0xCD, 0xCD, 0xCD, 0xCD});
  EXPECT_FALSE(pvrtc->GetPixels32(0, small.data(), 63));
  ASSERT_TRUE(pvrtc->GetPixels32(0, full.data(), 64));
  EXPECT_NE(full[63].r, 0xCD) << "all 8 x 8 written";

  Texture2D* dxt = Make(8, 8, kTexFormatDXT5, true);
  dxt->RebuildMipMaps();
  EXPECT_NE(capture.Text().find("Rebuilding mipmaps of compressed textures is not supported"), std::string::npos);
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsToTheTextureAndFlipsWhenAsked) {
  Texture2D* texture = Make(128, 4, kTexFormatARGB32);
  // Ten of the 100 columns lie left of the source's edge, so the read starts at 0 and 100 - 10 =
  // 90 columns remain.
  texture->ReadPixels(0, -10, 0, 100, 2, 0, 0, false, false);
  ASSERT_EQ(device.reads.size(), 1u);
  EXPECT_EQ(device.reads[0].x, 0);
  EXPECT_EQ(device.reads[0].width, 90);

  device.reads.clear();
  // Starting at column 60 of 128 leaves 128 - 60 = 68 columns. Three rows from row 1 exactly fill
  // rows 1 to 3 of the 4, so the height stays whole.
  texture->ReadPixels(0, 0, 0, 100, 3, 60, 1, true, false);
  ASSERT_EQ(device.reads.size(), 1u);
  EXPECT_EQ(device.reads[0].width, 68) << "clipped at the right edge";
  EXPECT_EQ(device.reads[0].height, 3);
  std::vector<ColorRGBA32> row(1);
  // The device wrote 1, 2 and 3 into rows 1, 2 and 3. Flipping within the rectangle swaps the
  // outer two, so row 1 now holds 3.
  ASSERT_TRUE(texture->GetPixelsB(60, 1, 1, 1, 0, row.data(), 0));
  EXPECT_EQ(row[0].r, 3) << "flipped: the last row read is at the bottom";

  struct Case {
    int32_t width, dx, format;
    const char* log;
  };
  // Column 128 is the first one outside the texture. RGBA32 is refused although it has the same
  // pixel size as the accepted ARGB32.
  const Case cases[] = {
      {10, 128, kTexFormatARGB32, "Trying to read pixels out of bounds"},
      {-1, 0, kTexFormatARGB32, "Negative read pixels rectangle width|height"},
      {10, 0, kTexFormatRGBA32,
       "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
  };
  for (const Case& c : cases) {
    Texture2D* target = Make(128, 4, c.format);
    device.reads.clear();
    LogCapture capture;
    target->ReadPixels(0, 0, 0, c.width, 1, c.dx, 0, false, false);
    EXPECT_NE(capture.Text().find(c.log), std::string::npos) << capture.Text();
    // An empty list shows that the refusal comes before the device is asked to read; the clear
    // above removes the reads of earlier steps.
    EXPECT_TRUE(device.reads.empty());
  }
}

TEST_F(Texture2DPixelsTest, EncodingNeedsAnUncompressedLevel) {
  Texture2D* etc = Make(8, 8, kTexFormatETC_RGB4);
  dynamic_array<uint8_t> bytes(kMemTempAlloc);
  LogCapture capture;
  EXPECT_FALSE(etc->EncodeTo(bytes, 0, 0));
  EXPECT_NE(
      capture.Text().find("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                          "formats"),
      std::string::npos);
  Texture2D* plain = Make(8, 8, kTexFormatRGB24);
  EXPECT_TRUE(plain->EncodeTo(bytes, 0, 0));
  // A PNG file starts with the byte 0x89 followed by the letters PNG, so the second byte
  // identifies the encoding chosen by 0.
  EXPECT_EQ(bytes[1], 'P');
  // Same texture as the successful call, so the failure comes from the encoding argument and not
  // from the pixel format.
  EXPECT_FALSE(plain->EncodeTo(bytes, 7, 0));
  EXPECT_NE(capture.Text().find("Failed to encode to JPG"), std::string::npos);
}

}  // namespace
