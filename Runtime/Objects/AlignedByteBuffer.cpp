/*
 * Owns an aligned block of bytes whose capacity is fixed at construction and which is filled by
 * appending. Copies receive their own block, while moves hand the block over and leave the source
 * empty.
 */
#include "Runtime/Objects/AlignedByteBuffer.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"

AlignedByteBuffer::AlignedByteBuffer(size_t capacity) : m_Capacity(capacity) {
  if (capacity) m_Data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemUtility, capacity, kAlignment));
}

// Allocates the full capacity, not just the used size, so the copy has the same room left to
// append.
AlignedByteBuffer::AlignedByteBuffer(const AlignedByteBuffer& other) : AlignedByteBuffer(other.m_Capacity) {
  if (other.m_Size) std::memcpy(m_Data, other.m_Data, other.m_Size);
  m_Size = other.m_Size;
  m_UserSize = other.m_UserSize;
}

AlignedByteBuffer& AlignedByteBuffer::operator=(const AlignedByteBuffer& other) {
  if (this != &other) {
    // The copy is complete before the old block is released by the move.
    AlignedByteBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

AlignedByteBuffer::AlignedByteBuffer(AlignedByteBuffer&& other) noexcept
    : m_Data(std::exchange(other.m_Data, nullptr)),
      m_Capacity(std::exchange(other.m_Capacity, 0)),
      m_Size(std::exchange(other.m_Size, 0)),
      m_UserSize(std::exchange(other.m_UserSize, 0)) {}

AlignedByteBuffer& AlignedByteBuffer::operator=(AlignedByteBuffer&& other) noexcept {
  if (this != &other) {
    Free();
    m_Data = std::exchange(other.m_Data, nullptr);
    m_Capacity = std::exchange(other.m_Capacity, 0);
    m_Size = std::exchange(other.m_Size, 0);
    m_UserSize = std::exchange(other.m_UserSize, 0);
  }
  return *this;
}

AlignedByteBuffer::~AlignedByteBuffer() { Free(); }

// Capacity and sizes keep their old values, so the caller must overwrite them or be destroying the
// object.
void AlignedByteBuffer::Free() {
  if (m_Data) VELTO_FREE(kMemUtility, m_Data);
  m_Data = nullptr;
}

bool AlignedByteBuffer::Append(const void* bytes, size_t count) {
  // Subtracting avoids the overflow that m_Size + count could cause. With capacity 100 and size
  // 90, a count of 11 is refused and nothing is written.
  if (count > m_Capacity - m_Size) return false;
  if (count) std::memcpy(m_Data + m_Size, bytes, count);
  m_Size += count;
  return true;
}
