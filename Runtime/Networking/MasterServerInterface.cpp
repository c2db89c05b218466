/*
 * Lists a running game in the master server's directory and fetches the hosts listed there.
 * Registration travels over the NetworkManager's peer, while queries use m_QueryPeer, which Update
 * polls and stops when idle. Without a connection, RegisterHost and QueryHostList store what they
 * were given, start connecting and set m_Connecting or m_PendingQuery; ProcessPackets clears the
 * flag and repeats the call once the connection is accepted. Later, Update sends the host record
 * again when it has changed. Both paths share m_GameType and m_MasterServerAddress, and a redirect
 * message replaces the address for both.
 */
#include "Runtime/Networking/MasterServerInterface.h"

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkPing.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// RegisterHost drops calls that come sooner than this after the last sent record, without an error
// or event.
constexpr double kMinimumRegistrationInterval = 2.0;
// Counted from the latest QueryHostList call, even one that sent nothing.
constexpr double kQueryPeerIdleTime = 20.0;

// The host record's cells, in order.
enum HostCell { kCellNAT, kCellGameName, kCellPlayers, kCellLimit, kCellPassword, kCellIP, kCellPort, kCellComment };
// The rows must keep the order of HostCell, because Cell looks up name and type by that index.
const struct {
  const char* name;
  uint8_t type;
} kHostColumns[] = {{"NAT", netpeer::kTableNumber},
                    {"Game name", netpeer::kTableText},
                    {"Connected players", netpeer::kTableNumber},
                    {"Player limit", netpeer::kTableNumber},
                    {"Password protected", netpeer::kTableNumber},
                    {"IP address", netpeer::kTableBytes},
                    {"Port", netpeer::kTableNumber},
                    {"Comment", netpeer::kTableText}};

// Gives a cell its column and type only; BuildHostRecord adds the value and marks it present.
netpeer::TableCell Cell(int index) {
  netpeer::TableCell cell;
  cell.column = kHostColumns[index].name;
  cell.type = kHostColumns[index].type;
  return cell;
}

double Now() { return NetworkManager::GetRealtime(); }

void Failed(int32_t code) { SendNetworkMessageToAll(kOnFailedToConnectToMasterServer, code); }
void Event(int32_t code) { SendNetworkMessageToAll(kOnMasterServerEvent, code); }

}  // namespace

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_QueryPeer(std::make_unique<netpeer::Peer>()) {
  // BuildHostRecord compares against all eight cells by index before it writes them, so they must
  // exist from the start.
  for (int i = 0; i < 8; ++i) m_HostRecord.push_back(Cell(i));
}

MasterServerInterface::~MasterServerInterface() = default;

void MasterServerInterface::OnBeforeDestroy() {
  m_QueryClient.Detach();
  m_QueryPeer->Shutdown(0);
  Super::OnBeforeDestroy();
}

bool MasterServerInterface::ResolveAddress() {
  return ResolveDefaultNetworkHost(m_MasterServerAddress,
                                   "Cannot resolve master server address, you must be connected to the internet "
                                   "before using it or set the address to something accessible to you.");
}

void MasterServerInterface::ConnectToMasterServer() {
  netpeer::Peer& peer = GetNetworkManager().GetPeer();
  if (!peer.Connect(m_MasterServerAddress.ToString(false), m_MasterServerAddress.port, "")) {
    ErrorString("Internal error while attempting to connect to master server\n");
    Failed(kNetworkInternalDirectConnectFailed);
  }
  NetworkInfo(nullptr, "Attempting to connect to master server at %s:%d", m_MasterServerAddress.ToString(false).c_str(),
              int(m_MasterServerAddress.port));
  // While this is set, RegisterHost returns at once and Update sends no host updates; the answers
  // handled in ProcessPackets clear it.
  m_Connecting = true;
}

