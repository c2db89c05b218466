// The network manager on 127.0.0.1: connecting, the player handshake, refusals, players leaving,
// the dispatch of odd packets, the send interval, its stored form and the messages scripts get.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

using namespace network_test;

namespace {

// A copy of one packet that stays usable after the peer has taken the packet back. The default id
// 0 doubles as "nothing arrived".
struct Received {
  uint8_t id = 0;
  std::vector<uint8_t> bytes;
  netpeer::PeerAddress sender;
};

// Adds bare library peers to the managers of the base fixture, so a test can see the exact bytes a
// manager sends and send it bytes that a manager would not.
class NetworkManagerTest : public NetworkFixture {
 protected:
  /// The next packet of a bare peer while the managers keep stepping; id 0 when none came.
  Received NextRaw(netpeer::Peer& peer) {
    Received received;
    StepUntil([&] {
      // Takes one packet per poll and leaves the rest queued, so repeated calls see the packets in
      // their order of arrival.
      netpeer::PeerPacket* packet = peer.ReceiveRaw();
      if (!packet) return false;
      received = {packet->data[0], std::vector<uint8_t>(packet->data, packet->data + packet->length), packet->sender};
      peer.DeallocatePacket(packet);
      return true;
    });
    return received;
  }
  /// A bare library peer connected to the manager server on `port`.
  void JoinRaw(netpeer::Peer& peer, uint16_t port) {
    // This connects at library level only. The server lists no player for the peer until it sends
    // a client initialisation (131), which is left to the test.
    ASSERT_TRUE(peer.Startup(0, 0));
    ASSERT_TRUE(peer.Connect("127.0.0.1", port, ""));
    ASSERT_EQ(NextRaw(peer).id, netpeer::kIDConnectionRequestAccepted);
  }
  static void SendBytes(netpeer::Peer& peer, const std::vector<uint8_t>& bytes, const netpeer::PeerAddress& to) {
    // A failure ends only this helper; the calling test then fails at its own wait.
    ASSERT_TRUE(peer.Send(bytes.data(), uint32_t(bytes.size()), netpeer::kHighPriority, netpeer::kReliableOrdered, 0,
                          to, false));
  }
  // The address is stored in network byte order, while the port stays the plain number that
  // StartServer returns.
  static netpeer::PeerAddress Loopback(uint16_t port) { return {htonl(INADDR_LOOPBACK), port}; }
};

}  // namespace

TEST_F(NetworkManagerTest, AClientGetsPlayerOneAndTwoBatchesFromTheServer) {
  const uint16_t port = StartServer(server);
  netpeer::Peer bare;
  JoinRaw(bare, port);
  netpeer::BitStream init;
  WriteClientInit(init);
  ASSERT_TRUE(bare.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, Loopback(port), false));
  Received answer = NextRaw(bare);
  ASSERT_EQ(answer.id, kPlayerIDMessageID);
  // After the id and two more fields come the player id 1, the batch size 0x32 = 50, the batch
  // count 2 and the batch numbers 0 and 1.
  EXPECT_EQ(answer.bytes, Hex("81 00000001 00000000 00000001 00000032 00000002 00000000 00000001"));
  EXPECT_EQ(CountMessages("OnPlayerConnected", server), 1u);

  // The manager's own client, at debug level 1, is player 2 with the next two batches.
  LogCapture log;
  // The line with the player id is logged at the info level, which needs a debug level of at least
  // 1.
  client->SetDebugLevel(1);
  Use(client);
  // 0 only says that the attempt has started. The client counts as connected once the server's
  // player id message has arrived, hence the stepping.
  EXPECT_EQ(client->Connect("127.0.0.1", port, ""), 0);
  ASSERT_TRUE(StepUntil([&] { return client->IsClient(); }));
  EXPECT_TRUE(log.Contains("Set player ID to 2\n"));
  EXPECT_EQ(CountMessages("OnConnectedToServer", client), 1u);
  EXPECT_EQ(client->GetPlayerIndex(), 2);
  // A client lists just the server, as player 0; the bare peer, player 1, does not show up here.
  ASSERT_EQ(client->PlayerList().size(), 1u);
  EXPECT_EQ(client->PlayerList()[0].playerID, 0);
  EXPECT_EQ(client->PlayerList()[0].address.port, port);
  EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{2, 3}));
  // With 50 ids to a batch, 149 / 50 = 2, so id 149 is the last one of batch 2, the first batch
  // this client owns.
  EXPECT_EQ(client->GetViewIDAllocator().OwnerOf({0, 149, NetworkViewID::kAllocatedKind}), 2);
  ASSERT_EQ(server->PlayerList().size(), 2u);
  EXPECT_EQ(server->PlayerList()[1].playerID, 2);
  // Index and id are counted apart: the bare peer holds index 0 with id 1, this client index 1
  // with id 2.
  EXPECT_EQ(server->PlayerList()[1].initIndex, 1);
  EXPECT_EQ(server->GetPlayerGUID(2), client->GetLocalGUID());
  EXPECT_EQ(server->GetIPAddress(2), "127.0.0.1");
  EXPECT_EQ(server->GetPlayerPort(2), client->GetPort());
  // An unknown player yields the text "0" as its GUID but an empty IP address.
  EXPECT_EQ(server->GetPlayerGUID(7), "0");
  EXPECT_EQ(server->GetIPAddress(7), "");
}

