// The player list of the network manager: the initialisation handshake (131 and 129), players
// leaving, initialisation indexes shared with the views, the reception of state updates, and the
// queries behind the managed NetworkPlayer.
//
// 131 is answered by 129 with the new player's view-id batches; initialisation indexes are reused
// lowest first. State updates are checked: the view found, its group enabled, on a client from the
// server and not for its own view, on a server only from the view's owner. A client takes 129 only
// from the server it connected to; a server refuses a second 131 from a known player.
#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/MessageRegistry.h"

void NetworkManager::OnPlayerConnected(const netpeer::PeerAddress& relayedAddress) {
  const bool relayed = relayedAddress != netpeer::PeerAddress::Unassigned();
  const netpeer::PeerAddress sender = m_Packet->sender;
  if (!IsServer()) {
    NetworkError(nullptr, "Received a client initialization from %s but this peer is not a server; it was ignored.",
                 sender.ToString().c_str());
    return;
  }
  if (FindPlayerEntry(relayed ? relayedAddress : sender)) {
    NetworkError(nullptr, "Received a second client initialization from the connected player at %s; it was ignored.",
                 sender.ToString().c_str());
    return;
  }
  int32_t version = 0;
  uint32_t relayedVersion = 0;
  if (relayed && !m_Stream.ReadUInt32(relayedVersion)) {
    NetworkError(nullptr, "Received a relayed client initialization from %s that is cut short; it was dropped.",
                 relayedAddress.ToString().c_str());
    return;
  }
  version = int32_t(relayedVersion);
  if (!relayed) {
    m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
    if (!ReadClientInit(m_Stream, version)) {
      NetworkError(nullptr, "Received a client initialization from %s that is cut short; it was dropped.",
                   sender.ToString().c_str());
      return;
    }
  }
  const int32_t playerID = ++m_HighestPlayerID;
  NetworkLog(nullptr, "Network protocol version %d connected", version);
  m_Stream.Reset();
  NetworkPlayerEntry entry;
  entry.playerID = playerID;
  entry.initIndex = AllocateInitIndex();
  entry.guid = m_Packet->guid.ToString();
  if (relayed) {
    entry.address = relayedAddress;
    entry.relayed = true;
    NetworkInfo(nullptr, "Registering new proxied client %s", relayedAddress.ToString().c_str());
  } else {
    entry.address = sender;
  }
  m_Players.push_back(entry);
  const int32_t count = WritePlayerID(m_Stream, m_PlayerID, playerID, m_Allocator, m_MinimumAllocatableViewIDs);
  NetworkLog(nullptr, "Allocated %d batches of size %d for player %d", count, int(m_Allocator.GetBatchSize()),
             playerID);
  if (SendToPlayer(m_Stream, entry.address, relayed))
    NetworkInfo(nullptr, "Sent initalization to player %d", playerID);
  else
    ErrorString("Failed to send initialization message to new client");
  SendBufferedRPCs(entry);
  SendNetworkMessageToAll(kOnPlayerConnected, playerID);
}

