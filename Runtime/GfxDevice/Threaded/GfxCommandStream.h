#pragma once
// The render command stream: the ids of the generated command table, the placement rules
// every command follows, and the small writer and reader helpers that apply them. The
// device client writes commands on the main thread; the worker reads them in the same order
// on the render thread (or replays a display list's stored copy).
//
// Layout of one command: a 32-bit id at a multiple of 4; then, when the payload record
// holds an 8-byte field, filler up to the next multiple of 8; the record; then its
// variable parts (arrays, texts, data blocks). Both sides reserve the same sizes in the
// same order, so the ring's wrapping puts them at the same positions.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/CommandRingBuffer.h"

enum GfxRecordPlacement : uint8_t { kGfxRecordNone = 0, kGfxRecordPacked = 1, kGfxRecordAligned8 = 2 };
enum GfxCompletionMark : uint8_t {
  kGfxMarkRelease = 1,   // the worker gives the bytes read back to the writer
  kGfxMarkComplete = 2,  // the worker signals its completion semaphore
  kGfxMarkPresent = 4,   // the worker signals its present semaphore (when asked)
  kGfxMarkFence = 8,     // the worker counts a fence and signals its fence semaphore
};

enum GfxCommand : uint32_t {
#define VELTO_GFX_COMMAND(id, name, placement, marks, waits) kGfxCmd##name = id,
#define VELTO_GFX_RESERVED(id)
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef VELTO_GFX_COMMAND
#undef VELTO_GFX_RESERVED
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10163;

struct GfxCommandInfo {
  const char* name;  // null for a reserved id
  uint8_t placement;
  uint8_t marks;
  bool writerWaits;
};

/// The table row of an id, or null for an id outside 10001..10163 or a reserved one.
const GfxCommandInfo* FindGfxCommand(uint32_t id);

/// Chunk size and alignment of chunked data blocks.
constexpr uint32_t kGfxChunkSize = 4096;
constexpr uint32_t kGfxChunkAlignment = 4;

// --- Writer side ---------------------------------------------------------------------------------

/// Writes a command id; debug builds assert that the table has it.
void WriteGfxCommandId(CommandRingBuffer& ring, uint32_t id);

/// Skips to the next multiple of 8 (4 filler bytes with no defined content) when needed.
inline void AlignGfxWriter8(CommandRingBuffer& ring) {
  if (ring.GetWritePosition() & 7) (void)ring.GetWriteDataPointer(4, 4);
}
/// Room for a record of `size` bytes (a multiple of 4), after the filler when aligned.
inline void* ReserveGfxRecord(CommandRingBuffer& ring, uint32_t size, bool aligned8) {
  if (aligned8) AlignGfxWriter8(ring);
  return ring.GetWriteDataPointer(size, 4);
}
template <class T>
inline void WriteGfxRecord(CommandRingBuffer& ring, const T& record, bool aligned8) {
  static_assert(sizeof(T) % 4 == 0);
  std::memcpy(ReserveGfxRecord(ring, sizeof(T), aligned8), &record, sizeof(T));
}
/// An 8-byte field at the next multiple of 8.
inline void WriteGfxPointer(CommandRingBuffer& ring, const void* pointer) {
  const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
  WriteGfxRecord(ring, value, true);
}
inline void WriteGfxU64(CommandRingBuffer& ring, uint64_t value) { WriteGfxRecord(ring, value, true); }
inline void WriteGfxI32(CommandRingBuffer& ring, int32_t value) { ring.WriteValue<int32_t>(value); }
/// Bytes rounded up to a multiple of 4 at the current position.
inline void WriteGfxBytes(CommandRingBuffer& ring, const void* data, uint32_t size) {
  if (size) std::memcpy(ring.GetWriteDataPointer(size, 4), data, size);
}
/// A text: its length with the terminating zero, then the bytes rounded up to 4.
void WriteGfxText(CommandRingBuffer& ring, const char* text);
/// A chunked block: total size, then chunks of at most 4096 bytes each followed by 1234.
inline void WriteGfxChunked(CommandRingBuffer& ring, const void* data, uint32_t size) {
  ring.WriteLargeData(data, size, kGfxChunkAlignment, kGfxChunkSize);
}

// --- Reader side ---------------------------------------------------------------------------------

inline void AlignGfxReader8(CommandRingBuffer& ring) {
  if (ring.GetReadPosition() & 7) (void)ring.GetReadDataPointer(4, 4);
}
/// The record in place (valid until the reader's next CommitRead).
inline const void* ReadGfxRecordPointer(CommandRingBuffer& ring, uint32_t size, bool aligned8) {
  if (aligned8) AlignGfxReader8(ring);
  return ring.GetReadDataPointer(size, 4);
}
template <class T>
inline const T& ReadGfxRecord(CommandRingBuffer& ring, bool aligned8) {
  return *static_cast<const T*>(ReadGfxRecordPointer(ring, sizeof(T), aligned8));
}
template <class T>
inline T* ReadGfxPointer(CommandRingBuffer& ring) {
  return reinterpret_cast<T*>(uintptr_t(ReadGfxRecord<uint64_t>(ring, true)));
}
inline uint64_t ReadGfxU64(CommandRingBuffer& ring) { return ReadGfxRecord<uint64_t>(ring, true); }
inline int32_t ReadGfxI32(CommandRingBuffer& ring) { return ring.ReadValue<int32_t>(); }
inline const void* ReadGfxBytes(CommandRingBuffer& ring, uint32_t size) {
  return size ? ring.GetReadDataPointer(size, 4) : nullptr;
}
/// A text written by WriteGfxText, in place.
const char* ReadGfxText(CommandRingBuffer& ring);
