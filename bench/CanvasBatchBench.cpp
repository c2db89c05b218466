// A canvas's batch generation from its instructions to the filled vertex and index buffers
// (entries, depth grid, sort, batches and the writer on the job workers, over the null device)
// for 1k, 10k and 50k quads (4 textures, 2 materials, 30% overlapping, a variant with 1%
// rotated out of the canvas plane), against copying the bytes the writer produces (252 per quad)
// and against a plain sort of the quads by material and texture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

constexpr uint32_t kQuadBytes = 4 * UI::kCanvasVertexStride + 6 * 2;

// One quad's vertex data, shared by every element as the text and image meshes of a canvas are.
class QuadMeshData final : public SharedMeshData {
 public:
  struct Vertex {
    float position[3];
    uint8_t color[4];
    float uv[2];
  };
  QuadMeshData() {
    m_Vertices = {{{0, 0, 0}, {255, 255, 255, 255}, {0, 0}},
                  {{0, 10, 0}, {255, 255, 255, 255}, {0, 1}},
                  {{10, 10, 0}, {255, 255, 255, 255}, {1, 1}},
                  {{10, 0, 0}, {255, 255, 255, 255}, {1, 0}}};
    m_View.layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    m_View.layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    m_View.layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    m_View.data = reinterpret_cast<const uint8_t*>(m_Vertices.data());
    m_View.streamStrides[0] = sizeof(Vertex);
    m_View.vertexCount = 4;
  }
  const VertexDataView& GetVertexData() const override { return m_View; }
  const uint16_t* GetIndexData() const override { return m_Indices; }
  uint32_t GetIndexCount() const override { return 6; }

 private:
  std::vector<Vertex> m_Vertices;
  const uint16_t m_Indices[6] = {0, 1, 2, 2, 3, 0};
  VertexDataView m_View;
};

QuadMeshData* g_Mesh = nullptr;
int32_t g_Materials[2] = {};

// Quads on a grid of 12-unit steps (10-unit quads: apart), every third of ten moved onto its
// neighbour (30% overlapping); with `rotated`, every hundredth turned about the x axis.
std::vector<UI::CanvasRenderInstruction> MakeInstructions(int count, bool rotated) {
  std::vector<UI::CanvasRenderInstruction> instructions(static_cast<size_t>(count));
  const int columns = 256;
  for (int i = 0; i < count; ++i) {
    UI::CanvasRenderInstruction& in = instructions[size_t(i)];
    in.drawCount = 1;
    in.materialIds[0] = g_Materials[i % 2];
    in.textureId = 1 + (i / 2) % 4;
    in.subMeshes[0] = UI::CanvasSubMesh{0, 6, 0, 4};
    in.SetMeshData(g_Mesh);
    in.index = i;
    const bool overlapping = i % 10 < 3;
    in.matrix.SetTranslate(
        Vector3f(float(i % columns) * 12.0f - (overlapping ? 6.0f : 0.0f), float(i / columns) * 12.0f, 0.0f));
    if (rotated && i % 100 == 50) {
      Matrix4x4f turn;
      turn.SetTranslationRotationScale(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.6f, 0.0f, 0.0f), kOrderZXY),
                                       Vector3f(1, 1, 1));
      in.matrix.MultiplyInPlace(turn);
    }
    in.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    in.UpdateCanvasBounds();
  }
  return instructions;
}

/// The global job queue with `workers` workers.
void UseWorkers(int workers) {
  DestroyJobQueue();
  SetProcessorCountOverride(workers + 1);
  CreateJobQueue();
  SetProcessorCountOverride(0);
}

