// The springs, the content envelope and the real-time clock.
#include "Game/Toolkits/Widgets/Drawing/EnvelopContent.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPanel.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

#include <cmath>

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::SpringPanel;
using Tarq::SpringPosition;

// Drives the springs by hand with chosen step lengths, so positions, thresholds and callbacks can
// be checked against worked numbers, and lays out real widgets to measure the envelope. Each
// spring comes from Begin, which puts it on the object, and is then stepped until it disables
// itself. The clock test instead moves the fixture's time manager and compares the clock with the
// engine's unscaled time.
class SpringTest : public DrawingTest {};

TEST_F(SpringTest, PanelSpringCoversItsShareAndCallsBackOnce) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  SpringPanel* spring = SpringPanel::Begin(panel->get_gameObject(), VE::Vector3{100.0f, 0.0f, 0.0f}, 10.0f);
  int calls = 0;
  SpringPanel* seen = nullptr;
  spring->finishedCallback = System::MakeCallableDelegate<SpringPanel::FinishedCallback>([&] {
    ++calls;
    seen = SpringPanel::current;
  });
  spring->AdvanceBy(0.016f);
  const float x = panel->get_transform()->get_localPosition().x;
  // The step acts like sixteen steps of 1 ms, each leaving 0.99 of the gap (1 - 10 x 0.001), so x
  // is about 14.85 after 0.016 s.
  EXPECT_NEAR(x, 100.0f * (1.0f - std::pow(0.99f, 16.0f)), 1e-3f);
  EXPECT_NEAR(panel->GetRegionOffset().x, -x, 1e-5f) << "the clip window keeps its place";
  // The cap of 200 steps makes a spring that never arrives fail the check below instead of hanging
  // the test.
  for (int i = 0; i < 200 && spring->get_enabled(); ++i) {
    const float before = panel->get_transform()->get_localPosition().x;
    spring->AdvanceBy(0.016f);
    if (spring->get_enabled()) {
      // A step that leaves the spring running must have started at least 0.1 from the target.
      EXPECT_GE(100.0f - before, 0.1f);
    }
  }
  EXPECT_FALSE(spring->get_enabled());
  EXPECT_EQ(panel->get_transform()->get_localPosition().x, 100.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, spring);
  // The static is set only while the callback runs: the lambda saw the spring, and afterwards it
  // is null again.
  EXPECT_EQ(SpringPanel::current, nullptr);
  spring->AdvanceBy(2.0f);
  EXPECT_EQ(calls, 2) << "a step at the target arrives again";
}

TEST_F(SpringTest, PositionSpringSnapsWithinItsFirstJourneysThreshold) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Mover"));
  SpringPosition* spring = SpringPosition::Begin(object, VE::Vector3{100.0f, 0.0f, 0.0f}, 10.0f);
  spring->Step(0.016f);
  EXPECT_NEAR(spring->arrivalThreshold, 0.1f, 1e-6f) << "local space: 100 squared x 0.00001";
  SpringPosition::Begin(object, VE::Vector3{50.0f, 0.0f, 0.0f}, 10.0f);
  // A threshold worked out anew for the target at 50 would be at most 50 squared x 0.00001 =
  // 0.025.
  EXPECT_NEAR(spring->arrivalThreshold, 0.1f, 1e-6f) << "a running spring keeps its threshold";
  for (int i = 0; i < 500 && spring->get_enabled(); ++i) spring->Step(0.016f);
  EXPECT_FALSE(spring->get_enabled());
  EXPECT_EQ(object->get_transform()->get_localPosition().x, 50.0f);
}

TEST_F(SpringTest, EnvelopeEnclosesTheContentOrRefusesItself) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  auto* content = RuntimeApi::New<VE::GameObject>(S("Content"));
  content->get_transform()->set_parent(panel->get_transform());
  Tarq::UITexture* a = NewTexture(content->get_transform(), NewTexture2D(4, 4), 0, 20, 20);
  a->get_transform()->set_localPosition(VE::Vector3{-40.0f, 0.0f, 0.0f});
  Tarq::UITexture* b = NewTexture(content->get_transform(), NewTexture2D(4, 4), 0, 20, 20);
  b->get_transform()->set_localPosition(VE::Vector3{40.0f, 30.0f, 0.0f});
  auto* frame = RuntimeApi::New<VE::GameObject>(S("Frame"));
  frame->get_transform()->set_parent(panel->get_transform());
  auto* widget = frame->AddComponentGeneric<Tarq::UIWidget>();
  auto* envelope = frame->AddComponentGeneric<Tarq::EnvelopContent>();
  envelope->contentRoot = content->get_transform();
  envelope->paddingLeft = -5;
  envelope->paddingRight = 5;
  envelope->Execute();
  // The contents span x from -50 to 50 and y from -10 to 40. A negative left padding moves the
  // left edge outwards, so the width is 100 + 5 + 5 = 110.
  EXPECT_EQ(widget->GetWidth(), 110);
  EXPECT_EQ(widget->GetHeight(), 50);
  LogCapture log;
  // With its own object as the content root the envelope logs the refusal and leaves the widget at
  // 110.
  envelope->contentRoot = frame->get_transform();
  envelope->Execute();
  EXPECT_TRUE(log.Contains(Tarq::Texts::kEnvelopOwnRoot));
  EXPECT_EQ(widget->GetWidth(), 110);
}

TEST_F(SpringTest, RealTimeClockIgnoresTheTimeScale) {
  m_Time->SetTimeScale(0.0f);
  m_Time->Update();
  m_Time->Update();
  EXPECT_EQ(Tarq::RealTimeClock::GetDeltaTime(), VE::Time::get_unscaledDeltaTime());
  EXPECT_EQ(Tarq::RealTimeClock::GetTime(), VE::Time::get_unscaledTime());
  EXPECT_GE(Tarq::RealTimeClock::GetTime(), Tarq::RealTimeClock::GetDeltaTime());
  // A failed EXPECT does not leave the test, so the scale is still put back.
  m_Time->SetTimeScale(1.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests
