#pragma once
// A canvas's batches: its render instructions merged into few draws on job workers while
// overlapping elements still cover each other in hierarchy order. One entry per drawn submesh
// gets a depth from a grid of overlaps; the entries sorted by depth, material and texture
// become draws (runs that share a property sheet, at most 65535 vertices each) and batches
// (runs of one material); the device's buffer-write job then writes every vertex and 16-bit
// index of the canvas into one vertex and one index buffer. The main thread schedules, waits
// and releases; the jobs read the instructions until the main thread has waited for them.
//
// Per canvas a CanvasBatchData holds the batches, pooled draws and their property sheets, one
// vertex buffer (60-byte vertices) and one 16-bit index buffer that only grow. Entries are made per
// drawn submesh in blocks of 1024 instructions; the overlap grid has dense cells about the size of
// a typical element, each rectangle registered in every cell it touches, so the depths follow from
// which rectangles overlap whatever the cell size. The buffer-write job
// (GfxDevice::ExecuteBufferWriteJobs) is finished by FinishBufferWriteJob before a draw or
// submission; material liveness is looked up on the main thread before the jobs start.

#include <cstdint>
#include <vector>

#include "Runtime/Canvas/CanvasInstructions.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/IntermediateRenderer.h"

class ShaderPropertySheet;

namespace UI {

/// Bytes of one canvas vertex (position, normal, colour bytes, uv0, uv1, tangent).
constexpr uint32_t kCanvasVertexStride = 60;
/// The most vertices one draw addresses with 16-bit indices.
constexpr uint32_t kCanvasMaxDrawVertices = 0xffff;
/// Canvases of fewer instructions generate on the calling thread (measured: below it the chain
/// of jobs on the workers was slower); larger ones spread their entry stage over the workers.
constexpr int32_t kCanvasInPlaceInstructions = 65536;

struct CanvasBatch {
  uint8_t nestedCanvas = 0;
  int32_t materialId = 0;
  int32_t firstDraw = 0;
  int32_t drawCount = 0;
};

/// A pooled draw: its property sheet survives from one generation to the next.
struct CanvasDraw {
  ShaderPropertySheet* properties = nullptr;
  DrawBuffersRange range;
};

struct CanvasBatchEntry {
  int32_t materialId = 0;
  int32_t textureId = 0;
  float textureSize[4] = {};
  SharedMeshData* meshData = nullptr;
  CanvasSubMesh subMesh;
  int32_t entryIndex = 0;
  Matrix4x4f matrix = Matrix4x4f::identity;
  float overlapKeys[2][4] = {};
  MinMaxAABB canvasBounds;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float groupAlpha = 1.0f;
  float clipRect[4] = {};
  uint8_t alphaOnlyTexture = 0;
  uint8_t clippingEnabled = 0;
  uint8_t placeholder = 0;
  uint8_t flat = 1;
  uint8_t cull = 0;
  uint8_t valid = 0;
};

struct CanvasDrawItem {
  SharedMeshData* meshData = nullptr;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  uint32_t firstIndexByte = 0;
  uint32_t indexCount = 0;
  Matrix4x4f matrix = Matrix4x4f::identity;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t baseVertex = 0;
  uint8_t valid = 0;
};

struct CanvasGenerationJob;

class CanvasBatchData {
 public:
  CanvasBatchData() = default;
  CanvasBatchData(const CanvasBatchData&) = delete;
  CanvasBatchData& operator=(const CanvasBatchData&) = delete;
  ~CanvasBatchData() { Release(); }

