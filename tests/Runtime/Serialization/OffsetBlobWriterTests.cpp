/*
 * Checks the bytes OffsetBlobWriter produces for nested, aligned blocks. A test pushes a block
 * with its size and alignment, writes fields in order and pops it; a non-null offset pointer makes
 * the next structure need a block of its own. The finished buffer is then compared byte by byte or
 * through the stored distances.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/OffsetBlobWriter.h"

namespace {
std::vector<uint8_t> Bytes(const OffsetBlobWriter::Buffer& b) { return std::vector<uint8_t>(b.begin(), b.end()); }
}  // namespace

TEST(OffsetBlobWriter, FieldsAtAlignedOffsetsPaddedWithZeros) {
  OffsetBlobWriter::Buffer out;
  OffsetBlobWriter w(out, 0, -2);
  EXPECT_TRUE(w.HasWidePointers());
  EXPECT_TRUE(w.NeedsNewBlock());
  w.Push(12, nullptr, 4);
  EXPECT_FALSE(w.NeedsNewBlock());
  w.Write(uint8_t(0x7F));
  w.Align(4);
  w.Write(uint32_t(0x11223344));
  w.Write(uint16_t(0xBEEF));
  w.Pop();
  // One byte, three of padding, four and two make ten; the block was pushed with 12, so two zero
  // bytes close it.
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x7F, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE, 0, 0}));
}

TEST(OffsetBlobWriter, PointersPointAtTheirAlignedTargets) {
  OffsetBlobWriter::Buffer out;
  OffsetBlobWriter w(out, 0, -2);
  w.Push(20, nullptr, 8);  // {int32 a; pad; offset ptr p; int32 b}
  w.Write(int32_t(5));
  w.Align(8);
  w.WriteOffsetPointer(true, 16);
  EXPECT_TRUE(w.NeedsNewBlock());
  w.Push(4, nullptr, 16);
  w.Write(int32_t(99));
  w.Pop();
  w.Write(int32_t(6));
  w.Pop();
  ASSERT_EQ(out.size(), 36u) << "target at the next multiple of 16 after 20 bytes";
  int64_t distance;
  memcpy(&distance, out.data() + 8, 8);
  // Distances count from the pointer's own slot at byte 8, not from the start of the buffer, which
  // gives 24.
  EXPECT_EQ(distance, 32 - 8);
  int32_t target;
  memcpy(&target, out.data() + 32, 4);
  EXPECT_EQ(target, 99);
  for (size_t i = 20; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;

  OffsetBlobWriter::Buffer nullOut;
  OffsetBlobWriter n(nullOut, 0, -2);
  n.Push(8, nullptr, 8);
  n.WriteOffsetPointer(false, 8);
  EXPECT_FALSE(n.NeedsNewBlock()) << "a null pointer leaves the next structure in place";
  n.Pop();
  EXPECT_EQ(Bytes(nullOut), std::vector<uint8_t>(8, 0));
}

TEST(OffsetBlobWriter, SwappedNarrowTargets) {
  OffsetBlobWriter::Buffer out;
  OffsetBlobWriter w(out, kTransferSwapEndianness, 9);
  EXPECT_FALSE(w.HasWidePointers());
  w.Push(8, nullptr, 4);
  w.Write(uint32_t(0x01020304));
  w.WriteOffsetPointer(true, 4);
  w.Push(4, nullptr, 4);
  w.Pop();
  w.Pop();
  // The narrow pointer takes four bytes at offset 4 and its target starts at 8, so the big-endian
  // distance is 4. The target block gets no writes and stays zero.
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 4, 0, 0, 0, 0}));
  for (int32_t wide : {19, 24, 25}) {
    OffsetBlobWriter::Buffer b;
    EXPECT_TRUE(OffsetBlobWriter(b, 0, wide).HasWidePointers()) << wide;
  }
}
