#pragma once
// The per-frame dynamic vertex buffer: drawing code that builds geometry every frame takes a
// chunk of writable vertex and index memory, fills it, releases it with the counts written
// and draws it (possibly several times) within the same frame.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct DynamicVBOChunkInfo;

/// The triangle indices of `quads` quads of four vertices each: 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3
/// (at most 16384 quads, so that they stay within 16 bits).
void WriteQuadIndexPattern(uint16_t* out, uint32_t quads);

class DynamicVBO {
 public:
  DynamicVBO();
  virtual ~DynamicVBO();
  DynamicVBO(const DynamicVBO&) = delete;
  DynamicVBO& operator=(const DynamicVBO&) = delete;

  /// Writable memory for `vertexCount` vertices of `stride` bytes and `indexCount` 16-bit
  /// indices; `renderMode` is the topology the chunk is drawn with. False when refused (the
  /// caller must then neither write nor release the chunk).
  virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode,
                        DynamicVBOChunkHandle* chunk) = 0;
  /// Publishes what was written.
  virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) = 0;
  /// Draws a chunk released in this frame: whole, or as the given sub-draws.
  virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, const VertexInputAssignment& assignment,
                         uint32_t channelMask, VertexDeclaration* declaration, const DynamicVBOSubDraw* subDraws,
                         uint32_t subDrawCount) = 0;
  /// A new frame starts: chunks of earlier frames are no longer valid.
  virtual void NewFrame(uint16_t frameParity);
  /// The VBO's record of a chunk, when it keeps one.
  virtual const DynamicVBOChunkInfo* FindChunkInfo(const DynamicVBOChunkHandle& chunk) const;

  /// A fresh chunk record: null addresses, a new chunk number and the frame tag (only the
  /// top bit for a VBO that belongs to another thread).
  DynamicVBOChunkHandle MakeChunkHandle();
  /// False for chunk number -1; true for a VBO of another thread; otherwise true unless
  /// the tag is from another frame.
  bool IsChunkValid(const DynamicVBOChunkHandle& chunk) const;

  uint32_t GetFrameCount() const { return m_FrameCount; }
  bool IsOnOtherThread() const { return m_OtherThread; }

 protected:
  uint32_t m_FrameCount = 0;

 private:
  bool m_OtherThread;
  int32_t m_PlainChunkCounter = 0;
  std::atomic<int32_t> m_ChunkCounter{0};
};

/// The device's dynamic vertex buffer over device buffers.
class GenericDynamicVBO : public DynamicVBO {
 public:
  /// `usage` kGfxBufferUsageStream: buffers are regrown only when a request exceeds them,
  /// to the next power of two of at least the minimum size, and chunks share a buffer until
  /// one no longer fits; kGfxBufferUsageDynamic: every chunk takes the next buffer, resized
  /// to its exact size.
  GenericDynamicVBO(GfxDevice& device, int32_t usage, uint32_t minVertexBufferBytes, uint32_t minIndexBufferBytes);
  ~GenericDynamicVBO() override;

  bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode,
                DynamicVBOChunkHandle* chunk) override;
  void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
  void DrawChunk(const DynamicVBOChunkHandle& chunk, const VertexInputAssignment& assignment, uint32_t channelMask,
                 VertexDeclaration* declaration, const DynamicVBOSubDraw* subDraws, uint32_t subDrawCount) override;
  void NewFrame(uint16_t frameParity) override;
  const DynamicVBOChunkInfo* FindChunkInfo(const DynamicVBOChunkHandle& chunk) const override;

  /// Buffers created so far (vertex, index).
  uint32_t GetVertexBufferCount() const;
  uint32_t GetIndexBufferCount() const;
  uint32_t GetVertexBufferSize(uint32_t index) const;

 private:
  struct Impl;
  Impl* m_Impl;
};

/// What a GenericDynamicVBO keeps about one chunk of the current frame.
struct DynamicVBOChunkInfo {
  GfxBuffer* vertexBuffer = nullptr;
  GfxBuffer* indexBuffer = nullptr;
  uint32_t vertexByteOffset = 0;
  uint32_t indexByteOffset = 0;
  uint32_t stride = 0;
  uint32_t vertexCapacity = 0;
  uint32_t indexCapacity = 0;
  uint32_t verticesWritten = 0;
  uint32_t indicesWritten = 0;
  int32_t renderMode = kPrimitiveTriangles;
  bool released = false;
};
