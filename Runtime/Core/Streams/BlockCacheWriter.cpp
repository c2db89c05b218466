/*
 * Writes a byte stream into the blocks of a CacheWriterBase, with one block locked at a time from
 * Init to End. Requests that reach the block end are cut into pieces no longer than a block, so a
 * piece crosses at most one boundary.
 */
#include "Runtime/Core/Streams/BlockCacheWriter.h"

#include <algorithm>
#include <cassert>

void BlockCacheWriter::Init(CacheWriterBase* cacher) {
  m_Cacher = cacher;
  m_BlockSize = cacher->GetCacheSize();
  assert(m_BlockSize > 0);
  m_BlockIndex = 0;
  cacher->LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
  m_Cursor = m_BlockStart;
}

void BlockCacheWriter::MoveTo(uint64_t position) {
  int64_t index = int64_t(position / m_BlockSize);
  uint64_t offset = position - uint64_t(index) * m_BlockSize;
  if (index == m_BlockIndex) {
    m_Cursor = m_BlockStart + offset;
  } else if (index == m_BlockIndex + 1) {
    m_Cacher->UnlockCacheBlock(m_BlockIndex);
    m_Cacher->LockCacheBlock(index, &m_BlockStart, &m_BlockEnd);
    m_BlockIndex = index;
    m_Cursor = m_BlockStart + offset;
  }
}

void BlockCacheWriter::WriteAcrossBlocks(const void* source, size_t n) {
  if (n > m_BlockSize) return;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint64_t before = GetPosition();
  size_t first = std::min(n, size_t(m_BlockEnd - m_Cursor));
  if (first) memcpy(m_Cursor, in, first);
  m_Cursor += first;
  MoveTo(before + n);
  size_t rest = n - first;
  // The cursor already stands at the end of the piece, so the remainder goes just before it. With
  // 16-byte blocks, 8 bytes at position 12 are split into 4 bytes here and 4 at the start of block
  // 1, leaving the cursor at offset 4.
  if (rest) memcpy(m_Cursor - rest, in + first, rest);
}

void BlockCacheWriter::WriteSlow(const void* source, size_t n) {
  const uint8_t* in = static_cast<const uint8_t*>(source);
  while (n) {
    size_t piece = size_t(std::min<uint64_t>(n, m_BlockSize));
    WriteAcrossBlocks(in, piece);
    in += piece;
    n -= piece;
  }
}

void BlockCacheWriter::Align4() {
  while (uint64_t(m_Cursor - m_BlockStart) % 4 != 0) WriteByte(0);
}

bool BlockCacheWriter::End() {
  // Taken before the index is reset below, since GetPosition multiplies by it.
  uint64_t position = GetPosition();
  m_Cacher->UnlockCacheBlock(m_BlockIndex);
  m_BlockIndex = -1;
  return m_Cacher->CompleteWriting(position);
}
