#pragma once
// Layout of a header-prefixed system block: an optional alignment gap (0xAA bytes, its length
// in the 4 bytes just before the header), an 8-byte header of (requested size * 2) + 1 when a
// gap precedes it, then the caller's bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BlockHeader {

constexpr size_t kHeaderSize = 8;

/// Bytes to ask the system for: size + alignment - 1 + 8; 0 when that overflows.
inline size_t SystemSize(size_t size, size_t alignment) {
  if (size > SIZE_MAX - alignment - kHeaderSize) return 0;
  return size + alignment - 1 + kHeaderSize;
}

inline size_t GapFor(const void* system, size_t alignment) {
  return (alignment - 1) & (0 - reinterpret_cast<uintptr_t>(system) - kHeaderSize);
}

/// Writes gap and header into a system block; returns the caller's pointer.
inline void* Write(void* system, size_t size, size_t alignment) {
  char* base = static_cast<char*>(system);
  const size_t gap = GapFor(system, alignment);
  if (gap) {
    const uint32_t length = static_cast<uint32_t>(gap);
    if (gap == 8) {
      // The usual gap (a 16-byte aligned system block at alignment 16): one store.
      unsigned char filled[8] = {0xAA, 0xAA, 0xAA, 0xAA};
      std::memcpy(filled + 4, &length, 4);
      std::memcpy(base, filled, 8);
    } else {
      std::memset(base, 0xAA, gap);
      std::memcpy(base + gap - 4, &length, 4);
    }
  }
  const uint64_t header = static_cast<uint64_t>(size) * 2 + (gap ? 1 : 0);
  std::memcpy(base + gap, &header, kHeaderSize);
  return base + gap + kHeaderSize;
}

inline uint64_t HeaderOf(const void* p) {
  uint64_t header;
  std::memcpy(&header, static_cast<const char*>(p) - kHeaderSize, kHeaderSize);
  return header;
}

inline size_t SizeOf(const void* p) { return static_cast<size_t>(HeaderOf(p) >> 1); }

inline size_t GapOf(const void* p) {
  if (!(HeaderOf(p) & 1)) return 0;
  uint32_t length;
  std::memcpy(&length, static_cast<const char*>(p) - kHeaderSize - 4, 4);
  return length;
}

inline void* SystemBlockOf(void* p) { return static_cast<char*>(p) - kHeaderSize - GapOf(p); }

}  // namespace BlockHeader
