// The merged draw shared by all devices, and the batcher that decides what to merge.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"

// --- Merged draw ---------------------------------------------------------------------------------

void GfxDevice::BeginMergedDraw(const VertexInputAssignment& assignment, uint32_t availableChannels, uint32_t stride,
                                VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount,
                                int32_t topology) {
  // Begin, any number of AddMeshToMergedDraw calls and End share m_MergedDraw, so one merged draw
  // can be open at a time. A draw still open here is submitted first, otherwise its chunk would be
  // overwritten below without being released.
  MergedDrawState& m = m_MergedDraw;
  if (m.open) EndMergedDraw(0);
  m.startTime = GetGfxTicks();
  m.inputAssignment = assignment;
  m.availableChannels = availableChannels;
  m.stride = stride;
  m.vertexDeclaration = declaration;
  m.topology = topology;
  m.vertexCapacity = vertexCount;
  // Quads are stored as two triangles, so four source indices need six slots. The division comes
  // first and drops an incomplete quad: 10 indices give 10 / 4 * 6 = 12. The chunk is requested as
  // triangles, while m.topology keeps the quad value so that AddMeshToMergedDraw knows to split.
  m.indexCapacity = topology == kPrimitiveQuads ? indexCount / 4 * 6 : indexCount;
  int32_t renderMode = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
  m.verticesWritten = m.indicesWritten = m.meshesAdded = 0;
  m.chunk = DynamicVBOChunkHandle();
  // With a zero stride or a failed chunk request the draw stays closed, and the later Add and End
  // calls return at once. Callers therefore need no result from this method.
  m.open = stride > 0 && GetDynamicVBO().GetChunk(stride, vertexCount, m.indexCapacity, renderMode, &m.chunk);
  m.vertexWrite = m.open ? static_cast<uint8_t*>(m.chunk.vbPtr) : nullptr;
  m.indexWrite = m.open ? static_cast<uint16_t*>(m.chunk.ibPtr) : nullptr;
}

// Appends one mesh to the open chunk: it checks the room, writes rebased indices, then writes
// transformed vertices. The counters and write pointers move only after the checks pass, so a
// rejected mesh leaves the state as it was.
void GfxDevice::AddMeshToMergedDraw(const Matrix4x4f& objectMatrix, const VertexDataView& vertexData,
                                    uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount, uint32_t fillFlags) {
  MergedDrawState& m = m_MergedDraw;
  if (!m.open) return;
  bool strip = m.topology == kPrimitiveTriangleStrip;
  bool quads = m.topology == kPrimitiveQuads;
  uint32_t indicesNeeded = quads ? indexCount / 4 * 6 : indexCount;
  // A strip needs two joining indices if something was written before it, plus one if its own
  // count is odd. Strips of 5 and then 4 indices take 5 + 1 = 6 and 2 + 4 = 6 slots.
  if (strip) indicesNeeded += (m.indicesWritten > 0 && indexCount > 0 ? 2 : 0) + (indexCount & 1);
  // A mesh that does not fit what was reserved is left out rather than written past it.
  if (uint64_t(m.verticesWritten) + vertexCount > m.vertexCapacity ||
      uint64_t(m.indicesWritten) + indicesNeeded > m.indexCapacity ||
      uint64_t(firstVertex) + vertexCount > vertexData.vertexCount || (indexCount > 0 && !indices))
    return;

  // Indices, rebased onto the vertices already written.
  const uint16_t offset = static_cast<uint16_t>(m.verticesWritten - firstVertex);
  // The offset may wrap below zero, and the 16-bit additions wrap it back. With 10 vertices
  // written and firstVertex 100 it is 65446, and source index 105 becomes 65551 mod 65536 = 15,
  // which is 10 + (105 - 100).
  uint16_t* out = m.indexWrite;
  if (quads) {
    for (uint32_t q = 0; q + 4 <= indexCount; q += 4) {
      uint16_t a = uint16_t(indices[q] + offset), b = uint16_t(indices[q + 1] + offset);
      uint16_t c = uint16_t(indices[q + 2] + offset), d = uint16_t(indices[q + 3] + offset);
      // The quad a, b, c, d is split along the a-c diagonal into a, b, c and a, c, d, which keeps
      // the winding of both halves.
      out[0] = a;
      out[1] = b;
      out[2] = c;
      out[3] = a;
      out[4] = c;
      out[5] = d;
      out += 6;
    }
  } else {
    // Reading out[-1] is valid because indices were already written to this chunk. The first strip
    // has no predecessor and gets no join.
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
      // Padding to an even length means each strip starts at an even position, since the join adds
      // two more. After an odd start, the triangles of the next strip would face the other way.
      ++out;
    }
  }
  uint32_t written = uint32_t(out - m.indexWrite);
  m.indexWrite = out;
  m.indicesWritten += written;

  // The layout is rebuilt from this mesh's own source layout, but vertices are spaced by the
  // stride fixed in BeginMergedDraw. The meshes of one draw must therefore lead to the same merged
  // layout, which the batcher ensures by comparing formats and channels before it merges.
  VertexChannelLayout layout;
  BuildMergedVertexLayout(vertexData.layout, m.availableChannels, layout);
  TransformMergedVertices(objectMatrix, vertexData, firstVertex, vertexCount, layout, m.stride, m.vertexWrite,
                          fillFlags);
  m.vertexWrite += size_t(vertexCount) * m.stride;
  m.verticesWritten += vertexCount;
  // Counts just the meshes that fitted. EndMergedDraw passes this number to the statistics.
  ++m.meshesAdded;
}

