// A reliable round trip on loopback: a client sends 32 bytes reliable ordered, the server echoes
// them, the client takes the echo. Through the network library's peer (its service threads and
// the handshake done before timing) against bare ENet hosts serviced on the benchmark's thread.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"

namespace {

// Measures one reliable 32-byte message to a server and its echo back over loopback, first through
// netpeer::Peer and then through plain ENet hosts. Each benchmark sets up its own server and
// client and completes the connection before the timed loop. Within an iteration one thread plays
// both roles, polling the server to echo and the client until the echo arrives.
constexpr uint32_t kMessageSize = 32;

void BM_NetPeerReliableRoundTrip(benchmark::State& state) {
  netpeer::Peer server, client;
  if (!server.Startup(4, 0) || !client.Startup(0, 0) || !client.Connect("127.0.0.1", server.GetOwnAddress().port, "")) {
    state.SkipWithError("peers did not start");
    return;
  }
  netpeer::PeerAddress serverAddress;
  netpeer::PeerAddress::FromString("127.0.0.1", server.GetOwnAddress().port, serverAddress);
  // Both sides report the connection before timing starts.
  int reported = 0;
  // Waits up to 5 seconds for one packet from each side, without checking its type. Traffic starts
  // only once two have arrived.
  for (uint64_t end = netpeer::GetTimeMS() + 5000; reported < 2 && netpeer::GetTimeMS() < end;) {
    for (netpeer::Peer* peer : {&server, &client})
      if (netpeer::PeerPacket* packet = peer->ReceiveRaw()) {
        ++reported;
        peer->DeallocatePacket(packet);
      }
  }
  if (reported < 2) {
    state.SkipWithError("no connection");
    return;
  }
  uint8_t message[kMessageSize];
  std::memset(message, 0x5A, sizeof message);
  message[0] = 200;
  for (auto _ : state) {
    client.Send(message, kMessageSize, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, serverAddress, false);
    bool echoed = false;
    while (!echoed) {
      if (netpeer::PeerPacket* packet = server.ReceiveRaw()) {
        // The echo is sent from the received packet's own data, so the packet is deallocated only
        // after Send.
        server.Send(packet->data, packet->length, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender,
                    false);
        server.DeallocatePacket(packet);
      }
      if (netpeer::PeerPacket* packet = client.ReceiveRaw()) {
        echoed = true;
        benchmark::DoNotOptimize(packet->data[1]);
        client.DeallocatePacket(packet);
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because the peers work on their own service threads, which the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_NetPeerReliableRoundTrip)->UseRealTime();

void BM_BareENetReliableRoundTrip(benchmark::State& state) {
  enet_initialize();
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  any.port = 0;
  ENetHost* server = enet_host_create(&any, 4, 4, 0, 0);
  ENetHost* client = enet_host_create(&any, 4, 4, 0, 0);
  ENetAddress target{};
  enet_address_set_host(&target, "127.0.0.1");
  target.port = server->address.port;
  ENetPeer* toServer = enet_host_connect(client, &target, 4, 0);
  ENetEvent event;
  int connected = 0;
  // The handshake needs both hosts serviced in turn, waiting up to 1 ms each. It raises one
  // connect event on each host, hence the count of two.
  while (connected < 2) {
    for (ENetHost* host : {server, client})
      while (enet_host_service(host, &event, 1) > 0)
        if (event.type == ENET_EVENT_TYPE_CONNECT) ++connected;
  }
  uint8_t message[kMessageSize];
  std::memset(message, 0x5A, sizeof message);
  for (auto _ : state) {
    enet_peer_send(toServer, 0, enet_packet_create(message, kMessageSize, ENET_PACKET_FLAG_RELIABLE));
    // Sends the queued packet now instead of at the next service call.
    enet_host_flush(client);
    bool echoed = false;
    while (!echoed) {
      // A timeout of 0 polls without sleeping, so no wait is added to the round trip.
      while (enet_host_service(server, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          // enet_packet_create copies the bytes by default, so the received packet can be
          // destroyed right after; the new one belongs to ENet once sent.
          enet_peer_send(event.peer, 0,
                         enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
          enet_packet_destroy(event.packet);
          enet_host_flush(server);
        }
      while (enet_host_service(client, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          echoed = true;
          benchmark::DoNotOptimize(event.packet->data[1]);
          enet_packet_destroy(event.packet);
        }
    }
  }
  state.SetItemsProcessed(state.iterations());
  enet_host_destroy(client);
  enet_host_destroy(server);
}
BENCHMARK(BM_BareENetReliableRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
