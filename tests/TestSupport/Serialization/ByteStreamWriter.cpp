/*
 * Appends values to one growing byte vector; wider integers and floats all pass through Put, the
 * one place that applies the byte order.
 */
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"

void ByteStreamWriter::Put(uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    // Width 2 and 0x1234 give 34 12 in little order, 12 34 in big.
    int shift = m_Order == ByteOrder::kLittle ? i * 8 : (width - 1 - i) * 8;
    m_Bytes.push_back(uint8_t(value >> shift));
  }
}

void ByteStreamWriter::Raw(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_Bytes.insert(m_Bytes.end(), p, p + n);
}

void ByteStreamWriter::CString(const std::string& text) {
  Raw(text.data(), text.size());
  U8(0);
}

void ByteStreamWriter::LengthPrefixed(const std::string& text) {
  I32(int32_t(text.size()));
  Raw(text.data(), text.size());
}

void ByteStreamWriter::Align4() {
  while (m_Bytes.size() % 4) U8(0);
}
