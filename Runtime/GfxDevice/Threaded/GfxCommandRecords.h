#pragma once
// The payload records of the render command stream that the client writes and the worker
// reads (the layouts of the stream; 8-byte fields sit at multiples of 8 inside each record).

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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
