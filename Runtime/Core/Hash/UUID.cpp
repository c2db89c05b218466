/*
 * Gets random UUIDs from the platform layer and spells their bytes as hex digits, low digit of
 * each byte first.
 */
#include "Runtime/Core/Hash/UUID.h"

#include "Platform/Foundation/RandomUUID.h"

void GenerateUUID(uint8_t uuid[16]) { PlatformCreateRandomUUID(uuid); }

void WriteUUIDHexDigits(const uint8_t uuid[16], char digits[32]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int word = 0; word < 4; ++word) {
    const uint8_t* p = uuid + 4 * word;
    uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    // Bytes 12 34 56 78 load as 0x78563412 and come out as 21436587.
    for (int i = 0; i < 8; ++i, value >>= 4) digits[8 * word + i] = kDigits[value & 0xF];
  }
}

CoreString UUIDToHexText(const uint8_t uuid[16]) {
  char digits[32];
  WriteUUIDHexDigits(uuid, digits);
  return CoreString(digits, sizeof digits);
}
