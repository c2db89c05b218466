// A toolkit's frame of mesh work: 500 meshes of 400 vertices (position, colour, uv) and 600
// indices, every mesh refilled from script-side arrays and uploaded through the OpenGL ES device
// on Mesa's headless context; against the floors of the same bytes: glBufferData of each mesh's
// vertex and index bytes, and memcpy of them. The "heap_calls_per_frame" counter counts every
// malloc, calloc and realloc of the process during the timed frames (the driver's included), so
// the mesh side's own steady-state allocations show as the difference to the glBufferData peer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Meshes/Mesh.h"
#include "bench/Support/HeapCallCounter.h"

namespace {

constexpr int kMeshCount = 500;
constexpr uint32_t kVertexCount = 400;
constexpr uint32_t kIndexCount = 600;

struct ToolkitArrays {
  std::vector<Vector3f> positions = std::vector<Vector3f>(kVertexCount);
  std::vector<ColorRGBA32> colors = std::vector<ColorRGBA32>(kVertexCount, ColorRGBA32(255, 255, 255, 255));
  std::vector<Vector2f> uvs = std::vector<Vector2f>(kVertexCount);
  std::vector<int32_t> triangles = std::vector<int32_t>(kIndexCount);
  std::vector<uint16_t> indices16 = std::vector<uint16_t>(kIndexCount);

  ToolkitArrays() {
    for (uint32_t q = 0; q < kVertexCount / 4; ++q) {
      const int32_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (int i = 0; i < 6 && q * 6 + i < kIndexCount; ++i) triangles[q * 6 + i] = int32_t(q * 4) + quad[i];
    }
    for (uint32_t i = 0; i < kIndexCount; ++i) indices16[i] = uint16_t(triangles[i]);
  }
  // What a toolkit does before it hands the arrays over: moves its quads.
  void Animate(int frame) {
    for (uint32_t v = 0; v < kVertexCount; ++v) {
      positions[v] = Vector3f(float(v % 20) + float(frame & 7), float(v / 20), 0);
      uvs[v] = Vector2f(float(v & 1), float((v >> 1) & 1));
    }
  }
};

struct Scene {
  GfxDeviceGLES* device = nullptr;
  std::vector<Mesh*> meshes;
  ToolkitArrays arrays;