// Without a bare peer ahead of it, a manager client gets what the bare peer got above: id 1 and
// batches 0 and 1.
TEST_F(NetworkManagerTest, TheFirstClientOfAServerIsPlayerOne) {
  LogCapture log;
  client->SetDebugLevel(1);
  const uint16_t port = StartServer(server);
  Use(client);
  EXPECT_EQ(client->Connect("127.0.0.1", port, ""), 0);
  ASSERT_TRUE(StepUntil([&] { return client->IsClient(); }));
  EXPECT_TRUE(log.Contains("Set player ID to 1\n"));
  EXPECT_EQ(CountMessages("OnConnectedToServer", client), 1u);
  EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1}));
}

TEST_F(NetworkManagerTest, AWrongPasswordIsRefusedWith23) {
  Use(server);
  // Set before the server starts, so that it already holds for the first connection attempt.
  server->SetIncomingPassword("secret");
  EXPECT_TRUE(server->HasIncomingPassword());
  const uint16_t port = StartServer(server);
  LogCapture log;
  Use(client);
  // Connect still answers 0 with the wrong password, because the refusal comes from the other side
  // and is only seen while stepping.
  ASSERT_EQ(client->Connect("127.0.0.1", port, "guess"), 0);
  ASSERT_TRUE(StepUntil([&] { return CountMessages("OnFailedToConnect", client) > 0; }));
  EXPECT_EQ(Messages().back().value, 23);
  EXPECT_TRUE(
      log.Contains("The remote system is using a password and has refused our connection because we did "
                   "not set the correct password."));
  EXPECT_FALSE(client->IsClient());
  EXPECT_TRUE(server->PlayerList().empty());
}

TEST_F(NetworkManagerTest, PlayersLeaveFlaggedAndTheirIndexIsReused) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  ASSERT_EQ(server->PlayerList().size(), 1u);
  EXPECT_EQ(server->PlayerList()[0].initIndex, 0);
  Use(client);
  client->Disconnect(200, true);
  // The leaving side gets its message within the Disconnect call; the server learns of it only
  // over the following steps.
  EXPECT_EQ(CountMessages("OnDisconnectedFromServer", client), 1u);
  ASSERT_TRUE(StepUntil([&] { return server->PlayerList().empty(); }));
  ASSERT_EQ(CountMessages("OnPlayerDisconnected", server), 1u);
  // The flag was recorded while the message was being delivered. By now the player is already gone
  // from the list.
  EXPECT_TRUE(Messages().back().leavingListedFlagged) << "scripts still see the leaving player, flagged";
  EXPECT_EQ(Messages().back().value, 1);
  NetworkManager* again = MakeManager();
  Join(again, port);
  ASSERT_EQ(server->PlayerList().size(), 1u);
  // Player ids go on counting and are not reused, in contrast to the index.
  EXPECT_EQ(server->PlayerList()[0].playerID, 2);
  EXPECT_EQ(server->PlayerList()[0].initIndex, 0) << "the freed index is taken again";
}

TEST_F(NetworkManagerTest, ServerShutdownReachesTheClient) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  Use(server);
  server->Disconnect(200, true);
  // Nothing is called on the client here: it must notice the shutdown from the network alone and
  // then empty its player list.
  ASSERT_TRUE(StepUntil([&] { return !client->IsClient(); }));
  EXPECT_EQ(CountMessages("OnDisconnectedFromServer", client), 1u);
  EXPECT_TRUE(client->PlayerList().empty());
}

