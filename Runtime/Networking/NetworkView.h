#pragma once
// The component that makes a game object networked (class 148): it names the object with a view
// id, observes one other component (a Rigidbody, the Transform, an Animation or a script), and
// at the manager's send rate packs that component's state for the players that should see it:
// a full initial state (128, reliable) to players that have not had one, then updates (127), in
// mode 1 reliable and against the last state sent (only changed values travel; nothing goes when
// nothing changed), in mode 2 unreliable and whole. The receiving peer's view unpacks the state
// into its own observed component; a state that is cut short is not applied. Scope and
// initial-state flags are kept per player initialisation index. Main thread only.

#include <cstdint>
#include <vector>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

namespace netpeer {
class BitStream;
}
class NetworkBitStream;
struct NetworkMessageInfo;

class NetworkView : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(NetworkView, Behaviour)

 public:
  enum StateSynchronization : int32_t { kSyncOff = 0, kReliableDeltaCompressed = 1, kUnreliable = 2 };

  NetworkView(MemoryLabel label, ObjectCreationMode mode);
  ~NetworkView() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  void AddToManager() override;
  void RemoveFromManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void SendState(const netpeer::PeerAddress& address, bool broadcast);
  void SendStateToAllButOwner();
  /// Writes the state message into `stream`; answers whether anything changed.
  bool PackState(netpeer::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousData,
                 int32_t previousSize, uint8_t messageID);
  /// Reads a state from `stream`, positioned after the view id.
  void ReceiveState(netpeer::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);

  bool IsInScope(int32_t index);
  void SetScope(int32_t index, bool inScope);
  void SetInitialStateSent(int32_t index, bool sent);
  bool GetInitialStateSent(int32_t index) const;
  void SetViewID(const NetworkViewID& viewID);
  void ClearOwnership();
  const NetworkViewID& GetViewID() const { return m_ViewID; }
  const netpeer::PeerAddress& GetOwnerAddress() const { return m_OwnerAddress; }
  int32_t GetGroup() const { return m_Group; }
  void SetGroup(int32_t group) { m_Group = group; }
  int32_t GetStateSynchronization() const { return m_StateSynchronization; }
  /// Moves the view between the manager's synchronised and unsynchronised lists when it changes.
  void SetStateSynchronization(int32_t mode);
  Component* GetObserved() const { return m_Observed.Dereference(); }
  void SetObserved(Component* component) { m_Observed = component; }
  bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }
  const std::vector<uint8_t>& GetSentState() const { return m_LastPackState; }
  const std::vector<uint8_t>& GetReceivedState() const { return m_LastUnpackState; }

  /// The script kind's state: runs "OnSerializeNetworkView" of the observed script with the
  /// stream and info; answers false when the script cannot run (inactive, no instance, no such
  /// method). Installed by the managed layer; without it scripts serialise nothing.
  using ScriptStateSerializer = bool (*)(Component& script, NetworkBitStream& stream, const NetworkMessageInfo& info);
  static void SetScriptStateSerializer(ScriptStateSerializer serializer);

 private:
  // Serialises the observed component in either direction; false when its kind has no state form.
  bool SerializeObserved(Component& observed, NetworkBitStream& stream, const NetworkMessageInfo& info);

  NetworkViewID m_ViewID;
  PPtr<Component> m_Observed;
  netpeer::PeerAddress m_OwnerAddress;
  int32_t m_Group = 0;
  int32_t m_StateSynchronization = kReliableDeltaCompressed;
  std::vector<uint8_t> m_LastPackState;
  std::vector<uint8_t> m_LastUnpackState;
  std::vector<bool> m_InitialStateSent;
  std::vector<bool> m_Scope;
  ObjectListNode<NetworkView> m_SyncNode;
  ObjectListNode<NetworkView> m_AllNode;
  bool m_HasReceivedInitialState = false;
};
