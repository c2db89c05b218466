// The master server client against a bare library peer standing in for the master server:
// registering a running server's row, the identifier reply, refusals, host-list queries and
// their malformed rows, and the server's other messages.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/TableClient.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkPing.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace network_test;

namespace {

// Puts a bare library peer in the master server's role beside the managers of the base fixture.
// The tests drive the interface, read what reached `master` through MasterReceives and answer by
// hand with Reply, so they choose the bytes the interface has to parse.
class MasterServerTest : public BarePlayerFixture {
 protected:
  void SetUp() override {
    BarePlayerFixture::SetUp();
    // The port is read back from the started peer instead of being fixed, so the address can only
    // be built, and handed to the interface, after this call.
    ASSERT_TRUE(master.Startup(8, 0));
    masterAddress = Loopback(master.GetOwnAddress().port);
    interface = &GetMasterServerInterface();
    interface->SetMasterServerAddress(masterAddress);
  }
  void TearDown() override {
    master.Shutdown(0);
    SetManagerInSlot(kMasterServerInterfaceSlot, nullptr);
    BarePlayerFixture::TearDown();
  }
  /// Steps the managers and the interface until the master received a message of `id`.
  std::vector<uint8_t> MasterReceives(uint8_t id, netpeer::PeerAddress* from = nullptr) {
    // Stays empty when the wait runs out. A match holds at least its id byte, so callers can take
    // an empty result as "never came".
    std::vector<uint8_t> got;
    StepUntil([&] {
      UpdateInterface();
      // Drains the whole queue even after a match: only the first message of `id` is kept, while
      // later ones and those of other ids are discarded.
      while (netpeer::PeerPacket* packet = master.ReceiveRaw()) {
        if (got.empty() && packet->data[0] == id) {
          got.assign(packet->data, packet->data + packet->length);
          if (from) *from = packet->sender;
        }
        // The bytes and the sender were copied above, because the packet's memory goes back to the
        // peer here.
        master.DeallocatePacket(packet);
      }
      return !got.empty();
    });
    return got;
  }
  /// The interface's frame with this test's own manager in the slot, as in a player.
  void UpdateInterface() {
    // The slot is set before each update because the interface works with whichever manager is
    // current, and stepping several managers can leave another one there.
    Use(self ? self : server);
    interface->Update();
  }
  // A failed assertion in here ends only this helper, not the calling test, which then goes on to
  // its own wait for the answer.
  static void Reply(netpeer::Peer& peer, const netpeer::BitStream& stream, const netpeer::PeerAddress& to) {
    ASSERT_TRUE(peer.Send(stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, to, false));
  }
  // The result points into `update`, so it is good only as long as that object lives and its cells
  // don't change. Null means that no column has that name.
  static const netpeer::TableCell* CellNamed(const netpeer::TableRowUpdate& update, const char* name) {
    for (const netpeer::TableCell& cell : update.cells)
      if (cell.column == name) return &cell;
    return nullptr;
  }

  netpeer::Peer master;
  netpeer::PeerAddress masterAddress;
  MasterServerInterface* interface = nullptr;
  // Null stands for the server role, where UpdateInterface uses `server`. A test in the client
  // role sets it before its first wait.
  NetworkManager* self = nullptr;
};

}  // namespace

