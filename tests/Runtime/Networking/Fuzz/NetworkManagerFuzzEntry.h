#pragma once
// Fuzz entry over the network manager's packet dispatch: a running server and a client that
// connected to it (on 127.0.0.1), and views of scene and allocated ids observing Transforms.
// The input is a role byte (even: the server hears it, from a would-be player; odd: the client
// hears it, from its server) and then packets, each a length byte and that many bytes, handed
// to the manager as received ones. Shared by the libFuzzer target (which builds the world once)
// and the corpus replay of the tests (which builds it in its fixture).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"

struct FuzzedManagers {
  NetworkManager* server = nullptr;
  NetworkManager* client = nullptr;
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
  const NetworkViewID ids[] = {{0, 1, NetworkViewID::kSceneKind}, {0, 1, NetworkViewID::kAllocatedKind},
                               {0, 51, NetworkViewID::kAllocatedKind}, {0, 101, NetworkViewID::kAllocatedKind}};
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

inline bool FuzzManagerPackets(const uint8_t* data, size_t size) {
  FuzzedManagers* world = FuzzedManagerWorld();
  if (!world) {
    static FuzzedManagers own;
    RegisterNetworkingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    BuildFuzzedManagerWorld(own);
    world = FuzzedManagerWorld() = &own;
  }
  if (size == 0) return true;
  const bool toClient = data[0] & 1;
  NetworkManager* manager = toClient ? world->client : world->server;
  SetManagerInSlot(kNetworkManagerSlot, manager);
  std::vector<uint8_t> bytes;
  for (size_t at = 1; at < size;) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    bytes.assign(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    netpeer::PeerPacket packet;
    packet.sender = toClient ? manager->GetServerAddress() : world->player;
    packet.length = uint32_t(bytes.size());
    packet.data = bytes.data();
    manager->ProcessReceivedPacket(packet);
  }
  return true;
}
