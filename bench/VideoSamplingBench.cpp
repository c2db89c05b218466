// One decoded 1280 x 720 BGRA video frame into a GL texture, on Mesa's headless context of a
// launched app: VideoSamplingSample (the texture cache makes the frame's texture, the sampling
// sets its filtering and wrapping) against glTexSubImage2D of the same bytes into a texture made
// once, in one run. Both sides end with glFinish so the upload is inside the time.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <memory>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/CMVideoSampling.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "bench/HeadlessBenchApp.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// One app serves both benchmarks. Each tests Get() before it touches the app, so a failed start is
// reported as a skipped benchmark. The 640 x 480 size is the app's own and has no bearing on the
// frame.
HeadlessBenchApp s_App(Size{640, 480});

// Builds a tightly packed frame of 1280 * 720 * 4 = 3,686,400 bytes. Multiplying by 7 and keeping
// the low 8 bits gives a varied pattern that repeats every 256 bytes, so the picture is not one
// flat colour.
std::shared_ptr<CMSampleBuffer> Frame() {
  auto image = std::make_shared<CVImageBuffer>();
  image->width = kWidth, image->height = kHeight;
  image->bytes.resize(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < image->bytes.size(); ++i) image->bytes[i] = uint8_t(i * 7);
  auto sample = std::make_shared<CMSampleBuffer>();
  sample->presentationTimeStamp = CMTimeZero();
  sample->imageBuffer = image;
  return sample;
}

// Entry points are fetched by name at run time. T has to be the function type that belongs to the
// name, because the cast checks nothing.
template <class T>
T Proc(const char* name) {
  return reinterpret_cast<T>(EGLGetCoreProcAddress(name));
}

void BM_VideoSamplingSample_1280x720(benchmark::State& state) {
  if (!s_App.Get()) return state.SkipWithError("the app did not start");
  // Holds the GL context for the rest of the function, so the calls below, including the final
  // release, run inside it.
  ScopedGLContext context(s_App.app->GetMainDisplay()->GetSurfaceGLES());
  auto finish = Proc<PFNGLFINISHPROC>("glFinish");
  const std::shared_ptr<CMSampleBuffer> frame = Frame();
  CMVideoSampling sampling;
  VideoSamplingInit(&sampling);
  // Without a texture cache there is nothing to sample through, so the benchmark gives up before
  // the loop.
  if (!sampling.cvTextureCache) return state.SkipWithError("no texture cache");
  for (auto _ : state) {
    int32_t width = 0, height = 0;
    benchmark::DoNotOptimize(VideoSamplingSample(&sampling, frame, &width, &height));
    // GL calls may return before their work is done. Waiting here charges the upload to the
    // iteration that asked for it.
    finish();
  }
  VideoSamplingRelease(&sampling);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
// Wall time is used because the driver may work on other threads, which this thread's processor
// time would miss.
BENCHMARK(BM_VideoSamplingSample_1280x720)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TexSubImage2D_1280x720(benchmark::State& state) {
  if (!s_App.Get()) return state.SkipWithError("the app did not start");
  ScopedGLContext context(s_App.app->GetMainDisplay()->GetSurfaceGLES());
  auto genTextures = Proc<PFNGLGENTEXTURESPROC>("glGenTextures");
  auto bindTexture = Proc<PFNGLBINDTEXTUREPROC>("glBindTexture");
  auto texImage = Proc<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
  auto texSubImage = Proc<PFNGLTEXSUBIMAGE2DPROC>("glTexSubImage2D");
  auto deleteTextures = Proc<PFNGLDELETETEXTURESPROC>("glDeleteTextures");
  auto finish = Proc<PFNGLFINISHPROC>("glFinish");
  const std::shared_ptr<CMSampleBuffer> frame = Frame();
  GLuint texture = 0;
  genTextures(1, &texture);
  bindTexture(GL_TEXTURE_2D, texture);
  // The null pointer reserves storage without uploading anything, so the loop only replaces
  // contents and does not allocate. Rows of 1280 * 4 = 5,120 bytes fit GL's default alignment of 4
  // without padding.
  texImage(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (auto _ : state) {
    texSubImage(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame->imageBuffer->bytes.data());
    finish();
  }
  deleteTextures(1, &texture);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_TexSubImage2D_1280x720)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