void GfxDevice::EndMergedDraw(int32_t) {
  MergedDrawState& m = m_MergedDraw;
  if (!m.open) return;
  DynamicVBO& vbo = GetDynamicVBO();
  // The chunk is released with the counts actually written, which can be below the reservation
  // when meshes were left out or strips needed less padding. This comes before the draw that uses
  // the chunk.
  vbo.ReleaseChunk(m.chunk, m.verticesWritten, m.indicesWritten);
  vbo.DrawChunk(m.chunk, m.inputAssignment, m.availableChannels, m.vertexDeclaration, nullptr, 0);
  m.chunk = DynamicVBOChunkHandle();
  // Quad indices were written as triangles, so they must be counted as triangles: two quads leave
  // 12 indices, which are 4 triangles.
  int32_t countedTopology = m.topology == kPrimitiveQuads ? kPrimitiveTriangles : m.topology;
  uint32_t primitives = GetPrimitiveCount(countedTopology, m.indicesWritten);
  m_Stats.AddDrawCall(int32_t(primitives), int32_t(m.verticesWritten), int32_t(m.meshesAdded));
  m_Stats.AddBatchingTime(GetGfxTicks() - m.startTime);
  m.open = false;
  m.vertexWrite = nullptr;
  m.indexWrite = nullptr;
}

// --- The batcher ---------------------------------------------------------------------------------

uint32_t GetBatchChannelSet(uint32_t requiredChannels) {
  // Fills the gaps between the lowest and highest requested bits among bits 2 to 6; other bits
  // pass through unchanged. For 0x24 (bits 2 and 5) the loop also sets bits 3 and 4 and the result
  // is 0x3C.
  uint32_t set = requiredChannels;
  uint32_t middle = requiredChannels & 0x7C;
  if (middle) {
    int low = std::countr_zero(middle);
    int high = 31 - std::countl_zero(middle);
    for (int bit = low; bit <= high; ++bit) set |= 1u << bit;
  }
  return set;
}

