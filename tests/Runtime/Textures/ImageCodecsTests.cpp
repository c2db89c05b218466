// PNG and JPEG into textures and back: layouts and flips, grey and palette expansion, the
// placeholder (with a false answer and a log line) for unknown, damaged and oversized images,
// CRC handling, readability, and the encoders' colour types and zlib level. PNG fixtures are
// written here over zlib alone, so no libpng code makes the bytes it then reads.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Appends the value high byte first, the byte order of PNG integers.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Appends one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// also covers the four type characters, so both are gathered in one body first. Spoiling flips the
// lowest CRC bit and leaves the data itself intact.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data, bool spoilCrc = false) {
  PutU32(png, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutU32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))) ^ (spoilCrc ? 1u : 0u));
}

// Describes a picture for MakePng. Nothing ties the rows to the header fields, so whoever fills it
// in must give height rows, each packed to the bit depth and channel count of the colour type.
struct PngSpec {
  uint32_t width, height;
  uint8_t bitDepth, colorType;
  std::vector<std::vector<uint8_t>> rows;  // unfiltered scanlines, top row first
  bool spoilTextCrc = false, spoilDataCrc = false;
};

std::vector<uint8_t> MakePng(const PngSpec& spec) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32(header, spec.width);
  PutU32(header, spec.height);
  // The three zeros are the compression, filter and interlace methods, completing the 13 bytes of
  // IHDR.
  header.insert(header.end(), {spec.bitDepth, spec.colorType, 0, 0, 0});
  Chunk(png, "IHDR", header);
  // A keyword, a zero separator and a text. It is there so that an ancillary chunk with a wrong
  // CRC can be made as well as a critical one.
  Chunk(png, "tEXt", {'a', 0, 'b'}, spec.spoilTextCrc);
  std::vector<uint8_t> raw;
  for (const auto& row : spec.rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  // The size goes in as the capacity of the buffer and comes back as the compressed length, so the
  // vector is cut down before it becomes a chunk.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  Chunk(png, "IDAT", packed, spec.spoilDataCrc);
  Chunk(png, "IEND", {});
  return png;
}

