// The merged draw shared by all devices, and the batcher that decides what to merge.

#include <bit>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"

// Merged draw --------------------------------------------------------------------------------

void GfxDevice::BeginMergedDraw(const VertexInputAssignment& assignment, uint32_t availableChannels,
                                uint32_t stride, VertexDeclaration* declaration, uint32_t vertexCount,
                                uint32_t indexCount, int32_t topology) {
  MergedDrawState& m = m_MergedDraw;
  if (m.open) EndMergedDraw(0);
  m.startTime = GetGfxTicks();
  m.inputAssignment = assignment;
  m.availableChannels = availableChannels;
  m.stride = stride;
  m.vertexDeclaration = declaration;
  m.topology = topology;
  m.vertexCapacity = vertexCount;
  m.indexCapacity = topology == kPrimitiveQuads ? indexCount / 4 * 6 : indexCount;
  int32_t renderMode = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
  m.verticesWritten = m.indicesWritten = m.meshesAdded = 0;
  m.chunk = DynamicVBOChunkHandle();
  m.open = stride > 0 && GetDynamicVBO().GetChunk(stride, vertexCount, m.indexCapacity, renderMode, &m.chunk);
  m.vertexWrite = m.open ? static_cast<uint8_t*>(m.chunk.vbPtr) : nullptr;
  m.indexWrite = m.open ? static_cast<uint16_t*>(m.chunk.ibPtr) : nullptr;
}

void GfxDevice::AddMeshToMergedDraw(const Matrix4x4f& objectMatrix, const VertexDataView& vertexData,
                                    uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount, uint32_t fillFlags) {
  MergedDrawState& m = m_MergedDraw;
  if (!m.open) return;
  bool strip = m.topology == kPrimitiveTriangleStrip;
  bool quads = m.topology == kPrimitiveQuads;
  uint32_t indicesNeeded = quads ? indexCount / 4 * 6 : indexCount;
  if (strip) indicesNeeded += (m.indicesWritten > 0 && indexCount > 0 ? 2 : 0) + (indexCount & 1);
  // A mesh that does not fit what was reserved is left out rather than written past it.
  if (uint64_t(m.verticesWritten) + vertexCount > m.vertexCapacity ||
      uint64_t(m.indicesWritten) + indicesNeeded > m.indexCapacity ||
      uint64_t(firstVertex) + vertexCount > vertexData.vertexCount || (indexCount > 0 && !indices))
    return;

  // Indices, rebased onto the vertices already written.
  const uint16_t offset = static_cast<uint16_t>(m.verticesWritten - firstVertex);
  uint16_t* out = m.indexWrite;
  if (quads) {
    for (uint32_t q = 0; q + 4 <= indexCount; q += 4) {
      uint16_t a = uint16_t(indices[q] + offset), b = uint16_t(indices[q + 1] + offset);
      uint16_t c = uint16_t(indices[q + 2] + offset), d = uint16_t(indices[q + 3] + offset);
      out[0] = a;
      out[1] = b;
      out[2] = c;
      out[3] = a;
      out[4] = c;
      out[5] = d;
      out += 6;
    }
  } else {
    if (strip && m.indicesWritten > 0 && indexCount > 0) {
      // Two degenerate indices join this strip to the previous one.
      out[0] = out[-1];
      out[1] = uint16_t(indices[0] + offset);
      out += 2;
    }
    for (uint32_t i = 0; i < indexCount; ++i) out[i] = uint16_t(indices[i] + offset);
    out += indexCount;
    if (strip && (indexCount & 1)) {
      // An odd strip repeats its last index so the next one keeps its winding.
      out[0] = out[-1];
      ++out;
    }
  }
  uint32_t written = uint32_t(out - m.indexWrite);
  m.indexWrite = out;
  m.indicesWritten += written;

  VertexChannelLayout layout;
  BuildMergedVertexLayout(vertexData.layout, m.availableChannels, layout);
  TransformMergedVertices(objectMatrix, vertexData, firstVertex, vertexCount, layout, m.stride, m.vertexWrite,
                          fillFlags);
  m.vertexWrite += size_t(vertexCount) * m.stride;
  m.verticesWritten += vertexCount;
  ++m.meshesAdded;
}

