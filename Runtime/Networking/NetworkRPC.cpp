// Remote procedure calls of the network manager: sending to the players, the server's relay
// and buffer for late joiners, removal of buffered calls (message 130), and the four built-in
// calls: instantiation, destruction and the view-id batches.
//
// Sends go to the players by send groups; the server relays by mode (modes 1, 2, 5, 6 forward, 4 to
// 7 buffer) and replays its buffer to players as they join; buffered calls are removed by player,
// view and group mask (130); targeted relays. A server admits 256 relayed calls and instantiations
// a second per player and keeps 1024 buffered calls per player. Instantiation takes a prefab of
// m_AssetToPrefab with its view ids given depth first (at most 1024 ids, bounded by the bits left);
// Instantiate and Destroy are native senders; destruction is taken on a server only from the view's
// owner; view-id batches are asked and answered and scene view ids repaired;
// ViewIDAllocator::AllocateViewID hands out this peer's own ids.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"

namespace {

constexpr const char* kInstantiateRPC = "__RPCNetworkInstantiate";
constexpr const char* kReceiveBatchRPC = "__RPCReceiveViewIDBatch";
constexpr const char* kRequestBatchRPC = "__RPCRequestViewIDBatch";
constexpr const char* kDestroyRPC = "__RPCNetworkDestroy";
constexpr uint8_t kWholePrefab = 255;

uint32_t GroupBit(int32_t group) { return 1u << (uint32_t(group) & 31u); }

netpeer::BitStream CallParameters(const netpeer::RPCCallRecord& call) {
  return netpeer::BitStream(call.data, (call.bitCount + 7) / 8, false);
}

}  // namespace

void NetworkManager::RegisterBuiltInRPCs() {
  RegisterRPC(kInstantiateRPC, [this](const netpeer::RPCCallRecord& call) { ReceiveInstantiate(call); });
  RegisterRPC(kReceiveBatchRPC, [this](const netpeer::RPCCallRecord& call) { ReceiveViewIDBatch(call); });
  RegisterRPC(kRequestBatchRPC, [this](const netpeer::RPCCallRecord& call) { SendViewIDBatch(call); });
  RegisterRPC(kDestroyRPC, [this](const netpeer::RPCCallRecord& call) { ReceiveDestroy(call); });
  for (const std::string& name : GetRegisteredScriptRPCNames()) RegisterScriptRPC(name);
}

void NetworkManager::RegisterScriptRPC(const std::string& name) {
  RegisterRPC(name, [this](const netpeer::RPCCallRecord& call) { ReceiveRPC(call); });
}

bool NetworkManager::SendToPlayer(const netpeer::BitStream& stream, const netpeer::PeerAddress& address, bool relayed) {
  if (!relayed) return m_Peer->Send(stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, address, false);
  netpeer::BitStream framed;
  framed.WriteUInt8(netpeer::kIDRelayHeader);
  netpeer::WriteRelayAddress(framed, address);
  framed.WriteBytes(stream.GetData(), stream.GetNumberOfBytesUsed());
  return m_Peer->Send(framed, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, m_ProxyAddress, false);
}

bool NetworkManager::SendRPCToPlayer(const NetworkPlayerEntry& player, const std::string& name,
                                     const netpeer::BitStream& parameters, netpeer::PacketPriority priority,
                                     const uint64_t* timestamp) {
  if (player.relayed)
    return m_Peer->RelayedRPC(name, parameters, priority, netpeer::kReliableOrdered, 0, m_ProxyAddress, player.address,
                              timestamp);
  return m_Peer->RPC(name, parameters, priority, netpeer::kReliableOrdered, 0, player.address, false, timestamp);
}

bool NetworkManager::AdmitRelayedCall(const netpeer::PeerAddress& sender, const char* name) {
  if (!IsServer()) return true;
  NetworkPlayerEntry* entry = FindPlayerEntry(sender);
  if (!entry) return true;
  const double now = GetRealtime();
  if (entry->relayWindowStart < 0.0 || now - entry->relayWindowStart >= 1.0) {
    entry->relayWindowStart = now;
    entry->relayCount = 0;
  }
  if (++entry->relayCount <= m_RelayedCallLimit) return true;
  if (entry->relayCount == m_RelayedCallLimit + 1)
    NetworkError(nullptr, "Dropped RPC '%s' and further calls from player %d: more than %d calls in one second", name,
                 entry->playerID, m_RelayedCallLimit);
  return false;
}

// --- send, buffer and relay ----------------------------------------------------------------------

