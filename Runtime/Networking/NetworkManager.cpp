// Sections: stored records; logging and messages; the manager; packets and pings; the frame update
// and dispatch; connections; starting and stopping; the process-wide manager.

#include "Runtime/Networking/NetworkManager.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkPing.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

// --- stored records ------------------------------------------------------------------------------

namespace {

/// How a state update's timestamp prefix is laid out: id 27, then 8 bytes of time.
constexpr uint32_t kTimestampedIDOffset = 9;

// Both hooks are shared by the whole process and may stay null: a quit then goes ahead, and
// GetRealtime falls back to the peer library's clock.
NetworkManager::QuitRequestedQuery s_QuitRequested = nullptr;
NetworkManager::RealtimeClock s_RealtimeClock = nullptr;

void EmitNetworkLog(const Object* context, int32_t mode, const char* format, va_list args) {
  const std::string text = FormatStringV(format, args);
  EmitLogEntry(text.c_str(), 0, "", 0, mode, context ? context->GetInstanceID() : 0, 0, 0);
}

/// Stored form of the prefab map: an "Array" of "pair"s of a GUID and a prefab reference.
struct StoredPrefabPair {
  NetworkAssetGUID first;
  PPtr<GameObject> second;
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};
// A type of its own rather than a plain vector, so that the traits below can give it the type
// string "map" without affecting other vectors of pairs.
struct StoredPrefabMap : std::vector<StoredPrefabPair> {};

}  // namespace

template <>
struct SerializeTraits<StoredPrefabMap> : ContainerSerializeTraitsBase<StoredPrefabMap, StoredPrefabPair> {
  static const char* GetTypeString() { return "map"; }
};

// Compares raw bytes. The order carries no meaning beyond being strict and agreeing with ==, which
// is what a sorted container needs of its key.
bool NetworkAssetGUID::operator<(const NetworkAssetGUID& other) const {
  return std::memcmp(data, other.data, sizeof(data)) < 0;
}
bool NetworkAssetGUID::operator==(const NetworkAssetGUID& other) const {
  return std::memcmp(data, other.data, sizeof(data)) == 0;
}

// --- logging and messages ------------------------------------------------------------------------

int32_t GetNetworkDebugLevel() {
  const NetworkManager* manager = GetNetworkManagerPtr();
  // Without a manager the level is 0, so errors are still logged while NetworkInfo and NetworkLog
  // stay silent.
  return manager ? manager->GetDebugLevel() : 0;
}

void NetworkError(const Object* context, const char* format, ...) {
  // Only a negative level silences these errors. The direct ErrorString calls in this file do not
  // pass through this test.
  if (GetNetworkDebugLevel() < 0) return;
  va_list args;
  va_start(args, format);
  EmitNetworkLog(context, kLogModeError, format, args);
  va_end(args);
}

void NetworkInfo(const Object* context, const char* format, ...) {
  if (GetNetworkDebugLevel() < 1) return;
  va_list args;
  va_start(args, format);
  EmitNetworkLog(context, kLogModeLog, format, args);
  va_end(args);
}

void NetworkLog(const Object* context, const char* format, ...) {
  // Emits with the same log mode as NetworkInfo; only the threshold differs, 2 instead of 1.
  if (GetNetworkDebugLevel() < 2) return;
  va_list args;
  va_start(args, format);
  EmitNetworkLog(context, kLogModeLog, format, args);
  va_end(args);
}

void SendNetworkMessageToAll(const MessageIdentifier& message, int32_t value) {
  MessageData data = MessageData::FromInt(value);
  SendMessageToAllActiveGameObjects(message, data);
}

void SendNetworkMessageToAllNoArgument(const MessageIdentifier& message) {
  MessageData data;
  SendMessageToAllActiveGameObjects(message, data);
}

// --- the manager ---------------------------------------------------------------------------------

NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Peer(std::make_unique<netpeer::Peer>()), m_PingThread(std::make_unique<Thread>()) {
  m_PingThread->SetName("VeltoPing");
  RegisterBuiltInRPCs();
  m_Peer->SetOccasionalPing(true);
  // Disconnect doubles as the initialiser of the session state: player ID -1, no send groups,
  // message queue running.
  Disconnect(0, true);
}

// The thread has to be joined before m_PingThread is freed with the other members.
NetworkManager::~NetworkManager() { StopPingThread(); }

void NetworkManager::OnBeforeDestroy() {
  m_Peer->Shutdown(0);
  StopPingThread();
  // StartQueuedPing takes a record out of the queue before running it, so this loop releases only
  // records that never started.
  for (PingTime* ping : m_PingQueue) ping->Release();
  m_PingQueue.clear();
  m_Views.Clear();
  m_NonSyncViews.Clear();
  m_AllViews.Clear();
  Super::OnBeforeDestroy();
}

void NetworkManager::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The reverse map is not stored; it is derived here from the loaded one. If two GUIDs name the
  // same prefab, the one visited last is kept.
  m_PrefabToAsset.clear();
  for (const auto& [guid, prefab] : m_AssetToPrefab) m_PrefabToAsset[prefab.GetInstanceID()] = guid;
}

void NetworkManager::ResetToDefaults() {
  Super::ResetToDefaults();
  m_DebugLevel = 0;
  // In updates per second: at 15, NetworkUpdate leaves about 0.067 s between two rounds of state
  // updates.
  m_Sendrate = 15.0f;
  m_AssetToPrefab.clear();
}

template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_DebugLevel, "m_DebugLevel");
  transfer.Transfer(m_Sendrate, "m_Sendrate");
  // The map travels as a list of pairs. Writing and remapping need the present entries in it; a
  // safe read starts from them too, so the map survives if the transfer leaves the list untouched.
  // A plain read starts empty.
  StoredPrefabMap stored;
  if constexpr (!TransferFunction::IsReading() || TransferFunction::IsSafeRead())
    for (const auto& [guid, prefab] : m_AssetToPrefab) stored.push_back({guid, prefab});
  transfer.Transfer(stored, "m_AssetToPrefab");
  // A remap changes the prefab references inside the temporary list, so the result has to be
  // copied back just as after a read. With a repeated GUID the last pair wins.
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer()) {
    m_AssetToPrefab.clear();
    for (const StoredPrefabPair& pair : stored) m_AssetToPrefab[pair.first] = pair.second;
  }
}

void NetworkManager::OnQuit() { ResetNetworkingOnQuit(); }
void NetworkManager::OnFrameUpdate() { NetworkUpdate(); }

void NetworkManager::SetQuitRequestedQuery(QuitRequestedQuery query) { s_QuitRequested = query; }
void NetworkManager::SetRealtimeClock(RealtimeClock clock) { s_RealtimeClock = clock; }

double NetworkManager::GetRealtime() {
  if (s_RealtimeClock) return s_RealtimeClock();
  // Set once, on the first call that finds no clock, so the fallback time starts near 0. Small
  // values matter because NetworkUpdate narrows the time to float.
  static const uint64_t s_Start = netpeer::GetTimeMS();
  return double(netpeer::GetTimeMS() - s_Start) / 1000.0;
}

bool NetworkManager::IsPeerActive() const { return m_Peer->IsActive(); }

void NetworkManager::SetIncomingPassword(const std::string& password) { m_Peer->SetIncomingPassword(password); }
std::string NetworkManager::GetIncomingPassword() const { return m_Peer->GetIncomingPassword(); }
bool NetworkManager::HasIncomingPassword() const { return !m_Peer->GetIncomingPassword().empty(); }
netpeer::PeerAddress NetworkManager::GetInternalAddress() const { return m_Peer->GetOwnAddress(); }

void NetworkManager::RegisterRPC(const std::string& name, netpeer::Peer::RPCHandler handler) {
  m_Peer->RegisterRPC(name, std::move(handler));
}

