#pragma once
// Fuzz entry over the network manager's packet dispatch: a running server and a client that
// connected to it (on 127.0.0.1), and views of scene and allocated ids observing Transforms.
// The input is a role byte (even: the server hears it, from a would-be player; odd: the client
// hears it, from its server) and then packets, each a length byte and that many bytes, handed
// to the manager as received ones. Shared by the libFuzzer target (which builds the world once)
// and the corpus replay of the tests (which builds it in its fixture).
//
// The other entries share the world: FuzzRPCCalls hands its input to the built-in and script
// call handlers as arriving call parameters, FuzzRelayMessages feeds the server packets as the
// relay proxy's and the facilitator's, FuzzMasterServerMessages feeds the master server
// interface packets and query-reply tables.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

struct FuzzedManagers {
  NetworkManager* server = nullptr;
  NetworkManager* client = nullptr;
  MasterServerInterface* master = nullptr;
  netpeer::PeerAddress player;  // where the server's packets seem to come from
};

inline FuzzedManagers*& FuzzedManagerWorld() {
  static FuzzedManagers* world = nullptr;
  return world;
}

/// Starts the server, connects the client (without waiting for the answer) and makes the views.
inline void BuildFuzzedManagerWorld(FuzzedManagers& world) {
  auto make = [] {
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->ResetToDefaults();
    return manager;
  };
  world.server = make();
  world.client = make();
  SetManagerInSlot(kNetworkManagerSlot, world.server);
  world.server->InitializeServer(4, 0);
  const uint16_t port = uint16_t(world.server->GetPort());
  SetManagerInSlot(kNetworkManagerSlot, world.client);
  world.client->Connect("127.0.0.1", port, "");
  netpeer::PeerAddress::FromString("127.0.0.1", 9, world.player);
  // A prefab of two views (GUID 1 2 3 4) for instantiations.
  GameObject* prefab = MakeGameObjectWithComponents("Prefab", "Transform", "NetworkView", nullptr);
  GameObject* part = MakeGameObjectWithComponents("Part", "Transform", "NetworkView", nullptr);
  part->GetTransform()->SetParent(prefab->GetTransform());
  world.server->m_AssetToPrefab[NetworkAssetGUID{{1, 2, 3, 4}}] = PPtr<GameObject>(prefab);
  world.server->OnLoadComplete(0);
  world.master = static_cast<MasterServerInterface*>(
      CreateObjectFromClassID(kMasterServerInterfaceClassID, 0, kMemBaseObject, kCreateObjectDefault));
  world.master->SetMasterServerAddress(world.player);
  const NetworkViewID ids[] = {{0, 1, NetworkViewID::kSceneKind},
                               {0, 1, NetworkViewID::kAllocatedKind},
                               {0, 51, NetworkViewID::kAllocatedKind},
                               {0, 101, NetworkViewID::kAllocatedKind}};
  int32_t mode = 1;
  for (const NetworkViewID& id : ids) {
    GameObject* object = MakeGameObjectWithComponents("Fuzzed", "Transform", "NetworkView", nullptr);
    auto* view = static_cast<NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
    view->ResetToDefaults();  // observes its Transform
    view->SetStateSynchronization(mode);
    mode = 3 - mode;
    view->SetViewID(id);
    object->Activate();
  }
}

/// The world of the tests' fixture, or one built once for the libFuzzer target.
inline FuzzedManagers* FuzzWorld() {
  FuzzedManagers* world = FuzzedManagerWorld();
  if (!world) {
    static FuzzedManagers own;
    RegisterNetworkingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    BuildFuzzedManagerWorld(own);
    world = FuzzedManagerWorld() = &own;
  }
  return world;
}

/// Hands each packet of the input (from byte 1: a length byte and that many bytes each) to
/// `take` as a received packet from `sender`.
template <class Take>
void ForEachFuzzedPacket(const uint8_t* data, size_t size, const netpeer::PeerAddress& sender, Take take) {
  std::vector<uint8_t> bytes;
  for (size_t at = 1; at < size;) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    bytes.assign(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    netpeer::PeerPacket packet;
    packet.sender = sender;
    packet.length = uint32_t(bytes.size());
    packet.data = bytes.data();
    take(packet);
  }
}

inline bool FuzzManagerPackets(const uint8_t* data, size_t size) {
  FuzzedManagers* world = FuzzWorld();
  if (size == 0) return true;
  const bool toClient = data[0] & 1;
  NetworkManager* manager = toClient ? world->client : world->server;
  SetManagerInSlot(kNetworkManagerSlot, manager);
  ForEachFuzzedPacket(data, size, toClient ? manager->GetServerAddress() : world->player,
                      [&](netpeer::PeerPacket& packet) { manager->ProcessReceivedPacket(packet); });
  return true;
}

