#pragma once
// The dynamic vertex buffer of the device client. While the client records, a chunk is
// main-thread staging memory; releasing it sends the written vertices and indices to the
// render thread (where the real device's dynamic VBO receives them into a real chunk), and a
// draw becomes a command. While the client forwards calls directly, every operation goes to
// the real device's dynamic VBO.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO {
 public:
  explicit ThreadedDynamicVBO(GfxDeviceClient& client);
  ~ThreadedDynamicVBO() override = default;

  bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode,
                DynamicVBOChunkHandle* chunk) override;
  void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
  void DrawChunk(const DynamicVBOChunkHandle& chunk, const VertexInputAssignment& assignment, uint32_t channelMask,
                 VertexDeclaration* declaration, const DynamicVBOSubDraw* subDraws, uint32_t subDrawCount) override;

 private:
  DynamicVBO& RealVBO() const;

  GfxDeviceClient& m_Client;
  dynamic_array<uint8_t> m_VertexStaging;
  dynamic_array<uint16_t> m_IndexStaging;
  uint32_t m_UsedVertices = 0;
  uint32_t m_UsedIndices = 0;
  // The chunk the counts above belong to: a whole draw is dropped only for that chunk when it
  // was empty, so chunks the render thread filled (dynamic geometry jobs) still draw.
  int32_t m_ReleasedChunkNumber = -1;
  uint32_t m_ReleasedFrameTag = 0;
  uint32_t m_Stride = 0;
  int32_t m_RenderMode = 0;
  bool m_IndicesRequested = false;
};

/// The 40-byte record of a chunk upload and the 80-byte record of a chunk draw.
struct DynamicVBOUploadRecord {
  uint32_t stride;
  uint32_t vertexCount;
  uint32_t indexCount;
  uint32_t renderMode;
  DynamicVBOChunkHandle chunk;
};
static_assert(sizeof(DynamicVBOUploadRecord) == 40);
struct DynamicVBODrawRecord {
  VertexInputAssignment assignment;
  uint32_t channelMask;
  uint64_t declaration;
  DynamicVBOChunkHandle chunk;
  int32_t subDrawCount;
  uint32_t filler;
};
static_assert(sizeof(DynamicVBODrawRecord) == 80);
static_assert(offsetof(DynamicVBODrawRecord, channelMask) == 36 && offsetof(DynamicVBODrawRecord, declaration) == 40 &&
              offsetof(DynamicVBODrawRecord, chunk) == 48 && offsetof(DynamicVBODrawRecord, subDrawCount) == 72);
