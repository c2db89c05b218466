/*
 * Exposes the bytes of a captured frame as a GL or Metal texture. VideoSamplingInit creates the
 * texture cache, VideoSamplingSample swaps the previous frame's texture for one made from the new
 * frame, and VideoSamplingRelease gives back what the record holds. The record keeps one frame at
 * a time, so a texture value handed out counts only until the next sample or the release.
 */
#include "Classes/Velto/CMVideoSampling.h"

#include <GLES3/gl3.h>

#include "Classes/VeltoAppControllerRendering.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Core/Logging/Log.h"

namespace {
constexpr const char* kSamplingSource = "Classes/Velto/CMVideoSampling";

struct SamplingGL {
  PFNGLGETERRORPROC getError = nullptr;
  PFNGLGETINTEGERVPROC getIntegerv = nullptr;
  PFNGLBINDTEXTUREPROC bindTexture = nullptr;
  PFNGLTEXPARAMETERIPROC texParameteri = nullptr;
};
// The static is filled once, so a lookup that fails stays null for the life of the process; the
// users test the pointers before calling them.
const SamplingGL& SamplingFunctions() {
  static const SamplingGL gl = [] {
    SamplingGL g;
    g.getError = reinterpret_cast<PFNGLGETERRORPROC>(EGLGetCoreProcAddress("glGetError"));
    g.getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(EGLGetCoreProcAddress("glGetIntegerv"));
    g.bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(EGLGetCoreProcAddress("glBindTexture"));
    g.texParameteri = reinterpret_cast<PFNGLTEXPARAMETERIPROC>(EGLGetCoreProcAddress("glTexParameteri"));
    return g;
  }();
  return gl;
}

void CheckSamplingGLError(int line) {
  const SamplingGL& gl = SamplingFunctions();
  if (!gl.getError) return;
  const GLenum error = gl.getError();
  if (error != GL_NO_ERROR) PrintLog("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), kSamplingSource, line);
}
#define SAMPLING_GL_CHK(call)       \
  do {                              \
    call;                           \
    CheckSamplingGLError(__LINE__); \
  } while (0)

// Works on the 2D target of the active texture unit, so the earlier binding is read first and put
// back last; otherwise later drawing could pick up the video texture.
void SetLinearClamp(GLuint texture) {
  const SamplingGL& gl = SamplingFunctions();
  if (!gl.bindTexture || !gl.texParameteri || !gl.getIntegerv || !EGLGraphicsContext::GetCurrent()) return;
  GLint bound = 0;
  SAMPLING_GL_CHK(gl.getIntegerv(GL_TEXTURE_BINDING_2D, &bound));
  SAMPLING_GL_CHK(gl.bindTexture(GL_TEXTURE_2D, texture));
  SAMPLING_GL_CHK(gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
  // GL's default minification filter expects mipmaps; a texture with just its base level would be
  // incomplete under it.
  SAMPLING_GL_CHK(gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
  // ES 2.0 samples textures whose sides are not powers of two, such as 640x480, only when they
  // clamp to the edge.
  SAMPLING_GL_CHK(gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
  SAMPLING_GL_CHK(gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
  SAMPLING_GL_CHK(gl.bindTexture(GL_TEXTURE_2D, GLuint(bound)));
}
#undef SAMPLING_GL_CHK
}  // namespace

// Overwrites the pointers without releasing them, so the record must be fresh or already released.
void VideoSamplingInit(CMVideoSampling* sampling) {
  sampling->cvImageBuffer.reset();
  sampling->cvTextureCacheTexture = nullptr;
  sampling->pixelBuffer = CVPixelBuffer{};
  sampling->cvTextureCache = CreateCVTextureCache();
}

void VideoSamplingRelease(CMVideoSampling* sampling) {
  sampling->cvImageBuffer.reset();
  sampling->pixelBuffer = CVPixelBuffer{};
  ReleaseCVTexture(sampling->cvTextureCacheTexture);
  sampling->cvTextureCacheTexture = nullptr;
  ReleaseCVTextureCache(sampling->cvTextureCache);
  sampling->cvTextureCache = nullptr;
}

intptr_t VideoSamplingSample(CMVideoSampling* sampling, const std::shared_ptr<CMSampleBuffer>& sampleBuffer,
                             int32_t* width, int32_t* height) {
  // The frame's image buffer, retained; the cache reads its bytes in place.
  sampling->cvImageBuffer = sampleBuffer ? sampleBuffer->imageBuffer : nullptr;
  CVImageBuffer* image = sampling->cvImageBuffer.get();
  const uint32_t w = image ? image->width : 0, h = image ? image->height : 0;
  // A sample without an image reports 0 x 0 and still goes on, so the previous texture is dropped
  // and the result is 0.
  if (width) *width = int32_t(w);
  if (height) *height = int32_t(h);
  if (sampling->cvTextureCacheTexture) {
    ReleaseCVTexture(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    FlushCVTextureCache(sampling->cvTextureCache);
  }
  // The view holds a bare pointer into the image's bytes, which is why the record keeps the shared
  // image buffer alongside it.
  sampling->pixelBuffer = CVPixelBuffer{w, h, image ? image->bytes.data() : nullptr};
  sampling->cvTextureCacheTexture =
      image ? CreateTextureFromCVTextureCache(sampling->cvTextureCache, &sampling->pixelBuffer, w, h) : nullptr;
  const intptr_t texture =
      sampling->cvTextureCacheTexture
          ? reinterpret_cast<intptr_t>(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture))
          : 0;
  const int32_t api = VeltoSelectedRenderingAPI();
  // Under Metal the value is an object pointer and no GL name, so it must not reach the GL calls.
  if (texture && (api == kRenderingAPIOpenGLES2 || api == kRenderingAPIOpenGLES3)) SetLinearClamp(GLuint(texture));
  return texture;
}

intptr_t VideoSamplingCurrentTexture(CMVideoSampling* sampling) {
  return sampling->cvTextureCacheTexture
             ? reinterpret_cast<intptr_t>(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture))
             : 0;
}
