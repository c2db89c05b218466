#pragma once
// The Metal side of the display surfaces: the layer, the off-screen, multisampled, depth and
// stencil textures of a surface record, their engine render surfaces, each frame's drawable,
// the blit onto it and its present; the texture caches that wrap CPU pixel buffers as textures
// for either API; and the table through which the Metal device reaches this platform. Main
// thread.

#include <cstdint>

struct VeltoDisplaySurfaceMTL;
class MTLTexture;

/// When the device reports ready: the multisample-supported flag.
void InitRenderingMTL();
/// Installs the platform's functions as the Metal device's platform table.
void RegisterDisplaySurfaceMTLPlatform();

void SetupLayerMTL(VeltoDisplaySurfaceMTL* surface);
void ReleaseSystemColorTextureMTL(VeltoDisplaySurfaceMTL* surface);
void SetupTargetTexturesMTL(VeltoDisplaySurfaceMTL* surface);
void ReleaseTargetTexturesMTL(VeltoDisplaySurfaceMTL* surface);
void SetupDepthStencilTexturesMTL(VeltoDisplaySurfaceMTL* surface);
void ReleaseDepthStencilTexturesMTL(VeltoDisplaySurfaceMTL* surface);
void WrapDisplayBuffersMTL(VeltoDisplaySurfaceMTL* surface);
void ReleaseDisplayBuffersMTL(VeltoDisplaySurfaceMTL* surface);
void AcquireNextDrawableMTL(VeltoDisplaySurfaceMTL* surface);
void PreparePresentMTL(VeltoDisplaySurfaceMTL* surface);
void PresentMTL(VeltoDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(VeltoDisplaySurfaceMTL* surface);

// --- Texture caches ------------------------------------------------------------------------------

/// A pixel buffer: CPU memory of 32-bit BGRA pixels, rows top first.
struct CVPixelBuffer {
  uint32_t width = 0, height = 0;
  uint8_t* bytes = nullptr;  // width * height * 4
};
/// A texture made by a cache over a pixel buffer: a GL texture name or a Metal texture.
struct CVTexture {
  uint32_t glTexture = 0;
  MTLTexture* metalTexture = nullptr;  // retained; its bytes are the pixel buffer's
  CVPixelBuffer* pixelBuffer = nullptr;
};
struct CVTextureCache;

/// A cache for the selected API; null (after "Error at CVOpenGLESTextureCacheCreate: %d")
/// when it cannot be made.
CVTextureCache* CreateCVTextureCache();
void FlushCVTextureCache(CVTextureCache* cache);
void ReleaseCVTextureCache(CVTextureCache* cache);
/// The GL cache uploads the buffer's pixels into a new texture; the Metal cache wraps them.
CVTexture* CreateTextureFromCVTextureCache(CVTextureCache* cache, CVPixelBuffer* buffer, uint32_t width,
                                           uint32_t height);
uint32_t GetGLTextureFromCVTextureCache(const CVTexture* texture);
MTLTexture* GetMetalTextureFromCVTextureCache(const CVTexture* texture);
/// The GL name (as a pointer-sized value) or the Metal texture, by the selected API.
void* GetTextureFromCVTextureCache(const CVTexture* texture);
CVPixelBuffer* CreatePixelBufferForTextureCache(uint32_t width, uint32_t height);
CVTexture* CreateCVTextureWithPixelBuffer(CVTextureCache* cache, uint32_t width, uint32_t height,
                                          CVPixelBuffer** pixelBuffer);
void ReleaseCVTexture(CVTexture* texture);
void ReleasePixelBuffer(CVPixelBuffer* buffer);
/// For tests: cache creation fails with this status (0: it succeeds).
void SetCVTextureCacheFailureStatus(int32_t status);
