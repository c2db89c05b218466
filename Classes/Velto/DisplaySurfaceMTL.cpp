/*
 * Builds the Metal textures behind a surface record, wraps them as engine render surfaces and
 * carries a frame from drawable to present. Setup runs from the textures to WrapDisplayBuffersMTL,
 * which reads them from the record. A frame then goes through AcquireNextDrawableMTL,
 * PreparePresentMTL, PresentMTL and EndFrameRenderingMTL. Whether targetColorRT and
 * targetAAColorRT exist decides the path: the engine draws off screen, into a multisampled texture
 * or straight into the drawable. The second half makes textures over CPU pixel buffers for Metal
 * or GL, and the off-screen target can be one of them.
 */
#include "Classes/Velto/DisplaySurfaceMTL.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Classes/EngineRenderSurface.h"
#include "Classes/UI/RenderPluginDelegate.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"

namespace {
constexpr const char* kSourceMTL = "Classes/Velto/DisplaySurfaceMTL";

// The layer, the off-screen target and the multisampled texture take their format from here, so a
// resolve has the same format on both sides.
MTLPixelFormat ColorFormatOf(const VeltoDisplaySurfaceMTL* s) {
  return s->srgb ? MTLPixelFormatBGRA8Unorm_sRGB : MTLPixelFormatBGRA8Unorm;
}
RenderSurfaceDesc TargetDesc(const VeltoDisplaySurfaceMTL* s) {
  // A sample count of 0 or 1 becomes 1, while 4 stays 4, so the description agrees with the
  // textures made for the same record.
  return RenderSurfaceDesc{s->renderWidth, s->renderHeight, 1,
                           uint32_t(s->msaaSampleCount > 1 ? s->msaaSampleCount : 1), 1};
}
RenderSurfaceDesc SystemDesc(const VeltoDisplaySurfaceMTL* s) {
  return RenderSurfaceDesc{s->systemWidth, s->systemHeight, 1, 1, 1};
}

// The descriptor class found by name in the kit's bundle once.
MTLTextureDescriptor* NewTextureDescriptor(MTLTextureType type, uint64_t width, uint64_t height, MTLPixelFormat format,
                                           uint64_t samples) {
  static const MTLClass* cls = MTLGetBundle().classNamed("MTLTextureDescriptor");
  // The caller owns the descriptor and releases it once the texture is made.
  MTLTextureDescriptor* d = cls->allocAs<MTLTextureDescriptor>()->init();
  d->textureType = type, d->width = width, d->height = height, d->depth = 1, d->pixelFormat = format;
  d->arrayLength = 1, d->mipmapLevelCount = 1, d->sampleCount = samples;
  return d;
}
MTLTexture* NewTexture(MTLDevice* device, MTLTextureType type, uint64_t w, uint64_t h, MTLPixelFormat format,
                       uint64_t samples, const char* label) {
  // Without a device the result is null, and WrapDisplayBuffersMTL then treats that color texture
  // as absent.
  if (!device) return nullptr;
  MTLTextureDescriptor* d = NewTextureDescriptor(type, w, h, format, samples);
  MTLTexture* texture = device->newTextureWithDescriptor(d);
  d->release();
  if (texture && label) texture->setLabel(label);
  return texture;
}
template <class T>
void Clear(T*& slot) {
  // The slot is emptied after the release, so clearing it again cannot drop the same reference
  // twice.
  MTLRelease(slot);
  slot = nullptr;
}

VeltoDisplaySurfaceMTL* MainSurfaceMTL() {
  DisplayManager* manager = DisplayManager::Find();
  DisplayConnection* main = manager ? manager->GetMainDisplay() : nullptr;
  VeltoDisplaySurfaceBase* surface = main ? main->GetSurface() : nullptr;
  // The downcast holds only for a Metal surface, so a main display that runs on another API gives
  // null, as does a missing manager, display or surface.
  return surface && surface->api == kRenderingAPIMetal ? static_cast<VeltoDisplaySurfaceMTL*>(surface) : nullptr;
}
}  // namespace

