// The legacy networking through its managed wrappers: a script's "OnSerializeNetworkView"
// writing and reading its state through the BitStream, the Network front, players, view ids and
// the view lookup, and a BitStream used outside its pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "Managed/Engine/Network.h"
#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Managed/Engine/NetworkTestScripts.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using NetworkScripts::StateScript;

class NetworkBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    manager = InstallManager<NetworkManager>(kNetworkManagerSlot);
  }
  void TearDown() override {
    manager->Disconnect(0, true);
    BindingTest::TearDown();
  }
  /// A view observing a StateScript on a new game object.
  std::pair<::NetworkView*, StateScript*> MakeScriptedView(const char* name, const NetworkViewID& id) {
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", "NetworkView", nullptr);
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(go));
    auto* script = static_cast<StateScript*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<StateScript>())));
    auto* view = static_cast<::NetworkView*>(go->QueryComponentExactClass(kNetworkViewClassID));
    view->SetObserved(static_cast<Component*>(NativeObjectFromScripting(script)));
    view->SetViewID(id);
    return {view, script};
  }
  static std::string Utf8(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string("<null>"); }

  NetworkManager* manager = nullptr;
};

}  // namespace

TEST_F(NetworkBindings, AScriptsStateTravelsThroughItsBitStream) {
  auto [sentView, sent] = MakeScriptedView("Sender", {0, 7, NetworkViewID::kSceneKind});
  auto [gotView, got] = MakeScriptedView("Receiver", {0, 7, NetworkViewID::kSceneKind});
  sent->alive = true;
  sent->shield = -300;
  sent->health = 75;
  sent->speed = 2.5f;
  sent->heading = VE::Vector3{1, 2, 3};
  sent->label = CreateScriptingStringFromUTF8("scout", 5);
  sent->target = VE::NetworkViewID{0, 12, 0};
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    sentView->SetStateSynchronization(mode);
    gotView->SetStateSynchronization(mode);
    netpeer::BitStream stream;
    std::vector<uint8_t> newState;
    EXPECT_TRUE(sentView->PackState(stream, mode == 1 ? &newState : nullptr, nullptr, 0, kInitialStateMessageID));
    EXPECT_FALSE(sent->wasReading);
    stream.SkipBits(8 + 64 + 8 + 16);
    NetworkMessageInfo info;
    info.timestamp = 4.5;
    info.viewID = gotView->GetViewID();
    gotView->ReceiveState(stream, info, kInitialStateMessageID);
    EXPECT_TRUE(got->wasReading);
    EXPECT_TRUE(got->alive);
    EXPECT_EQ(got->shield, -300);
    EXPECT_EQ(got->health, 75);
    EXPECT_EQ(got->speed, 2.5f);
    EXPECT_EQ(got->heading.z, 3.0f);
    EXPECT_EQ(Utf8(got->label), "scout");
    EXPECT_EQ(got->target.m_ID, 12);
    EXPECT_EQ(got->lastTimestamp, 4.5);
    EXPECT_EQ(got->lastViewID, 7);
  }
  EXPECT_EQ(sent->passes, 2);
  EXPECT_EQ(sent->lastTimestamp, -1.0) << "a writing pass has no time";
}

TEST_F(NetworkBindings, ABitStreamOutsideItsPassRaises) {
  auto* stream = RuntimeApi::New<VE::BitStream>();
  int32_t value = 1;
  float number = 0;
  VE::NetworkPlayer player{3};
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { stream->SerializeInt(value); }), "CHECK_PTR");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { stream->SerializeFloatDefaultDelta(number); }),
            "CHECK_PTR");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { stream->SerializeNetworkPlayer(player); }),
            "CHECK_PTR");
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { stream->get_isReading(); }), "CHECK_PTR");
}

