#pragma once
// State the device base keeps behind pointers: immediate geometry and the geometry-job
// table. Only the device's own sources include this.

#include <cstdint>

#include "Runtime/Core/Containers/IndexHandlePool.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

/// Moves the device generation on (GetGfxDeviceGeneration): a device was set or destroyed.
void AdvanceGfxDeviceGeneration();

constexpr uint32_t kImmediateVertexSize = 88;
constexpr uint32_t kImmediateMaxVertices = 768;
constexpr uint32_t kImmediateBufferBytes = kImmediateVertexSize * kImmediateMaxVertices;  // 67584
constexpr uint32_t kImmediateQuadIndexCount = kImmediateMaxVertices / 4 * 6;              // 1152

struct ImmediateVertex {
  float position[3];
  float normal[3];
  float color[4];
  float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == kImmediateVertexSize);

struct ImmediateModeState {
  GfxDevice* device = nullptr;
  VertexInputAssignment inputAssignment;
  VertexInputAssignment defaultAssignment;
  VertexChannelLayout layout;
  GfxBuffer* vertexBuffer = nullptr;
  GfxBuffer* quadIndexBuffer = nullptr;
  uint8_t* writePointer = nullptr;
  DynamicVBOChunkHandle chunk;
  int32_t primitiveType = kPrimitiveTriangles;
  uint32_t vertexCount = 0;
  ImmediateVertex current;
  ImmediateVertex carried;
  bool useDynamicVBO = true;
};

/// The default layout of immediate vertices and the default input assignment.
void InitImmediateModeState(ImmediateModeState& state, GfxDevice& device, bool useDynamicVBO, bool fixedInputSlots);

struct GeometryJobRecord {
  // Mapped ranges committed when the job ends (geometry jobs: vertices then indices).
  GfxBuffer* buffers[kMaxBufferWriteRanges] = {};
  uint32_t bytes[kMaxBufferWriteRanges] = {};
  int32_t fence = -1;  // index into the fence table
  bool hasChunk = false;
  DynamicVBOChunkHandle chunk;
  uint32_t chunkVertexCount = 0;
  uint32_t chunkIndexCount = 0;
};

/// One job group's fence, shared by every record of the group; waited on once.
struct GeometryJobFence {
  JobCompletionToken token;
  int32_t users = 0;
};

struct GeometryJobTable {
  explicit GeometryJobTable(MemoryLabel label) : handles(label) {}
  dynamic_array<GeometryJobRecord> records = dynamic_array<GeometryJobRecord>(kMemGfxDevice);
  dynamic_array<GeometryJobFence> fences = dynamic_array<GeometryJobFence>(kMemGfxDevice);
  dynamic_array<int32_t> freeFences = dynamic_array<int32_t>(kMemGfxDevice);
  IndexHandlePool handles;

  int32_t AddFence(const JobCompletionToken& token, int32_t users);
  void ReleaseFence(int32_t fence);
  void WaitForFence(int32_t fence);
};