// False means that a connection was only just requested, so the caller must stop and leave the
// rest to the accepted message.
bool MasterServerInterface::EnsureConnected() {
  ResolveAddress();
  NetworkManager& manager = GetNetworkManager();
  if (manager.IsPeerActive() && manager.GetPeer().IsConnected(m_MasterServerAddress)) return true;
  ConnectToMasterServer();
  return false;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment) {
  // The time moves only when a record is sent, so a call that merely started connecting does not
  // block its own repeat. If the connection is accepted and the record sent at 100.5, another call
  // at 101 is dropped and one at 102.5 goes through.
  if (m_Connecting || Now() - m_LastHostUpdateTime < kMinimumRegistrationInterval) return;
  if (gameType.empty()) {
    ErrorString("Empty game type given during host registration, aborting");
    Event(kRegistrationFailedGameType);
    return;
  }
  if (gameName.empty()) {
    ErrorString("Empty game name given during host registration, aborting");
    Event(kRegistrationFailedGameName);
    return;
  }
  NetworkManager* manager = GetNetworkManagerPtr();
  // Port 0 is taken to mean that no host is running.
  if (!manager || manager->GetPort() == 0) {
    ErrorString("It's not possible to register a host until it is running.");
    Event(kRegistrationFailedNoServer);
    return;
  }
  // Stored before the connection test, because the repeat after connecting takes its arguments
  // from these fields.
  m_GameType = gameType;
  m_GameName = gameName;
  m_Comment = comment;
  m_RegistrationClient.Attach(&manager->GetPeer());
  if (!EnsureConnected()) return;
  // The result is ignored on purpose of the call: an explicit registration is sent even when the
  // record is unchanged, unlike a periodic update.
  BuildHostRecord();
  m_LastHostUpdateTime = Now();
  // Names no existing row, even when an identifier from an earlier registration is still held.
  SendRow(false);
  if (GetNetworkDebugLevel() >= 2) {
    const bool nat = m_HostRecord[kCellNAT].number != 0;
    NetworkLog(nullptr,
               "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, "
               "\"%s\"",
               nat ? "" : "non-", m_GameName.c_str(), int(m_HostRecord[kCellPlayers].number),
               int(m_HostRecord[kCellLimit].number),
               m_HostRecord[kCellPassword].number != 0 ? "password protected" : "not password protected",
               m_Comment.c_str());
  }
  m_Registered = true;
}

void MasterServerInterface::SendRow(bool withIdentifier) {
  netpeer::TableRowUpdate update;
  std::memcpy(update.protocolVersion, m_Version, 3);
  update.table = m_GameType;
  update.updateMode = 1;
  // An identifier of -1 means none was received; rowID then holds 0xFFFFFFFF and hasRowID marks it
  // as not to be used.
  update.hasRowID = withIdentifier && m_HostIdentifier != -1;
  update.rowID = uint32_t(m_HostIdentifier);
  update.cells = m_HostRecord;
  // Attached on each send, since UnregisterHost detaches this client on a server and
  // SendHostUpdate does not attach it itself.
  m_RegistrationClient.Attach(&GetNetworkManager().GetPeer());
  m_RegistrationClient.UpdateRow(update, m_MasterServerAddress);
}