TEST_F(MasterServerTest, ANonDedicatedServerRegistersItselfAsOneMorePlayerAndGetsItsIdentifier) {
  const uint16_t port = StartServer(server, 8);
  // Three clients and the server's own player make the 4 connected players expected below; the
  // limit of 8 likewise becomes 9.
  for (int i = 0; i < 3; ++i) AddPlayer(port);
  Use(server);
  interface->RegisterHost("shooter", "room", "c");
  EXPECT_TRUE(interface->IsConnecting());
  netpeer::PeerAddress from;
  // RegisterHost has only begun connecting at this point. The row goes out while MasterReceives
  // keeps updating the interface.
  const std::vector<uint8_t> row = MasterReceives(netpeer::kIDTableUpdateRow, &from);
  ASSERT_FALSE(row.empty());
  netpeer::BitStream stream(row.data(), row.size(), false);
  netpeer::TableRowUpdate update;
  ASSERT_TRUE(netpeer::ReadTableRowUpdate(stream, update));
  EXPECT_EQ(update.table, "shooter");
  EXPECT_EQ(update.updateMode, 1);
  // No identifier has been handed out yet, so the first row carries no row id. The periodic update
  // further down has one.
  EXPECT_FALSE(update.hasRowID);
  EXPECT_EQ(update.protocolVersion[0], 2);
  ASSERT_EQ(update.cells.size(), 8u);
  EXPECT_EQ(CellNamed(update, "Connected players")->number, 4);
  EXPECT_EQ(CellNamed(update, "Player limit")->number, 9);
  EXPECT_EQ(CellNamed(update, "Password protected")->number, 0);
  EXPECT_EQ(CellNamed(update, "Game name")->text, "room");
  EXPECT_EQ(CellNamed(update, "Comment")->text, "c");
  EXPECT_EQ(CellNamed(update, "Port")->number, port);
  // The number of local addresses depends on the machine, so only whole slots are required; an
  // empty cell would pass as well.
  EXPECT_EQ(CellNamed(update, "IP address")->bytes.size() % kLocalAddressSlot, 0u);
  EXPECT_EQ(from.port, port) << "the row comes from the game server's own peer";
  EXPECT_TRUE(interface->IsRegistered());

  // A second registration within 2 seconds is dropped.
  interface->RegisterHost("shooter", "room", "c");
  netpeer::BitStream identifier;
  identifier.WriteUInt8(kMasterServerIdentifierID);
  identifier.WriteUInt32(7);
  Reply(master, identifier, from);
  ASSERT_TRUE(StepUntil([&] { return CountMessages("OnMasterServerEvent", server) == 1; }));
  EXPECT_EQ(Messages().back().value, 3);
  EXPECT_EQ(interface->GetHostIdentifier(), 7);
  bool second = false;
  // An absence can't be waited for, so the queue is watched for 30 short steps, and any further
  // row in that window fails the test.
  for (int i = 0; i < 30; ++i) {
    Step();
    while (netpeer::PeerPacket* packet = master.ReceiveRaw()) {
      second |= packet->data[0] == netpeer::kIDTableUpdateRow;
      master.DeallocatePacket(packet);
    }
    netpeer::SleepMS(2);
  }
  EXPECT_FALSE(second);

  // Past the update interval a changed player count sends the row again, with the identifier.
  AddPlayer(port);
  // The clock is set by hand, so the interval passes without real waiting. The new row must bring
  // back identifier 7 and count four clients plus the server, 5.
  Clock() = 20.0;
  const std::vector<uint8_t> update2 = MasterReceives(netpeer::kIDTableUpdateRow);
  ASSERT_FALSE(update2.empty());
  netpeer::BitStream again(update2.data(), update2.size(), false);
  netpeer::TableRowUpdate periodic;
  ASSERT_TRUE(netpeer::ReadTableRowUpdate(again, periodic));
  EXPECT_TRUE(periodic.hasRowID);
  EXPECT_EQ(periodic.rowID, 7u);
  EXPECT_EQ(CellNamed(periodic, "Connected players")->number, 5);
}

// The refusals are raised inside RegisterHost itself: log line and event are checked without a
// single step in between. The cases run in this order because the first two share one running
// server, which the third then stops.
TEST_F(MasterServerTest, RegistrationsWithoutTypeNameOrRunningServerAreRefusedWithTheirEvent) {
  struct Case {
    const char* type;
    const char* name;
    bool running;
    const char* error;
    int32_t event;
  } cases[] = {{"", "room", true, "Empty game type given during host registration, aborting", 0},
               {"shooter", "", true, "Empty game name given during host registration, aborting", 1},
               {"shooter", "room", false, "It's not possible to register a host until it is running.", 2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.error);
    if (test.running && !server->IsServer()) StartServer(server);
    if (!test.running) server->Disconnect(0, true);
    // Cleared after the server was started or stopped, so that the single event counted below can
    // only come from this registration.
    Messages().clear();
    LogCapture log;
    Use(server);
    interface->RegisterHost(test.type, test.name, "c");
    EXPECT_TRUE(log.Contains(test.error));
    ASSERT_EQ(CountMessages("OnMasterServerEvent", server), 1u);
    EXPECT_EQ(Messages().back().value, test.event);
    EXPECT_FALSE(interface->IsConnecting());
  }
}

