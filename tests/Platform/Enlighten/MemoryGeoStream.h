/*
 * Keeps the bytes in a vector with one position shared by reads and writes; a write past the end
 * grows the vector. A read that cannot be met in full copies nothing, leaves the position where it
 * was and clears the ok state for good.
 */
#pragma once
// A kit stream over bytes in memory, for reading containers without files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Enlighten/GeoContainers.h"

class MemoryGeoStream : public Geo::IGeoStream {
 public:
  explicit MemoryGeoStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  MemoryGeoStream(const uint8_t* data, size_t size) : m_Bytes(data, data + size) {}
  size_t Write(const void* source, size_t size, size_t count) override {
    const size_t bytes = size * count;
    if (m_Position + bytes > m_Bytes.size()) m_Bytes.resize(m_Position + bytes);
    std::memcpy(m_Bytes.data() + m_Position, source, bytes);
    m_Position += bytes;
    return count;
  }
  size_t Read(void* destination, size_t size, size_t count) override {
    const size_t bytes = size * count;
    if (bytes == 0) return 0;
    // The position is tested first because the unsigned subtraction would wrap if it lay past the
    // end.
    if (m_Position > m_Bytes.size() || m_Bytes.size() - m_Position < bytes) {
      const size_t left = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
      m_Ok = false;
      return left / size;
    }
    std::memcpy(destination, m_Bytes.data() + m_Position, bytes);
    m_Position += bytes;
    return count;
  }
  int64_t GetPosition() override { return int64_t(m_Position); }
  // Accepts positions past the end; only a later read fails there.
  bool SetPosition(int64_t position) override {
    m_Position = size_t(std::max<int64_t>(position, 0));
    return true;
  }
  bool IsOk() override { return m_Ok; }
  int64_t GetLength() override { return int64_t(m_Bytes.size()); }

 private:
  std::vector<uint8_t> m_Bytes;
  size_t m_Position = 0;
  bool m_Ok = true;
};