namespace {

// Null until SetMergedVertexDeclarationFunc is called, and while it is null BatchAndDraw merges
// nothing dynamically. It is atomic so that setting and reading may happen on different threads.
std::atomic<MergedVertexDeclarationFunc> s_MergedVertexDeclaration{nullptr};

// Merging costs CPU time per vertex and per channel, so both are limited. A mesh of 100 vertices
// with 3 channels counts as 300 attributes. Testing the vertex count first also bounds the
// product.
bool CanDynamicBatchCounts(bool hasIndexData, uint32_t channelMask, uint32_t vertexCount) {
  if (vertexCount > kDynamicBatchMaxMeshVertices || !hasIndexData) return false;
  return vertexCount * uint32_t(std::popcount(channelMask)) <= kDynamicBatchMaxMeshAttributes;
}

void DrawSubMesh(GfxDevice& device, const MeshBuffers& buffers, const BatchSubMesh& sub, bool hasIndexData,
                 const VertexInputAssignment& assignment) {
  if (!buffers.IsValid()) return;
  DrawBuffersRange range;
  range.topology = sub.topology;
  range.firstVertex = sub.firstVertex;
  range.vertexCount = sub.vertexCount;
  range.instanceCount = 1;
  GfxBuffer* indexBuffer = nullptr;
  uint32_t elements = sub.vertexCount;
  // Index positions are converted to bytes at two bytes each, so firstIndex 300 becomes byte 600.
  // Without indices the range draws its vertices directly, and the primitive count is taken from
  // the vertex count instead.
  if (hasIndexData && buffers.indexBuffer) {
    indexBuffer = buffers.indexBuffer;
    range.firstIndexByte = sub.firstIndex * 2;
    range.indexCount = sub.indexCount;
    elements = sub.indexCount;
  }
  device.DrawFromBuffers(indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration,
                         assignment);
  device.AddDrawCallStats(int32_t(GetPrimitiveCount(sub.topology, elements)), int32_t(sub.vertexCount), 1);
}

// Requires count > 0, since a count of zero would yield -1; callers test for that first. With
// three sub-meshes, index 7 becomes 2 and index -4 becomes 0.
int32_t ClampSubMeshIndex(int32_t index, int32_t count) {
  return index < 0 ? 0 : (index > count - 1 ? count - 1 : index);
}

// What the batcher knows of one object once its buffers are prepared.
struct PreparedObject {
  MeshBuffers buffers;
  BatchSubMesh subMesh;
  const uint16_t* indexData = nullptr;   // all of the mesh's indices
  // RendererList leaves this at its default, so IndicesInRange then accepts any range whose end
  // fits in 32 bits. RenderNodeList fills in the real count, which makes the test effective there.
  uint32_t indexDataCount = UINT32_MAX;  // how many there are, when the source says
  bool hasIndexData = false;

  // The sub-mesh's indices lie within the index data the merge reads them from.
  bool IndicesInRange() const { return uint64_t(subMesh.firstIndex) + subMesh.indexCount <= indexDataCount; }
};

// The render objects of the render loop: renderers with their meshes.
class RendererList {
 public:
  // This class and RenderNodeList offer the same member functions, which is what lets the draw
  // templates below work on either one. The array is borrowed and must outlive the list.
  explicit RendererList(const BatchRenderObject* objects) : m_Objects(objects) {}
  // The accessors below dereference the renderer without a test, so call this first or rely on a
  // successful Prepare for the same index.
  bool Exists(int32_t i) const { return m_Objects[i].renderer != nullptr; }
  uint32_t GetFlags(int32_t i) const { return m_Objects[i].flags; }
  uint32_t GetStaticBatchIndex(int32_t i) const { return m_Objects[i].renderer->GetStaticBatchIndex(); }
  bool HasAdditionalVertexStreams(int32_t i) const { return m_Objects[i].renderer->HasAdditionalVertexStreams(); }
  const Matrix4x4f& GetWorldMatrix(int32_t i) const { return m_Objects[i].renderer->GetWorldMatrix(); }
  int32_t GetTransformType(int32_t i) const { return m_Objects[i].renderer->GetTransformType(); }

  bool Prepare(GfxDevice& device, int32_t i, uint32_t required, PreparedObject& out) const {
    const BatchRenderObject& object = m_Objects[i];
    if (!object.renderer) return false;
    BatchMesh* mesh = object.renderer->GetBatchMesh();
    if (!mesh || mesh->GetSubMeshCount() <= 0) return false;
    // Resetting the output drops anything left from an earlier use. After a false return its
    // contents must not be used.
    out = PreparedObject();
    if (!mesh->PrepareBuffersForDraw(device, required, out.buffers)) return false;
    out.subMesh = mesh->GetSubMesh(ClampSubMeshIndex(object.subMeshIndex, mesh->GetSubMeshCount()));
    out.hasIndexData = mesh->HasIndexData();
    out.indexData = mesh->GetIndexData();
    return true;
  }
  // The batcher hands each non-null result to ReleaseSharedMeshData, so both list classes must
  // return a reference that the caller owns.
  SharedMeshData* AcquireMeshData(int32_t i) const {
    BatchMesh* mesh = m_Objects[i].renderer->GetBatchMesh();
    return mesh ? mesh->AcquireSharedMeshData() : nullptr;
  }

