// Batched sprites: 8192 sprite renderers of 4 vertices drawn through RenderMultiple on the null
// device with 0, 2 and 8 job workers writing the vertices, against a single-thread memcpy of
// the same 32768 x 24 bytes (the least that putting those vertices into a buffer costs); and
// the merged-draw transform of 1000 meshes of 24 vertices (position, normal, uv) against the
// same transform written with glm.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

constexpr int kSprites = 8192;
constexpr uint32_t kSpriteVertexBytes = 24;  // position, colour, uv
constexpr int kMeshes = 1000;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kMeshStride = 32;  // position, normal, uv

std::vector<PendingDraw>* g_Draws = nullptr;

/// The global job queue with `workers` workers (none: jobs run on the drawing thread).
void UseWorkers(int workers) {
  DestroyJobQueue();
  if (workers == 0) return;
  SetProcessorCountOverride(workers + 1);
  CreateJobQueue();
  SetProcessorCountOverride(0);
}

void BM_SpriteRenderMultiple(benchmark::State& state) {
  UseWorkers(int(state.range(0)));
  GfxDevice& device = *GetMainGfxDevice();
  DrawBatchFrame frame;
  frame.draws = g_Draws->data();
  frame.count = int32_t(g_Draws->size());
  frame.dynamicBatching = 1;
  DrawBatchPass pass;
  pass.channels.Assign(kVertexInputPosition, kShaderChannelVertex);
  pass.channels.Assign(kVertexInputColor, kShaderChannelColor);
  pass.channels.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  uint16_t frameIndex = 0;
  for (auto _ : state) {
    device.BeginFrame();
    (*g_Draws)[0].renderer->RenderMultiple(frame, pass);
    device.EndFrame();
    // As the player loop does: the frame's dynamic-buffer space is reused by the next one.
    device.AdvanceDynamicVBOFrame(++frameIndex);
  }
  state.counters["workers"] = double(GetJobWorkerCount());
  state.SetBytesProcessed(int64_t(state.iterations()) * kSprites * 4 * kSpriteVertexBytes);
  UseWorkers(0);
}
BENCHMARK(BM_SpriteRenderMultiple)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_MemcpySpriteVertices(benchmark::State& state) {
  const size_t bytes = size_t(kSprites) * 4 * kSpriteVertexBytes;
  std::vector<uint8_t> source(bytes, 0x5A), destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpySpriteVertices)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the batch's rules alone ask before any vertex is written: each renderer object read in
