#pragma once
// A byte buffer whose block is aligned to 64 bytes, as the rendering command buffers keep their
// recorded commands. Copies allocate the source's capacity and copy the used bytes.

#include <cstddef>
#include <cstdint>

class AlignedByteBuffer {
 public:
  static constexpr size_t kAlignment = 64;

  AlignedByteBuffer() = default;
  explicit AlignedByteBuffer(size_t capacity);
  AlignedByteBuffer(const AlignedByteBuffer& other);
  AlignedByteBuffer& operator=(const AlignedByteBuffer& other);
  AlignedByteBuffer(AlignedByteBuffer&& other) noexcept;
  AlignedByteBuffer& operator=(AlignedByteBuffer&& other) noexcept;
  ~AlignedByteBuffer();

  uint8_t* data() { return m_Data; }
  const uint8_t* data() const { return m_Data; }
  size_t capacity() const { return m_Capacity; }
  size_t size() const { return m_Size; }
  /// Appends bytes; false (nothing written) when they would not fit the capacity.
  bool Append(const void* bytes, size_t count);
  void Clear() { m_Size = 0; }
  /// A size kept beside the buffer for its owner and copied with it as is.
  size_t GetUserSize() const { return m_UserSize; }
  void SetUserSize(size_t size) { m_UserSize = size; }

 private:
  void Free();
  uint8_t* m_Data = nullptr;
  size_t m_Capacity = 0;
  size_t m_Size = 0;
  size_t m_UserSize = 0;
};