class ImageCodecsTest : public TextureWorldTest<GfxDeviceNull> {
 protected:
  // The defaults differ from the 8x8 placeholder in size, so a load that changed nothing cannot
  // pass for one that put the placeholder in.
  Texture2D* Make(int32_t width = 4, int32_t height = 4, int32_t format = kTexFormatRGB24) {
    Texture2D* texture = MakeObject<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, -1, 0));
    return texture;
  }
  // Reads the bytes of one pixel of level 0 in storage order, where row 0 is the bottom of a
  // decoded picture. The texture must still have its CPU copy, since the shared data is
  // dereferenced unchecked, and x and y are not range checked.
  static std::vector<uint8_t> Texel(const Texture2D& texture, int32_t x, int32_t y) {
    ImageView view;
    EXPECT_TRUE(GetImageReference(*texture.GetSharedData(), 0, 0, view));
    const int32_t n = GetBytesPerPixel(view.GetFormat());
    const uint8_t* p = view.GetRow(y) + x * n;
    return std::vector<uint8_t>(p, p + n);
  }
  // Samples two red pixels and a white one of the 8x8 pattern, besides size and format.
  static void ExpectPlaceholder(const Texture2D& texture) {
    EXPECT_EQ(texture.GetDataWidth(), 8);
    EXPECT_EQ(texture.GetDataHeight(), 8);
    EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(Texel(texture, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Texel(texture, 3, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(Texel(texture, 1, 5), (std::vector<uint8_t>{255, 0, 0}));
  }
};

TEST_F(ImageCodecsTest, PngsDecodeIntoARGB32WithTheBottomRowFirst) {
  PngSpec rgba{3, 2, 8, 6, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}}};
  Texture2D* texture = Make(4, 4, kTexFormatRGB24);
  const std::vector<uint8_t> bytes = MakePng(rgba);
  EXPECT_TRUE(texture->LoadImageFromMemory(bytes.data(), bytes.size(), false, false));
  EXPECT_EQ(texture->GetDataWidth(), 3);
  EXPECT_EQ(texture->GetDataHeight(), 2);
  EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
  // The lower scanline begins with 21, 22, 23, 24 as RGBA, so its alpha 24 moves to the front.
  EXPECT_EQ(Texel(*texture, 0, 0), (std::vector<uint8_t>{24, 21, 22, 23})) << "the picture's bottom row first";
  EXPECT_EQ(Texel(*texture, 2, 1), (std::vector<uint8_t>{12, 9, 10, 11}));
  EXPECT_TRUE(texture->IsUploaded());
  EXPECT_TRUE(texture->IsReadable());

  // Grey at 1 bit expands, grey becomes RGB with an opaque filler, 16-bit samples lose their
  // low byte.
  struct Case {
    PngSpec spec;
    std::vector<uint8_t> bottomLeft, bottomRight;
  };
  // The expected pixels are in ARGB order and come from the last scanline. In the first case that
  // is 0x0F: its highest bit is the leftmost pixel and is 0, thus black, and its lowest bit is the
  // rightmost and white. Without the row flip the two would be exchanged.
  const Case cases[] = {
      {{8, 2, 1, 0, {{0xF0}, {0x0F}}}, {255, 0, 0, 0}, {255, 255, 255, 255}},
      {{2, 1, 8, 0, {{0x40, 0x80}}}, {255, 0x40, 0x40, 0x40}, {255, 0x80, 0x80, 0x80}},
      {{2, 2, 16, 2, {{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0}}},
       {255, 7, 8, 9},
       {255, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> png = MakePng(c.spec);
    Texture2D* decoded = Make();
    ASSERT_TRUE(decoded->LoadImageFromMemory(png.data(), png.size(), false, false)) << int(c.spec.colorType);
    EXPECT_EQ(Texel(*decoded, 0, 0), c.bottomLeft) << int(c.spec.colorType) << " at " << int(c.spec.bitDepth);
    EXPECT_EQ(Texel(*decoded, int32_t(c.spec.width) - 1, 0), c.bottomRight)
        << int(c.spec.colorType) << " at " << int(c.spec.bitDepth);
  }
}

TEST_F(ImageCodecsTest, UndecodableImagesShowThePlaceholderAndAnswerFalse) {
  const PngSpec small{2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}};
  PngSpec damaged = small;
  damaged.spoilDataCrc = true;
  // A well-formed file whose width alone is too large, so the refusal comes from the size and not
  // from damage.
  std::vector<uint8_t> oversized = MakePng({5000, 1, 8, 0, {std::vector<uint8_t>(5000, 7)}});
  std::vector<uint8_t> truncated = MakePng(small);
  // IEND takes 12 bytes, so 20 also removes the CRC of IDAT and the last 4 bytes of its data, the
  // zlib checksum.
  truncated.resize(truncated.size() - 20);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"a damaged critical chunk", MakePng(damaged)},
      {"a side above the budget", oversized},
      {"truncated", truncated},
      {"a JPEG start only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
  };
  for (const Case& c : cases) {
    // Starts with another size and format than the placeholder, so ExpectPlaceholder passes only
    // if the failed load rebuilt the texture.
    Texture2D* texture = Make(16, 16, kTexFormatARGB32);
    // One capture per case, so that each failure has to log its own line.
    LogCapture capture;
    EXPECT_FALSE(texture->LoadImageFromMemory(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), false, false))
        << c.what;
    ExpectPlaceholder(*texture);
    EXPECT_NE(capture.Text().find("LoadImage:"), std::string::npos) << c.what;
    EXPECT_TRUE(texture->IsUploaded()) << c.what;
  }

  // A damaged ancillary chunk is used anyway.
  PngSpec text = small;
  text.spoilTextCrc = true;
  const std::vector<uint8_t> bytes = MakePng(text);
  Texture2D* texture = Make();
  EXPECT_TRUE(texture->LoadImageFromMemory(bytes.data(), bytes.size(), false, false));
  EXPECT_EQ(Texel(*texture, 1, 0), (std::vector<uint8_t>{255, 4, 5, 6}));
  // Loading again into the same texture must come after the texel check, since Texel needs the CPU
  // copy that this load gives up.
  EXPECT_TRUE(texture->LoadImageFromMemory(bytes.data(), bytes.size(), false, true));
  EXPECT_FALSE(texture->IsReadable()) << "marked non-readable";
  EXPECT_EQ(texture->GetSharedData(), nullptr) << "its CPU copy went with the upload";
}

// The IHDR colour type and the first two bytes of the IDAT data (the zlib header).
void ExpectPngHeader(const dynamic_array<uint8_t>& png, uint8_t colorType) {
  // 45 bytes are the signature, the IHDR chunk and one empty chunk. A failed ASSERT here leaves
  // only this helper; the calling test goes on.
  ASSERT_GT(png.size(), 45u);
  // The 8-byte signature, 8 bytes of length and type, two 4-byte sides and the bit depth come
  // before the colour type, which puts it at 25.
  EXPECT_EQ(png[25], colorType);
  // The length is passed because the file holds zero bytes, at which a plain C string would end.
  const std::string text(reinterpret_cast<const char*>(png.data()), png.size());
  const size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  EXPECT_EQ(png[idat + 4], 0x78);
  EXPECT_EQ(png[idat + 5], 0x01) << "compression level 1";
}