NetworkView* NetworkManager::FindView(const NetworkViewID& viewID) {
  // Searches the synchronised views first, then the others, one by one. A miss is logged whatever
  // the debug level and gives null, which the caller has to handle.
  for (ViewList* list : {&m_Views, &m_NonSyncViews})
    for (ViewNode* node = list->First(); node; node = list->Next(node))
      if (node->GetOwner()->GetViewID().Equals(viewID)) return node->GetOwner();
  ErrorString(
      FormatString("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str()));
  return nullptr;
}

void NetworkManager::ReleasePacket() {
  // A received packet belongs to the peer's library and goes back through the peer. Clearing the
  // pointer afterwards makes a second call harmless.
  if (m_Packet) m_Peer->DeallocatePacket(m_Packet);
  m_Packet = nullptr;
}

// --- packets and pings ---------------------------------------------------------------------------

void NetworkManager::DispatchPacket() {
  uint8_t id = m_Packet->length > 0 ? m_Packet->data[0] : 0;
  // Byte 0 is the timestamp id and bytes 1 to 8 the time, so the real id is byte 9 and the packet
  // needs at least 10 bytes. A shorter one keeps the timestamp id and ends up as unhandled.
  if (id == netpeer::kIDTimestamp && m_Packet->length > kTimestampedIDOffset) id = m_Packet->data[kTimestampedIDOffset];
  ProcessPacket(id);
}

void NetworkManager::ProcessReceivedPacket(netpeer::PeerPacket& packet) {
  // The packet belongs to the caller and is not released here. The earlier pointer is put back
  // because this can run while NetworkUpdate is handling a packet, which it must still release
  // afterwards.
  netpeer::PeerPacket* held = m_Packet;
  m_Packet = &packet;
  DispatchPacket();
  m_Packet = held;
}

PingTime* NetworkManager::CreatePing(const std::string& address) {
  auto* ping = new PingTime(address);
  // This reference is held for the queue; OnBeforeDestroy drops it for a ping that never ran.
  ping->Retain();
  m_PingQueue.push_back(ping);
  return ping;
}

// The record pointer alone would not do: it stays set after the thread has finished, until
// StartQueuedPing or StopPingThread clears it.
bool NetworkManager::IsPingThreadRunning() const { return m_PingThread->IsRunning() && m_RunningPing; }

void NetworkManager::StopPingThread() {
  // Concerns the running ping only. Waiting records stay queued, and a later StartQueuedPing would
  // run them.
  if (!m_PingThread) return;
  if (m_PingThread->GetThreadHandle()) m_PingThread->WaitForExit(true);
  m_RunningPing = nullptr;
}

void NetworkManager::StartQueuedPing() {
  // With nothing queued, a finished thread stays unjoined until another ping is queued or
  // StopPingThread runs.
  if (m_PingQueue.empty()) return;
  // A finished thread is joined before the next record starts.
  if (m_RunningPing) {
    // One ping runs at a time. A busy thread postpones the next record to a later frame, so the
    // frame does not wait for a ping to end.
    if (m_PingThread->IsRunning()) return;
    m_PingThread->WaitForExit(false);
    m_RunningPing = nullptr;
  }
  m_RunningPing = m_PingQueue.front();
  m_PingQueue.pop_front();
  m_PingThread->Run(&PingThreadMain, m_RunningPing);
}

// --- the frame update and dispatch ---------------------------------------------------------------

void NetworkManager::NetworkUpdate() {
  m_Packet = nullptr;
  // While the queue is paused, packets are left in the peer; the timeout, the pings and the state
  // updates below still run.
  if (m_MessageQueueRunning) m_Packet = m_Peer->ReceiveRaw();
  // A target attempt begun at 10.0 s is given up in the first frame at or after 16.0 s. The flag
  // is cleared before scripts are told, so the failure is reported once.
  if (m_NATTargetConnectPending && GetRealtime() - m_NATTargetConnectStart >= 6.0) {
    m_NATTargetConnectPending = false;
    NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
    SendNetworkMessageToAll(kOnFailedToConnect, kNetworkInternalDirectConnectFailed);
  }
  if (m_ConnectionTester) m_ConnectionTestResult = ProcessConnectionTester(*m_ConnectionTester);
  StartQueuedPing();
  MasterServerInterface* master = FindMasterServerInterface();
  while (m_Packet) {
    // The sender's address alone picks the route; the message id is not looked at here.
    if (master && m_Packet->sender == master->GetMasterServerAddress())
      master->ProcessPackets(*m_Packet);
    else
      DispatchPacket();
    ReleasePacket();
    // A handler may have paused the queue. Testing before the next receive leaves the remaining
    // packets in the peer for when it runs again.
    if (!m_MessageQueueRunning) break;
    m_Packet = m_Peer->ReceiveRaw();
  }
  m_Packet = nullptr;

  if (m_Peer->IsActive()) {
    const float now = float(GetRealtime());
    // A rate of 0 makes the interval infinite, so no state goes out on its own. Without players
    // there is nobody to send to, and the send time is left alone.
    if (now > m_LastSendTime + 1.0f / m_Sendrate && !m_Players.empty()) {
      const netpeer::PeerAddress own = m_Peer->GetOwnAddress();
      for (ViewNode* node = m_Views.First(); node;) {
        // Fetched before sending, so that the walk does not depend on this node still being linked
        // afterwards.
        ViewNode* next = m_Views.Next(node);
        NetworkView& view = *node->GetOwner();
        // The group is reduced to 0 to 31 because a shift by 32 or more is undefined; groups 1 and
        // 33 therefore share bit 1.
        if (m_SendGroups & (1u << (uint32_t(view.GetGroup()) & 31u))) {
          // A client sends only the views it owns, and only to the server. A server sends each
          // enabled view to everyone but its owner, which passes one client's state on to the
          // others.
          if (IsClient()) {
            if (view.GetOwnerAddress() == own) view.SendState(m_ServerAddress, false);
          } else if (IsServer()) {
            view.SendStateToAllButOwner();
          }
        }
        node = next;
      }
      // Set to the present time rather than advanced by one interval, so a long frame is followed
      // by one send and not by a burst.
      m_LastSendTime = now;
    }
  }
  netpeer::SleepMS(0);
}

void NetworkManager::ProcessPacket(uint8_t messageID) {
  const netpeer::PeerAddress sender = m_Packet->sender;
  const std::string from = sender.ToString();
  switch (messageID) {
    case netpeer::kIDInternal: return;
    case netpeer::kIDRemoteProcedureCall: {
      // Failure comes back as text; an empty string means the call went through.
      const std::string error = m_Peer->RunRPC(m_Packet->data, m_Packet->length, sender);
      if (!error.empty()) NetworkError(nullptr, "%s", error.c_str());
      return;
    }
    case netpeer::kIDConnectionRequestAccepted: HandleAcceptedConnection(); return;
    case netpeer::kIDConnectionAttemptFailed:
      ErrorString(FormatString("The connection request to %s failed. Are you sure the server can be connected to?",
                               from.c_str()));
      // The library's id doubles as the message argument, which lets scripts tell the reasons for
      // a failed connection apart.
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDConnectionAttemptFailed);
      return;
    case netpeer::kIDAlreadyConnected:
      NetworkError(nullptr,
                   "Failed to connect to %s because this system is already connected. This can occur when the "
                   "network connection is disconnected too quickly for the remote system to receive the disconnect "
                   "notification, for example when using Network.Disconnect(0).",
                   from.c_str());
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDAlreadyConnected);
      return;
    case netpeer::kIDNewIncomingConnection: HandleIncomingConnection(); return;
    case netpeer::kIDNoFreeIncomingConnections:
      ErrorString("The system we attempted to connect to is not accepting new connections.");
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDNoFreeIncomingConnections);
      return;
    case netpeer::kIDDisconnectionNotification:
    case netpeer::kIDConnectionLost: HandleLostConnection(messageID); return;
    case netpeer::kIDPublicKeyMismatch:
      ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDPublicKeyMismatch);
      return;
    case netpeer::kIDConnectionBanned:
      ErrorString("We are banned from the system we attempted to connect to.");
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDConnectionBanned);
      return;
    case netpeer::kIDInvalidPassword:
      // Proxy and game server refuse with the same id, so the sender shows which of the two
      // passwords was wrong.
      if (sender == m_ProxyAddress)
        ErrorString(
            "The proxy server is using a password and has refused our connection because we did not set it "
            "correctly.");
      else
        ErrorString(
            "The remote system is using a password and has refused our connection because we did not set "
            "the correct password.");
      SendNetworkMessageToAll(kOnFailedToConnect, netpeer::kIDInvalidPassword);
      return;
    case netpeer::kIDModifiedPacket: ErrorString("A packet has been tampered with in transit."); return;
    case kStateUpdateMessageID:
    case kInitialStateMessageID:
      // The stream starts at byte 0. The id, and the 9 prefix bytes of a timestamped update, are
      // still in front when ReceiveStateUpdate begins.
      m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
      ReceiveStateUpdate(sender);
      return;
    case kPlayerIDMessageID: SetPlayerID(); return;
    case kClientInitMessageID: OnPlayerConnected(netpeer::PeerAddress::Unassigned()); return;
    case netpeer::kIDPong: HandlePong(); return;
    case netpeer::kIDNatTargetNotConnected:
    case netpeer::kIDNatTargetUnresponsive:
    case netpeer::kIDNatPunchthroughFailed:
    case netpeer::kIDNatPunchthroughSucceeded: HandleNATResult(messageID); return;
    case kRemoveRPCsMessageID: ReceiveRemoveRPCs(); return;
    case kRelayedMessageID: HandleRelayedMessage(); return;
    case kProxyRegistrationMessageID: HandleProxyRegistration(); return;
    default: NetworkError(nullptr, "Unhandled message %d from %s", int(messageID), from.c_str()); return;
  }
}

