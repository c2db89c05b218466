/*
 * Runs real peers against each other over loopback and checks connecting, refusing, sending,
 * closing and remote calls. A peer reports messages and connection changes alike as packets whose
 * first byte is an id, and the tests poll for these with a time limit. The fixture starts a
 * server, and joining a client consumes the connection packet on both sides, so later receives
 * begin with the test's own traffic. A peer has to be started before it can connect. Two tests use
 * ENet directly to play clients that never finish the handshake.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"

#include <enet/enet.h>

using namespace netpeer;

namespace {

// Waiting on the service thread; a generous limit only stops a broken run from hanging.
constexpr uint64_t kWaitLimitMS = 10000;

// A copy of a packet that stays valid after the peer has taken the packet back. An id of 0 means
// that nothing arrived.
struct Received {
  uint8_t id = 0;
  std::vector<uint8_t> bytes;
  PeerAddress sender;
  PeerGUID guid;
};

// The next packet of `peer`, or id 0 when none came in time.
Received Next(Peer& peer, uint64_t limit = kWaitLimitMS) {
  uint64_t end = GetTimeMS() + limit;
  while (GetTimeMS() < end) {
    // ReceiveRaw answers null at once when nothing is queued, hence the polling. It also hands out
    // remote calls without running them, which the RPC test needs.
    if (PeerPacket* packet = peer.ReceiveRaw()) {
      // Everything is copied before DeallocatePacket, after which the packet must not be touched.
      Received r{packet->data[0], std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->sender,
                 packet->guid};
      peer.DeallocatePacket(packet);
      return r;
    }
    SleepMS(1);
  }
  return {};
}

// The server's port is known only at run time, so the address is built from the port the server
// reports.
PeerAddress Loopback(const Peer& server) {
  PeerAddress address;
  PeerAddress::FromString("127.0.0.1", server.GetOwnAddress().port, address);
  return address;
}

struct NetPeerServer : ::testing::Test {
  Peer server;
  // Port 0 lets the system choose a free port, so tests do not collide on a fixed one. The 4 is
  // the number of incoming connections accepted.
  void SetUp() override { ASSERT_TRUE(server.Startup(4, 0)); }
  uint16_t Port() const { return server.GetOwnAddress().port; }
  // Connects `client` and waits for both sides to report the connection.
  void Join(Peer& client, const std::string& password = "") {
    // Zero incoming connections makes a pure client. A failed ASSERT leaves only this function,
    // not the test that called it.
    ASSERT_TRUE(client.Startup(0, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", Port(), password));
    // Both packets are taken off their queues here. If one stayed behind, the first Next of the
    // calling test would return it instead of the expected message.
    Received accepted = Next(client);
    ASSERT_EQ(accepted.id, kIDConnectionRequestAccepted);
    EXPECT_EQ(accepted.guid, server.GetOwnGUID());
    Received incoming = Next(server);
    ASSERT_EQ(incoming.id, kIDNewIncomingConnection);
    EXPECT_EQ(incoming.guid, client.GetOwnGUID());
  }
};

}  // namespace

TEST(NetPeerAddress, TextsAndResolution) {
  PeerAddress address;
  // The port in the text wins over the argument: 7000 and not 5. The localhost case below has no
  // port in its text and takes 25000 from the argument.
  ASSERT_TRUE(PeerAddress::FromString("127.0.0.1:7000", 5, address));
  EXPECT_EQ(address.ToString(), "127.0.0.1:7000");
  EXPECT_EQ(address.ToString(false), "127.0.0.1");
  ASSERT_TRUE(PeerAddress::FromString("localhost", 25000, address));
  EXPECT_EQ(address.ToString(), "127.0.0.1:25000");
  // In turn: an empty port, one above 65535, one that is no number, a missing host and an empty
  // text.
  for (const char* bad : {"127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:x", ":80", ""})
    EXPECT_FALSE(PeerAddress::FromString(bad, 1, address)) << bad;
  EXPECT_EQ(HostToIPv4("localhost"), "127.0.0.1");
  EXPECT_EQ(PeerGUID::Unassigned().ToString(), "UNASSIGNED_RAKNET_GUID");
  EXPECT_EQ((PeerGUID{42}).ToString(), "42");
  EXPECT_TRUE((PeerAddress{1, 2}) == (PeerAddress{1, 2}));
  EXPECT_FALSE((PeerAddress{1, 2}) == (PeerAddress{1, 3}));
}

TEST_F(NetPeerServer, ConnectedPeersExchangeDataInEveryReliability) {
  Peer client;
  Join(client);
  EXPECT_EQ(server.GetConnectionCount(), 1u);
  EXPECT_EQ(client.GetConnectionCount(), 1u);
  PeerAddress serverAddress = Loopback(server);
  EXPECT_TRUE(client.IsConnected(serverAddress));
  EXPECT_EQ(client.GetGUID(serverAddress), server.GetOwnGUID());
  // Asking for the unassigned address yields the peer's own GUID.
  EXPECT_EQ(client.GetGUID(PeerAddress::Unassigned()), client.GetOwnGUID());
  // Bound to every interface, each peer names itself by the loopback address and its port.
  EXPECT_EQ(server.GetOwnAddress(), serverAddress);
  EXPECT_EQ(client.GetOwnAddress().ToString(false), "127.0.0.1");
  EXPECT_NE(client.GetOwnAddress().port, 0);

  PeerAddress clientAddress;
  for (PacketReliability reliability : {kReliableOrdered, kReliable, kUnreliableSequenced}) {
    // The reliability is part of the message, so a leftover from an earlier round would fail the
    // comparison.
    const uint8_t message[] = {130, static_cast<uint8_t>(reliability), 7};
    ASSERT_TRUE(client.Send(message, sizeof message, kHighPriority, reliability, 0, serverAddress, false));
    Received got = Next(server);
    ASSERT_EQ(got.bytes, std::vector<uint8_t>(message, message + sizeof message)) << reliability;
    clientAddress = got.sender;
    // The server answers to the sender's address, and a broadcast that excludes it reaches nobody.
    ASSERT_TRUE(server.Send(message, sizeof message, kHighPriority, reliability, 0, got.sender, false));
    EXPECT_EQ(Next(client).bytes, got.bytes);
  }
  const uint8_t excluded[] = {131};
  // With the last argument true the address names the one peer to leave out. The client is the
  // only peer, so nobody receives the message, yet Send still succeeds.
  EXPECT_TRUE(server.Send(excluded, 1, kHighPriority, kReliableOrdered, 0, clientAddress, true));
  // Silence is the expected result, so the wait is cut to 200 ms; the default would cost ten
  // seconds on every run.
  EXPECT_EQ(Next(client, 200).id, 0);

  // Reliable ordered traffic keeps its order.
  for (uint8_t i = 0; i < 50; ++i) {
    const uint8_t message[] = {140, i};
    client.Send(message, sizeof message, kHighPriority, kReliableOrdered, 0, serverAddress, false);
  }
  // All fifty messages are sent before the first is read, so the second byte has to count from 0
  // to 49 without a gap or a swap.
  for (uint8_t i = 0; i < 50; ++i) ASSERT_EQ(Next(server).bytes[1], i);

  // No connection exists at this address, so Send reports failure directly.
  EXPECT_FALSE(client.Send(excluded, 1, kHighPriority, kReliableOrdered, 0, PeerAddress{1, 1}, false));
}

TEST_F(NetPeerServer, PasswordsAreCheckedByChallengeAndResponse) {
  server.SetIncomingPassword("secret");
  EXPECT_EQ(server.GetIncomingPassword(), "secret");
  // The password has to match exactly: a trailing space or an empty password is refused like a
  // wrong one.
  struct Case {
    const char* password;
    uint8_t outcome;
  } cases[] = {{"secret", kIDConnectionRequestAccepted},
               {"wrong", kIDInvalidPassword},
               {"", kIDInvalidPassword},
               {"secret ", kIDInvalidPassword}};
  for (const Case& c : cases) {
    Peer client;
    ASSERT_TRUE(client.Startup(0, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", Port(), c.password));
    EXPECT_EQ(Next(client).id, c.outcome) << c.password;
    if (c.outcome == kIDConnectionRequestAccepted) {
      EXPECT_EQ(Next(server).id, kIDNewIncomingConnection);
      client.Shutdown(500);
      // All cases share one server, so this packet has to be consumed here or the next case would
      // find it in the queue.
      EXPECT_EQ(Next(server).id, kIDDisconnectionNotification);
    } else {
      EXPECT_EQ(client.GetConnectionCount(), 0u);
      // A refused client never reaches the server's packets, and its disconnection is silent.
      EXPECT_EQ(Next(server, 300).id, 0);
    }
  }
}

TEST_F(NetPeerServer, ConnectionsBeyondTheLimitAreRefused) {
  Peer small;
  ASSERT_TRUE(small.Startup(1, 0));
  Peer first, second;
  ASSERT_TRUE(first.Startup(0, 0));
  ASSERT_TRUE(second.Startup(0, 0));
  ASSERT_TRUE(first.Connect("127.0.0.1", small.GetOwnAddress().port, ""));
  // The first client must hold the only slot before the second one tries; otherwise either of them
  // could win it.
  ASSERT_EQ(Next(first).id, kIDConnectionRequestAccepted);
  ASSERT_TRUE(second.Connect("127.0.0.1", small.GetOwnAddress().port, ""));
  EXPECT_EQ(Next(second).id, kIDNoFreeIncomingConnections);
  EXPECT_EQ(small.GetConnectionCount(), 1u);
  EXPECT_EQ(small.GetMaximumIncomingConnections(), 1u);

  // A pure client accepts nobody.
  Peer third;
  // The first client was started with zero incoming connections, so it answers just like a full
  // server.
  ASSERT_TRUE(third.Startup(0, 0));
  ASSERT_TRUE(third.Connect("127.0.0.1", first.GetOwnAddress().port, ""));
  EXPECT_EQ(Next(third).id, kIDNoFreeIncomingConnections);
}

TEST_F(NetPeerServer, ConnectingTwiceAnswersAlreadyConnected) {
  Peer client;
  Join(client);
  // Connect returns true because the request could be started; the refusal arrives later as a
  // packet, and the existing connection is kept.
  ASSERT_TRUE(client.Connect("127.0.0.1", Port(), ""));
  EXPECT_EQ(Next(client).id, kIDAlreadyConnected);
  EXPECT_EQ(server.GetConnectionCount(), 1u);
}

TEST(NetPeer, AttemptsWithoutAnAnswerFail) {
  uint16_t port = 0;
  {
    Peer gone;  // a port that was free a moment ago and has nobody behind it now
    ASSERT_TRUE(gone.Startup(1, 0));
    port = gone.GetOwnAddress().port;
  }
  Peer client;
  EXPECT_FALSE(client.Connect("127.0.0.1", port, ""));  // not started
  ASSERT_TRUE(client.Startup(0, 0));
  EXPECT_FALSE(client.Connect("no such host.invalid", port, ""));
  // The two calls above fail at once, for a peer not started and a host that cannot be resolved.
  // Here the attempt can start, so silence at the other end shows only later, as a packet.
  ASSERT_TRUE(client.Connect("127.0.0.1", port, "", 2, 100));
  EXPECT_EQ(Next(client).id, kIDConnectionAttemptFailed);
}

TEST_F(NetPeerServer, ClosingAConnectionNotifiesTheOtherSide) {
  Peer client;
  Join(client);
  const uint8_t message[] = {150};
  // Sent only so that the server learns the client's address, taken from the sender of the packet.
  client.Send(message, 1, kHighPriority, kReliableOrdered, 0, Loopback(server), false);
  Received hello = Next(server);
  server.CloseConnection(hello.sender, true);
  EXPECT_EQ(Next(client).id, kIDDisconnectionNotification);
  EXPECT_EQ(server.GetConnectionCount(), 0u);
  EXPECT_EQ(Next(server, 300).id, 0);  // the closing side gets no packet for its own close
}

TEST_F(NetPeerServer, NamedRemoteProceduresRunWithTheirArgumentBits) {
  Peer client;
  Join(client);
  std::vector<std::string> calls;
  // The handler runs inside RunRPC or Receive, on the test's thread, so the list needs no lock.
  server.RegisterRPC("__RPCTest", [&calls](const RPCCallRecord& record) {
    // The argument length is in bits and is rounded up to whole bytes: 33 bits give (33 + 7) / 8 =
    // 5.
    BitStream arguments(record.data, (record.bitCount + 7) / 8, true);
    uint32_t value = 0;
    arguments.ReadUInt32(value);
    bool tail = false;
    arguments.ReadBit(tail);
    calls.push_back(std::string(record.name) + " " + std::to_string(value) + " " + std::to_string(record.bitCount) +
                    " " + std::to_string(record.remoteTime) + (tail ? " 1" : " 0"));
  });
  BitStream arguments;
  arguments.WriteUInt32(1234);
  arguments.Write1();
  uint64_t time = 99;
  ASSERT_TRUE(client.RPC("__RPCTest", arguments, kHighPriority, kReliableOrdered, 0, Loopback(server), false, &time));
  // Sending succeeds although the server has no such procedure; the name is looked up only when
  // the server runs the call.
  ASSERT_TRUE(
      client.RPC("__RPCMissing", arguments, kHighPriority, kReliableOrdered, 0, Loopback(server), false, nullptr));
  Received call = Next(server);
  ASSERT_EQ(call.id, kIDRemoteProcedureCall);
  EXPECT_EQ(server.RunRPC(call.bytes.data(), static_cast<uint32_t>(call.bytes.size()), call.sender), "");
  ASSERT_EQ(calls.size(), 1u);
  // The value 1234, then 32 + 1 = 33 argument bits, the time 99 handed over by the sender, and the
  // final single bit.
  EXPECT_EQ(calls[0], "__RPCTest 1234 33 99 1");

  Received missing = Next(server);
  EXPECT_NE(server.RunRPC(missing.bytes.data(), static_cast<uint32_t>(missing.bytes.size()), missing.sender), "");
  // Cut frames are refused without running anything.
  for (size_t cut = 1; cut < call.bytes.size(); ++cut)
    EXPECT_NE(server.RunRPC(call.bytes.data(), static_cast<uint32_t>(cut), call.sender), "") << cut;
  // Still 1: neither the unknown name nor a frame cut at any length reached the handler.
  EXPECT_EQ(calls.size(), 1u);

  // The plain receive runs calls itself and answers the next other packet.
  client.RPC("__RPCTest", arguments, kHighPriority, kReliableOrdered, 0, Loopback(server), false, nullptr);
  const uint8_t after[] = {160};
  client.Send(after, 1, kHighPriority, kReliableOrdered, 0, Loopback(server), false);
  PeerPacket* packet = nullptr;
  // The call was sent first on the same ordered channel, so it has run by the time the 160 packet
  // comes out. That makes the count of 2 below certain.
  for (uint64_t end = GetTimeMS() + kWaitLimitMS; !packet && GetTimeMS() < end; SleepMS(1)) packet = server.Receive();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data[0], 160);
  server.DeallocatePacket(packet);
  EXPECT_EQ(calls.size(), 2u);
}

TEST(NetPeer, HandshakesThatNeverFinishAreDropped) {
  Peer server;
  ASSERT_TRUE(server.Startup(4, 0));
  // A short timeout lets the drop happen within the test.
  server.SetHandshakeTimeout(200);
  // A bare ENet client connects but never answers the challenge.
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  ENetHost* bare = enet_host_create(&any, 1, 4, 0, 0);
  ASSERT_NE(bare, nullptr);
  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = server.GetOwnAddress().port;
  // This only queues the connect request; it goes out when the host is serviced in the loop below.
  ENetPeer* toServer = enet_host_connect(bare, &target, 4, 0);
  ASSERT_NE(toServer, nullptr);
  PeerAddress bareAddress;
  ASSERT_TRUE(PeerAddress::FromString("127.0.0.1", bare->address.port, bareAddress));
  bool challenged = false;
  ENetEvent event;
  // ENet does no work in the background, so the bare host has to be serviced here for the
  // connection to advance. The loop ends when a packet arrives on channel 3, which carries the
  // challenge.
  for (uint64_t end = GetTimeMS() + kWaitLimitMS; !challenged && GetTimeMS() < end;)
    if (enet_host_service(bare, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
      challenged = event.channelID == 3;
      // A received packet belongs to the receiver, which has to destroy it.
      enet_packet_destroy(event.packet);
    }
  ASSERT_TRUE(challenged);
  // With true, a peer still in its handshake counts as connected; with false, only one that has
  // finished it does.
  EXPECT_TRUE(server.IsConnected(bareAddress, true));
  EXPECT_FALSE(server.IsConnected(bareAddress, false));
  // Data from the unfinished peer is never delivered, and the peer is forgotten in time.
  const uint8_t data[] = {140, 1};
  // ENet takes over the packet once it is queued, so it is not destroyed here. The flush sends it
  // without waiting for the next service call.
  enet_peer_send(toServer, 0, enet_packet_create(data, sizeof data, ENET_PACKET_FLAG_RELIABLE));
  enet_host_flush(bare);
  // The bare host is serviced all the while and keeps acknowledging at the ENet level, so it is
  // the unfinished handshake that ends the connection and not a dead link.
  for (uint64_t end = GetTimeMS() + kWaitLimitMS; server.IsConnected(bareAddress, true) && GetTimeMS() < end;
       SleepMS(5))
    enet_host_service(bare, &event, 0);
  EXPECT_FALSE(server.IsConnected(bareAddress, true));
  EXPECT_EQ(Next(server, 300).id, 0);
  EXPECT_EQ(server.GetConnectionCount(), 0u);
  enet_host_destroy(bare);
}

TEST(NetPeer, ConnectDatagramsThatAreNeverAcknowledgedDoNotHoldTheSlots) {
  // More silent connect attempts than the host has slots (2 and 16 spare): each sends its connect datagram once
  // and never answers the server's verification, as a flood of forged datagrams would.
  Peer server;
  ASSERT_TRUE(server.Startup(2, 0));
  server.SetHandshakeTimeout(200);
  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = server.GetOwnAddress().port;
  std::vector<ENetHost*> silent;
  // 24 attempts exceed the 2 + 16 = 18 slots. Each has a host and port of its own, so the server
  // sees separate peers.
  for (int i = 0; i < 24; ++i) {
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    ENetHost* bare = enet_host_create(&any, 1, 4, 0, 0);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(enet_host_connect(bare, &target, 4, 0), nullptr);
    // The flush sends the connect datagram. The host is never serviced afterwards, so the server's
    // reply stays unread and unanswered.
    enet_host_flush(bare);
    silent.push_back(bare);
  }
  // A real client still gets in once the attempts have expired (it retries for a while).
  Peer client;
  ASSERT_TRUE(client.Startup(0, 0));
  // The client may find every slot taken at first, so it has to keep retrying past the 200 ms
  // after which silent attempts expire.
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetOwnAddress().port, "", 40, 250));
  EXPECT_EQ(Next(client).id, kIDConnectionRequestAccepted);
  // The silent hosts stay open until the client is in, so their sockets exist during the whole
  // attempt.
  for (ENetHost* bare : silent) enet_host_destroy(bare);
}
