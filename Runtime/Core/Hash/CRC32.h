#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, the checksum of zlib and of the
// archive format). Begin, feed any number of byte ranges with Update, then End:
//   uint32_t crc = CRC32Begin();
//   crc = CRC32Update(crc, data, size);
//   uint32_t checksum = CRC32End(crc);
// Update carries the running (not yet complemented) value, so ranges can be fed one after another.

#include <cstddef>
#include <cstdint>

inline uint32_t CRC32Begin() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count);
inline uint32_t CRC32End(uint32_t crc) { return ~crc; }
