#pragma once
// Buffered reading cursor over a CacheReaderBase. Reads inside the locked block are a compare
// and a copy; crossing a block goes through the slow path. The cursor reads a window
// [start, start + size) of the source: bytes outside the window or the source read as zero,
// the source is reported once as corrupted, and the cursor yields only zeros on its slow path
// from then on. Callers are never told of a failure; they may ask IsOutOfBounds.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Streams/CacheReaderBase.h"

class ResourceImage;

class BlockCacheReader {
 public:
  BlockCacheReader() = default;
  ~BlockCacheReader() = default;  // the owner calls End
  BlockCacheReader(const BlockCacheReader&) = delete;
  BlockCacheReader& operator=(const BlockCacheReader&) = delete;

  void Init(CacheReaderBase* cacher, uint64_t windowStart, uint64_t windowSize);
  /// Unlocks the current block and answers the final absolute position.
  uint64_t End();

  void Read(void* destination, size_t n) {
    if (n <= size_t(m_BlockEnd - m_Cursor)) {
      if (n) memcpy(destination, m_Cursor, n);
      m_Cursor += n;
    } else {
      ReadAcrossBlocks(destination, n);
    }
  }
  template <class T>
  void ReadValue(T& value) {
    Read(&value, sizeof(T));
  }
  /// Moves to an absolute position and reads there (no byte swapping).
  void ReadAt(void* destination, uint64_t position, size_t n) {
    SetPosition(position);
    Read(destination, n);
  }
  void ReadUInt8At(uint8_t& v, uint64_t position) { ReadAt(&v, position, 1); }
  void ReadByteAt(uint8_t& v, uint64_t position) { ReadAt(&v, position, 1); }
  void ReadInt16At(int16_t& v, uint64_t position) { ReadAt(&v, position, 2); }
  void ReadInt32At(int32_t& v, uint64_t position) { ReadAt(&v, position, 4); }
  void ReadUInt32At(uint32_t& v, uint64_t position) { ReadAt(&v, position, 4); }
  void ReadInt64At(int64_t& v, uint64_t position) { ReadAt(&v, position, 8); }
  void ReadUInt64At(uint64_t& v, uint64_t position) { ReadAt(&v, position, 8); }

  /// Copies a request that may span blocks (whole blocks straight from the source).
  void ReadAcrossBlocks(void* destination, size_t n);
  void Skip(uint64_t n);
  /// Rounds the position up to a multiple of 4.
  void Align4();

  uint64_t GetPosition() const {
    return uint64_t(m_BlockIndex) * m_BlockSize + uint64_t(m_Cursor - m_BlockStart) + m_Excess;
  }
  void SetPosition(uint64_t position);

  uint64_t GetWindowStart() const { return m_WindowStart; }
  uint64_t GetWindowEnd() const { return m_WindowEnd; }
  /// Bytes between the position and the end of the readable data (window and source).
  uint64_t GetRemainingBytes() const;
  bool IsOutOfBounds() const { return m_OutOfBounds; }
  /// Checks [position, position + n) against the source and the window; each failing test
  /// logs the corrupted-file message and sets the out-of-bounds flag. Skipped once the flag
  /// is set. Answers whether the range is readable.
  bool CheckBounds(uint64_t position, uint64_t n);

  CacheReaderBase* GetCacher() const { return m_Cacher; }
  void SetResourceImages(ResourceImage* a, ResourceImage* b, ResourceImage* c) {
    m_ResourceImages[0] = a;
    m_ResourceImages[1] = b;
    m_ResourceImages[2] = c;
  }
  ResourceImage* GetResourceImage(int i) const { return (i >= 0 && i < 3) ? m_ResourceImages[i] : nullptr; }

 private:
  void LockBlock(int64_t index);
  int64_t BlockIndexOf(uint64_t position) const;
  /// Puts the cursor at an offset into the locked block (past its end: at the end, with the
  /// rest as excess).
  void PlaceCursor(uint64_t offset);
  size_t CopyFromBlockAt(uint8_t* destination, uint64_t position, size_t n);

  uint8_t* m_Cursor = nullptr;
  uint8_t* m_BlockStart = nullptr;
  uint8_t* m_BlockEnd = nullptr;
  CacheReaderBase* m_Cacher = nullptr;
  int64_t m_BlockIndex = -1;
  uint64_t m_BlockSize = 0;
  uint64_t m_WindowStart = 0;
  uint64_t m_WindowEnd = 0;
  bool m_OutOfBounds = false;
  ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
  // Distance past the locked block's (clipped) end when the position lies there; the cursor
  // then rests at the block end so that every read takes the slow path.
  uint64_t m_Excess = 0;
};
