// One remote procedure call relayed by a server: client A sends a call of mode 1 ("others") for a
// view of the server, the server's network manager finds the view, relays the call to the other
// players and runs it (no script takes it there), and client B's library runs the call's
// handler. Against a bare ENet packet of the same size that a bare ENet server passes from one
// client to the other. Both run every host on the benchmark's thread after the connections are
// made; the manager's peer keeps its own service thread.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"

namespace {

constexpr uint32_t kArgumentBytes = 16;

/// Joins a bare peer to the manager's server as a player.
bool JoinAsPlayer(netpeer::Peer& peer, NetworkManager& server) {
  const size_t before = server.PlayerList().size();
  if (!peer.Startup(0, 0) || !peer.Connect("127.0.0.1", uint16_t(server.GetPort()), "")) return false;
  for (uint64_t end = netpeer::GetTimeMS() + 5000; netpeer::GetTimeMS() < end;) {
    while (netpeer::PeerPacket* packet = peer.ReceiveRaw()) {
      if (packet->data[0] == netpeer::kIDConnectionRequestAccepted) {
        netpeer::BitStream init;
        WriteClientInit(init);
        peer.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
      }
      peer.DeallocatePacket(packet);
    }
    server.NetworkUpdate();
    if (server.PlayerList().size() > before) return true;
  }
  return false;
}

void BM_RPCRelayedByTheServer(benchmark::State& state) {
  auto* server = static_cast<NetworkManager*>(
      CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  server->ResetToDefaults();
  SetManagerInSlot(kNetworkManagerSlot, server);
  server->InitializeServer(4, 0);
  server->RegisterScriptRPC("Fire");
  server->SetRelayedCallLimit(INT32_MAX);  // the benchmark's player sends far more than a game's
  const NetworkViewID id{0, 5, NetworkViewID::kSceneKind};
  GameObject* object = MakeGameObjectWithComponents("Target", "Transform", "NetworkView", nullptr);
  auto* view = static_cast<NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
  view->SetStateSynchronization(0);
  view->SetViewID(id);
  object->Activate();
  netpeer::Peer a, b;
  int64_t received = 0;
  b.RegisterRPC("Fire", [&](const netpeer::RPCCallRecord& call) { received += call.bitCount; });
  if (!JoinAsPlayer(a, *server) || !JoinAsPlayer(b, *server)) {
    state.SkipWithError("players did not join");
    return;
  }
  netpeer::BitStream arguments;
  id.Write(arguments);
  const uint8_t mode = 1;
  arguments.WriteBits(&mode, 3);
  uint8_t payload[kArgumentBytes];
  std::memset(payload, 0x5A, sizeof payload);
  arguments.WriteBytes(payload, sizeof payload);
  netpeer::PeerAddress to;
  netpeer::PeerAddress::FromString("127.0.0.1", uint16_t(server->GetPort()), to);
  while (netpeer::PeerPacket* packet = b.Receive()) b.DeallocatePacket(packet);
  for (auto _ : state) {
    const int64_t before = received;
    a.RPC("Fire", arguments, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, to, false, nullptr);
    while (received == before) {
      server->NetworkUpdate();
      if (netpeer::PeerPacket* packet = b.Receive()) b.DeallocatePacket(packet);
    }
  }
  state.SetItemsProcessed(state.iterations());
  server->Disconnect(0, true);
  SetManagerInSlot(kNetworkManagerSlot, nullptr);
}
BENCHMARK(BM_RPCRelayedByTheServer)->UseRealTime();

void BM_BareENetPacketRelayedByTheServer(benchmark::State& state) {
  enet_initialize();
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  ENetHost* server = enet_host_create(&any, 4, 4, 0, 0);
  ENetHost* a = enet_host_create(&any, 4, 4, 0, 0);
  ENetHost* b = enet_host_create(&any, 4, 4, 0, 0);
  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = server->address.port;
  ENetPeer* fromA = enet_host_connect(a, &target, 4, 0);
  enet_host_connect(b, &target, 4, 0);
  ENetPeer* peers[2] = {nullptr, nullptr};
  int connected = 0;
  ENetEvent event;
  while (connected < 4) {
    for (ENetHost* host : {server, a, b})
      while (enet_host_service(host, &event, 1) > 0)
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
          if (host == server) peers[connected % 2] = event.peer;
          ++connected;
        }
  }
  // The same bytes as the relayed call's frame: id, name, bit count, view id, mode and arguments.
  uint8_t message[1 + 1 + 2 + 4 + 4 + 2 + 1 + kArgumentBytes];
  std::memset(message, 0x5A, sizeof message);
  for (auto _ : state) {
    enet_peer_send(fromA, 0, enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(a);
    bool delivered = false;
    while (!delivered) {
      while (enet_host_service(server, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          for (ENetPeer* peer : peers)
            if (peer != event.peer)
              enet_peer_send(
                  peer, 0, enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
          enet_packet_destroy(event.packet);
          enet_host_flush(server);
        }
      while (enet_host_service(b, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          delivered = true;
          benchmark::DoNotOptimize(event.packet->data[1]);
          enet_packet_destroy(event.packet);
        }
      while (enet_host_service(a, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  state.SetItemsProcessed(state.iterations());
  enet_host_destroy(b);
  enet_host_destroy(a);
  enet_host_destroy(server);
}
BENCHMARK(BM_BareENetPacketRelayedByTheServer)->UseRealTime();

// The server logs that no script takes the call, once per call: formatted, not printed.
int SilentConsole(int, const char*, va_list) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  RegisterNetworkingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
