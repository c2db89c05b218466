// Remote procedure calls through a server manager on 127.0.0.1 with bare library peers as its
// players: the relay by mode and groups, the buffer replayed to late joiners, removal of buffered
// calls, targeted relays, the per-player limit; and the built-in calls: instantiation of a
// prefab with its view ids, destruction, view-id batches and scene view ids.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace network_test;

namespace {

/// A call's parameters: view id, 3 mode bits, then an int.
netpeer::BitStream Payload(const NetworkViewID& view, uint8_t mode, int32_t value) {
  netpeer::BitStream stream;
  view.Write(stream);
  stream.WriteBits(&mode, 3);
  stream.WriteUInt32(uint32_t(value));
  return stream;
}

using NetworkRPCTest = BarePlayerFixture;

}  // namespace

TEST_F(NetworkRPCTest, ABufferedCallToOthersReachesThePlayersWhoseGroupsAllowItAndJoinsTheBuffer) {
  const uint16_t port = StartServer(server, 8);
  server->RegisterScriptRPC("Fire");
  const NetworkViewID id{0, 5, NetworkViewID::kSceneKind};
  NetworkView* view = MakeView(server, id, 0);
  view->SetGroup(2);
  for (int i = 0; i < 4; ++i) AddPlayer(port, "Fire");
  ASSERT_EQ(server->PlayerList()[2].playerID, 3);
  ASSERT_TRUE(server->SetSendingEnabled(2, 2, false));  // player 2 takes no calls of group 2

  LogCapture log;
  netpeer::BitStream payload = Payload(id, 6, 77);
  const uint64_t sentAt = 1234;
  ASSERT_TRUE(players[2]->peer.RPC("Fire", payload, netpeer::kHighPriority, netpeer::kReliableOrdered, 0,
                                   players[2]->server, false, &sentAt));
  ASSERT_TRUE(WaitForCalls(*players[0], 1));
  ASSERT_TRUE(WaitForCalls(*players[3], 1));
  Settle();
  EXPECT_TRUE(players[1]->calls.empty()) << "its send groups leave out group 2";
  EXPECT_TRUE(players[2]->calls.empty()) << "the sender does not hear its own call";
  EXPECT_EQ(players[0]->calls[0].remoteTime, sentAt) << "the sender's time goes along";
  EXPECT_EQ(players[0]->callBits[0],
            std::vector<uint8_t>(payload.GetData(), payload.GetData() + payload.GetNumberOfBytesUsed()));
  ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
  EXPECT_EQ(server->GetRPCBuffer()[0].sender, 3);
  EXPECT_EQ(server->GetRPCBuffer()[0].group, 2);
  EXPECT_EQ(server->GetRPCBuffer()[0].viewID, id);
  EXPECT_TRUE(
      log.Contains("RPC call failed because the function 'Fire' does not exist in any script attached to'Networked'"));

  // Two more calls, then a late joiner receives all three in order whatever its groups.
  for (int32_t value : {78, 79}) {
    netpeer::BitStream more = Payload(id, 4, value);
    players[0]->peer.RPC("Fire", more, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, players[0]->server, false,
                         nullptr);
  }
  ASSERT_TRUE(StepUntil([&] { return server->GetRPCBuffer().size() == 3; }));
  BarePlayer& late = AddPlayer(port, "Fire");
  ASSERT_TRUE(WaitForCalls(late, 3));
  for (size_t i = 0; i < 3; ++i) {
    netpeer::BitStream got(late.callBits[i].data(), late.callBits[i].size(), false);
    NetworkViewID readID;
    uint8_t mode = 0;
    uint32_t value = 0;
    NetworkViewID::Read(got, readID);
    got.ReadBits(&mode, 3);
    got.ReadUInt32(value);
    EXPECT_EQ(value, 77u + i);
  }
}

