// The delayed call every guide sequence keeps: counted off frame by frame, run once, kept when
// the call stores another, and a failing call ending the guide instead of leaving the mask up.
#include <gtest/gtest.h>

#include "Game/Content/GameContent.h"
#include "tests/Game/Guide/GuideTestClasses.h"
#include "tests/Game/Guide/GuideTestSupport.h"

namespace guide_tests {
namespace {
class GuideDelayedCallTest : public GuideTest {};

TEST_F(GuideDelayedCallTest, TheCallRunsOnceWhenItsDelayHasPassed) {
  auto* guide = RuntimeApi::New<GuideTests::FakeGuide>();
  auto* runs = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
  guide->SetDelayedCall(System::MakeCallableDelegate<System::Action>([runs] { runs->Add(1); }), 0.25f);
  // Two ticks of 0.1 leave about 0.05 of the 0.25 delay, so nothing has run yet; the third takes
  // it below zero and the call fires.
  guide->TickDelayedCall(0.1f);
  guide->TickDelayedCall(0.1f);
  EXPECT_EQ(runs->get_Count(), 0);
  guide->TickDelayedCall(0.1f);
  EXPECT_EQ(runs->get_Count(), 1);
  EXPECT_EQ(guide->delayedCall, nullptr);
  // Another 0.5 s, twice the delay: a call left stored or armed again would add a second entry.
  for (int i = 0; i < 5; ++i) guide->TickDelayedCall(0.1f);
  EXPECT_EQ(runs->get_Count(), 1);
  // With no time left nothing runs, even with a call stored.
  guide->SetDelayedCall(System::MakeCallableDelegate<System::Action>([runs] { runs->Add(2); }), 0.0f);
  guide->TickDelayedCall(0.1f);
  EXPECT_EQ(runs->get_Count(), 1);
  guide->CancelDelayedCall();
  EXPECT_EQ(guide->delay, 0.0f);
  EXPECT_EQ(guide->delayedCall, nullptr);
}

TEST_F(GuideDelayedCallTest, ACallThatStoresAnotherKeepsIt) {
  auto* guide = RuntimeApi::New<GuideTests::FakeGuide>();
  auto* runs = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
  // Made outside the outer lambda so the test can compare the stored pointer with it.
  System::Action* second = System::MakeCallableDelegate<System::Action>([runs] { runs->Add(2); });
  guide->SetDelayedCall(System::MakeCallableDelegate<System::Action>([guide, runs, second] {
                          runs->Add(1);
                          guide->SetDelayedCall(second, 0.5f);
                        }),
                        0.1f);
  // Equal floats subtract to exactly 0, so this tick also pins that a call runs at zero, not only
  // below it.
  guide->TickDelayedCall(0.1f);
  // The slot has to be emptied before the call runs; emptied afterwards, it would lose the call
  // just stored.
  EXPECT_EQ(guide->delayedCall, second);
  EXPECT_FLOAT_EQ(guide->delay, 0.5f);
  guide->TickDelayedCall(0.5f);
  EXPECT_EQ(runs->get_Count(), 2);
  EXPECT_EQ(runs->get_Item(1), 2);
}

TEST_F(GuideDelayedCallTest, AFailingCallFinishesTheGuideAndClearsTheMask) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  // The mask goes up first, otherwise the check that it is down would prove nothing.
  Game::guide_commands::Direct::Mask(true);
  EventRecorder events({game_content::events::kGuideFinished});
  auto* guide = RuntimeApi::New<GuideTests::FakeGuide>();
  guide->SetDelayedCall(
      System::MakeCallableDelegate<System::Action>([] { RuntimeApi::RaiseNullReferenceException("no card"); }), 0.1f);
  LogCapture log;
  // The exception has to be caught inside the tick, or none of the checks below would be reached.
  guide->TickDelayedCall(0.2f);
  EXPECT_EQ(events.seen, (std::vector<int32_t>{game_content::events::kGuideFinished}));
  EXPECT_FALSE(Active(overlay->mask));
  EXPECT_EQ(guide->delayedCall, nullptr);
  EXPECT_NE(log.Text().find("A guide step failed in its delayed call"), std::string::npos);
}
}  // namespace
}  // namespace guide_tests
