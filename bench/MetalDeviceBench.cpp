// The Metal device over the Metal stand-in (frame log off). The draw path (state application, the
// per-draw constants, the cached pipeline and depth-stencil lookups and the encoder calls of
// DrawFromBuffers) against the same calls on the null device, which does no work of its own; the
// constant ring's per-draw copy-forward, a texture upload and a capture's conversion to RGBA8
// against memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace {

struct Screen {
  MTLDevice* device = new MTLDevice();
  MTLCommandQueue* queue = device->newCommandQueue();
  RenderSurfaceMetal color{};
  RenderSurfaceMetal depth{};
  Screen() {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = 64, d->height = 64, d->pixelFormat = MTLPixelFormatBGRA8Unorm;
    color.texture = device->newTextureWithDescriptor(d);
    d->pixelFormat = MTLPixelFormatDepth32Float;
    depth.texture = device->newTextureWithDescriptor(d);
    d->release();
    for (RenderSurfaceMetal* s : {&color, &depth})
      s->width = 64, s->height = 64, s->samples = 1, s->dim = kTexDim2D, s->backBuffer = 1;
    color.colorSurface = 1;
  }
  ~Screen() {
    MTLWaitForGpuIdle();
    MTLRelease(color.texture);
    MTLRelease(depth.texture);
    queue->release();
    device->release();
  }
};
Screen* g_Screen = nullptr;

// One program per stage with a 64-byte constant buffer holding the model-view-projection matrix.
struct Programs {
  GpuProgramParameters vertexParameters, fragmentParameters;
  GpuProgramMetal* vertex;
  GpuProgramMetal* fragment;
  Programs() {
    vertexParameters.AddConstantBuffer(1, 64);
    vertexParameters.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, 0, nullptr);
    fragmentParameters.AddConstantBuffer(2, 64);
    vertex = NewWithLabel<GpuProgramMetal>(kMemGfxDevice, int32_t(kShaderStageVertex), new MTLFunction("xlatMtlMain"));
    fragment =
        NewWithLabel<GpuProgramMetal>(kMemGfxDevice, int32_t(kShaderStageFragment), new MTLFunction("xlatMtlMain"));
    vertex->SetParameters(&vertexParameters);
    fragment->SetParameters(&fragmentParameters);
  }
};

// Draws per frame: a frame's worth, so the frame's own cost is shared out as in a game.
constexpr int kDrawsPerFrame = 200;

template <bool kMetal>
void DrawFrames(benchmark::State& state) {
  MTLAutoreleasePool outer;
  GfxDevice* device = nullptr;
  Programs* programs = nullptr;
  if (kMetal) {
    MetalPlatformInterface table;
    table.getMetalBundle = [] { return &MTLGetBundle(); };
    table.getMetalDevice = [] { return g_Screen->device; };
    table.getMainDisplayCommandQueue = [] { return g_Screen->queue; };
    table.getMainDisplayColorBuffer = []() -> const RenderSurfaceBase* { return &g_Screen->color; };
    table.getMainDisplayDepthBuffer = []() -> const RenderSurfaceBase* { return &g_Screen->depth; };
    SetMetalPlatformInterface(&table);
    device = CreateGfxDeviceMetal();
    programs = new Programs();
  } else {
    device = CreateGfxDeviceNull();
  }
  SetMainGfxDevice(device);
  GfxBuffer* buffer = device->CreateVertexBuffer();
  std::vector<float> positions(3 * 3, 0.5f);
  device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, uint32_t(positions.size() * 4), positions.data(), 0);
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputGeneric0, kShaderChannelVertex);
  const VertexStreamSource stream{buffer, 12, 0};
  DrawBuffersRange range;
  range.vertexCount = 3;
  device->SetDepthState(device->CreateDepthState(GfxDepthState()));
  device->SetRasterState(device->CreateRasterState(GfxRasterState()));
  Matrix4x4f world;
  for (auto _ : state) {
    MTLAutoreleasePool frame;
    if (kMetal) BeginMetalFrameOnSurface(&g_Screen->color, &g_Screen->depth);
    device->BeginFrame();
    if (kMetal) {
      GpuProgram* bound[kShaderStageCount] = {nullptr, programs->vertex, programs->fragment};
      const uint8_t* blocks[kShaderStageCount] = {};
      static_cast<GfxDeviceMetal*>(device)->SetShaders(bound, nullptr, blocks);
    }
    for (int i = 0; i < kDrawsPerFrame; ++i) {
      world.SetTranslate(Vector3f(float(i), 0.0f, 0.0f));
      device->SetWorldMatrix(world);
      device->DrawFromBuffers(nullptr, &stream, 1, &range, 1, declaration, inputs);
    }
    device->PresentBackBuffer();
    device->EndFrame();
    if (kMetal)
      if (MTLCommandBuffer* commands = TakeMetalCommandBufferForCommit()) commands->commit();
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
  device->DeleteBuffer(buffer);
  if (programs) {
    device->DestroyGpuProgram(programs->vertex);
    device->DestroyGpuProgram(programs->fragment);
    delete programs;
  }
  DestroyMainGfxDevice();
  SetMetalPlatformInterface(nullptr);
}

