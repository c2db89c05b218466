#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// One record of every kind, serialised in the same order in both directions.
struct Record {
  uint8_t flag = 0;
  char letter = 0;
  int16_t small = 0;
  int32_t number = 0;
  float value = 0;
  Vector3f position{0, 0, 0};
  Quaternionf rotation{0, 0, 0, 0};
  NetworkViewID view;
  std::string name;

  void Serialize(NetworkBitStream& stream, float maxDelta) {
    stream.SerializeBool(&flag);
    stream.SerializeChar(&letter);
    stream.SerializeShort(&small);
    stream.SerializeInt(&number);
    stream.SerializeFloat(&value, maxDelta);
    stream.SerializeVector3(&position, maxDelta);
    stream.SerializeQuaternion(&rotation, maxDelta);
    stream.SerializeViewID(&view);
    stream.SerializeString(&name);
  }
};

Record Sample() {
  Record r;
  r.flag = 1;
  r.letter = 'q';
  r.small = -1234;
  r.number = -56789012;
  r.value = 3.25f;
  r.position = {1, -2, 3};
  r.rotation = {0.5f, 0.5f, -0.5f, 0.5f};
  r.view = {2, 700, NetworkViewID::kSceneKind};
  r.name = "player";
  return r;
}

void ExpectSame(const Record& a, const Record& b) {
  EXPECT_EQ(a.flag, b.flag);
  EXPECT_EQ(a.letter, b.letter);
  EXPECT_EQ(a.small, b.small);
  EXPECT_EQ(a.number, b.number);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.position.x, b.position.x);
  EXPECT_EQ(a.position.y, b.position.y);
  EXPECT_EQ(a.position.z, b.position.z);
  EXPECT_EQ(a.rotation.x, b.rotation.x);
  EXPECT_EQ(a.rotation.w, b.rotation.w);
  EXPECT_TRUE(a.view.Equals(b.view));
  EXPECT_EQ(a.name, b.name);
}

// A sender and a receiver each keeping their previous state, as a network view does.
struct DeltaPair {
  std::vector<uint8_t> sent, received;

  // Writes one pass; answers the stream and the changed flag.
  netpeer::BitStream Send(Record& r, float maxDelta, bool* changed) {
    netpeer::BitStream wire;
    std::vector<uint8_t> next;
    NetworkBitStream writer(wire, &next, sent.data(), static_cast<int32_t>(sent.size()), false);
    r.Serialize(writer, maxDelta);
    *changed = writer.GetChanged();
    sent = std::move(next);
    return wire;
  }
  bool Receive(netpeer::BitStream& wire, Record& r, float maxDelta) {
    std::vector<uint8_t> next;
    NetworkBitStream reader(wire, &next, received.data(), static_cast<int32_t>(received.size()), true);
    r.Serialize(reader, maxDelta);
    received = std::move(next);
    return reader.GetOk();
  }
};

}  // namespace

TEST(NetworkBitStream, PlainPassRoundTripsEveryKindInItsWireForm) {
  Record out = Sample();
  netpeer::BitStream wire;
  NetworkBitStream writer(wire, false);
  out.Serialize(writer, 0);
  EXPECT_TRUE(writer.GetChanged());
  EXPECT_TRUE(writer.IsWriting());
  // bool 1, char 8, short 16, int 32, 8 floats of 32, short scene id 16, string 16 + 6 bytes
  EXPECT_EQ(wire.GetNumberOfBitsUsed(), 1u + 8 + 16 + 32 + 8 * 32 + 16 + 16 + 48);
  // The int goes out most significant byte first, after the bool, char and short.
  netpeer::BitStream peek(wire.GetData(), wire.GetNumberOfBytesUsed(), true);
  peek.SkipBits(25);
  uint32_t number = 0;
  peek.ReadUInt32(number);
  EXPECT_EQ(static_cast<int32_t>(number), -56789012);

  Record in;
  NetworkBitStream reader(wire, true);
  in.Serialize(reader, 0);
  EXPECT_TRUE(reader.GetOk());
  ExpectSame(in, out);
}

