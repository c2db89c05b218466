/*
 * Turns names and byte ranges into hash values: each function absorbs its input piece by piece
 * into a running value, then scrambles that value with shifts, xors and adds or multiplies. The
 * Murmur functions build their words byte by byte in little-endian order, so results depend
 * neither on the processor's byte order nor on the input's alignment.
 */
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Hash/MurmurHash2.h"

#include <cstring>

namespace {
inline uint32_t LoadLittle32(const uint8_t* p) {
  // Widening before the shift matters: p[3] would otherwise promote to signed int, and a byte of
  // 0x80 or more shifted by 24 would not fit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LoadLittle64(const uint8_t* p) {
  return uint64_t(LoadLittle32(p)) | uint64_t(LoadLittle32(p + 4)) << 32;
}
}  // namespace

uint32_t HashString32(const char* text) {
  uint32_t h = 0x811c9dc5u;
  for (const char* p = text; *p; ++p) {
    // The byte is widened as a signed value, so bytes 0x80-0xFF flip the upper 24 bits too.
    h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    h *= 16777619u;
  }
  h += h << 13;
  h ^= h >> 7;
  h += h << 3;
  h ^= h >> 17;
  h += h << 5;
  return h;
}

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5bd1e995u;
  constexpr int r = 24;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  size_t left = length;
  for (; left >= 4; left -= 4, p += 4) {
    uint32_t k = LoadLittle32(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
  }
  // The cases fall through: with 3 bytes left, all three are xored in before a single multiply;
  // with none left there is no multiply.
  switch (left) {
    case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5bd1e995u;
  constexpr int r = 24;
  auto mix = [](uint32_t& h, uint32_t k) {
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
  };
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint32_t l = static_cast<uint32_t>(length);
  uint32_t h = seed;
  size_t left = length;
  for (; left >= 4; left -= 4, p += 4) mix(h, LoadLittle32(p));
  uint32_t t = 0;
  switch (left) {
    case 3: t ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: t ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: t ^= p[0];
  }
  // Mixed even when no tail bytes remain: 8 bytes take four rounds, for two words, a zero tail and
  // the length.
  mix(h, t);
  mix(h, l);
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
  constexpr int r = 47;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
  size_t left = length;
  for (; left >= 8; left -= 8, p += 8) {
    uint64_t k = LoadLittle64(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    // The xor comes before the multiply here, the reverse of the 32-bit functions; swapping them
    // would change the hashes.
    h ^= k;
    h *= m;
  }
  switch (left) {
    case 7: h ^= uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(p[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= uint64_t(p[0]); h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}