void BM_CanvasGeneration(benchmark::State& state) {
  const int quads = int(state.range(0));
  UseWorkers(int(state.range(1)));
  std::vector<UI::CanvasRenderInstruction> instructions = MakeInstructions(quads, state.range(2) != 0);
  UI::CanvasBatchData data;
  for (auto _ : state) {
    data.ScheduleGeneration(quads, instructions.data(), quads * 4, quads * 6, true, 0.1f, 120, 1.0f);
    data.WaitForJobs();
  }
  state.counters["draws"] = double(data.GetDrawsInUse());
  state.counters["workers"] = double(GetJobWorkerCount());
  state.SetBytesProcessed(int64_t(state.iterations()) * quads * kQuadBytes);
  data.Release();
  for (UI::CanvasRenderInstruction& in : instructions) in.SetMeshData(nullptr);
  DestroyJobQueue();
}
BENCHMARK(BM_CanvasGeneration)
    ->ArgNames({"quads", "workers", "rotated"})
    ->ArgsProduct({{1000, 10000, 50000}, {1, 2, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The serial step alone: depths from the overlap grid and the sort by depth, material and
// texture, on the entries of the same quads (against the naive sort below).
void BM_CanvasSortEntries(benchmark::State& state) {
  const int quads = int(state.range(0));
  std::vector<UI::CanvasRenderInstruction> instructions = MakeInstructions(quads, state.range(1) != 0);
  std::vector<UI::CanvasBatchEntry> entries(instructions.size()), sorted(instructions.size());
  for (size_t i = 0; i < instructions.size(); ++i) {
    const UI::CanvasRenderInstruction& in = instructions[i];
    UI::CanvasBatchEntry& e = entries[i];
    e.materialId = in.materialIds[0];
    e.textureId = in.textureId;
    e.canvasBounds = in.canvasBounds;
    std::memcpy(e.overlapKeys, in.overlapKeys, sizeof e.overlapKeys);
    e.flat = in.flat;
    e.entryIndex = int32_t(i);
    e.valid = 1;
  }
  // The cell size the generation passes: the larger of the stored 120 and a tenth of the extent.
  MinMaxAABB extent;
  for (const UI::CanvasBatchEntry& e : entries) extent.Encapsulate(e.canvasBounds);
  const Vector3f size = extent.m_Max - extent.m_Min;
  const int32_t cellSize = std::max(120, int32_t(0.1f * std::max(size.x, size.y)));
  for (auto _ : state) {
    UI::SortBatchEntries(entries.data(), quads, cellSize, sorted.data());
    benchmark::DoNotOptimize(sorted.data());
  }
  for (UI::CanvasRenderInstruction& in : instructions) in.SetMeshData(nullptr);
}
BENCHMARK(BM_CanvasSortEntries)
    ->ArgNames({"quads", "rotated"})
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_MemcpyCanvasBytes(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * kQuadBytes;
  std::vector<uint8_t> source(bytes, 0x5A), destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyCanvasBytes)
    ->ArgName("quads")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_NaiveCanvasSort(benchmark::State& state) {
  struct Record {
    int32_t material, texture, index;
  };
  const int quads = int(state.range(0));
  std::vector<Record> source(static_cast<size_t>(quads)), sorted;
  for (int i = 0; i < quads; ++i) source[size_t(i)] = Record{g_Materials[i % 2], 1 + (i / 2) % 4, i};
  for (auto _ : state) {
    sorted = source;
    std::sort(sorted.begin(), sorted.end(), [](const Record& a, const Record& b) {
      if (a.material != b.material) return a.material < b.material;
      if (a.texture != b.texture) return a.texture < b.texture;
      return a.index < b.index;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_NaiveCanvasSort)
    ->ArgName("quads")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  SetMainGfxDevice(CreateGfxDeviceNull());
  {
    Material* materials[2] = {Material::CreateObject(), Material::CreateObject()};
    for (int i = 0; i < 2; ++i) g_Materials[i] = materials[i]->GetInstanceID();
    g_Mesh = NewWithLabel<QuadMeshData>(kMemVertexData);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    g_Mesh->Release(kMemVertexData);
    for (Material* material : materials) DestroyObject(material);
  }
  DestroyMainGfxDevice();
  CleanupAllClasses();
  DestroyMessageRegistry();
  CleanupRuntime();
  return 0;
}
