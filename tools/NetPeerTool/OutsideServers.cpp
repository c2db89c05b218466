/*
 * Plays the servers and peers that the engine's networking talks to, as well as the game processes
 * that talk to them. The master server, proxy, tester and facilitator are bare peers: Listen opens
 * the port, then Serve feeds packets to a handler lambda until it reports that the exchange is
 * over. The remaining roles build a small engine world with MakeManagerWorld and poll
 * NetworkUpdate until the awaited state appears. A role returns 0 once its exchange is done, and 1
 * when it cannot start or the time limit passes.
 */
#include "tools/NetPeerTool/OutsideServers.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Platform/NetPeer/TableClient.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"

namespace {

// Bounds a role's whole waiting loop, not the wait for a single packet.
constexpr uint64_t kTimeLimitMS = 20000;
/// The longest relayed-client password the proxy takes.
constexpr uint64_t kMaxProxyPassword = 256;

// Flushed at once, so that a process reading the output through a pipe sees a line, such as the
// port, while this one is still running.
void Line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

bool Listen(netpeer::Peer& peer, uint16_t port) {
  if (!peer.Startup(32, port)) {
    Line("cannot listen on port " + std::to_string(port));
    return false;
  }
  // The port is read back from the peer, since a requested port of 0 only becomes a real number
  // during Startup.
  Line("listening on " + std::to_string(peer.GetOwnAddress().port));
  return true;
}

// Reliable and ordered on channel 0, so successive answers to one peer arrive in the order they
// were sent.
bool Send(netpeer::Peer& peer, const netpeer::BitStream& stream, const netpeer::PeerAddress& to) {
  return peer.Send(stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, to, false);
}

// Quotes tell the text "8" from the number 8 in the log; a cell of another type shows only its
// size.
std::string CellText(const netpeer::TableCell& cell) {
  switch (cell.type) {
    case netpeer::kTableNumber: {
      char text[32];
      std::snprintf(text, sizeof text, "%g", cell.number);
      return text;
    }
    case netpeer::kTableText: return "\"" + cell.text + "\"";
    default: return std::to_string(cell.bytes.size()) + " bytes";
  }
}

/// Runs `handle` on each packet until it answers true or the time limit passes.
template <class Handle>
int Serve(netpeer::Peer& peer, Handle handle) {
  // The `continue` below still runs the sleep, so an idle loop polls about once a millisecond
  // instead of spinning.
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    netpeer::PeerPacket* packet = peer.ReceiveRaw();
    if (!packet) continue;
    // Handlers read data[0] unchecked, so empty packets never reach them. The packet is released
    // right afterwards, so a handler has to copy whatever it wants to keep.
    const bool done = packet->length > 0 && handle(*packet);
    peer.DeallocatePacket(packet);
    if (done) {
      // The last answer reaches its peer before the disconnection notices.
      for (uint64_t drain = netpeer::GetTimeMS() + 300; netpeer::GetTimeMS() < drain; netpeer::SleepMS(1))
        if (netpeer::PeerPacket* late = peer.ReceiveRaw()) peer.DeallocatePacket(late);
      peer.Shutdown(300);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}

}  // namespace

// --- master server -------------------------------------------------------------------------------

int RunMasterServer(uint16_t port, uint32_t firstID) {
  netpeer::Peer peer;
  if (!Listen(peer, port)) return 1;
  // The sender's address is stored with the cells because a removal is honoured only when it comes
  // from the row's owner.
  struct Row {
    netpeer::PeerAddress owner;
    std::vector<netpeer::TableCell> cells;
  };
  // Rows by table name, then by identifier. A table comes into being with its first row update,
  // and the ordered map makes query replies list rows by ascending identifier.
  std::map<std::string, std::map<uint32_t, Row>> tables;
  // One counter serves all tables, so the identifiers it hands out do not restart for a new table.
  uint32_t nextID = firstID;
  return Serve(peer, [&](netpeer::PeerPacket& packet) {
    netpeer::BitStream stream(packet.data, packet.length, false);
    const uint8_t id = packet.data[0];
    if (id == netpeer::kIDTableUpdateRow) {
      netpeer::TableRowUpdate update;
      if (!netpeer::ReadTableRowUpdate(stream, update)) {
        Line("81 malformed row update");
        return false;
      }
      Line("81 row update of \"" + update.table + "\"" +
           (update.hasRowID ? " row " + std::to_string(update.rowID) : ""));
      for (const netpeer::TableCell& cell : update.cells) Line(cell.column + " " + CellText(cell));
      // With a first identifier of 5, two updates without a row identifier get 5 and 6. An update
      // that names its row replaces that row's cells and leaves the counter alone.
      const uint32_t row = update.hasRowID ? update.rowID : nextID++;
      tables[update.table][row] = {packet.sender, update.cells};
      // Only a newly assigned identifier is sent back; a host that named its row already has one.
      if (!update.hasRowID) {
        netpeer::BitStream answer;
        answer.WriteUInt8(kMasterServerIdentifierID);
        answer.WriteUInt32(row);
        Line(std::string(Send(peer, answer, packet.sender) ? "sent" : "failed to send") + " 200 identifier " +
             std::to_string(row));
      }
    } else if (id == netpeer::kIDTableRemoveRow) {
      netpeer::TableRowRemoval removal;
      if (netpeer::ReadTableRowRemoval(stream, removal)) {
        Line("82 row removal of \"" + removal.table + "\" row " + std::to_string(removal.rowID));
        auto table = tables.find(removal.table);
        // count() comes before operator[], which would otherwise insert an empty row for an
        // unknown identifier.
        if (table != tables.end() && table->second.count(removal.rowID) &&
            table->second[removal.rowID].owner == packet.sender)
          table->second.erase(removal.rowID);
        // A readable removal ends the role, whether or not a row was erased.
        return true;
      }
    } else if (id == netpeer::kIDTableQuery) {
      netpeer::TableQuery query;
      if (!netpeer::ReadTableQuery(stream, query)) return false;
      Line("83 query of \"" + query.table + "\"");
      netpeer::BitStream answer;
      auto table = tables.find(query.table);
      if (table == tables.end()) {
        // For an unknown table the message id alone is the reply; no columns or rows follow.
        answer.WriteUInt8(netpeer::kIDTableUnknown);
      } else {
        // Four columns of the directory's own, the host's eight, and the row's identifier text.
        std::vector<netpeer::TableCell> columns(13);
        const char* own[4] = {"__SEC_ADDR", "__SEC_PORT", "__ROW_ID", "__LAST_PING"};
        for (int i = 0; i < 4; ++i) columns[size_t(i)].column = own[i];
        columns[0].type = netpeer::kTableBytes;
        columns[12].column = "Identifier";
        columns[12].type = netpeer::kTableText;
        std::vector<netpeer::TableRow> rows;
        for (const auto& [rowID, row] : table->second) {
          netpeer::TableRow out;
          out.rowID = rowID;
          out.cells.resize(13);
          // Cells past the eighth are left out, as they would run into the identifier column: of
          // ten cells, the first eight land in 4 to 11. Column names and types are taken from the
          // rows, the last row winning where they differ.
          for (size_t i = 0; i < row.cells.size() && i < 8; ++i) {
            columns[4 + i].column = row.cells[i].column;
            columns[4 + i].type = row.cells[i].type;
            out.cells[4 + i] = row.cells[i];
          }
          out.cells[12].present = true;
          out.cells[12].text = std::to_string(rowID);
          rows.push_back(out);
        }
        answer.WriteUInt8(netpeer::kIDTableQueryReply);
        netpeer::WriteTable(answer, columns, rows);
      }
      Line(std::string("sent ") + (table == tables.end() ? "79" : "78") + " to \"" + query.table + "\"");
      Send(peer, answer, packet.sender);
    } else if (id == netpeer::kIDNewIncomingConnection) {
      Line("17 new incoming connection from " + packet.sender.ToString());
    } else if (id == netpeer::kIDDisconnectionNotification || id == netpeer::kIDConnectionLost) {
      // A departure is only logged. The rows of that peer stay, and the role goes on waiting for a
      // removal.
      Line(std::to_string(id) + " left " + packet.sender.ToString());
    } else {
      Line(std::to_string(id) + " unhandled");
    }
    return false;
  });
}

// --- relay proxy ---------------------------------------------------------------------------------

int RunRelayProxy(uint16_t port, uint16_t relayPort) {
  netpeer::Peer peer;
  if (!Listen(peer, port)) return 1;
  // Unset until a 136 arrives. There is one server at a time, and a later registration takes its
  // place.
  netpeer::PeerAddress server;
  std::map<uint64_t, netpeer::PeerAddress> clients;  // by address, the server each one reaches
  // Packs address and port into 48 bits: ipv4 0x7F000001 with port 0x1F90 gives 0x7F0000011F90.
  // The widening has to come before the shift, or the top 16 address bits would be lost.
  auto key = [](const netpeer::PeerAddress& a) { return (uint64_t(a.ipv4) << 16) | a.port; };
  return Serve(peer, [&](netpeer::PeerPacket& packet) {
    netpeer::BitStream stream(packet.data, packet.length, false);
    const uint8_t id = packet.data[0];
    if (id == kProxyRegistrationMessageID) {
      server = packet.sender;
      Line("136 server registration from " + server.ToString());
      netpeer::BitStream answer;
      // The answer reuses the request's id, followed by the word 1 and the relay port given on the
      // command line.
      answer.WriteUInt8(kProxyRegistrationMessageID);
      answer.WriteUInt32(1);
      answer.WriteUInt16(relayPort);
      Send(peer, answer, server);
      return false;
    }
    if (id == kRelayedClientInitMessageID) {
      uint32_t one = 0, version = 0;
      netpeer::PeerAddress target;
      bool hasPassword = false, punch = false;
      uint64_t length = 0;
      stream.SkipBits(8);
      // The reads follow the order of the fields in the message, and the && chain stops at the
      // first one that fails.
      bool ok = stream.ReadUInt32(one) && netpeer::ReadRelayAddress(stream, target) && stream.ReadBit(hasPassword);
      // The password's length is bounded by the bits left and a fixed maximum; its text is kept
      // out of the log.
      if (ok && hasPassword)
        ok = stream.ReadUInt64(length) && length <= kMaxProxyPassword && length * 8 <= stream.GetNumberOfUnreadBits() &&
             stream.SkipBits(uint32_t(length * 8));
      ok = ok && stream.ReadBit(punch) && stream.ReadUInt32(version);
      if (!ok) {
        Line("132 malformed relayed client initialization from " + packet.sender.ToString());
        return false;
      }
      Line("132 relayed client initialization from " + packet.sender.ToString() + " to " + target.ToString() +
           (hasPassword ? " with a password of " + std::to_string(length) + " bytes" : " without password"));
      // Recorded before anything is relayed, because the server's replies are forwarded only to
      // clients found in this map.
      clients[key(packet.sender)] = target;
      // The inner 131 message is built afresh: it carries the word 1 and this build's protocol
      // version, not the version the client sent. The client's address in front tells the server
      // whom to answer.
      netpeer::BitStream relayed;
      relayed.WriteUInt8(kRelayedMessageID);
      netpeer::WriteRelayAddress(relayed, packet.sender);
      relayed.WriteUInt8(kClientInitMessageID);
      relayed.WriteUInt32(1);  // the proxy's version
      relayed.WriteUInt32(uint32_t(kNetworkProtocolVersion));
      Send(peer, relayed, server);
      return false;
    }
    // Only the registered server may address clients this way. The same id from another sender
    // falls through to the branches below.
    if (id == netpeer::kIDRelayHeader && packet.sender == server) {
      netpeer::PeerAddress client;
      stream.SkipBits(8);
      if (!netpeer::ReadRelayAddress(stream, client) || !clients.count(key(client))) return false;
      Line("134 to " + client.ToString() + " message " + std::to_string(packet.data[netpeer::kRelayHeaderBytes]));
      // The relay header is cut off, so the client receives the inner message as if the server had
      // sent it directly.
      peer.Send(packet.data + netpeer::kRelayHeaderBytes, packet.length - netpeer::kRelayHeaderBytes,
                netpeer::kHighPriority, netpeer::kReliableOrdered, 0, client, false);
      return false;
    }
    // Anything else from a known client is wrapped whole, its id byte included. That covers the
    // disconnection notice, through which the server learns that the player left. A lost
    // connection is not relayed, only logged below.
    if (clients.count(key(packet.sender)) && id != netpeer::kIDConnectionLost) {
      Line("relaying message " + std::to_string(id) + " of " + packet.sender.ToString());
      netpeer::BitStream relayed;
      relayed.WriteUInt8(kRelayedMessageID);
      netpeer::WriteRelayAddress(relayed, packet.sender);
      relayed.WriteBytes(packet.data, packet.length);
      Send(peer, relayed, server);
      // The client's own goodbye ends the role, but only after it has been handed on to the
      // server.
      return id == netpeer::kIDDisconnectionNotification;
    }
    Line(std::to_string(id) + " from " + packet.sender.ToString());
    return false;
  });
}

// --- connection tester ---------------------------------------------------------------------------

int RunConnectionTester(uint16_t port, uint8_t natType) {
  netpeer::Peer peer;
  if (!Listen(peer, port)) return 1;
  // Kept because the answer to a failed attempt must go to the peer that asked, over its existing
  // connection, while the failure packet belongs to the attempt.
  netpeer::PeerAddress asking;
  bool connectingBack = false;
  return Serve(peer, [&](netpeer::PeerPacket& packet) {
    const uint8_t id = packet.data[0];
    netpeer::BitStream stream(packet.data, packet.length, false);
    if (id == netpeer::kIDNatTypeDetectionRequest) {
      Line("67 NAT type request from " + packet.sender.ToString());
      // The reply is the result id and the type chosen on the command line; nothing is measured
      // here.
      const uint8_t answer[2] = {netpeer::kIDNatTypeDetectionResult, natType};
      peer.Send(answer, 2, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet.sender, false);
      return true;
    }
    if (id == kConnectionTestRequestID) {
      uint32_t testPort = 0;
      stream.SkipBits(8);
      // Checked while still 32 bits wide, since the later cast to 16 bits would turn 65537 into
      // port 1.
      if (!stream.ReadUInt32(testPort) || testPort == 0 || testPort > 65535) {
        Line("253 malformed request from " + packet.sender.ToString());
        return false;
      }
      Line("253 test of port " + std::to_string(testPort) + " from " + packet.sender.ToString());
      asking = packet.sender;
      // Dials the asker's host at the port named in the request. The handler returns at once, and
      // the outcome arrives as a later packet, which the two branches below accept only while this
      // flag is set.
      connectingBack = peer.Connect(packet.sender.ToString(false), uint16_t(testPort), "", 2, 250);
      return false;
    }
    // Success sends no answer: the connection that just opened is the result. Only a failure is
    // reported with a message.
    if (connectingBack && id == netpeer::kIDConnectionRequestAccepted) {
      Line("14 reached " + packet.sender.ToString());
      return true;
    }
    if (connectingBack && id == netpeer::kIDConnectionAttemptFailed) {
      Line("15 could not reach the peer; answering 254");
      const uint8_t answer = kConnectionTestAnswerID;
      peer.Send(&answer, 1, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, asking, false);
      return true;
    }
    Line(std::to_string(id) + " from " + packet.sender.ToString());
    return false;
  });
}

// --- facilitator ---------------------------------------------------------------------------------

int RunFacilitator(uint16_t port) {
  netpeer::Peer peer;
  if (!Listen(peer, port)) return 1;
  // Filled on connection and erased on departure, so a request can only be matched with a peer
  // that is connected at that moment.
  std::map<uint64_t, netpeer::PeerAddress> connected;  // by GUID
  return Serve(peer, [&](netpeer::PeerPacket& packet) {
    const uint8_t id = packet.data[0];
    if (id == netpeer::kIDNewIncomingConnection) {
      connected[packet.guid.g] = packet.sender;
      Line("17 " + packet.guid.ToString() + " at " + packet.sender.ToString());
      return false;
    }
    if (id == netpeer::kIDDisconnectionNotification || id == netpeer::kIDConnectionLost) {
      connected.erase(packet.guid.g);
      return false;
    }
    if (id != netpeer::kIDNatPunchthroughRequest) {
      Line(std::to_string(id) + " from " + packet.sender.ToString());
      return false;
    }
    netpeer::BitStream stream(packet.data, packet.length, false);
    uint64_t guid = 0;
    // Steps over the id byte to reach the GUID.
    stream.SkipBits(8);
    if (!stream.ReadUInt64(guid)) return false;
    Line("68 punch-through request to " + std::to_string(guid) + " from " + packet.sender.ToString());
    const auto target = connected.find(guid);
    if (target == connected.end()) {
      netpeer::BitStream answer;
      answer.WriteUInt8(netpeer::kIDNatTargetNotConnected);
      // The GUID is echoed to show which target the refusal concerns.
      answer.WriteUInt64(guid);
      Send(peer, answer, packet.sender);
      Line("sent 69: target not connected");
      // A refusal completes the exchange just as a successful introduction does, so the role
      // returns 0 either way.
      return true;
    }
    // Both ends learn the other's address: the asking one (byte 1 set) connects to it.
    for (bool asking : {true, false}) {
      netpeer::BitStream answer;
      answer.WriteUInt8(netpeer::kIDNatPunchthroughSucceeded);
      answer.WriteUInt8(asking ? 1 : 0);
      // The addresses cross over: if A asks for B, A is sent 1 with B's address and B is sent 0
      // with A's.
      netpeer::WriteRelayAddress(answer, asking ? target->second : packet.sender);
      Send(peer, answer, asking ? packet.sender : target->second);
    }
    Line("sent 74 to both ends");
    return true;
  });
}

// --- a registering game server -------------------------------------------------------------------

namespace {

// The last networking message the scripts were told, for a role that waits for one.
int32_t g_LastMessageID = -1;

void PrintMessage(Object*, int32_t messageID, MessageData& data) {
  g_LastMessageID = messageID;
  // A message without a parameter has type 0 and is printed with 0 instead of reading its value.
  Line(std::string(MessageRegistry::GetMessageName(messageID)) + " " +
       std::to_string(data.type ? data.data.intValue : 0));
}

/// The engine's object model with a network manager in its slot and one game object that logs
/// the networking's messages to scripts.
NetworkManager* MakeManagerWorld() {
  // The runtime comes up first, then the networking classes, then the object model, the same order
  // as ViewWorld in NetPeerTool.cpp.
  InitializeRuntime();
  RegisterNetworkingClasses();
  InitializeObjectModel();
  for (const MessageIdentifier* message :
       {&kOnMasterServerEvent, &kOnFailedToConnect, &kOnFailedToConnectToMasterServer, &kOnServerInitialized,
        &kOnPlayerConnected, &kOnPlayerDisconnected, &kOnConnectedToServer})
    RegisterMessageCallback(kTransformClassID, *message, &PrintMessage, message->parameterType);
  InitializeObjectModelGraphics();
  // The callbacks above are registered for the Transform class, so the listener needs a Transform
  // for PrintMessage to be reached. The nullptr ends the list of component names.
  GameObject* listener = MakeGameObjectWithComponents("Listener", "Transform", nullptr);
  listener->Activate();
  auto* manager = static_cast<NetworkManager*>(
      CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  manager->ResetToDefaults();
  SetManagerInSlot(kNetworkManagerSlot, manager);
  return manager;
}

}  // namespace

// Runs a server and its players in one process, so a single loop has to advance all of them.
// Registration waits until the connection count equals `players`; with 0 players that already
// holds in the first pass.
int RunRegisteringHost(uint16_t masterPort, int32_t players, int32_t limit) {
  NetworkManager* manager = MakeManagerWorld();
  MasterServerInterface& master = GetMasterServerInterface();
  master.SetMasterServerAddress({0, masterPort});  // resolved from the default host, 127.0.0.1
  if (manager->InitializeServer(limit, 0) != 0) return 1;
  // The server was started on port 0, so the players need the port it actually received.
  const auto port = uint16_t(manager->GetPort());
  // The players are plain peers that do no more than connect and send the 131 message. Held by
  // pointer, a peer stays in place while the vector grows.
  std::vector<std::unique_ptr<netpeer::Peer>> bare;
  for (int32_t i = 0; i < players; ++i) {
    bare.push_back(std::make_unique<netpeer::Peer>());
    bare.back()->Startup(0, 0);
    bare.back()->Connect("127.0.0.1", port, "");
  }
  bool registered = false;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    for (auto& peer : bare)
      while (netpeer::PeerPacket* packet = peer->ReceiveRaw()) {
        // A player introduces itself only after its connection is accepted, as the accepting
        // packet supplies the address to send to.
        if (packet->data[0] == netpeer::kIDConnectionRequestAccepted) {
          netpeer::BitStream init;
          WriteClientInit(init);
          peer->Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
        }
        peer->DeallocatePacket(packet);
      }
    manager->NetworkUpdate();
    master.Update();
    // The flag keeps this to a single registration, although the count goes on matching in later
    // passes.
    if (!registered && manager->GetConnectionCount() == players) {
      Line("players " + std::to_string(players) + " connected");
      master.RegisterHost("shooter", "room", "c");
      registered = true;
    }
    // -1 stands for no identifier yet. The loop keeps calling master.Update() until the master
    // server's answer has replaced it.
    if (master.GetHostIdentifier() != -1) {
      Line("identifier " + std::to_string(master.GetHostIdentifier()));
      manager->Disconnect(200, true);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}

// Needs a running server first, then the tester's address, and only then the test, which would
// otherwise start without knowing whom to ask.
int RunConnectionTest(uint16_t testerPort, int32_t mode) {
  NetworkManager* manager = MakeManagerWorld();
  if (manager->InitializeServer(4, 0) != 0) return 1;
  manager->SetConnectionTesterAddress({0, testerPort});  // resolved from the default host, 127.0.0.1
  manager->TestConnection(mode);
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    manager->NetworkUpdate();
    // -1 means the test is still undecided; any other value is printed as the result and ends the
    // role with status 0, whatever it says about the connection.
    if (manager->GetLastConnectionTestResult() != -1) {
      Line("result " + std::to_string(manager->GetLastConnectionTestResult()));
      manager->Disconnect(200, true);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}

// Success here means that an outcome was reported, so a failed route also returns 0. PrintMessage
// has logged which of the two it was.
int RunPunchThrough(uint16_t facilitatorPort, uint64_t guid) {
  NetworkManager* manager = MakeManagerWorld();
  manager->SetFacilitatorAddress({0, facilitatorPort});
  if (manager->ConnectThroughFacilitator({guid}, "") != 0) return 1;
  // Until the scripts are told the route's outcome (a failure or a connection), however long a
  // loaded machine takes, within the time limit.
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    manager->NetworkUpdate();
    if (g_LastMessageID == kOnFailedToConnect.messageID || g_LastMessageID == kOnConnectedToServer.messageID) {
      manager->Disconnect(200, true);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}

// The proxy settings must be in place before InitializeServer, so that the server starts with
// them.
int RunProxiedServer(uint16_t proxyPort) {
  NetworkManager* manager = MakeManagerWorld();
  manager->SetUseProxy(true);
  manager->SetProxyAddress({0, proxyPort});  // resolved from the default host, 127.0.0.1
  if (manager->InitializeServer(4, 0) != 0) return 1;
  Line("listening on " + std::to_string(manager->GetPort()));
  bool joined = false;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    manager->NetworkUpdate();
    // Remembers that a player was once present. Without it, the empty list at the start would look
    // like a player who had left.
    if (!manager->PlayerList().empty()) joined = true;
    if (joined && manager->PlayerList().empty()) {
      manager->Disconnect(200, true);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}

// Goes through the proxy to a server named by its own port. Becoming a client is the sign that the
// join has completed; the role then prints its player number and the server's address, and leaves.
int RunProxiedClient(uint16_t proxyPort, uint16_t serverPort) {
  NetworkManager* manager = MakeManagerWorld();
  manager->SetUseProxy(true);
  manager->SetProxyAddress({0, proxyPort});
  if (manager->Connect("127.0.0.1", serverPort, "") != 0) return 1;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    manager->NetworkUpdate();
    if (manager->IsClient()) {
      Line("player " + std::to_string(manager->GetPlayerIndex()) + " through " +
           manager->GetServerAddress().ToString());
      // Leaving tells the proxy, which tells the server.
      manager->Disconnect(300, true);
      return 0;
    }
  }
  Line("timed out");
  return 1;
}
