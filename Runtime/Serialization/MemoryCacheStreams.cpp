#include "Runtime/Serialization/MemoryCacheStreams.h"

#include <algorithm>
#include <cstring>

bool MemoryCacheWriter::CompleteWriting(uint64_t size) {
  m_Buffer.resize_uninitialized(size_t(size));
  if (m_Buffer.owns_data()) m_Buffer.shrink_to_fit();
  return true;
}

void MemoryCacheWriter::LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) {
  size_t needed = size_t(index + 1) * kBlockSize;
  if (m_Buffer.size() < needed) {
    if (needed > m_Buffer.capacity()) m_Buffer.reserve(std::max(needed, m_Buffer.capacity() * 2));
    m_Buffer.resize_uninitialized(needed);
  }
  *start = m_Buffer.data() + size_t(index) * kBlockSize;
  *end = *start + kBlockSize;
  ++m_LockCount;
}

void MemoryCacheReader::LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) {
  uint64_t base = uint64_t(index) * kBlockSize;
  ++m_LockCount;
  if (index < 0 || base >= m_Buffer.size()) {
    *start = *end = nullptr;
    return;
  }
  *start = const_cast<uint8_t*>(m_Buffer.data()) + base;
  *end = *start + std::min<uint64_t>(kBlockSize, m_Buffer.size() - base);
}

void MemoryCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size) {
  if (size == 0) return;
  if (position > m_Buffer.size() || m_Buffer.size() - position < size) {
    memset(destination, 0, size_t(size));  // never past the buffer
    uint64_t available = position < m_Buffer.size() ? m_Buffer.size() - position : 0;
    if (available) memcpy(destination, m_Buffer.data() + position, size_t(available));
    return;
  }
  memcpy(destination, m_Buffer.data() + position, size_t(size));
}
