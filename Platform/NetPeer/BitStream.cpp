/*
 * Packs values into a byte buffer bit by bit and reads them back through a separate read position,
 * so writing and reading can alternate on one stream. Whole bytes and leftover bits take different
 * paths: the bytes are copied or shifted in bulk and the rest goes through AppendBits and
 * TakeBits. A stream may borrow its bytes, and the first write copies them into its own vector.
 * Appending relies on the unused low bits of the last byte being zero.
 */
#include "Platform/NetPeer/BitStream.h"

#include <cassert>
#include <cstring>

namespace netpeer {

BitStream::BitStream(const uint8_t* data, size_t length, bool copy) {
  // Positions are 32-bit bit counts, which caps a stream at 536870911 bytes.
  assert(length <= UINT32_MAX / 8);
  if (copy)
    m_Bytes.assign(data, data + length);
  else
    m_External = data;
  m_BitCount = static_cast<uint32_t>(length * 8);
}

void BitStream::TakeOwnership() {
  // Writing into borrowed bytes would change the caller's buffer: take a copy first.
  if (!m_External) return;
  m_Bytes.assign(m_External, m_External + GetNumberOfBytesUsed());
  m_External = nullptr;
}

void BitStream::PushBit(bool bit) { AppendBits(bit ? 0x80u : 0u, 1); }

void BitStream::AppendBits(uint8_t bits, uint32_t count) {
  TakeOwnership();
  // Keeps the top `count` bits and zeroes the others, since later appends OR into this byte. For
  // count 3, 0xFF00 >> 3 is 0x1FE0, whose low byte 0xE0 is the mask.
  bits = static_cast<uint8_t>(bits & (0xFF00u >> count));
  const uint32_t offset = m_BitCount % 8;
  if (offset == 0) {
    m_Bytes.push_back(bits);
  } else {
    m_Bytes.back() = static_cast<uint8_t>(m_Bytes.back() | (bits >> offset));
    // With 6 bits used and 5 to add, two finish the open byte and three start a new one.
    if (offset + count > 8) m_Bytes.push_back(static_cast<uint8_t>(bits << (8 - offset)));
  }
  m_BitCount += count;
}

uint8_t BitStream::TakeBits(uint32_t count) {
  const uint8_t* data = GetData();
  const uint32_t index = m_ReadBit / 8;
  const uint32_t offset = m_ReadBit % 8;
  uint32_t window = uint32_t{data[index]} << 8;
  // The second byte is touched only when the bits reach it, so a read that ends in the last byte
  // stays inside the buffer.
  if (offset + count > 8) window |= data[index + 1];
  m_ReadBit += count;
  // At offset 6 with count 5 the window moves right by 5 and the mask 31 keeps the five bits.
  return static_cast<uint8_t>((window >> (16 - offset - count)) & ((1u << count) - 1u));
}

bool BitStream::BitAt(uint32_t index) const { return (GetData()[index / 8] & (0x80u >> (index % 8))) != 0; }

void BitStream::WriteBit(bool bit) { PushBit(bit); }

void BitStream::WriteBits(const uint8_t* source, uint32_t bitCount) {
  if (bitCount == 0) return;
  TakeOwnership();
  m_Bytes.reserve((size_t{m_BitCount} + bitCount + 7) / 8);
  const uint32_t whole = bitCount / 8;
  const uint32_t offset = m_BitCount % 8;
  if (offset == 0) {
    m_Bytes.insert(m_Bytes.end(), source, source + whole);
  } else {
    // Each byte straddles two: its high bits finish the open byte, its low bits open the next.
    for (uint32_t k = 0; k < whole; ++k) {
      m_Bytes.back() = static_cast<uint8_t>(m_Bytes.back() | (source[k] >> offset));
      m_Bytes.push_back(static_cast<uint8_t>(source[k] << (8 - offset)));
    }
  }
  // Has to precede AppendBits, which works out its offset from this count.
  m_BitCount += whole * 8;
  const uint32_t rest = bitCount % 8;
  // The leftover bits sit at the bottom of their source byte and are moved to the top. Twelve bits
  // of AB 0C are written as AB, then C.
  if (rest) AppendBits(static_cast<uint8_t>(source[whole] << (8 - rest)), rest);
}

void BitStream::WriteBytes(const void* source, size_t length) {
  assert(length <= UINT32_MAX / 8);
  WriteBits(static_cast<const uint8_t*>(source), static_cast<uint32_t>(length * 8));
}

void BitStream::WriteUInt16(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  WriteBits(bytes, 16);
}

void BitStream::WriteUInt32(uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  WriteBits(bytes, 32);
}

void BitStream::WriteUInt64(uint64_t value) {
  WriteUInt32(static_cast<uint32_t>(value >> 32));
  WriteUInt32(static_cast<uint32_t>(value));
}

bool BitStream::ReadBits(uint8_t* destination, uint32_t bitCount) {
  if (GetNumberOfUnreadBits() < bitCount) return false;
  const uint32_t whole = bitCount / 8;
  if (m_ReadBit % 8 == 0) {
    std::memcpy(destination, GetData() + m_ReadBit / 8, whole);
    m_ReadBit += whole * 8;
  } else {
    for (uint32_t k = 0; k < whole; ++k) destination[k] = TakeBits(8);
  }
  const uint32_t rest = bitCount % 8;
  if (rest) destination[whole] = TakeBits(rest);
  return true;
}

bool BitStream::ReadBit(bool& bit) {
  if (GetNumberOfUnreadBits() < 1) return false;
  bit = BitAt(m_ReadBit++);
  return true;
}

bool BitStream::ReadBytes(void* destination, size_t length) {
  // Comparing in bytes keeps a huge length from overflowing when it is turned into bits.
  if (length > GetNumberOfUnreadBits() / 8) return false;
  return ReadBits(static_cast<uint8_t*>(destination), static_cast<uint32_t>(length * 8));
}

bool BitStream::ReadUInt16(uint16_t& value) {
  uint8_t bytes[2];
  if (!ReadBits(bytes, 16)) return false;
  value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  return true;
}

bool BitStream::ReadUInt32(uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadBits(bytes, 32)) return false;
  value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  return true;
}

bool BitStream::ReadUInt64(uint64_t& value) {
  // Checked for both halves together, otherwise a stream with 40 bits left would lose the first 32
  // on failure.
  if (GetNumberOfUnreadBits() < 64) return false;
  uint32_t high = 0, low = 0;
  ReadUInt32(high);
  ReadUInt32(low);
  value = (uint64_t{high} << 32) | low;
  return true;
}

bool BitStream::SkipBits(uint32_t bitCount) {
  if (GetNumberOfUnreadBits() < bitCount) return false;
  m_ReadBit += bitCount;
  return true;
}

void BitStream::Reset() {
  m_Bytes.clear();
  m_External = nullptr;
  m_BitCount = 0;
  m_ReadBit = 0;
}

void BitStream::WriteStreamBits(const uint8_t* source, uint32_t bitCount) {
  // Here the leftover bits are the top ones of the last byte, unlike in WriteBits, so they are
  // copied singly. Twelve bits of AB C0 are written as AB, then C.
  WriteBits(source, bitCount / 8 * 8);
  for (uint32_t i = bitCount / 8 * 8; i < bitCount; ++i) WriteBit((source[i / 8] & (0x80u >> (i % 8))) != 0);
}

}  // namespace netpeer