// A writing stream in delta mode keeps each written value in its new state: the bool as the
// byte the wrapper handed over, and a float as unchanged while within the maximum delta.
TEST_F(NetworkBindings, TheBitStreamWrappersPassOneForTrueAndTheDefaultDelta) {
  auto* stream = RuntimeApi::New<VE::BitStream>();
  for (bool reading : {false, true}) {
    netpeer::BitStream bits;
    ::NetworkBitStream native(bits, reading);
    stream->Bind(&native);
    EXPECT_EQ(stream->get_isWriting(), !stream->get_isReading());
    EXPECT_EQ(stream->get_isReading(), reading);
  }
  {
    netpeer::BitStream bits;
    std::vector<uint8_t> newState;
    const uint8_t previous[1] = {0};
    ::NetworkBitStream native(bits, &newState, previous, 1, false);
    stream->Bind(&native);
    bool alive = true;
    stream->SerializeBool(alive);
    EXPECT_EQ(newState, std::vector<uint8_t>{1}) << "true crosses as 1";
    EXPECT_TRUE(alive);
  }
  // Previous value 0: a new value of exactly 0.00001f stays unchanged, the next float up does not.
  struct Case {
    float value;
    bool changed;
  };
  const float delta = 0.00001f;
  for (const Case& c : {Case{delta, false}, Case{std::nextafter(delta, 1.0f), true}, Case{-delta, false}}) {
    SCOPED_TRACE(c.value);
    const float zero = 0;
    uint8_t previous[4];
    std::memcpy(previous, &zero, 4);
    for (int form = 0; form < 3; ++form) {
      netpeer::BitStream bits;
      std::vector<uint8_t> newState;
      std::vector<uint8_t> previousState;
      for (int i = 0; i < 4; ++i) previousState.insert(previousState.end(), previous, previous + 4);
      ::NetworkBitStream native(bits, &newState, previousState.data(), int32_t(previousState.size()), false);
      stream->Bind(&native);
      float number = c.value;
      VE::Vector3 vector{c.value, 0, 0};
      VE::Quaternion rotation{c.value, 0, 0, 0};
      if (form == 0) stream->SerializeFloatDefaultDelta(number);
      if (form == 1) stream->SerializeVector3DefaultDelta(vector);
      if (form == 2) stream->SerializeQuaternionDefaultDelta(rotation);
      EXPECT_EQ(native.GetChanged(), c.changed) << "form " << form;
    }
  }
  {
    netpeer::BitStream bits;
    ::NetworkBitStream writer(bits, false);
    stream->Bind(&writer);
    VE::NetworkPlayer player{6};
    stream->SerializeNetworkPlayer(player);
    EXPECT_EQ(player.index, 6);
    ::NetworkBitStream reader(bits, true);
    stream->Bind(&reader);
    VE::NetworkPlayer read{0};
    stream->SerializeNetworkPlayer(read);
    EXPECT_EQ(read.index, 6) << "the index travels as an int";
  }
  stream->Bind(nullptr);
}

TEST_F(NetworkBindings, PlayersViewIDsAndHostDataFollowTheirValueRules) {
  VE::NetworkViewID scene{2, 7, 1};
  VE::NetworkViewID allocated{0, 9, 0};
  EXPECT_EQ(Utf8(scene.ToString()), "SceneID: 7 Level Prefix: 2");
  EXPECT_EQ(Utf8(allocated.ToString()), "AllocatedID: 9");
  EXPECT_TRUE(VE::NetworkViewID::OperatorNotEqual(scene, VE::NetworkViewID{3, 7, 1}));
  EXPECT_NE(scene.GetHashCode(), (VE::NetworkViewID{3, 7, 1}).GetHashCode());

  VE::NetworkPlayer player{5};
  int32_t five = 5;
  EXPECT_FALSE(player.Equals(RuntimeApi::Box(ClassOf<int32_t>(), &five))) << "a boxed int is no player";
  EXPECT_TRUE(player.Equals(RuntimeApi::Box(ClassOf<VE::NetworkPlayer>(), &player)));
  EXPECT_EQ(player.GetHashCode(), 5);
  EXPECT_EQ(VE::NetworkPlayer::get_unassignedIndex(), -1);
  EXPECT_TRUE(VE::NetworkPlayer::OperatorNotEqual(player, VE::NetworkPlayer{4}));
  {
    LogCapture log;
    VE::NetworkPlayer made{7};
    made.Ctor(MakeManagedString("10.0.0.1"), 25000);
    EXPECT_EQ(made.index, 0);
    EXPECT_TRUE(log.Contains("NetworkPlayer cannot be made from an address and port")) << log.Text();
  }
  {
    LogCapture log;
    VE::NetworkMessageInfo info{};
    EXPECT_EQ(info.get_networkView(), nullptr);
    EXPECT_TRUE(log.Contains("The message's view id is unassigned: it names no NetworkView.")) << log.Text();
    EXPECT_FALSE(log.Contains("not found during lookup")) << "no lookup";
  }

  auto* host = RuntimeApi::New<VE::HostData>();
  for (int32_t raw : {1, 2, -1}) {
    host->needsNat = raw;
    host->passwordFlag = raw;
    EXPECT_TRUE(host->get_useNat());
    EXPECT_TRUE(host->get_passwordProtected());
  }
  host->set_useNat(true);
  host->set_passwordProtected(true);
  EXPECT_EQ(host->needsNat, 1);
  EXPECT_EQ(host->passwordFlag, 1);
  host->set_useNat(false);
  EXPECT_EQ(host->needsNat, 0);
  EXPECT_FALSE(host->get_useNat());
  host->set_port(25001);
  host->set_connectedPlayers(3);
  host->set_gameName(MakeManagedString("arena"));
  EXPECT_EQ(host->get_port(), 25001);
  EXPECT_EQ(host->get_connectedPlayers(), 3);
  EXPECT_EQ(Utf8(host->get_gameName()), "arena");
  EXPECT_EQ(FindScriptingClass("VeltoEngine.dll", "VeltoEngine", "HostData"), ClassOf<VE::HostData>());
}