// --- connections ---------------------------------------------------------------------------------

void NetworkManager::HandleAcceptedConnection() {
  // Facilitator, proxy and game server all report acceptance through the same id, so address and
  // role decide. What falls through to the end is a client's link to its game server or to the
  // relaying proxy.
  const netpeer::PeerAddress sender = m_Packet->sender;
  // With a NAT target set, the facilitator is only a step on the way: it is asked for the
  // punch-through and gets no client init. The outcome arrives later and goes to HandleNATResult.
  if (m_NATTargetGUID.g != 0 && sender == m_FacilitatorAddress && !IsServer()) {
    NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString().c_str());
    NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(),
                m_FacilitatorAddress.ToString().c_str());
    m_Stream.Reset();
    m_Stream.WriteUInt8(netpeer::kIDNatPunchthroughRequest);
    m_Stream.WriteUInt64(m_NATTargetGUID.g);
    m_Peer->Send(m_Stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, m_FacilitatorAddress, false);
    return;
  }
  // A server only needs this link to exist, so there is nothing to send. Returning here keeps it
  // from sending a client init to the facilitator.
  if (sender == m_FacilitatorAddress && IsServer()) {
    NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString().c_str());
    return;
  }
  if (sender == m_ProxyAddress && IsServer()) {
    if (!m_UseProxy) {
      ErrorString("Connected to proxy server but proxy support not enabled.");
      return;
    }
    // m_Stream is shared by several messages and must be emptied before each one, or old content
    // would go out in front.
    m_Stream.Reset();
    m_Stream.WriteUInt8(kProxyRegistrationMessageID);
    m_Stream.WriteUInt32(1);
    if (!m_Peer->Send(m_Stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, m_ProxyAddress, false))
      ErrorString("Failed to send server init to proxy server.");
    else
      NetworkInfo(nullptr, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
    return;
  }
  m_Stream.Reset();
  // The packet goes to the proxy, so the game server's address, stored earlier by Connect, has to
  // travel inside the message.
  if (m_UseProxy) {
    m_Stream.WriteUInt8(kRelayedClientInitMessageID);
    m_Stream.WriteUInt32(1);
    netpeer::WriteRelayAddress(m_Stream, m_ServerAddress);
    // A presence bit stands in front of the password: an empty one costs a single bit, any other
    // is followed by a 64-bit length and its bytes.
    m_Stream.WriteBit(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty()) {
      m_Stream.WriteUInt64(m_ServerPassword.size());
      m_Stream.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
    }
    m_Stream.WriteBit(m_NATTargetGUID.g != 0);
    m_Stream.WriteUInt32(1);
    NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
  } else {
    WriteClientInit(m_Stream);
    // Takes the address that really answered; Connect could only derive one from the host text.
    m_ServerAddress = sender;
  }
  if (!m_Peer->Send(m_Stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0,
                    m_UseProxy ? m_ProxyAddress : sender, false))
    ErrorString("Failed to send client init to server.");
  NetworkInfo(nullptr, "Connected to %s\n", sender.ToString().c_str());
}