void NetworkManager::SendRPC(const std::string& name, const netpeer::BitStream& parameters,
                             netpeer::PacketPriority priority, const netpeer::PeerAddress& excluded,
                             const uint64_t* timestamp, int32_t group) {
  // Copied: a script told of a player leaving may change the list while calls go out.
  const std::vector<NetworkPlayerEntry> players = m_Players;
  for (const NetworkPlayerEntry& player : players) {
    if (player.address == excluded || !IsGroupEnabledForPlayer(player.address, group) || player.disconnected) continue;
    if (SendRPCToPlayer(player, name, parameters, priority, timestamp)) continue;
    if (player.relayed)
      NetworkError(nullptr, "Couldn't send RPC function '%s' through proxy\n", name.c_str());
    else
      NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name.c_str());
  }
}

void NetworkManager::BufferRPC(const std::string& name, int32_t senderPlayer, const NetworkViewID& viewID,
                               int32_t group, const netpeer::BitStream& parameters) {
  const auto held = std::count_if(m_RPCBuffer.begin(), m_RPCBuffer.end(),
                                  [&](const BufferedRPC& record) { return record.sender == senderPlayer; });
  if (senderPlayer != m_PlayerID && held >= kMaxBufferedCallsPerPlayer) {
    NetworkError(nullptr, "RPC '%s' was not buffered: player %d already has %d buffered calls", name.c_str(),
                 senderPlayer, kMaxBufferedCallsPerPlayer);
    return;
  }
  BufferedRPC record;
  record.name = name;
  record.viewID = viewID;
  record.sender = senderPlayer;
  record.group = group;
  record.parameters.assign(parameters.GetData(), parameters.GetData() + parameters.GetNumberOfBytesUsed());
  m_RPCBuffer.push_back(std::move(record));
  NetworkInfo(nullptr, "Added RPC '%s' to buffer.", name.c_str());
}

void NetworkManager::RelayRPC(const std::string& name, int32_t mode, const NetworkViewID& viewID, int32_t group,
                              uint64_t timestamp, const netpeer::PeerAddress& sender,
                              const netpeer::BitStream& parameters) {
  NetworkLog(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str());
  if (!IsServer()) return;
  if ((((mode - 1) >> 1) & 1) == 0) SendRPC(name, parameters, netpeer::kHighPriority, sender, &timestamp, group);
  if (mode & kRPCModeBuffered) BufferRPC(name, FindPlayerID(sender), viewID, group, parameters);
}

void NetworkManager::RelayTargetedRPC(const std::string& name, const netpeer::BitStream& parameters,
                                      int32_t targetPlayer) {
  const auto it = std::find_if(m_Players.begin(), m_Players.end(),
                               [&](const NetworkPlayerEntry& entry) { return entry.playerID == targetPlayer; });
  if (it == m_Players.end()) {
    NetworkError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(),
                 targetPlayer);
    return;
  }
  const uint64_t now = netpeer::GetTimeMS();
  if (it->relayed)
    NetworkLog(nullptr, "Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
               it->address.ToString().c_str());
  if (!SendRPCToPlayer(*it, name, parameters, netpeer::kHighPriority, &now))
    NetworkError(nullptr, "Couldn't relay RPC call '%s'", name.c_str());
}

void NetworkManager::SendBufferedRPCs(const NetworkPlayerEntry& player) {
  const uint64_t now = netpeer::GetTimeMS();
  for (const BufferedRPC& record : m_RPCBuffer) {
    netpeer::BitStream parameters(record.parameters.data(), record.parameters.size(), false);
    if (SendRPCToPlayer(player, record.name, parameters, netpeer::kHighPriority, &now)) continue;
    ErrorString(player.relayed ? "Couldn't send buffered RPCs to proxied client"
                               : "Couldn't send buffered RPCs to client");
  }
}