TEST_F(NetworkBindings, TheNetworkFrontPlayersAndViewIDs) {
  EXPECT_EQ(VE::Network::InitializeServer(4, 70000), -3);
  ASSERT_EQ(VE::Network::InitializeServer(4, 0), 0);
  EXPECT_EQ(VE::Network::InitializeServer(4, 0), -1) << "already running";
  EXPECT_TRUE(VE::Network::get_isServer());
  EXPECT_FALSE(VE::Network::get_isClient());
  EXPECT_EQ(VE::Network::get_peerType(), 1);
  EXPECT_EQ(VE::Network::get_player().index, 0);
  EXPECT_EQ(VE::Network::get_connections()->Length(), 0);
  EXPECT_EQ(VE::Network::get_player().get_port(), manager->GetPort());
  EXPECT_EQ(Utf8(VE::Network::get_player().get_guid()), manager->GetLocalGUID());
  EXPECT_EQ(Utf8(VE::NetworkPlayer{5}.get_guid()), "0");
  EXPECT_NE(Utf8(VE::Network::get_player().get_ipAddress()), "127.0.0.1") << "the own player answers the local address";
  VE::Network::set_sendRate(30);
  EXPECT_EQ(manager->GetSendRate(), 30.0f);
  VE::Network::set_debugLevel(1);
  EXPECT_EQ(manager->GetDebugLevel(), 1);

  VE::NetworkViewID unassigned = VE::NetworkViewID::get_unassigned();
  EXPECT_EQ(Utf8(unassigned.ToString()), "AllocatedID: 0");
  VE::NetworkViewID scene{3, 9, 1};
  EXPECT_EQ(Utf8(scene.ToString()), "SceneID: 9 Level Prefix: 3");
  EXPECT_TRUE(scene.get_isMine()) << "the server owns scene ids";
  EXPECT_EQ(scene.get_owner().index, 0);
  EXPECT_FALSE(VE::NetworkViewID::OperatorEqual(scene, VE::NetworkViewID{4, 9, 1}));

  auto [view, script] = MakeScriptedView("Found", {0, 9, NetworkViewID::kSceneKind});
  (void)script;
  auto* found = VE::NetworkView::Find(VE::NetworkViewID{0, 9, 1});
  EXPECT_EQ(NativeObjectFromScripting(found), view);
  EXPECT_EQ(found->get_stateSynchronization(), 1);
  found->set_group(3);
  EXPECT_EQ(view->GetGroup(), 3);
  LogCapture log;
  EXPECT_EQ(VE::NetworkView::Find(VE::NetworkViewID{0, 10, 1}), nullptr);
  EXPECT_TRUE(log.Contains("View ID SceneID: 10 Level Prefix: 0 not found during lookup."));
  VE::NetworkMessageInfo info{};
  EXPECT_EQ(info.get_networkView(), nullptr) << "the unassigned id names no view";

  VE::Network::Disconnect(0);
  EXPECT_FALSE(VE::Network::get_isServer());
}

TEST_F(NetworkBindings, ANetworkMessagesIntReachesAScriptAsAPlayerAnErrorOrANumber) {
  GameObject* go = MakeGameObjectWithComponents("Arrivals", "Transform", nullptr);
  auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(go));
  auto* script = static_cast<NetworkScripts::ArrivalScript*>(
      wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<NetworkScripts::ArrivalScript>())));
  struct Case {
    const MessageIdentifier& message;
    int32_t value;
    const int32_t* noted;
  } cases[] = {{kOnPlayerConnected, 3, &script->lastPlayer},
               {kOnFailedToConnect, 15, &script->lastError},
               {kOnDisconnectedFromServer, 20, &script->lastReason}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.messageName);
    MessageData data = MessageData::FromInt(c.value);
    SendMessageToAllActiveGameObjects(c.message, data);
    EXPECT_EQ(*c.noted, c.value);
  }
}