void NetworkManager::SetPlayerID() {
  const netpeer::PeerAddress sender = m_Packet->sender;
  // A relayed client hears its server through the proxy, which becomes its server address.
  const bool relayed = m_UseProxy && sender == m_ProxyAddress;
  if (IsServer() || (sender != m_ServerAddress && !relayed)) {
    NetworkError(nullptr,
                 "Received a player ID from %s, which is not the server this peer connected to; it was ignored.",
                 sender.ToString().c_str());
    return;
  }
  m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
  PlayerIDMessage message;
  std::string error;
  if (!ReadPlayerID(m_Stream, message, error)) {
    NetworkError(nullptr, "%s", error.c_str());
    return;
  }
  m_ServerAddress = sender;
  m_PlayerID = message.clientPlayer;
  m_Allocator.Reset(message.batchSize, uint32_t(m_MinimumAllocatableViewIDs), message.serverPlayer, m_PlayerID);
  for (uint32_t batch : message.batches) m_Allocator.AddOwnBatch(batch);
  m_Players.clear();
  NetworkPlayerEntry server;
  server.playerID = message.serverPlayer;
  server.initIndex = 0;
  server.address = sender;
  m_Players.push_back(server);
  m_PeerType = kNetworkClient;
  m_SendGroups = ~0u;
  SendNetworkMessageToAllNoArgument(kOnConnectedToServer);
  NetworkInfo(nullptr, "Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::OnPlayerDisconnected(const netpeer::PeerAddress& address) {
  const int32_t playerID = FindPlayerID(address);
  if (playerID == -1) {
    ErrorString("A client which was not in the connected player list disconnected. ???");
    return;
  }
  FindPlayerEntry(address)->disconnected = true;
  SendNetworkMessageToAll(kOnPlayerDisconnected, playerID);
  // The scripts may have changed the list; find the entry again.
  auto it = std::find_if(m_Players.begin(), m_Players.end(),
                         [&](const NetworkPlayerEntry& entry) { return entry.address == address; });
  if (it == m_Players.end()) return;
  if (it->initIndex >= 0 && size_t(it->initIndex) < m_UsedInitIndexes.size())
    m_UsedInitIndexes[size_t(it->initIndex)] = false;
  m_Players.erase(it);
}

int32_t NetworkManager::AllocateInitIndex() {
  for (size_t i = 0; i < m_UsedInitIndexes.size(); ++i) {
    if (m_UsedInitIndexes[i]) continue;
    m_UsedInitIndexes[i] = true;
    for (ViewNode* node = m_AllViews.First(); node; node = m_AllViews.Next(node)) {
      node->GetOwner()->SetInitialStateSent(int32_t(i), false);
      node->GetOwner()->SetScope(int32_t(i), true);
    }
    return int32_t(i);
  }
  const auto index = int32_t(m_UsedInitIndexes.size());
  m_UsedInitIndexes.push_back(true);
  for (ViewNode* node = m_AllViews.First(); node; node = m_AllViews.Next(node)) node->GetOwner()->SetScope(index, true);
  return index;
}

void NetworkManager::ReceiveStateUpdate(const netpeer::PeerAddress& sender) {
  NetworkMessageInfo info;
  m_Stream.Rewind();
  uint8_t id = 0;
  m_Stream.ReadUInt8(id);
  if (id == netpeer::kIDTimestamp) {
    uint64_t time = 0;
    if (m_Stream.ReadUInt64(time)) info.timestamp = double(time) / 1000.0;
    m_Stream.ReadUInt8(id);
  }
  NetworkViewID::Read(m_Stream, info.viewID);
  info.sender = FindPlayerID(sender);
  NetworkView* view = FindView(info.viewID);
  if (!view) {
    NetworkError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist",
                 info.viewID.ToString().c_str());
    return;
  }
  if (!MayReceiveFromGroup(sender, view->GetGroup())) {
    NetworkInfo(view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                info.viewID.ToString().c_str(), view->GetGroup());
    return;
  }
  if (IsClient()) {
    if (view->GetOwnerAddress().ipv4 != 0) {
      NetworkError(nullptr, "State update for an object this players owns has been received. Packet was ignored.");
      return;
    }
    if (sender != m_ServerAddress) {
      NetworkError(nullptr,
                   "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                   sender.ToString().c_str());
      return;
    }
  } else if (IsServer() && m_Allocator.OwnerOf(info.viewID) != info.sender) {
    NetworkError(view,
                 "State update for view ID %s was received from player %d, who does not own it. Packet was ignored.",
                 info.viewID.ToString().c_str(), info.sender);
    return;
  }
  view->ReceiveState(m_Stream, info, id);
}

int32_t NetworkManager::FindPlayerID(const netpeer::PeerAddress& address) const {
  for (const NetworkPlayerEntry& entry : m_Players)
    if (entry.address == address) return entry.playerID;
  return -1;
}

NetworkPlayerEntry* NetworkManager::FindPlayerEntry(const netpeer::PeerAddress& address) {
  for (NetworkPlayerEntry& entry : m_Players)
    if (entry.address == address) return &entry;
  return nullptr;
}

netpeer::PeerAddress NetworkManager::GetPlayerAddress(int32_t playerID) const {
  for (const NetworkPlayerEntry& entry : m_Players)
    if (entry.playerID == playerID) return entry.address;
  return netpeer::PeerAddress::Unassigned();
}

bool NetworkManager::MayReceiveFromGroup(const netpeer::PeerAddress& address, int32_t group) {
  const NetworkPlayerEntry* entry = FindPlayerEntry(address);
  return entry && (entry->receiveGroups & (1u << (uint32_t(group) & 31u)));
}

bool NetworkManager::IsGroupEnabledForPlayer(const netpeer::PeerAddress& address, int32_t group) {
  const NetworkPlayerEntry* entry = FindPlayerEntry(address);
  if (!entry) {
    NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected",
                address.ToString().c_str());
    return false;
  }
  return entry->sendGroups & (1u << (uint32_t(group) & 31u));
}