// Rebuilds the record from the manager's present state and answers whether it differs from the
// stored one. The stored record is overwritten when it does, so a caller that gets true should
// send it, or the change will look old next time.
bool MasterServerInterface::BuildHostRecord() {
  NetworkManager& manager = GetNetworkManager();
  char slots[kMaxLocalAddresses][kLocalAddressSlot];
  const int32_t count = GetLocalInterfaceAddresses(slots);
  if (count == 0) ErrorString("Could not retrieve internal IP address. Host registration failed.");
  // The slots lie one after another, so the first count of them are copied as one block of
  // fixed-width entries, the layout ReadHostList splits again.
  const std::vector<uint8_t> ips(&slots[0][0], &slots[0][0] + size_t(count) * kLocalAddressSlot);
  // The manager counts connections, which leaves out the player on the host itself. With 3
  // connections and a limit of 7, a playing host reports 4 of 8 and a dedicated server 3 of 7.
  const int32_t self = m_IsDedicatedServer ? 0 : 1;
  // In HostCell order; the zeros fill the places of cells that carry text or bytes.
  const double values[8] = {double(manager.GetUseNAT()),
                            0,
                            double(manager.GetConnectionCount() + self),
                            double(manager.GetMaxConnections() + self),
                            manager.HasIncomingPassword() ? 1.0 : 0.0,
                            0,
                            double(manager.GetPort()),
                            0};
  const std::vector<netpeer::TableCell>& r = m_HostRecord;
  // Empty texts and an empty address list never count as unchanged, which keeps a record that was
  // never filled from matching. It also means that a host without a comment is sent on each
  // update.
  const bool unchanged = r[kCellNAT].present && r[kCellNAT].number == values[kCellNAT] &&
                         !r[kCellGameName].text.empty() && r[kCellGameName].text == m_GameName &&
                         !r[kCellIP].bytes.empty() && r[kCellIP].bytes == ips &&
                         r[kCellPlayers].number == values[kCellPlayers] && r[kCellLimit].number == values[kCellLimit] &&
                         r[kCellPassword].number == values[kCellPassword] && r[kCellPort].number == values[kCellPort] &&
                         !r[kCellComment].text.empty() && r[kCellComment].text == m_Comment;
  if (unchanged) return false;
  for (int i = 0; i < 8; ++i) {
    // Starts from a fresh cell, so no text or bytes of the previous record survive.
    m_HostRecord[size_t(i)] = Cell(i);
    m_HostRecord[size_t(i)].present = true;
    m_HostRecord[size_t(i)].number = values[i];
  }
  m_HostRecord[kCellGameName].text = m_GameName;
  m_HostRecord[kCellIP].bytes = ips;
  m_HostRecord[kCellComment].text = m_Comment;
  return true;
}

void MasterServerInterface::SendHostUpdate() {
  // The order matters: the connection is tested first, because BuildHostRecord overwrites the
  // stored record and a change noted without a connection would not be sent. An unchanged record
  // also leaves the update time alone, so Update checks again on its next call.
  if (!EnsureConnected() || !BuildHostRecord()) return;
  m_LastHostUpdateTime = Now();
  SendRow(true);
  if (m_HostIdentifier != -1)
    NetworkInfo(nullptr, "Sent host update to master server with identifier %d", m_HostIdentifier);
  else
    NetworkInfo(nullptr, "Sent new host update to master server");
  m_Registered = true;
}

void MasterServerInterface::StartQueryPeer() {
  // A peer that is already active is reused, so only the connection is requested again.
  if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(0, 0)) {
    Failed(kNetworkCreateSocketFailed);
    return;
  }
  m_QueryClient.Attach(m_QueryPeer.get());
  if (!m_QueryPeer->Connect(m_MasterServerAddress.ToString(false), m_MasterServerAddress.port, "")) {
    // Scripts are told of the refusal only when the peer has no connection at all; otherwise it is
    // just logged.
    if (m_QueryPeer->GetConnectionCount() < 1) {
      ErrorString("Internal error while attempting to connect to master server.");
      Failed(kNetworkIncorrectParameters);
    } else {
      ErrorString("Internal error while connecting to master server. Too many connected peers.");
    }
  }
}

void MasterServerInterface::QueryHostList(const std::string& gameType) {
  // Set before any early return, so that repeated calls keep the query peer from being stopped as
  // idle.
  m_LastQueryTime = Now();
  if (m_PendingQuery) return;
  if (gameType.empty()) {
    ErrorString("Empty game type given in QueryHostList(), aborting query.");
    return;
  }
  // Kept for the repeat after connecting, and because ReadHostList writes this type into each host
  // it reads.
  m_GameType = gameType;
  ResolveAddress();
  if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress)) {
    netpeer::TableQuery query;
    std::memcpy(query.protocolVersion, m_Version, 3);
    query.table = gameType;
    m_QueryClient.Attach(m_QueryPeer.get());
    // The answer comes later as kIDTableQueryReply, which Update receives and ProcessPackets
    // handles.
    m_QueryClient.QueryTable(query, m_MasterServerAddress);
    return;
  }
  StartQueryPeer();
  // Until the connection is accepted or given up, further queries return early, and the repeat
  // uses the latest stored game type.
  m_PendingQuery = true;
}