TEST_F(NetworkRPCTest, RemovalByPlayerViewAndGroupMask) {
  StartServer(server);
  server->SetDebugLevel(1);
  netpeer::BitStream parameters = Payload({0, 1, NetworkViewID::kSceneKind}, 4, 0);
  server->BufferRPC("A", 1, {0, 1, NetworkViewID::kSceneKind}, 0, parameters);
  server->BufferRPC("B", 2, {0, 2, NetworkViewID::kSceneKind}, 1, parameters);
  server->BufferRPC("C", 1, {0, 2, NetworkViewID::kSceneKind}, 1, parameters);
  LogCapture log;
  server->RemoveBufferedRPCs(-1, NetworkViewID::Unassigned(), 0);
  EXPECT_EQ(server->GetRPCBuffer().size(), 3u) << "mask 0 removes nothing";
  EXPECT_TRUE(log.Contains("0 RPC function were removed with RemoveRPC"));
  server->RemoveBufferedRPCs(1, {0, 2, NetworkViewID::kSceneKind}, ~0u);
  ASSERT_EQ(server->GetRPCBuffer().size(), 2u);
  EXPECT_TRUE(log.Contains("RPC C with SceneID: 2 Level Prefix: 0, player ID 1 and group 1, removed from RPC buffer."));
  server->RemoveBufferedRPCs(-1, NetworkViewID::Unassigned(), ~0u);
  EXPECT_TRUE(server->GetRPCBuffer().empty());
}

TEST_F(NetworkRPCTest, AClientsRemovalGoesToTheServerAsMessage130) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  Use(server);
  netpeer::BitStream parameters = Payload({0, 1, NetworkViewID::kSceneKind}, 4, 0);
  server->BufferRPC("A", 1, {0, 1, NetworkViewID::kSceneKind}, 3, parameters);
  server->BufferRPC("B", 1, {0, 1, NetworkViewID::kSceneKind}, 4, parameters);
  Use(client);
  client->RemoveBufferedRPCs(1, {0, 1, NetworkViewID::kSceneKind}, 1u << 3);
  EXPECT_TRUE(client->GetRPCBuffer().empty());
  ASSERT_TRUE(StepUntil([&] { return server->GetRPCBuffer().size() == 1; }));
  EXPECT_EQ(server->GetRPCBuffer()[0].name, "B");
}

TEST_F(NetworkRPCTest, ATargetedCallIsPassedToItsPlayerWithTheRelayFlagCleared) {
  const uint16_t port = StartServer(server);
  server->RegisterScriptRPC("Whisper");
  BarePlayer& from = AddPlayer(port);
  BarePlayer& to = AddPlayer(port, "Whisper");
  const NetworkViewID id{0, 3, NetworkViewID::kSceneKind};
  netpeer::BitStream call;
  id.Write(call);
  const uint8_t mode = 3;
  call.WriteBits(&mode, 3);
  call.Write1();
  call.WriteUInt32(2);
  call.WriteUInt32(0xCAFE);
  ASSERT_TRUE(from.peer.RPC("Whisper", call, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, from.server, false,
                            nullptr));
  ASSERT_TRUE(WaitForCalls(to, 1));
  netpeer::BitStream got(to.callBits[0].data(), to.callBits[0].size(), false);
  NetworkViewID readID;
  uint8_t readMode = 0;
  bool relay = true;
  uint32_t value = 0;
  ASSERT_TRUE(NetworkViewID::Read(got, readID));
  got.ReadBits(&readMode, 3);
  got.ReadBit(relay);
  got.ReadUInt32(value);
  EXPECT_EQ(readID, id);
  EXPECT_EQ(readMode, 3);
  EXPECT_FALSE(relay);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(to.calls[0].bitCount, 16u + 3 + 1 + 32);

  LogCapture log;
  call = netpeer::BitStream();
  id.Write(call);
  call.WriteBits(&mode, 3);
  call.Write1();
  call.WriteUInt32(9);
  from.peer.RPC("Whisper", call, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, from.server, false, nullptr);
  ASSERT_TRUE(StepUntil(
      [&] { return log.Contains("Couldn't relay RPC call 'Whisper' because the player 9 is not connected"); }));
}

