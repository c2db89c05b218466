/*
 * Compares SHA1HexDigest with known lower-case digests for an empty text, a three-byte text and a
 * million-byte text that spans many 64-byte blocks.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Hash/SHA1.h"

TEST(SHA1, DigestsMatchTheStandardVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(SHA1HexDigest(c.text.data(), c.text.size()).c_str(), c.digest) << c.text.size();
}
