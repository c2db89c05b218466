#pragma once
// Two network managers in one process on 127.0.0.1: a server and a client (or more), each put in
// manager slot 13 while it runs, as the views and logging routes find their manager there. The
// messages every active game object receives are recorded through a Transform handler, with the
// manager that was in the slot. Waits poll the peers' service threads with a generous limit that
// only stops a broken run from hanging; the send interval runs on a clock the test sets.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tests/TestSupport/ObjectTeardown.h"

namespace network_test {

constexpr uint64_t kWaitLimitMS = 10000;

struct ScriptMessage {
  std::string name;
  int64_t value;
  NetworkManager* manager;
  /// For "OnPlayerDisconnected": the leaving player was still listed, flagged, as it was told.
  bool leavingListedFlagged = false;
};

/// Bytes from hexadecimal digits; spaces between pairs are skipped.
inline std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> bytes;
  for (const char* c = text; c[0] && c[1]; c += 2) {
    if (*c == ' ') {
      --c;
      continue;
    }
    bytes.push_back(uint8_t(std::stoi(std::string(c, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::vector<ScriptMessage>& Messages() {
  static std::vector<ScriptMessage> messages;
  return messages;
}

inline double& Clock() {
  static double now = 0.0;
  return now;
}

inline void RecordMessage(Object* receiver, int32_t messageID, MessageData& data) {
  (void)receiver;
  ScriptMessage message{MessageRegistry::GetMessageName(messageID), data.type ? data.data.intValue : 0,
                        GetNetworkManagerPtr()};
  if (message.manager && message.name == "OnPlayerDisconnected")
    for (const NetworkPlayerEntry& entry : message.manager->PlayerList())
      message.leavingListedFlagged |= entry.playerID == message.value && entry.disconnected;
  Messages().push_back(message);
}

class NetworkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages().clear();
    Clock() = 0.0;
    NetworkManager::SetRealtimeClock([] { return Clock(); });
    InitializeObjectModel();
    for (const MessageIdentifier* message :
         {&kOnServerInitialized, &kOnPlayerConnected, &kOnConnectedToServer, &kOnPlayerDisconnected,
          &kOnDisconnectedFromServer, &kOnFailedToConnect, &kOnFailedToConnectToMasterServer,
          &kOnDisconnectedFromMasterServer, &kOnMasterServerEvent})
      RegisterMessageCallback(kTransformClassID, *message, &RecordMessage, message->parameterType);
    InitializeObjectModelGraphics();
    // One game object hears every message to all active game objects.
    listener = MakeGameObjectWithComponents("Listener", "Transform", nullptr);
    listener->Activate();
    server = MakeManager();
    client = MakeManager();
  }
  void TearDown() override {
    SetManagerInSlot(kNetworkManagerSlot, nullptr);
    for (NetworkManager* manager : managers) manager->Disconnect(0, true);
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
    NetworkManager::SetRealtimeClock(nullptr);
  }

  NetworkManager* MakeManager() {
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->ResetToDefaults();
    managers.push_back(manager);
    return manager;
  }
  static void Use(NetworkManager* manager) { SetManagerInSlot(kNetworkManagerSlot, manager); }
  /// Runs one frame step of every manager, each in the slot.
  void Step() {
    for (NetworkManager* manager : managers) {
      Use(manager);
      manager->NetworkUpdate();
    }
  }
  /// Steps until `done` holds; false when it never did.
  bool StepUntil(const std::function<bool()>& done) {
    const uint64_t end = netpeer::GetTimeMS() + kWaitLimitMS;
    while (!done()) {
      if (netpeer::GetTimeMS() > end) return false;
      Step();
      netpeer::SleepMS(1);
    }
    return true;
  }
  uint16_t StartServer(NetworkManager* manager, int32_t connections = 4) {
    Use(manager);
    EXPECT_EQ(manager->InitializeServer(connections, 0), 0);
    return uint16_t(manager->GetPort());
  }
  /// Connects `joining` to the server and waits for its player id.
  void Join(NetworkManager* joining, uint16_t port) {
    Use(joining);
    ASSERT_EQ(joining->Connect("127.0.0.1", port, ""), 0);
    ASSERT_TRUE(StepUntil([&] { return joining->IsClient(); }));
  }
  static size_t CountMessages(const std::string& name, NetworkManager* manager) {
    size_t n = 0;
    for (const ScriptMessage& m : Messages()) n += m.name == name && m.manager == manager;
    return n;
  }
  /// A game object with a view observing its Transform, made while `manager` is in the slot.
  NetworkView* MakeView(NetworkManager* manager, const NetworkViewID& id, int32_t mode = 1) {
    Use(manager);
    GameObject* object = MakeGameObjectWithComponents("Networked", "Transform", "NetworkView", nullptr);
    auto* view = static_cast<NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
    view->SetStateSynchronization(mode);
    view->ResetToDefaults();
    view->SetViewID(id);
    object->Activate();
    return view;
  }

  GameObject* listener = nullptr;
  NetworkManager* server = nullptr;
  NetworkManager* client = nullptr;
  std::vector<NetworkManager*> managers;
};

inline netpeer::PeerAddress Loopback(uint16_t port) { return {htonl(INADDR_LOOPBACK), port}; }

/// A bare library peer joined to a manager server as one player; records every call of `name`.
struct BarePlayer {
  netpeer::Peer peer;
  std::vector<netpeer::RPCCallRecord> calls;
  std::vector<std::vector<uint8_t>> callBits;
  std::vector<std::vector<uint8_t>> raw;
  netpeer::PeerAddress server;

  void Listen(const std::string& name) {
    peer.RegisterRPC(name, [this](const netpeer::RPCCallRecord& call) {
      calls.push_back(call);
      callBits.emplace_back(call.data, call.data + (call.bitCount + 7) / 8);
    });
  }
  /// Runs received calls; keeps other packets.
  void Poll() {
    while (netpeer::PeerPacket* packet = peer.Receive()) {
      raw.emplace_back(packet->data, packet->data + packet->length);
      peer.DeallocatePacket(packet);
    }
  }
};

/// A manager server with bare library peers as its players.
class BarePlayerFixture : public NetworkFixture {
 protected:
  void TearDown() override {
    players.clear();
    NetworkFixture::TearDown();
  }
  /// Joins a new bare player, listening to the calls of `listen` from the start.
  BarePlayer& AddPlayer(uint16_t port, const char* listen = nullptr) {
    players.push_back(std::make_unique<BarePlayer>());
    BarePlayer& player = *players.back();
    if (listen) player.Listen(listen);
    player.server = Loopback(port);
    EXPECT_TRUE(player.peer.Startup(0, 0));
    EXPECT_TRUE(player.peer.Connect("127.0.0.1", port, ""));
    const size_t before = server->PlayerList().size();
    EXPECT_TRUE(StepUntil([&] {
      player.Poll();
      for (const auto& bytes : player.raw)
        if (bytes[0] == netpeer::kIDConnectionRequestAccepted) return true;
      return false;
    }));
    netpeer::BitStream init;
    WriteClientInit(init);
    player.peer.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, player.server, false);
    EXPECT_TRUE(StepUntil([&] {
      player.Poll();
      return server->PlayerList().size() > before;
    }));
    return player;
  }
  void PollAll() {
    for (auto& player : players) player->Poll();
  }
  /// Steps until the player holds `count` calls (or the wait limit passes).
  bool WaitForCalls(BarePlayer& player, size_t count) {
    return StepUntil([&] {
      PollAll();
      return player.calls.size() >= count;
    });
  }
  /// Lets packets in flight arrive.
  void Settle() {
    for (int i = 0; i < 50; ++i) {
      Step();
      PollAll();
      netpeer::SleepMS(2);
    }
  }
  std::vector<std::unique_ptr<BarePlayer>> players;
};

}  // namespace network_test