void InitRenderingMTL() {
  // Starts from the current flags and changes one, so the other capabilities keep their values.
  GLESCapabilityFlags flags = GetGLESCapabilityFlags();
  flags.multisampleSupported = true;
  SetGLESCapabilityFlags(flags);
}

void RegisterDisplaySurfaceMTLPlatform() {
  MetalPlatformInterface table;
  table.getMetalBundle = [] { return GetMetalBundle(); };
  table.getMetalDevice = [] { return GetMetalDevice(); };
  table.getMainDisplayCommandQueue = []() -> MTLCommandQueue* {
    // Looked up on each call, so the queue follows the main display's present surface.
    VeltoDisplaySurfaceMTL* s = MainSurfaceMTL();
    return s ? s->commandQueue : nullptr;
  };
  table.initMainDisplayRendering = [] { InitMainDisplayRendering(); };
  table.getScreenSize = [](uint32_t* width, uint32_t* height) {
    int32_t w = 0, h = 0;
    EngineGetRenderingResolution(&w, &h);
    *width = uint32_t(w), *height = uint32_t(h);
  };
  table.startMainFrameRendering = [] { StartMainFrameRendering(); };
  table.getMainDisplayColorBuffer = []() -> const RenderSurfaceBase* { return GetMainDisplayColorBuffer(); };
  table.getMainDisplayDepthBuffer = []() -> const RenderSurfaceBase* { return GetMainDisplayDepthBuffer(); };
  table.systemVersionAtLeast8_1 = iosAtLeast8_1;
  SetMetalPlatformInterface(&table);
}

// --- Surfaces ------------------------------------------------------------------------------------

void SetupLayerMTL(VeltoDisplaySurfaceMTL* s) {
  // The texture kept from the last drawable is dropped before the layer's format and size change.
  ReleaseSystemColorTextureMTL(s);
  CAMetalLayer* layer = s->layer;
  if (!layer) return;
  layer->setPresentsWithTransaction(false);
  layer->setDrawsAsynchronously(true);
  layer->setBackgroundColor(0, 0, 0, 1);
  layer->setDevice(s->device);
  // The record keeps the same format that the layer gets on the next line.
  s->colorFormat = uint32_t(ColorFormatOf(s));
  layer->setPixelFormat(ColorFormatOf(s));
  // A framebuffer-only drawable could serve as nothing but a render target, yet PresentMTL reads
  // the drawable's pixels.
  layer->setFramebufferOnly(false);
  // Drawables have the system size. A different render size is handled by the off-screen target,
  // not by the layer.
  layer->setDrawableSize(s->systemWidth, s->systemHeight);
}

void ReleaseSystemColorTextureMTL(VeltoDisplaySurfaceMTL* s) { Clear(s->systemColorTexture); }

// The order matters: the target's reference and the cache texture go before the pixel buffer,
// because a Metal cache texture uses that buffer's memory as its storage. The cache itself goes
// last.
void ReleaseTargetTexturesMTL(VeltoDisplaySurfaceMTL* s) {
  Clear(s->targetColorRT);
  Clear(s->targetAAColorRT);
  ReleaseCVTexture(static_cast<CVTexture*>(s->cvTextureCacheTexture));
  s->cvTextureCacheTexture = nullptr;
  ReleasePixelBuffer(static_cast<CVPixelBuffer*>(s->cvPixelBuffer));
  s->cvPixelBuffer = nullptr;
  ReleaseCVTextureCache(static_cast<CVTextureCache*>(s->cvTextureCache));
  s->cvTextureCache = nullptr;
}

