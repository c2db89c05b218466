// Network views between a server and clients on 127.0.0.1: a moving Transform kept in step in both
// synchronisation modes, nothing sent for an unchanged view while a new player gets its initial
// state, scopes, the receiver's checks, the stored form.
#include <gtest/gtest.h>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

using namespace network_test;

namespace {

// Server and client views share this id, which is how a state sent by one manager finds its
// counterpart in the other.
const NetworkViewID kSceneView{0, 1, NetworkViewID::kSceneKind};

class NetworkViewTest : public NetworkFixture {
 protected:
  /// One send interval later, stepped until `done` holds.
  bool NextInterval(const std::function<bool()>& done) {
    // The clock stands still while StepUntil polls, so however many steps the wait takes, they all
    // fall at the same send time.
    Clock() += 0.1;
    // StepUntil tests the condition before its first step: a condition that already holds returns
    // true with nothing sent, so callers wait for a value not yet there.
    return StepUntil(done);
  }
  static Transform& TransformOf(NetworkView* view) { return *view->GetGameObject().GetTransform(); }
};

}  // namespace

TEST_F(NetworkViewTest, AMovingTransformStaysInStepInBothModes) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const uint16_t port = StartServer(server);
    Join(client, port);
    NetworkView* sent = MakeView(server, kSceneView, mode);
    NetworkView* got = MakeView(client, kSceneView, mode);
    Transform& moving = TransformOf(sent);
    Transform& follower = TransformOf(got);
    for (int frame = 1; frame <= 5; ++frame) {
      // Every frame gives new values, as (3, 6, -0.5) with z scale 3 in frame 3, so a state left
      // from the frame before cannot satisfy the wait.
      const Vector3f position(float(frame), 2.0f * float(frame), -0.5f);
      const Quaternionf rotation(0, 0.6f, 0, 0.8f);
      moving.SetLocalTRS(position, rotation, Vector3f(1, 1, float(frame)));
      ASSERT_TRUE(NextInterval([&] { return follower.GetLocalPosition() == position; })) << frame;
      // No step runs between the wait and these checks, so rotation and scale must already be in
      // place when the position shows.
      EXPECT_NEAR(follower.GetLocalRotation().y, 0.6f, 1e-6f);
      EXPECT_EQ(follower.GetLocalScale().z, float(frame));
    }
    EXPECT_TRUE(got->HasReceivedInitialState());
    // The owner never takes state for its own view: the server's view stays where it was put.
    EXPECT_EQ(moving.GetLocalPosition(), Vector3f(5, 10, -0.5f));
    // The next mode reuses both managers and the same view id, so the round ends with both
    // disconnected, each while in the slot, and both game objects destroyed.
    Use(client);
    client->Disconnect(0, true);
    Use(server);
    server->Disconnect(0, true);
    DestroyObjectChecked(&sent->GetGameObject(), false);
    DestroyObjectChecked(&got->GetGameObject(), false);
  }
}