 private:
  const BatchRenderObject* m_Objects;
};

// Prepared render nodes: shared mesh data, sub-mesh ranges and buffers.
class RenderNodeList {
 public:
  explicit RenderNodeList(const BatchRenderNode* nodes) : m_Nodes(nodes) {}
  bool Exists(int32_t i) const { return m_Nodes[i].meshData != nullptr; }
  uint32_t GetFlags(int32_t i) const { return m_Nodes[i].flags; }
  uint32_t GetStaticBatchIndex(int32_t i) const { return m_Nodes[i].staticBatchIndex; }
  bool HasAdditionalVertexStreams(int32_t i) const { return m_Nodes[i].hasAdditionalVertexStreams; }
  const Matrix4x4f& GetWorldMatrix(int32_t i) const { return m_Nodes[i].worldMatrix; }
  int32_t GetTransformType(int32_t i) const { return m_Nodes[i].transformType; }

  // The device and the required channels are ignored because a node arrives with its buffers
  // already prepared. This only checks that the pieces are present and copies them.
  bool Prepare(GfxDevice&, int32_t i, uint32_t, PreparedObject& out) const {
    const BatchRenderNode& node = m_Nodes[i];
    if (!node.meshData || !node.subMeshes || node.subMeshCount <= 0 || !node.buffers || !node.buffers->IsValid())
      return false;
    out = PreparedObject();
    out.buffers = *node.buffers;
    out.subMesh = node.subMeshes[ClampSubMeshIndex(node.subMeshIndex, node.subMeshCount)];
    out.indexDataCount = node.meshData->GetIndexCount();
    out.hasIndexData = out.indexDataCount > 0;
    out.indexData = node.meshData->GetIndexData();
    return true;
  }
  SharedMeshData* AcquireMeshData(int32_t i) const {
    // Takes a reference to balance the batcher's release; without it the node's own reference
    // would be used up.
    m_Nodes[i].meshData->AddRef();
    return m_Nodes[i].meshData;
  }

