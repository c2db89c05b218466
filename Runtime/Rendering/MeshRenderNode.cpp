/*
 * Captures a mesh's shared data into a block of the queue's arena, then draws and releases it from
 * that block without going back to the Mesh. Setup takes the references and stores the block's
 * offset and both callbacks in the node. Render turns the block into device buffers and one draw
 * range, and Cleanup gives the references back. Render needs the block as Setup left it, so
 * Cleanup has to come after the node's last draw, once per Setup.
 */
#include "Runtime/Rendering/MeshRenderNode.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Rendering/ImmediateDrawing.h"

namespace {

constexpr int32_t kHullStage = 4;
constexpr int32_t kDomainStage = 5;

/// The device buffers of the shared rendering data for the channels; false without vertex data.
bool BindSharedBuffers(GfxDevice& device, const SharedMeshRenderingData& record, const MeshData& data,
                       uint32_t requiredChannels, MeshBuffers& out) {
  const VertexData& vertices = data.m_VertexData;
  if (!record.m_VertexFormat || vertices.GetVertexCount() == 0) return false;
  out.indexBuffer = record.m_IndexBuffer;
  out.streamCount = 0;
  // Stops at the first empty slot, so streams are expected to be packed from slot 0; a buffer
  // after a gap would not be bound.
  for (int s = 0; s < kMaxVertexStreams && record.m_StreamBuffers[s]; ++s)
    out.streams[out.streamCount++] = VertexStreamSource{record.m_StreamBuffers[s], record.m_StreamStrides[s], 0};
  out.availableChannels = vertices.GetChannelMask();
  out.layout = vertices.GetChannels();
  // Runs after the mesh's own streams and channel mask are filled in, because it takes both
  // together with the channels the shader requires.
  AddDefaultVertexStreams(device, out, vertices.GetVertexCount(), requiredChannels, out.availableChannels);
  out.vertexDeclaration = record.m_VertexFormat->GetVertexDeclaration(device, requiredChannels, nullptr);
  return out.IsValid();
}

}  // namespace

namespace MeshRenderNode {

bool Setup(RenderNodeQueue& queue, uint32_t nodeIndex, Mesh& mesh) {
  // Both tests come before the allocation and the Acquire calls, so a false return leaves no
  // reference to release.
  if (!mesh.GetRenderingData() || !mesh.GetSharedMeshData()) return false;
  const uint32_t offset = queue.Allocate(sizeof(MeshRenderNodeData), alignof(MeshRenderNodeData));
  MeshRenderNodeData& block = *queue.GetArenaData<MeshRenderNodeData>(offset);
  block.renderingData = mesh.AcquireSharedMeshRenderingData();
  block.secondary = nullptr;
  block.meshData = mesh.AcquireSharedMeshData();
  block.extra = nullptr;
  RenderNode& node = queue.GetNode(nodeIndex);
  // The offset is what Render and Cleanup use to find the block; a negative value means the node
  // has none, and both return early.
  node.rendererDataOffset = int32_t(offset);
  node.renderCallback = &Render;
  node.cleanupCallback = &Cleanup;
  return true;
}

void Render(const RenderNodeQueue& queue, uint32_t nodeIndex, const VertexInputAssignment& channels,
            int32_t subMeshIndex) {
  GfxDevice* device = GetMainGfxDevice();
  const RenderNode& node = queue.GetNode(nodeIndex);
  if (!device || node.rendererDataOffset < 0) return;
  const MeshRenderNodeData& block = *queue.GetArenaData<MeshRenderNodeData>(uint32_t(node.rendererDataOffset));
  MeshBuffers buffers;
  if (!BindSharedBuffers(*device, *block.renderingData, *block.meshData, channels.channelMask, buffers)) return;
  const dynamic_array<SubMesh>& subMeshes = block.meshData->m_SubMeshes;
  if (subMeshes.empty()) return;
  const int32_t last = int32_t(subMeshes.size()) - 1;
  // Clamps the index at both ends: with 3 sub-meshes, -1 draws sub-mesh 0 and 7 draws sub-mesh 2.
  // The empty list was ruled out above, so last is at least 0.
  const SubMesh& subMesh = subMeshes[size_t(subMeshIndex < 0 ? 0 : (subMeshIndex > last ? last : subMeshIndex))];

  DrawBuffersRange range;
  range.topology = subMesh.topology;
  range.firstIndexByte = subMesh.firstByte;
  range.indexCount = subMesh.indexCount;
  range.baseVertex = uint32_t(subMesh.baseVertex);
  range.firstVertex = subMesh.firstVertex;
  range.vertexCount = subMesh.vertexCount;
  range.instanceCount = 1;
  const bool tessellation = device->IsProgramStageBound(kHullStage) || device->IsProgramStageBound(kDomainStage);
  // Strips cannot be drawn with a hull or domain stage bound, and quads are kept only for
  // tessellation. Both cases switch to the sub-mesh's triangulated index range, so topology, first
  // byte and count must change together.
  if ((subMesh.topology == kMeshTriangleStrip && tessellation) || (subMesh.topology == kMeshQuads && !tessellation)) {
    range.topology = kMeshTriangles;
    range.firstIndexByte = subMesh.triangulatedFirstByte;
    range.indexCount = subMesh.triangulatedIndexCount;
  }
  // Tested after the switch above, so an empty triangulated range is skipped too. Returning here
  // also leaves the device's object matrix and properties untouched.
  if (range.indexCount == 0 || !buffers.indexBuffer) return;

  SetObjectMatrix(node.worldMatrix, node.transformType);
  if (node.customProperties) device->SetShaderPropertiesCopied(node.customProperties->GetProperties());
  device->DrawFromBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                          buffers.vertexDeclaration, channels);
}

void Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex) {
  const RenderNode& node = queue.GetNode(nodeIndex);
  if (node.rendererDataOffset < 0) return;
  MeshRenderNodeData& block = *queue.GetArenaData<MeshRenderNodeData>(uint32_t(node.rendererDataOffset));
  block.renderingData->Release();
  if (block.secondary) block.secondary->Release();
  block.meshData->Release(kMemVertexData);
  if (block.extra) block.extra->Release();
  // The arena memory stays in place after the release, so the pointers are cleared to keep the
  // block from referring to released objects.
  block = MeshRenderNodeData{nullptr, nullptr, nullptr, nullptr};
}

}  // namespace MeshRenderNode