TEST_F(NetworkViewTest, AnUnchangedViewSendsNothingWhileANewPlayerGetsItsInitialState) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  NetworkView* sent = MakeView(server, kSceneView);
  NetworkView* got = MakeView(client, kSceneView);
  TransformOf(sent).SetLocalPosition(Vector3f(3, 0, 0));
  // Brings the first client up to date before logging is captured, so its own initial state is not
  // among the counts below.
  ASSERT_TRUE(NextInterval([&] { return TransformOf(got).GetLocalPosition() == Vector3f(3, 0, 0); }));
  // The send messages are counted in the log. The counts of 1 further down show that this level
  // does log them, which gives the zeros their meaning.
  server->SetDebugLevel(2);
  LogCapture log;
  for (int interval = 0; interval < 3; ++interval) {
    Clock() += 0.1;
    Step();
  }
  EXPECT_EQ(log.Count("Sending generic state update"), 0u) << "nothing changed";
  EXPECT_EQ(log.Count("Sending generic initial state update"), 0u);

  NetworkManager* late = MakeManager();
  // The late player's view exists before it joins, so the initial state finds a receiver when it
  // arrives.
  NetworkView* lateView = MakeView(late, kSceneView);
  Join(late, port);
  ASSERT_TRUE(NextInterval([&] { return TransformOf(lateView).GetLocalPosition() == Vector3f(3, 0, 0); }));
  // Two clients are connected but one initial state goes out: the first client already has its own
  // and gets no repeat.
  EXPECT_EQ(log.Count("Sending generic initial state update"), 1u);
  EXPECT_EQ(log.Count("Sending generic state update"), 0u);

  TransformOf(sent).SetLocalPosition(Vector3f(4, 0, 0));
  ASSERT_TRUE(NextInterval([&] {
    return TransformOf(got).GetLocalPosition() == Vector3f(4, 0, 0) &&
           TransformOf(lateView).GetLocalPosition() == Vector3f(4, 0, 0);
  }));
  EXPECT_EQ(log.Count("Sending generic state update"), 1u) << "one message for both players";
}

TEST_F(NetworkViewTest, APlayerOutOfScopeGetsNothing) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  NetworkView* sent = MakeView(server, kSceneView);
  NetworkView* got = MakeView(client, kSceneView);
  // The scope is indexed by the player's initIndex, which is 0 for this first player, as the
  // literal 0 further down relies on.
  sent->SetScope(server->PlayerList()[0].initIndex, false);
  TransformOf(sent).SetLocalPosition(Vector3f(1, 1, 1));
  for (int interval = 0; interval < 3; ++interval) {
    Clock() += 0.1;
    Step();
  }
  // Had the flag been set while the player was out of scope, the player would count as served and
  // miss the state on coming into scope.
  EXPECT_FALSE(sent->GetInitialStateSent(0)) << "its flag is left as it was";
  sent->SetScope(0, true);
  // The Transform has not moved since the scope was closed, so it is the unsent initial state that
  // brings the position over.
  ASSERT_TRUE(NextInterval([&] { return TransformOf(got).GetLocalPosition() == Vector3f(1, 1, 1); }));
  EXPECT_TRUE(sent->GetInitialStateSent(0));
}

TEST_F(NetworkViewTest, ScopeAndInitialFlagsGrowByIndex) {
  NetworkView* view = MakeView(server, kSceneView);
  // The query itself changes the set: asking for 3 grows it to hold indices 0 to 3 with just bit 3
  // set. The order of these two checks therefore matters, since asking for 2 first would have
  // added 2 in scope.
  EXPECT_TRUE(view->IsInScope(3)) << "an index beyond the set is added in scope";
  EXPECT_FALSE(view->IsInScope(2)) << "the bits a growth adds start clear";
  view->SetScope(2, true);
  view->SetScope(3, false);
  EXPECT_TRUE(view->IsInScope(2));
  EXPECT_FALSE(view->IsInScope(3));
  view->SetInitialStateSent(5, false);
  EXPECT_FALSE(view->GetInitialStateSent(5));
  view->SetInitialStateSent(5, true);
  EXPECT_TRUE(view->GetInitialStateSent(5));
  // Dropping ownership also clears the sent flag, so the player at index 5 is due an initial state
  // again.
  view->ClearOwnership();
  EXPECT_FALSE(view->GetInitialStateSent(5));
}

