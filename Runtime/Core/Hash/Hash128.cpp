/*
 * Computes 16-byte hashes with SpookyHash and spells them as hex text.
 */
#include "Runtime/Core/Hash/Hash128.h"

#include "Runtime/Core/Hash/SpookyV2.h"

CoreString FormatHash128Hex(const uint8_t bytes[16]) {
  static const char kDigits[] = "0123456789abcdef";
  char text[32];
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return CoreString(text, sizeof text);
}

Hash128 ComputeHash128(const void* bytes, size_t length) {
  Hash128 hash;
  // Both halves start at zero and serve as the seeds before receiving the result.
  SpookyHash::Hash128(bytes, length, &hash.u64[0], &hash.u64[1]);
  return hash;
}