void SetupTargetTexturesMTL(VeltoDisplaySurfaceMTL* s) {
  ReleaseTargetTexturesMTL(s);
  const MTLPixelFormat format = ColorFormatOf(s);
  // An off-screen target is needed when the sizes differ or a texture cache is asked for.
  // Rendering 1280x720 for a 1920x1080 layer makes one; with both at 1920x1080 and no cache,
  // targetColorRT stays null and the engine draws into the drawable.
  if (s->renderWidth != s->systemWidth || s->renderHeight != s->systemHeight || s->useCVTextureCache) {
    if (s->useCVTextureCache) s->cvTextureCache = CreateCVTextureCache();
    // Tests the cache and not the setting, so when the cache cannot be made the plain texture
    // below takes its place.
    if (s->cvTextureCache) {
      CVPixelBuffer* buffer = nullptr;
      CVTexture* texture = CreateCVTextureWithPixelBuffer(static_cast<CVTextureCache*>(s->cvTextureCache),
                                                          s->renderWidth, s->renderHeight, &buffer);
      s->cvTextureCacheTexture = texture;
      s->cvPixelBuffer = buffer;
      // The record takes a reference of its own besides the one the cache texture holds.
      // ReleaseTargetTexturesMTL gives back both.
      s->targetColorRT = MTLRetain(GetMetalTextureFromCVTextureCache(texture));
    } else {
      s->targetColorRT = NewTexture(s->device, MTLTextureType2D, s->renderWidth, s->renderHeight, format, 1, nullptr);
    }
    if (s->targetColorRT) s->targetColorRT->setLabel("targetColorRT");
  }
  // Independent of the off-screen target: the multisampled texture resolves into targetColorRT if
  // there is one, else into the drawable's texture.
  if (s->msaaSampleCount > 1)
    s->targetAAColorRT = NewTexture(s->device, MTLTextureType2DMultisample, s->renderWidth, s->renderHeight, format,
                                    uint64_t(s->msaaSampleCount), "targetAAColorRT");
}

void ReleaseDepthStencilTexturesMTL(VeltoDisplaySurfaceMTL* s) {
  Clear(s->depthTexture);
  Clear(s->stencilTexture);
}

void SetupDepthStencilTexturesMTL(VeltoDisplaySurfaceMTL* s) {
  ReleaseDepthStencilTexturesMTL(s);
  // Made whether or not depth and stencil are disabled.
  const bool msaa = s->msaaSampleCount > 1;
  // Metal wants all attachments of a pass to have the same sample count, so depth and stencil
  // follow the color texture: with msaaSampleCount 4 both are 4-sample multisample textures, with
  // 0 or 1 plain 2D ones.
  const MTLTextureType type = msaa ? MTLTextureType2DMultisample : MTLTextureType2D;
  const uint64_t samples = msaa ? uint64_t(s->msaaSampleCount) : 1;
  s->depthTexture =
      NewTexture(s->device, type, s->renderWidth, s->renderHeight, MTLPixelFormatDepth32Float, samples, nullptr);
  s->stencilTexture =
      NewTexture(s->device, type, s->renderWidth, s->renderHeight, MTLPixelFormatStencil8, samples, nullptr);
}

// Must run after the texture setup functions, and again when they replace a texture, since the
// engine surfaces are built on the textures that are in the record now.
void WrapDisplayBuffersMTL(VeltoDisplaySurfaceMTL* s) {
  const RenderSurfaceDesc target = TargetDesc(s), system = SystemDesc(s);
  // The multisampled case is tested first because both textures can exist, and then targetColorRT
  // is the resolve destination. If it is null here, AcquireNextDrawableMTL supplies the drawable's
  // texture as the destination.
  if (s->targetAAColorRT)
    s->renderColorBuffer =
        EngineCreateColorSurfaceMTL(s->renderColorBuffer, s->targetAAColorRT, s->targetColorRT, target);
  else if (s->targetColorRT)
    s->renderColorBuffer = EngineCreateColorSurfaceMTL(s->renderColorBuffer, s->targetColorRT, nullptr, target);
  else
    s->renderColorBuffer = EngineInitRenderSurface(s->renderColorBuffer, true, system);  // filled from each drawable
  s->renderDepthBuffer = EngineCreateDepthSurfaceMTL(s->renderDepthBuffer, s->depthTexture, s->stencilTexture, target);
  // The system surfaces stand for the drawable as a blit destination, so they exist just when
  // there is an off-screen image to blit. PreparePresentMTL asserts both.
  if (s->targetColorRT) {
    s->systemColorBuffer = EngineInitRenderSurface(s->systemColorBuffer, true, system);
    s->systemDepthBuffer = EngineInitRenderSurface(s->systemDepthBuffer, false, system);
  } else {
    // A record that had an off-screen target before may still hold these two, so they are
    // destroyed and nulled.
    EngineDestroyRenderSurface(s->systemColorBuffer);
    EngineDestroyRenderSurface(s->systemDepthBuffer);
    s->systemColorBuffer = s->systemDepthBuffer = nullptr;
  }
}