TEST_F(ImageCodecsTest, EncodersPickTheColourTypeAndRoundTrip) {
  // Large enough that the library keeps zlib's full window (small images get a smaller one).
  std::vector<uint16_t> rgb565(128 * 128), argb4444(128 * 128);
  // Red stays at its maximum while the lower 11 bits vary. RGB565 has no alpha and must give
  // colour type 2, RGB; ARGB4444 must give 6, RGBA.
  for (size_t i = 0; i < rgb565.size(); ++i) rgb565[i] = uint16_t(0xF800 | (i * 37 & 0x7FF));
  for (size_t i = 0; i < argb4444.size(); ++i) argb4444[i] = uint16_t(i * 91);
  dynamic_array<uint8_t> png(kMemTempAlloc);
  ASSERT_TRUE(EncodeImageToPng(ImageView(128, 128, 256, kTexFormatRGB565, rgb565.data()), png));
  ExpectPngHeader(png, 2);
  dynamic_array<uint8_t> alpha(kMemTempAlloc);
  ASSERT_TRUE(EncodeImageToPng(ImageView(128, 128, 256, kTexFormatARGB4444, argb4444.data()), alpha));
  ExpectPngHeader(alpha, 6);

  dynamic_array<uint8_t> none(kMemTempAlloc);
  // An empty view is refused and adds nothing to the output.
  EXPECT_FALSE(EncodeImageToPng(ImageView(), none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(EncodeImageToJpeg(ImageView(), none, 90));

  // An ARGB32 image written and read back is the same, rows included.
  std::vector<uint8_t> pixels(5 * 3 * 4);
  // The step of 7 is odd, so the 60 values stay distinct even after wrapping at 256, and a swapped
  // channel or row would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
  dynamic_array<uint8_t> bytes(kMemTempAlloc);
  ASSERT_TRUE(EncodeImageToPng(ImageView(5, 3, 20, kTexFormatARGB32, pixels.data()), bytes));
  Texture2D* texture = Make();
  ASSERT_TRUE(texture->LoadImageFromMemory(bytes.data(), bytes.size(), false, false));
  ImageView view;
  ASSERT_TRUE(GetImageReference(*texture->GetSharedData(), 0, 0, view));
  // Compared as one block, which relies on the decoded rows being 20 bytes long without padding.
  EXPECT_EQ(std::vector<uint8_t>(view.GetPixels(), view.GetPixels() + pixels.size()), pixels);

  // JPEG: a smooth picture comes back close, as RGB24.
  std::vector<uint8_t> rgb(16 * 8 * 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &rgb[(y * 16 + x) * 3];
      // Red grows with x up to 180 and green with y up to 168, so neither wraps and the picture
      // has no hard edges for JPEG to blur.
      p[0] = uint8_t(x * 12), p[1] = uint8_t(y * 24), p[2] = 128;
    }
  dynamic_array<uint8_t> jpeg(kMemTempAlloc);
  ASSERT_TRUE(EncodeImageToJpeg(ImageView(16, 8, 48, kTexFormatRGB24, rgb.data()), jpeg, 90));
  EXPECT_EQ(jpeg[0], 0xFF);
  Texture2D* photo = Make();
  ASSERT_TRUE(photo->LoadImageFromMemory(jpeg.data(), jpeg.size(), false, false));
  EXPECT_EQ(photo->GetTextureFormat(), kTexFormatRGB24);
  EXPECT_EQ(photo->GetDataWidth(), 16);
  int worst = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(Texel(*photo, x, y)[c]) - int(rgb[(y * 16 + x) * 3 + c])));
  // A vertical flip would be off by 168 in green at the outer rows, and red swapped with blue by
  // 128 at x = 0, both far above the limit.
  EXPECT_LE(worst, 24) << "near, not flipped or swapped";

  // The same JPEG claiming a side above the budget is refused before the texture changes.
  dynamic_array<uint8_t> wide = jpeg;
  // Looks for the baseline frame header, FF C0. Its length takes two bytes, the precision one and
  // the height two, so the width is at offsets 7 and 8, high byte first: 0x1388 is 5000. The bound
  // keeps i + 8 inside the array.
  for (size_t i = 0; i + 8 < wide.size(); ++i)
    if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
      wide[i + 7] = 0x13, wide[i + 8] = 0x88;  // width 5000
      break;
    }
  Texture2D* refused = Make(16, 16, kTexFormatARGB32);
  EXPECT_FALSE(refused->LoadImageFromMemory(wide.data(), wide.size(), false, false));
  ExpectPlaceholder(*refused);
}

}  // namespace
