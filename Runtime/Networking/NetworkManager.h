#pragma once
// The legacy multiplayer service (class 149, manager slot 13): owns the network library's peer,
// knows whether this process is a server, a client or neither, keeps the connected players and
// the network views, and turns every received packet into engine actions and messages to
// scripts. The player loop runs its per-frame update after the Update behaviours and delayed
// calls, before the LateUpdate behaviours; the player's quit runs its reset. Main thread only;
// the peer's service thread fills the incoming queue behind the receive.
//
// Starting a server and connecting are native operations here: a server has peer type 1, player
// id 0 and hands out view-id batches of 50; a client's server address and password are set
// before its connection is accepted.
//
// Player handshake: a client sends 131 once accepted; the server answers 129 with the new
// player's id and first batches. A client takes 129 only from the server it connected to, a
// server refuses a second 131 from a known player, and a server takes a view's state only from
// the player that owns the view.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/ViewIDAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

class ConnectionTester;
class GameBehaviour;
class GameObject;
class NetworkView;
class Thread;
class Transform;
struct MessageIdentifier;
struct PingTime;
struct Quaternionf;
struct Vector3f;

/// One remote peer in the player list.
struct NetworkPlayerEntry {
  int32_t playerID = -1;
  int32_t initIndex = 0;
  netpeer::PeerAddress address;
  uint32_t receiveGroups = ~0u;
  uint32_t sendGroups = ~0u;
  bool disconnected = false;
  bool relayed = false;
  std::string guid;
  /// The server's count of this player's relayed calls and instantiations in the current
  /// one-second window (kMaxRelayedCallsPerSecond).
  double relayWindowStart = -1.0;
  int32_t relayCount = 0;
};

/// One call of the server's RPC buffer, replayed in order to players who join later.
struct BufferedRPC {
  std::string name;
  NetworkViewID viewID;
  int32_t sender = -1;
  int32_t group = 0;
  std::vector<uint8_t> parameters;  // the used bits rounded up to whole bytes
};

/// RPC modes: the low two bits 0 server, 1 others, 2 all, 3 one given player; bit 2 buffers.
constexpr int32_t kRPCModeBuffered = 4;
/// What a server accepts of one player: relayed calls and instantiations per second (the
/// default of SetRelayedCallLimit), and calls kept in the buffer for it.
constexpr int32_t kMaxRelayedCallsPerSecond = 256;
constexpr int32_t kMaxBufferedCallsPerPlayer = 1024;
/// The most view ids one instantiation may carry.
constexpr int32_t kMaxInstantiateViewIDs = 1024;

/// What a state update (or a script's state callback) is told about its message.
struct NetworkMessageInfo {
  double timestamp = -1.0;
  int32_t sender = -1;
  NetworkViewID viewID;
};

/// A prefab's 128-bit asset GUID as it is stored: four "unsigned int" named "data[0]" to "data[3]".
struct NetworkAssetGUID {
  uint32_t data[4] = {0, 0, 0, 0};
  bool operator<(const NetworkAssetGUID& other) const;
  bool operator==(const NetworkAssetGUID& other) const;
  static const char* GetTypeString() { return "GUID"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
  }
};

enum NetworkPeerType : int32_t { kNetworkDisconnected = 0, kNetworkServer = 1, kNetworkClient = 2 };

/// Connection failure codes of our own beside the library's message ids.
enum NetworkConnectionResult : int32_t {
  kNetworkNoError = 0,
  kNetworkAlreadyStarted = -1,
  kNetworkCreateSocketFailed = -2,
  kNetworkIncorrectParameters = -3,
  kNetworkInternalDirectConnectFailed = -5,
};

