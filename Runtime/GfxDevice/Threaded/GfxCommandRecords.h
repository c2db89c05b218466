#pragma once
// The payload records of the render command stream that the client writes and the worker
// reads (the layouts of the stream; 8-byte fields sit at multiples of 8 inside each record).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexData.h"

class GpuProgram;
struct CreateGpuProgramOutput;

/// What the worker fills for a program created on the render thread (the reply slot).
struct GfxProgramReply {
  GpuProgram* program = nullptr;
  CreateGpuProgramOutput* output = nullptr;
};

struct ClearRecord {
  uint32_t flags;
  float color[4];
  float depth;
  int32_t stencil;
};
struct CreateProgramRecord {
  int32_t type;
  int32_t pad0;
  uint64_t source;
  int32_t sourceSize;
  int32_t pad1;
  uint64_t options;
  uint64_t reply;
};
struct UpdateBufferRecord {
  uint64_t proxy;
  int32_t usage;
  int32_t mode;
  uint64_t byteSize;
  int32_t flags;
  int32_t hasData;
};
struct CommitBufferRecord {
  uint64_t proxy;
  uint64_t offset;
  uint64_t size;
};
struct DrawBuffersRecord {
  uint64_t indexBuffer;
  int32_t streamCount;
  int32_t rangeCount;
  uint64_t declaration;
  VertexInputAssignment assignment;
  uint32_t filler;
};
struct StreamRecord {
  uint64_t buffer;
  uint32_t stride;
  uint32_t filler;
};
struct ReadPixelsRecord {
  int32_t x, y, width, height;
  uint64_t destination;
  uint64_t reply;
};
struct ReadImageRecord {
  uint64_t image;
  int32_t x, y, width, height;
  int32_t destX, destY;
  uint64_t reply;
};
struct CopyScreenRecord {
  uint64_t destination;
  uint64_t second;
  int32_t x, y, width, height;
};
struct SurfaceFlagsRecord {
  uint64_t proxy;
  uint32_t bits;
  uint32_t mask;
};
struct AdoptTextureRecord {
  int32_t texture;
  int32_t filler;
  uint64_t native;
  uint32_t flags;
  uint32_t unused;
};
struct SparseTextureRecord {
  int32_t texture, width, height, format, mipCount, colorSpace;
  uint64_t reply;
};
/// Compute constant buffers one command creates, destroys or binds at most.
constexpr uint32_t kMaxComputeConstantBuffers = 16;
struct QueryComputeRecord {
  uint64_t program;  // the program's cell
  uint64_t kernels;
  uint64_t constantBuffers;
  uint64_t uniforms;
  uint8_t update;
  uint8_t unwritten[7];
};
struct MergedDrawRecord {
  VertexInputAssignment assignment;
  uint32_t availableChannels;
  uint32_t stride;
  uint32_t filler;
  uint64_t declaration;
  uint64_t vertexCount;
  uint64_t indexCount;
  int32_t topology;
  uint32_t filler2;
};
struct MergedMeshRecord {
  Matrix4x4f objectMatrix;
  alignas(8) uint8_t vertexData[96];  // the mesh's VertexDataView, copied whole
  uint32_t firstVertex;
  uint32_t vertexCount;
  uint64_t indices;
  uint32_t indexCount;
  uint32_t fillFlags;
};
/// One geometry-job record of the stream: the caller's instruction, proxies in place, padded
/// to 80 bytes.
struct GeometryJobRecordBytes {
  GeometryJobInstruction instruction;
  uint8_t filler[80 - sizeof(GeometryJobInstruction)];
};
static_assert(sizeof(GeometryJobRecordBytes) == 80);
static_assert(sizeof(QueryComputeRecord) == 40);
static_assert(sizeof(VertexDataView) <= 96 && alignof(VertexDataView) <= 8);
static_assert(offsetof(MergedDrawRecord, declaration) == 48 && sizeof(MergedDrawRecord) == 80);
static_assert(offsetof(MergedMeshRecord, firstVertex) == 160 && sizeof(MergedMeshRecord) == 184);
static_assert(sizeof(ClearRecord) == 28);
static_assert(sizeof(CreateProgramRecord) == 40);
static_assert(sizeof(UpdateBufferRecord) == 32);
static_assert(sizeof(CommitBufferRecord) == 24);
static_assert(sizeof(DrawBuffersRecord) == 64);
static_assert(sizeof(StreamRecord) == 16);
static_assert(sizeof(ReadPixelsRecord) == 32);
static_assert(sizeof(ReadImageRecord) == 40);
static_assert(sizeof(CopyScreenRecord) == 32);
static_assert(sizeof(SurfaceFlagsRecord) == 16);
static_assert(sizeof(AdoptTextureRecord) == 24);
static_assert(sizeof(SparseTextureRecord) == 32);