void ReleaseDisplayBuffersMTL(VeltoDisplaySurfaceMTL* s) {
  // Goes over the addresses of the fields, so that the record's own pointers are nulled and not
  // copies of them.
  for (RenderSurfaceBase** surface :
       {&s->renderColorBuffer, &s->systemColorBuffer, &s->renderDepthBuffer, &s->systemDepthBuffer}) {
    EngineDestroyRenderSurface(*surface);
    *surface = nullptr;
  }
}

void AcquireNextDrawableMTL(VeltoDisplaySurfaceMTL* s) {
  // The old drawable is given back before the next is asked for, since a layer has a small pool
  // and nextDrawable can wait until one is free.
  Clear(s->drawable);
  s->drawable = s->layer ? MTLRetain(s->layer->nextDrawable()) : nullptr;
  // Without a drawable the engine surfaces stay as they are, and PresentMTL does nothing for this
  // frame.
  if (!s->drawable) return;
  MTLAssign(s->systemColorTexture, s->drawable->texture());
  // A drawable without a texture leaves nothing to wrap, so the cameras are detached from the
  // render surfaces and these are left unchanged.
  if (!s->systemColorTexture) {
    EngineDetachSurfaceFromCameras(s->renderColorBuffer, s->renderDepthBuffer);
    return;
  }
  // With an off-screen target, rendering does not depend on the drawable: just the blit
  // destination is wrapped anew.
  if (s->targetColorRT) {
    s->systemColorBuffer =
        EngineCreateColorSurfaceMTL(s->systemColorBuffer, s->systemColorTexture, nullptr, SystemDesc(s));
  } else {
    // With 4 samples the engine draws into targetAAColorRT and resolves into the drawable's
    // texture. With 1 sample it draws into the drawable's texture and the resolve texture is null.
    MTLTexture* color = s->targetAAColorRT ? s->targetAAColorRT : s->systemColorTexture;
    MTLTexture* resolve = s->targetAAColorRT ? s->systemColorTexture : nullptr;
    s->renderColorBuffer = EngineCreateColorSurfaceMTL(s->renderColorBuffer, color, resolve, TargetDesc(s));
  }
}