TEST_F(NetworkRPCTest, APlayerPastTheCallLimitIsDroppedForTheRestOfTheSecond) {
  const uint16_t port = StartServer(server);
  server->RegisterScriptRPC("Spam");
  const NetworkViewID id{0, 5, NetworkViewID::kSceneKind};
  MakeView(server, id, 0);
  BarePlayer& sender = AddPlayer(port);
  AddPlayer(port, "Spam");
  LogCapture log;
  for (int32_t i = 0; i < kMaxRelayedCallsPerSecond + 5; ++i) {
    netpeer::BitStream payload = Payload(id, 1, i);
    sender.peer.RPC("Spam", payload, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, sender.server, false,
                    nullptr);
  }
  ASSERT_TRUE(StepUntil([&] { return log.Contains("more than 256 calls in one second"); }));
  Settle();
  EXPECT_EQ(players[1]->calls.size(), size_t(kMaxRelayedCallsPerSecond));
  Clock() = 1.5;
  netpeer::BitStream payload = Payload(id, 1, 0);
  sender.peer.RPC("Spam", payload, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, sender.server, false, nullptr);
  EXPECT_TRUE(WaitForCalls(*players[1], size_t(kMaxRelayedCallsPerSecond) + 1)) << "a new second admits it again";
}

// --- instantiation and destruction ---------------------------------------------------------------

namespace {

class NetworkInstantiateTest : public NetworkRPCTest {
 protected:
  /// A prefab: a root with one view and two children with one view each (depth first: root,
  /// first child, second child), and its GUID in the server's prefab map.
  GameObject* MakePrefab() {
    Use(server);
    GameObject* root = MakeGameObjectWithComponents("Ship", "Transform", "NetworkView", nullptr);
    for (const char* name : {"Turret", "Engine"}) {
      GameObject* child = MakeGameObjectWithComponents(name, "Transform", "NetworkView", nullptr);
      child->GetTransform()->SetParent(root->GetTransform());
      child->Activate();
    }
    root->Activate();
    server->m_AssetToPrefab[guid] = PPtr<GameObject>(root);
    server->OnLoadComplete(0);
    return root;
  }
  netpeer::BitStream Instantiation(int32_t group, uint8_t component, const std::vector<NetworkViewID>& ids) {
    netpeer::BitStream stream;
    NetworkBitStream writer(stream, false);
    writer.SerializeInt(&group);
    for (uint32_t part : guid.data) {
      int32_t value = int32_t(part);
      writer.SerializeInt(&value);
    }
    char index = char(component);
    writer.SerializeChar(&index);
    Vector3f position(1, 2, 3);
    Quaternionf rotation(0, 0, 0, 1);
    writer.SerializeVector3(&position, 0);
    writer.SerializeQuaternion(&rotation, 0);
    int32_t count = int32_t(ids.size());
    writer.SerializeInt(&count);
    for (NetworkViewID id : ids) writer.SerializeViewID(&id);
    return stream;
  }
  static std::vector<NetworkView*> ViewsOf(GameObject& root) {
    std::vector<NetworkView*> views{static_cast<NetworkView*>(root.QueryComponentExactClass(kNetworkViewClassID))};
    Transform* transform = root.GetTransform();
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
      views.push_back(static_cast<NetworkView*>(
          transform->GetChild(i)->GetGameObject().QueryComponentExactClass(kNetworkViewClassID)));
    return views;
  }
  NetworkAssetGUID guid{{11, 22, 33, 44}};
};

}  // namespace