void NetworkManager::HandleIncomingConnection() {
  const netpeer::PeerAddress sender = m_Packet->sender;
  // A connection coming in from the tester shows that this machine can be reached from outside,
  // hence the public address result. It returns even when no test is held, so the tester is not
  // treated as a player.
  if (sender == m_ConnectionTesterAddress) {
    if (m_ConnectionTester) {
      m_ConnectionTester->result = kConnectionTestPublicAddress;
      m_ConnectionTestResult = kConnectionTestPublicAddress;
      m_ConnectionTester->testMode = 0;
      m_ConnectionTester->ShutdownPeer();
    }
    return;
  }
  if (IsServer()) {
    // Only logged: the player is set up when its client init message reaches OnPlayerConnected.
    NetworkInfo(nullptr, "New connection established (%s)", sender.ToString().c_str());
    return;
  }
  m_Peer->CloseConnection(sender, true);
  NetworkError(nullptr, "New incoming connection but not a server.");
}

void NetworkManager::HandleLostConnection(uint8_t messageID) {
  const netpeer::PeerAddress sender = m_Packet->sender;
  // Losing a former master server or facilitator does not concern the players. The test for a
  // nonzero IP keeps an address that was never set from matching.
  if (IsServer() && ((m_OldMasterServerAddress.ipv4 != 0 && sender == m_OldMasterServerAddress) ||
                     (m_OldFacilitatorAddress.ipv4 != 0 && sender == m_OldFacilitatorAddress)))
    return;
  if (sender == m_ConnectionTesterAddress) return;
  if (sender == m_FacilitatorAddress && IsServer()) {
    // A server has to stay linked to the facilitator for punch-through requests to reach it, so it
    // reconnects at once instead of treating the loss as a player leaving.
    if (m_Peer->Connect(sender.ToString(false), sender.port, ""))
      LogString("Connection lost to NAT facilitator, reconnecting.\n");
    else
      ErrorString(FormatString("Failed to reconnect to NAT facilitator at %s\n", sender.ToString().c_str()));
    return;
  }
  if (sender == m_ProxyAddress) {
    NetworkLog(nullptr, "Lost connection to proxy server at %s", sender.ToString().c_str());
    // A relayed client reaches its server through the proxy, so for its scripts losing the proxy
    // means losing the server.
    if (IsClient()) SendNetworkMessageToAll(kOnDisconnectedFromServer, messageID);
    return;
  }
  // The service addresses have to be ruled out before this point; otherwise losing one would count
  // as a player leaving on a server, or end the session on a client.
  if (IsServer()) {
    NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s", FindPlayerID(sender),
                sender.ToString().c_str());
    OnPlayerDisconnected(sender);
    return;
  }
  LogString("The server has disconnected from the client. Most likely the server has shut down.");
  ServerConnectionClosed(messageID);
}

