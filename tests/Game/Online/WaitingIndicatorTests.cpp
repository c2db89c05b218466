// The waiting indicator's holders: request entries and the counted shows, the label chosen from
// the entries, the 0.3 s appearance, and the pooled object taken and given back under the game
// root.
#include <gtest/gtest.h>

#include <string>

#include "Game/Flow/PrefabPool.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Online/OnlineTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
using namespace online_tests;
using W = Game::WaitingIndicator;
namespace VE = VeltoEngine;

// The scene as the game root holds it: the root object and the indicator object handed to the
// prefab pool (inactive), its label also its fade target.
class WaitingIndicatorTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The pool and the indicator's root, current object and counter are static, so they outlive a
    // case; both are cleared here before the scene is built, and again in TearDown.
    Game::PrefabPool::Clear();
    W::ForgetState();
    auto* root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    W::root = root->get_transform();
    auto* object = RuntimeApi::New<VE::GameObject>(S("WaitingIndicator"));
    auto* labelObject = RuntimeApi::New<VE::GameObject>(S("Label"));
    labelObject->get_transform()->SetParent(object->get_transform(), false);
    indicator = object->AddComponentGeneric<W>();
    label = labelObject->AddComponentGeneric<Tarq::UILabel>();
    indicator->label = label;
    indicator->fadeTarget = label;
    // The label and fade target are wired before the object goes into the pool, since the first
    // show takes this same object out and the cases read its label straight away.
    Game::PrefabPool::Release(object);
    indicatorId = object->InstanceId();
  }
  void TearDown() override {
    W::ForgetState();
    W::root = nullptr;
    Game::PrefabPool::Clear();
    OnlineTest::TearDown();
  }
  bool Shown() { return VE::Present(W::indicator); }
  // Asks the fixture's own pointer rather than W::indicator, so it still answers after the object
  // has gone back to the pool.
  bool Active() { return indicator->get_gameObject()->get_activeSelf(); }
  std::string Label() { return Text(label->text); }
  W* indicator = nullptr;
  Tarq::UILabel* label = nullptr;
  int32_t indicatorId = 0;
};

TEST_F(WaitingIndicatorTest, TwoRequestsKeepItUpUntilTheLastIsHidden) {
  W::ShowRequest(7, nullptr);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(W::indicator, indicator) << "the pooled object, not a new one";
  EXPECT_TRUE(Active());
  EXPECT_EQ(indicator->get_transform()->get_parent(), W::root);
  W::ShowRequest(8, nullptr);
  // Request 8 still holds the indicator, so removing 7 must not take it down.
  W::HideRequest(7);
  EXPECT_TRUE(Shown());
  W::HideRequest(8);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Active()) << "handed back to the pool";
  W::ShowRequest(9, nullptr);
  EXPECT_EQ(W::indicator, indicator) << "taken again from the pool";
}

TEST_F(WaitingIndicatorTest, ItTurnsOpaqueAfterThreeTenthsOfASecondOfFrames) {
  W::ShowRequest(7, nullptr);
  EXPECT_FLOAT_EQ(label->get_alpha(), 0.01f);
  indicator->Step(0.2f);
  EXPECT_FLOAT_EQ(label->get_alpha(), 0.01f);
  // The steps now add up to 0.3, which must not be enough; the next one makes 0.316 and turns the
  // label opaque.
  indicator->Step(0.1f);
  EXPECT_NEAR(label->get_alpha(), 0.01f, 1e-6f) << "0.3 s is not yet past";
  indicator->Step(0.016f);
  EXPECT_FLOAT_EQ(label->get_alpha(), 1.0f);
  // Removing the only holder deactivates the object, so the next show enables it afresh and the
  // alpha drops from 1 back to 0.01.
  W::HideRequest(7);
  W::ShowRequest(8, nullptr);
  EXPECT_FLOAT_EQ(label->get_alpha(), 0.01f) << "every enable starts the appearance again";
}

TEST_F(WaitingIndicatorTest, AQuickReplyHidesItBeforeItEverTurnsOpaque) {
  W::ShowRequest(3, nullptr);
  indicator->Step(0.1f);
  W::HideRequest(3);
  EXPECT_FLOAT_EQ(label->get_alpha(), 0.01f);
  EXPECT_FALSE(Active());
}

TEST_F(WaitingIndicatorTest, TheLabelShowsARequestsTextElseTheDefault) {
  W::ShowCounted(S("connecting"));
  EXPECT_EQ(Label(), "connecting");
  // This raises the counter to 2 but leaves the label alone, whereas the request's text below
  // replaces it at once.
  W::ShowCounted(S("other"));
  EXPECT_EQ(Label(), "connecting") << "an indicator on screen keeps its label";
  W::ShowRequest(5, S("buying"));
  EXPECT_EQ(Label(), "buying");
  // Two counted shows remain but no request entry, so the label falls to the default text and not
  // back to "connecting".
  W::HideRequest(5);
  EXPECT_EQ(Label(), Text(W::DefaultText()));
  EXPECT_TRUE(Shown());
  W::HideCounted();
  EXPECT_TRUE(Shown()) << "counter 1";
  W::HideCounted();
  EXPECT_FALSE(Shown());
}

TEST_F(WaitingIndicatorTest, HidesBeyondTheShowsDriveTheCounterBelowZero) {
  W::HideCounted();
  W::HideCounted();
  EXPECT_EQ(W::waitCount, -2);
  // The counter goes from -2 to -1, and the show still brings the indicator up.
  W::ShowCounted(nullptr);
  EXPECT_TRUE(Shown()) << "created although the counter is -1";
  W::ShowRequest(4, nullptr);
  // With no entry left, a counter of -1 does not hold the indicator: only a count above zero
  // would.
  W::HideRequest(4);
  EXPECT_FALSE(Shown());
  W::HideRequest(99);
  EXPECT_FALSE(Shown());
}

TEST_F(WaitingIndicatorTest, ResettingForgetsEveryHolderAndLateRepliesChangeNothing) {
  W::ShowRequest(1, nullptr);
  W::ShowRequest(2, nullptr);
  W::ShowCounted(nullptr);
  W::Reset();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(W::RequestCount(), 0);
  EXPECT_EQ(W::waitCount, 0);
  // The reset already dropped entry 1, so this hide finds nothing to remove and must not disturb
  // the cleared state.
  W::HideRequest(1);
  EXPECT_FALSE(Shown());
}

TEST_F(WaitingIndicatorTest, WithoutAGameRootNothingIsShownAndTheHoldersStay) {
  W::root = nullptr;
  // The capture has to exist before the show, or the logged line would be missed.
  LogCapture log;
  W::ShowRequest(1, nullptr);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(log.Contains("WaitingIndicator: there is no game root"));
  // The entry is recorded even though nothing could be shown.
  EXPECT_EQ(W::RequestCount(), 1);
}

}  // namespace