/// The first byte picks the handler (script call, instantiation, destroy, batch answer, batch
/// request) and the sender (bit 7: the client's server, else the would-be player); the rest is
/// the call's parameter bits.
inline bool FuzzRPCCalls(const uint8_t* data, size_t size) {
  FuzzedManagers* world = FuzzWorld();
  if (size == 0) return true;
  const uint8_t pick = data[0] % 6;
  netpeer::RPCCallRecord call;
  call.data = data + 1;
  call.bitCount = uint32_t(size - 1) * 8;
  call.remoteTime = 1000;
  call.name = "Fuzzed";
  const bool toClient = pick == 3;
  NetworkManager* manager = toClient ? world->client : world->server;
  SetManagerInSlot(kNetworkManagerSlot, manager);
  call.sender = (data[0] & 0x80) ? manager->GetServerAddress() : world->player;
  const size_t buffered = manager->GetRPCBuffer().size();
  switch (pick) {
    case 0: manager->ReceiveRPC(call); break;
    case 1: manager->ReceiveInstantiate(call); break;
    case 2: manager->ReceiveDestroy(call); break;
    case 3: manager->ReceiveViewIDBatch(call); break;
    case 4: manager->SendViewIDBatch(call); break;
    default: {
      netpeer::BitStream parameters(call.data, size - 1, false);
      if (Object* clone = manager->InstantiatePrefab(parameters, world->player, 0)) {
        GameObject* object = dynamic_object_cast<GameObject>(clone);
        if (!object) {
          if (auto* component = dynamic_object_cast<Component>(clone)) object = component->GetGameObjectPtr();
        }
        DestroyObjectChecked(object, true);
      }
      break;
    }
  }
  // One arriving call keeps at most one record.
  return manager->GetRPCBuffer().size() <= buffered + 1;
}

/// The server hears the input's packets (a length byte and that many bytes each) as the relay
/// proxy's and the facilitator's (first byte bit 0 clear; the proxy is the would-be player's
/// address) or as its connection tester's peer's (bit 0 set; a tester of mode 1 or 2 by bit 1).
inline bool FuzzRelayMessages(const uint8_t* data, size_t size) {
  FuzzedManagers* world = FuzzWorld();
  if (size == 0) return true;
  NetworkManager* manager = world->server;
  SetManagerInSlot(kNetworkManagerSlot, manager);
  if (data[0] & 1) {
    ConnectionTester tester(world->player, (data[0] & 2) ? 1 : 2, 0.0);
    bool ended = false;
    ForEachFuzzedPacket(data, size, world->player, [&](netpeer::PeerPacket& packet) {
      if (!ended) ended = manager->HandleTesterPacket(tester, packet);
    });
    // An ended test holds a result; one that goes on holds none yet.
    return ended ? tester.testMode <= 0 : tester.result == kConnectionTestUndetermined;
  }
  manager->SetUseProxy(true);
  manager->SetProxyAddress(world->player);
  manager->SetFacilitatorAddress(world->player);
  ForEachFuzzedPacket(data, size, world->player,
                      [&](netpeer::PeerPacket& packet) { manager->ProcessReceivedPacket(packet); });
  manager->SetUseProxy(false);
  manager->SetProxyAddress({0, 10746});
  manager->SetFacilitatorAddress({0, 50005});
  return true;
}

/// The first byte: bit 0 set, the rest is a query reply's table; else packets (a length byte and
/// that many bytes each) from the master server (bit 1 clear) or a stranger.
inline bool FuzzMasterServerMessages(const uint8_t* data, size_t size) {
  FuzzedManagers* world = FuzzWorld();
  if (size == 0) return true;
  SetManagerInSlot(kNetworkManagerSlot, world->client);
  MasterServerInterface& master = *world->master;
  master.SetMasterServerAddress(world->player);
  if (data[0] & 1) {
    master.ReadHostList(data + 1, uint32_t(size - 1));
    for (const HostData& host : master.GetHostList())
      if (host.gameName.empty() || host.guid.empty() || host.ip.size() > netpeer::kTableBytesLimit / 16) return false;
    return true;
  }
  const bool stranger = data[0] & 2;
  ForEachFuzzedPacket(data, size, stranger ? netpeer::PeerAddress{1, 2} : master.GetMasterServerAddress(),
                      [&](netpeer::PeerPacket& packet) {
                        // A taken redirect would send the interface's peers to the input's
                        // addresses: only the stranger's (refused) ones are fed.
                        if (packet.length && packet.data[0] == kMasterServerRedirectID && !stranger) return;
                        master.ProcessPackets(packet);
                      });
  return true;
}