void MetalDeviceDrawFromBuffers(benchmark::State& state) { DrawFrames<true>(state); }
void NullDeviceDrawFromBuffers(benchmark::State& state) { DrawFrames<false>(state); }
BENCHMARK(MetalDeviceDrawFromBuffers);
BENCHMARK(NullDeviceDrawFromBuffers);

// The ring's per-draw step: a new block of 256 bytes of constants reserved and then copied
// forward for the next draw, against a memcpy of the same bytes.
constexpr uint32_t kConstantBlockBytes = 256;

void MetalConstantRingCopyForward(benchmark::State& state) {
  MTLAutoreleasePool pool;
  MetalConstantBufferRing ring;
  ring.BeginFrame(g_Screen->device);
  for (auto _ : state) {
    ring.BeginBlock();
    ring.Reserve(kShaderStageVertex, kConstantBlockBytes);
    ring.Align(g_Screen->device);
    ring.CloseBlock(g_Screen->device);
    benchmark::DoNotOptimize(ring.mapped);
  }
  state.SetBytesProcessed(state.iterations() * kConstantBlockBytes);
}
// The peers: a memcpy of the bytes the Metal side moves.
void MemcpyBytes(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 0x7F), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
void MemcpyConstantBlock(benchmark::State& state) { MemcpyBytes(state, kConstantBlockBytes); }
BENCHMARK(MetalConstantRingCopyForward);
BENCHMARK(MemcpyConstantBlock);

// A 1024 x 1024 RGBA upload into the id's texture (made once, then written), against a memcpy of
// the same 4 MiB.
constexpr int32_t kUploadSize = 1024;

void MetalUploadTexture2DRGBA(benchmark::State& state) {
  MTLAutoreleasePool pool;
  MetalPlatformInterface table;
  table.getMetalBundle = [] { return &MTLGetBundle(); };
  table.getMetalDevice = [] { return g_Screen->device; };
  table.getMainDisplayCommandQueue = [] { return g_Screen->queue; };
  SetMetalPlatformInterface(&table);
  GfxDevice* device = CreateGfxDeviceMetal();
  SetMainGfxDevice(device);
  std::vector<uint8_t> pixels(size_t(kUploadSize) * kUploadSize * 4, 0x7F);
  const TextureID id(4242);
  for (auto _ : state)
    device->UploadTexture2D(id, kTexDim2D, pixels.data(), int32_t(pixels.size()), kUploadSize, kUploadSize, 4, 1, 0, 0,
                            0);
  state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
  device->DeleteTexture(id);
  DestroyMainGfxDevice();
  SetMetalPlatformInterface(nullptr);
}
void MemcpyTexture2DRGBA(benchmark::State& state) { MemcpyBytes(state, size_t(kUploadSize) * kUploadSize * 4); }
BENCHMARK(MetalUploadTexture2DRGBA);
BENCHMARK(MemcpyTexture2DRGBA);

// A captured 640 x 480 BGRA8 frame turned into RGBA8 where it lies (the capture's conversion), by
// the 8-bit formats' byte path and by decoding and encoding each pixel as the generic formats
// are, against a memcpy of the same bytes.
constexpr size_t kCapturePixels = size_t(640) * 480;

std::vector<uint8_t> CapturedFrame() {
  std::vector<uint8_t> pixels(kCapturePixels * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 2560);
  return pixels;
}
void MetalCaptureToRGBA8(benchmark::State& state) {
  std::vector<uint8_t> pixels = CapturedFrame();
  for (auto _ : state) {
    MTLPixelsToRGBA8(MTLPixelFormatBGRA8Unorm, pixels.data(), kCapturePixels, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}
void MetalCaptureToRGBA8PerPixel(benchmark::State& state) {
  std::vector<uint8_t> pixels = CapturedFrame();
  for (auto _ : state) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
      float value[4];
      MTLDecodePixel(MTLPixelFormatBGRA8Unorm, &pixels[i], value);
      MTLEncodePixel(MTLPixelFormatRGBA8Unorm, value, &pixels[i]);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}
void MemcpyCaptureRGBA8(benchmark::State& state) { MemcpyBytes(state, kCapturePixels * 4); }
BENCHMARK(MetalCaptureToRGBA8);
BENCHMARK(MetalCaptureToRGBA8PerPixel);
BENCHMARK(MemcpyCaptureRGBA8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializeRuntime();
  CreateTextureIdMap();
  g_Screen = new Screen();
  benchmark::RunSpecifiedBenchmarks();
  delete g_Screen;
  DestroyTextureIdMap();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
