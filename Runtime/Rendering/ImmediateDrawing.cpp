#include "Runtime/Rendering/ImmediateDrawing.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexLayout.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace {

/// A mesh as the device's sub-mesh drawing reads it; sub-meshes come as the device draws them
/// (strips as triangles while a tessellation stage is bound, quads as triangles otherwise).
class ImmediateMeshView final : public BatchMesh {
 public:
  ImmediateMeshView(const Mesh& mesh, bool tessellation) : m_Mesh(mesh), m_Tessellation(tessellation) {}
  int32_t GetSubMeshCount() const override { return int32_t(m_Mesh.GetSubMeshCount()); }
  const BatchSubMesh& GetSubMesh(int32_t index) const override {
    const SubMesh s = m_Mesh.GetSubMesh(uint32_t(index), m_Tessellation);
    m_SubMesh.topology = s.topology;
    m_SubMesh.firstIndex = s.firstByte / 2;
    m_SubMesh.indexCount = s.indexCount;
    m_SubMesh.firstVertex = s.firstVertex;
    m_SubMesh.vertexCount = s.vertexCount;
    return m_SubMesh;
  }
  bool HasIndexData() const override { return !m_Mesh.GetIndexBuffer().empty(); }
  const uint16_t* GetIndexData() const override {
    return reinterpret_cast<const uint16_t*>(m_Mesh.GetIndexBuffer().data());
  }
  bool PrepareBuffersForDraw(GfxDevice&, uint32_t, MeshBuffers&) override { return false; }
  SharedMeshData* AcquireSharedMeshData() override { return nullptr; }

 private:
  const Mesh& m_Mesh;
  bool m_Tessellation;
  mutable BatchSubMesh m_SubMesh;
};

/// Renderer types whose immediate meshes go through the dynamic vertex buffer.
constexpr int32_t kRendererTypeDynamicMeshA = kRendererNone;
constexpr int32_t kRendererTypeDynamicMeshB = 18;

constexpr int32_t kHullStage = 4;
constexpr int32_t kDomainStage = 5;

}  // namespace

void SetObjectMatrix(const Matrix4x4f& matrix, int32_t transformType) {
  if (GfxDevice* device = GetMainGfxDevice()) device->SetWorldMatrixWithScaleSign(matrix, transformType);
}

void DrawSubMeshFromBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexInputAssignment& channels,
                            int32_t subMeshIndex) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device || mesh.GetSubMeshCount() == 0) return;
  const bool tessellation = device->IsProgramStageBound(kHullStage) || device->IsProgramStageBound(kDomainStage);
  const ImmediateMeshView view(mesh, tessellation);
  const int32_t count = view.GetSubMeshCount();
  const int32_t index = subMeshIndex < 0 ? 0 : (subMeshIndex > count - 1 ? count - 1 : subMeshIndex);
  if (!view.HasIndexData() || view.GetSubMesh(index).indexCount == 0) return;
  DrawMeshSubset(*device, buffers, view, channels, index);
}

void DrawMeshRaw(const VertexInputAssignment& channels, Mesh& mesh, int32_t subMeshIndex, Mesh* additional) {
  MeshBuffers buffers;
  if (!Mesh::PrepareBuffersForDraw(mesh, buffers, channels.channelMask, additional, 0) || !buffers.IsValid()) return;
  DrawSubMeshFromBuffers(buffers, mesh, channels, subMeshIndex);
}

void DrawMeshNow(const VertexInputAssignment& channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex,
                 int32_t transformType) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  const Matrix4x4f savedView = device->GetViewMatrix();
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  if (CameraListManager* cameras = GetCameraListManager()) {
    if (Camera* camera = cameras->GetCurrentCamera()) device->SetViewMatrix(camera->GetWorldToCameraMatrix());
  }
  SetObjectMatrix(matrix, transformType);
  if (subMeshIndex == -1) {
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i) DrawMeshRaw(channels, mesh, int32_t(i));
  } else {
    DrawMeshRaw(channels, mesh, subMeshIndex);
  }
  device->SetViewMatrix(savedView);
  device->SetWorldMatrix(savedWorld);
}

void DrawMeshNowIdentityType(const VertexInputAssignment& channels, Mesh& mesh, const Matrix4x4f& matrix,
                             int32_t subMeshIndex) {
  DrawMeshNow(channels, mesh, matrix, subMeshIndex, 1);
}

void DrawMeshNowChecked(const VertexInputAssignment& channels, Mesh& mesh, uint32_t channelMask) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  const int32_t renderer = device->GetRenderer();
  if (renderer != kRendererTypeDynamicMeshA && renderer != kRendererTypeDynamicMeshB) {
    DrawMeshRaw(channels, mesh, 0);
    return;
  }
  const VertexData& source = mesh.GetVertexData();
  const uint32_t vertexCount = mesh.GetVertexCount();
  const uint32_t indexCount = uint32_t(mesh.GetIndexBuffer().size() / sizeof(uint16_t));
  VertexChannelLayout layout;
  const uint32_t stride = BuildVertexChannelLayout(channelMask, kDefaultVertexChannelFormats, layout);
  if (stride == 0 || vertexCount == 0) return;
  DynamicVBO& vbo = device->GetDynamicVBO();
  DynamicVBOChunkHandle chunk;
  if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &chunk)) return;
  // Channels the mesh lacks read zero rather than whatever the chunk held.
  std::memset(chunk.vbPtr, 0, size_t(stride) * vertexCount);
  StreamInfo streams[kMaxVertexStreams];
  streams[0].channelMask = channelMask;
  streams[0].stride = uint8_t(stride);
  CopyVertexChannels(vertexCount, channelMask & source.GetChannelMask(), source.GetStreams(),
                     source.GetChannels().channels, source.GetDataPtr(), streams, layout.channels,
                     static_cast<uint8_t*>(chunk.vbPtr));
  if (indexCount) std::memcpy(chunk.ibPtr, mesh.GetIndexBuffer().data(), indexCount * sizeof(uint16_t));
  vbo.ReleaseChunk(chunk, vertexCount, indexCount);
  MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannels(channelMask);
  vbo.DrawChunk(chunk, channels, channelMask, format->GetVertexDeclaration(*device, channelMask), nullptr, 0);
}

void DrawProceduralNow(int32_t topology, uint32_t vertexCount, uint32_t instanceCount) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  if (instanceCount > 1 && !GetGpuCapabilities().hasInstancing) {
    ErrorString("Can't do instanced Graphics.DrawProcedural");
    return;
  }
  device->DrawWithoutBuffers(topology, vertexCount, instanceCount);
  const int32_t elements = int32_t(uint64_t(instanceCount) * vertexCount);
  device->AddDrawCallStats(elements, elements, 1);
}

void DrawProceduralIndirectNow(int32_t topology, ComputeBufferID argumentsBuffer, uint32_t argumentsOffset) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (!caps.hasInstancing || !caps.hasIndirectDraw) {
    ErrorString("Can't do indirect Graphics.DrawProcedural");
    return;
  }
  if (argumentsBuffer == 0) {
    ErrorString("Graphics.DrawProcedural with invalid buffer");
    return;
  }
  device->DrawWithoutBuffersIndirect(topology, argumentsBuffer, argumentsOffset);
  device->AddDrawCallStats(1, 1, 1);
}
