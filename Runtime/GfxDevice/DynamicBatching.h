#pragma once
// Dynamic batching: when the render loop draws a run of mesh render objects with one
// material pass, consecutive objects of one static batch are drawn as one multi-range draw,
// and small meshes that share a vertex layout are transformed on the CPU into one
// dynamic-VBO chunk and drawn with a single call. Everything else is drawn alone.
//
// The batcher sees meshes and renderers through the two small interfaces below, which the
// mesh and renderer code implements, or as prepared render nodes whose mesh data is shared
// with the render thread. It reaches the mesh side's vertex formats through a source that the
// mesh side installs.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class ShaderPropertySheet;
class SharedMeshData;
struct ColorRGBA32;

/// One sub-mesh: topology, first index (into the mesh's index data), index count, first
/// vertex and vertex count.
struct BatchSubMesh {
  int32_t topology = kPrimitiveTriangles;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

/// A mesh's device buffers, prepared for a draw.
struct MeshBuffers {
  GfxBuffer* indexBuffer = nullptr;
  VertexStreamSource streams[kMaxVertexStreams];
  int32_t streamCount = 0;
  uint32_t availableChannels = 0;
  VertexChannelLayout layout;  // where and how each available channel is stored
  VertexDeclaration* vertexDeclaration = nullptr;
  bool IsValid() const { return streamCount > 0 && streams[0].buffer != nullptr; }
};

class BatchMesh {
 public:
  virtual ~BatchMesh() = default;
  virtual int32_t GetSubMeshCount() const = 0;
  virtual const BatchSubMesh& GetSubMesh(int32_t index) const = 0;
  virtual bool HasIndexData() const = 0;
  /// The mesh's 16-bit indices; a sub-mesh's first index counts into them.
  virtual const uint16_t* GetIndexData() const = 0;
  /// Uploads what is dirty and answers the buffers for the required channels.
  virtual bool PrepareBuffersForDraw(GfxDevice& device, uint32_t requiredChannels, MeshBuffers& out) = 0;
  /// The mesh's vertex data with one more reference (the batcher releases it through the
  /// device), or null.
  virtual SharedMeshData* AcquireSharedMeshData() = 0;
};

class BatchRenderer {
 public:
  virtual ~BatchRenderer() = default;
  /// The renderer's mesh, or null when it has none.
  virtual BatchMesh* GetBatchMesh() = 0;
  /// Non-zero for a renderer that belongs to a static batch.
  virtual uint32_t GetStaticBatchIndex() const = 0;
  virtual bool HasAdditionalVertexStreams() const = 0;
  virtual const Matrix4x4f& GetWorldMatrix() const = 0;
  /// Bit 2 (4): the matrix mirrors.
  virtual int32_t GetTransformType() const = 0;
};

/// Render-object flag: never batch this object.
constexpr uint32_t kRenderObjectNeverBatch = 4;

struct BatchRenderObject {
  BatchRenderer* renderer = nullptr;
  int32_t subMeshIndex = 0;
  uint32_t flags = 0;
};

/// The material pass the run is drawn with.
struct BatchPassInfo {
  VertexInputAssignment inputAssignment;  // its channel mask gives the required channels
  const ShaderPropertySheet* properties = nullptr;
  bool sharedProperties = false;
};

/// Static-batch runs draw at most this many indices at once.
constexpr uint32_t kMaxStaticBatchIndices = 0xC000;
/// Merged draws stay within 16-bit indices.
constexpr uint32_t kDynamicBatchMaxVertices = 0xFFFF;
constexpr uint32_t kDynamicBatchMaxIndices = 32000;
constexpr uint32_t kDynamicBatchMaxMeshVertices = 300;
constexpr uint32_t kDynamicBatchMaxMeshAttributes = 900;

void DynamicBatchMeshRenderers(GfxDevice& device, const BatchRenderObject* objects, int32_t count, bool batchingEnabled,
                               const BatchPassInfo& pass);

/// The vertex declaration a merged draw uses: that of the interned vertex format of the
/// merged layout, for the pass's required channels. Vertex formats belong to the mesh side,
/// which sits above the device layer and installs this source when it starts (and removes it
/// at shutdown); while none is installed, nothing is merged (static batches still draw as
/// one) and the objects that would have been merged are drawn alone.
using MergedVertexDeclarationFunc = VertexDeclaration* (*)(GfxDevice& device, const VertexChannelLayout& layout,
                                                           uint32_t requiredChannels);
void SetMergedVertexDeclarationFunc(MergedVertexDeclarationFunc func);
MergedVertexDeclarationFunc GetMergedVertexDeclarationFunc();

/// A mesh render node prepared for one pass: what the batcher reads in place of the
/// renderer and its mesh. The node holds a reference on its mesh data for as long as it
/// lives; the batcher takes and gives back its own around each merge.
struct BatchRenderNode {
  SharedMeshData* meshData = nullptr;
  const BatchSubMesh* subMeshes = nullptr;
  int32_t subMeshCount = 0;
  /// The mesh's device buffers for the pass's channels; null or invalid: nothing to draw.
  const MeshBuffers* buffers = nullptr;
  Matrix4x4f worldMatrix{Matrix4x4f::kInitIdentity};
  int32_t transformType = 0;
  uint32_t staticBatchIndex = 0;
  bool hasAdditionalVertexStreams = false;
  int32_t subMeshIndex = 0;
  uint32_t flags = 0;  // kRenderObjectNeverBatch
};

/// The rules of DynamicBatchMeshRenderers applied to a run of render nodes.
void DynamicBatchMeshRenderNodes(GfxDevice& device, const BatchRenderNode* nodes, int32_t count, bool batchingEnabled,
                                 const BatchPassInfo& pass);

/// False when the mesh has more than 300 vertices or no indices; else whether its vertex
/// count times the channels in the mask is at most 900.
bool CanDynamicBatch(const BatchMesh& mesh, uint32_t channelMask, uint32_t vertexCount);
bool CanDynamicBatch(const SharedMeshData& meshData, uint32_t channelMask, uint32_t vertexCount);

/// A sprite or 2D-geometry vertex: position and texture coordinate, 20 bytes.
struct BatchSpriteVertex {
  float position[3];
  float uv[2];
};
static_assert(sizeof(BatchSpriteVertex) == 20);

/// Output stride of WriteSpriteVertices: 24 bytes, 36 with the normal channel, 52 with the
/// normal and tangent channels.
uint32_t GetBatchGeometryStride(uint32_t channelMask);

/// Writes sprite vertices and indices into a vertex and index area and advances both
/// positions. Each vertex becomes matrix x position, then when the mask has the normal the
/// normal -(third matrix column), the colour as four bytes, the texture coordinate as two
/// floats, then when the mask has the normal and the tangent the tangent (first matrix
/// column, -1): the vector kernels of TransformSpriteVertices. Indices are copied with
/// `indexBase` added to each (16-bit arithmetic) when it is not 0.
void WriteSpriteVertices(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channelMask, const Matrix4x4f& matrix,
                         const BatchSpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                         uint32_t indexCount, const ColorRGBA32& color, uint16_t indexBase);

/// The channels the batcher transforms for a pass: the required ones, with the colour and
/// texture-coordinate bits between the lowest and highest required one filled in.
uint32_t GetBatchChannelSet(uint32_t requiredChannels);

/// Draws one sub-mesh with the current state and counts it as one draw call.
void DrawMeshSubset(GfxDevice& device, const MeshBuffers& buffers, const BatchMesh& mesh,
                    const VertexInputAssignment& assignment, int32_t subMeshIndex);
