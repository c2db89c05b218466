/*
 * Presents an array of equally sized memory blocks as a read source. Locking hands out pointers
 * into the caller's blocks, which must therefore outlive the reader.
 */
#include "Runtime/Core/Streams/MemoryCacherReadBlocks.h"

#include <algorithm>
#include <cstring>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, uint64_t totalSize, uint64_t blockSize)
    : m_Blocks(kMemFile), m_TotalSize(totalSize), m_BlockSize(blockSize ? blockSize : 4) {
  // Rounds up to count a partial last block: 10 bytes in 4-byte blocks make 3.
  uint64_t count = (totalSize + m_BlockSize - 1) / m_BlockSize;
  m_Blocks.assign(blocks, blocks + count);
}

void MemoryCacherReadBlocks::LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) {
  if (index < 0 || uint64_t(index) >= m_Blocks.size()) {
    *start = *end = nullptr;
    return;
  }
  uint64_t base = uint64_t(index) * m_BlockSize;
  *start = m_Blocks[size_t(index)];
  *end = *start + std::min(m_BlockSize, m_TotalSize - base);
}

void MemoryCacherReadBlocks::DirectRead(void* destination, uint64_t position, uint64_t size) {
  if (size == 0) return;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint64_t last = position + size;
  // The bound uses the last byte wanted, so a range ending on a boundary does not touch the block
  // after it. With 4-byte blocks, 6 bytes from position 3 are copied as 1, 4 and 1.
  for (uint64_t block = position / m_BlockSize; block <= (last - 1) / m_BlockSize; ++block) {
    uint8_t* start;
    uint8_t* end;
    LockCacheBlock(int64_t(block), &start, &end);
    uint64_t base = block * m_BlockSize;
    uint64_t from = std::max(position, base);
    uint64_t to = std::min(last, base + uint64_t(end - start));
    if (start && to > from) memcpy(out + (from - position), start + (from - base), size_t(to - from));
    UnlockCacheBlock(int64_t(block));
  }
}