  /// Starts a generation from the first `count` instructions; the previous one is waited for.
  void ScheduleGeneration(int32_t count, const CanvasRenderInstruction* instructions, int32_t vertexTotal,
                          int32_t indexTotal, bool screenSpace, float bucketSize, int32_t rectCellSize, float alpha);
  /// Waits for the jobs, then lets the device finish the buffer write.
  void WaitForJobs();
  /// The instruction count from which a canvas of several blocks generates on the workers
  /// (kCanvasInPlaceInstructions; tests that compare both ways lower it).
  void SetInPlaceInstructionLimit(int32_t limit) { m_InPlaceLimit = limit; }
  /// Waits, frees every pooled draw's sheet and both buffers, and empties everything.
  void Release();
  /// Makes the declaration and buffers once and grows them to hold the counts (never shrinks).
  void EnsureBuffers(uint32_t vertexCount, uint32_t indexCount);

  const std::vector<CanvasBatch>& GetBatches() const { return m_Batches; }
  const CanvasDraw& GetDraw(int32_t index) const { return m_Draws[size_t(index)]; }
  int32_t GetDrawsInUse() const { return m_DrawsInUse; }
  const MinMaxAABB& GetBounds() const { return m_Bounds; }
  GfxBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
  GfxBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
  VertexDeclaration* GetVertexDeclaration() const { return m_VertexDeclaration; }
  uint32_t GetVertexStride() const { return kCanvasVertexStride; }
  /// The one-frame renderers submitted for this canvas's batches.
  IntermediateRendererList& GetIntermediateRenderers() { return m_Renderers; }

  /// Stage 4 on sorted entries: batches, draws and their sheets, the items the writer takes
  /// and the bounds. Answers the number of items written.
  int32_t BuildBatches(const CanvasBatchEntry* sorted, int32_t n, CanvasDrawItem* items, const float (&tint)[4],
                       bool linear);

 private:
  CanvasDraw& NextDraw();

  std::vector<CanvasBatch> m_Batches;
  std::vector<CanvasDraw> m_Draws;
  int32_t m_DrawsInUse = 0;
  MinMaxAABB m_Bounds;
  GfxBuffer* m_VertexBuffer = nullptr;
  GfxBuffer* m_IndexBuffer = nullptr;
  uint32_t m_VertexBytes = 0;
  uint32_t m_IndexBytes = 0;
  VertexDeclaration* m_VertexDeclaration = nullptr;
  JobCompletionToken m_JobToken;
  uint32_t m_FenceHandle = 0;
  /// A generation no writer job took over (no device): freed by the main thread after waiting.
  CanvasGenerationJob* m_Unwritten = nullptr;
  int32_t m_InPlaceLimit = kCanvasInPlaceInstructions;
  IntermediateRendererList m_Renderers;
};

// The steps of a generation, for the jobs and for tests.

/// The instructions' material ids that are live objects, sorted (main thread).
std::vector<int32_t> CollectLiveMaterials(const CanvasRenderInstruction* instructions, int32_t count);
/// Fills the entry for draw k of the instruction; answers whether it is drawn (valid): its
/// material must be one of `liveMaterials` (sorted).
bool PrepareBatchEntry(CanvasBatchEntry& entry, const CanvasRenderInstruction& instruction, int32_t k, bool screenSpace,
                       const std::vector<int32_t>& liveMaterials);
/// The depth of every packed entry (instruction order) from the overlap grid of that cell size.
void ComputeBatchDepths(const CanvasBatchEntry* entries, int32_t n, int32_t cellSize, int32_t* depths);
/// Depths, then the entries copied into `sorted` by depth, material, texture (unsigned), index.
void SortBatchEntries(const CanvasBatchEntry* entries, int32_t n, int32_t cellSize, CanvasBatchEntry* sorted);
/// Whether entry b may share a draw with entry a at one depth.
bool CanBatchTogether(const CanvasBatchEntry& a, const CanvasBatchEntry& b);
/// Writes the items' vertices and indices into the mapped ranges (nothing past their sizes).
void WriteCanvasVertices(const CanvasDrawItem* items, int32_t itemCount, bool linear, uint8_t* vertices,
                         uint32_t vertexBytes, uint16_t* indices, uint32_t indexBytes);
/// The canvas vertex layout (the six channels at their offsets in one stream).
VertexChannelLayout GetCanvasVertexLayout();

}  // namespace UI