TEST_F(NetworkViewTest, TheReceiverChecksWhatItApplies) {
  NetworkView* view = MakeView(client, kSceneView);
  Transform& transform = TransformOf(view);
  // A position that no packed state here carries, so any wrongly applied state shows.
  transform.SetLocalPosition(Vector3f(9, 9, 9));
  NetworkMessageInfo info;
  LogCapture log;
  netpeer::BitStream empty;
  view->ReceiveState(empty, info, kStateUpdateMessageID);
  EXPECT_TRUE(log.Contains("but no initial state has ever been sent. Ignoring message."));

  // A state cut short is not applied.
  netpeer::BitStream whole;
  NetworkView* source = MakeView(server, kSceneView);
  TransformOf(source).SetLocalPosition(Vector3f(1, 2, 3));
  // The state is packed with the source view's own manager in the slot, and the client goes back
  // in before the view receives.
  Use(server);
  source->PackState(whole, nullptr, nullptr, 0, kInitialStateMessageID);
  const uint32_t headerBits = 8 + 64 + 8 + 16;
  // The header is 96 bits, or 12 bytes, so (96 + 40) / 8 keeps 17 bytes. The 5 bytes of state left
  // are too few for the three floats of a position.
  netpeer::BitStream cut(whole.GetData(), (headerBits + 40) / 8, true);
  cut.SkipBits(headerBits);
  Use(client);
  view->SetStateSynchronization(2);
  view->ReceiveState(cut, info, kInitialStateMessageID);
  EXPECT_EQ(transform.GetLocalPosition(), Vector3f(9, 9, 9));
  netpeer::BitStream full(whole.GetData(), whole.GetNumberOfBytesUsed(), true);
  // ReceiveState expects a stream already read past the header, so the caller has to skip these
  // bits first.
  full.SkipBits(headerBits);
  // The same bytes at full length are applied, so the cut stream was refused for its length and
  // left nothing behind that blocks a later state.
  view->ReceiveState(full, info, kInitialStateMessageID);
  EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));
}

TEST_F(NetworkViewTest, TheServerTakesAViewsStateOnlyFromItsOwner) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  NetworkView* serverView = MakeView(server, kSceneView);
  NetworkView* clientView = MakeView(client, kSceneView);
  TransformOf(serverView).SetLocalPosition(Vector3f(1, 0, 0));
  TransformOf(clientView).SetLocalPosition(Vector3f(7, 0, 0));
  LogCapture log;
  Use(client);
  // Sends directly, without waiting for an interval, a state for a scene view that the server
  // owns; the server has to reject it by its sender.
  clientView->SendState(client->GetServerAddress(), false);
  ASSERT_TRUE(StepUntil([&] { return log.Contains("who does not own it. Packet was ignored."); }));
  EXPECT_EQ(TransformOf(serverView).GetLocalPosition(), Vector3f(1, 0, 0));

  // A view of an id in the client's own batches goes from the client to the server.
  const NetworkViewID own{0, client->GetViewIDAllocator().GetOwnBatches()[0] * 50 + 3, NetworkViewID::kAllocatedKind};
  // An id belongs to the client when it lies in one of its batches of 50: batch 1, for example,
  // would give 1 * 50 + 3 = 53.
  NetworkView* mine = MakeView(client, own);
  NetworkView* mirror = MakeView(server, own);
  // The two sides know the same owner by different addresses: the client by its internal address,
  // the server by the one the client connected from, compared here by port.
  EXPECT_EQ(mine->GetOwnerAddress(), client->GetInternalAddress());
  EXPECT_EQ(mirror->GetOwnerAddress().port, client->GetPort());
  TransformOf(mine).SetLocalPosition(Vector3f(0, 5, 0));
  ASSERT_TRUE(NextInterval([&] { return TransformOf(mirror).GetLocalPosition() == Vector3f(0, 5, 0); }));
}

TEST_F(NetworkViewTest, AnUnsupportedObservedComponentLogsEachInterval) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  NetworkView* view = MakeView(server, kSceneView);
  // The view is made to observe itself, a component kind that has no packing of its own.
  view->SetObserved(view);
  LogCapture log;
  for (int interval = 0; interval < 2; ++interval) {
    Clock() += 0.1;
    Step();
  }
  // Two intervals give two errors, so the message is repeated and not held back after the first.
  // The double space is part of the text, and the count depends on matching it.
  EXPECT_EQ(log.Count("Network View synchronization of  NetworkView is not supported. Pack the state manually from "
                      "a script."),
            2u);
}