// The removal needs the game type and identifier, so it goes out before they are cleared. The
// local state is cleared even without a connection, which stops the periodic updates in any case.
void MasterServerInterface::UnregisterHost() {
  if (NetworkManager* manager = GetNetworkManagerPtr()) {
    if (manager->IsPeerActive() && manager->GetPeer().IsConnected(m_MasterServerAddress)) {
      netpeer::TableRowRemoval removal;
      removal.table = m_GameType;
      removal.rowID = uint32_t(m_HostIdentifier);
      m_RegistrationClient.Attach(&manager->GetPeer());
      m_RegistrationClient.RemoveRow(removal, m_MasterServerAddress);
    }
    if (manager->IsServer()) m_RegistrationClient.Detach();
  }
  m_HostIdentifier = -1;
  m_GameType.clear();
  m_GameName.clear();
  m_Comment.clear();
  m_Registered = false;
}

// Used when a redirect moves the directory; QueryHostList then starts the same peer again towards
// the new address.
void MasterServerInterface::ShutdownQueryPeer() {
  m_QueryPeer->Shutdown(200);
  m_QueryClient.Detach();
}

void MasterServerInterface::Update() {
  if (!m_QueryPeer) return;
  // An update rate below 1 turns periodic updates off. At a rate of 10, a record sent at 100 is
  // looked at again once the time passes 110.
  if (m_UpdateRate >= 1 && m_Registered && Now() - m_LastHostUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
      !m_Connecting)
    SendHostUpdate();
  if (!m_QueryPeer->IsActive()) return;
  // A registered or connecting host keeps the query peer running; otherwise it stops after the
  // idle time and the next query starts it again.
  if (!m_Registered && !m_Connecting && Now() - m_LastQueryTime > kQueryPeerIdleTime) {
    m_QueryPeer->Shutdown(50);
    return;
  }
  // Empties the queue in one call. Each packet goes back to the peer right after handling, so
  // ProcessPackets must copy whatever it wants to keep.
  while (netpeer::PeerPacket* packet = m_QueryPeer->Receive()) {
    ProcessPackets(*packet);
    m_QueryPeer->DeallocatePacket(packet);
  }
}

void MasterServerInterface::ReadHostList(const uint8_t* data, uint32_t length) {
  // A reply replaces the old list rather than adding to it.
  m_HostList.clear();
  netpeer::BitStream stream(data, length, false);
  std::vector<netpeer::TableRow> rows;
  netpeer::ReadTable(stream, rows);
  for (const netpeer::TableRow& row : rows) {
    const auto& c = row.cells;
    // A cell that is missing, not present or of another type reads as empty text or 0, so a short
    // row is never indexed past its end.
    auto text = [&c](size_t i) {
      return i < c.size() && c[i].present && c[i].type == netpeer::kTableText ? c[i].text : std::string();
    };
    auto number = [&c](size_t i) {
      return i < c.size() && c[i].present && c[i].type == netpeer::kTableNumber ? c[i].number : 0.0;
    };
    const bool hasIP = c.size() > 9 && c[9].present && c[9].type == netpeer::kTableBytes && !c[9].bytes.empty();
    // The host columns sit four places further on than in HostCell, so the name is at 5, the
    // addresses at 9 and the port at 10, with the guid at 12. A row lacking one of these four is
    // skipped and the rest are still read.
    if (text(5).empty() || !hasIP || number(10) == 0 || text(12).empty()) {
      ErrorString("Received malformed data in the host list from the master server\n");
      continue;
    }
    HostData host;
    host.useNat = int32_t(number(4));
    host.gameType = m_GameType;
    host.gameName = text(5);
    host.connectedPlayers = int32_t(number(6));
    host.playerLimit = int32_t(number(7));
    host.passwordProtected = number(8) != 0;
    const std::vector<uint8_t>& ip = c[9].bytes;
    // Each step below reads a whole slot, so the length must be a multiple of it. Otherwise the
    // host is still listed, but without addresses.
    if (ip.size() % kLocalAddressSlot != 0) {
      ErrorString(FormatString("Malformed data inside IP information packet. Size was %f", double(ip.size())));
    } else {
      // A slot starting with a zero byte ends the list: two filled slots and a zeroed one give two
      // addresses. strnlen stops at the slot's width, so an address filling its slot needs no
      // terminator.
      for (size_t at = 0; at < ip.size() && ip[at] != 0; at += kLocalAddressSlot)
        host.ip.emplace_back(reinterpret_cast<const char*>(&ip[at]),
                             strnlen(reinterpret_cast<const char*>(&ip[at]), kLocalAddressSlot));
    }
    host.port = int32_t(number(10));
    host.comment = text(11);
    host.guid = text(12);
    m_HostList.push_back(std::move(host));
  }
}