 private:
  const BatchRenderNode* m_Nodes;
};

void SetPassProperties(GfxDevice& device, const BatchPassInfo& pass) {
  if (!pass.properties) return;
  if (pass.sharedProperties)
    device.SetShaderPropertiesShared(*pass.properties);
  else
    device.SetShaderPropertiesCopied(*pass.properties);
}

bool SameFormatsFromColor(const VertexChannelLayout& a, const VertexChannelLayout& b, uint32_t channelSet) {
  // Channels numbered below kShaderChannelColor are not compared, and neither are channels outside
  // the set, so meshes may differ there and still merge.
  for (int c = kShaderChannelColor; c < kShaderChannelCount; ++c) {
    if (!(channelSet & (1u << c))) continue;
    if (a.channels[c].format != b.channels[c].format || a.channels[c].dimension != b.channels[c].dimension)
      return false;
  }
  return true;
}

// Extra index slots apply to triangle strips alone. Callers pass 3 for the worst case of two
// joining indices plus one for odd length, or 1 for a strip with nothing before it.
uint32_t StripExtra(int32_t topology, uint32_t extra) { return topology == kPrimitiveTriangleStrip ? extra : 0; }

// Draws one object with its own world matrix. The matrix has to be set each time because an
// earlier merged draw leaves identity on the device.
template <class List>
void DrawAlone(GfxDevice& device, const List& list, int32_t i, const PreparedObject& prepared,
               const BatchPassInfo& pass) {
  SetPassProperties(device, pass);
  device.SetWorldMatrixWithScaleSign(list.GetWorldMatrix(i), list.GetTransformType(i));
  DrawSubMesh(device, prepared.buffers, prepared.subMesh, prepared.hasIndexData, pass.inputAssignment);
}

// Consecutive objects of one static batch from `i`: one draw with a range per object.
// Answers the index after the run.
template <class List>
int32_t DrawStaticBatchRun(GfxDevice& device, const List& list, int32_t i, int32_t count, const PreparedObject& head,
                           uint32_t required, const BatchPassInfo& pass, dynamic_array<PreparedObject>& run) {
  const uint32_t staticIndex = list.GetStaticBatchIndex(i);
  run.clear();
  run.push_back(head);
  // The head is counted but not tested against the limit, so an oversized head still gets drawn,
  // just with nothing added to it.
  uint32_t indexTotal = head.subMesh.indexCount + StripExtra(head.subMesh.topology, 3);
  int32_t j = i + 1;
  for (; j < count; ++j) {
    // Existence is tested first because the static index is read through the renderer. An object
    // that breaks the run is not lost: the returned index points at it, and BatchAndDraw starts
    // again from there.
    if (!list.Exists(j) || list.GetStaticBatchIndex(j) != staticIndex) break;
    PreparedObject p;
    if (!list.Prepare(device, j, required, p)) break;
    if (p.subMesh.topology != head.subMesh.topology) break;
    // The single draw binds the head's buffers for all ranges, so an object in another vertex
    // buffer has to end the run.
    if (p.buffers.streams[0].buffer != head.buffers.streams[0].buffer) break;
    // XOR finds the channels that just one of the two has, and the mask ignores those the pass
    // does not read. Available 0b0111 against 0b0011 with required 0b0011 leaves zero, so the run
    // continues.
    if (((p.buffers.availableChannels ^ head.buffers.availableChannels) & required) != 0) break;
    uint32_t next = indexTotal + p.subMesh.indexCount + StripExtra(p.subMesh.topology, 3);
    if (next > kMaxStaticBatchIndices) break;
    indexTotal = next;
    run.push_back(p);
  }
  // Still answers the index after the run, so the caller moves on without drawing these objects.
  if (!head.buffers.IsValid()) return j;

  dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
  ranges.reserve(run.size());
  uint32_t primitives = 0, vertices = 0;
  for (const PreparedObject& p : run) {
    DrawBuffersRange range;
    range.topology = p.subMesh.topology;
    range.firstIndexByte = p.subMesh.firstIndex * 2;
    range.indexCount = p.subMesh.indexCount;
    range.firstVertex = p.subMesh.firstVertex;
    range.vertexCount = p.subMesh.vertexCount;
    range.instanceCount = 1;
    ranges.push_back(range);
    primitives += GetPrimitiveCount(p.subMesh.topology, p.subMesh.indexCount);
    vertices += p.subMesh.vertexCount;
  }
  // The head's matrix serves the whole run; the matrices of the other objects are not read.
  device.SetWorldMatrixWithScaleSign(list.GetWorldMatrix(i), list.GetTransformType(i));
  device.DrawFromBuffers(head.buffers.indexBuffer, head.buffers.streams, head.buffers.streamCount, ranges.data(),
                         int32_t(ranges.size()), head.buffers.vertexDeclaration, pass.inputAssignment);
  device.AddBatchStats(int32_t(primitives), int32_t(vertices), int32_t(run.size()));
  return j;
}

// Walks the list once. Each round prepares the object at i as the head, then skips it, draws a
// static run, draws it alone, or merges it with the objects that follow. Runs contain neighbours
// only, so the draw order stays that of the list. Each path advances i by at least one.
template <class List>
void BatchAndDraw(GfxDevice& device, const List& list, int32_t count, bool batchingEnabled, const BatchPassInfo& pass) {
  if (count <= 0) return;
  SetPassProperties(device, pass);
  const uint32_t required = pass.inputAssignment.channelMask;
  // The gap-filled set, not the bare requirement, is used for the size limits and the merged
  // layout, because filled-in channels take up space in the merged vertices too.
  const uint32_t channelSet = GetBatchChannelSet(required);
  const uint32_t fillable = kMergedFillNormal | kMergedFillColor | kMergedFillTangent;
  // Loaded once, so one function serves the whole call even if another is installed meanwhile.
  const MergedVertexDeclarationFunc mergedDeclaration = GetMergedVertexDeclarationFunc();

  dynamic_array<PreparedObject> run(kMemTempAlloc);
  int32_t i = 0;
  while (i < count) {
    PreparedObject head;
    if (!list.Prepare(device, i, required, head)) {
      ++i;  // nothing to draw
      continue;
    }
    const BatchSubMesh& headSub = head.subMesh;
    // Static batches are handled before batchingEnabled is looked at, so that switch affects
    // dynamic merging only.
    if (list.GetStaticBatchIndex(i) != 0) {
      i = DrawStaticBatchRun(device, list, i, count, head, required, pass, run);
      continue;
    }

    // The index range matters because the merge reads indices on the CPU. Line strips are excluded
    // because AddMeshToMergedDraw joins only triangle strips, and line strips placed end to end
    // would be connected by a stray segment. The strip allowance is 1 here because a head needs no
    // join.
    bool headBatchable =
        batchingEnabled && mergedDeclaration &&
        CanDynamicBatchCounts(head.hasIndexData, channelSet, headSub.vertexCount) && head.IndicesInRange() &&
        !list.HasAdditionalVertexStreams(i) && headSub.topology != kPrimitiveLineStrip &&
        headSub.indexCount + StripExtra(headSub.topology, 1) <= 31999 && !(list.GetFlags(i) & kRenderObjectNeverBatch);
    if (!headBatchable) {
      DrawAlone(device, list, i, head, pass);
      ++i;
      continue;
    }

    run.clear();
    run.push_back(head);
    uint32_t vertexTotal = headSub.vertexCount;
    // Reserving 3 extra per strip is an upper bound on what AddMeshToMergedDraw writes. Strips of
    // 5 and 4 indices reserve 8 + 7 = 15 slots and use 12.
    uint32_t indexTotal = headSub.indexCount + StripExtra(headSub.topology, 3);
    int32_t j = i + 1;
    for (; j < count; ++j) {
      if (!list.Exists(j) || (list.GetFlags(j) & kRenderObjectNeverBatch) || list.GetStaticBatchIndex(j) != 0) break;
      if (list.HasAdditionalVertexStreams(j)) break;
      PreparedObject p;
      if (!list.Prepare(device, j, required, p)) break;
      const BatchSubMesh& sub = p.subMesh;
      if (sub.topology != headSub.topology) break;
      if (!CanDynamicBatchCounts(p.hasIndexData, channelSet, sub.vertexCount) || !p.IndicesInRange()) break;
      uint32_t nextVertices = vertexTotal + sub.vertexCount;
      uint32_t nextIndices = indexTotal + sub.indexCount + StripExtra(sub.topology, 3);
      if (nextVertices > kDynamicBatchMaxVertices || nextIndices > kDynamicBatchMaxIndices) break;
      if (!p.buffers.IsValid()) break;
      if (!SameFormatsFromColor(head.buffers.layout, p.buffers.layout, channelSet)) break;
      // Stricter than the static run, which compares required channels only: the merged layout and
      // fill flags are computed from the head and applied to every mesh in the run.
      if (p.buffers.availableChannels != head.buffers.availableChannels) break;
      vertexTotal = nextVertices;
      indexTotal = nextIndices;
      run.push_back(p);
    }

    // The run grows by one with each step of j, so a run of one means j is i + 1 and no object is
    // passed over.
    if (run.size() < 2) {
      DrawAlone(device, list, i, head, pass);
      i = j;
      continue;
    }

    // Merge: the vertices are written in world space, so the draw itself uses identity.
    const uint32_t available = head.buffers.availableChannels;
    // The merged vertex holds the wanted channels the meshes have, plus wanted ones that can be
    // filled in. If normal and color are wanted and the meshes have only normal, both are in the
    // layout and fillFlags names color alone.
    const uint32_t merged = (channelSet & available) | (channelSet & fillable);
    const uint32_t fillFlags = channelSet & fillable & ~available;
    VertexChannelLayout layout;
    uint32_t stride = BuildMergedVertexLayout(head.buffers.layout, merged, layout);
    // Every channel the pass reads is in the merged layout (or repeats a texture
    // coordinate of it), so the declaration needs no default streams.
    VertexDeclaration* declaration = mergedDeclaration(device, layout, required);
    device.SetWorldMatrixWithScaleSign(Matrix4x4f::identity, 0);
    device.BeginMergedDraw(pass.inputAssignment, merged, stride, declaration, vertexTotal, indexTotal,
                           headSub.topology);
    for (size_t k = 0; k < run.size(); ++k) {
      const PreparedObject& p = run[k];
      // This mapping holds because the collecting loop stops at an unsuitable object instead of
      // skipping it, so the run has no gaps.
      const int32_t object = i + int32_t(k);
      SharedMeshData* shared = list.AcquireMeshData(object);
      // Leaves this object out. Its reserved space stays unused, and EndMergedDraw submits only
      // what was written.
      if (!shared) continue;
      // A null index pointer is passed on as null rather than offset, so that AddMeshToMergedDraw
      // can recognise it and reject the mesh.
      device.AddMeshToMergedDraw(list.GetWorldMatrix(object), shared->GetVertexData(), p.subMesh.firstVertex,
                                 p.subMesh.vertexCount, p.indexData ? p.indexData + p.subMesh.firstIndex : nullptr,
                                 p.subMesh.indexCount, fillFlags);
      // Released only after the call above, which reads vertex data belonging to this object.
      device.ReleaseSharedMeshData(shared);
    }
    device.EndMergedDraw(0);
    i = j;
  }
}

}  // namespace

