/*
 * Pins the wire form of the two handshake messages and the way their readers refuse bad input. A
 * client's init message carries its version; the answer carries both player ids and the view id
 * batches that the server's allocator hands out while the answer is written. Messages are compared
 * as hex text, one id byte followed by big-endian 32-bit fields, and then read back from the same
 * stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Networking/ViewIDAllocator.h"

namespace {

std::string Hex(const netpeer::BitStream& stream) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint32_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i) {
    text += digits[stream.GetData()[i] >> 4];
    text += digits[stream.GetData()[i] & 15];
  }
  return text;
}

}  // namespace

TEST(PlayerHandshake, BatchCountCoversTheMinimumViewIDs) {
  // The count is the minimum divided by the size, rounded up, and never below 1: 100/30 gives 4,
  // 101/50 gives 3, and 0/50 gives 1. A size of 0 also gives 1 instead of dividing.
  struct Case {
    int32_t minimum;
    uint32_t size;
    int32_t count;
  } cases[] = {{100, 50, 2}, {100, 100, 1}, {100, 30, 4}, {100, 0, 1}, {1, 50, 1}, {0, 50, 1}, {101, 50, 3}};
  for (const Case& c : cases) EXPECT_EQ(InitialBatchCount(c.minimum, c.size), c.count) << c.minimum << "/" << c.size;
}

TEST(PlayerHandshake, TheFirstClientsAnswerCarriesItsIdAndTwoBatches) {
  netpeer::BitStream init;
  WriteClientInit(init);
  EXPECT_EQ(Hex(init), "8300000001");
  int32_t version = 0;
  ASSERT_TRUE(ReadClientInit(init, version));
  EXPECT_EQ(version, 1);

  ViewIDAllocator server;
  server.Reset(50, 100, 0, 0);
  netpeer::BitStream answer;
  EXPECT_EQ(WritePlayerID(answer, 0, 1, server, 100), 2);
  EXPECT_EQ(Hex(answer),
            "81"
            "00000001"
            "00000000"
            "00000001"
            "00000032"
            "00000002"
            "00000000"
            "00000001");
  // Id 99 is the last of batch 1 (50 to 99), so writing the answer has also made client 1 the
  // owner in the allocator.
  EXPECT_EQ(server.OwnerOf({0, 99, 0}), 1);

  PlayerIDMessage message;
  std::string error;
  ASSERT_TRUE(ReadPlayerID(answer, message, error));
  EXPECT_EQ(message.protocolVersion, 1);
  EXPECT_EQ(message.serverPlayer, 0);
  EXPECT_EQ(message.clientPlayer, 1);
  EXPECT_EQ(message.batchSize, 50u);
  EXPECT_EQ(message.batches, (std::vector<uint32_t>{0, 1}));
}

TEST(PlayerHandshake, CutOrOverclaimingMessagesAreDroppedWithTheirError) {
  ViewIDAllocator server;
  netpeer::BitStream whole;
  WritePlayerID(whole, 0, 1, server, 100);
  // Every cut of the message is refused, and nothing of it is used.
  for (uint32_t cut = 0; cut < whole.GetNumberOfBytesUsed(); ++cut) {
    netpeer::BitStream stream(whole.GetData(), cut, true);
    PlayerIDMessage message;
    // A marker value: a reader that filled in fields before finding the cut would overwrite the 7.
    message.clientPlayer = 7;
    std::string error;
    EXPECT_FALSE(ReadPlayerID(stream, message, error)) << cut;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(message.clientPlayer, 7);
  }
  // The stream below holds two batches, so 3 is the smallest overclaim; the other counts go past
  // the limit and up to the largest 32-bit value.
  for (uint32_t count : {3u, kMaxBatchesPerMessage + 1, 0xFFFFFFFFu}) {
    netpeer::BitStream stream;
    stream.WriteUInt8(kPlayerIDMessageID);
    for (int i = 0; i < 4; ++i) stream.WriteUInt32(1);
    stream.WriteUInt32(count);
    stream.WriteUInt32(0);
    stream.WriteUInt32(1);
    PlayerIDMessage message;
    std::string error;
    EXPECT_FALSE(ReadPlayerID(stream, message, error)) << count;
    EXPECT_NE(error.find("more than it holds"), std::string::npos);
  }
  netpeer::BitStream wrongID;
  wrongID.WriteUInt8(kClientInitMessageID);
  wrongID.WriteUInt32(1);
  PlayerIDMessage message;
  std::string error;
  EXPECT_FALSE(ReadPlayerID(wrongID, message, error));
  int32_t version = 0;
  netpeer::BitStream shortInit;
  // The id byte alone, without the version that should follow it.
  shortInit.WriteUInt8(kClientInitMessageID);
  EXPECT_FALSE(ReadClientInit(shortInit, version));
}
