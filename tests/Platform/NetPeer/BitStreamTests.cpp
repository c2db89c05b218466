/*
 * Writes known values into a bit stream, compares the bytes produced and reads them back, then
 * does the same for the string coder that works on top of it. A stream appends at its end and
 * reads from a separate position, so one object can serve both directions. A read or a decode that
 * fails must leave that position and the caller's output as they were.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"

using netpeer::BitStream;

TEST(NetPeerBitStream, BitsGoOutMostSignificantFirstAndPartialBytesTakeTheLowBits) {
  BitStream stream;
  stream.Write1();
  uint8_t value[2] = {0xA5, 0x05};  // 11 bits: the byte 0xA5, then the low 3 bits of 0x05
  stream.WriteBits(value, 11);
  // 1 + 11 bits fill one byte and half of the next. 0xA5 is 10100101: its first seven bits follow
  // the leading 1, its last bit opens the second byte, then come 101 and four zero bits.
  ASSERT_EQ(stream.GetNumberOfBitsUsed(), 12u);
  EXPECT_EQ(stream.GetData()[0], 0xD2);  // 1 1010010
  EXPECT_EQ(stream.GetData()[1], 0xD0);  // 1 101 0000

  bool bit = false;
  ASSERT_TRUE(stream.ReadBit(bit));
  EXPECT_TRUE(bit);
  uint8_t read[2] = {0, 0};
  ASSERT_TRUE(stream.ReadBits(read, 11));
  EXPECT_EQ(read[0], 0xA5);
  // The three bits of the partial byte come back right-aligned, as 0x05 and not as 0xA0.
  EXPECT_EQ(read[1], 0x05);
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(NetPeerBitStream, TypedIntegersTravelInNetworkOrderAndReadBack) {
  BitStream stream;
  stream.WriteUInt8(0x81);
  stream.WriteUInt16(0x0102);
  stream.WriteUInt32(0x00000032);
  stream.WriteUInt64(0x0102030405060708ull);
  const uint8_t expected[] = {0x81, 0x01, 0x02, 0, 0, 0, 0x32, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(stream.GetNumberOfBytesUsed(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(stream.GetData()[i], expected[i]) << i;

  BitStream copy(stream.GetData(), stream.GetNumberOfBytesUsed(), true);
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  uint64_t d = 0;
  // The operands run from left to right, so the values are read in the order they were written.
  EXPECT_TRUE(copy.ReadUInt8(a) && copy.ReadUInt16(b) && copy.ReadUInt32(c) && copy.ReadUInt64(d));
  EXPECT_EQ(a, 0x81);
  EXPECT_EQ(b, 0x0102);
  EXPECT_EQ(c, 0x32u);
  EXPECT_EQ(d, 0x0102030405060708ull);
}

TEST(NetPeerBitStream, ShortReadsFailWithoutConsuming) {
  const uint8_t bytes[] = {0xFF, 0x00};
  BitStream stream(bytes, sizeof bytes, false);
  // Skipping 4 of 16 bits leaves 12: too few for 32 bits, for two bytes or for a skip of 13, but
  // exactly enough for a skip of 12.
  ASSERT_TRUE(stream.SkipBits(4));
  uint32_t value = 7;
  EXPECT_FALSE(stream.ReadUInt32(value));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(stream.GetReadOffset(), 4u);
  uint8_t big[8];
  EXPECT_FALSE(stream.ReadBytes(big, 2));
  EXPECT_FALSE(stream.SkipBits(13));
  EXPECT_TRUE(stream.SkipBits(12));
  bool bit = false;
  EXPECT_FALSE(stream.ReadBit(bit));
  stream.Rewind();
  EXPECT_EQ(stream.GetNumberOfUnreadBits(), 16u);
}

TEST(NetPeerBitStream, WritingOverBorrowedBytesLeavesThemAlone) {
  const uint8_t bytes[] = {0x12};
  BitStream stream(bytes, sizeof bytes, false);
  // The borrowed array has room for one byte only, so the appended byte has to land in storage of
  // the stream's own.
  stream.WriteUInt8(0x34);
  EXPECT_EQ(bytes[0], 0x12);
  ASSERT_EQ(stream.GetNumberOfBytesUsed(), 2u);
  EXPECT_EQ(stream.GetData()[0], 0x12);
  EXPECT_EQ(stream.GetData()[1], 0x34);
  stream.Reset();
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
}

TEST(NetPeerStringCoder, RoundTripsAndCutsAtTheLimit) {
  struct Case {
    size_t length;
    size_t arrives;
  } cases[] = {{0, 0}, {1, 1}, {4095, 4095}, {4096, 4095}, {5000, 4095}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // Cycling through the alphabet makes shifted or lost characters visible, which a run of equal
    // letters would hide.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    BitStream stream;
    stream.Write1();  // the coder works at any bit offset
    netpeer::EncodeString(text, netpeer::kStringCoderLimit, stream);
    bool bit = false;
    stream.ReadBit(bit);
    // The old content shows that decoding replaces the text instead of appending, also for length
    // 0.
    std::string decoded = "old";
    ASSERT_TRUE(netpeer::DecodeString(decoded, netpeer::kStringCoderLimit, stream)) << c.length;
    EXPECT_EQ(decoded, text.substr(0, c.arrives)) << c.length;
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
  }
}

TEST(NetPeerStringCoder, RefusesCountsBeyondTheBitsLeftOrTheLimit) {
  // Ten bytes are claimed but nine follow; 0xFFFF exceeds both bounds; 4096 has all its bytes and
  // is refused by the limit alone, as 4095 is the longest text that arrives.
  struct Case {
    uint16_t count;
    size_t bytesFollowing;
  } cases[] = {{10, 9}, {0xFFFF, 16}, {4096, 4096}};
  for (const Case& c : cases) {
    BitStream stream;
    stream.WriteUInt16(c.count);
    for (size_t i = 0; i < c.bytesFollowing; ++i) stream.WriteUInt8('z');
    std::string decoded = "kept";
    EXPECT_FALSE(netpeer::DecodeString(decoded, netpeer::kStringCoderLimit, stream)) << c.count;
    EXPECT_EQ(decoded, "kept");
    // The count itself was readable, so a refusal has to put the read position back in front of
    // it.
    EXPECT_EQ(stream.GetReadOffset(), 0u);
  }
  BitStream empty;
  std::string decoded;
  EXPECT_FALSE(netpeer::DecodeString(decoded, netpeer::kStringCoderLimit, empty));
}
