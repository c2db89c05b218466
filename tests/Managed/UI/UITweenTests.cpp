// The colour and float tweens and their runner: the channels each mode moves, the clamped
// fraction, and the runner's frames on an active host, an inactive one, a missing one, a
// replaced tween and unscaled time.
#include <string>
#include <vector>

#include "Managed/Engine/GameObject.h"
#include "Managed/UI/Core/UITweens.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

// Adds to the base fixture a host component, which the coroutines run on, and a float tween runner
// tied to it. These tests advance time with Step() and not with Frame(), since they need the
// coroutine steps but no input.
class UITweens : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    m_Time->ResetTime(true);
    // Coroutine steps are due by the time manager's frames.
    SetFrameTimeSource(&m_Time->GetFrameTimeSource());
    host = Add<ES::UIComponentBase>(Make("host"));
    runner = RuntimeApi::New<UIC::UITweenRunner<UIC::UIFloatTween>>();
    // Has to come before StartTween; a runner without a host only logs a warning.
    runner->Init(host);
  }
  /// A float tween from `from` to `to` whose values land in `values`.
  UIC::UIFloatTween FloatTween(float from, float to, float duration, std::vector<float>* values) {
    UIC::UIFloatTween tween{};
    tween.set_startValue(from);
    tween.set_targetValue(to);
    tween.set_duration(duration);
    // The callback keeps the bare pointer, so `values` has to outlive each tween that was given
    // it.
    tween.AddOnChangedCallback(
        System::MakeCallableDelegate<VE::EventActionOf<float>>([values](float value) { values->push_back(value); }));
    return tween;
  }
  /// One frame `step` seconds after the last: the clock, then the frame's coroutine steps.
  void Step(double step) {
    // The order matters: the time manager reads the clock and works out the frame's delta, and the
    // coroutine steps then use that delta. Run the other way round, the steps would see the time
    // of the frame before.
    Now() += step;
    m_Time->Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
  }
  void TearDown() override {
    // The source was obtained from the time manager, so the global reference to it is dropped
    // before the base class tears down.
    SetFrameTimeSource(nullptr);
    UITest::TearDown();
  }
  ES::UIComponentBase* host = nullptr;
  UIC::UITweenRunner<UIC::UIFloatTween>* runner = nullptr;
};

// Halfway from opaque red to transparent blue is (0.5, 0, 0.5, 0.5). A mode that leaves a channel
// out keeps the start value there: RgbOnly keeps alpha 1 and AlphaOnly keeps the colour (1, 0, 0).
TEST_F(UITweens, ColourModesMoveTheirChannelsOnly) {
  const struct {
    UIC::UIColorTweenMode mode;
    VE::Color expected;
  } kCases[] = {{UIC::UIColorTweenMode::AllChannels, {0.5f, 0, 0.5f, 0.5f}},
                {UIC::UIColorTweenMode::RgbOnly, {0.5f, 0, 0.5f, 1}},
                {UIC::UIColorTweenMode::AlphaOnly, {1, 0, 0, 0.5f}}};
  for (const auto& c : kCases) {
    std::vector<VE::Color> seen;
    UIC::UIColorTween tween{};
    tween.set_startColor(VE::Color{1, 0, 0, 1});
    tween.set_targetColor(VE::Color{0, 0, 1, 0});
    tween.set_tweenMode(c.mode);
    EXPECT_FALSE(tween.ValidTarget());
    // Called without a callback on purpose: it must neither fail nor save the value up for later,
    // which the count of one below confirms.
    tween.TweenValue(0.5f);
    tween.AddOnChangedCallback(System::MakeCallableDelegate<VE::EventActionOf<VE::Color>>(
        [&seen](VE::Color value) { seen.push_back(value); }));
    EXPECT_TRUE(tween.ValidTarget());
    tween.TweenValue(0.5f);
    ASSERT_EQ(seen.size(), 1u) << "nothing was told before the callback existed";
    EXPECT_EQ(seen[0].r, c.expected.r);
    EXPECT_EQ(seen[0].g, c.expected.g);
    EXPECT_EQ(seen[0].b, c.expected.b);
    EXPECT_EQ(seen[0].a, c.expected.a);
  }
}

// The fraction is held to 0 to 1 before it is applied: 1.5 counts as 1 and gives 4, -1 counts as 0
// and gives 2, and 0.25 gives 2 + 0.25 * 2 = 2.5.
TEST_F(UITweens, TheFloatFractionIsClamped) {
  std::vector<float> values;
  UIC::UIFloatTween tween = FloatTween(2, 4, 1, &values);
  tween.TweenValue(1.5f);
  tween.TweenValue(-1.0f);
  tween.TweenValue(0.25f);
  EXPECT_EQ(values, (std::vector<float>{4, 2, 2.5f}));
  EXPECT_EQ(tween.GetDuration(), 1.0f);
  EXPECT_FALSE(tween.GetIgnoreTimescale());
}

