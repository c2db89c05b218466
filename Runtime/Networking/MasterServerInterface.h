#pragma once
// The client of a master server (class 155, manager slot 14): game servers publish a row of the
// table named after their game type through the network manager's peer (so that the directory
// sees their real address), and players fetch a game type's rows through a query peer of this
// manager's own, shut down when idle. Replies become a host list and messages to scripts.
// Main thread only; the player loop runs Update with the network manager's.
//
// Class 155, slot 14, made by GetMasterServerInterface. A running server's row is published through
// the manager's peer and updated every 10 s while it changes; host-list queries go through its own
// peer, shut down after 20 idle seconds; replies' rows are checked, 201 is taken only from the
// current master server and 202's text is bounded. Packets from its address are handed to it by the
// manager's update; the player loop runs its update and the quit path its reset. It works over the
// library's table client (Platform/NetPeer/TableClient.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetPeer/Peer.h"
#include "Platform/NetPeer/TableClient.h"
#include "Runtime/Objects/GameManager.h"

/// One host of a query reply.
struct HostData {
  int32_t useNat = 0;
  std::string gameType;
  std::string gameName;
  int32_t connectedPlayers = 0;
  int32_t playerLimit = 0;
  std::vector<std::string> ip;
  int32_t port = 0;
  bool passwordProtected = false;
  std::string comment;
  std::string guid;
};

/// "OnMasterServerEvent" values.
enum MasterServerEvent : int32_t {
  kRegistrationFailedGameType = 0,
  kRegistrationFailedGameName = 1,
  kRegistrationFailedNoServer = 2,
  kRegistrationSucceeded = 3,
  kHostListReceived = 4,
};

constexpr uint8_t kMasterServerIdentifierID = 200;
constexpr uint8_t kMasterServerRedirectID = 201;
constexpr uint8_t kMasterServerMessageID = 202;
constexpr uint16_t kMasterServerDefaultPort = 23466;
/// The longest text a 202 message may carry.
constexpr uint32_t kMaxMasterServerMessage = 4096;

class MasterServerInterface : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)

 public:
  MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
  ~MasterServerInterface() override;

  void OnBeforeDestroy() override;
  void OnQuit() override { ResetOnQuit(); }
  void OnFrameUpdate() override { Update(); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }

  void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
  void SendHostUpdate();
  void QueryHostList(const std::string& gameType);
  void UnregisterHost();
  void ShutdownQueryPeer();
  void ProcessPackets(netpeer::PeerPacket& packet);
  void Update();
  void ResetOnQuit();

  const std::vector<HostData>& GetHostList() const { return m_HostList; }
  void ClearHostList() { m_HostList.clear(); }
  const netpeer::PeerAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
  void SetMasterServerAddress(const netpeer::PeerAddress& address) { m_MasterServerAddress = address; }
  int32_t GetUpdateRate() const { return m_UpdateRate; }
  void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
  bool GetDedicatedServer() const { return m_IsDedicatedServer; }
  void SetDedicatedServer(bool dedicated) { m_IsDedicatedServer = dedicated; }
  int32_t GetHostIdentifier() const { return m_HostIdentifier; }
  bool IsRegistered() const { return m_Registered; }
  bool IsConnecting() const { return m_Connecting; }
  bool IsQueryPending() const { return m_PendingQuery; }
  netpeer::Peer& GetQueryPeer() { return *m_QueryPeer; }
  const std::vector<netpeer::TableCell>& GetHostRecord() const { return m_HostRecord; }
  /// Fills the host record from the current state; answers whether it changed.
  bool BuildHostRecord();
  /// The host list from a query reply's bytes after the id byte.
  void ReadHostList(const uint8_t* data, uint32_t length);

 private:
  bool ResolveAddress();
  void ConnectToMasterServer();
  bool EnsureConnected();
  void SendRow(bool withIdentifier);
  void StartQueryPeer();

  std::unique_ptr<netpeer::Peer> m_QueryPeer;
  netpeer::TableClient m_QueryClient;
  netpeer::TableClient m_RegistrationClient;
  bool m_Connecting = false;
  bool m_PendingQuery = false;
  std::string m_GameType;
  std::string m_GameName;
  std::string m_Comment;
  std::vector<HostData> m_HostList;
  int32_t m_HostIdentifier = -1;
  bool m_Registered = false;
  double m_LastHostUpdateTime = -1.0e9;
  netpeer::PeerAddress m_MasterServerAddress{0, kMasterServerDefaultPort};
  uint8_t m_Version[3] = {2, 0, 0};
  int32_t m_UpdateRate = 10;
  std::vector<netpeer::TableCell> m_HostRecord;
  bool m_IsDedicatedServer = false;
  double m_LastQueryTime = -1.0e9;
};

MasterServerInterface* GetMasterServerInterfacePtr();
/// The manager in slot 14, made there when missing.
MasterServerInterface& GetMasterServerInterface();
/// The manager in slot 14 or null; makes nothing.
MasterServerInterface* FindMasterServerInterface();