void NetworkManager::ServerConnectionClosed(int32_t reason) {
  // Sent first, so that handlers still find the peer type and the player list of the session that
  // is ending.
  SendNetworkMessageToAll(kOnDisconnectedFromServer, reason);
  m_PeerType = kNetworkDisconnected;
  m_Players.clear();
}

// --- starting and stopping -----------------------------------------------------------------------

int32_t NetworkManager::InitializeServer(int32_t connections, uint16_t port) {
  // Both tests are needed: Connect starts the peer without setting m_PeerType, so the peer can be
  // active while the type still says disconnected.
  if (m_Peer->IsActive() || m_PeerType != kNetworkDisconnected) {
    ErrorString("Failed to initialize network interface. The network interface is already running.");
    return kNetworkAlreadyStarted;
  }
  // Without this, -1 would become 4294967295 connections in the cast below.
  if (connections < 0) connections = 0;
  if (!m_Peer->Startup(uint32_t(connections), port)) {
    ErrorString("Failed to initialize network interface. Is the listen port already in use?");
    return kNetworkCreateSocketFailed;
  }
  m_MaxConnections = connections;
  m_PeerType = kNetworkServer;
  m_PlayerID = 0;
  m_HighestPlayerID = 0;
  // Switches on all 32 send groups; Disconnect leaves them off.
  m_SendGroups = ~0u;
  m_Allocator.Reset(50, uint32_t(m_MinimumAllocatableViewIDs), 0, 0);
  // Served through the relay proxy: the proxy's acceptance registers this server with it.
  if (m_UseProxy && (!ResolveDefaultNetworkHost(m_ProxyAddress,
                                                "Cannot resolve proxy address, make sure you are connected to the "
                                                "internet before connecting to a server.") ||
                     !m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword)))
    ErrorString(FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
  // Reached even when the proxy could not be contacted: that failure is logged, the server keeps
  // running and the result is still no error.
  NetworkInfo(nullptr, "Running as server. Player ID is 0.");
  return kNetworkNoError;
}