// --- remote procedure calls on scripts -----------------------------------------------------------

namespace {

class NetworkRPCBindings : public NetworkBindings {
 protected:
  void SetUp() override {
    NetworkBindings::SetUp();
    ASSERT_EQ(manager->InitializeServer(4, 0), 0);
    // A bare peer joins as player 1, the sender of the calls below.
    ASSERT_TRUE(player.Startup(0, 0));
    ASSERT_TRUE(player.Connect("127.0.0.1", uint16_t(manager->GetPort()), ""));
    bool accepted = false;
    for (uint64_t end = netpeer::GetTimeMS() + 10000; netpeer::GetTimeMS() < end && manager->PlayerList().empty();
         netpeer::SleepMS(1)) {
      while (netpeer::PeerPacket* packet = player.ReceiveRaw()) {
        if (packet->data[0] == netpeer::kIDConnectionRequestAccepted) {
          accepted = true;
          netpeer::BitStream init;
          WriteClientInit(init);
          player.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
        }
        player.DeallocatePacket(packet);
      }
      manager->NetworkUpdate();
    }
    ASSERT_TRUE(accepted);
    ASSERT_EQ(manager->PlayerList().size(), 1u);
    sender = manager->PlayerList()[0].address;
    object = MakeGameObjectWithComponents("Gunner", "Transform", "NetworkView", nullptr);
    view = static_cast<::NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
    view->SetStateSynchronization(0);
    view->SetViewID(viewID);
    object->Activate();
  }
  void TearDown() override {
    player.Shutdown(0);
    NetworkBindings::TearDown();
  }
  template <class Script>
  Script* Add() {
    auto* wrapper = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
    return static_cast<Script*>(wrapper->AddComponent(RuntimeApi::GetTypeObject(ClassOf<Script>())));
  }
  /// Runs one arriving call of `name` whose arguments follow the view id and mode 0.
  void Call(const char* name, const std::function<void(netpeer::BitStream&)>& arguments, uint64_t time = 2500,
            uint8_t mode = 0) {
    netpeer::BitStream stream;
    viewID.Write(stream);
    stream.WriteBits(&mode, 3);
    arguments(stream);
    netpeer::RPCCallRecord call;
    call.data = stream.GetData();
    call.bitCount = stream.GetNumberOfBitsUsed();
    call.sender = sender;
    call.remoteTime = time;
    call.name = name;
    manager->ReceiveRPC(call);
  }
  static void Int(netpeer::BitStream& stream, int32_t value) { stream.WriteUInt32(uint32_t(value)); }
  static void Float(netpeer::BitStream& stream, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    stream.WriteUInt32(bits);
  }

  netpeer::Peer player;
  netpeer::PeerAddress sender;
  GameObject* object = nullptr;
  ::NetworkView* view = nullptr;
  const NetworkViewID viewID{0, 21, NetworkViewID::kSceneKind};
};

}  // namespace

TEST_F(NetworkRPCBindings, AnIntAndTheMessageInfoArriveWithTheSendersTimeInSeconds) {
  auto* script = Add<NetworkScripts::RPCScript>();
  EXPECT_EQ(GetRegisteredScriptRPCNames().count("Hit"), 1u) << "the script's RPC names were registered";
  EXPECT_EQ(GetRegisteredScriptRPCNames().count("OnSerializeNetworkView"), 0u) << "only methods with the attribute";
  Call("Hit", [](netpeer::BitStream& s) { Int(s, -42); });
  EXPECT_EQ(script->calls, 1);
  EXPECT_EQ(script->lastAmount, -42);
  EXPECT_EQ(script->lastTimestamp, 2.5);
  EXPECT_EQ(script->lastSender, 1);
  EXPECT_EQ(script->lastViewID, 21);

  // Mode 3 with the relay flag 0 runs here, and so does mode 3 with no bit left after it.
  Call(
      "Hit",
      [](netpeer::BitStream& s) {
        s.Write0();
        Int(s, 5);
      },
      0, 3);
  EXPECT_EQ(script->lastAmount, 5);
  EXPECT_EQ(script->calls, 2);
}

