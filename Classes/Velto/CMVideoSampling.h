#pragma once
// Turns a decoded video or camera frame into a texture of the current rendering device through
// the CoreVideo texture cache: the record keeps the cache, the texture of the last frame and
// that frame's image buffer. Main thread (the rendering thread of its GL calls).

#include <cstdint>
#include <memory>

#include "Classes/Velto/DisplaySurfaceMTL.h"

struct CMSampleBuffer;
struct CVImageBuffer;

struct CMVideoSampling {
  CVTextureCache* cvTextureCache = nullptr;
  CVTexture* cvTextureCacheTexture = nullptr;
  std::shared_ptr<CVImageBuffer> cvImageBuffer;  // retained
  CVPixelBuffer pixelBuffer;                     // the cache's view of the image buffer's bytes
};

/// Clears the fields and creates the texture cache.
void VideoSamplingInit(CMVideoSampling* sampling);
/// Releases the image buffer, the texture and the cache, in that order.
void VideoSamplingRelease(CMVideoSampling* sampling);
/// The frame's texture (GL name or Metal texture, pointer-sized), 0 when none could be made;
/// gives the frame's pixel size.
intptr_t VideoSamplingSample(CMVideoSampling* sampling, const std::shared_ptr<CMSampleBuffer>& sampleBuffer,
                             int32_t* width, int32_t* height);
intptr_t VideoSamplingCurrentTexture(CMVideoSampling* sampling);
