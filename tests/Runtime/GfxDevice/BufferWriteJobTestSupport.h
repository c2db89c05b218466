#pragma once
// The buffer-write job that the device tests run on each device: every mapped range filled with
// 32-bit words, so a test can tell which range and which word landed where.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// Word i of range r becomes (user value) + 1000 r + i.
inline void CountWordsJob(void* raw) {
  BufferWriteJobData& data = *static_cast<BufferWriteJobData*>(raw);
  const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(data.userData));
  for (int32_t r = 0; r < data.rangeCount; ++r)
    for (uint32_t i = 0; i < data.mappedSize[r] / 4; ++i) {
      const uint32_t word = base + 1000u * uint32_t(r) + i;
      std::memcpy(static_cast<uint8_t*>(data.mapped[r]) + 4 * i, &word, 4);
    }
}

/// A request under `handle` writing [vertexOffset, +vertexSize) of the vertex buffer and the first
/// indexSize bytes of the index buffer, with `userValue` as the words' base.
inline BufferWriteJobRequest TwoRangeRequest(GeometryJobHandle handle, BufferWriteJobData& data, uint32_t userValue,
                                             GfxBuffer* vertices, uint32_t vertexOffset, uint32_t vertexSize,
                                             GfxBuffer* indices, uint32_t indexSize) {
  BufferWriteJobRequest request;
  request.handle = handle;
  request.data = &data;
  request.userData = reinterpret_cast<void*>(uintptr_t(userValue));
  request.ranges[0] = {vertices, vertexOffset, vertexSize};
  request.ranges[1] = {indices, 0, indexSize};
  request.rangeCount = 2;
  return request;
}

/// The 32-bit word at a byte offset.
inline uint32_t WordAt(const void* bytes, size_t offset) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(bytes) + offset, 4);
  return word;
}