TEST_F(UITweens, ARunningTweenGrowsOncePerFrameAndEndsWithTheTarget) {
  std::vector<float> values;
  runner->StartTween(FloatTween(0, 10, 0.5f, &values));
  ASSERT_EQ(values.size(), 1u) << "the first step runs inside StartTween";
  // Eight frames of 0.125 s make 1 s, twice the duration, so the tween is over well before the
  // loop ends and the last frames add nothing.
  for (int frame = 0; frame < 8; ++frame) Step(0.125);
  ASSERT_GE(values.size(), 3u);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
  EXPECT_EQ(values.back(), 10.0f);
  EXPECT_EQ(values[values.size() - 2], 10.0f) << "the frame that reaches the duration, then the final step";
  const size_t done = values.size();
  Step(0.125);
  EXPECT_EQ(values.size(), done) << "the coroutine finished";
}

// With no duration there is no fraction of it to work out, so the per-frame steps are passed over
// and only the final step remains. That leaves one value, where a tween that runs its course gets
// the target twice.
TEST_F(UITweens, AZeroDurationAppliesTheTargetOnceInsideStartTween) {
  std::vector<float> values;
  runner->StartTween(FloatTween(0, 3, 0, &values));
  EXPECT_EQ(values, (std::vector<float>{3}));
  Step(0.1);
  EXPECT_EQ(values, (std::vector<float>{3}));
}

// An inactive object cannot run coroutines, so the runner goes straight to the target instead of
// leaving the value at its start.
TEST_F(UITweens, AnInactiveHostAppliesTheTargetAtOnce) {
  host->get_gameObject()->SetActive(false);
  std::vector<float> values;
  runner->StartTween(FloatTween(0, 7, 1, &values));
  EXPECT_EQ(values, (std::vector<float>{7}));
  Step(0.1);
  EXPECT_EQ(values, (std::vector<float>{7})) << "no coroutine was started";
}

TEST_F(UITweens, ARunnerWithoutHostWarnsAndDoesNothing) {
  auto* bare = RuntimeApi::New<UIC::UITweenRunner<UIC::UIFloatTween>>();
  std::vector<float> values;
  // Has to exist before StartTween, as the warning is logged inside that call.
  LogCapture log;
  bare->StartTween(FloatTween(0, 7, 1, &values));
  EXPECT_TRUE(log.Contains("did you forget to call Init?")) << log.Text();
  EXPECT_TRUE(values.empty());
}

// A runner drives one tween at a time. Both last 1 s and only about 0.3 s pass, so the first list
// stops growing because its tween was stopped and not because it was finished.
TEST_F(UITweens, ASecondTweenStopsTheFirst) {
  std::vector<float> first, second;
  runner->StartTween(FloatTween(0, 1, 1, &first));
  Step(0.1);
  const size_t before = first.size();
  runner->StartTween(FloatTween(100, 200, 1, &second));
  Step(0.1);
  Step(0.1);
  EXPECT_EQ(first.size(), before) << "the first tween got no further values";
  // One value from the step inside StartTween and one from each of the two frames.
  EXPECT_EQ(second.size(), 3u);
}

TEST_F(UITweens, OnlyUnscaledTweensRunWhileTimeStands) {
  m_Time->SetTimeScale(0);
  // Frames with the scale at 0 come first, so that the delta seen by the step inside StartTween is
  // already zero in scaled time and 0.1 s in unscaled time.
  Step(0.1);
  Step(0.1);
  std::vector<float> scaled, unscaled;
  // A second runner is needed because starting both tweens on one would stop the first.
  auto* other = RuntimeApi::New<UIC::UITweenRunner<UIC::UIFloatTween>>();
  other->Init(Add<ES::UIComponentBase>(Make("other")));
  UIC::UIFloatTween free = FloatTween(0, 1, 1, &unscaled);
  free.set_ignoreTimeScale(true);
  runner->StartTween(FloatTween(0, 1, 1, &scaled));
  other->StartTween(free);
  Step(0.1);
  Step(0.1);
  ASSERT_FALSE(scaled.empty());
  ASSERT_FALSE(unscaled.empty());
  EXPECT_EQ(scaled.back(), 0.0f) << "scaled time did not advance";
  EXPECT_NEAR(unscaled.back(), 0.3f, 1e-5f) << "the step inside StartTween and two frames, 0.1 s each";
}

TEST_F(UITweens, TheCoroutineRefusesReset) {
  System::Collections::IEnumerator* routine = UIC::UITweenRunner<UIC::UIFloatTween>::Start(UIC::UIFloatTween{});
  // The helper returns this marker text when nothing was raised, so any other result means that
  // the exception came.
  EXPECT_NE(RaisedManagedMessage<System::NotSupportedException>([&] { routine->Reset(); }), "<nothing raised>");
  EXPECT_FALSE(routine->MoveNext()) << "no callback: finished at the first step";
  EXPECT_EQ(routine->get_Current(), nullptr);
}

}  // namespace