void MasterServerInterface::ProcessPackets(netpeer::PeerPacket& packet) {
  if (packet.length == 0) return;
  const std::string from = packet.sender.ToString();
  NetworkManager* manager = GetNetworkManagerPtr();
  // Separates a host that keeps its registration alive from a client that only asks for lists.
  // When true, manager is also known not to be null.
  const bool server = manager && manager->IsServer();
  switch (packet.data[0]) {
    case netpeer::kIDConnectionRequestAccepted:
      NetworkInfo(nullptr, "Connected to master server at %s", from.c_str());
      if (m_Connecting) {
        // Cleared before the repeat, which RegisterHost would otherwise drop at its first test.
        m_Connecting = false;
        const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
        RegisterHost(type, name, comment);
      }
      if (m_PendingQuery) {
        // Likewise cleared first, since QueryHostList returns early while a query is pending.
        m_PendingQuery = false;
        QueryHostList(m_GameType);
      }
      return;
    case netpeer::kIDConnectionAttemptFailed:
      ErrorString(FormatString("Failed to connect to master server at %s", from.c_str()));
      Failed(netpeer::kIDConnectionAttemptFailed);
      m_Connecting = false;
      m_Registered = false;
      return;
    case netpeer::kIDAlreadyConnected:
      ErrorString(
          "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
          "disconnection.");
      Failed(netpeer::kIDAlreadyConnected);
      m_PendingQuery = false;
      return;
    case netpeer::kIDDisconnectionNotification:
      NetworkInfo(nullptr, "Disconnected from master server");
      SendNetworkMessageToAll(kOnDisconnectedFromMasterServer, netpeer::kIDDisconnectionNotification);
      m_PendingQuery = false;
      return;
    case netpeer::kIDConnectionLost:
      if (server) {
        NetworkInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
        // With both flags clear, SendHostUpdate can start a new connection, which sets
        // m_Connecting again; the accepted message then registers the game anew.
        m_Connecting = false;
        m_Registered = false;
        SendHostUpdate();
      } else {
        ErrorString("Connection with master server lost");
        SendNetworkMessageToAll(kOnDisconnectedFromMasterServer, netpeer::kIDConnectionLost);
        m_PendingQuery = false;
      }
      return;
    case netpeer::kIDConnectionBanned:
      ErrorString("Temporarily banned from the master server");
      Failed(netpeer::kIDConnectionBanned);
      return;
    case netpeer::kIDTableQueryReply:
      NetworkInfo(nullptr, "Incoming host list query response from master server.");
      // ReadHostList expects the table itself, so the message byte is left off here; the cases
      // below pass the whole packet and skip 8 bits instead.
      ReadHostList(packet.data + 1, packet.length - 1);
      Event(kHostListReceived);
      return;
    case netpeer::kIDTableUnknown: ErrorString("Unkown game type"); return;
    case netpeer::kIDTableWrongPassword: ErrorString("Incorrect master server password"); return;
    case kMasterServerIdentifierID: {
      netpeer::BitStream stream(packet.data, packet.length, false);
      uint32_t identifier = 0;
      if (!stream.SkipBits(8) || !stream.ReadUInt32(identifier)) {
        ErrorString("Received a cut identifier message from the master server; it was dropped.");
        return;
      }
      NetworkInfo(nullptr, "Received identifier %u from master server", identifier);
      Event(kRegistrationSucceeded);
      // Later updates and the removal name the directory row by this number.
      m_HostIdentifier = int32_t(identifier);
      return;
    }
    case kMasterServerRedirectID: {
      // Only the current master server may move the directory.
      if (packet.sender != m_MasterServerAddress) {
        ErrorString(
            FormatString("Received a redirect from %s, which is not the master server; it was ignored.", from.c_str()));
        return;
      }
      netpeer::BitStream stream(packet.data, packet.length, false);
      netpeer::PeerAddress master, facilitator;
      // Both addresses are read before anything is changed, so a cut message leaves the present
      // directory in use.
      if (!stream.SkipBits(8) || !netpeer::ReadRelayAddress(stream, master) ||
          !netpeer::ReadRelayAddress(stream, facilitator)) {
        ErrorString("Received a cut redirect from the master server; it was dropped.");
        return;
      }
      // Copied before the member is overwritten, because the manager and the closing of the old
      // connection still need it.
      const netpeer::PeerAddress previous = m_MasterServerAddress;
      if (manager) {
        manager->ChangeFacilitator(facilitator);
        manager->SetOldMasterServerAddress(previous);
      }
      // Must be in place before SendHostUpdate or QueryHostList below, as both connect to whatever
      // this member holds.
      m_MasterServerAddress = master;
      m_Connecting = false;
      m_Registered = false;
      if (server) {
        manager->GetPeer().CloseConnection(previous, true);
        NetworkInfo(nullptr, "Redirecting master server host updates to %s", master.ToString().c_str());
        NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
        SendHostUpdate();
      } else {
        NetworkInfo(nullptr, "Redirecting master server host list queries to %s", master.ToString().c_str());
        NetworkInfo(nullptr, "Changing facilitator location to %s", facilitator.ToString().c_str());
        ShutdownQueryPeer();
        QueryHostList(m_GameType);
      }
      return;
    }
    case kMasterServerMessageID: {
      netpeer::BitStream stream(packet.data, packet.length, false);
      uint32_t length = 0;
      // The claimed length is checked against the cap and the bits really left before the string
      // is allocated. A claim of 100 bytes with 40 left compares 800 with 320 and is dropped; the
      // 64-bit product cannot wrap.
      if (!stream.SkipBits(8) || !stream.ReadUInt32(length) || length > kMaxMasterServerMessage ||
          uint64_t(length) * 8 > stream.GetNumberOfUnreadBits()) {
        ErrorString("Received a malformed message from the master server; it was dropped.");
        return;
      }
      if (length >= 1) {
        std::string text(length, '\0');
        stream.ReadBytes(text.data(), length);
        LogString(FormatString("Message from master server: %s", text.c_str()));
      }
      return;
    }
    default:
      ErrorString(FormatString("Unknown message from master server (%s) %d", from.c_str(), int(packet.data[0])));
      return;
  }
}