void PreparePresentMTL(VeltoDisplaySurfaceMTL* s) {
  // The capture reads the engine's own render surface, before the blit is set up, so its size is
  // the render size and not the layer's.
  if (s->allowScreenshot && EngineIsScreenshotRequested()) {
    EngineSetRenderTarget(s->renderColorBuffer, s->renderDepthBuffer);
    EngineCaptureScreenshot(int32_t(s->renderWidth), int32_t(s->renderHeight));
  }
  // Without an off-screen target the render surface already is, or resolves into, the drawable, so
  // no blit is needed.
  if (s->targetColorRT) {
    VELTO_PLATFORM_ASSERT(s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr, kSourceMTL,
                          "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
    EngineSetSystemBackBuffer(s->renderColorBuffer, s->systemColorBuffer, s->systemDepthBuffer);
  }
  VeltoAppController* controller = GetAppController();
  // The delegate is called last, after the capture and the back buffer setup.
  if (controller && controller->renderDelegate) controller->renderDelegate->OnFrameResolved();
}

void PresentMTL(VeltoDisplaySurfaceMTL* s) {
  if (!s->drawable) return;
  // The present is put on the frame's command buffer, so it follows the rendering encoded there.
  // With no current buffer this step is skipped, but the presenter below still runs.
  if (MTLCommandBuffer* buffer = GetCurrentMetalCommandBuffer()) buffer->presentDrawable(s->drawable);
  // A window run shows the drawable's pixels, as RGBA rows bottom first.
  const LayerPresenter presenter = GetLayerPresenter();
  MTLTexture* texture = s->drawable->texture();
  if (!presenter || !texture) return;
  const uint64_t w = texture->width(), h = texture->height();
  // The storage is reused from frame to frame, and being a reference to a heap object it is not
  // destroyed at exit.
  static std::vector<uint8_t>& pixels = *new std::vector<uint8_t>;
  pixels.resize(size_t(w * h * 4));
  const uint64_t rowBytes = w * MTLPixelFormatBytesPerPixel(texture->pixelFormat());
  // Metal rows run from the top and the presenter wants the bottom row first: with h = 3, source
  // row 0 is written to row 2, at byte 2 * w * 4, and source row 2 to row 0.
  for (uint64_t y = 0; y < h; ++y)
    MTLPixelsToRGBA8(texture->pixelFormat(), texture->levelBytes(0, 0) + y * rowBytes, size_t(w),
                     &pixels[size_t((h - 1 - y) * w * 4)]);
  // The null part tells the presenter that the whole picture may have changed.
  presenter(pixels.data(), int(w), int(h), nullptr);
}

// Gives back the frame's references, so it must come after PresentMTL, which still needs the
// drawable.
void EndFrameRenderingMTL(VeltoDisplaySurfaceMTL* s) {
  Clear(s->systemColorTexture);
  Clear(s->drawable);
}

// --- Texture caches ------------------------------------------------------------------------------

struct CVTextureCache {
  // The API selected when the cache was made. CreateTextureFromCVTextureCache goes by this and not
  // by the current selection.
  bool metal = false;
};

namespace {
int32_t s_CacheFailureStatus = 0;
bool MetalSelected() { return VeltoSelectedRenderingAPI() == kRenderingAPIMetal; }
}  // namespace

void SetCVTextureCacheFailureStatus(int32_t status) { s_CacheFailureStatus = status; }

CVTextureCache* CreateCVTextureCache() {
  // The Metal cache needs the system device, the GL one the main display's context.
  int32_t status = s_CacheFailureStatus;
  const bool metal = MetalSelected();
  // A status set for tests wins; otherwise a missing device or context gives the failure code.
  if (status == 0 && (metal ? GetMetalDevice() == nullptr : GetMainDisplayGLContext() == nullptr)) status = -6661;
  if (status != 0) {
    std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", status);
    return nullptr;
  }
  auto* cache = new CVTextureCache;
  cache->metal = metal;
  return cache;
}

void FlushCVTextureCache(CVTextureCache*) {}  // textures are made at once: nothing is pending
void ReleaseCVTextureCache(CVTextureCache* cache) { delete cache; }

CVPixelBuffer* CreatePixelBufferForTextureCache(uint32_t width, uint32_t height) {
  // An empty size gives null, which CreateTextureFromCVTextureCache takes as a failure.
  if (width == 0 || height == 0) return nullptr;
  auto* buffer = new CVPixelBuffer;
  buffer->width = width, buffer->height = height;
  // The pixels start as zeros. The width is widened before the multiplication: 640 x 480 gives
  // 307200 pixels of 4 bytes, 1228800 bytes. If the allocation fails, bytes is null and no texture
  // is made from the buffer.
  buffer->bytes = static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4));
  return buffer;
}

// Release the textures made over the buffer first: a Metal one still points into this memory.
void ReleasePixelBuffer(CVPixelBuffer* buffer) {
  if (!buffer) return;
  std::free(buffer->bytes);
  delete buffer;
}