TEST_F(NetworkRPCBindings, EveryArgumentKindIsDecodedInParameterOrder) {
  auto* script = Add<NetworkScripts::RPCScript>();
  Call("Aim", [](netpeer::BitStream& s) {
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) Float(s, f);
    s.Write1();
    Float(s, 0.75f);
    netpeer::EncodeString("alpha", netpeer::kStringCoderLimit, s);
    NetworkViewID{0, 99, 0}.Write(s);
    Int(s, 3);
    Int(s, 3);
    const int32_t counts[3] = {4, 5, 6};
    s.WriteBytes(counts, sizeof counts);
  });
  ASSERT_EQ(script->calls, 1);
  EXPECT_EQ(script->at.y, 2.0f);
  EXPECT_EQ(script->turn.w, 1.0f);
  EXPECT_TRUE(script->fire);
  EXPECT_EQ(script->power, 0.75f);
  EXPECT_EQ(Utf8(script->tag), "alpha");
  EXPECT_EQ(script->target.m_ID, 99);
  EXPECT_EQ(script->who.index, 3);
  EXPECT_EQ(script->countLength, 3);
  EXPECT_EQ(script->countSum, 15);
}

TEST_F(NetworkRPCBindings, CutPayloadsOverlongArraysAndStringArraysFailWithTheMismatchError) {
  auto* script = Add<NetworkScripts::RPCScript>();
  struct Case {
    const char* name;
    std::function<void(netpeer::BitStream&)> arguments;
  } cases[] = {
      {"Hit", [](netpeer::BitStream& s) { s.WriteBits(reinterpret_cast<const uint8_t*>("\xff\xff\xff\x7f"), 31); }},
      {"Aim",
       [](netpeer::BitStream& s) {
         for (int i = 0; i < 8; ++i) Float(s, 0);
         s.Write0();
         netpeer::EncodeString("", netpeer::kStringCoderLimit, s);
         NetworkViewID{0, 1, 0}.Write(s);
         Int(s, 0);
         Int(s, 1 << 30);  // far more elements than bits left
       }},
      {"Names", [](netpeer::BitStream& s) { Int(s, 0); }},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    LogCapture log;
    Call(test.name, test.arguments);
    EXPECT_TRUE(
        log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function "
                     "declaration. '" +
                     std::string(test.name) + "' of 'RPCScript'."));
  }
  EXPECT_EQ(script->calls, 0);
}

TEST_F(NetworkRPCBindings, TheFirstScriptWithTheMethodRunsAndAFailingOneHandsTheCallOn) {
  auto* first = Add<NetworkScripts::RPCScript>();
  auto* second = Add<NetworkScripts::SecondRPCScript>();
  Call("Hit", [](netpeer::BitStream& s) { Int(s, 1); });
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 0);
  first->throwNext = true;
  FatalScriptingExceptionsScope notFatal(false);
  LogCapture log;
  Call("Hit", [](netpeer::BitStream& s) { Int(s, 2); });
  EXPECT_EQ(second->calls, 1);
  EXPECT_EQ(second->lastAmount, 2) << "the stream was rewound for the second script";
}

TEST_F(NetworkRPCBindings, AMethodWithoutTheAttributeStopsTheSearch) {
  Add<NetworkScripts::RPCScript>();
  auto* second = Add<NetworkScripts::SecondRPCScript>();
  LogCapture log;
  Call("Plain", [](netpeer::BitStream& s) { Int(s, 1); });
  EXPECT_EQ(second->calls, 0);
  EXPECT_TRUE(
      log.Contains("RPC call failed because the function 'Plain' in 'RPCScript' does not have the RPC attribute."));
  Call("Missing", [](netpeer::BitStream& s) { Int(s, 1); });
  EXPECT_TRUE(
      log.Contains("RPC call failed because the function 'Missing' does not exist in any script attached to'Gunner'"));
}

TEST_F(NetworkRPCBindings, ACallForAGroupTheSenderHasDisabledIsDroppedWithAnInformationalLine) {
  auto* script = Add<NetworkScripts::RPCScript>();
  view->SetGroup(6);
  ASSERT_TRUE(manager->SetReceivingEnabled(1, 6, false));
  manager->SetDebugLevel(1);
  LogCapture log;
  Call("Hit", [](netpeer::BitStream& s) { Int(s, 1); });
  EXPECT_EQ(script->calls, 0);
  EXPECT_TRUE(log.Contains("RPC Hit is ignored since the group of the network view is disabled."));
}