TEST_F(MasterServerTest, AHostListQueryKeepsWellFormedRowsAndReportsTheRest) {
  // Has to come before the first MasterReceives, since UpdateInterface would otherwise put the
  // server into the slot.
  self = client;
  Use(client);
  interface->QueryHostList("shooter");
  EXPECT_TRUE(interface->IsQueryPending());
  interface->QueryHostList("shooter");  // still connecting: only the query time moves
  netpeer::PeerAddress from;
  const std::vector<uint8_t> query = MasterReceives(netpeer::kIDTableQuery, &from);
  ASSERT_FALSE(query.empty());
  netpeer::BitStream read(query.data(), query.size(), false);
  netpeer::TableQuery parsed;
  ASSERT_TRUE(netpeer::ReadTableQuery(read, parsed));
  EXPECT_EQ(parsed.table, "shooter");

  std::vector<netpeer::TableCell> columns(13);
  // As makeRow fills them, type 0 cells hold a number, type 1 a text and type 2 raw bytes. The
  // column names are made up, yet the rows are understood, so the interface goes by a column's
  // position.
  const uint8_t types[13] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 1};
  for (size_t i = 0; i < 13; ++i) {
    columns[i].column = "c" + std::to_string(i);
    columns[i].type = types[i];
  }
  auto makeRow = [&](size_t ipBytes, const char* guid) {
    netpeer::TableRow row;
    row.cells = columns;
    for (netpeer::TableCell& cell : row.cells) cell.present = true;
    row.cells[4].number = 1;
    row.cells[5].text = "room";
    row.cells[6].number = 3.9;
    // 3.9 tells truncation from rounding: the host must show 3, not 4.
    row.cells[7].number = 8;
    row.cells[8].number = 1;
    // The zero fill also ends the addresses: the copies below move 8 characters without a
    // terminator, so `ipBytes` must be at least 8.
    row.cells[9].bytes.assign(ipBytes, 0);
    std::memcpy(row.cells[9].bytes.data(), "10.0.0.5", 8);
    // The second address starts at byte 16 and ends at 24, which would overrun the 20-byte and
    // 16-byte cells.
    if (ipBytes >= 32) std::memcpy(row.cells[9].bytes.data() + 16, "10.0.0.6", 8);
    row.cells[10].number = 25000;
    row.cells[11].text = "c";
    row.cells[12].text = guid;
    return row;
  };
  // 48 bytes are three slots of 16, two filled and one blank, giving two addresses. 20 is no
  // multiple of 16, so that row stays in the list without addresses. The third row has a good
  // address but an empty guid, and is dropped, which leaves two hosts.
  std::vector<netpeer::TableRow> rows = {makeRow(48, "42"), makeRow(20, "43"), makeRow(16, "")};
  netpeer::BitStream reply;
  reply.WriteUInt8(netpeer::kIDTableQueryReply);
  netpeer::WriteTable(reply, columns, rows);
  LogCapture log;
  Reply(master, reply, from);
  ASSERT_TRUE(StepUntil([&] {
    UpdateInterface();
    return CountMessages("OnMasterServerEvent", client) == 1;
  }));
  EXPECT_EQ(Messages().back().value, 4);
  const std::vector<HostData>& hosts = interface->GetHostList();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].gameType, "shooter");
  EXPECT_EQ(hosts[0].connectedPlayers, 3) << "numbers are truncated";
  EXPECT_EQ(hosts[0].ip, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
  EXPECT_TRUE(hosts[0].passwordProtected);
  EXPECT_EQ(hosts[0].guid, "42");
  EXPECT_TRUE(hosts[1].ip.empty());
  EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20.000000"));
  EXPECT_TRUE(log.Contains("Received malformed data in the host list from the master server\n"));
}

TEST_F(MasterServerTest, TheMasterServersMessagesRedirectsAndUnknownIds) {
  Use(client);
  LogCapture log;
  // In the "ca" cases a 32-bit length, high byte first, precedes the text: 2 with 6869 gives "hi",
  // 0 logs nothing, and 7fffffff promises far more than the two bytes present.
  struct Case {
    std::vector<uint8_t> bytes;
    netpeer::PeerAddress sender;
    const char* logged;  // null: nothing at all
  } cases[] = {
      {Hex("ca 00000000"), masterAddress, nullptr},
      {Hex("ca 00000002 6869"), masterAddress, "Message from master server: hi"},
      {Hex("ca 7fffffff 6869"), masterAddress, "Received a malformed message from the master server; it was dropped."},
      {Hex("c9 80fffffe 0001 80fffffe 0002"), Loopback(1), "which is not the master server; it was ignored."},
      {Hex("c9 80ff"), masterAddress, "Received a cut redirect from the master server; it was dropped."},
      {Hex("4f"), masterAddress, "Unkown game type"},
      {Hex("63"), masterAddress, "Unknown message from master server (127.0.0.1:"},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.bytes.size());
    // One capture serves all cases, so it is emptied to keep an earlier case's line from
    // satisfying this one.
    log.Clear();
    // Built by hand and passed straight in, which lets a case name any sender. It only borrows the
    // bytes of `test`, so they must outlive the call.
    netpeer::PeerPacket packet;
    packet.sender = test.sender;
    packet.data = test.bytes.data();
    packet.length = uint32_t(test.bytes.size());
    interface->ProcessPackets(packet);
    if (test.logged)
      EXPECT_TRUE(log.Contains(test.logged)) << log.Text();
    else
      EXPECT_TRUE(log.Text().empty()) << log.Text();
  }
  // Neither the redirect from a foreign sender nor the cut one may have moved the address.
  EXPECT_EQ(interface->GetMasterServerAddress(), masterAddress);
  // A redirect from the master server moves the directory: 0x80fffffe inverted is 127.0.0.1.
  std::vector<uint8_t> redirect = Hex("c9 80fffffe 1234 80fffffe 4321");
  netpeer::PeerPacket packet;
  packet.sender = masterAddress;
  packet.data = redirect.data();
  packet.length = uint32_t(redirect.size());
  interface->ProcessPackets(packet);
  // The first address and port of the message go to the master server, the second pair to the
  // facilitator. Only the addresses are inverted; the ports are read as they stand.
  EXPECT_EQ(interface->GetMasterServerAddress(), Loopback(0x1234));
  EXPECT_EQ(client->GetFacilitatorAddress(), Loopback(0x4321));
}
