// velto-netpeer: the network library and the player handshake between two processes on
// 127.0.0.1, every received id and field logged as one line of text on standard output.
//   velto-netpeer server PORT [PASSWORD]   serves (PORT 0: a free port, printed as
//                                           "listening on PORT"); answers each 131 with a 129
//                                           and ends when its first player leaves
//   velto-netpeer client PORT [PASSWORD]   connects, sends 131 once accepted, ends after the 129
// The view roles run the engine's network manager with one network view observing a Transform
// (scene view id 1) in each process:
//   velto-netpeer view-server PORT         serves; moves its Transform one step a send interval
//                                           along (k, 2k, 0.5) for k = 1..kViewSteps, logging
//                                           "moved to X Y Z"; ends when its player leaves
//   velto-netpeer view-client PORT         connects and logs "position X Y Z" whenever its
//                                           Transform changes; ends once it reached the last step
// The outside servers (OutsideServers.h), each ending after its one exchange:
//   velto-netpeer master PORT [FIRST-ID]    the master server, identifiers from FIRST-ID (1)
//   velto-netpeer proxy PORT [RELAY-PORT]   the relay proxy, answering registrations with RELAY-PORT
//   velto-netpeer tester PORT [NAT-TYPE]    the connection tester
//   velto-netpeer facilitator PORT          the NAT facilitator
//   velto-netpeer host MASTER-PORT PLAYERS LIMIT   a game server registering with the master
//   velto-netpeer test-connection TESTER-PORT MODE  a game server's connection test
//   velto-netpeer punch FACILITATOR-PORT GUID      a client asking the facilitator for a route
//   velto-netpeer proxied-server PROXY-PORT        a game server served through the proxy
//   velto-netpeer proxied-client PROXY-PORT SERVER-PORT   a client joining through the proxy
// Exit status 0, or 1 on a refused or failed connection, a dropped message or a time-out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Networking/ViewIDAllocator.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tools/NetPeerTool/OutsideServers.h"

namespace {

constexpr uint64_t kTimeLimitMS = 20000;

void Line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string From(const netpeer::PeerPacket& packet) {
  return " from " + packet.sender.ToString() + " guid " + packet.guid.ToString();
}

int Serve(uint16_t port, const std::string& password) {
  netpeer::Peer peer;
  if (!peer.Startup(32, port)) {
    Line("cannot listen on port " + std::to_string(port));
    return 1;
  }
  peer.SetIncomingPassword(password);
  Line("listening on " + std::to_string(peer.GetOwnAddress().port));
  ViewIDAllocator allocator;
  allocator.Reset(50, 100, 0, 0);
  int32_t highestPlayer = 0;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    netpeer::PeerPacket* packet = peer.ReceiveRaw();
    if (!packet) continue;
    uint8_t id = packet->data[0];
    netpeer::BitStream stream(packet->data, packet->length, true);
    int32_t version = 0;
    bool done = false;
    if (id == netpeer::kIDNewIncomingConnection) {
      Line("17 new incoming connection" + From(*packet));
    } else if (id == kClientInitMessageID && ReadClientInit(stream, version)) {
      Line("131 client init version " + std::to_string(version) + From(*packet));
      netpeer::BitStream answer;
      int32_t player = ++highestPlayer;
      int32_t count = WritePlayerID(answer, 0, player, allocator, 100);
      bool sent = peer.Send(answer, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
      Line(std::string(sent ? "sent" : "failed to send") + " 129 player " + std::to_string(player) + " batches " +
           std::to_string(count));
    } else if (id == netpeer::kIDDisconnectionNotification || id == netpeer::kIDConnectionLost) {
      Line(std::to_string(id) + " player left" + From(*packet));
      done = true;
    } else {
      Line(std::to_string(id) + " unhandled, " + std::to_string(packet->length) + " bytes" + From(*packet));
    }
    peer.DeallocatePacket(packet);
    if (done) return 0;
  }
  Line("timed out");
  return 1;
}

int Join(uint16_t port, const std::string& password) {
  netpeer::Peer peer;
  if (!peer.Startup(0, 0) || !peer.Connect("127.0.0.1", port, password)) {
    Line("cannot connect to port " + std::to_string(port));
    return 1;
  }
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    netpeer::PeerPacket* packet = peer.ReceiveRaw();
    if (!packet) continue;
    uint8_t id = packet->data[0];
    netpeer::BitStream stream(packet->data, packet->length, true);
    int status = -1;
    if (id == netpeer::kIDConnectionRequestAccepted) {
      Line("14 connection accepted" + From(*packet));
      netpeer::BitStream init;
      WriteClientInit(init);
      peer.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
    } else if (id == kPlayerIDMessageID) {
      PlayerIDMessage message;
      std::string error;
      if (ReadPlayerID(stream, message, error)) {
        std::string batches;
        for (uint32_t batch : message.batches) batches += " " + std::to_string(batch);
        Line("129 version " + std::to_string(message.protocolVersion) + " server " +
             std::to_string(message.serverPlayer) + " player " + std::to_string(message.clientPlayer) + " batch size " +
             std::to_string(message.batchSize) + " batches" + batches);
        status = 0;
      } else {
        Line("129 dropped: " + error);
        status = 1;
      }
    } else {
      Line(std::to_string(id) + (id == netpeer::kIDInvalidPassword ? " wrong password" : " unhandled") + From(*packet));
      status = 1;
    }
    peer.DeallocatePacket(packet);
    if (status >= 0) {
      peer.Shutdown(300);
      return status;
    }
  }
  Line("timed out");
  return 1;
}