void GfxDevice::EndMergedDraw(int32_t) {
  MergedDrawState& m = m_MergedDraw;
  if (!m.open) return;
  DynamicVBO& vbo = GetDynamicVBO();
  vbo.ReleaseChunk(m.chunk, m.verticesWritten, m.indicesWritten);
  vbo.DrawChunk(m.chunk, m.inputAssignment, m.availableChannels, m.vertexDeclaration, nullptr, 0);
  m.chunk = DynamicVBOChunkHandle();
  int32_t countedTopology = m.topology == kPrimitiveQuads ? kPrimitiveTriangles : m.topology;
  uint32_t primitives = GetPrimitiveCount(countedTopology, m.indicesWritten);
  m_Stats.AddDrawCall(int32_t(primitives), int32_t(m.verticesWritten), int32_t(m.meshesAdded));
  m_Stats.AddBatchingTime(GetGfxTicks() - m.startTime);
  m.open = false;
  m.vertexWrite = nullptr;
  m.indexWrite = nullptr;
}

// The batcher --------------------------------------------------------------------------------

uint32_t GetBatchChannelSet(uint32_t requiredChannels) {
  uint32_t set = requiredChannels;
  uint32_t middle = requiredChannels & 0x7C;
  if (middle) {
    int low = std::countr_zero(middle);
    int high = 31 - std::countl_zero(middle);
    for (int bit = low; bit <= high; ++bit) set |= 1u << bit;
  }
  return set;
}

bool CanDynamicBatch(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount) {
  if (vertexCount > kDynamicBatchMaxMeshVertices || !mesh.HasIndexData()) return false;
  return vertexCount * uint32_t(std::popcount(channelMask)) <= kDynamicBatchMaxMeshAttributes;
}

void DrawMeshSubset(GfxDevice& device, const MeshBuffers& buffers, const BatchMesh& mesh,
                    const VertexInputAssignment& assignment, int32_t subMeshIndex) {
  if (!buffers.IsValid() || mesh.GetSubMeshCount() <= 0) return;
  const BatchSubMesh& sub = mesh.GetSubMesh(subMeshIndex);
  DrawBuffersRange range;
  range.topology = sub.topology;
  range.firstVertex = sub.firstVertex;
  range.vertexCount = sub.vertexCount;
  range.instanceCount = 1;
  GfxBuffer* indexBuffer = nullptr;
  uint32_t elements = sub.vertexCount;
  if (mesh.HasIndexData() && buffers.indexBuffer) {
    indexBuffer = buffers.indexBuffer;
    range.firstIndexByte = sub.firstIndex * 2;
    range.indexCount = sub.indexCount;
    elements = sub.indexCount;
  }
  device.DrawFromBuffers(indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                         buffers.vertexDeclaration, assignment);
  device.AddDrawCallStats(int32_t(GetPrimitiveCount(sub.topology, elements)), int32_t(sub.vertexCount), 1);
}

namespace {

struct PreparedObject {
  BatchMesh* mesh = nullptr;
  MeshBuffers buffers;
  int32_t subMeshIndex = 0;
  bool ok = false;
};

bool PrepareObject(GfxDevice& device, const BatchRenderObject& object, uint32_t required,
                   PreparedObject& out) {
  out = PreparedObject();
  if (!object.renderer) return false;
  out.mesh = object.renderer->GetBatchMesh();
  if (!out.mesh || out.mesh->GetSubMeshCount() <= 0) return false;
  if (!out.mesh->PrepareBuffersForDraw(device, required, out.buffers)) return false;
  int32_t last = out.mesh->GetSubMeshCount() - 1;
  out.subMeshIndex = object.subMeshIndex < 0 ? 0 : (object.subMeshIndex > last ? last : object.subMeshIndex);
  out.ok = true;
  return true;
}

void SetPassProperties(GfxDevice& device, const BatchPassInfo& pass) {
  if (!pass.properties) return;
  if (pass.sharedProperties)
    device.SetShaderPropertiesShared(*pass.properties);
  else
    device.SetShaderPropertiesCopied(*pass.properties);
}

bool SameFormatsFromColor(const VertexChannelLayout& a, const VertexChannelLayout& b, uint32_t channelSet) {
  for (int c = kShaderChannelColor; c < kShaderChannelCount; ++c) {
    if (!(channelSet & (1u << c))) continue;
    if (a.channels[c].format != b.channels[c].format || a.channels[c].dimension != b.channels[c].dimension)
      return false;
  }
  return true;
}

uint32_t StripExtra(int32_t topology, uint32_t extra) {
  return topology == kPrimitiveTriangleStrip ? extra : 0;
}

void DrawAlone(GfxDevice& device, const BatchRenderObject& object, const PreparedObject& prepared,
               const BatchPassInfo& pass) {
  SetPassProperties(device, pass);
  device.SetWorldMatrixWithScaleSign(object.renderer->GetWorldMatrix(), object.renderer->GetTransformType());
  DrawMeshSubset(device, prepared.buffers, *prepared.mesh, pass.inputAssignment, prepared.subMeshIndex);
}

}  // namespace