TEST_F(NetworkManagerTest, OddPacketsAreLoggedOrDropped) {
  const uint16_t port = StartServer(server);
  netpeer::Peer bare;
  JoinRaw(bare, port);
  // 1b is 27, the timestamp id. With 8 bytes of time behind it, the real id sits at offset 9, so
  // 10 bytes is the shortest whole packet. 83 is 131, whose accepted form below has 4 bytes after
  // the id, where this one has 2.
  struct Case {
    const char* bytes;
    const char* logged;
  } cases[] = {
      // A timestamped packet shorter than 10 bytes is dispatched as id 27.
      {"1b010203", "Unhandled message 27 from 127.0.0.1:"},
      // A timestamped packet names its real id at offset 9.
      {"1b0000000000000000 05", "Unhandled message 5 from 127.0.0.1:"},
      {"c8", "Unhandled message 200 from 127.0.0.1:"},
      // A cut client initialisation is dropped.
      {"83 0000", "that is cut short; it was dropped."},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so a line logged for an earlier packet can't end the wait.
    LogCapture log;
    SendBytes(bare, Hex(c.bytes), Loopback(port));
    EXPECT_TRUE(StepUntil([&] { return log.Contains(c.logged); })) << c.bytes;
  }
  EXPECT_TRUE(server->PlayerList().empty());
  // A second 131 from a known player is refused: one player, one message.
  LogCapture log;
  // Both are sent before the server steps. The first creates the player, and waiting for the
  // refusal of the second proves that both were handled before the counts are read.
  for (int i = 0; i < 2; ++i) SendBytes(bare, Hex("83 00000001"), Loopback(port));
  ASSERT_TRUE(StepUntil([&] { return log.Contains("Received a second client initialization"); }));
  EXPECT_EQ(server->PlayerList().size(), 1u);
  EXPECT_EQ(CountMessages("OnPlayerConnected", server), 1u);
}

// The client connects to two bare peers in turn without disconnecting. The first link still
// delivers packets, but only the second peer is its server now.
TEST_F(NetworkManagerTest, AClientTakesItsPlayerIDOnlyFromItsServerAndOnlyWhole) {
  netpeer::Peer first, second;
  ASSERT_TRUE(first.Startup(2, 0));
  ASSERT_TRUE(second.Startup(2, 0));
  Use(client);
  // Each bare peer hears the client's 131 once the client was accepted there.
  netpeer::PeerAddress toClient;
  for (netpeer::Peer* peer : {&first, &second}) {
    ASSERT_EQ(client->Connect("127.0.0.1", peer->GetOwnAddress().port, ""), 0);
    Received init;
    // Skips the library's own connection packets. Id 0 ends the loop as well, so a missing message
    // fails the assertion below instead of looping forever.
    do init = NextRaw(*peer);
    while (init.id != 0 && init.id != kClientInitMessageID);
    ASSERT_EQ(init.id, kClientInitMessageID);
    // The second round overwrites the first, and this address then serves for sending from both
    // peers.
    toClient = init.sender;
    EXPECT_EQ(client->GetServerAddress().port, peer->GetOwnAddress().port);
  }
  // The first message is complete and is refused for its sender alone. The second claims 0x1389 =
  // 5001 batches but lists none, and the third ends before the player id.
  struct Case {
    netpeer::Peer* from;
    const char* bytes;
    const char* logged;
  } cases[] = {
      {&first, "81 00000001 00000000 00000001 00000032 00000001 00000000",
       "which is not the server this peer connected to"},
      {&second, "81 00000001 00000000 00000001 00000032 00001389", "more than it holds; it was dropped."},
      {&second, "81 00000001 00000000", "cut short; it was dropped."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    SendBytes(*c.from, Hex(c.bytes), toClient);
    EXPECT_TRUE(StepUntil([&] { return log.Contains(c.logged); })) << c.bytes;
    // A refused message must leave no half-taken identity behind, so the whole one sent after the
    // loop can still be accepted.
    EXPECT_FALSE(client->IsClient()) << c.bytes;
  }
  SendBytes(second, Hex("81 00000001 00000000 00000004 00000032 00000001 00000007"), toClient);
  ASSERT_TRUE(StepUntil([&] { return client->IsClient(); }));
  // Id 4 and batch 7 are taken as the server sent them, though they are not what a first client
  // would normally get.
  EXPECT_EQ(client->GetPlayerIndex(), 4);
  EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{7}));
}

