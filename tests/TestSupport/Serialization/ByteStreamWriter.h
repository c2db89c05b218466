#pragma once
// Builds byte streams value by value in a chosen byte order: fixtures for readers of
// serialized data (metadata, object data, type trees).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum class ByteOrder { kLittle, kBig };

class ByteStreamWriter {
 public:
  explicit ByteStreamWriter(ByteOrder order = ByteOrder::kLittle) : m_Order(order) {}

  ByteOrder GetOrder() const { return m_Order; }
  const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
  std::vector<uint8_t>& Bytes() { return m_Bytes; }
  size_t Size() const { return m_Bytes.size(); }

  void U8(uint8_t v) { m_Bytes.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void I16(int16_t v) { Put(uint16_t(v), 2); }
  void I32(int32_t v) { Put(uint32_t(v), 4); }
  void I64(int64_t v) { Put(uint64_t(v), 8); }
  void F32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    U64(u);
  }
  /// Raw bytes in the given order.
  void Raw(const void* data, size_t n);
  /// Text and its zero terminator.
  void CString(const std::string& text);
  /// Signed 32-bit length, then the characters (the binary form of a string; no padding).
  void LengthPrefixed(const std::string& text);
  /// Zero bytes up to the next multiple of 4 of the stream size.
  void Align4();

 private:
  void Put(uint64_t value, int width);
  ByteOrder m_Order;
  std::vector<uint8_t> m_Bytes;
};
