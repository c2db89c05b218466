// Read-back and copies of the OpenGL ES device on Mesa: multisampled targets read like their
// single-sampled twins, each format read straight in matches the converted read, and copies
// into textures take the path their formats allow with the same pixels as a result.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Render-texture formats of the targets below.
constexpr int kTargetRGBA8 = 0, kTargetRGBAHalf = 2, kTargetRGBAFloat = 11, kTargetR8 = 16, kTargetRGBAUInt = 17;

// The GL calls a read-back or copy makes, seen through the device's entry-point table. With
// `nativeFormat` set, the driver reports it (with unsigned bytes) as its implementation read
// format and reads it, as drivers that read RGB or alpha targets natively do: the rows are
// read as RGBA bytes and the format's channels kept.
class ReadSpy {
 public:
  // One glReadPixels call as the device made it. `pixels` is kept only to be compared with an
  // image's address, which shows whether the read went straight into that image or into another
  // buffer.
  struct Read {
    GLenum format, type;
    const void* pixels;
  };

  // The whole table is copied into `m_Real` before five entries are replaced, so the hooks can
  // forward to the real functions. GL callbacks carry no user pointer; they find their spy through
  // Current(), and so only one spy may exist at a time.
  explicit ReadSpy(ApiGLES& api) : m_Api(api), m_Real(api.gl) {
    Current() = this;
    api.gl.glReadPixels = &ReadPixels;
    api.gl.glGetIntegerv = &GetIntegerv;
    api.gl.glCopyTexSubImage2D = &CopyTexSubImage2D;
    api.gl.glBlitFramebuffer = &BlitFramebuffer;
    api.gl.glDrawElements = &DrawElements;
  }
  // Puts the original table back. The spy holds a reference to the api, so it must end before the
  // device that owns the api is replaced or deleted.
  ~ReadSpy() {
    m_Api.gl = m_Real;
    Current() = nullptr;
  }
  // A copy would restore the table a second time and clear Current() while the other spy was still
  // in use.
  ReadSpy(const ReadSpy&) = delete;
  ReadSpy& operator=(const ReadSpy&) = delete;

  // Forgets the recorded calls but keeps the hooks and `nativeFormat`, so a second read runs under
  // the same conditions.
  void Reset() {
    reads.clear();
    copies = blits = draws = 0;
  }

  GLenum nativeFormat = 0;
  std::vector<Read> reads;
  int copies = 0, blits = 0, draws = 0;

 private:
  // Returns a reference to the static pointer, so that the constructor and destructor can set it.
  static ReadSpy*& Current() {
    static ReadSpy* current = nullptr;
    return current;
  }
  static void GL_APIENTRY ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out) {
    ReadSpy& spy = *Current();
    // Recorded before any emulation, so the entry shows the format the device asked for and not
    // the RGBA used below.
    spy.reads.push_back({format, type, out});
    // Zero marks a format that is not emulated; such reads go to the driver unchanged.
    const int channels = format == GL_ALPHA ? 1 : format == GL_RGB ? 3 : 0;
    if (spy.nativeFormat == 0 || format != spy.nativeFormat || channels == 0 || type != GL_UNSIGNED_BYTE) {
      spy.m_Real.glReadPixels(x, y, w, h, format, type, out);
      return;
    }
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    spy.m_Real.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    uint8_t* dst = static_cast<uint8_t*>(out);
    // RGB takes bytes 0 to 2 of each pixel, alpha takes byte 3. For pixel 5, RGB copies bytes 20
    // to 22 to 15 to 17, and alpha copies byte 23 to 5.
    for (size_t p = 0; p < size_t(w) * size_t(h); ++p)
      for (int c = 0; c < channels; ++c)
        dst[p * size_t(channels) + size_t(c)] = rgba[p * 4 + (channels == 1 ? 3 : size_t(c))];
  }
  // Format and type are faked together, since the device needs both to choose a direct read. All
  // other queries reach the driver.
  static void GL_APIENTRY GetIntegerv(GLenum name, GLint* value) {
    ReadSpy& spy = *Current();
    if (spy.nativeFormat != 0 && name == GL_IMPLEMENTATION_COLOR_READ_FORMAT) {
      *value = GLint(spy.nativeFormat);
    } else if (spy.nativeFormat != 0 && name == GL_IMPLEMENTATION_COLOR_READ_TYPE) {
      *value = GL_UNSIGNED_BYTE;
    } else {
      spy.m_Real.glGetIntegerv(name, value);
    }
  }
  static void GL_APIENTRY CopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                            GLsizei width, GLsizei height) {
    // The counting hooks still make the real call, so the copied pixels can be checked along with
    // the path taken.
    ++Current()->copies;
    Current()->m_Real.glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
  }
  static void GL_APIENTRY BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                                          GLint dy1, GLbitfield mask, GLenum filter) {
    ++Current()->blits;
    Current()->m_Real.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
  }
  static void GL_APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++Current()->draws;
    Current()->m_Real.glDrawElements(mode, count, type, indices);
  }

  ApiGLES& m_Api;
  GLESEntryPoints m_Real;
};