void SetMergedVertexDeclarationFunc(MergedVertexDeclarationFunc func) { s_MergedVertexDeclaration.store(func); }

MergedVertexDeclarationFunc GetMergedVertexDeclarationFunc() { return s_MergedVertexDeclaration.load(); }

// The mask is counted as given. To apply the same attribute limit as the batcher, pass the result
// of GetBatchChannelSet.
bool CanDynamicBatch(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount) {
  return CanDynamicBatchCounts(mesh.HasIndexData(), channelMask, vertexCount);
}

bool CanDynamicBatch(const SharedMeshData& meshData, uint32_t channelMask, uint32_t vertexCount) {
  return CanDynamicBatchCounts(meshData.GetIndexCount() > 0, channelMask, vertexCount);
}

// Draws one sub-mesh without any batching. The world matrix and pass properties are not touched
// here, so whatever the device currently has applies.
void DrawMeshSubset(GfxDevice& device, const MeshBuffers& buffers, const BatchMesh& mesh,
                    const VertexInputAssignment& assignment, int32_t subMeshIndex) {
  if (mesh.GetSubMeshCount() <= 0) return;
  DrawSubMesh(device, buffers, mesh.GetSubMesh(ClampSubMeshIndex(subMeshIndex, mesh.GetSubMeshCount())),
              mesh.HasIndexData(), assignment);
}

