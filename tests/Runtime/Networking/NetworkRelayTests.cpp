// The manager's side of the outside servers with bare library peers standing in for them: a
// server registered with the relay proxy and a client relayed through it, the connection test
// against a tester (answers, NAT types, the time-out), and the facilitator's punch-through
// results.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace network_test;

namespace {

using NetworkRelayTest = BarePlayerFixture;

netpeer::PeerPacket Packet(std::vector<uint8_t>& bytes, const netpeer::PeerAddress& sender) {
  netpeer::PeerPacket packet;
  packet.sender = sender;
  packet.length = uint32_t(bytes.size());
  packet.data = bytes.data();
  return packet;
}

/// The next packet of a bare peer whose first byte is `id`, others dropped; empty when none came.
std::vector<uint8_t> NextWithID(NetworkFixture& fixture, BarePlayer& peer, uint8_t id,
                                const std::function<bool(const std::function<bool()>&)>& stepUntil) {
  std::vector<uint8_t> found;
  (void)fixture;
  stepUntil([&] {
    peer.Poll();
    for (auto& bytes : peer.raw)
      if (!bytes.empty() && bytes[0] == id) {
        found = bytes;
        bytes.clear();
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace

TEST_F(NetworkRelayTest, TheProxysRegistrationAnswerTellsScriptsTheServersRelayedPlayerOrFailure) {
  StartServer(server);
  const netpeer::PeerAddress proxy = Loopback(10746);
  server->SetProxyAddress(proxy);
  server->SetDebugLevel(2);
  struct Case {
    uint16_t port;
    netpeer::PeerAddress sender;
    int64_t told;  // 0: nothing told
    uint16_t relayPort;
  } cases[] = {{0, proxy, -1, 0}, {4000, proxy, -2, 4000}, {5000, Loopback(10747), 0, 4000}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.port);
    Messages().clear();
    netpeer::BitStream answer;
    answer.WriteUInt8(kProxyRegistrationMessageID);
    answer.WriteUInt32(3);
    answer.WriteUInt16(test.port);
    std::vector<uint8_t> bytes(answer.GetData(), answer.GetData() + answer.GetNumberOfBytesUsed());
    netpeer::PeerPacket packet = Packet(bytes, test.sender);
    Use(server);
    server->ProcessReceivedPacket(packet);
    EXPECT_EQ(CountMessages("OnServerInitialized", server), test.told ? 1u : 0u);
    if (test.told) {
      EXPECT_EQ(Messages().back().value, test.told);
    }
    EXPECT_EQ(server->GetRelayPort(), test.relayPort);
  }
}

TEST_F(NetworkRelayTest, AClientRelayedThroughTheProxyJoinsAndItsTimestampedCallRunsAsItsOwn) {
  const uint16_t port = StartServer(server);
  BarePlayer proxyPeer;
  ASSERT_TRUE(proxyPeer.peer.Startup(0, 0));
  const uint16_t proxyPort = proxyPeer.peer.GetOwnAddress().port;
  server->SetUseProxy(true);
  server->SetProxyAddress(Loopback(proxyPort));
  ASSERT_TRUE(proxyPeer.peer.Connect("127.0.0.1", port, ""));
  ASSERT_FALSE(
      NextWithID(*this, proxyPeer, netpeer::kIDConnectionRequestAccepted, [this](const std::function<bool()>& done) {
        return StepUntil(done);
      }).empty());
  const netpeer::PeerAddress clientAddress{htonl(0x0a000005), 40000};
  netpeer::BitStream relayed;
  relayed.WriteUInt8(kRelayedMessageID);
  netpeer::WriteRelayAddress(relayed, clientAddress);
  relayed.WriteUInt8(kClientInitMessageID);
  relayed.WriteUInt32(7);  // the proxy's version
  relayed.WriteUInt32(1);  // the client's protocol version
  ASSERT_TRUE(
      proxyPeer.peer.Send(relayed, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, Loopback(port), false));
  const std::vector<uint8_t> answer = NextWithID(*this, proxyPeer, netpeer::kIDRelayHeader,
                                                 [this](const std::function<bool()>& done) { return StepUntil(done); });
  ASSERT_EQ(answer.size(), 7u + 1 + 7 * 4) << "the relay header and 129 with two batches";
  netpeer::BitStream header(answer.data(), answer.size(), false);
  header.SkipBits(8);
  netpeer::PeerAddress to;
  ASSERT_TRUE(netpeer::ReadRelayAddress(header, to));
  EXPECT_EQ(to, clientAddress);
  EXPECT_EQ(answer[7], kPlayerIDMessageID);
  ASSERT_EQ(server->PlayerList().size(), 1u) << "the proxy's own connection is no player";
  EXPECT_TRUE(server->PlayerList().back().relayed);
  EXPECT_EQ(server->PlayerList().back().address, clientAddress);

  // A timestamped call: dispatched by the id at byte 16, run from byte 7 as the client's.
  std::vector<netpeer::RPCCallRecord> calls;
  server->RegisterRPC("Probe", [&](const netpeer::RPCCallRecord& call) { calls.push_back(call); });
  netpeer::BitStream call;
  call.WriteUInt8(kRelayedMessageID);
  netpeer::WriteRelayAddress(call, clientAddress);
  call.WriteUInt8(netpeer::kIDTimestamp);
  call.WriteUInt64(987654);
  call.WriteUInt8(netpeer::kIDRemoteProcedureCall);
  call.Write0();
  call.WriteUInt16(5);
  call.WriteBytes("Probe", 5);
  call.WriteUInt32(0);
  ASSERT_TRUE(proxyPeer.peer.Send(call, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, Loopback(port), false));
  ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].sender, clientAddress);
  EXPECT_EQ(calls[0].remoteTime, 987654u);

  // A relayed message from anyone but the proxy is not taken.
  LogCapture log;
  std::vector<uint8_t> bytes(call.GetData(), call.GetData() + call.GetNumberOfBytesUsed());
  netpeer::PeerPacket forged = Packet(bytes, Loopback(1));
  Use(server);
  server->ProcessReceivedPacket(forged);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(log.Contains("which is not the proxy; it was ignored."));
}

TEST_F(NetworkRelayTest, TheConnectionTestEndsWithTheTestersAnswer) {
  StartServer(server);
  struct Case {
    int32_t mode;
    std::vector<uint8_t> reply;
    int32_t result;
  } cases[] = {{2, {kConnectionTestAnswerID}, 3},
               {1, {netpeer::kIDNatTypeDetectionResult, 1}, 7},
               {1, {netpeer::kIDNatTypeDetectionResult, 3}, 5},
               {1, {netpeer::kIDNatTypeDetectionResult, 9}, -2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.result);
    BarePlayer tester;
    ASSERT_TRUE(tester.peer.Startup(4, 0));
    server->SetConnectionTesterAddress(Loopback(tester.peer.GetOwnAddress().port));
    Use(server);
    EXPECT_EQ(server->TestConnection(test.mode), -1);
    const uint8_t request = test.mode == 1 ? uint8_t(netpeer::kIDNatTypeDetectionRequest) : kConnectionTestRequestID;
    netpeer::PeerAddress from;
    std::vector<uint8_t> got;
    ASSERT_TRUE(StepUntil([&] {
      while (netpeer::PeerPacket* packet = tester.peer.ReceiveRaw()) {
        if (packet->data[0] == request) {
          got.assign(packet->data, packet->data + packet->length);
          from = packet->sender;
        }
        tester.peer.DeallocatePacket(packet);
      }
      return !got.empty();
    }));
    const auto own = uint16_t(server->GetPort());
    if (test.mode != 1) {
      EXPECT_EQ(got, (std::vector<uint8_t>{253, 0, 0, uint8_t(own >> 8), uint8_t(own)}));
    }
    tester.peer.Send(test.reply.data(), uint32_t(test.reply.size()), netpeer::kHighPriority, netpeer::kReliableOrdered,
                     0, from, false);
    ASSERT_TRUE(StepUntil([&] { return server->GetLastConnectionTestResult() != -1; }));
    EXPECT_EQ(server->GetLastConnectionTestResult(), test.result);
    EXPECT_EQ(server->GetConnectionTester()->testMode, 0);
  }
}

TEST_F(NetworkRelayTest, TheConnectionTestTimesOut61SecondsAfterItsStart) {
  StartServer(server);
  netpeer::Peer gone;
  ASSERT_TRUE(gone.Startup(0, 0));
  const uint16_t silent = gone.GetOwnAddress().port;
  gone.Shutdown(0);
  server->SetConnectionTesterAddress(Loopback(silent));
  Clock() = 100.0;
  Use(server);
  server->TestConnection(2);
  LogCapture log;
  Clock() = 160.9;
  Step();
  EXPECT_EQ(server->GetLastConnectionTestResult(), -1);
  EXPECT_FALSE(log.Contains("Timeout during connection test"));
  Clock() = 161.0;
  Step();
  EXPECT_EQ(server->GetLastConnectionTestResult(), -2);
  EXPECT_TRUE(log.Contains("Timeout during connection test"));
  EXPECT_EQ(server->GetConnectionTester()->testMode, 0);
}

TEST_F(NetworkRelayTest, TheFacilitatorsPunchThroughResultsReachScriptsAsFailures) {
  BarePlayer facilitator;
  ASSERT_TRUE(facilitator.peer.Startup(4, 0));
  Use(client);
  client->SetFacilitatorAddress(Loopback(facilitator.peer.GetOwnAddress().port));
  ASSERT_EQ(client->ConnectThroughFacilitator({77}, ""), 0);
  std::vector<uint8_t> request;
  netpeer::PeerAddress from;
  ASSERT_TRUE(StepUntil([&] {
    while (netpeer::PeerPacket* packet = facilitator.peer.ReceiveRaw()) {
      if (packet->data[0] == netpeer::kIDNatPunchthroughRequest) {
        request.assign(packet->data, packet->data + packet->length);
        from = packet->sender;
      }
      facilitator.peer.DeallocatePacket(packet);
    }
    return !request.empty();
  }));
  EXPECT_EQ(request, Hex("44 000000000000004d"));
  LogCapture log;
  std::vector<uint8_t> notConnected = Hex("45 000000000000004d");
  facilitator.peer.Send(notConnected.data(), uint32_t(notConnected.size()), netpeer::kHighPriority,
                        netpeer::kReliableOrdered, 0, from, false);
  ASSERT_TRUE(StepUntil([&] { return CountMessages("OnFailedToConnect", client) == 1; }));
  EXPECT_EQ(Messages().back().value, 69);
  EXPECT_TRUE(log.Contains("NAT target 77 not connected to NAT facilitator 127.0.0.1:"));

  // A one-byte 73 is a failed incoming attempt: logged, nothing told.
  std::vector<uint8_t> failed = {netpeer::kIDNatPunchthroughFailed};
  netpeer::PeerPacket packet = Packet(failed, from);
  client->ProcessReceivedPacket(packet);
  EXPECT_TRUE(log.Contains("Receiving NAT punchthrough attempt from target"));
  EXPECT_EQ(CountMessages("OnFailedToConnect", client), 1u);
  failed = {netpeer::kIDNatPunchthroughFailed, 0x80};
  packet = Packet(failed, from);
  client->ProcessReceivedPacket(packet);
  EXPECT_EQ(CountMessages("OnFailedToConnect", client), 2u);
}

TEST_F(NetworkRelayTest, ARelayedClientSendsItsServerAndPasswordToTheProxyAndTakesItsPlayerIdFromIt) {
  BarePlayer proxyPeer;
  ASSERT_TRUE(proxyPeer.peer.Startup(4, 0));
  const netpeer::PeerAddress proxy = Loopback(proxyPeer.peer.GetOwnAddress().port);
  Use(client);
  client->SetUseProxy(true);
  client->SetProxyAddress(proxy);
  ASSERT_EQ(client->Connect("127.0.0.1", 4321, "pw"), 0);
  const std::vector<uint8_t> init = NextWithID(*this, proxyPeer, kRelayedClientInitMessageID,
                                               [this](const std::function<bool()>& done) { return StepUntil(done); });
  ASSERT_FALSE(init.empty());
  netpeer::BitStream read(init.data(), init.size(), false);
  uint32_t one = 0, last = 0;
  netpeer::PeerAddress server;
  bool hasPassword = false, punch = true;
  uint64_t length = 0;
  char password[2] = {};
  read.SkipBits(8);
  ASSERT_TRUE(read.ReadUInt32(one));
  ASSERT_TRUE(netpeer::ReadRelayAddress(read, server));
  ASSERT_TRUE(read.ReadBit(hasPassword));
  ASSERT_TRUE(read.ReadUInt64(length));
  ASSERT_TRUE(read.ReadBytes(password, 2));
  ASSERT_TRUE(read.ReadBit(punch));
  ASSERT_TRUE(read.ReadUInt32(last));
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(server, Loopback(4321));
  EXPECT_TRUE(hasPassword);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(std::string(password, 2), "pw");
  EXPECT_FALSE(punch);
  EXPECT_EQ(last, 1u);

  // The server's 129 arrives from the proxy, which becomes the client's server address.
  std::vector<uint8_t> player = Hex("81 00000001 00000000 00000001 00000032 00000002 00000000 00000001");
  netpeer::PeerPacket packet = Packet(player, proxy);
  client->ProcessReceivedPacket(packet);
  EXPECT_TRUE(client->IsClient());
  EXPECT_EQ(client->GetServerAddress(), proxy);
  EXPECT_EQ(client->GetPlayerIndex(), 1);
}