void NetworkManager::RemoveBufferedRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask) {
  if (IsClient()) {
    m_Stream.Reset();
    m_Stream.WriteUInt8(kRemoveRPCsMessageID);
    m_Stream.WriteUInt32(uint32_t(playerID));
    viewID.Write(m_Stream);
    m_Stream.WriteUInt32(groupMask);
    if (m_Peer->Send(m_Stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, m_ServerAddress, false))
      NetworkInfo(nullptr, "Sent remove RPCs player command to server");
    else
      NetworkError(nullptr, "Failed to send remove RPCs command to network");
    return;
  }
  const bool anyView = viewID == NetworkViewID::Unassigned();
  int32_t removed = 0;
  for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();) {
    if ((groupMask & GroupBit(it->group)) && (anyView || it->viewID == viewID) &&
        (playerID == -1 || it->sender == playerID)) {
      NetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                  it->viewID.ToString().c_str(), it->sender, it->group);
      it = m_RPCBuffer.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  NetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRemoveRPCs() {
  m_Stream = netpeer::BitStream(m_Packet->data, m_Packet->length, true);
  uint32_t player = 0, mask = 0;
  NetworkViewID viewID;
  if (!m_Stream.SkipBits(8) || !m_Stream.ReadUInt32(player) || !NetworkViewID::Read(m_Stream, viewID) ||
      !m_Stream.ReadUInt32(mask)) {
    NetworkError(nullptr, "Received a remove RPCs command from %s that is cut short; it was dropped.",
                 m_Packet->sender.ToString().c_str());
    return;
  }
  if (!IsServer()) return;
  RemoveBufferedRPCs(int32_t(player), viewID, mask);
}

// --- instantiation -------------------------------------------------------------------------------

void NetworkManager::ReceiveInstantiate(const netpeer::RPCCallRecord& call) {
  netpeer::BitStream stream = CallParameters(call);
  uint32_t group = 0;
  stream.ReadUInt32(group);
  const NetworkPlayerEntry* entry = FindPlayerEntry(call.sender);
  if (!entry || !(entry->receiveGroups & GroupBit(int32_t(group)))) {
    NetworkInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
    return;
  }
  if (!AdmitRelayedCall(call.sender, call.name)) return;
  stream.Rewind();
  InstantiatePrefab(stream, call.sender, call.remoteTime);
  stream.Rewind();
  RelayRPC(call.name, 6, NetworkViewID::Unassigned(), int32_t(group), call.remoteTime, call.sender, stream);
}

Object* NetworkManager::InstantiatePrefab(netpeer::BitStream& parameters, const netpeer::PeerAddress& sender,
                                          uint64_t timestamp) {
  NetworkBitStream reader(parameters, true);
  int32_t group = 0;
  NetworkAssetGUID guid;
  char component = 0;
  Vector3f position;
  Quaternionf rotation;
  int32_t count = 0;
  reader.SerializeInt(&group);
  for (uint32_t& part : guid.data) {
    int32_t value = 0;
    reader.SerializeInt(&value);
    part = uint32_t(value);
  }
  reader.SerializeChar(&component);
  reader.SerializeVector3(&position, 0.0f);
  reader.SerializeQuaternion(&rotation, 0.0f);
  reader.SerializeInt(&count);
  // Each id takes at least 16 bits: a count beyond what is left, or beyond the limit, is refused.
  if (!reader.GetOk() || count < 0 || count > kMaxInstantiateViewIDs ||
      uint64_t(count) * 16 > parameters.GetNumberOfUnreadBits()) {
    NetworkError(nullptr, "Network.Instantiate received a malformed instantiation from %s; it was dropped.",
                 sender.ToString().c_str());
    return nullptr;
  }
  std::vector<NetworkViewID> ids(static_cast<size_t>(count));
  for (NetworkViewID& id : ids) reader.SerializeViewID(&id);
  if (!reader.GetOk()) {
    NetworkError(nullptr, "Network.Instantiate received a malformed instantiation from %s; it was dropped.",
                 sender.ToString().c_str());
    return nullptr;
  }
  const auto found = m_AssetToPrefab.find(guid);
  if (found == m_AssetToPrefab.end()) {
    NetworkError(
        nullptr,
        "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
    return nullptr;
  }
  GameObject* prefab = found->second.Dereference();
  if (!prefab) {
    NetworkError(nullptr, "Network.Instantiate sent component but found asset is not a prefab.");
    return nullptr;
  }
  Object* source = prefab;
  if (uint8_t(component) != kWholePrefab) {
    if (uint8_t(component) >= prefab->GetComponentCount()) {
      NetworkError(nullptr, "Network.Instantiate component index is out of bounds.");
      return nullptr;
    }
    source = &prefab->GetComponentAtIndex(uint8_t(component));
  }
  CloneRemapTable table;
  Object* clone = CloneObjectAt(*source, position, rotation, table);
  if (!clone) return nullptr;
  GameObject* cloneObject = CastToGameObject(clone);
  if (!cloneObject) {
    if (Component* cloned = CastToComponent(clone)) cloneObject = cloned->GetGameObjectPtr();
  }
  Transform* transform = cloneObject ? cloneObject->GetTransform() : nullptr;
  if (transform) {
    const NetworkViewID* cursor = ids.data();
    int32_t remaining = count;
    AssignViewIDs(*transform, cursor, remaining, true);
    if (remaining != 0)
      NetworkError(nullptr, "Network.Instantiate received non-matching number of view id's as contained in prefab");
  }
  FinishClonedObjects(table);
  if (transform) SendOnNetworkInstantiate(*transform, timestamp, sender);
  return clone;
}

void NetworkManager::AssignViewIDs(Transform& transform, const NetworkViewID*& cursor, int32_t& remaining,
                                   bool assign) {
  GameObject& object = transform.GetGameObject();
  for (int32_t i = 0; i < object.GetComponentCount(); ++i) {
    Component& component = object.GetComponentAtIndex(i);
    if (!component.IsDerivedFromClassID(kNetworkViewClassID)) continue;
    if (!assign) {
      ++remaining;
      continue;
    }
    if (remaining <= 0) {
      remaining = -1;
      return;
    }
    static_cast<NetworkView&>(component).SetViewID(*cursor++);
    --remaining;
  }
  for (int32_t i = 0; i < transform.GetChildCount(); ++i) {
    AssignViewIDs(*transform.GetChild(i), cursor, remaining, assign);
    if (assign && remaining < 0) return;
  }
}

void NetworkManager::SendOnNetworkInstantiate(Transform& transform, uint64_t timestamp,
                                              const netpeer::PeerAddress& sender) {
  GameObject& object = transform.GetGameObject();
  for (int32_t i = 0; i < object.GetComponentCount(); ++i) {
    Component& component = object.GetComponentAtIndex(i);
    if (!component.IsDerivedFromClassID(kGameBehaviourClassID)) continue;
    auto& script = static_cast<GameBehaviour&>(component);
    if (!script.GetInstance()) {
      NetworkError(&object, "Network instantiated object, %s, has a missing script component attached",
                   object.GetName());
      continue;
    }
    ScriptingMethodPtr method = script.GetCachedMethod(kScriptOnNetworkInstantiate);
    if (!method) continue;
    netpeer::BitStream empty;
    InvokeRPCMethod(script, method, empty, sender, NetworkViewID::Unassigned(), timestamp, nullptr);
  }
  for (int32_t i = 0; i < transform.GetChildCount(); ++i)
    SendOnNetworkInstantiate(*transform.GetChild(i), timestamp, sender);
}

Object* NetworkManager::Instantiate(GameObject& prefab, const Vector3f& position, const Quaternionf& rotation,
                                    int32_t group) {
  const auto found = m_PrefabToAsset.find(prefab.GetInstanceID());
  if (found == m_PrefabToAsset.end()) {
    NetworkError(&prefab, "Network.Instantiate failed because the prefab is not in the network manager's prefab list");
    return nullptr;
  }
  Transform* root = prefab.GetTransform();
  int32_t count = 0;
  const NetworkViewID* none = nullptr;
  if (root) AssignViewIDs(*root, none, count, false);
  std::vector<NetworkViewID> ids;
  for (int32_t i = 0; i < count; ++i) {
    const NetworkViewID id = m_Allocator.AllocateViewID();
    if (id == NetworkViewID::Unassigned()) {
      NetworkError(&prefab, "Network.Instantiate failed because no more view ids are available");
      return nullptr;
    }
    ids.push_back(id);
  }
  netpeer::BitStream parameters;
  {
    NetworkBitStream writer(parameters, false);
    int32_t value = group;
    writer.SerializeInt(&value);
    for (uint32_t part : found->second.data) {
      value = int32_t(part);
      writer.SerializeInt(&value);
    }
    char component = char(kWholePrefab);
    writer.SerializeChar(&component);
    Vector3f p = position;
    Quaternionf q = rotation;
    writer.SerializeVector3(&p, 0.0f);
    writer.SerializeQuaternion(&q, 0.0f);
    value = count;
    writer.SerializeInt(&value);
    for (NetworkViewID& id : ids) writer.SerializeViewID(&id);
  }
  const uint64_t now = netpeer::GetTimeMS();
  parameters.Rewind();
  Object* clone = InstantiatePrefab(parameters, m_Peer->GetOwnAddress(), now);
  parameters.Rewind();
  if (IsServer()) {
    SendRPC(kInstantiateRPC, parameters, netpeer::kHighPriority, netpeer::PeerAddress::Unassigned(), &now, group);
    BufferRPC(kInstantiateRPC, m_PlayerID, NetworkViewID::Unassigned(), group, parameters);
  } else if (IsClient() && !m_Peer->RPC(kInstantiateRPC, parameters, netpeer::kHighPriority, netpeer::kReliableOrdered,
                                        0, m_ServerAddress, false, &now)) {
    NetworkError(nullptr, "Couldn't send RPC function '%s'\n", kInstantiateRPC);
  }
  return clone;
}

// --- view-id batches -----------------------------------------------------------------------------

void NetworkManager::SendViewIDBatch(const netpeer::RPCCallRecord& call) {
  if (!IsServer()) return;
  const int32_t player = FindPlayerID(call.sender);
  if (player == -1) {
    NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
    return;
  }
  const uint32_t batch = m_Allocator.AssignBatch(player);
  netpeer::BitStream stream;
  stream.WriteUInt32(batch);
  if (m_Peer->RPC(kReceiveBatchRPC, stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, call.sender, false,
                  nullptr))
    NetworkLog(nullptr, "Sent batch %d of size %d to %d\n", int(batch), int(m_Allocator.GetBatchSize()), player);
  else
    NetworkError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const netpeer::RPCCallRecord& call) {
  netpeer::BitStream stream(call.data, (call.bitCount + 7) / 8, true);
  uint32_t batch = 0;
  if (!stream.ReadUInt32(batch) || call.sender != m_ServerAddress) {
    NetworkError(nullptr, "Failed receiving RPC batch index");
    return;
  }
  m_Allocator.AddOwnBatch(batch);
  m_Allocator.SetPendingRequests(m_Allocator.GetPendingRequests() - 1);
}

// --- destruction ---------------------------------------------------------------------------------

void NetworkManager::ReceiveDestroy(const netpeer::RPCCallRecord& call) {
  netpeer::BitStream stream = CallParameters(call);
  NetworkViewID viewID;
  NetworkViewID::Read(stream, viewID);
  NetworkLog(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
  // A server takes a destroy only from the player that owns the view; a client only from the
  // server.
  if (IsServer() && m_Allocator.OwnerOf(viewID) != FindPlayerID(call.sender)) {
    NetworkError(nullptr, "Network.Destroy of view ID '%s' from player %d, who does not own it, was ignored.",
                 viewID.ToString().c_str(), FindPlayerID(call.sender));
    return;
  }
  if (IsClient() && call.sender != m_ServerAddress) {
    NetworkError(nullptr, "Network.Destroy of view ID '%s' from %s, which is not the server, was ignored.",
                 viewID.ToString().c_str(), call.sender.ToString().c_str());
    return;
  }
  int32_t group = 0;
  if (NetworkView* view = FindView(viewID)) {
    group = view->GetGroup();
    DestroyFromScripting(view->GetGameObject().GetInstanceID(), 0.0f);
  } else {
    NetworkError(nullptr, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                 viewID.ToString().c_str());
  }
  stream.Rewind();
  if (IsServer()) SendRPC(kDestroyRPC, stream, netpeer::kHighPriority, call.sender, nullptr, group);
}

void NetworkManager::Destroy(const NetworkViewID& viewID) {
  netpeer::BitStream stream;
  if (!viewID.Write(stream)) return;
  int32_t group = 0;
  if (NetworkView* view = FindView(viewID)) {
    group = view->GetGroup();
    DestroyFromScripting(view->GetGameObject().GetInstanceID(), 0.0f);
  }
  if (IsServer())
    SendRPC(kDestroyRPC, stream, netpeer::kHighPriority, netpeer::PeerAddress::Unassigned(), nullptr, group);
  else if (IsClient() && !m_Peer->RPC(kDestroyRPC, stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0,
                                      m_ServerAddress, false, nullptr))
    NetworkError(nullptr, "Couldn't send RPC function '%s'\n", kDestroyRPC);
}

// --- scene view ids ------------------------------------------------------------------------------

NetworkViewID NetworkManager::FixSceneViewID(NetworkView& view, const NetworkViewID& viewID) {
  bool unique = viewID.IsSceneID() && viewID.id != 0;
  for (ViewList* list : {&m_Views, &m_NonSyncViews})
    for (ViewNode* node = list->First(); node && unique; node = list->Next(node))
      if (node->GetOwner() != &view && node->GetOwner()->GetViewID() == viewID) unique = false;
  if (unique) return viewID;
  LogString(FormatString("Fixing invalid scene view ID %s", viewID.ToString().c_str()));
  return NextSceneViewID();
}

NetworkViewID NetworkManager::NextSceneViewID() {
  uint32_t highest = 0;
  for (ViewNode* node = m_AllViews.First(); node; node = m_AllViews.Next(node)) {
    const NetworkViewID& id = node->GetOwner()->GetViewID();
    if (id.IsSceneID()) highest = std::max(highest, id.id);
  }
  return {0, highest + 1, NetworkViewID::kSceneKind};
}
