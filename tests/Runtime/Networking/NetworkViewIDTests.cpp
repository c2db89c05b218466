/*
 * Checks how a view id is packed into a bit stream and how an allocator finds the player that owns
 * an id. An id goes through Write, then its bit count, its raw bits or the id that Read gives back
 * is compared. The chosen values sit on both sides of the limits where the form grows from 16 to
 * 32 bits or is refused. The allocator cases map ids to batches of 50 and compare what a server
 * and a client answer for the same kind of id.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/ViewIDAllocator.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

NetworkViewID Scene(uint32_t id, uint32_t prefix) { return {prefix, id, NetworkViewID::kSceneKind}; }
NetworkViewID Allocated(uint32_t id) { return {0, id, NetworkViewID::kAllocatedKind}; }

// Walks the stream in sending order, high bit of a byte first: bit 10 is byte 1 under mask 0x20.
std::string Bits(const netpeer::BitStream& stream) {
  std::string bits;
  for (uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
    bits += (stream.GetData()[i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
  return bits;
}

}  // namespace

TEST(NetworkViewID, TextAndEquality) {
  EXPECT_EQ(Scene(7, 3).ToString(), "SceneID: 7 Level Prefix: 3");
  EXPECT_EQ(Allocated(42).ToString(), "AllocatedID: 42");
  EXPECT_EQ(NetworkViewID::Unassigned().ToString(), "AllocatedID: 0");
  EXPECT_TRUE(Scene(7, 3).Equals(Scene(7, 3)));
  EXPECT_FALSE(Scene(7, 3).Equals(Scene(7, 4)));
  EXPECT_FALSE(Scene(7, 0).Equals(Allocated(7)));
}

TEST(NetworkViewID, CompactFormSizesAndRoundTrips) {
  // The short forms hold a 10-bit scene id with a 4-bit prefix, or a 14-bit allocated id. One step
  // past either limit, as 1023 to 1024 or prefix 15 to 16, doubles the size to 32 bits.
  struct Case {
    NetworkViewID id;
    uint32_t bits;
  } cases[] = {
      {Scene(1023, 15), 16}, {Scene(1023, 16), 32},  {Scene(1024, 0), 32},   {Scene(16383, 32767), 32},
      {Allocated(0), 16},    {Allocated(16383), 16}, {Allocated(16384), 32}, {Allocated(536870911), 32},
  };
  for (const Case& c : cases) {
    netpeer::BitStream stream;
    ASSERT_TRUE(c.id.Write(stream));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
    // Starts as an id absent from the table, so a Read that left its output alone would fail the
    // comparison.
    NetworkViewID read = Allocated(99);
    ASSERT_TRUE(NetworkViewID::Read(stream, read));
    EXPECT_TRUE(read.Equals(c.id)) << c.id.ToString() << " read as " << read.ToString();
  }
}

TEST(NetworkViewID, FieldsGoOutAsTheLibrarysRawBitWrite) {
  netpeer::BitStream unassigned;
  NetworkViewID::Unassigned().Write(unassigned);
  EXPECT_EQ(Bits(unassigned), "0100000000000000");

  // Short scene form: 0, 0, prefix 4 bits, id 10 bits as its low byte then bits 9 and 8.
  netpeer::BitStream scene;
  // 0x2C1 is 10 1100 0001 in binary: the low byte 11000001 goes first, then the remaining 10.
  Scene(0x2C1, 5).Write(scene);
  EXPECT_EQ(Bits(scene),
            "00"
            "0101"
            "11000001"
            "10");

  // Long scene form: a 15-bit prefix goes out as its low byte, then bits 14 to 8.
  netpeer::BitStream wide;
  Scene(1, 0x1234).Write(wide);
  EXPECT_EQ(Bits(wide).substr(0, 18),
            "100"
            "00110100"
            "0010010");
}

TEST(NetworkViewID, ShortStreamsAndTheWideFormRead) {
  netpeer::BitStream fifteen;
  uint8_t zero[2] = {0, 0};
  // One bit less than the shortest form; the failed read also replaces the earlier id 5 with the
  // unassigned id.
  fifteen.WriteBits(zero, 15);
  NetworkViewID read = Allocated(5);
  EXPECT_FALSE(NetworkViewID::Read(fifteen, read));
  EXPECT_TRUE(read.Equals(NetworkViewID::Unassigned()));

  // The long form needs 30 bits after its first two.
  netpeer::BitStream longShort;
  longShort.Write1();
  longShort.Write0();
  uint8_t ones[2] = {0xFF, 0xFF};
  longShort.WriteBits(ones, 16);
  EXPECT_FALSE(NetworkViewID::Read(longShort, read));

  // The 64-bit form is never written; reading one yields a zero id of its kind.
  netpeer::BitStream wideForm;
  wideForm.Write1();
  wideForm.Write1();
  wideForm.Write0();  // scene
  uint8_t filler[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Three leading bits and 61 of filler make 64. The filler is all ones, so a zero id cannot have
  // come from the data.
  wideForm.WriteBits(filler, 61);
  ASSERT_TRUE(NetworkViewID::Read(wideForm, read));
  EXPECT_TRUE(read.Equals(Scene(0, 0)));
}

TEST(NetworkViewID, IdsTheCompactFormCannotHoldAreRefused) {
  for (const NetworkViewID& id : {Scene(16384, 0), Scene(0, 32768), Allocated(536870912)}) {
    LogCapture log;
    netpeer::BitStream stream;
    // Refusal comes before the first bit is written, so the stream holds no partial id.
    EXPECT_FALSE(id.Write(stream));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
    EXPECT_TRUE(log.Contains("is too large to be sent")) << id.ToString();
  }
}

TEST(ViewIDAllocator, OwnersOnServerAndClient) {
  ViewIDAllocator server;
  EXPECT_EQ(server.GetBatchSize(), 50u);
  EXPECT_EQ(server.GetMinimumAllocatableViewIDs(), 100u);
  EXPECT_EQ(server.GetOwnPlayer(), -1);
  EXPECT_EQ(server.AssignBatch(0), 0u);
  EXPECT_EQ(server.AssignBatch(3), 1u);
  EXPECT_EQ(server.OwnerOf(Allocated(49)), 0);
  // The batch is the id divided by 50: 49 falls in batch 0, 50 in batch 1, and 100 in batch 2,
  // which has no owner yet and gives -1.
  EXPECT_EQ(server.OwnerOf(Allocated(50)), 3);
  EXPECT_EQ(server.OwnerOf(Allocated(100)), -1);
  EXPECT_EQ(server.OwnerOf(Scene(100, 2)), 0);

  ViewIDAllocator client;
  client.Reset(50, 100, 0, 1);
  client.AddOwnBatch(0);
  client.AddOwnBatch(2);
  EXPECT_EQ(client.OwnerOf(Allocated(149)), 1);
  // Id 60 is in batch 1, which this client was not given; a client answers 0 there, where the
  // server answers -1.
  EXPECT_EQ(client.OwnerOf(Allocated(60)), 0);
  EXPECT_EQ(client.OwnerOf(Scene(5, 0)), 0);

  ViewIDAllocator unsized;
  unsized.Reset(0, 0, 0, 0);
  unsized.AssignBatch(4);
  EXPECT_EQ(unsized.OwnerOf(Allocated(1000)), 4);  // batch size 0 puts every id in batch 0
}
