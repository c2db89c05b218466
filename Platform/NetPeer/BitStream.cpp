#include "Platform/NetPeer/BitStream.h"

#include <cassert>
#include <cstring>

namespace netpeer {

BitStream::BitStream(const uint8_t* data, size_t length, bool copy) {
  assert(length <= UINT32_MAX / 8);
  if (copy)
    m_Bytes.assign(data, data + length);
  else
    m_External = data;
  m_BitCount = static_cast<uint32_t>(length * 8);
}

void BitStream::PushBit(bool bit) {
  // Writing into borrowed bytes would change the caller's buffer: take a copy first.
  if (m_External) {
    m_Bytes.assign(m_External, m_External + GetNumberOfBytesUsed());
    m_External = nullptr;
  }
  if (m_BitCount % 8 == 0) m_Bytes.push_back(0);
  if (bit) m_Bytes[m_BitCount / 8] |= static_cast<uint8_t>(0x80u >> (m_BitCount % 8));
  ++m_BitCount;
}

bool BitStream::BitAt(uint32_t index) const {
  return (GetData()[index / 8] & (0x80u >> (index % 8))) != 0;
}

void BitStream::WriteBit(bool bit) { PushBit(bit); }

void BitStream::WriteBits(const uint8_t* source, uint32_t bitCount) {
  uint32_t whole = bitCount / 8;
  for (uint32_t k = 0; k < whole; ++k)
    for (int b = 7; b >= 0; --b) PushBit((source[k] >> b) & 1u);
  uint32_t rest = bitCount % 8;
  for (int b = static_cast<int>(rest) - 1; b >= 0; --b) PushBit((source[whole] >> b) & 1u);
}

void BitStream::WriteBytes(const void* source, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < length; ++i) WriteBits(bytes + i, 8);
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
  uint32_t whole = bitCount / 8;
  for (uint32_t k = 0; k < whole; ++k) {
    uint8_t byte = 0;
    for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>((byte << 1) | (BitAt(m_ReadBit++) ? 1 : 0));
    destination[k] = byte;
  }
  uint32_t rest = bitCount % 8;
  if (rest) {
    uint8_t byte = 0;
    for (uint32_t b = 0; b < rest; ++b) byte = static_cast<uint8_t>((byte << 1) | (BitAt(m_ReadBit++) ? 1 : 0));
    destination[whole] = byte;
  }
  return true;
}

bool BitStream::ReadBit(bool& bit) {
  if (GetNumberOfUnreadBits() < 1) return false;
  bit = BitAt(m_ReadBit++);
  return true;
}

bool BitStream::ReadBytes(void* destination, size_t length) {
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

}  // namespace netpeer
