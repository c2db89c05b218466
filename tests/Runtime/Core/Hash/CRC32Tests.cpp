/*
 * Checks the CRC-32 code against zlib, through the public entry and through each kernel directly.
 * The running value goes from CRC32Begin through any number of CRC32Update calls to CRC32End, and
 * the tests vary length, alignment, split points and content.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/CRC32Kernels.h"

namespace {
// Begin gives all ones and an empty input must end as 0, so the result is wrong if CRC32End is
// left out.
uint32_t Crc(const void* data, size_t size) { return CRC32End(CRC32Update(CRC32Begin(), data, size)); }

uint32_t Zlib(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}
}  // namespace

TEST(CRC32, CheckValueAndEmptyInput) {
  EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc(nullptr, 0), 0u);
  EXPECT_EQ(CRC32Begin(), 0xFFFFFFFFu);
}

// Every length up to a few folding blocks, at every alignment within 16 bytes, through the
// public entry and through each kernel, against zlib.
TEST(CRC32, EveryKernelMatchesZlibAcrossLengthsAndAlignments) {
  const std::vector<uint8_t> bytes = RandomBytes(1024 + 16, 7);
  // The carryless kernel is called only where this check reports it.
  const bool carryless = CRC32HasCarrylessKernel();
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t size = 0; size <= 600; ++size) {
      const uint8_t* p = bytes.data() + offset;
      const uint32_t expected = Zlib(p, size);
      ASSERT_EQ(Crc(p, size), expected) << "offset " << offset << " size " << size;
      ASSERT_EQ(CRC32End(CRC32UpdateTable(CRC32Begin(), p, size)), expected);
      if (carryless) {
        ASSERT_EQ(CRC32End(CRC32UpdateCarryless(CRC32Begin(), p, size)), expected);
      }
    }
  }
  const std::vector<uint8_t> large = RandomBytes(1 << 20, 11);
  EXPECT_EQ(Crc(large.data(), large.size()), Zlib(large.data(), large.size()));
}

TEST(CRC32, SplitUpdatesEqualOneUpdate) {
  const std::vector<uint8_t> bytes = RandomBytes(5000, 3);
  // Cuts at 0 and 5000 make one of the two updates empty, which must leave the running value
  // unchanged. The cuts at 127, 128 and 129 straddle a power of two.
  const size_t cuts[] = {0, 1, 7, 64, 127, 128, 129, 1000, 4999, 5000};
  for (size_t cut : cuts) {
    uint32_t crc = CRC32Begin();
    crc = CRC32Update(crc, bytes.data(), cut);
    crc = CRC32Update(crc, bytes.data() + cut, bytes.size() - cut);
    EXPECT_EQ(CRC32End(crc), Zlib(bytes.data(), bytes.size())) << "cut at " << cut;
  }
}

// Inputs whose bits are mostly zero or one stress the reduction of the folding kernel.
TEST(CRC32, UniformInputsMatchZlib) {
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
    std::vector<uint8_t> bytes(4096 + 48, fill);
    EXPECT_EQ(Crc(bytes.data(), bytes.size()), Zlib(bytes.data(), bytes.size())) << int(fill);
  }
}
