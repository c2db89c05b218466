/*
 * Packs the state of one observed component into a message, and unpacks arriving messages into the
 * local observed component. SendState sorts the players by scope and initial-state flag and lets
 * PackState build one message for each of the two groups; ReceiveState is the opposite end. Both
 * directions end in SerializeObserved, so the order of the fields is written down once. Delta mode
 * works only while the sender's m_LastPackState and the receiver's m_LastUnpackState describe the
 * same state, which is why an initial message resets both.
 */
#include "Runtime/Networking/NetworkView.h"

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Shared by every view and null until SetScriptStateSerializer installs one; SerializeObserved
// tests it before each use.
NetworkView::ScriptStateSerializer s_ScriptSerializer = nullptr;

/// Bytes of one animation state record, and how many records live on the stack.
constexpr int32_t kAnimationRecordSize = 12;
// 165 records of 12 bytes take 1980 bytes of stack; from 166 states on, SerializeObserved uses the
// heap.
constexpr int32_t kStackAnimationStates = 165;
/// The stored view id: only the number and the kind, the level prefix is not stored.
constexpr TransferMetaFlags kViewIDMetaFlags = 0x10;

// Carries the view id through NetworkView::Transfer. It has no level prefix, so that one has to be
// set again after loading, in OnLoadComplete.
struct StoredViewID {
  uint32_t m_ID = 0;
  uint32_t m_Type = 0;
  static const char* GetTypeString() { return "NetworkViewID"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
  }
};

const char* OnOff(bool broadcast) { return broadcast ? "on" : "off"; }

/// Sets bit `index` of a flag set, growing it with clear bits.
void SetFlag(std::vector<bool>& flags, int32_t index, bool value) {
  // Callers must have refused negative indexes: -1 cast to size_t would ask for a huge vector.
  // With 2 flags held, index 5 grows the set to 6.
  if (size_t(index) >= flags.size()) flags.resize(size_t(index) + 1, false);
  flags[size_t(index)] = value;
}

}  // namespace

// Each node belongs to one list at a time; with two nodes a view can be in the manager's list of
// all views and in a synchronisation list at once.
NetworkView::NetworkView(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_SyncNode(this), m_AllNode(this) {}

NetworkView::~NetworkView() = default;

void NetworkView::SetScriptStateSerializer(ScriptStateSerializer serializer) { s_ScriptSerializer = serializer; }

template <class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
  transfer.Transfer(m_Observed, "m_Observed");
  // The id travels through a local copy, which is written back only when reading;
  // m_ViewID.levelPrefix is left as it was.
  StoredViewID stored{m_ViewID.id, m_ViewID.kind};
  transfer.Transfer(stored, "m_ViewID", kViewIDMetaFlags);
  if constexpr (TransferFunction::IsReading()) {
    m_ViewID.id = stored.m_ID;
    m_ViewID.kind = stored.m_Type;
  }
}

void NetworkView::OnBeforeDestroy() {
  // Both nodes leave their lists before the base class tears down, so the manager can't walk onto
  // a view that is going away.
  m_SyncNode.RemoveFromList();
  m_AllNode.RemoveFromList();
  Super::OnBeforeDestroy();
}

void NetworkView::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  NetworkManager* manager = GetNetworkManagerPtr();
  if (!manager) return;
  manager->AddToAllViews(m_AllNode);
  // The prefix isn't part of the stored data, so a scene id takes the manager's current one here.
  // Allocated ids don't use a prefix and are left alone.
  if ((mode & 1) && m_ViewID.IsSceneID()) m_ViewID.levelPrefix = manager->GetLevelPrefix();
}

void NetworkView::ResetToDefaults() {
  Super::ResetToDefaults();
  // Keeps an observed component that is already set; otherwise the object's own Transform is
  // chosen, which needs a game object to exist.
  if (m_Observed.IsNull() && GetGameObjectPtr()) m_Observed = GetGameObject().GetTransform();
}

void NetworkView::AddToManager() {
  NetworkManager* manager = GetNetworkManagerPtr();
  if (!manager) return;
  // The same node serves both lists, so the mode decides which of the two the view is in.
  if (m_StateSynchronization != kSyncOff)
    manager->AddSynchronisedView(m_SyncNode);
  else
    manager->AddUnsynchronisedView(m_SyncNode);
}

// Leaves m_AllNode alone: the view stops being synchronised but stays in the list of all views
// until it is destroyed.
void NetworkView::RemoveFromManager() { m_SyncNode.RemoveFromList(); }

void NetworkView::SetStateSynchronization(int32_t mode) {
  m_StateSynchronization = mode;
  // A view that is in neither list only stores the mode; AddToManager picks the right list when it
  // is next called.
  if (m_SyncNode.IsInList()) AddToManager();
}