TEST_F(NetworkViewTest, StoredForm) {
  NetworkView* view = MakeView(server, {4, 12, NetworkViewID::kSceneKind});
  TypeTree tree = TransferTest::BuildTree(*view, kTransferSkipHierarchy);
  EXPECT_STREQ(tree.Root().FindPath("m_StateSynchronization").GetTypeName(), "int");
  EXPECT_STREQ(tree.Root().FindPath("m_Observed").GetTypeName(), "PPtr<Component>");
  EXPECT_STREQ(tree.Root().FindPath("m_ViewID").GetTypeName(), "NetworkViewID");
  EXPECT_EQ(tree.Root().FindPath("m_ViewID").Node().m_MetaFlag & 0x10, 0x10);
  EXPECT_STREQ(tree.Root().FindPath("m_ViewID.m_Type").GetTypeName(), "unsigned int");
  // The native form is read back by position, so the order of the fields is checked as well as
  // their names and types.
  TypeTreeIterator field = tree.Root().FindPath("m_StateSynchronization");
  EXPECT_STREQ(field.NextSibling().GetName(), "m_Observed");
  EXPECT_STREQ(field.NextSibling().NextSibling().GetName(), "m_ViewID");
  view->SetStateSynchronization(2);
  std::vector<uint8_t> bytes = TransferTest::WriteNative(*view, kTransferSkipHierarchy);
  // The copy starts with another id and observes its own Transform, so the values compared below
  // must have come from the bytes.
  NetworkView* copy = MakeView(server, NetworkViewID::Unassigned());
  TransferTest::Read(*copy, bytes, false, kTransferSkipHierarchy);
  EXPECT_EQ(copy->GetViewID(), (NetworkViewID{0, 12, NetworkViewID::kSceneKind})) << "the level prefix is not stored";
  EXPECT_EQ(copy->GetStateSynchronization(), 2);
  // The observed component is stored as a reference, so the copy now points at the first view's
  // Transform and not at the one on its own game object.
  EXPECT_EQ(copy->GetObserved(), view->GetGameObject().GetTransform());
}

TEST_F(NetworkViewTest, UpdatesForADisabledGroupOrAMissingViewAreDropped) {
  const uint16_t port = StartServer(server);
  Join(client, port);
  const NetworkViewID own{0, client->GetViewIDAllocator().GetOwnBatches()[0] * 50 + 1, NetworkViewID::kAllocatedKind};
  NetworkView* mine = MakeView(client, own);
  NetworkView* mirror = MakeView(server, own);
  server->SetDebugLevel(1);
  // Turns off group 0 for this one player on the server; the client is not told and goes on
  // sending.
  ASSERT_TRUE(server->SetReceivingEnabled(client->GetPlayerIndex(), 0, false));
  LogCapture log;
  TransformOf(mine).SetLocalPosition(Vector3f(2, 0, 0));
  ASSERT_TRUE(NextInterval([&] { return log.Contains("ignored it because the channel 0 is disabled.\n"); }));
  // The log shows that the update did arrive, so the mirror still being at the origin means it was
  // dropped and not merely late.
  EXPECT_EQ(TransformOf(mirror).GetLocalPosition(), Vector3f(0, 0, 0));

  // Without the view the lookup's error and the missing view's error both log, whatever the groups.
  DestroyObjectChecked(&mirror->GetGameObject(), false);
  // A new position is needed to make the client send again, since an unchanged view stays silent.
  TransformOf(mine).SetLocalPosition(Vector3f(3, 0, 0));
  ASSERT_TRUE(NextInterval([&] { return log.Contains("but the NetworkView doesn't exist"); }));
  EXPECT_TRUE(log.Contains("View ID " + own.ToString() + " not found during lookup. Strange behaviour may occur"));
}