class ReadBackGLESTest : public GfxDeviceGLESFixture {
 protected:
  // `device` is null when UseRenderer could not create a new one; its surfaces are already
  // destroyed by then.
  void TearDown() override {
    if (device) DestroySurfaces();
    GfxDeviceGLESFixture::TearDown();
  }
  void DestroySurfaces() {
    // Binding the screen first means that no surface is destroyed while it is still the render
    // target.
    Bind(nullptr);  // the screen
    for (RenderSurfaceHandle& surface : surfaces) device->DestroySurface(surface);
    surfaces.clear();
  }

  /// Replaces the device with one for another renderer.
  void UseRenderer(int32_t renderer) {
    // The same renderer keeps its device, along with its surfaces and any capability a test has
    // changed, so tests have to undo such changes themselves.
    if (device->GetRenderer() == RendererType(renderer)) return;
    // The surfaces belong to the old device and must be destroyed through it before it is deleted.
    DestroySurfaces();
    DeleteWithLabel(device, kMemGfxDevice);
    LogCapture quiet;
    device = CreateGfxDeviceGLES(renderer);
    ASSERT_NE(device, nullptr) << quiet.Text();
  }

  /// A colour target: a renderbuffer, or a texture with `texture`.
  RenderSurfaceBase* MakeTarget(int renderFormat, int samples, bool texture, int width = 64, int height = 64) {
    const TextureID id = texture ? device->AllocateTextureId() : TextureID();
    // The fixture keeps the handle and destroys the surface later. The returned pointer is not
    // owned and is invalid after DestroySurfaces or a change of renderer.
    surfaces.push_back(device->CreateColorSurface(id, width, height, samples, 1, kTexDim2D, renderFormat, 0));
    return surfaces.back().object;
  }
  void Bind(RenderSurfaceBase* surface) {
    RenderTargetSetup setup{};
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->BindRenderTargets(setup);
  }
  /// Four flat quadrants over the bound target (bottom left, bottom right, top left, top right).
  void PaintQuadrants(int width, int height, const ColorRGBAf colors[4]) {
    // Bit 0 of `q` selects the right half and bit 1 the top half. For a 16x8 target, q = 3 gives
    // the rectangle {8, 4, 8, 4}. The scissor confines each clear to its quadrant, so painting
    // needs no shader or vertex data.
    for (int q = 0; q < 4; ++q) {
      device->SetScissorRect(RectInt{(q & 1) * width / 2, (q >> 1) * height / 2, width / 2, height / 2});
      device->Clear(kRTSetupClearColor, colors[q], 1.0f, 0);
    }
    // Without this, later clears would reach only the last quadrant.
    device->DisableScissor();
  }
  std::vector<uint8_t> ReadBytes(int x, int y, int width, int height) {
    // The 0xCD filling makes bytes that the read did not write stand out; zeros could pass for
    // black pixels.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(x, y, width, height, pixels.data()));
    return pixels;
  }

  std::vector<RenderSurfaceHandle> surfaces;
};

// Colours every format holds exactly: bytes k / 255 and halves 0, 0.25, 0.5, 1.
const ColorRGBAf kByteQuadrants[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                      ColorRGBAf(1, 1, 0, 128 / 255.0f)};
const ColorRGBAf kHalfQuadrants[4] = {ColorRGBAf(1, 0, 0.5f, 1), ColorRGBAf(0.25f, 1, 0, 0.5f),
                                      ColorRGBAf(0, 0.25f, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.25f, 0)};