// Returns to the state of a fresh session. No removal is sent to the master server from here;
// UnregisterHost does that.
void MasterServerInterface::ResetOnQuit() {
  m_QueryPeer->Shutdown(100);
  m_HostList.clear();
  m_MasterServerAddress = {0, kMasterServerDefaultPort};
  m_GameType.clear();
  m_GameName.clear();
  m_Comment.clear();
  m_Connecting = false;
  m_PendingQuery = false;
  m_Registered = false;
  m_HostIdentifier = -1;
  m_UpdateRate = 10;
  m_IsDedicatedServer = false;
}

MasterServerInterface* GetMasterServerInterfacePtr() { return FindMasterServerInterface(); }

// Null when the slot is empty or holds an object of another type; nothing is created.
MasterServerInterface* FindMasterServerInterface() {
  return dynamic_object_cast<MasterServerInterface>(FindManagerBySlot(kMasterServerInterfaceSlot));
}

// Creates the manager on first use and puts it in its slot, so later lookups find the same object.
// Code that only wants to know whether one exists should use FindMasterServerInterface.
MasterServerInterface& GetMasterServerInterface() {
  if (MasterServerInterface* found = FindMasterServerInterface()) return *found;
  auto* made = static_cast<MasterServerInterface*>(
      CreateObjectFromClassID(kMasterServerInterfaceClassID, 0, kMemBaseObject, kCreateObjectDefault));
  made->ResetToDefaults();
  SetManagerInSlot(kMasterServerInterfaceSlot, made);
  return *made;
}

VELTO_INSTANTIATE_TRANSFER(MasterServerInterface)
VELTO_IMPLEMENT_TRANSFER_SLOTS(MasterServerInterface)