bool NetworkView::IsInScope(int32_t index) {
  if (index < 0) return false;
  // An index with no flag yet counts as in scope, and asking about it records that. The query can
  // therefore grow m_Scope, which is why it isn't const.
  if (size_t(index) < m_Scope.size()) return m_Scope[size_t(index)];
  SetScope(index, true);
  return true;
}

void NetworkView::SetScope(int32_t index, bool inScope) {
  if (index < 0) return;
  // Taken before SetFlag, which grows the vector and would make every index look known.
  const bool grown = size_t(index) >= m_Scope.size();
  SetFlag(m_Scope, index, inScope);
  if (GetNetworkDebugLevel() >= 1)
    NetworkInfo(this, grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
                index, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

void NetworkView::SetInitialStateSent(int32_t index, bool sent) {
  if (index < 0) return;
  if (size_t(index) < m_InitialStateSent.size()) {
    m_InitialStateSent[size_t(index)] = sent;
    if (GetNetworkDebugLevel() >= 1) NetworkInfo(this, "Initial state being sent to index %d", index);
  } else if (sent) {
    SetFlag(m_InitialStateSent, index, true);
  }
}

bool NetworkView::GetInitialStateSent(int32_t index) const {
  // Unlike scope, an unknown index means no here: a new player must get the initial state first.
  return index >= 0 && size_t(index) < m_InitialStateSent.size() && m_InitialStateSent[size_t(index)];
}

void NetworkView::SetViewID(const NetworkViewID& viewID) {
  // Logged before the assignment at the end, while m_ViewID still holds the old id.
  if (GetNetworkDebugLevel() >= 2)
    NetworkLog(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
               viewID.ToString().c_str());
  if (NetworkManager* manager = GetNetworkManagerPtr()) {
    const ViewIDAllocator& allocator = manager->GetViewIDAllocator();
    // The owner follows from the id through the allocator. A view of this peer gets its internal
    // address, the server looks up other players' addresses, and a client that isn't the owner
    // keeps 0 as the IPv4 address.
    if (allocator.OwnerOf(viewID) == manager->GetPlayerIndex())
      m_OwnerAddress = manager->GetInternalAddress();
    else if (manager->IsServer())
      m_OwnerAddress = manager->GetPlayerAddress(allocator.OwnerOf(viewID));
    else
      m_OwnerAddress.ipv4 = 0;
    // Flags already held keep their values; indexes added by the resize start in scope.
    m_Scope.resize(manager->GetUsedInitIndexes().size(), true);
  }
  m_ViewID = viewID;
}

void NetworkView::ClearOwnership() {
  // With no flags left, the next SendState treats each player it picks as new and sends it the
  // full initial state.
  m_InitialStateSent.clear();
  m_OwnerAddress.ipv4 = 0;
}

void NetworkView::SendStateToAllButOwner() { SendState(m_OwnerAddress, true); }

void NetworkView::SendState(const netpeer::PeerAddress& address, bool broadcast) {
  NetworkManager& manager = GetNetworkManager();
  std::vector<const NetworkPlayerEntry*> updates;
  std::vector<const NetworkPlayerEntry*> initials;
  // A local copy that must outlive both pointer lists: updates and initials point at its elements,
  // so it mustn't be changed or resized below.
  const std::vector<NetworkPlayerEntry> players = manager.GetPlayers();
  for (const NetworkPlayerEntry& player : players) {
    // With broadcast, address is the one player to leave out; without it, the one player to send
    // to.
    const bool target = broadcast ? player.address != address : player.address == address;
    const bool group = manager.IsGroupEnabledForPlayer(player.address, m_Group);
    // A client skips nobody here, whatever the address or group; on other peers a player must pass
    // both tests. Scope is checked for everyone.
    if (!(target && group) && !manager.IsClient()) continue;
    if (!IsInScope(player.initIndex)) continue;
    if (GetInitialStateSent(player.initIndex)) {
      updates.push_back(&player);
    } else {
      initials.push_back(&player);
      // Set while sorting, so that the player falls among the updates from the next call on.
      SetInitialStateSent(player.initIndex, true);
    }
  }
  netpeer::Peer& peer = manager.GetPeer();
  const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
  // Updates go before initial states. The block for initial states replaces m_LastPackState with
  // the present values, and a delta packed after that would find no difference and lose the change
  // for the players already served.
  if (!updates.empty()) {
    netpeer::BitStream stream;
    std::vector<uint8_t> newState;
    bool changed;
    if (delta) {
      // Only reserves room: the new state starts empty and is filled while packing.
      newState.reserve(m_LastPackState.size());
      changed =
          PackState(stream, &newState, m_LastPackState.data(), int32_t(m_LastPackState.size()), kStateUpdateMessageID);
    } else {
      changed = PackState(stream, nullptr, nullptr, 0, kStateUpdateMessageID);
    }
    if (changed) {
      // A delta makes sense only on top of the one before it, so none may be lost or overtaken. In
      // the other modes each message is complete, and a later one makes up for a lost one.
      const netpeer::PacketReliability reliability = delta ? netpeer::kReliableOrdered : netpeer::kUnreliableSequenced;
      for (const NetworkPlayerEntry* player : updates)
        if (!peer.Send(stream, netpeer::kHighPriority, reliability, 0, player->address, false))
          NetworkError(this, "Failed to send state update");
      if (GetNetworkDebugLevel() >= 2)
        NetworkLog(this, "Sending generic state update, broadcast %s, view ID '%s'\n", OnOff(broadcast),
                   m_ViewID.ToString().c_str());
      // Only reached when the update went out, so the next comparison is still with the last state
      // sent. Outside delta mode newState is empty and the swap empties the held state.
      m_LastPackState.swap(newState);
    }
  }
  if (!initials.empty()) {
    netpeer::BitStream stream;
    std::vector<uint8_t> newState;
    if (delta) {
      newState.reserve(m_LastPackState.size());
      // No previous state is given, so the message depends on nothing the receiver holds. The
      // state it yields becomes the base of the following deltas.
      PackState(stream, &newState, nullptr, 0, kInitialStateMessageID);
    } else {
      PackState(stream, nullptr, nullptr, 0, kInitialStateMessageID);
    }
    for (const NetworkPlayerEntry* player : initials)
      if (!peer.Send(stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, player->address, false))
        NetworkError(this, "Failed to send initial update");
    if (GetNetworkDebugLevel() >= 2)
      NetworkLog(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n", OnOff(broadcast),
                 m_ViewID.ToString().c_str());
    m_LastPackState.swap(newState);
  }
}

bool NetworkView::PackState(netpeer::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousData,
                            int32_t previousSize, uint8_t messageID) {
  Component* observed = GetObserved();
  // The header is written even when nothing can be serialised, so callers must go by the answer
  // and not by the stream's length. Its order is fixed: timestamp marker, 64-bit time, message id,
  // view id; ReceiveState begins right after the last of these.
  stream.Reset();
  stream.WriteUInt8(netpeer::kIDTimestamp);
  stream.WriteUInt64(netpeer::GetTimeMS());
  stream.WriteUInt8(messageID);
  m_ViewID.Write(stream);
  if (!observed) return false;
  NetworkBitStream serializer(stream, newState, previousData, previousSize, false);
  NetworkMessageInfo info;
  info.viewID = m_ViewID;
  if (!SerializeObserved(*observed, serializer, info)) {
    NetworkError(this, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                 ClassIDToName(observed->GetClassID()));
    return false;
  }
  // In delta mode a false answer makes SendState drop the update.
  return serializer.GetChanged();
}

void NetworkView::ReceiveState(netpeer::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID) {
  if (messageID == kInitialStateMessageID) {
    m_HasReceivedInitialState = true;
    // Matches the sender, which packs an initial state against an empty previous one. Both ends
    // have to start from the same bytes.
    m_LastUnpackState.clear();
  } else if (m_StateSynchronization == kReliableDeltaCompressed && !m_HasReceivedInitialState) {
    NetworkError(this,
                 "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                 m_ViewID.ToString().c_str());
    return;
  }
  std::vector<uint8_t> newState;
  const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
  // Sized like the held state, so an unchanged value has its place in the new one.
  if (delta) newState.resize(m_LastUnpackState.size(), 0);
  NetworkBitStream serializer =
      delta ? NetworkBitStream(stream, &newState, m_LastUnpackState.data(), int32_t(m_LastUnpackState.size()), true)
            : NetworkBitStream(stream, true);
  Component* observed = GetObserved();
  if (!observed) {
    EmitLogEntry("Receiving state for an object whose network view exists but the observed object no longer exists", 0,
                 "", 0, kLogModeLog, GetInstanceID(), 0, 0);
  } else if (!SerializeObserved(*observed, serializer, info)) {
    ErrorStringObject(
        "Network View synchronization error. Received packet but the observed class is not supported as a "
        "synchronization type",
        GetInstanceID());
  }
  if (GetNetworkDebugLevel() >= 2)
    NetworkLog(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
  if (delta) {
    // The state read may be shorter than the one held: the bytes past it stay, unread.
    if (newState.size() < m_LastUnpackState.size()) newState.resize(m_LastUnpackState.size(), 0);
    m_LastUnpackState.swap(newState);
  } else {
    // Without deltas there's nothing to compare with later, so no old state is carried into a
    // change of mode.
    m_LastUnpackState.clear();
  }
}

// Reads and writes through the same calls, with the stream's direction deciding which. The order
// and number of these calls are the body's wire format, so a change here has to reach both peers.
// True also covers kinds that had nothing to serialise; false means only that the class isn't
// supported.
bool NetworkView::SerializeObserved(Component& observed, NetworkBitStream& stream, const NetworkMessageInfo& info) {
  const int32_t classID = observed.GetClassID();
  const bool reading = stream.IsReading();
  if (IsDerivedFrom(classID, kRigidbodyClassID)) {
    IPhysics* physics = GetPhysicsInterface();
    RigidbodyStateRecord state;
    // The record is filled only for writing. Without physics the calls below still run, so a
    // reader consumes the same fields.
    if (physics && !reading) physics->GetRigidbodyState(observed, state);
    // The record holds the rotation as four floats while the stream takes a Quaternionf, so it is
    // converted here and copied back after reading.
    Quaternionf rotation(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]);
    stream.SerializeVector3(&state.position, 1e-5f);
    stream.SerializeQuaternion(&rotation, 1e-4f);
    stream.SerializeVector3(&state.velocity, 1e-5f);
    stream.SerializeVector3(&state.angularVelocity, 1e-5f);
    // Values gather in locals and reach the body in one step, once all reads have succeeded; a
    // partly read state changes nothing.
    if (reading && physics && stream.GetOk()) {
      state.rotation[0] = rotation.x;
      state.rotation[1] = rotation.y;
      state.rotation[2] = rotation.z;
      state.rotation[3] = rotation.w;
      physics->SetRigidbodyState(observed, state);
    }
    return true;
  }
  if (IsDerivedFrom(classID, kTransformClassID)) {
    auto& transform = static_cast<Transform&>(observed);
    // The current values serve as the source when writing and are overwritten in the locals when
    // reading.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    stream.SerializeVector3(&position, 1e-5f);
    stream.SerializeQuaternion(&rotation, 1e-4f);
    stream.SerializeVector3(&scale, 1e-5f);
    if (reading && stream.GetOk()) transform.SetLocalTRS(position, rotation, scale);
    return true;
  }
  if (IsDerivedFrom(classID, kAnimationClassID)) {
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    const int32_t count = provider ? provider->GetNetworkStateCount(observed) : 0;
    // Without a provider or states nothing goes through the stream, and that isn't an error. The
    // count isn't sent either, so both peers must arrive at the same number for the records to
    // line up.
    if (count <= 0) return true;
    uint8_t onStack[kStackAnimationStates * kAnimationRecordSize];
    std::vector<uint8_t> onHeap;
    uint8_t* records = onStack;
    if (count > kStackAnimationStates) {
      onHeap.resize(size_t(count) * kAnimationRecordSize);
      records = onHeap.data();
    }
    // Clears the bytes that no field covers, and gives a reader defined values to start from.
    std::memset(records, 0, size_t(count) * kAnimationRecordSize);
    if (!reading) provider->RetrieveNetworkState(observed, records, count);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* record = records + size_t(i) * kAnimationRecordSize;
      float weight, time;
      // A record is one flag byte at offset 0, the weight at 4 and the time at 8. The floats are
      // copied out and back because the buffer is plain bytes; record 2, for example, has its
      // weight at 2 * 12 + 4 = 28.
      std::memcpy(&weight, record + 4, 4);
      std::memcpy(&time, record + 8, 4);
      stream.SerializeBool(record);
      stream.SerializeFloat(&weight, 0.01f);
      stream.SerializeFloat(&time, 0.01f);
      std::memcpy(record + 4, &weight, 4);
      std::memcpy(record + 8, &time, 4);
    }
    if (reading && stream.GetOk())
      provider->ApplyNetworkState(observed, records, size_t(count) * kAnimationRecordSize, count);
    return true;
  }
  if (IsDerivedFrom(classID, kGameBehaviourClassID)) {
    // An inactive script or a missing serialiser leaves the stream untouched and still counts as
    // supported, so the callers log no error for it.
    if (s_ScriptSerializer && observed.IsActive()) s_ScriptSerializer(observed, stream, info);
    return true;
  }
  return false;
}

// The body of Transfer is visible only in this source, so its instantiations have to be made here.
VELTO_INSTANTIATE_TRANSFER(NetworkView)
VELTO_IMPLEMENT_TRANSFER_SLOTS(NetworkView)
