// The application controller over a data folder that lists Metal first: the Metal device is
// used, the main display's Metal surface in its shapes (each frame's drawable as the colour
// surface, an off-screen target blitted onto the drawable, a multisampled texture resolved into
// it, the sRGB formats), and the texture caches over CPU pixel buffers (the Metal one wrapping,
// the GL one uploading) with the fallback of a failing cache. Each app runs in a process of its
// own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Classes/EngineRenderSurface.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceMTL.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {
// The cast is unchecked, so the surface must come from the Metal device. A null surface gives a
// null texture, so one ASSERT_NE on the result covers a missing surface as well as a surface
// without a texture.
MTLTexture* TextureOf(const RenderSurfaceBase* surface) {
  return surface ? static_cast<const RenderSurfaceMetal*>(surface)->texture : nullptr;
}
// For a multisampled colour surface this is the texture the samples are resolved into.
MTLTexture* SecondTextureOf(const RenderSurfaceBase* surface) {
  return surface ? static_cast<const RenderSurfaceMetal*>(surface)->secondTexture : nullptr;
}
// The BGRA pixel of a texture as RGBA bytes.
std::string PixelOf(const MTLTexture* texture, uint64_t x, uint64_t y) {
  // The offset takes the rows as tightly packed, four bytes to a pixel: (639, 479) of a 640-wide
  // texture is at (479 * 640 + 639) * 4 = 1228796. The coordinates are not checked against the
  // size.
  const uint8_t* p = texture->levelBytes(0, 0) + (y * texture->width() + x) * 4;
  const uint8_t rgba[4] = {p[2], p[1], p[0], p[3]};
  return std::string(reinterpret_cast<const char*>(rgba), 4);
}
// In RGBA order, as PixelOf returns it; the texture itself holds the same pixel as 80 40 20 ff.
const std::string kBlitColor("\x20\x40\x80\xff", 4);
}  // namespace