TEST(NetworkBitStream, PlainReadOfAnExhaustedStreamKeepsNumbersAndClearsStringAndViewID) {
  netpeer::BitStream empty;
  Record in = Sample();
  NetworkBitStream reader(empty, true);
  in.Serialize(reader, 0);
  EXPECT_FALSE(reader.GetOk());
  EXPECT_EQ(in.number, -56789012);
  EXPECT_EQ(in.value, 3.25f);
  EXPECT_EQ(in.flag, 1);
  EXPECT_TRUE(in.view.Equals(NetworkViewID::Unassigned()));
  EXPECT_EQ(in.name, "");
}

TEST(NetworkBitStream, DeltaPassesSendOnlyWhatChanged) {
  DeltaPair pair;
  Record zero;
  bool changed = true;
  // A first pass against an empty previous state sends zero fields as unchanged.
  netpeer::BitStream first = pair.Send(zero, 0, &changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(first.GetNumberOfBitsUsed(), 1u + 8 * 1 + 4 + 1);  // a bool bit, then a 0 per value
  Record got = Sample();
  EXPECT_TRUE(pair.Receive(first, got, 0));
  ExpectSame(got, zero);

  Record out = Sample();
  netpeer::BitStream second = pair.Send(out, 0, &changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(pair.Receive(second, got, 0));
  ExpectSame(got, out);

  // Unchanged: a changed bit of 0 per value and the bool's bit.
  netpeer::BitStream third = pair.Send(out, 0, &changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(third.GetNumberOfBitsUsed(), 14u);
  EXPECT_TRUE(pair.Receive(third, got, 0));
  ExpectSame(got, out);

  // A bool alone costs its one bit and is the only thing that changed.
  out.flag = 0;
  netpeer::BitStream fourth = pair.Send(out, 0, &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(fourth.GetNumberOfBitsUsed(), 14u);
  EXPECT_TRUE(pair.Receive(fourth, got, 0));
  EXPECT_EQ(got.flag, 0);

  // A view id whose level prefix alone changed is sent in full.
  out.view.levelPrefix = 3;
  netpeer::BitStream fifth = pair.Send(out, 0, &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(fifth.GetNumberOfBitsUsed(), 14u + 16);
  EXPECT_TRUE(pair.Receive(fifth, got, 0));
  EXPECT_TRUE(got.view.Equals(out.view));
}

TEST(NetworkBitStream, FloatsDriftUntilBeyondTheMaximumDelta) {
  std::vector<uint8_t> previous;
  auto send = [&previous](float value, float maxDelta) {
    netpeer::BitStream wire;
    std::vector<uint8_t> next;
    NetworkBitStream writer(wire, &next, previous.data(), static_cast<int32_t>(previous.size()), false);
    writer.SerializeFloat(&value, maxDelta);
    previous = std::move(next);
    return writer.GetChanged();
  };
  // Moving by half the maximum delta per pass: sent when the distance from the last sent value
  // first exceeds it (the reference stays the last value sent).
  const float steps[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
  const bool sent[] = {false, false, true, false, false, true};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(send(steps[i], 1.0f), sent[i]) << steps[i];

  previous.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(send(nan, 1.0f));
  EXPECT_TRUE(send(nan, 1.0f));
  previous.clear();
  EXPECT_FALSE(send(-0.0f, 0.0f));  // -0.0 equals the zero of an empty previous state
  EXPECT_TRUE(send(1e-7f, 0.0f));
}

TEST(NetworkBitStream, DeltaReadOfAnExhaustedStreamYieldsThePreviousValues) {
  DeltaPair pair;
  Record out = Sample();
  bool changed = false;
  netpeer::BitStream wire = pair.Send(out, 0, &changed);
  Record got;
  ASSERT_TRUE(pair.Receive(wire, got, 0));

  netpeer::BitStream empty;
  Record again;
  EXPECT_FALSE(pair.Receive(empty, again, 0));
  EXPECT_EQ(again.flag, 0);  // a bool keeps the variable: it has no previous value to fall back on
  again.flag = out.flag;
  ExpectSame(again, out);

  // A value cut short after its changed bit: the read fails and the previous value stays.
  netpeer::BitStream cut;
  cut.Write1();
  cut.WriteUInt16(7);  // half an int
  std::vector<uint8_t> next;
  int32_t previousInt = 41;
  NetworkBitStream reader(cut, &next, reinterpret_cast<const uint8_t*>(&previousInt), 4, true);
  int32_t value = 0;
  reader.SerializeInt(&value);
  EXPECT_FALSE(reader.GetOk());
  EXPECT_EQ(value, 41);
}

TEST(NetworkBitStream, PreviousStateEntriesBeyondTheEndReadAsZero) {
  // An int and a string whose bytes are missing: both zero/empty, positions advance; a length
  // up to the int's largest spends the rest of the block without running the position over.
  for (int32_t length : {100, 2147483647 - 3, 2147483647}) {
    std::vector<uint8_t> previous(4 + 4, 0);
    previous[0] = 9;
    std::memcpy(previous.data() + 4, &length, 4);
    netpeer::BitStream wire;
    wire.Write0();
    wire.Write0();
    wire.Write0();
    std::vector<uint8_t> next;
    NetworkBitStream reader(wire, &next, previous.data(), static_cast<int32_t>(previous.size()), true);
    int32_t a = -1, b = -1;
    std::string text = "x";
    reader.SerializeInt(&a);
    reader.SerializeString(&text);
    reader.SerializeInt(&b);
    EXPECT_TRUE(reader.GetOk()) << length;
    EXPECT_EQ(a, 9);
    EXPECT_EQ(text, "") << length;
    EXPECT_EQ(b, 0) << length;
    EXPECT_EQ(next.size(), 4u + 4u + 4u);
  }
}

TEST(NetworkBitStream, LongStringsArriveCut) {
  Record out;
  out.name.assign(5000, 'k');
  out.name[4094] = 'e';
  DeltaPair pair;
  bool changed = false;
  netpeer::BitStream wire = pair.Send(out, 0, &changed);
  Record got;
  ASSERT_TRUE(pair.Receive(wire, got, 0));
  ASSERT_EQ(got.name.size(), 4095u);
  EXPECT_EQ(got.name.back(), 'e');
  // The stored reference is what was sent, so the unchanged text is not sent again.
  netpeer::BitStream again = pair.Send(out, 0, &changed);
  EXPECT_FALSE(changed);
}

TEST(NetworkBitStream, ViewIDsTooLargeForTheWireAreRefusedAndTheStreamStaysReadable) {
  LogCapture log;
  netpeer::BitStream wire;
  NetworkBitStream writer(wire, false);
  NetworkViewID tooLarge{0, 600000000, NetworkViewID::kAllocatedKind};
  int32_t after = 77;
  writer.SerializeViewID(&tooLarge);
  writer.SerializeInt(&after);
  EXPECT_FALSE(writer.GetOk());
  EXPECT_TRUE(log.Contains("is too large to be sent"));

  NetworkBitStream reader(wire, true);
  NetworkViewID read{1, 1, 1};
  int32_t readAfter = 0;
  reader.SerializeViewID(&read);
  reader.SerializeInt(&readAfter);
  EXPECT_TRUE(reader.GetOk());
  EXPECT_TRUE(read.Equals(NetworkViewID::Unassigned()));
  EXPECT_EQ(readAfter, 77);
}

TEST(NetworkBitStream, ByteArraysArePlainAndShortReadsFail) {
  uint8_t bytes[3] = {1, 2, 3};
  netpeer::BitStream wire;
  std::vector<uint8_t> next;
  NetworkBitStream writer(wire, &next, nullptr, 0, false);
  writer.SerializeByteArray(bytes, 3);
  EXPECT_EQ(wire.GetNumberOfBitsUsed(), 24u);
  EXPECT_TRUE(next.empty());
  NetworkBitStream reader(wire, true);
  uint8_t read[4] = {0, 0, 0, 9};
  reader.SerializeByteArray(read, 4);
  EXPECT_FALSE(reader.GetOk());
  EXPECT_EQ(read[3], 9);
}
