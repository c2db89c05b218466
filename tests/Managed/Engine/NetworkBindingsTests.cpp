// The legacy networking through its managed wrappers: a script's "OnSerializeNetworkView"
// writing and reading its state through the BitStream, the Network front, players, view ids and
// the view lookup, and a BitStream used outside its pass.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Engine/Network.h"
#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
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
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { stream->SerializeInt(value); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { stream->get_isReading(); }));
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
  } cases[] = {{kOnPlayerConnected, 3, &script->lastPlayer}, {kOnFailedToConnect, 15, &script->lastError},
               {kOnDisconnectedFromServer, 20, &script->lastReason}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.messageName);
    MessageData data = MessageData::FromInt(c.value);
    SendMessageToAllActiveGameObjects(c.message, data);
    EXPECT_EQ(*c.noted, c.value);
  }
}