TEST_F(ReadBackGLESTest, MultisampledTargetsReadBackLikeTheirSingleSampledTwins) {
  for (int32_t renderer : {kRendererOpenGLES3, kRendererOpenGLCore}) {
    UseRenderer(renderer);
    // Both conditions are needed for a real 4-sample target. The check on `target->samples` below
    // then makes sure the count was not lowered.
    ASSERT_TRUE(device->GetApi().Caps().hasMultisample && device->GetApi().Caps().maxSamples >= 4);
    struct Reads {
      std::vector<uint8_t> screen, rgba, rgb;
    } twin, multisampled;
    for (int samples : {1, 4}) {
      RenderSurfaceBase* target = MakeTarget(kTargetRGBA8, samples, false);
      ASSERT_EQ(target->samples, samples);
      Bind(target);
      PaintQuadrants(64, 64, kByteQuadrants);
      GfxFramebufferGLES& framebuffers = device->GetFramebufferState();
      // Counted once the target has been bound and painted, so a higher count after the reads
      // could only come from framebuffers the reads left behind.
      const size_t framebuffersBefore = framebuffers.GetCachedFramebufferCount();
      Reads& reads = samples == 1 ? twin : multisampled;
      reads.screen = ReadBytes(0, 0, 64, 64);
      reads.rgba.assign(64 * 64 * 4, 0xCD);
      ImageView rgba(64, 64, 64 * 4, kTexFormatRGBA32, reads.rgba.data());
      ASSERT_TRUE(device->ReadTargetIntoImage(rgba, 0, 0, 64, 64, 0, 0));
      // A rectangle across all four quadrants into the middle of a larger RGB image.
      reads.rgb.assign(40 * 30 * 3, 0xCD);
      ImageView rgb(40, 30, 40 * 3, kTexFormatRGB24, reads.rgb.data());
      // Reads source columns 20 to 49 and rows 20 to 43, across both middle lines at 32. They land
      // in columns 2 to 31 and rows 3 to 26 of the 40x30 image.
      ASSERT_TRUE(device->ReadTargetIntoImage(rgb, 20, 20, 30, 24, 2, 3));
      // Temporary resolve surfaces go with their framebuffers.
      EXPECT_EQ(framebuffers.GetCachedFramebufferCount(), framebuffersBefore) << samples;
      EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR)) << samples;
    }
    // Only the single-sampled result is compared with the golden image. The multisampled reads are
    // compared with it in turn, so a failure shows which of the two went wrong.
    EXPECT_TRUE(MatchesGolden("readback_quadrants", twin.screen, 64, 64)) << renderer;
    EXPECT_EQ(twin.rgba, twin.screen);
    EXPECT_EQ(multisampled.screen, twin.screen) << renderer;
    EXPECT_EQ(multisampled.rgba, twin.rgba) << renderer;
    EXPECT_EQ(multisampled.rgb, twin.rgb) << renderer;
    // The rectangle's first pixel is red, its last one yellow.
    EXPECT_EQ(std::vector<uint8_t>(&twin.rgb[(3 * 40 + 2) * 3], &twin.rgb[(3 * 40 + 2) * 3 + 3]),
              (std::vector<uint8_t>{255, 0, 0}));
    // Row 26 is 3 + 24 - 1 and column 31 is 2 + 30 - 1, which is source pixel (49, 43) in the
    // top-right quadrant. RGB24 drops its half alpha.
    EXPECT_EQ(std::vector<uint8_t>(&twin.rgb[(26 * 40 + 31) * 3], &twin.rgb[(26 * 40 + 31) * 3 + 3]),
              (std::vector<uint8_t>{255, 255, 0}));
    EXPECT_EQ(twin.rgb[0], 0xCD) << "outside the rectangle";
  }
}