// One surface goes through three set-ups in turn: drawing straight into the drawable, a smaller
// off-screen target, then multisampling and sRGB. The pointer s is taken once and kept, so the
// test also relies on RecreateSurface changing the surface object in place. Each part starts from
// the state the part before it left.
TEST(MetalSurfaces, TheMainSurfaceTakesEachDrawableBlitsASmallerRenderingAndResolvesMultisampling) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    ASSERT_EQ(VeltoSelectedRenderingAPI(), kRenderingAPIMetal);
    ASSERT_NE(GetMainGfxDevice(), nullptr);
    EXPECT_EQ(GetMainGfxDevice()->GetRenderer(), kRendererMetal);
    DisplayConnection* main = app->GetMainDisplay();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->GetSurface(), nullptr);
    VeltoDisplaySurfaceMTL* s = main->GetSurfaceMTL();
    // 80 is Metal's own number for BGRA8Unorm, and the 81 expected further down is its sRGB
    // variant.
    EXPECT_EQ(s->colorFormat, 80u);
    EXPECT_EQ(s->layer->pixelFormat(), MTLPixelFormatBGRA8Unorm);
    EXPECT_FALSE(s->layer->framebufferOnly);
    EXPECT_EQ(s->targetColorRT, nullptr);
    EXPECT_EQ(s->systemColorBuffer, nullptr) << "equal sizes: the engine renders into the drawable";
    EXPECT_EQ(s->systemDepthBuffer, nullptr);
    // Each frame's colour surface is that frame's drawable, three in turn, cleared by the camera.
    std::set<MTLTexture*> drawables;
    // The set keeps distinct pointers, so a drawable handed out twice in these three frames would
    // leave fewer than three entries.
    for (int i = 0; i < 3; ++i) {
      app->Repaint();
      MTLTexture* texture = TextureOf(s->renderColorBuffer);
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(texture->width(), 640u);
      EXPECT_EQ(texture->pixelFormat(), MTLPixelFormatBGRA8Unorm);
      drawables.insert(texture);
    }
    EXPECT_EQ(drawables.size(), 3u);
    EXPECT_EQ(s->drawable, nullptr) << "the frame's end lets the drawable go";

    GetScreenManager().RequestResolution(320, 240, 1, 60);
    app->Repaint();  // rebuilds the surface at the next repaint
    EXPECT_EQ(s->renderWidth, 320u);
    // 320x240 no longer equals the 640x480 drawable, so the engine needs a texture of its own to
    // draw into. The drawable then moves to systemColorBuffer, and renderColorBuffer refers to the
    // off-screen texture.
    ASSERT_NE(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetColorRT->label(), "targetColorRT");
    EXPECT_NE(s->systemColorBuffer, nullptr);
    EXPECT_NE(s->systemDepthBuffer, nullptr);
    EXPECT_EQ(TextureOf(s->renderColorBuffer), s->targetColorRT);
    // The off-screen frame (filled here: the in-process player draws no camera) is blitted over
    // the whole drawable at present.
    const uint8_t bgra[4] = {0x80, 0x40, 0x20, 0xff};
    // All 320 * 240 = 76800 pixels are written, since the blit stretches the whole texture and
    // both corners are read afterwards.
    for (uint64_t i = 0; i < 320 * 240; ++i) std::memcpy(s->targetColorRT->levelBytes(0, 0) + 4 * i, bgra, 4);
    app->Repaint();
    MTLTexture* system = TextureOf(s->systemColorBuffer);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->width(), 640u);
    // Opposite corners are read because a copy without scaling would fill just 320x240 of the
    // drawable and miss (639, 479).
    EXPECT_EQ(PixelOf(system, 0, 0), kBlitColor);
    EXPECT_EQ(PixelOf(system, 639, 479), kBlitColor);

    // The screen manager's request is brought back to the size used in params, so that the two
    // agree before the surface is rebuilt by hand.
    GetScreenManager().RequestResolution(640, 480, 1, 60);
    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    params.renderWidth = 640;
    params.renderHeight = 480;
    main->RecreateSurface(params);
    ASSERT_NE(s->targetAAColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT->sampleCount(), 4u);
    EXPECT_EQ(s->targetColorRT, nullptr) << "equal sizes: no off-screen texture";
    // Metal wants the same sample count on all attachments of a pass, so depth has to follow the
    // colour texture's 4.
    EXPECT_EQ(s->depthTexture->sampleCount(), 4u);
    RunFrame();  // a frame without the view's pending surface rebuild
    // With multisampling the colour surface carries two textures: the four-sample one that is
    // drawn into and the single-sample one that receives the resolved picture.
    EXPECT_EQ(TextureOf(s->renderColorBuffer), s->targetAAColorRT);
    MTLTexture* resolve = SecondTextureOf(s->renderColorBuffer);
    ASSERT_NE(resolve, nullptr) << "the drawable is the resolve target";
    EXPECT_EQ(resolve->width(), 640u);
    EXPECT_EQ(resolve->sampleCount(), 1u);

    // Sample count 0 turns multisampling off again, and the half size brings the off-screen
    // texture back, so the sRGB format can be checked on both the layer and that texture.
    params.msaaSampleCount = 0;
    params.renderWidth = 320;
    params.renderHeight = 240;
    params.srgb = 1;
    params.disableDepthAndStencil = 1;
    main->RecreateSurface(params);
    EXPECT_EQ(s->colorFormat, 81u);
    EXPECT_EQ(s->layer->pixelFormat(), MTLPixelFormatBGRA8Unorm_sRGB);
    ASSERT_NE(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetColorRT->pixelFormat(), MTLPixelFormatBGRA8Unorm_sRGB);
    EXPECT_NE(s->depthTexture, nullptr) << "made even with depth and stencil disabled";
    EXPECT_NE(s->stencilTexture, nullptr);
    EndApp(app, data);
  });
}

