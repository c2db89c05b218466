// The waiting indicator's holders: request entries and the counted shows, the label chosen from
// the entries, the 0.3 s appearance, and the pooled object taken and given back.
#include <gtest/gtest.h>

#include <string>

#include "Game/Online/WaitingIndicator.h"

namespace {

// The on-screen object as a trace: S spawn, R release, labels and alphas.
class TraceView : public Game::WaitingIndicatorView {
 public:
  void Spawn() override { trace += "S"; }
  void Release() override { trace += "R"; }
  void SetLabelText(const std::string& text) override { label = text; }
  void SetAlpha(float a) override { alpha = a; }
  std::string DefaultText() override { return "default"; }
  std::string trace, label;
  float alpha = -1.0f;
};

class WaitingIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::WaitingIndicator::ResetState();
    Game::WaitingIndicator::SetView(&view);
  }
  void TearDown() override {
    Game::WaitingIndicator::ResetState();
    Game::WaitingIndicator::SetView(nullptr);
  }
  TraceView view;
};

using W = Game::WaitingIndicator;

TEST_F(WaitingIndicatorTest, TwoRequestsKeepItUpUntilTheLastIsHidden) {
  W::Show(7);
  W::Show(8);
  W::Hide(7);
  EXPECT_TRUE(W::IsShown());
  W::Hide(8);
  EXPECT_FALSE(W::IsShown());
  EXPECT_EQ(view.trace, "SR") << "one object, taken once and given back once";
}

TEST_F(WaitingIndicatorTest, ItTurnsOpaqueAfterThreeTenthsOfASecondOfFrames) {
  W::Show(7);
  EXPECT_FLOAT_EQ(view.alpha, 0.01f);
  W::Update(0.2f);
  EXPECT_FLOAT_EQ(view.alpha, 0.01f);
  W::Update(0.1f);
  EXPECT_FLOAT_EQ(view.alpha, 0.01f) << "0.3 s exactly leaves the delay at 0";
  W::Update(0.016f);
  EXPECT_FLOAT_EQ(view.alpha, 1.0f);
  W::Hide(7);
  EXPECT_EQ(view.trace, "SR");
}

TEST_F(WaitingIndicatorTest, AQuickReplyHidesItBeforeItEverTurnsOpaque) {
  W::Show(3);
  W::Update(0.1f);
  W::Hide(3);
  W::Update(1.0f);
  EXPECT_FLOAT_EQ(view.alpha, 0.01f);
}

TEST_F(WaitingIndicatorTest, TheLabelShowsARequestsTextElseTheDefault) {
  W::ShowWaiting(std::string("connecting"));
  EXPECT_EQ(view.label, "connecting");
  W::ShowWaiting(std::string("other"));
  EXPECT_EQ(view.label, "connecting") << "an indicator on screen keeps its label";
  W::Show(5, std::string("buying"));
  EXPECT_EQ(view.label, "buying");
  W::Hide(5);
  EXPECT_EQ(view.label, "default");
  EXPECT_TRUE(W::IsShown());
  W::HideWaiting();
  EXPECT_TRUE(W::IsShown()) << "counter 1";
  W::HideWaiting();
  EXPECT_FALSE(W::IsShown());
}

TEST_F(WaitingIndicatorTest, HidesBeyondTheShowsDriveTheCounterBelowZero) {
  W::HideWaiting();
  W::HideWaiting();
  EXPECT_EQ(W::ShowCounter(), -2);
  W::ShowWaiting();
  EXPECT_TRUE(W::IsShown()) << "created although the counter is -1";
  W::Show(4);
  W::Hide(4);
  EXPECT_FALSE(W::IsShown());
  W::Hide(99);
  EXPECT_EQ(view.trace, "SR");
}

TEST_F(WaitingIndicatorTest, ClearingForgetsEveryHolderAndLateRepliesChangeNothing) {
  W::Show(1);
  W::Show(2);
  W::ShowWaiting();
  W::ClearWaiting();
  EXPECT_FALSE(W::IsShown());
  EXPECT_EQ(W::RequestCount(), 0u);
  W::Hide(1);
  EXPECT_EQ(view.trace, "SR");
}

}  // namespace