/// The engine's own message ids.
constexpr uint8_t kStateUpdateMessageID = 127;
constexpr uint8_t kInitialStateMessageID = 128;
constexpr uint8_t kRemoveRPCsMessageID = 130;
constexpr uint8_t kRelayedClientInitMessageID = 132;
constexpr uint8_t kRelayedMessageID = 135;
constexpr uint8_t kProxyRegistrationMessageID = 136;
constexpr uint8_t kConnectionTestRequestID = 253;
constexpr uint8_t kConnectionTestAnswerID = 254;
/// The player id that stands for this server through the relay proxy.
constexpr int32_t kProxiedServerPlayer = -2;

class NetworkManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)

 public:
  using ViewList = ObjectList<NetworkView>;
  using ViewNode = ObjectListNode<NetworkView>;

  NetworkManager(MemoryLabel label, ObjectCreationMode mode);
  ~NetworkManager() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  /// The player's quit: ResetNetworkingOnQuit.
  void OnQuit() override;
  /// The player loop's step: NetworkUpdate.
  void OnFrameUpdate() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- life cycle and dispatch -------------------------------------------------------------------
  void NetworkUpdate();
  void ProcessPacket(uint8_t messageID);
  /// Dispatches one packet as NetworkUpdate does a received one (a timestamped packet by the
  /// id behind its time); the packet stays the caller's. Feeds the fuzzer and the tests.
  void ProcessReceivedPacket(netpeer::PeerPacket& packet);
  /// Starts a server on `port` (0: a free one) for `connections` clients: 0, or -1 when the
  /// peer already runs, -2 when the port cannot be bound.
  int32_t InitializeServer(int32_t connections, uint16_t port);
  /// 0 on success, -3 when the peer refuses the attempt (-2 is the relay proxy's, not built).
  int32_t Connect(const std::string& host, uint16_t port, const std::string& password);
  void Disconnect(uint32_t timeoutMS, bool fullReset);
  void ResetNetworkingOnQuit();
  /// Whether the player's quit was asked for; the player installs the input manager's flag.
  using QuitRequestedQuery = bool (*)();
  static void SetQuitRequestedQuery(QuitRequestedQuery query);
  /// Seconds since start-up; the player installs the time manager's clock, else the library's.
  using RealtimeClock = double (*)();
  static void SetRealtimeClock(RealtimeClock clock);

  bool IsServer() const { return m_PeerType == kNetworkServer; }
  bool IsClient() const { return m_PeerType == kNetworkClient; }
  int32_t GetPeerType() const { return m_PeerType; }
  bool IsPeerActive() const;
  void SetIncomingPassword(const std::string& password);
  bool HasIncomingPassword() const;
  std::string GetIncomingPassword() const;
  int32_t GetDebugLevel() const { return m_DebugLevel; }
  void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
  float GetSendRate() const { return m_Sendrate; }
  void SetSendRate(float rate) { m_Sendrate = rate; }
  bool GetUseNAT() const { return false; }
  int32_t GetMaxConnections() const { return m_MaxConnections; }
  int32_t GetConnectionCount() const { return int32_t(m_Players.size()); }
  netpeer::PeerAddress GetInternalAddress() const;
  void RegisterRPC(const std::string& name, netpeer::Peer::RPCHandler handler);
  /// Registers a script RPC name with this manager's peer (ReceiveRPC as handler).
  void RegisterScriptRPC(const std::string& name);
  uint32_t GetSendGroups() const { return m_SendGroups; }
  void SetSendGroups(uint32_t groups) { m_SendGroups = groups; }
  bool IsMessageQueueRunning() const { return m_MessageQueueRunning; }
  void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
  float GetLastSendTime() const { return m_LastSendTime; }
  const netpeer::PeerAddress& GetServerAddress() const { return m_ServerAddress; }
  uint32_t GetLevelPrefix() const { return m_LevelPrefix; }

  // --- views -------------------------------------------------------------------------------------
  void AddSynchronisedView(ViewNode& node) { m_Views.push_back(node); }
  void AddUnsynchronisedView(ViewNode& node) { m_NonSyncViews.push_back(node); }
  void AddToAllViews(ViewNode& node) { m_AllViews.push_back(node); }
  /// The view with the id among the synchronised, then the unsynchronised views; logs when none.
  NetworkView* FindView(const NetworkViewID& viewID);
  ViewList& GetSynchronisedViews() { return m_Views; }
  ViewList& GetAllViews() { return m_AllViews; }

  // --- players and the handshake -----------------------------------------------------------------
  void OnPlayerConnected(const netpeer::PeerAddress& relayedAddress);
  void SetPlayerID();
  void OnPlayerDisconnected(const netpeer::PeerAddress& address);
  void ServerConnectionClosed(int32_t reason);
  int32_t AllocateInitIndex();
  void ReceiveStateUpdate(const netpeer::PeerAddress& sender);
  int32_t FindPlayerID(const netpeer::PeerAddress& address) const;
  NetworkPlayerEntry* FindPlayerEntry(const netpeer::PeerAddress& address);
  netpeer::PeerAddress GetPlayerAddress(int32_t playerID) const;
  std::vector<NetworkPlayerEntry> GetPlayers() const { return m_Players; }
  const std::vector<NetworkPlayerEntry>& PlayerList() const { return m_Players; }
  bool MayReceiveFromGroup(const netpeer::PeerAddress& address, int32_t group);
  bool IsGroupEnabledForPlayer(const netpeer::PeerAddress& address, int32_t group);
  /// Switches a player's receive (send) groups bit; false when no entry has the id.
  bool SetReceivingEnabled(int32_t playerID, int32_t group, bool enabled);
  bool SetSendingEnabled(int32_t playerID, int32_t group, bool enabled);
  const std::vector<bool>& GetUsedInitIndexes() const { return m_UsedInitIndexes; }

  int32_t GetPlayerIndex() const { return m_PlayerID; }
  std::string GetIPAddress(int32_t playerID) const;
  int32_t GetPlayerPort(int32_t playerID) const;
  std::string GetPlayerGUID(int32_t playerID) const;
  std::string GetLocalGUID() const;
  std::string GetExternalIP() const;
  int32_t GetExternalPort() const;
  int32_t GetPort() const;

  // --- remote procedure calls --------------------------------------------------------------------
  /// To every player but `excluded` whose send groups hold `group` and that is not leaving.
  void SendRPC(const std::string& name, const netpeer::BitStream& parameters, netpeer::PacketPriority priority,
               const netpeer::PeerAddress& excluded, const uint64_t* timestamp, int32_t group);
  void BufferRPC(const std::string& name, int32_t senderPlayer, const NetworkViewID& viewID, int32_t group,
                 const netpeer::BitStream& parameters);
  void RelayRPC(const std::string& name, int32_t mode, const NetworkViewID& viewID, int32_t group, uint64_t timestamp,
                const netpeer::PeerAddress& sender, const netpeer::BitStream& parameters);
  void RelayTargetedRPC(const std::string& name, const netpeer::BitStream& parameters, int32_t targetPlayer);
  void RemoveBufferedRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
  void ReceiveRemoveRPCs();
  void SendBufferedRPCs(const NetworkPlayerEntry& player);
  const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
  /// The library's handler of every script RPC: routes, relays and invokes one call.
  void ReceiveRPC(const netpeer::RPCCallRecord& call);
  /// On a server, counts a relayed call or instantiation of the sender; false (logged) once
  /// the sender passed kMaxRelayedCallsPerSecond in the current second.
  bool AdmitRelayedCall(const netpeer::PeerAddress& sender, const char* name);
  /// The relayed calls and instantiations a server takes from one player in a second.
  void SetRelayedCallLimit(int32_t perSecond) { m_RelayedCallLimit = perSecond; }
  int32_t GetRelayedCallLimit() const { return m_RelayedCallLimit; }

  // --- instantiation, destruction and view-id batches --------------------------------------------
  void ReceiveInstantiate(const netpeer::RPCCallRecord& call);
  Object* InstantiatePrefab(netpeer::BitStream& parameters, const netpeer::PeerAddress& sender, uint64_t timestamp);
  void AssignViewIDs(Transform& transform, const NetworkViewID*& cursor, int32_t& remaining, bool assign);
  void SendOnNetworkInstantiate(Transform& transform, uint64_t timestamp, const netpeer::PeerAddress& sender);
  void ReceiveViewIDBatch(const netpeer::RPCCallRecord& call);
  void SendViewIDBatch(const netpeer::RPCCallRecord& call);
  void ReceiveDestroy(const netpeer::RPCCallRecord& call);
  NetworkViewID FixSceneViewID(NetworkView& view, const NetworkViewID& viewID);
  NetworkViewID NextSceneViewID();
  /// Creates the prefab here with new view ids of this peer and sends the instantiation (a
  /// client to the server, which passes it on; a server to every player and into the buffer).
  /// The clone, or null when the prefab is not in the prefab map or ids ran out.
  Object* Instantiate(GameObject& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
  /// Destroys the view's object here and sends the destroy call (a client to the server, a
  /// server to every player).
  void Destroy(const NetworkViewID& viewID);

  // --- facilitator, relay proxy and connection tester --------------------------------------------
  void ChangeFacilitator(const netpeer::PeerAddress& address);
  void SetOldMasterServerAddress(const netpeer::PeerAddress& address) { m_OldMasterServerAddress = address; }
  int32_t ProcessConnectionTester(ConnectionTester& tester);
  /// One packet of the tester's peer; answers whether the test ended with it.
  bool HandleTesterPacket(ConnectionTester& tester, const netpeer::PeerPacket& packet);
  /// Starts a connection test against the tester address (test mode 1 NAT type, else the
  /// public-address test); the result arrives through GetLastConnectionTestResult.
  int32_t TestConnection(int32_t mode);
  int32_t GetLastConnectionTestResult() const { return m_ConnectionTestResult; }
  ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
  void SetUseProxy(bool use) { m_UseProxy = use; }
  bool GetUseProxy() const { return m_UseProxy; }
  void SetProxyAddress(const netpeer::PeerAddress& address) { m_ProxyAddress = address; }
  const netpeer::PeerAddress& GetProxyAddress() const { return m_ProxyAddress; }
  void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
  uint16_t GetRelayPort() const { return m_RelayPort; }
  void SetFacilitatorAddress(const netpeer::PeerAddress& address) { m_FacilitatorAddress = address; }
  const netpeer::PeerAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
  void SetConnectionTesterAddress(const netpeer::PeerAddress& address) { m_ConnectionTesterAddress = address; }
  const netpeer::PeerAddress& GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
  /// Connects through the facilitator to the server of that GUID (NAT punch-through).
  int32_t ConnectThroughFacilitator(netpeer::PeerGUID target, const std::string& password);
  bool IsNATTargetConnectPending() const { return m_NATTargetConnectPending; }
  /// The host names behind the outside servers' addresses while their IPv4 is 0.
  static void SetDefaultHostName(const std::string& host);
  static const std::string& GetDefaultHostName();

  // --- pings -------------------------------------------------------------------------------------
  /// Queues a ping record (time -1, done false, two references: the caller's and the queue's).
  PingTime* CreatePing(const std::string& address);
  bool IsPingThreadRunning() const;
  size_t GetQueuedPingCount() const { return m_PingQueue.size(); }
  /// Waits for the ping in progress.
  void StopPingThread();

  ViewIDAllocator& GetViewIDAllocator() { return m_Allocator; }
  int32_t GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
  netpeer::Peer& GetPeer() { return *m_Peer; }
  /// Seconds on the installed realtime clock.
  static double GetRealtime();

  std::map<NetworkAssetGUID, PPtr<GameObject>> m_AssetToPrefab;

 private:
  void HandleAcceptedConnection();
  void HandleIncomingConnection();
  void HandleLostConnection(uint8_t messageID);
  void HandleNATResult(uint8_t messageID);
  void HandlePong();
  void HandleRelayedMessage();
  void HandleProxyRegistration();
  void RegisterBuiltInRPCs();
  void StartQueuedPing();
  /// Sends a prepared parameter stream as a call to one player (through the proxy for a
  /// relayed one).
  bool SendRPCToPlayer(const NetworkPlayerEntry& player, const std::string& name, const netpeer::BitStream& parameters,
                       netpeer::PacketPriority priority, const uint64_t* timestamp);
  /// Sends a prepared message to one player (with the relay header for a relayed one).
  bool SendToPlayer(const netpeer::BitStream& stream, const netpeer::PeerAddress& address, bool relayed);
  void ReleasePacket();
  /// Dispatches m_Packet by its id.
  void DispatchPacket();

  bool m_MessageQueueRunning = true;
  float m_Sendrate = 15.0f;
  float m_LastSendTime = -1.0f;
  int32_t m_PeerType = kNetworkDisconnected;
  int32_t m_PlayerID = -1;
  int32_t m_HighestPlayerID = 0;
  int32_t m_MinimumAllocatableViewIDs = 100;
  std::unique_ptr<netpeer::Peer> m_Peer;
  netpeer::PeerPacket* m_Packet = nullptr;
  netpeer::BitStream m_Stream;
  netpeer::PeerAddress m_ServerAddress;
  std::string m_ServerPassword;
  ViewList m_Views;
  ViewList m_NonSyncViews;
  ViewList m_AllViews;
  std::vector<NetworkPlayerEntry> m_Players;
  int32_t m_DebugLevel = 0;
  ViewIDAllocator m_Allocator;
  uint32_t m_SendGroups = 0;
  netpeer::PeerAddress m_FacilitatorAddress{0, 50005};
  netpeer::PeerAddress m_ConnectionTesterAddress{0, 10737};
  netpeer::PeerAddress m_ProxyAddress{0, 10746};
  std::vector<bool> m_UsedInitIndexes;
  int32_t m_MaxConnections = 0;
  uint32_t m_LevelPrefix = 0;
  std::map<int32_t, NetworkAssetGUID> m_PrefabToAsset;
  std::vector<BufferedRPC> m_RPCBuffer;
  int32_t m_RelayedCallLimit = kMaxRelayedCallsPerSecond;
  netpeer::PeerGUID m_NATTargetGUID;
  bool m_NATTargetConnectPending = false;
  double m_NATTargetConnectStart = 0.0;
  netpeer::PeerAddress m_OldMasterServerAddress;
  netpeer::PeerAddress m_OldFacilitatorAddress;
  std::unique_ptr<ConnectionTester> m_ConnectionTester;
  int32_t m_ConnectionTestResult = -1;
  bool m_UseProxy = false;
  std::string m_ProxyPassword;
  uint16_t m_RelayPort = 0;
  std::deque<PingTime*> m_PingQueue;
  std::unique_ptr<Thread> m_PingThread;
  PingTime* m_RunningPing = nullptr;
};

/// Fills an address whose IPv4 is 0 from the default host name; logs `message` as an error and
/// answers false when the name does not resolve.
bool ResolveDefaultNetworkHost(netpeer::PeerAddress& address, const char* message);

NetworkManager* GetNetworkManagerPtr();
NetworkManager& GetNetworkManager();

/// The debug level the logging routes read (0 without a manager); callers test it before they
/// format costly arguments.
int32_t GetNetworkDebugLevel();
/// The networking's logging routes; the level is the debug level of the manager in slot 13 (0
/// without one). Errors carry the context object's instance id.
void NetworkError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkLog(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Sends a built-in message to every active game object, with the integer or without argument.
void SendNetworkMessageToAll(const MessageIdentifier& message, int32_t value);
void SendNetworkMessageToAllNoArgument(const MessageIdentifier& message);