int32_t NetworkManager::Connect(const std::string& host, uint16_t port, const std::string& password) {
  // Only the proxy is contacted here. Server address and password are stored for the init message
  // that HandleAcceptedConnection sends once the proxy accepts. Success means the request went
  // out, not that a connection exists.
  if (m_UseProxy) {
    if (!ResolveDefaultNetworkHost(m_ProxyAddress,
                                   "Cannot resolve proxy address, make sure you are connected to the "
                                   "internet before connecting to a server.") ||
        (!m_Peer->IsActive() && !m_Peer->Startup(0, 0)) ||
        !m_Peer->Connect(m_ProxyAddress.ToString(false), m_ProxyAddress.port, m_ProxyPassword)) {
      ErrorString(FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
      return kNetworkCreateSocketFailed;
    }
    NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
    netpeer::PeerAddress address;
    if (netpeer::PeerAddress::FromString(host, port, address)) m_ServerAddress = address;
    if (!password.empty()) m_ServerPassword = password;
    NetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return kNetworkNoError;
  }
  // A client accepts no incoming connections and lets the system choose its port, hence the two
  // zeros. A peer that is already active is reused.
  if (!m_Peer->IsActive() && !m_Peer->Startup(0, 0)) {
    ErrorString(
        "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
        "connections.");
    return kNetworkIncorrectParameters;
  }
  if (!m_Peer->Connect(host, port, password)) {
    ErrorString(
        "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
        "connections.");
    return kNetworkIncorrectParameters;
  }
  netpeer::PeerAddress address;
  // Text that does not parse is no failure, as the request is already under way;
  // HandleAcceptedConnection sets the address from the sender that answers.
  if (netpeer::PeerAddress::FromString(host, port, address)) m_ServerAddress = address;
  m_ServerPassword = password;
  NetworkInfo(nullptr, "Running as client. No player ID set yet.");
  return kNetworkNoError;
}

void NetworkManager::Disconnect(uint32_t timeoutMS, bool fullReset) {
  if (MasterServerInterface* master = FindMasterServerInterface()) {
    // Has to come before the peer's shutdown, because the host row is published through that peer.
    master->UnregisterHost();
    master->ShutdownQueryPeer();
  }
  m_Peer->Shutdown(timeoutMS);
  // Tested while m_PeerType still describes the old session, so scripts hear of a disconnect only
  // if there was a server or client to end.
  if (m_PeerType == kNetworkServer || m_PeerType == kNetworkClient)
    SendNetworkMessageToAll(kOnDisconnectedFromServer, netpeer::kIDDisconnectionNotification);
  // Without a full reset, security and the incoming password carry over to the next session.
  if (fullReset) {
    m_Peer->DisableSecurity();
    m_Peer->SetIncomingPassword("");
  }
  m_Players.clear();
  m_PeerType = kNetworkDisconnected;
  // A queue left paused would keep the next session from receiving any packet, even the acceptance
  // of its connection.
  m_MessageQueueRunning = true;
  m_SendGroups = 0;
  m_RPCBuffer.clear();
  m_NATTargetConnectPending = false;
  m_ServerAddress = netpeer::PeerAddress::Unassigned();
  m_ServerPassword.clear();
  m_PlayerID = -1;
  m_HighestPlayerID = 0;
  // Lies before any clock value, so at the default rate the first state update of a new session is
  // due at once.
  m_LastSendTime = -1.0f;
  m_UsedInitIndexes.clear();
  // The views themselves stay registered; only their owners go, as they belong to the session that
  // has ended.
  for (ViewNode* node = m_AllViews.First(); node; node = m_AllViews.Next(node)) node->GetOwner()->ClearOwnership();
}

void NetworkManager::ResetNetworkingOnQuit() {
  // When a query is set and answers no, nothing is reset and the session goes on. Without a query
  // the reset proceeds.
  if (s_QuitRequested && !s_QuitRequested()) return;
  // Unlike the constructor's call, this one gives the peer up to 100 ms to shut down.
  Disconnect(100, true);
  m_MinimumAllocatableViewIDs = 100;
  m_FacilitatorAddress = {0, 50005};
  m_ConnectionTesterAddress = {0, 10737};
  m_NATTargetGUID = netpeer::PeerGUID::Unassigned();
  m_ConnectionTester.reset();
  m_ConnectionTestResult = kConnectionTestUndetermined;
  m_MaxConnections = 0;
  StopPingThread();
  // Back to an unset IP with the default port; InitializeServer and Connect pass it to
  // ResolveDefaultNetworkHost before using it.
  m_ProxyAddress = {0, 10746};
  m_UseProxy = false;
  m_ProxyPassword.clear();
}

// --- the process-wide manager --------------------------------------------------------------------

NetworkManager* GetNetworkManagerPtr() {
  // The checked cast gives null when the slot's object is of another class. Code that can run
  // without a manager, such as GetNetworkDebugLevel, uses this form and tests the result.
  return dynamic_object_cast<NetworkManager>(FindManagerBySlot(kNetworkManagerSlot));
}
// The manager must already exist: the pointer is not tested, and nothing is created here.
NetworkManager& GetNetworkManager() { return *GetNetworkManagerPtr(); }

// Transfer is a template defined in this source file, so it must be instantiated here for other
// translation units to link to it.
VELTO_INSTANTIATE_TRANSFER(NetworkManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(NetworkManager)
