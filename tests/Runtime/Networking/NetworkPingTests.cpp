// The local address, the interface list, the echo request's checksum and pings run by the
// manager's ping thread one record at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Networking/NetworkPing.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace network_test;

TEST(NetworkPing, TheEchoRequestsChecksumMakesThePacketSumToZero) {
  uint8_t packet[kEchoRequestSize];
  BuildEchoRequest(packet);
  EXPECT_EQ(packet[0], 8);
  EXPECT_EQ(packet[1], 0);
  for (size_t i = 4; i < 8; ++i) EXPECT_EQ(packet[i], 0) << i;
  for (size_t i = 8; i < kEchoRequestSize; ++i) ASSERT_EQ(packet[i], 'X') << i;
  EXPECT_EQ(InternetChecksum(packet, sizeof packet), 0);
  // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (here in memory order).
  const uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  uint16_t expected = 0;
  const uint8_t folded[] = {0xdd, 0xf2};
  std::memcpy(&expected, folded, 2);
  EXPECT_EQ(InternetChecksum(example, sizeof example), uint16_t(~expected));
  const uint8_t odd[] = {0x01, 0x02, 0x03};
  uint16_t word = 0;
  std::memcpy(&word, odd, 2);
  EXPECT_EQ(InternetChecksum(odd, 3), uint16_t(~uint16_t(word + 0x03)));
}

TEST(NetworkPing, TheLocalAddressAndInterfaceListLeaveOutTheLoopback) {
  const std::string local = GetLocalIP();
  EXPECT_NE(local, "127.0.0.1");
  EXPECT_FALSE(local.empty());
  char slots[kMaxLocalAddresses][kLocalAddressSlot];
  const int32_t count = GetLocalInterfaceAddresses(slots);
  ASSERT_GE(count, 0);
  ASSERT_LE(count, int32_t(kMaxLocalAddresses));
  for (int32_t i = 0; i < count; ++i) EXPECT_STRNE(slots[i], "127.0.0.1");
  for (size_t i = size_t(count); i < kMaxLocalAddresses; ++i) EXPECT_EQ(slots[i][0], 0);
}

namespace {
using NetworkPingQueue = NetworkFixture;
}

TEST_F(NetworkPingQueue, QueuedPingsRunOneAfterAnotherAndEndDone) {
  Use(server);
  PingTime* first = server->CreatePing("127.0.0.1");
  PingTime* second = server->CreatePing("127.0.0.1");
  EXPECT_EQ(first->GetTime(), -1);
  EXPECT_FALSE(first->GetIsDone());
  EXPECT_EQ(first->references.load(), 2);
  EXPECT_EQ(server->GetQueuedPingCount(), 2u);
  Step();
  EXPECT_EQ(server->GetQueuedPingCount(), 1u) << "one record starts per free thread";
  ASSERT_TRUE(StepUntil([&] { return first->GetIsDone() && second->GetIsDone(); }));
  // Without ICMP permission the time is -1; the loopback answers within the second otherwise.
  EXPECT_GE(first->GetTime(), -1);
  EXPECT_LT(first->GetTime(), 1000);
  server->StopPingThread();
  EXPECT_EQ(first->references.load(), 1) << "the thread released the queue's reference";
  first->Release();
  second->Release();
}

TEST_F(NetworkPingQueue, ARecordWithoutAddressEndsWithItsError) {
  Use(server);
  LogCapture log;
  PingTime* empty = server->CreatePing("");
  ASSERT_TRUE(StepUntil([&] { return log.Contains("No IP present in PingTime structure."); }));
  server->StopPingThread();
  EXPECT_EQ(empty->references.load(), 1);
  empty->Release();
}