  bool Open() {
    if (!EGLOpenDisplay()) return false;
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    device = CreateGfxDeviceGLES(kRendererOpenGLES3);
    if (!device) return false;
    SetMainGfxDevice(device);
    device->BeginFrame();
    for (int i = 0; i < kMeshCount; ++i) {
      Mesh* mesh = NewWithLabel<Mesh>(kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
      mesh->MarkDynamic();
      meshes.push_back(mesh);
    }
    return true;
  }
  void Close() {
    for (Mesh* mesh : meshes) {
      mesh->MainThreadCleanup();
      DeleteWithLabel(mesh, kMemBaseObject);
    }
    meshes.clear();
    if (!device) return;
    device->EndFrame();
    DestroyMainGfxDevice();
    EGLShutdownMainDisplay();
    DestroyTextureIdMap();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void ReportPerFrame(benchmark::State& state, uint64_t heapCalls) {
  state.counters["heap_calls_per_frame"] = benchmark::Counter(double(heapCalls), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(int64_t(state.iterations()) * kMeshCount * int64_t(kVertexCount * 24 + kIndexCount * 2));
}

void BM_MeshRebuildAndUpload(benchmark::State& state) {
  Scene& scene = TheScene();
  int frame = 0;
  MeshBuffers buffers;
  // One frame outside the timing makes every buffer and record.
  for (Mesh* mesh : scene.meshes) {
    mesh->SetVertices(scene.arrays.positions.data(), kVertexCount);
    mesh->SetTriangles(scene.arrays.triangles.data(), kIndexCount, 0);
    Mesh::PrepareBuffersForDraw(*mesh, buffers, kShaderChannelMaskVertex, nullptr, 0);
  }
  uint64_t heapCalls = 0;
  for (auto _ : state) {
    scene.arrays.Animate(++frame);
    const uint64_t before = g_HeapCalls.load(std::memory_order_relaxed);
    for (Mesh* mesh : scene.meshes) {
      mesh->SetVertices(scene.arrays.positions.data(), kVertexCount);
      mesh->SetColors32(scene.arrays.colors.data(), kVertexCount);
      mesh->SetUVs2D(0, scene.arrays.uvs.data(), kVertexCount);
      mesh->SetTriangles(scene.arrays.triangles.data(), kIndexCount, 0);
      Mesh::PrepareBuffersForDraw(*mesh, buffers, kShaderChannelMaskVertex | kShaderChannelMaskColor, nullptr, 0);
    }
    heapCalls += g_HeapCalls.load(std::memory_order_relaxed) - before;
  }
  scene.device->WaitForGpuIdle();
  ReportPerFrame(state, heapCalls);
}

// Peer: the same vertex and index bytes of each mesh handed straight to glBufferData.
void BM_GLBufferDataSameBytes(benchmark::State& state) {
  Scene& scene = TheScene();
  const GLESEntryPoints& gl = scene.device->GetApi().gl;
  std::vector<GLuint> names(size_t(kMeshCount) * 2);
  gl.glGenBuffers(GLsizei(names.size()), names.data());
  std::vector<uint8_t> interleaved(size_t(kVertexCount) * 24);
  int frame = 0;
  uint64_t heapCalls = 0;
  for (auto _ : state) {
    scene.arrays.Animate(++frame);
    const uint64_t before = g_HeapCalls.load(std::memory_order_relaxed);
    for (int m = 0; m < kMeshCount; ++m) {
      for (uint32_t v = 0; v < kVertexCount; ++v) {
        uint8_t* out = &interleaved[size_t(v) * 24];
        std::memcpy(out, &scene.arrays.positions[v], 12);
        std::memcpy(out + 12, &scene.arrays.colors[v], 4);
        std::memcpy(out + 16, &scene.arrays.uvs[v], 8);
      }
      gl.glBindBuffer(GL_ARRAY_BUFFER, names[size_t(m) * 2]);
      gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size()), interleaved.data(), GL_DYNAMIC_DRAW);
      gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[size_t(m) * 2 + 1]);
      gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kIndexCount * 2), scene.arrays.indices16.data(),
                      GL_DYNAMIC_DRAW);
    }
    heapCalls += g_HeapCalls.load(std::memory_order_relaxed) - before;
  }
  gl.glFinish();
  gl.glDeleteBuffers(GLsizei(names.size()), names.data());
  scene.device->GetApi().ResetState(nullptr);  // the device's caches no longer match GL
  scene.device->ForgetCachedState();
  ReportPerFrame(state, heapCalls);
}

// Peer: the same bytes interleaved and copied into each mesh's block.
void BM_MemcpySameBytes(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<std::vector<uint8_t>> blocks(kMeshCount, std::vector<uint8_t>(kVertexCount * 24 + kIndexCount * 2));
  int frame = 0;
  uint64_t heapCalls = 0;
  for (auto _ : state) {
    scene.arrays.Animate(++frame);
    const uint64_t before = g_HeapCalls.load(std::memory_order_relaxed);
    for (std::vector<uint8_t>& block : blocks) {
      for (uint32_t v = 0; v < kVertexCount; ++v) {
        uint8_t* out = &block[size_t(v) * 24];
        std::memcpy(out, &scene.arrays.positions[v], 12);
        std::memcpy(out + 12, &scene.arrays.colors[v], 4);
        std::memcpy(out + 16, &scene.arrays.uvs[v], 8);
      }
      std::memcpy(&block[kVertexCount * 24], scene.arrays.indices16.data(), kIndexCount * 2);
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
    heapCalls += g_HeapCalls.load(std::memory_order_relaxed) - before;
  }
  ReportPerFrame(state, heapCalls);
}

BENCHMARK(BM_MeshRebuildAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLBufferDataSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!TheScene().Open()) {
    std::fprintf(stderr, "no EGL display or OpenGL ES device on this machine\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  TheScene().Close();
  benchmark::Shutdown();
  return 0;
}
