/*
 * Checks the text form of a UUID, which differs from that of Hash128, and the fixed bits and
 * distinctness of generated ids.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/UUID.h"

TEST(UUID, HexTextPutsEachBytesLowDigitFirst) {
  const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                             0x00, 0x0f, 0xf0, 0xff, 0x10, 0x20, 0x30, 0x40};
  // Byte 0x01 becomes "10" and 0x23 becomes "32": the digits swap within a byte while the bytes
  // keep their order.
  EXPECT_EQ(UUIDToHexText(bytes), "1032547698badcfe00f00fff01020304");
  EXPECT_EQ(FormatHash128Hex(bytes).substr(0, 8), "01234567") << "the two text forms differ";
}

TEST(UUID, GeneratedIdsAreVersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    uint8_t uuid[16];
    GenerateUUID(uuid);
    EXPECT_EQ(uuid[6] >> 4, 4);
    // The top two bits must be binary 10, the standard UUID variant.
    EXPECT_EQ(uuid[8] >> 6, 2);
    const CoreString text = UUIDToHexText(uuid);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), CoreString::npos);
    seen.insert(std::string(text.c_str()));
  }
  EXPECT_EQ(seen.size(), 64u);
}