constexpr int kViewSteps = 40;

std::string Text(const Vector3f& v) {
  char text[96];
  std::snprintf(text, sizeof(text), "%g %g %g", double(v.x), double(v.y), double(v.z));
  return text;
}

Vector3f StepPosition(int step) { return Vector3f(float(step), 2.0f * float(step), 0.5f); }

/// The engine's object model with one network manager in its slot and one networked object.
class ViewWorld {
 public:
  ViewWorld() {
    InitializeRuntime();
    RegisterNetworkingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    m_Manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Manager->ResetToDefaults();
    SetManagerInSlot(kNetworkManagerSlot, m_Manager);
  }
  ~ViewWorld() {
    m_Manager->Disconnect(300, true);
    if (m_Object) DestroyObjectChecked(m_Object, false);
    SetManagerInSlot(kNetworkManagerSlot, nullptr);
    DestroyObject(m_Manager);
    CleanupObjectModel();
    CleanupRuntime();
  }
  NetworkManager& Manager() { return *m_Manager; }
  /// The networked object, made once the peer has its role so that the view knows its owner.
  Transform& MakeView() {
    m_Object = MakeGameObjectWithComponents("Networked", "Transform", "NetworkView", nullptr);
    auto* view = static_cast<NetworkView*>(m_Object->QueryComponentExactClass(kNetworkViewClassID));
    view->ResetToDefaults();
    view->SetViewID({0, 1, NetworkViewID::kSceneKind});
    return *m_Object->GetTransform();
  }

 private:
  NetworkManager* m_Manager = nullptr;
  GameObject* m_Object = nullptr;
};

int ServeView(uint16_t port) {
  ViewWorld world;
  NetworkManager& manager = world.Manager();
  if (manager.InitializeServer(4, port) != 0) return 1;
  Line("listening on " + std::to_string(manager.GetPort()));
  Transform& transform = world.MakeView();
  int step = 0;
  bool joined = false;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    const float lastSend = manager.GetLastSendTime();
    manager.NetworkUpdate();
    if (manager.GetConnectionCount() > 0 && !joined) {
      joined = true;
      Line("player " + std::to_string(manager.PlayerList()[0].playerID) + " joined");
    }
    if (joined && manager.GetConnectionCount() == 0) {
      Line("player left");
      return 0;
    }
    // One step for every pass that sent state.
    if (joined && manager.GetLastSendTime() != lastSend && step < kViewSteps) {
      transform.SetLocalTRS(StepPosition(++step), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
      Line("moved to " + Text(transform.GetLocalPosition()));
    }
  }
  Line("timed out");
  return 1;
}