TEST_F(NetworkManagerTest, StateIsSentOnceTheIntervalPassedAndOnlyWithPlayers) {
  const uint16_t port = StartServer(server);
  Clock() = 5.0;
  Step();
  // -1 is the value from before any pass. Time alone does not move it.
  EXPECT_FLOAT_EQ(server->GetLastSendTime(), -1.0f) << "no players, no pass";
  Join(client, port);
  // Join steps the managers while the clock stands at 5.0, so that is the time recorded.
  EXPECT_FLOAT_EQ(server->GetLastSendTime(), 5.0f) << "the first pass with a player happens at once";
  // At the default rate of 15 per second the interval is about 0.0667 s: 0.06 is still too early,
  // and 0.07 is past it.
  Clock() = 5.06;
  Step();
  EXPECT_FLOAT_EQ(server->GetLastSendTime(), 5.0f);
  Clock() = 5.07;
  Step();
  EXPECT_FLOAT_EQ(server->GetLastSendTime(), 5.07f);
}

TEST_F(NetworkManagerTest, DebugLevelsGateTheRoutes) {
  struct Case {
    int32_t level;
    bool error, info, log;
  } cases[] = {{-1, false, false, false}, {0, true, false, false}, {1, true, true, false}, {2, true, true, true}};
  // The logging functions get no manager passed, so the level they obey is that of the manager in
  // the slot.
  Use(server);
  for (const Case& c : cases) {
    // Each level adds one route to those below it, and -1 silences even the errors.
    server->SetDebugLevel(c.level);
    LogCapture log;
    NetworkError(nullptr, "route %s", "error");
    NetworkInfo(nullptr, "route %s", "info");
    NetworkLog(nullptr, "route %s", "log");
    EXPECT_EQ(log.Contains("route error"), c.error) << c.level;
    EXPECT_EQ(log.Contains("route info"), c.info) << c.level;
    EXPECT_EQ(log.Contains("route log"), c.log) << c.level;
  }
}

TEST_F(NetworkManagerTest, StoredFormAndDefaults) {
  Use(server);
  server->SetDebugLevel(2);
  server->SetSendRate(30);
  NetworkAssetGUID guid;
  // Two different words at the ends of the GUID make a lost or reordered word show up in the
  // comparison after reading.
  guid.data[0] = 7;
  guid.data[3] = 9;
  server->m_AssetToPrefab[guid] = PPtr<GameObject>(listener);
  TypeTree tree = TransferTest::BuildTree(*server);
  const char* names[] = {"m_DebugLevel", "m_Sendrate", "m_AssetToPrefab"};
  const char* types[] = {"int", "float", "map"};
  // Walks the fields in stored order from the very first child, so an added, moved or renamed
  // field among the first three fails here.
  TypeTreeIterator field = tree.Root().FirstChild();
  for (int i = 0; i < 3; ++i, field = field.NextSibling()) {
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ(field.GetName(), names[i]);
    EXPECT_STREQ(field.GetTypeName(), types[i]);
  }
  EXPECT_STREQ(tree.Root().FindPath("m_AssetToPrefab.Array.data.first").GetTypeName(), "GUID");
  EXPECT_STREQ(tree.Root().FindPath("m_AssetToPrefab.Array.data.first.data[3]").GetTypeName(), "unsigned int");
  EXPECT_STREQ(tree.Root().FindPath("m_AssetToPrefab.Array.data.second").GetTypeName(), "PPtr<GameObject>");

  std::vector<uint8_t> bytes = TransferTest::WriteNative(*server);
  // The reset makes sure that the values checked next come from the bytes: 2 and 30 differ from
  // the defaults 0 and 15.
  client->ResetToDefaults();
  TransferTest::Read(*client, bytes);
  EXPECT_EQ(client->GetDebugLevel(), 2);
  EXPECT_FLOAT_EQ(client->GetSendRate(), 30.0f);
  ASSERT_EQ(client->m_AssetToPrefab.size(), 1u);
  EXPECT_EQ(client->m_AssetToPrefab.begin()->first, guid);
  // Run on a manager that now holds loaded values, so it also shows that a reset empties the
  // prefab map.
  client->ResetToDefaults();
  EXPECT_EQ(client->GetDebugLevel(), 0);
  EXPECT_FLOAT_EQ(client->GetSendRate(), 15.0f);
  EXPECT_TRUE(client->m_AssetToPrefab.empty());
}
