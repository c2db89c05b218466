// The device's own cost: a draw call on the null device (no GPU work, so what is measured is
// the device layer) against copying the draw's record, which is the least any recorder of
// draws pays; and dynamic batching of many small meshes against drawing them one by one,
// with a plain copy of the same vertex bytes as the bandwidth floor of the CPU transform.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

namespace {

// Measures what submitting draws costs on the CPU. A Scene owns a null device, a row of BenchMesh
// objects and one BenchRenderer per mesh; DynamicBatchMeshRenderers gets at the meshes through the
// renderers listed in Scene::objects, while NullDeviceDraw takes the buffers straight from one
// mesh and calls the device itself. Two more benchmarks replace the device work with a memcpy, as
// a baseline for the rates. Meshes keep device buffers, so a Scene destroys them before its
// device, and main starts the runtime before a Scene is built.
constexpr uint32_t kChannels = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;
// Eight floats: 12 bytes of position, 12 of normal and 8 of texture coordinate. The channel
// offsets 0, 12 and 24 below and the size of the vertex array rest on this sum.
constexpr uint32_t kStride = 32;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kMeshIndices = 36;

// A cube-sized mesh: position, normal, one texture coordinate.
class BenchMesh : public BatchMesh {
 public:
  BenchMesh() : m_Data(kStride * kMeshVertices), m_Indices(kMeshIndices) {
    for (uint32_t v = 0; v < kMeshVertices; ++v) {
      float vertex[8] = {float(v), float(v % 4), 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f};
      std::memcpy(m_Data.data() + v * kStride, vertex, kStride);
    }
    // The indices run 0 to 23 and then 0 to 11, so none points past the 24 vertices.
    for (uint32_t i = 0; i < kMeshIndices; ++i) m_Indices[i] = uint16_t(i % kMeshVertices);
    m_View.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    m_View.layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    m_View.layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    m_View.data = m_Data.data();
    m_View.streamStrides[0] = kStride;
    m_View.vertexCount = kMeshVertices;
    m_SubMesh.indexCount = kMeshIndices;
    m_SubMesh.vertexCount = kMeshVertices;
    // The shared data borrows the address of m_View and the storage of m_Indices, as m_View
    // borrows that of m_Data. The vectors must not be resized from here on, and the mesh must
    // outlive whoever still reads through m_Shared.
    m_Shared = NewWithLabel<Shared>(kMemVertexData, &m_View, m_Indices.data());
  }
  // Gives up the mesh's own reference. The buffers exist only if PrepareBuffersForDraw ran, and
  // deleting them needs the device still alive.
  ~BenchMesh() override {
    m_Shared->Release(kMemVertexData);
    if (m_Device) {
      m_Device->DeleteBuffer(m_Buffers.streams[0].buffer);
      m_Device->DeleteBuffer(m_Buffers.indexBuffer);
    }
  }
  int32_t GetSubMeshCount() const override { return 1; }
  const BatchSubMesh& GetSubMesh(int32_t) const override { return m_SubMesh; }
  bool HasIndexData() const override { return true; }
  const uint16_t* GetIndexData() const override { return m_Indices.data(); }
  // Creates and fills the buffers on the first call, then hands out copies of the cached
  // description. Later calls ignore the device they are given, so a mesh belongs to the first
  // device that draws it.
  bool PrepareBuffersForDraw(GfxDevice& device, uint32_t, MeshBuffers& out) override {
    if (!m_Device) {
      m_Device = &device;
      m_Buffers.streams[0].buffer = device.CreateVertexBuffer();
      m_Buffers.streams[0].stride = kStride;
      m_Buffers.streamCount = 1;
      device.UpdateBuffer(m_Buffers.streams[0].buffer, kGfxBufferUsageStatic, 0, uint32_t(m_Data.size()), m_Data.data(),
                          0);
      m_Buffers.indexBuffer = device.CreateIndexBuffer();
      // The size is in bytes: 36 indices of two bytes make 72.
      device.UpdateBuffer(m_Buffers.indexBuffer, kGfxBufferUsageStatic, 0, kMeshIndices * 2, m_Indices.data(), 0);
      m_Buffers.availableChannels = kChannels;
      m_Buffers.layout = m_View.layout;
      m_Buffers.vertexDeclaration = device.GetVertexDeclaration(m_View.layout);
    }
    out = m_Buffers;
    return true;
  }
  // Adds a reference for the caller, which must be matched by a Release.
  SharedMeshData* AcquireSharedMeshData() override {
    m_Shared->AddRef();
    return m_Shared;
  }
  const std::vector<uint8_t>& Bytes() const { return m_Data; }

 private:
  class Shared : public SharedMeshData {
   public:
    Shared(const VertexDataView* view, const uint16_t* indices) : m_View(view), m_Indices(indices) {}
    const VertexDataView& GetVertexData() const override { return *m_View; }
    const uint16_t* GetIndexData() const override { return m_Indices; }
    uint32_t GetIndexCount() const override { return kMeshIndices; }
    const VertexDataView* m_View;
    const uint16_t* m_Indices;
  };
  std::vector<uint8_t> m_Data;
  std::vector<uint16_t> m_Indices;
  VertexDataView m_View;
  BatchSubMesh m_SubMesh;
  MeshBuffers m_Buffers;
  // Null until the first PrepareBuffersForDraw; it also serves as the mark that the buffers exist.
  GfxDevice* m_Device = nullptr;
  Shared* m_Shared;
};

// Places a borrowed mesh at its own x offset, so the renderers of a Scene differ in their world
// matrix: number 7 stands at x = 7.
class BenchRenderer : public BatchRenderer {
 public:
  BenchRenderer(BenchMesh* mesh, float x) : m_Mesh(mesh) { m_Matrix.SetTranslate(Vector3f(x, 0.0f, 0.0f)); }
  BatchMesh* GetBatchMesh() override { return m_Mesh; }
  uint32_t GetStaticBatchIndex() const override { return 0; }
  bool HasAdditionalVertexStreams() const override { return false; }
  const Matrix4x4f& GetWorldMatrix() const override { return m_Matrix; }
  int32_t GetTransformType() const override { return 0; }