TEST_F(NetworkInstantiateTest, ViewIdsGoToThePrefabsViewsDepthFirstAndAMismatchIsLogged) {
  StartServer(server);
  MakePrefab();
  const NetworkViewID a{0, 60, 0}, b{0, 61, 0}, c{0, 62, 0}, d{0, 63, 0};
  struct Case {
    std::vector<NetworkViewID> ids;
    std::vector<NetworkViewID> expected;
    bool mismatch;
  } cases[] = {{{a, b}, {a, b, NetworkViewID::Unassigned()}, true},
               {{a, b, c}, {a, b, c}, false},
               {{a, b, c, d}, {a, b, c}, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.ids.size());
    LogCapture log;
    netpeer::BitStream parameters = Instantiation(0, 255, test.ids);
    Object* clone = server->InstantiatePrefab(parameters, netpeer::PeerAddress::Unassigned(), 0);
    ASSERT_NE(clone, nullptr);
    auto* object = static_cast<GameObject*>(clone);
    EXPECT_STREQ(object->GetName(), "Ship(Clone)");
    const std::vector<NetworkView*> views = ViewsOf(*object);
    ASSERT_EQ(views.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(views[i]->GetViewID(), test.expected[i]) << i;
    EXPECT_EQ(log.Contains("Network.Instantiate received non-matching number of view id's as contained in prefab"),
              test.mismatch);
    EXPECT_EQ(object->GetTransform()->GetPosition().z, 3.0f);
  }
}

TEST_F(NetworkInstantiateTest, RefusedInstantiationsCreateNothing) {
  StartServer(server);
  GameObject* prefab = MakePrefab();
  const int32_t components = prefab->GetComponentCount();
  struct Case {
    const char* error;
    netpeer::BitStream parameters;
  } cases[] = {
      {"component index is out of bounds.", Instantiation(0, uint8_t(components), {})},
      {"malformed instantiation",
       [&] {
         netpeer::BitStream cut = Instantiation(0, 255, {{0, 1, 0}});
         netpeer::BitStream shorter;
         shorter.WriteStreamBits(cut.GetData(), cut.GetNumberOfBitsUsed() - 8);
         return shorter;
       }()},
      {"malformed instantiation",
       [&] {
         netpeer::BitStream huge = Instantiation(0, 255, {});
         netpeer::BitStream claimed;
         claimed.WriteStreamBits(huge.GetData(), huge.GetNumberOfBitsUsed() - 32);
         claimed.WriteUInt32(1u << 30);
         return claimed;
       }()},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.error);
    LogCapture log;
    EXPECT_EQ(server->InstantiatePrefab(test.parameters, netpeer::PeerAddress::Unassigned(), 0), nullptr);
    EXPECT_TRUE(log.Contains(test.error));
  }
  server->m_AssetToPrefab.clear();
  LogCapture log;
  netpeer::BitStream parameters = Instantiation(0, 255, {});
  EXPECT_EQ(server->InstantiatePrefab(parameters, netpeer::PeerAddress::Unassigned(), 0), nullptr);
  EXPECT_TRUE(log.Contains("the asset couldn't be found in the project"));
}

TEST_F(NetworkInstantiateTest, AClientsInstantiationIsCreatedRelayedAndBufferedUnlessItsGroupIsDisabled) {
  const uint16_t port = StartServer(server);
  MakePrefab();
  BarePlayer& sender = AddPlayer(port);
  BarePlayer& other = AddPlayer(port, "__RPCNetworkInstantiate");
  const NetworkViewID mine{0, 50, 0};
  netpeer::BitStream parameters = Instantiation(1, 255, {mine, {0, 51, 0}, {0, 52, 0}});
  ASSERT_TRUE(sender.peer.RPC("__RPCNetworkInstantiate", parameters, netpeer::kHighPriority, netpeer::kReliableOrdered,
                              0, sender.server, false, nullptr));
  ASSERT_TRUE(WaitForCalls(other, 1));
  EXPECT_NE(server->FindView(mine), nullptr);
  ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
  EXPECT_EQ(server->GetRPCBuffer()[0].sender, 1);

  ASSERT_TRUE(server->SetReceivingEnabled(1, 2, false));
  server->SetDebugLevel(1);
  LogCapture log;
  netpeer::BitStream disabled = Instantiation(2, 255, {{0, 53, 0}});
  sender.peer.RPC("__RPCNetworkInstantiate", disabled, netpeer::kHighPriority, netpeer::kReliableOrdered, 0,
                  sender.server, false, nullptr);
  ASSERT_TRUE(StepUntil([&] {
    return log.Contains("Network.Instantiate was ignored since the group of the network view is disabled.");
  }));
  Settle();
  EXPECT_EQ(other.calls.size(), 1u);
  EXPECT_EQ(server->GetRPCBuffer().size(), 1u);
}