int JoinView(uint16_t port) {
  ViewWorld world;
  NetworkManager& manager = world.Manager();
  if (manager.Connect("127.0.0.1", port, "") != 0) return 1;
  Transform& transform = world.MakeView();
  Vector3f last = transform.GetLocalPosition();
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    const bool wasClient = manager.IsClient();
    manager.NetworkUpdate();
    if (!wasClient && manager.IsClient()) Line("player id " + std::to_string(manager.GetPlayerIndex()));
    if (!(transform.GetLocalPosition() == last)) {
      last = transform.GetLocalPosition();
      Line("position " + Text(last));
      if (last == StepPosition(kViewSteps)) return 0;
    }
  }
  Line("timed out");
  return 1;
}

}  // namespace

/// A decimal argument within bounds; false (reported) otherwise.
bool Number(const char* text, long low, long high, long& value) {
  char* rest = nullptr;
  value = std::strtol(text, &rest, 10);
  if (*text == '\0' || *rest != '\0' || value < low || value > high) {
    std::fprintf(stderr, "velto-netpeer: bad number %s\n", text);
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  static const char* const kRoles[] = {"server", "client",         "view-server",   "view-client", "master",
                                       "proxy",  "tester",         "facilitator",   "host",        "test-connection",
                                       "punch",  "proxied-server", "proxied-client"};
  bool known = false;
  for (const char* role : kRoles) known |= argc >= 3 && std::strcmp(argv[1], role) == 0;
  if (!known) {
    std::fprintf(stderr,
                 "usage: velto-netpeer server|client|view-server|view-client|master|proxy|tester|facilitator"
                 "|host|test-connection|punch|proxied-server|proxied-client PORT [ARGUMENT...]\n");
    return 2;
  }
  long port = 0;
  if (!Number(argv[2], 0, 65535, port)) return 2;
  long extra = 0;
  const char* role = argv[1];
  if (std::strcmp(role, "master") == 0)
    return Number(argc > 3 ? argv[3] : "1", 0, 0xffffffffl, extra) ? RunMasterServer(uint16_t(port), uint32_t(extra))
                                                                   : 2;
  if (std::strcmp(role, "proxy") == 0)
    return Number(argc > 3 ? argv[3] : "0", 0, 65535, extra) ? RunRelayProxy(uint16_t(port), uint16_t(extra)) : 2;
  if (std::strcmp(role, "tester") == 0)
    return Number(argc > 3 ? argv[3] : "0", 0, 255, extra) ? RunConnectionTester(uint16_t(port), uint8_t(extra)) : 2;
  if (std::strcmp(role, "facilitator") == 0) return RunFacilitator(uint16_t(port));
  if (std::strcmp(role, "test-connection") == 0)
    return argc > 3 && Number(argv[3], 1, 2, extra) ? RunConnectionTest(uint16_t(port), int32_t(extra)) : 2;
  if (std::strcmp(role, "punch") == 0)
    return argc > 3 && Number(argv[3], 1, 0x7fffffffl, extra) ? RunPunchThrough(uint16_t(port), uint64_t(extra)) : 2;
  if (std::strcmp(role, "proxied-server") == 0) return RunProxiedServer(uint16_t(port));
  if (std::strcmp(role, "proxied-client") == 0)
    return argc > 3 && Number(argv[3], 1, 65535, extra) ? RunProxiedClient(uint16_t(port), uint16_t(extra)) : 2;
  if (std::strcmp(role, "host") == 0) {
    long players = 0, limit = 0;
    if (argc < 5 || !Number(argv[3], 0, 32, players) || !Number(argv[4], 0, 32, limit)) return 2;
    return RunRegisteringHost(uint16_t(port), int32_t(players), int32_t(limit));
  }
  std::string password = argc > 3 ? argv[3] : "";
  if (std::strcmp(argv[1], "view-server") == 0) return ServeView(static_cast<uint16_t>(port));
  if (std::strcmp(argv[1], "view-client") == 0) return JoinView(static_cast<uint16_t>(port));
  if (std::strcmp(argv[1], "server") == 0) return Serve(static_cast<uint16_t>(port), password);
  return Join(static_cast<uint16_t>(port), password);
}
