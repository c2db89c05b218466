#pragma once
// Buffered writing cursor over a CacheWriterBase. A write that ends strictly before the block
// end is a copy; anything else goes through the slow path, which locks the next block.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Streams/CacheReaderBase.h"

class BlockCacheWriter {
 public:
  BlockCacheWriter() = default;
  BlockCacheWriter(const BlockCacheWriter&) = delete;
  BlockCacheWriter& operator=(const BlockCacheWriter&) = delete;

  void Init(CacheWriterBase* cacher);
  /// Unlocks the last block and completes the writing with the final size.
  bool End();

  void WriteBytes(const void* source, size_t n) {
    if (n < size_t(m_BlockEnd - m_Cursor)) {
      if (n) memcpy(m_Cursor, source, n);
      m_Cursor += n;
    } else {
      WriteSlow(source, n);
    }
  }
  template <class T>
  void WriteValue(const T& value) {
    WriteBytes(&value, sizeof(T));
  }
  void WriteByte(uint8_t value) { WriteBytes(&value, 1); }
  /// Writes at most one block's worth (more is ignored), moving to the next block as needed.
  void WriteAcrossBlocks(const void* source, size_t n);
  /// Writes zero bytes until the position is a multiple of 4.
  void Align4();

  uint64_t GetPosition() const { return uint64_t(m_BlockIndex) * m_BlockSize + uint64_t(m_Cursor - m_BlockStart); }
  CacheWriterBase* GetCacher() const { return m_Cacher; }

 private:
  void WriteSlow(const void* source, size_t n);
  void MoveTo(uint64_t position);

  uint8_t* m_Cursor = nullptr;
  uint8_t* m_BlockStart = nullptr;
  uint8_t* m_BlockEnd = nullptr;
  int64_t m_BlockIndex = -1;
  CacheWriterBase* m_Cacher = nullptr;
  uint64_t m_BlockSize = 0;
};
