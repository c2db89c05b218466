/*
 * Reads the first 20 bytes and the real length of a file, closes it, and then compares the
 * header's fields with that length.
 */
#include "Classes/SerializedFileCheck.h"

#include <cstdint>
#include <cstdio>

namespace {
constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kFirstHeaderedVersion = 9;  // metadata after the header from here on
constexpr uint32_t kLatestVersion = 22;

uint32_t ReadBigEndian(const unsigned char* p) {
  // Widened before shifting, so a high first byte cannot overflow a signed int; 00 00 01 2C gives
  // 300.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
}  // namespace

bool CheckSerializedFileHeader(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char header[kHeaderSize];
  const size_t read = std::fread(header, 1, kHeaderSize, file);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  // A failed ftell (-1) is refused here too, before the size is made unsigned.
  if (read != kHeaderSize || size < long(kHeaderSize)) return false;

  const uint64_t metadataSize = ReadBigEndian(header);
  const uint64_t fileSize = ReadBigEndian(header + 4);
  const uint32_t version = ReadBigEndian(header + 8);
  const uint64_t dataOffset = ReadBigEndian(header + 12);
  if (fileSize != uint64_t(size) || version == 0 || version > kLatestVersion) return false;
  if (version < kFirstHeaderedVersion) return metadataSize <= fileSize;
  // The 64-bit sum cannot wrap around.
  return kHeaderSize + metadataSize <= fileSize && dataOffset <= fileSize && header[16] <= 1;
}