TEST_F(NetworkInstantiateTest, ADestroyIsTakenOnlyFromTheViewsOwnerAndAnUnknownViewIsStillRelayedInGroup0) {
  const uint16_t port = StartServer(server);
  BarePlayer& owner = AddPlayer(port);
  BarePlayer& other = AddPlayer(port, "__RPCNetworkDestroy");
  // Player 1's first batch is batch 0 (ids 0-49).
  const NetworkViewID owned{0, 10, 0};
  NetworkView* view = MakeView(server, owned, 0);
  view->SetGroup(4);
  const int32_t viewObject = view->GetGameObject().GetInstanceID();

  LogCapture log;
  netpeer::BitStream stream;
  owned.Write(stream);
  other.peer.RPC("__RPCNetworkDestroy", stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, other.server,
                 false, nullptr);
  ASSERT_TRUE(StepUntil([&] { return log.Contains("who does not own it, was ignored."); }));
  EXPECT_NE(server->FindView(owned), nullptr);

  owner.peer.RPC("__RPCNetworkDestroy", stream, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, owner.server,
                 false, nullptr);
  ASSERT_TRUE(WaitForCalls(other, 1));
  EXPECT_EQ(server->FindView(owned), nullptr);
  (void)viewObject;

  const NetworkViewID unknown{0, 11, 0};
  netpeer::BitStream missing;
  unknown.Write(missing);
  ASSERT_TRUE(server->SetSendingEnabled(2, 0, true));
  owner.peer.RPC("__RPCNetworkDestroy", missing, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, owner.server,
                 false, nullptr);
  ASSERT_TRUE(WaitForCalls(other, 2));
  EXPECT_TRUE(log.Contains(
      "Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 11' could not be located."));
}

TEST_F(NetworkInstantiateTest, AClientAskingForABatchGetsTheNextOneFromTheServer) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  const size_t had = client->GetViewIDAllocator().GetOwnBatches().size();
  client->GetViewIDAllocator().SetPendingRequests(1);
  netpeer::BitStream none;
  ASSERT_TRUE(client->GetPeer().RPC("__RPCRequestViewIDBatch", none, netpeer::kHighPriority, netpeer::kReliableOrdered,
                                    0, client->GetServerAddress(), false, nullptr));
  ASSERT_TRUE(StepUntil([&] { return client->GetViewIDAllocator().GetOwnBatches().size() == had + 1; }));
  EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().back(), 2u);
  EXPECT_EQ(client->GetViewIDAllocator().GetPendingRequests(), 0);
  EXPECT_EQ(server->GetViewIDAllocator().OwnerOf({0, 100, 0}), 1);
}

TEST_F(NetworkInstantiateTest, TheServersOwnInstantiationGoesToEveryPlayerAndIntoTheBuffer) {
  const uint16_t port = StartServer(server);
  GameObject* prefab = MakePrefab();
  BarePlayer& player = AddPlayer(port, "__RPCNetworkInstantiate");
  Use(server);
  Object* clone = server->Instantiate(*prefab, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), 0);
  ASSERT_NE(clone, nullptr);
  for (NetworkView* view : ViewsOf(*static_cast<GameObject*>(clone)))
    EXPECT_EQ(server->GetViewIDAllocator().OwnerOf(view->GetViewID()), 0) << view->GetViewID().ToString();
  ASSERT_TRUE(WaitForCalls(player, 1));
  ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
  EXPECT_EQ(server->GetRPCBuffer()[0].sender, 0);
}

TEST_F(NetworkInstantiateTest, SceneViewIdsThatAreZeroOrTakenAreReplacedByTheNextFreeOne) {
  NetworkView* first = MakeView(server, {0, 4, NetworkViewID::kSceneKind});
  MakeView(server, {0, 9, NetworkViewID::kSceneKind});
  LogCapture log;
  EXPECT_EQ(server->FixSceneViewID(*first, {0, 4, NetworkViewID::kSceneKind}),
            NetworkViewID({0, 4, NetworkViewID::kSceneKind}));
  EXPECT_EQ(server->FixSceneViewID(*first, {0, 9, NetworkViewID::kSceneKind}),
            NetworkViewID({0, 10, NetworkViewID::kSceneKind}));
  EXPECT_EQ(server->FixSceneViewID(*first, {0, 0, NetworkViewID::kSceneKind}),
            NetworkViewID({0, 10, NetworkViewID::kSceneKind}));
  EXPECT_TRUE(log.Contains("Fixing invalid scene view ID SceneID: 0 Level Prefix: 0"));
}
