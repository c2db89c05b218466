#include "Runtime/Core/Hash/CRC32.h"

#include <array>
#include <cstring>

#include "Runtime/Core/Hash/CRC32Kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the classic byte table; tables[k][i] is the CRC of byte i followed by k zero
// bytes, which lets one step consume eight bytes with eight independent lookups.
constexpr SliceTables MakeSliceTables() {
  SliceTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    tables[0][i] = c;
  }
  for (size_t k = 1; k < 8; ++k)
    for (size_t i = 0; i < 256; ++i) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}

constexpr SliceTables kTables = MakeSliceTables();
static_assert(kTables[0][1] == 0x77073096u && kTables[0][255] == 0x2D02EF8Du, "standard CRC-32 table");

inline uint32_t LoadLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t CRC32UpdateTable(uint32_t crc, const void* bytes, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (count >= 8) {
    uint32_t one = LoadLittle32(p) ^ crc;
    uint32_t two = LoadLittle32(p + 4);
    crc = kTables[7][one & 0xFF] ^ kTables[6][(one >> 8) & 0xFF] ^ kTables[5][(one >> 16) & 0xFF] ^
          kTables[4][one >> 24] ^ kTables[3][two & 0xFF] ^ kTables[2][(two >> 8) & 0xFF] ^
          kTables[1][(two >> 16) & 0xFF] ^ kTables[0][two >> 24];
    p += 8;
    count -= 8;
  }
  while (count--) crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)

bool CRC32HasCarrylessKernel() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}

// Folding with carry-less multiplication over the bit-reflected polynomial: four 128-bit
// lanes are folded forward 512 bits at a time, merged into one lane, folded 128 bits at a time,
// then reduced 128 -> 64 -> 32 bits with a Barrett step. The constants are x^k mod P(x) for
// the fold distances (bit-reflected, shifted by one), P(x) itself and floor(x^64 / P(x)).
#define VELTO_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VELTO_CLMUL_TARGET static inline __m128i LoadBlock(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One fold: the lane's two halves multiplied by the two distance constants, plus the next data.
VELTO_CLMUL_TARGET static inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

VELTO_CLMUL_TARGET static uint32_t FoldBlocks(uint32_t crc, const uint8_t* p, size_t count) {
  // count >= 64 and a multiple of 16.
  const __m128i fold512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i fold128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32Mask = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(LoadBlock(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = LoadBlock(p + 16);
  __m128i x3 = LoadBlock(p + 32);
  __m128i x4 = LoadBlock(p + 48);
  p += 64;
  count -= 64;
  while (count >= 64) {
    x1 = Fold(x1, fold512, LoadBlock(p));
    x2 = Fold(x2, fold512, LoadBlock(p + 16));
    x3 = Fold(x3, fold512, LoadBlock(p + 32));
    x4 = Fold(x4, fold512, LoadBlock(p + 48));
    p += 64;
    count -= 64;
  }
  x1 = Fold(x1, fold128, x2);
  x1 = Fold(x1, fold128, x3);
  x1 = Fold(x1, fold128, x4);
  while (count >= 16) {
    x1 = Fold(x1, fold128, LoadBlock(p));
    p += 16;
    count -= 16;
  }

  // 128 -> 64 bits.
  __m128i t = _mm_clmulepi64_si128(x1, fold128, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 -> 32 bits.
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32Mask);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, fold64, 0x00), t);
  // Barrett reduction to the 32-bit remainder.
  t = _mm_and_si128(x1, low32Mask);
  t = _mm_clmulepi64_si128(t, barrett, 0x10);
  t = _mm_and_si128(t, low32Mask);
  t = _mm_clmulepi64_si128(t, barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

uint32_t CRC32UpdateCarryless(uint32_t crc, const void* bytes, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (count >= 64) {
    size_t blocks = count & ~size_t(15);
    crc = FoldBlocks(crc, p, blocks);
    p += blocks;
    count -= blocks;
  }
  return CRC32UpdateTable(crc, p, count);
}

#else

bool CRC32HasCarrylessKernel() { return false; }
uint32_t CRC32UpdateCarryless(uint32_t crc, const void* bytes, size_t count) {
  return CRC32UpdateTable(crc, bytes, count);
}

#endif

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t count) {
  // Below a few blocks the set-up of the folding kernel costs more than it saves.
  if (count >= 128 && CRC32HasCarrylessKernel()) return CRC32UpdateCarryless(crc, bytes, count);
  return CRC32UpdateTable(crc, bytes, count);
}
