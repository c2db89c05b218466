// The threaded device's stream: commands and bytes per second from the main thread to the
// render thread through the 8 MiB ring (world matrices, draws, a 1 MiB buffer update), each
// against a memcpy of the same bytes (the least a recorder pays); and 1000 draws through the
// threaded client against the same draws on the direct null device. Each iteration ends
// when the worker has executed everything written in it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

namespace {

// Bytes one command takes in the stream (id, filler where the record holds pointers, record).
constexpr size_t kWorldMatrixBytes = 4 + 64;
constexpr size_t kDrawBytes = 8 + 64 + 16 + 28;
constexpr uint32_t kUpdateBytes = 1u << 20;

struct DrawSetup {
  explicit DrawSetup(GfxDevice& device) : device(device) {
    vertexBuffer = device.CreateVertexBuffer();
    indexBuffer = device.CreateIndexBuffer();
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    device.UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
    device.UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    declaration = device.GetVertexDeclaration(layout);
    stream.buffer = vertexBuffer;
    stream.stride = 12;
    range.indexCount = 3;
    range.vertexCount = 3;
  }
  ~DrawSetup() {
    device.DeleteBuffer(vertexBuffer);
    device.DeleteBuffer(indexBuffer);
  }
  void Draw() { device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, assignment); }

  GfxDevice& device;
  GfxBuffer* vertexBuffer;
  GfxBuffer* indexBuffer;
  VertexDeclaration* declaration;
  VertexStreamSource stream;
  DrawBuffersRange range;
  VertexInputAssignment assignment;
};

GfxDeviceClient* MakeClient() {
  return static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererNull, kGfxCreateThreaded));
}

void RingSetWorldMatrix(benchmark::State& state) {
  GfxDeviceClient* client = MakeClient();
  Matrix4x4f world = Matrix4x4f::identity;
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      world.m_Data[12] = float(i);
      client->SetWorldMatrix(world);
    }
    client->WaitForGpuIdle();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(kWorldMatrixBytes));
  DeleteWithLabel(client, kMemGfxDevice);
}
BENCHMARK(RingSetWorldMatrix)->Arg(1000)->UseRealTime();

void RingDrawFromBuffers(benchmark::State& state) {
  GfxDeviceClient* client = MakeClient();
  {
    DrawSetup draws(*client);
    for (auto _ : state) {
      for (int64_t i = 0; i < state.range(0); ++i) draws.Draw();
      client->WaitForGpuIdle();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(kDrawBytes));
  DeleteWithLabel(client, kMemGfxDevice);
}
BENCHMARK(RingDrawFromBuffers)->Arg(1000)->UseRealTime();

void RingUpdateBuffer1MiB(benchmark::State& state) {
  GfxDeviceClient* client = MakeClient();
  GfxBuffer* buffer = client->CreateVertexBuffer();
  std::vector<uint8_t> data(kUpdateBytes, 0x5A);
  for (auto _ : state) {
    client->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, kUpdateBytes, data.data(), 0);
    client->WaitForGpuIdle();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kUpdateBytes));
  client->DeleteBuffer(buffer);
  DeleteWithLabel(client, kMemGfxDevice);
}
BENCHMARK(RingUpdateBuffer1MiB)->UseRealTime();

// Peers: the same bytes copied once on one thread.
void CopyCommandBytes(benchmark::State& state, size_t commandBytes) {
  const size_t total = size_t(state.range(0)) * commandBytes;
  std::vector<uint8_t> source(total, 1), destination(total);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), total);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * int64_t(total));
}
void CopySetWorldMatrixBytes(benchmark::State& state) { CopyCommandBytes(state, kWorldMatrixBytes); }
void CopyDrawFromBuffersBytes(benchmark::State& state) { CopyCommandBytes(state, kDrawBytes); }
BENCHMARK(CopySetWorldMatrixBytes)->Arg(1000)->UseRealTime();
BENCHMARK(CopyDrawFromBuffersBytes)->Arg(1000)->UseRealTime();

void CopyUpdateBuffer1MiB(benchmark::State& state) {
  std::vector<uint8_t> source(kUpdateBytes, 0x5A), destination(kUpdateBytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), kUpdateBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kUpdateBytes));
}
BENCHMARK(CopyUpdateBuffer1MiB)->UseRealTime();

// 1000 draws through the threaded client (recorded, replayed by the worker) and directly.
// The same draws as RingDrawFromBuffers, compared with the direct device instead of a copy.
void ThreadedClientDraws(benchmark::State& state) { RingDrawFromBuffers(state); }
BENCHMARK(ThreadedClientDraws)->Arg(1000)->UseRealTime();

void DirectNullDeviceDraws(benchmark::State& state) {
  GfxDevice* device = CreateGfxDeviceNull();
  {
    DrawSetup draws(*device);
    for (auto _ : state)
      for (int64_t i = 0; i < state.range(0); ++i) draws.Draw();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  DeleteWithLabel(device, kMemGfxDevice);
}
BENCHMARK(DirectNullDeviceDraws)->Arg(1000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializeRuntime();
  CreateTextureIdMap();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyTextureIdMap();
  CleanupRuntime();
  return 0;
}