// The cache is first made to work, then switched off, then switched on again while its creation is
// forced to fail.
TEST(MetalSurfaces, TheTextureCacheWrapsPixelBuffersAndAFailingCacheFallsBackToAPlainTexture) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data, true);
    DisplayConnection* main = app->GetMainDisplay();
    ASSERT_NE(main, nullptr);
    VeltoDisplaySurfaceMTL* s = main->GetSurfaceMTL();
    RenderingSurfaceParams params;
    params.useCVTextureCache = 1;
    main->RecreateSurface(params);
    ASSERT_NE(s->cvTextureCache, nullptr);
    ASSERT_NE(s->cvPixelBuffer, nullptr);
    ASSERT_NE(s->targetColorRT, nullptr);
    auto* buffer = static_cast<CVPixelBuffer*>(s->cvPixelBuffer);
    // Equal addresses show that no copy is made, so a write to the buffer needs no upload before
    // the texture shows it.
    EXPECT_EQ(s->targetColorRT->levelBytes(0, 0), buffer->bytes) << "the texture is the buffer's memory";
    EXPECT_EQ(GetTextureFromCVTextureCache(static_cast<CVTexture*>(s->cvTextureCacheTexture)), s->targetColorRT);
    const uint8_t bgra[4] = {0x80, 0x40, 0x20, 0xff};
    std::memcpy(buffer->bytes, bgra, 4);
    float texel[4];
    MTLSampleTexture(s->targetColorRT, MTLSampling(), 0.0f, 0.0f, texel);
    // The sample comes back in RGBA order while the memory is BGRA. The first byte written, 0x80,
    // is therefore blue and is found at index 2 as 128 / 255, about 0.502.
    EXPECT_FLOAT_EQ(texel[2], float(0x80) / 255.0f) << "what the CPU writes the texture holds";

    SetCVTextureCacheFailureStatus(-12);
    params.useCVTextureCache = 0;
    main->RecreateSurface(params);  // a change of the cache flag rebuilds the target
    // The capture starts after the cache was turned off, so it holds the output of the failing
    // rebuild alone.
    testing::internal::CaptureStdout();
    params.useCVTextureCache = 1;
    main->RecreateSurface(params);
    const std::string out = testing::internal::GetCapturedStdout();
    // The forced status is cleared before the checks, so that it does not outlive the one rebuild
    // it is meant for.
    SetCVTextureCacheFailureStatus(0);
    EXPECT_NE(out.find("Error at CVOpenGLESTextureCacheCreate: -12"), std::string::npos) << out;
    EXPECT_EQ(s->cvTextureCache, nullptr);
    ASSERT_NE(s->targetColorRT, nullptr) << "a plain texture instead";
    EXPECT_EQ(s->cvPixelBuffer, nullptr);
    EndApp(app, data);
  });
}

// StartApp without its third argument selects an API other than Metal, so the same cache functions
// take their GL path.
TEST(MetalSurfaces, TheGLCacheUploadsThePixelBufferIntoATexture) {
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    ASSERT_NE(VeltoSelectedRenderingAPI(), kRenderingAPIMetal);
    // The calls below create GL objects, which needs a context current on this thread.
    ScopedGLContext context(GetMainDisplayGLContext());
    CVTextureCache* cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    CVPixelBuffer* buffer = nullptr;
    CVTexture* texture = CreateCVTextureWithPixelBuffer(cache, 4, 2, &buffer);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width, 4u);
    EXPECT_NE(GetGLTextureFromCVTextureCache(texture), 0u);
    // The shared getter returns a pointer, so the GL texture name travels as a pointer-sized
    // number: name 5 becomes the address 5. It must not be dereferenced.
    EXPECT_EQ(GetTextureFromCVTextureCache(texture), reinterpret_cast<void*>(uintptr_t(texture->glTexture)));
    EXPECT_EQ(texture->metalTexture, nullptr);
    FlushCVTextureCache(cache);
    // Texture, buffer and cache are released one by one, the reverse of the order in which the
    // cache had to exist first.
    ReleaseCVTexture(texture);
    ReleasePixelBuffer(buffer);
    ReleaseCVTextureCache(cache);
    EndApp(app, data);
  });
}