 private:
  BenchMesh* m_Mesh;
  Matrix4x4f m_Matrix;
};

struct Scene {
  explicit Scene(int count) {
    device = static_cast<GfxDeviceNull*>(CreateGfxDeviceNull());
    for (int i = 0; i < count; ++i) {
      meshes.push_back(std::make_unique<BenchMesh>());
      renderers.push_back(std::make_unique<BenchRenderer>(meshes.back().get(), float(i)));
    }
    // The raw pointers stay good although the vectors grew, because the renderers and meshes live
    // on the heap behind unique_ptr.
    for (auto& r : renderers) objects.push_back({r.get(), 0, 0});
    pass.inputAssignment.Assign(kVertexInputPosition, kShaderChannelVertex);
    pass.inputAssignment.Assign(kVertexInputNormal, kShaderChannelNormal);
    pass.inputAssignment.Assign(kVertexInputTexCoord0, kShaderChannelTexCoord0);
  }
  // Members are destroyed only after this body has run, so without the explicit clears the meshes
  // would delete their buffers on a device already gone.
  ~Scene() {
    renderers.clear();
    meshes.clear();
    DeleteWithLabel(device, kMemGfxDevice);
  }
  GfxDeviceNull* device;
  std::vector<std::unique_ptr<BenchMesh>> meshes;
  std::vector<std::unique_ptr<BenchRenderer>> renderers;
  std::vector<BatchRenderObject> objects;
  BatchPassInfo pass;
};

// Per-draw overhead --------------------------------------------------------------------------

void NullDeviceDraw(benchmark::State& state) {
  Scene scene(1);
  MeshBuffers buffers;
  // Done before the loop, so that creating and filling the buffers is not timed.
  scene.meshes[0]->PrepareBuffersForDraw(*scene.device, kChannels, buffers);
  DrawBuffersRange range;
  range.indexCount = kMeshIndices;
  range.vertexCount = kMeshVertices;
  range.instanceCount = 1;
  GfxDevice& device = *scene.device;
  const Matrix4x4f world = scene.renderers[0]->GetWorldMatrix();
  for (auto _ : state) {
    device.SetWorldMatrix(world);
    device.DrawFromBuffers(buffers.indexBuffer, buffers.streams, 1, &range, 1, buffers.vertexDeclaration,
                           scene.pass.inputAssignment);
    // Makes the compiler assume that memory is read here, so it cannot drop the stores of an
    // iteration.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(NullDeviceDraw);

// Peer: copying the draw's matrix, stream and range into a command buffer.
void CopyDrawRecord(benchmark::State& state) {
  struct Record {
    Matrix4x4f world;
    VertexStreamSource stream;
    DrawBuffersRange range;
    VertexInputAssignment assignment;
  } record{};
  std::vector<uint8_t> commands(sizeof(Record) * 4096);
  size_t at = 0;
  for (auto _ : state) {
    std::memcpy(commands.data() + at, &record, sizeof(record));
    // The buffer holds exactly 4096 records, so the end is met by equality: after record 4095 the
    // offset returns to 0 and no copy runs past the buffer.
    at = at + sizeof(record) == commands.size() ? 0 : at + sizeof(record);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(CopyDrawRecord);

// Many small meshes ----------------------------------------------------------------------------

void DrawMeshes(benchmark::State& state, bool batching) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.device->AdvanceDynamicVBOFrame(0);
    // Cleared in each iteration, so the "draws" counter read after the loop covers the last
    // iteration alone, not the whole run.
    scene.device->ClearFrameStats();
    DynamicBatchMeshRenderers(*scene.device, scene.objects.data(), int32_t(scene.objects.size()), batching, scene.pass);
  }
  state.counters["draws"] = double(scene.device->GetFrameStats().GetCounters().deviceDrawCalls);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  // 1000 meshes of 24 vertices at 32 bytes count as 768000 bytes an iteration, the same amount
  // MeshBytesMemcpy reports.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kStride * kMeshVertices);
}

void MeshesMergedByTheBatcher(benchmark::State& state) { DrawMeshes(state, true); }
void MeshesDrawnOneByOne(benchmark::State& state) { DrawMeshes(state, false); }
BENCHMARK(MeshesMergedByTheBatcher)->Arg(1000);
BENCHMARK(MeshesDrawnOneByOne)->Arg(1000);

// Peer: copying the same vertex bytes, the floor of any CPU-side merge.
void MeshBytesMemcpy(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  std::vector<uint8_t> out(size_t(state.range(0)) * kStride * kMeshVertices);
  for (auto _ : state) {
    uint8_t* w = out.data();
    for (auto& mesh : scene.meshes) {
      std::memcpy(w, mesh->Bytes().data(), mesh->Bytes().size());
      // Packs the meshes end to end; each holds kStride * kMeshVertices bytes, so the last copy
      // ends exactly at the end of out.
      w += mesh->Bytes().size();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(MeshBytesMemcpy)->Arg(1000);

}  // namespace

// Bad arguments return before the runtime starts. Each Scene is local to its benchmark, so its
// device and meshes are gone before CleanupRuntime.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializeRuntime();
  InstallMeshVertexFormatHooks();  // merged draws take the mesh side's declarations
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
