#pragma once
// A file time in 8 bytes: 48 bits of seconds since 1970-01-01 UTC, split into a 16-bit high
// part and a 32-bit low part with a reserved 16-bit word between them.

#include <cstdint>

struct FileTimeStamp {
  uint16_t high = 0;      // bits 32-47 of the seconds
  uint16_t reserved = 0;  // always 0
  uint32_t low = 0;       // bits 0-31 of the seconds

  static void Clear(FileTimeStamp& stamp);
  /// The current time (the C library's time()).
  static FileTimeStamp Now();
  /// Packs a seconds value; bits above 47 are dropped.
  static void FromSeconds(uint64_t seconds, FileTimeStamp& stamp);

  uint64_t Seconds() const { return uint64_t(high) << 32 | low; }
  friend bool operator==(const FileTimeStamp& a, const FileTimeStamp& b) { return a.Seconds() == b.Seconds(); }
  friend bool operator!=(const FileTimeStamp& a, const FileTimeStamp& b) { return !(a == b); }
};
static_assert(sizeof(FileTimeStamp) == 8, "FileTimeStamp is stored as 8 bytes");