// draw order (its sprite reference, tint and mirroring, the draw's matrix) and staged into the
// batch's job data, 64 sprites to a job allocated as the batch's jobs are (reference, tint,
// channel mask and the matrix with its flip), every job freed once filled; nothing else.
void BM_StageSpriteBatchJobs(benchmark::State& state) {
  const std::vector<PendingDraw>& draws = *g_Draws;
  std::vector<SpriteBatchJobData*> jobs;
  jobs.reserve(size_t(kSpriteBatchJobsPerDraw) * 2);
  for (auto _ : state) {
    SpriteBatchJobData* open = nullptr;
    for (const PendingDraw& draw : draws) {
      const auto* renderer = static_cast<const SpriteRenderer*>(draw.renderer);
      if (!open) {
        open = NewWithLabel<SpriteBatchJobData>(kMemTempJobAlloc);
        jobs.push_back(open);
      }
      const uint32_t k = open->count++;
      open->sprites[k] = reinterpret_cast<SharedSpriteRenderData*>(intptr_t(renderer->GetSpriteID()));
      open->colors[k] = renderer->GetColor();
      open->channelMasks[k] = 0x0Du;
      Matrix4x4f& matrix = open->matrices[k];
      matrix = draw.worldMatrix;
      if (renderer->GetFlipX() || renderer->GetFlipY())
        matrix.ScaleColumns(Vector3f(renderer->GetFlipX() ? -1.0f : 1.0f, renderer->GetFlipY() ? -1.0f : 1.0f, 1.0f));
      if (open->count == uint32_t(kSpritesPerBatchJob)) open = nullptr;
    }
    benchmark::ClobberMemory();
    for (SpriteBatchJobData* job : jobs) DeleteWithLabel(job, kMemTempJobAlloc);
    jobs.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_StageSpriteBatchJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct MergedMeshes {
  MergedMeshes() : source(kMeshVertices * kMeshStride / 4), output(size_t(kMeshes) * kMeshVertices * kMeshStride) {
    for (uint32_t v = 0; v < kMeshVertices; ++v) {
      const float vertex[8] = {float(v), float(v % 4), 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.25f};
      std::memcpy(&source[v * 8], vertex, sizeof(vertex));
    }
    for (int i = 0; i < kMeshes; ++i) {
      Matrix4x4f m;
      m.SetTranslate(Vector3f(float(i % 40), float(i / 40), 3.0f));
      m.m_Data[0] = 1.5f;
      matrices.push_back(m);
    }
  }
  std::vector<float> source;
  std::vector<uint8_t> output;
  std::vector<Matrix4x4f> matrices;
};

void BM_MergedDrawTransform(benchmark::State& state) {
  MergedMeshes meshes;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(meshes.source.data());
  for (auto _ : state) {
    uint8_t* out = meshes.output.data();
    for (const Matrix4x4f& m : meshes.matrices) {
      TransformVerticesForMergedDraw(out, m, kMeshVertices, base, 12, -1, kMeshStride, base + 24, 8, kMeshStride, 0);
      out += kMeshVertices * kMeshStride;
    }
    benchmark::DoNotOptimize(meshes.output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kMeshVertices);
}
BENCHMARK(BM_MergedDrawTransform)->Unit(benchmark::kMicrosecond);

void BM_MergedDrawTransformGlm(benchmark::State& state) {
  MergedMeshes meshes;
  std::vector<glm::mat4> matrices;
  for (const Matrix4x4f& m : meshes.matrices) {
    glm::mat4 g;
    std::memcpy(&g[0][0], m.m_Data, 64);  // both column-major
    matrices.push_back(g);
  }
  for (auto _ : state) {
    uint8_t* out = meshes.output.data();
    for (const glm::mat4& m : matrices) {
      const glm::mat3 normalMatrix(m);
      const float* in = meshes.source.data();
      for (uint32_t v = 0; v < kMeshVertices; ++v, in += 8, out += kMeshStride) {
        const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
        const glm::vec3 n = normalMatrix * glm::vec3(in[3], in[4], in[5]);
        const float vertex[8] = {p.x, p.y, p.z, n.x, n.y, n.z, in[6], in[7]};
        std::memcpy(out, vertex, sizeof(vertex));
      }
    }
    benchmark::DoNotOptimize(meshes.output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kMeshVertices);
}
BENCHMARK(BM_MergedDrawTransformGlm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterMeshClasses();
  RegisterRendererClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  SetMainGfxDevice(CreateGfxDeviceNull());
  {
    // One quad sprite shared by every renderer, each at its own place with its own tint.
    auto* sprite =
        static_cast<Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const SpriteVertex vertices[4] = {
        {{-0.5f, -0.5f, 0}, {0, 0}}, {{-0.5f, 0.5f, 0}, {0, 1}}, {{0.5f, 0.5f, 0}, {1, 1}}, {{0.5f, -0.5f, 0}, {1, 0}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    sprite->SetGeometry(vertices, 4, indices, 6);
    std::vector<SpriteRenderer*> renderers;
    std::vector<PendingDraw> draws;
    for (int i = 0; i < kSprites; ++i) {
      auto* renderer = static_cast<SpriteRenderer*>(
          CreateObjectFromClassID(kSpriteRendererClassID, 0, kMemBaseObject, kCreateObjectDefault));
      renderer->SetSprite(sprite->GetInstanceID());
      renderer->SetColor(ColorRGBAf(float(i % 7) / 7.0f, 1.0f, 0.5f, 1.0f));
      Matrix4x4f world;
      world.SetTranslate(Vector3f(float(i % 128), float(i / 128), 0.0f));
      draws.push_back(PendingDraw{world, renderer, -1, 0, 0});
      renderers.push_back(renderer);
    }
    g_Draws = &draws;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (SpriteRenderer* renderer : renderers) DestroyObject(renderer);
    DestroyObject(sprite);
  }
  DestroyMainGfxDevice();
  CleanupAllClasses();
  DestroyMessageRegistry();
  CleanupRuntime();
  return 0;
}