namespace {
bool SwitchGroup(std::vector<NetworkPlayerEntry>& players, int32_t playerID, int32_t group, bool enabled,
                 uint32_t NetworkPlayerEntry::*mask) {
  for (NetworkPlayerEntry& entry : players) {
    if (entry.playerID != playerID) continue;
    const uint32_t bit = 1u << (uint32_t(group) & 31u);
    entry.*mask = enabled ? (entry.*mask | bit) : (entry.*mask & ~bit);
    return true;
  }
  return false;
}
}  // namespace

bool NetworkManager::SetReceivingEnabled(int32_t playerID, int32_t group, bool enabled) {
  return SwitchGroup(m_Players, playerID, group, enabled, &NetworkPlayerEntry::receiveGroups);
}
bool NetworkManager::SetSendingEnabled(int32_t playerID, int32_t group, bool enabled) {
  return SwitchGroup(m_Players, playerID, group, enabled, &NetworkPlayerEntry::sendGroups);
}

std::string NetworkManager::GetIPAddress(int32_t playerID) const {
  if (playerID == kProxiedServerPlayer && IsServer() && m_UseProxy) return m_ProxyAddress.ToString(false);
  for (const NetworkPlayerEntry& entry : m_Players)
    if (entry.playerID == playerID)
      return entry.address == netpeer::PeerAddress::Unassigned() ? std::string() : entry.address.ToString(false);
  return {};
}

int32_t NetworkManager::GetPlayerPort(int32_t playerID) const {
  if (playerID == kProxiedServerPlayer && IsServer() && m_UseProxy) return m_RelayPort;
  for (const NetworkPlayerEntry& entry : m_Players)
    if (entry.playerID == playerID) return entry.address.port;
  return 0;
}

std::string NetworkManager::GetPlayerGUID(int32_t playerID) const {
  if (playerID == kProxiedServerPlayer)
    return IsServer() && m_UseProxy ? m_Peer->GetGUID(m_ProxyAddress).ToString() : "0";
  for (const NetworkPlayerEntry& entry : m_Players)
    if (entry.playerID == playerID) return entry.guid;
  return "0";
}

std::string NetworkManager::GetLocalGUID() const { return m_Peer->GetOwnGUID().ToString(); }
// Without NAT discovery the external address is the bound one.
std::string NetworkManager::GetExternalIP() const { return m_Peer->GetOwnAddress().ToString(false); }
int32_t NetworkManager::GetExternalPort() const { return m_Peer->GetOwnAddress().port; }
int32_t NetworkManager::GetPort() const { return m_Peer->IsActive() ? m_Peer->GetOwnAddress().port : 0; }