CVTexture* CreateTextureFromCVTextureCache(CVTextureCache* cache, CVPixelBuffer* buffer, uint32_t width,
                                           uint32_t height) {
  CVTexture* texture = nullptr;
  // The requested size must be exactly the buffer's; a part of a buffer is refused like a null
  // cache or buffer.
  if (cache && buffer && buffer->bytes && width == buffer->width && height == buffer->height) {
    if (cache->metal) {
      if (GetMetalDevice()) {
        // The cache's texture is the pixel buffer's memory itself.
        MTLTextureDescriptor* d = NewTextureDescriptor(MTLTextureType2D, width, height, MTLPixelFormatBGRA8Unorm, 1);
        texture = new CVTexture;
        // No pixels are copied, so later CPU writes to the buffer show in the texture, and the
        // buffer must outlive it.
        texture->metalTexture = new MTLTexture(*d, buffer->bytes);
        d->release();
      }
    } else {
      // The GL cache: the BGRA pixels uploaded into a new RGBA texture.
      static auto genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(EGLGetCoreProcAddress("glGenTextures"));
      static auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(EGLGetCoreProcAddress("glBindTexture"));
      static auto texImage = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(EGLGetCoreProcAddress("glTexImage2D"));
      // GL calls act on the current context, so without one no texture is made and the failure is
      // reported below.
      if (genTextures && bindTexture && texImage && EGLGraphicsContext::GetCurrent()) {
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        // Swaps blue and red: the bytes 10, 20, 30, 255 become 30, 20, 10, 255. The GL texture is
        // a copy, so later writes to the buffer do not reach it.
        for (size_t i = 0; i < rgba.size(); i += 4)
          rgba[i] = buffer->bytes[i + 2], rgba[i + 1] = buffer->bytes[i + 1], rgba[i + 2] = buffer->bytes[i],
          rgba[i + 3] = buffer->bytes[i + 3];
        GLuint name = 0;
        genTextures(1, &name);
        bindTexture(GL_TEXTURE_2D, name);
        texImage(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        texture = new CVTexture;
        texture->glTexture = name;
      }
    }
  }
  if (!texture) {
    std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", -6683);
    return nullptr;
  }
  // A link without ownership: ReleaseCVTexture leaves the pixel buffer alone.
  texture->pixelBuffer = buffer;
  return texture;
}

uint32_t GetGLTextureFromCVTextureCache(const CVTexture* texture) {
  VELTO_PLATFORM_ASSERT(!MetalSelected(), kSourceMTL, "VeltoSelectedRenderingAPI() != apiMetal");
  return texture ? texture->glTexture : 0;
}

MTLTexture* GetMetalTextureFromCVTextureCache(const CVTexture* texture) {
  VELTO_PLATFORM_ASSERT(MetalSelected(), kSourceMTL, "VeltoSelectedRenderingAPI() == apiMetal");
  return texture ? texture->metalTexture : nullptr;
}

void* GetTextureFromCVTextureCache(const CVTexture* texture) {
  if (MetalSelected()) return GetMetalTextureFromCVTextureCache(texture);
  // A GL name of 0 turns into a null pointer, so both APIs report no texture in the same way.
  return reinterpret_cast<void*>(uintptr_t(GetGLTextureFromCVTextureCache(texture)));
}

CVTexture* CreateCVTextureWithPixelBuffer(CVTextureCache* cache, uint32_t width, uint32_t height,
                                          CVPixelBuffer** pixelBuffer) {
  CVPixelBuffer* buffer = CreatePixelBufferForTextureCache(width, height);
  // The buffer is handed out before the texture is tried, so the caller has to release it even
  // when the returned texture is null.
  if (pixelBuffer) *pixelBuffer = buffer;
  return CreateTextureFromCVTextureCache(cache, buffer, width, height);
}

void ReleaseCVTexture(CVTexture* texture) {
  if (!texture) return;
  if (texture->glTexture) {
    static auto deleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(EGLGetCoreProcAddress("glDeleteTextures"));
    // The name can be deleted only through a current context, so the call is made just when there
    // is one.
    if (deleteTextures && EGLGraphicsContext::GetCurrent()) deleteTextures(1, &texture->glTexture);
  }
  MTLRelease(texture->metalTexture);
  delete texture;
}
