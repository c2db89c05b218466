#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Hash/SpookyV2.h"

namespace {
// The hash of the 256 hashes of the keys {}, {0}, {0,1}, ... {0..254} (key i seeded 256 - i),
// itself hashed with seed 0: a check over every tail length and, for the 128-bit hash, both
// the short and the long form.
template <class HashOne>
uint32_t HashOfHashes(size_t hashBytes, HashOne hashOne) {
  uint8_t key[256];
  std::vector<uint8_t> hashes(hashBytes * 256);
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<uint8_t>(i);
    hashOne(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i), &hashes[i * hashBytes]);
  }
  uint8_t final[16];
  hashOne(hashes.data(), hashes.size(), 0u, final);
  return uint32_t(final[0]) | uint32_t(final[1]) << 8 | uint32_t(final[2]) << 16 | uint32_t(final[3]) << 24;
}

uint32_t Fnv1aStandard(const char* text) {
  uint32_t h = 0x811c9dc5u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

uint32_t FinalMix(uint32_t h) {
  h += h << 13;
  h ^= h >> 7;
  h += h << 3;
  h ^= h >> 17;
  h += h << 5;
  return h;
}
}  // namespace

TEST(HashString32, KnownValuesAndSignedByteWidening) {
  EXPECT_EQ(HashString32(""), 0x5902879eu);
  EXPECT_EQ(HashString32("abc"), 0x02062503u);
  // ASCII text: standard FNV-1a followed by the mix.
  EXPECT_EQ(HashString32("Horizontal"), FinalMix(Fnv1aStandard("Horizontal")));
  // A byte above 0x7F is widened as signed, so the upper 24 bits flip as well.
  const char high[] = "\xC3";
  EXPECT_NE(HashString32(high), FinalMix(Fnv1aStandard(high)));
  EXPECT_EQ(HashString32(high), FinalMix((0x811c9dc5u ^ 0xFFFFFFC3u) * 16777619u));
}

TEST(MurmurHash2, PublishedVerificationValue) {
  EXPECT_EQ(HashOfHashes(4,
                         [](const uint8_t* key, size_t length, uint32_t seed, uint8_t* out) {
                           uint32_t h = MurmurHash2(key, length, seed);
                           std::memcpy(out, &h, 4);
                         }),
            0x27864C1Eu);
}

TEST(MurmurHash2A, PublishedVerificationValue) {
  EXPECT_EQ(HashOfHashes(4,
                         [](const uint8_t* key, size_t length, uint32_t seed, uint8_t* out) {
                           uint32_t h = MurmurHash2A(key, length, seed);
                           std::memcpy(out, &h, 4);
                         }),
            0x7FBD4396u);
}

// The tail word is mixed even when empty, so a length that is a multiple of 4 differs from
// a hash that skipped it.
TEST(MurmurHash2A, EmptyTailWordIsStillMixed) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const uint32_t m = 0x5bd1e995u;
  auto mix = [m](uint32_t& h, uint32_t k) {
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
  };
  uint32_t h = 0x9747b28cu;
  mix(h, 0x04030201u);
  mix(h, 0);  // the empty tail
  mix(h, 4);  // the length
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  EXPECT_EQ(MurmurHash2A(bytes, 4, 0x9747b28cu), h);
}

TEST(MurmurHash64A, PublishedVerificationValue) {
  EXPECT_EQ(HashOfHashes(8,
                         [](const uint8_t* key, size_t length, uint32_t seed, uint8_t* out) {
                           uint64_t h = MurmurHash64A(key, length, seed);
                           std::memcpy(out, &h, 8);
                         }),
            0x1F0D3804u);
}

TEST(SpookyHash, PublishedVerificationValueOverShortAndLongForms) {
  EXPECT_EQ(HashOfHashes(16,
                         [](const uint8_t* key, size_t length, uint32_t seed, uint8_t* out) {
                           uint64_t h1 = seed, h2 = seed;
                           SpookyHash::Hash128(key, length, &h1, &h2);
                           std::memcpy(out, &h1, 8);
                           std::memcpy(out + 8, &h2, 8);
                         }),
            0x893CFCBEu);
}

// The 32-bit truncation of the hash with seeds 0 of the bytes 128, 129, ... for lengths
// 0 to 15 (the author's reference table).
TEST(SpookyHash, ReferenceTableForShortInputs) {
  const uint32_t expected[16] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                 0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i + 128);
  for (size_t length = 0; length < 16; ++length) {
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(bytes, length, &h1, &h2);
    EXPECT_EQ(static_cast<uint32_t>(h1), expected[length]) << "length " << length;
  }
}

// Inputs around the 192-byte switch, read from every alignment, give the same result as an
// aligned copy; the seeds chain.
TEST(SpookyHash, UnalignedInputAndChainedSeeds) {
  std::vector<uint8_t> bytes(512 + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t length : {size_t(191), size_t(192), size_t(193), size_t(287), size_t(288), size_t(500)}) {
    std::vector<uint64_t> aligned((length + 7) / 8);
    std::memcpy(aligned.data(), bytes.data() + 3, length);
    uint64_t a1 = 1, a2 = 2, b1 = 1, b2 = 2;
    SpookyHash::Hash128(bytes.data() + 3, length, &a1, &a2);
    SpookyHash::Hash128(aligned.data(), length, &b1, &b2);
    EXPECT_EQ(a1, b1) << length;
    EXPECT_EQ(a2, b2) << length;
  }
  Hash128 once = ComputeHash128(bytes.data(), 40);
  uint64_t h1 = once.u64[0], h2 = once.u64[1];
  SpookyHash::Hash128(bytes.data(), 40, &h1, &h2);
  EXPECT_NE(Hash128(h1, h2), once) << "the previous result seeds the next hash";
}

TEST(Hash128, HexTextIsBytesInMemoryOrderHighDigitFirst) {
  const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                             0x00, 0x0f, 0xf0, 0xff, 0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(FormatHash128Hex(bytes), "0123456789abcdef000ff0ff10203040");
  Hash128 hash;
  std::memcpy(hash.Bytes(), bytes, 16);
  EXPECT_EQ(FormatHash128Hex(hash), "0123456789abcdef000ff0ff10203040");
  hash.Clear();
  EXPECT_EQ(FormatHash128Hex(hash), "00000000000000000000000000000000");
}
