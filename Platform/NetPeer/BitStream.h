#pragma once
// The network library's bit stream: bits are appended most significant first within each byte.
// WriteBits takes the low bits of a little-endian value: each whole byte of the count goes out
// bits 7 to 0, then the low (count mod 8) bits of the next byte, most significant of them
// first; ReadBits puts them back the same way. The typed integer writes send network order
// (most significant byte first). Reads never throw: a read that finds too few bits answers
// false and consumes nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netpeer {

class BitStream {
 public:
  BitStream() = default;
  /// A stream over `length` bytes: copied when `copy` is set, else read in place (the caller
  /// keeps them alive and the stream is not written to).
  BitStream(const uint8_t* data, size_t length, bool copy);

  void WriteBits(const uint8_t* source, uint32_t bitCount);
  void WriteBit(bool bit);
  /// Appends `bitCount` bits as another stream holds them: whole bytes, then the top bits of
  /// the last byte (a stream's own data with its bit count).
  void WriteStreamBits(const uint8_t* source, uint32_t bitCount);
  void Write0() { WriteBit(false); }
  void Write1() { WriteBit(true); }
  void WriteBytes(const void* source, size_t length);
  void WriteUInt8(uint8_t value) { WriteBits(&value, 8); }
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);

  /// False (nothing consumed, `destination` untouched) when fewer than `bitCount` bits remain.
  bool ReadBits(uint8_t* destination, uint32_t bitCount);
  bool ReadBit(bool& bit);
  bool ReadBytes(void* destination, size_t length);
  bool ReadUInt8(uint8_t& value) { return ReadBits(&value, 8); }
  bool ReadUInt16(uint16_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadUInt64(uint64_t& value);

  /// Moves the read position forward; false (nothing skipped) when too few bits remain.
  bool SkipBits(uint32_t bitCount);
  /// Empties the stream (written bits and the read position).
  void Reset();
  /// Reads again from the first bit.
  void Rewind() { m_ReadBit = 0; }

  const uint8_t* GetData() const { return m_External ? m_External : m_Bytes.data(); }
  uint32_t GetNumberOfBitsUsed() const { return m_BitCount; }
  uint32_t GetNumberOfBytesUsed() const { return (m_BitCount + 7) / 8; }
  uint32_t GetReadOffset() const { return m_ReadBit; }
  uint32_t GetNumberOfUnreadBits() const { return m_BitCount - m_ReadBit; }

 private:
  void TakeOwnership();
  void PushBit(bool bit);
  // Appends the top `count` (1 to 8) bits of `bits`.
  void AppendBits(uint8_t bits, uint32_t count);
  // Reads `count` (1 to 8) bits, answered in the low bits; the caller checked that they remain.
  uint8_t TakeBits(uint32_t count);
  bool BitAt(uint32_t index) const;

  std::vector<uint8_t> m_Bytes;
  const uint8_t* m_External = nullptr;
  uint32_t m_BitCount = 0;
  uint32_t m_ReadBit = 0;
};

}  // namespace netpeer