void DynamicBatchMeshRenderers(GfxDevice& device, const BatchRenderObject* objects, int32_t count,
                               bool batchingEnabled, const BatchPassInfo& pass) {
  if (!objects || count <= 0) return;
  SetPassProperties(device, pass);
  const uint32_t required = pass.inputAssignment.channelMask;
  const uint32_t channelSet = GetBatchChannelSet(required);
  const uint32_t fillable = kMergedFillNormal | kMergedFillColor | kMergedFillTangent;

  dynamic_array<PreparedObject> run(kMemTempAlloc);
  int32_t i = 0;
  while (i < count) {
    const BatchRenderObject& headObject = objects[i];
    PreparedObject head;
    if (!PrepareObject(device, headObject, required, head)) {
      ++i;  // nothing to draw
      continue;
    }
    const BatchSubMesh& headSub = head.mesh->GetSubMesh(head.subMeshIndex);
    uint32_t staticIndex = headObject.renderer->GetStaticBatchIndex();

    if (staticIndex != 0) {
      // Consecutive objects of one static batch: one draw with a range per object.
      run.clear();
      run.push_back(head);
      uint32_t indexTotal = headSub.indexCount + StripExtra(headSub.topology, 3);
      int32_t j = i + 1;
      for (; j < count; ++j) {
        const BatchRenderObject& o = objects[j];
        if (!o.renderer || o.renderer->GetStaticBatchIndex() != staticIndex) break;
        PreparedObject p;
        if (!PrepareObject(device, o, required, p)) break;
        const BatchSubMesh& sub = p.mesh->GetSubMesh(p.subMeshIndex);
        if (sub.topology != headSub.topology) break;
        if (p.buffers.streams[0].buffer != head.buffers.streams[0].buffer) break;
        if (((p.buffers.availableChannels ^ head.buffers.availableChannels) & required) != 0) break;
        uint32_t next = indexTotal + sub.indexCount + StripExtra(sub.topology, 3);
        if (next > kMaxStaticBatchIndices) break;
        indexTotal = next;
        run.push_back(p);
      }
      if (head.buffers.IsValid()) {
        dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
        ranges.reserve(run.size());
        uint32_t primitives = 0, vertices = 0;
        for (const PreparedObject& p : run) {
          const BatchSubMesh& sub = p.mesh->GetSubMesh(p.subMeshIndex);
          DrawBuffersRange range;
          range.topology = sub.topology;
          range.firstIndexByte = sub.firstIndex * 2;
          range.indexCount = sub.indexCount;
          range.firstVertex = sub.firstVertex;
          range.vertexCount = sub.vertexCount;
          range.instanceCount = 1;
          ranges.push_back(range);
          primitives += GetPrimitiveCount(sub.topology, sub.indexCount);
          vertices += sub.vertexCount;
        }
        device.SetWorldMatrixWithScaleSign(headObject.renderer->GetWorldMatrix(),
                                           headObject.renderer->GetTransformType());
        device.DrawFromBuffers(head.buffers.indexBuffer, head.buffers.streams, head.buffers.streamCount,
                               ranges.data(), int32_t(ranges.size()), head.buffers.vertexDeclaration,
                               pass.inputAssignment);
        device.AddBatchStats(int32_t(primitives), int32_t(vertices), int32_t(run.size()));
      }
      i = j;
      continue;
    }

    bool headBatchable = batchingEnabled && CanDynamicBatch(*head.mesh, channelSet, headSub.vertexCount) &&
                         !headObject.renderer->HasAdditionalVertexStreams() &&
                         headSub.topology != kPrimitiveLineStrip &&
                         headSub.indexCount + StripExtra(headSub.topology, 1) <= 31999 &&
                         !(headObject.flags & kRenderObjectNeverBatch);
    if (!headBatchable) {
      DrawAlone(device, headObject, head, pass);
      ++i;
      continue;
    }

    run.clear();
    run.push_back(head);
    uint32_t vertexTotal = headSub.vertexCount;
    uint32_t indexTotal = headSub.indexCount + StripExtra(headSub.topology, 3);
    int32_t j = i + 1;
    for (; j < count; ++j) {
      const BatchRenderObject& o = objects[j];
      if (!o.renderer || (o.flags & kRenderObjectNeverBatch) || o.renderer->GetStaticBatchIndex() != 0) break;
      if (o.renderer->HasAdditionalVertexStreams()) break;
      PreparedObject p;
      if (!PrepareObject(device, o, required, p)) break;
      const BatchSubMesh& sub = p.mesh->GetSubMesh(p.subMeshIndex);
      if (sub.topology != headSub.topology) break;
      if (!CanDynamicBatch(*p.mesh, channelSet, sub.vertexCount)) break;
      uint32_t nextVertices = vertexTotal + sub.vertexCount;
      uint32_t nextIndices = indexTotal + sub.indexCount + StripExtra(sub.topology, 3);
      if (nextVertices > kDynamicBatchMaxVertices || nextIndices > kDynamicBatchMaxIndices) break;
      if (!p.buffers.IsValid()) break;
      if (!SameFormatsFromColor(head.buffers.layout, p.buffers.layout, channelSet)) break;
      if (p.buffers.availableChannels != head.buffers.availableChannels) break;
      vertexTotal = nextVertices;
      indexTotal = nextIndices;
      run.push_back(p);
    }

    if (run.size() < 2) {
      DrawAlone(device, headObject, head, pass);
      i = j;
      continue;
    }

    // Merge: the vertices are written in world space, so the draw itself uses identity.
    const uint32_t available = head.buffers.availableChannels;
    const uint32_t merged = (channelSet & available) | (channelSet & fillable);
    const uint32_t fillFlags = channelSet & fillable & ~available;
    VertexChannelLayout layout;
    uint32_t stride = BuildMergedVertexLayout(head.buffers.layout, merged, layout);
    VertexChannelLayout declared = layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
      if (!(required & (1u << c))) declared.channels[c] = ChannelInfo();
    VertexDeclaration* declaration = device.GetVertexDeclaration(declared);
    device.SetWorldMatrixWithScaleSign(Matrix4x4f::identity, 0);
    device.BeginMergedDraw(pass.inputAssignment, merged, stride, declaration, vertexTotal, indexTotal,
                           headSub.topology);
    for (size_t k = 0; k < run.size(); ++k) {
      const PreparedObject& p = run[k];
      const BatchRenderObject& o = objects[i + int32_t(k)];
      const BatchSubMesh& sub = p.mesh->GetSubMesh(p.subMeshIndex);
      SharedMeshData* shared = p.mesh->AcquireSharedMeshData();
      if (!shared) continue;
      const uint16_t* indices = p.mesh->GetIndexData();
      device.AddMeshToMergedDraw(o.renderer->GetWorldMatrix(), shared->GetVertexData(), sub.firstVertex,
                                 sub.vertexCount, indices ? indices + sub.firstIndex : nullptr,
                                 sub.indexCount, fillFlags);
      device.ReleaseSharedMeshData(shared);
    }
    device.EndMergedDraw(0);
    i = j;
  }
}