void DynamicBatchMeshRenderers(GfxDevice& device, const BatchRenderObject* objects, int32_t count, bool batchingEnabled,
                               const BatchPassInfo& pass) {
  if (objects) BatchAndDraw(device, RendererList(objects), count, batchingEnabled, pass);
}

void DynamicBatchMeshRenderNodes(GfxDevice& device, const BatchRenderNode* nodes, int32_t count, bool batchingEnabled,
                                 const BatchPassInfo& pass) {
  if (nodes) BatchAndDraw(device, RenderNodeList(nodes), count, batchingEnabled, pass);
}

// --- Sprite geometry -----------------------------------------------------------------------------

uint32_t GetBatchGeometryStride(uint32_t channelMask) {
  const bool normals = (channelMask & kShaderChannelMaskNormal) != 0;
  // Tangents count only together with normals. The stride is 24 bytes, 36 with normals and 52 with
  // both; a mask with tangents alone still gives 24. WriteSpriteVertices repeats this rule and
  // must stay in step with it.
  const bool tangents = normals && (channelMask & kShaderChannelMaskTangent) != 0;
  return 24 + (normals ? 12 : 0) + (tangents ? 16 : 0);
}

// Both write pointers are references and are moved past the new data, so repeated calls append. No
// capacity is checked, so the caller must have reserved enough room and must pass the number of
// vertices already written as indexBase.
void WriteSpriteVertices(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channelMask, const Matrix4x4f& matrix,
                         const BatchSpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                         uint32_t indexCount, const ColorRGBA32& color, uint16_t indexBase) {
  const bool normals = (channelMask & kShaderChannelMaskNormal) != 0;
  const bool tangents = normals && (channelMask & kShaderChannelMaskTangent) != 0;
  uint32_t packed;
  // Copying the bytes keeps the color's memory order and avoids reading the struct through a
  // pointer of another type.
  std::memcpy(&packed, &color, 4);
  if (vertexCount) {
    // The source size is passed in bytes, not as a vertex count.
    TransformSpriteVertices(vertexWrite, matrix, vertices, vertexCount * uint32_t(sizeof(BatchSpriteVertex)), packed,
                            normals, tangents);
    vertexWrite += size_t(vertexCount) * GetBatchGeometryStride(channelMask);
  }
  // The first sprite's indices need no shift and are copied in one block. Later ones are rebased:
  // with indexBase 8, index 3 becomes 11. Sums above 65535 would wrap, so the batch must stay
  // within 16-bit indices.
  if (indexBase == 0) {
    if (indexCount) std::memcpy(indexWrite, indices, size_t(indexCount) * 2);
  } else {
    for (uint32_t i = 0; i < indexCount; ++i) indexWrite[i] = uint16_t(indices[i] + indexBase);
  }
  indexWrite += indexCount;
}