TEST_F(ReadBackGLESTest, FormatsReadStraightInMatchTheConvertedRead) {
  struct Case {
    int32_t renderer;
    int target;
    int32_t imageFormat;
    GLenum nativeFormat;              // the driver's read format when faked, else 0
    GLenum directFormat, directType;  // 0: no direct read
  };
  // The RGB24 and Alpha8 rows need a faked driver format to be read directly. A float target is
  // read directly as half floats on desktop GL, which converts between the two, but not on ES.
  const Case cases[] = {
      {kRendererOpenGLES3, kTargetRGBA8, kTexFormatRGBA32, 0, GL_RGBA, GL_UNSIGNED_BYTE},
      {kRendererOpenGLES3, kTargetRGBA8, kTexFormatRGB24, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
      {kRendererOpenGLES2, kTargetRGBA8, kTexFormatAlpha8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
      {kRendererOpenGLES3, kTargetRGBAHalf, kTexFormatRGBAHalf, 0, GL_RGBA, GL_HALF_FLOAT},
      {kRendererOpenGLES3, kTargetRGBAHalf, kTexFormatRGBAFloat, 0, GL_RGBA, GL_FLOAT},
      {kRendererOpenGLES3, kTargetRGBAFloat, kTexFormatRGBAFloat, 0, GL_RGBA, GL_FLOAT},
      {kRendererOpenGLCore, kTargetRGBAFloat, kTexFormatRGBAHalf, 0, GL_RGBA, GL_HALF_FLOAT},
      // Without a read format of their own: always converted.
      {kRendererOpenGLES3, kTargetRGBAFloat, kTexFormatRGBAHalf, 0, 0, 0},
      {kRendererOpenGLES3, kTargetRGBAFloat, kTexFormatARGBFloat, 0, 0, 0},
      {kRendererOpenGLES3, kTargetRGBA8, kTexFormatRGB565, 0, 0, 0},
  };
  // With 16 pixels a row, the packed rows of all these formats are multiples of 4 bytes: 16 for
  // Alpha8, 32 for RGB565, 48 for RGB24. GL's default pack alignment of 4 thus adds no padding.
  constexpr int kWidth = 16, kHeight = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ", target " << c.target << ", image "
                                    << c.imageFormat);
    UseRenderer(c.renderer);
    Bind(MakeTarget(c.target, 1, true, kWidth, kHeight));
    PaintQuadrants(kWidth, kHeight, c.target == kTargetRGBA8 ? kByteQuadrants : kHalfQuadrants);
    const int32_t bpp = GetBytesPerPixel(c.imageFormat);
    // Created after painting, so it sees only the reads under test. It ends with each round,
    // before UseRenderer can replace the device whose table it changed.
    ReadSpy spy(device->GetApi());
    spy.nativeFormat = c.nativeFormat;
    // Packed rows: straight in where the formats allow it.
    std::vector<uint8_t> packed(size_t(kWidth * kHeight * bpp), 0xCD);
    ImageView packedView(kWidth, kHeight, kWidth * bpp, c.imageFormat, packed.data());
    ASSERT_TRUE(device->ReadTargetIntoImage(packedView, 0, 0, kWidth, kHeight, 0, 0));
    ASSERT_EQ(spy.reads.size(), 1u);
    // The read's target address equals the image's own only for a direct read, which must happen
    // exactly where the table names a direct format.
    EXPECT_EQ(spy.reads[0].pixels == packed.data(), c.directFormat != 0);
    if (c.directFormat != 0) {
      EXPECT_EQ(spy.reads[0].format, c.directFormat);
      EXPECT_EQ(spy.reads[0].type, c.directType);
    }
    // Padded rows: always through the converted temporary buffer.
    spy.Reset();
    // Twelve extra bytes a row, so 16 * 4 + 12 = 76 for RGBA32. The rows no longer lie end to end,
    // and the device has to go through a buffer of its own.
    const int32_t rowBytes = kWidth * bpp + 12;
    std::vector<uint8_t> padded(size_t(rowBytes * kHeight), 0xCD);
    ImageView paddedView(kWidth, kHeight, rowBytes, c.imageFormat, padded.data());
    ASSERT_TRUE(device->ReadTargetIntoImage(paddedView, 0, 0, kWidth, kHeight, 0, 0));
    ASSERT_EQ(spy.reads.size(), 1u);
    EXPECT_NE(spy.reads[0].pixels, padded.data());
    // The two images have different row lengths, so they are compared row by row. For direct cases
    // this sets the driver's own conversion against the device's, byte for byte.
    for (int row = 0; row < kHeight; ++row) {
      EXPECT_EQ(std::memcmp(&packed[size_t(row * kWidth * bpp)], &padded[size_t(row * rowBytes)], size_t(kWidth * bpp)),
                0)
          << "row " << row;
      EXPECT_EQ(padded[size_t(row * rowBytes + kWidth * bpp)], 0xCD) << "padding of row " << row;
    }
    EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
    // The first pixel is the bottom-left colour of kHalfQuadrants, red 1, green 0, blue 0.5, alpha
    // 1. With alpha moved to the front it reads 1, 1, 0, 0.5.
    if (c.imageFormat == kTexFormatARGBFloat) {
      float first[4];
      std::memcpy(first, packed.data(), sizeof(first));
      EXPECT_EQ(std::vector<float>(first, first + 4), (std::vector<float>{1, 1, 0, 0.5f})) << "alpha first";
    }
  }
  // Integer targets are not read into images at all.
  UseRenderer(kRendererOpenGLES3);
  Bind(MakeTarget(kTargetRGBAUInt, 1, true, kWidth, kHeight));
  ReadSpy spy(device->GetApi());
  std::vector<uint8_t> bytes(kWidth * kHeight * 4, 0xCD);
  ImageView image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, bytes.data());
  // The request is refused before any GL read, so the spy records nothing and no GL error is left.
  EXPECT_FALSE(device->ReadTargetIntoImage(image, 0, 0, kWidth, kHeight, 0, 0));
  EXPECT_TRUE(spy.reads.empty());
  EXPECT_EQ(device->GetApi().gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ReadBackGLESTest, CopiesIntoTexturesTakeThePathTheirFormatsAllow) {
  struct Case {
    const char* name;
    int32_t renderer;
    int source, samples;
    bool sourceIsTexture;
    int destination, destinationSize;
    RectInt rect;
    bool framebufferBlits;            // the context's framebuffer blit kept
    int copies, blits, reads, draws;  // GL calls the copy makes
  };
  // `whole` covers a 32x32 source completely. `part` spans x 16 to 47 and y 8 to 39 of a 64x64
  // source, so it takes in all four quadrants.
  const RectInt whole{0, 0, 32, 32}, part{16, 8, 32, 32};
  // The four counts at the end of each row identify the path. A direct path makes a single call; a
  // resolve into a temporary surface shows as one blit followed by one draw.
  const Case cases[] = {
      {"rgba8 renderbuffer into r8: copied", kRendererOpenGLES3, kTargetRGBA8, 1, false, kTargetR8, 32, part, true, 1,
       0, 0, 0},
      {"r8 renderbuffer into rgba8: blitted", kRendererOpenGLES3, kTargetR8, 1, false, kTargetRGBA8, 32, part, true, 0,
       1, 0, 0},
      {"r8 renderbuffer into rgba8 without blits: read back", kRendererOpenGLES3, kTargetR8, 1, false, kTargetRGBA8, 32,
       part, false, 0, 0, 1, 0},
      {"float renderbuffer into rgba8 without blits: read back", kRendererOpenGLES3, kTargetRGBAFloat, 1, false,
       kTargetRGBA8, 32, part, false, 0, 0, 1, 0},
      {"rgba8 texture: drawn with the blit program", kRendererOpenGLES3, kTargetRGBA8, 1, true, kTargetRGBA8, 32, part,
       true, 0, 0, 0, 1},
      {"multisampled, whole: resolved straight in", kRendererOpenGLES3, kTargetRGBA8, 4, false, kTargetRGBA8, 32, whole,
       true, 0, 1, 0, 0},
      {"multisampled, part: resolved, then drawn", kRendererOpenGLES3, kTargetRGBA8, 4, false, kTargetRGBA8, 32, part,
       true, 0, 1, 0, 1},
      // ES resolves only between equal formats: through a temporary surface of the source's format.
      {"multisampled into r8, whole: resolved, then drawn", kRendererOpenGLES3, kTargetRGBA8, 4, false, kTargetR8, 32,
       whole, true, 0, 1, 0, 1},
      // Desktop contexts copy and resolve between any two formats of a kind.
      {"desktop: r8 renderbuffer into rgba8: copied", kRendererOpenGLCore, kTargetR8, 1, false, kTargetRGBA8, 32, part,
       true, 1, 0, 0, 0},
      {"desktop: multisampled into r8, whole: resolved straight in", kRendererOpenGLCore, kTargetRGBA8, 4, false,
       kTargetR8, 32, whole, true, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseRenderer(c.renderer);
    // A rectangle starting at x = 0 with the destination's width gets a source of that same size,
    // 32. `part` starts at x = 16, so its source is 64.
    const int size = c.rect.width == c.destinationSize && c.rect.x == 0 ? c.destinationSize : 64;
    RenderSurfaceBase* source = MakeTarget(c.source, c.samples, c.sourceIsTexture, size, size);
    RenderSurfaceBase* destination = MakeTarget(c.destination, 1, true, c.destinationSize, c.destinationSize);
    Bind(source);
    PaintQuadrants(size, size, kByteQuadrants);
    // What the copy must give: the source's rectangle with the channels the destination keeps.
    std::vector<uint8_t> expected = ReadBytes(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    // R8 keeps only red. Reading it back as RGBA gives 0 for green and blue and 255 for alpha, so
    // the expected bytes are changed to match.
    if (c.destination == kTargetR8)
      for (size_t i = 0; i < expected.size(); i += 4) expected[i + 1] = expected[i + 2] = 0, expected[i + 3] = 255;

    // Another target is bound in GL, the source only asked for: the copy binds it.
    Bind(destination);
    // All expected pixels have a non-zero alpha, so any pixel the copy misses stays at 0 and fails
    // the comparison.
    device->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    Bind(source);
    ApiGLES& api = device->GetApi();
    // The capability is saved and put back because the next case may run on the same device.
    const bool blits = api.GLES().hasBlitFramebuffer;
    api.GLES().hasBlitFramebuffer = c.framebufferBlits;
    {
      // The inner block ends the spy right after the copy, so the read-backs used for checking are
      // neither counted nor hooked.
      ReadSpy spy(api);
      device->CopyScreenToTexture(destination, nullptr, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
      EXPECT_EQ(spy.copies, c.copies);
      EXPECT_EQ(spy.blits, c.blits);
      EXPECT_EQ(spy.reads.size(), size_t(c.reads));
      EXPECT_EQ(spy.draws, c.draws);
    }
    api.GLES().hasBlitFramebuffer = blits;
    EXPECT_EQ(device->GetBoundColorSurface(0), source) << "the copy leaves the target bound";
    device->Clear(kRTSetupClearColor, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(ReadBytes(0, 0, 1, 1)[0], 255) << "and clears still reach it";
    Bind(destination);
    // The source has been cleared to another colour by now. `expected` was read before the copy,
    // so it still holds the original pixels.
    EXPECT_EQ(ReadBytes(0, 0, c.rect.width, c.rect.height), expected);
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(ReadBackGLESTest, CopiesThatCannotBeReadBackLeaveTheTextureUnchanged) {
  struct Case {
    int source, destination;
    const char* message;
  };
  // With framebuffer blits switched off, both pairs are left with the read-back path, and each
  // fails there for a different reason: the first because of its destination, the second because
  // of its source.
  const Case cases[] = {
      {kTargetR8, kTargetRGBAHalf, "Unsupported render texture format :21"},     // only RGBA bytes are uploaded
      {kTargetRGBAUInt, kTargetRGBA8, "Unsupported render texture format :28"},  // integers read as nothing else
  };
  ApiGLES& api = device->GetApi();
  for (const Case& c : cases) {
    RenderSurfaceBase* source = MakeTarget(c.source, 1, false, 32, 32);
    RenderSurfaceBase* destination = MakeTarget(c.destination, 1, true, 32, 32);
    Bind(destination);
    // Blue marks the destination. CopyScreenToTexture returns no result here, so a refused copy
    // shows only in the log and in this colour being intact.
    device->Clear(kRTSetupClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    Bind(source);
    api.GLES().hasBlitFramebuffer = false;
    LogCapture capture;
    device->CopyScreenToTexture(destination, nullptr, 0, 0, 32, 32);
    // Put back before the destination is read, so the check below and the next case run with the
    // usual capabilities.
    api.GLES().hasBlitFramebuffer = true;
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
    EXPECT_EQ(api.gl.glGetError(), GLenum(GL_NO_ERROR)) << c.message;
    Bind(destination);
    EXPECT_TRUE(AllPixelsAre(ReadBytes(0, 0, 32, 32), 0, 0, 255, 255)) << c.message;
  }
}

}  // namespace
