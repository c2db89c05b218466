/*
 * Grows the stream block by block as blocks are locked and trims it when writing completes;
 * ResizeBlocks does both and is where blocks are allocated and freed.
 */
#include "Runtime/Objects/BlockMemoryCacheWriter.h"

#include "Runtime/Core/Memory/MemoryManager.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Label(label), m_Blocks(label) {
  m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter() { ResizeBlocks(0); }

void BlockMemoryCacheWriter::ResizeBlocks(size_t count) {
  for (size_t i = count; i < m_Blocks.size(); ++i) FreeMemory(m_Blocks[i], m_Label);
  const size_t old = m_Blocks.size();
  if (count < old) {
    m_Blocks.resize_uninitialized(count);
    return;
  }
  m_Blocks.resize_uninitialized(count, true);
  for (size_t i = old; i < count; ++i)
    m_Blocks[i] = static_cast<uint8_t*>(AllocateMemory(kBlockSize, m_Label, 16, __FILE__, __LINE__));
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t length) {
  m_Length = length;
  // Length 600 keeps 600 / 256 + 1 = 3 blocks; 512 also keeps 3, the last one unused, and 0 keeps
  // one.
  ResizeBlocks(size_t(length / kBlockSize + 1));
  return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) {
  // Growing moves only the pointer array, so block addresses handed out earlier stay valid.
  if (size_t(index) + 1 > m_Blocks.size()) ResizeBlocks(size_t(index) + 1);
  *start = m_Blocks[size_t(index)];
  *end = *start + kBlockSize;
  ++m_LockCount;
}
