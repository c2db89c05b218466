// Legacy animation states: time by wrap mode, fades, the clamp end with its final sample, and
// clip events fired across loop and ping-pong boundaries, with handlers that pause, reverse or
// move the state.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using Names = std::vector<std::string>;

// Tests set the state up with Play and drive it with UpdateAnimationState, which takes an absolute
// global time and advances by the difference from the previous call. Events reach fired as
// "name@time", with the time the state had when the event fired.
class AnimationStateTest : public LegacyAnimationTest {
 protected:
  AnimationState& Play(AnimationClip* clip, int32_t wrapMode) {
    // The final 0.0 is the state's last global time, so the first update in a test advances by
    // exactly the time it is given.
    state.Init("s", clip, wrapMode, false, 0.0);
    state.SetEnabled(true);
    state.SetWeightImmediate(false, 1.0f);
    return state;
  }
  AnimationState state;
};

// The range is 1 to 2. Looping maps 2.25 to 1.25 and, from below the range, 0.75 to 1.75.
// Ping-pong runs back after 2, so 2.25 gives 1.75, and forward again after 3, so 3.25 gives 1.25.
// The default mode leaves the time unchanged.
TEST(AnimationWrapTime, ModesMapTimeIntoTheRange) {
  const struct {
    int32_t mode;
    float t, expected;
  } cases[] = {{kWrapClamp, 3.0f, 2.0f},      {kWrapClamp, 0.5f, 1.0f},   {kWrapClampForever, 2.5f, 2.0f},
               {kWrapLoop, 2.25f, 1.25f},     {kWrapLoop, 0.75f, 1.75f},  {kWrapPingPong, 2.25f, 1.75f},
               {kWrapPingPong, 3.25f, 1.25f}, {kWrapDefault, 5.0f, 5.0f}, {kWrapLoop, 1.5f, 1.5f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(WrapAnimationTime(1.0f, 2.0f, c.mode, c.t), c.expected) << c.mode << " " << c.t;
  // An empty range holds its start instead of dividing by zero.
  EXPECT_EQ(WrapAnimationTime(1.0f, 1.0f, kWrapLoop, 3.0f), 1.0f);
}

TEST_F(AnimationStateTest, InitReadsTheClipRangeAndStopTimeFollowsSpeed) {
  AnimationClip* clip = MakeClip(0.5f, 2.0f, {1.0f});
  state.Init("walk", clip, kWrapClamp, false, 3.0);
  EXPECT_STREQ(state.GetName(), "walk");
  EXPECT_EQ(state.GetRange(), std::make_pair(0.5f, 2.0f));
  EXPECT_EQ(state.GetStopTime(), 2.0f);
  // A new state starts at the beginning of the clip's range, which need not be zero.
  EXPECT_EQ(state.GetWrappedTime(), 0.5f);
  EXPECT_EQ(state.GetDirtyMask(), 3);
  EXPECT_EQ(state.GetEventIndex(), -1);
  // Init does not look up the next event. The index stays -1 and the cursor asks a later update to
  // find it.
  EXPECT_EQ(state.GetCursor(), AnimationState::kCursorRecompute);
  EXPECT_TRUE(state.GetFlags() & AnimationState::kHasEvents);
  EXPECT_EQ(state.GetLastGlobalTime(), 3.0);
  state.SetSpeed(-1.0f);
  // The stop time is the end that lies in the direction of travel, so running backward it is the
  // start of the range.
  EXPECT_EQ(state.GetStopTime(), 0.5f);
  state.SetWrapMode(kWrapLoop);
  // A looping state never arrives at an end, so its stop time is infinite, with the sign of the
  // speed.
  EXPECT_EQ(state.GetStopTime(), -std::numeric_limits<float>::infinity());
  // An empty clip spans 0 to 1.
  AnimationState empty;
  auto* bare = static_cast<AnimationClip*>(
      CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  empty.Init("e", bare, kWrapDefault, false, 0.0);
  EXPECT_EQ(empty.GetRange(), std::make_pair(0.0f, 1.0f));
}

TEST_F(AnimationStateTest, ClampWithoutFadeOutStopsPastTheEndAndTakesAFinalSample) {
  Play(MakeClip(0.0f, 1.0f), kWrapClamp);
  EXPECT_FALSE(state.UpdateAnimationState(nullptr, 1.0));  // exactly at the end: still playing
  EXPECT_TRUE(state.IsEnabled());
  // The result is true in the update in which the state stops. It is then already disabled and its
  // weight is zero, while the final time is kept for one more sample.
  EXPECT_TRUE(state.UpdateAnimationState(nullptr, 1.25));
  EXPECT_FALSE(state.IsEnabled());
  EXPECT_EQ(state.GetWeight(), 0.0f);
  EXPECT_EQ(state.GetFinalWrappedTime(), 1.0f);
  // The stopped state is enabled again for one sample at its end time, with a tiny weight of about
  // 0.0001 so that sampling does not ignore it. CleanupFinalSample must follow, or the state would
  // stay enabled.
  state.SetupFinalSample();
  EXPECT_EQ(std::bit_cast<uint32_t>(state.GetWeight()), kFinalSampleWeightBits);
  EXPECT_FLOAT_EQ(state.GetWeight(), 0.0001001f);
  EXPECT_EQ(state.GetWrappedTime(), 1.0f);
  EXPECT_TRUE(state.IsEnabled());
  state.CleanupFinalSample();
  EXPECT_EQ(state.GetWeight(), 0.0f);
  EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, ClampForeverNeverStopsAndAutomaticFadeOutRunsBeforeTheEnd) {
  Play(MakeClip(0.0f, 1.0f), kWrapClampForever);
  EXPECT_FALSE(state.UpdateAnimationState(nullptr, 5.0));
  EXPECT_TRUE(state.IsEnabled());
  EXPECT_EQ(state.GetWrappedTime(), 1.0f);

  AnimationState fading;
  fading.Init("f", MakeClip(0.0f, 1.0f), kWrapClamp, false, 0.0);
  fading.SetEnabled(true);
  fading.SetWeightImmediate(false, 1.0f);
  // With the clip ending at 1.0 and a fade of 0.5 s, the fade-out begins at 0.5. The update at 0.4
  // therefore must not start it.
  fading.SetAutoFadeOutLength(0.5f);
  EXPECT_FALSE(fading.UpdateAnimationState(nullptr, 0.4));
  EXPECT_FALSE(fading.IsFading());
  // The fade-out started 0.05 s before this update's end and also moves by its 0.15 s.
  EXPECT_FALSE(fading.UpdateAnimationState(nullptr, 0.55));
  EXPECT_TRUE(fading.IsFading());
  // The weight falls by 2 per second. The 0.05 s and the 0.15 s together take away 0.4, leaving
  // 0.6.
  EXPECT_NEAR(fading.GetWeight(), 0.6f, 1e-5f);
  // Another 0.35 s would take away 0.7, more than is left, so the state stops at 0.9, before the
  // clip's end.
  EXPECT_TRUE(fading.UpdateAnimationState(nullptr, 0.9));
  EXPECT_FALSE(fading.IsEnabled());
}

TEST_F(AnimationStateTest, FadesOfAThousandthOrLessCompleteInTheNextStep) {
  Play(MakeClip(0.0f, 10.0f), kWrapLoop);
  state.SetupFade(false, 0.0f, 0.001f);
  // The speed is not 1 / 0.001 = 1000 but a fixed large value, enough to finish a full fade in any
  // step of 10 microseconds or more.
  EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -100000.0f);
  EXPECT_FALSE(state.UpdateAnimationState(nullptr, 1.0 / 60.0));
  EXPECT_EQ(state.GetWeight(), 0.0f);
  EXPECT_FALSE(state.IsFading());

  // Stop when faded: the fade's end stops the state.
  state.SetWeightImmediate(false, 1.0f);
  state.SetupFade(true, 0.0f, 0.5f);
  // The previous update ended at 1/60, so adding it here makes the step exactly 0.25 s: half of
  // the fade.
  EXPECT_FALSE(state.UpdateAnimationState(nullptr, 0.25 + 1.0 / 60.0));
  EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5f);
  EXPECT_TRUE(state.UpdateAnimationState(nullptr, 0.6));
  EXPECT_FALSE(state.IsEnabled());

  // A running fade toward the same target keeps its faster speed.
  state.SetWeightImmediate(false, 1.0f);
  state.SetupFade(false, 0.0f, 0.1f);
  // On its own the second fade would run at -1 per second. The faster -10 of the running fade is
  // kept, so a repeated request cannot slow it down.
  state.SetupFade(false, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -10.0f);
}

TEST_F(AnimationStateTest, SpeedZeroMovesNoTimeButStillFades) {
  Play(MakeClip(0.0f, 1.0f, {0.1f}), kWrapLoop);
  state.SetSpeed(0.0f);
  state.SetupFade(false, 0.0f, 1.0f);
  state.UpdateAnimationState(nullptr, 0.5);
  EXPECT_EQ(state.GetTime(), 0.0);
  EXPECT_TRUE(fired.names.empty());
  // Fades use the global step, not the state's own speed: 0.5 s of a one-second fade leaves half
  // the weight although the clip time stands still.
  EXPECT_NEAR(state.GetWeight(), 0.5f, 1e-5f);
}

TEST_F(AnimationStateTest, EnablingAfterAPauseDoesNotJumpTime) {
  Play(MakeClip(0.0f, 10.0f), kWrapLoop);
  state.SetEnabled(false);
  // Without a time manager the last global time stays; the component gives the time.
  state.UpdateAnimationState(nullptr, 0.5);
  EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
}

TEST_F(AnimationStateTest, ForwardEventsFireUpToAndIncludingTheNewTime) {
  Play(MakeClip(0.0f, 1.0f, {0.4f, 0.5f, 0.6f}), kWrapClamp);
  state.SetTime(0.4f);
  state.UpdateAnimationState(nullptr, 0.0);  // no time passes: nothing fires
  EXPECT_TRUE(fired.names.empty());
  state.UpdateAnimationState(nullptr, 0.1);
  // The recompute finds the event at the current time, 0.4; later updates skip it.
  EXPECT_EQ(fired.names, (Names{"e0.4@0.4", "e0.5@0.5"}));
  fired.names.clear();
  // The time moves from 0.5 to 0.55. The event at 0.5 has already fired and the one at 0.6 is not
  // reached, so nothing may appear.
  state.UpdateAnimationState(nullptr, 0.15);
  EXPECT_TRUE(fired.names.empty());
}

TEST_F(AnimationStateTest, LoopingOverTheEndFiresTheEndThenTheStart) {
  Play(MakeClip(0.0f, 1.0f, {0.0f, 0.1f, 0.95f}), kWrapLoop);
  state.SetTime(0.9f);
  state.UpdateAnimationState(nullptr, 0.0);
  // From 0.9 the step leads to 1.05, which wraps to 0.05. It passes 0.95 and then the event at 0,
  // but not the one at 0.1.
  state.UpdateAnimationState(nullptr, 0.15);
  EXPECT_EQ(fired.names, (Names{"e0.95@0.95", "e0@0"}));
  EXPECT_NEAR(state.GetWrappedTime(), 0.05f, 1e-5f);
  fired.names.clear();
  // Around again: the start event fires once per cycle.
  state.UpdateAnimationState(nullptr, 1.15);
  EXPECT_EQ(fired.names, (Names{"e0.1@0.1", "e0.95@0.95", "e0@0"}));
}

TEST_F(AnimationStateTest, PingPongFiresAnEventAtTheStopOnce) {
  Play(MakeClip(0.0f, 1.0f, {0.5f, 1.0f}), kWrapPingPong);
  state.UpdateAnimationState(nullptr, 0.8);
  EXPECT_EQ(fired.names, (Names{"e0.5@0.5"}));
  fired.names.clear();
  // The time goes up to the end and back to 0.8. The event at 1 lies at the turning point, where
  // both directions touch it, and must still fire only once.
  state.UpdateAnimationState(nullptr, 1.2);
  EXPECT_EQ(fired.names, (Names{"e1@1"}));
  EXPECT_NEAR(state.GetWrappedTime(), 0.8f, 1e-5f);
  fired.names.clear();
  // On the way back the time goes from 0.8 to 0.4 and passes the event at 0.5 a second time.
  state.UpdateAnimationState(nullptr, 1.6);
  EXPECT_EQ(fired.names, (Names{"e0.5@0.5"}));
}

TEST_F(AnimationStateTest, AHandlerThatZeroesTheSpeedPausesOnTheEventAndResumesPastIt) {
  Play(MakeClip(0.0f, 1.0f, {0.3f, 0.6f}), kWrapClampForever);
  // Handlers run inside UpdateAnimationState and may change the state that is being updated. The
  // exact comparison works because the event stores the same float literal.
  fired.action = [](AnimationEvent& e, AnimationState& s) {
    if (e.time == 0.3f) s.SetSpeed(0.0f);
  };
  state.UpdateAnimationState(nullptr, 0.5);
  EXPECT_EQ(fired.names, (Names{"e0.3@0.3"}));
  EXPECT_EQ(state.GetCursor(), AnimationState::kCursorPaused);
  // The time stays on the event. The rest of the step, up to 0.5, is dropped.
  EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.3f);
  state.UpdateAnimationState(nullptr, 0.7);  // paused
  fired.action = nullptr;
  state.SetSpeed(1.0f);
  fired.names.clear();
  // The state moves on from 0.3 and reaches the event at 0.6. The event it paused on does not fire
  // a second time.
  state.UpdateAnimationState(nullptr, 1.1);
  EXPECT_EQ(fired.names, (Names{"e0.6@0.6"}));
}

TEST_F(AnimationStateTest, AHandlerThatReversesMakesTheStateTurnAtTheEvent) {
  Play(MakeClip(0.0f, 1.0f, {0.2f, 0.4f}), kWrapClampForever);
  fired.action = [](AnimationEvent& e, AnimationState& s) {
    if (e.time == 0.4f && s.GetSpeed() > 0.0f) s.SetSpeed(-1.0f);
  };
  state.UpdateAnimationState(nullptr, 0.5);
  EXPECT_EQ(fired.names, (Names{"e0.2@0.2", "e0.4@0.4"}));
  // The state stays at the event for the rest of this update and does not use the remaining 0.1 s
  // to run backward.
  EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.4f);
  EXPECT_NEAR(state.GetTime(), 0.4, 1e-6);
  fired.names.clear();
  // Going back 0.3 s leads from 0.4 to 0.1. This passes the event at 0.2, and the event on which
  // it turned does not fire again.
  state.UpdateAnimationState(nullptr, 0.8);
  EXPECT_EQ(fired.names, (Names{"e0.2@0.2"}));
}

TEST_F(AnimationStateTest, AHandlerThatSetsTheTimeEndsTheUpdateAtThatTime) {
  Play(MakeClip(0.0f, 1.0f, {0.2f, 0.4f}), kWrapClampForever);
  fired.action = [](AnimationEvent& e, AnimationState& s) {
    if (e.time == 0.2f) s.SetTime(0.9f);
  };
  state.UpdateAnimationState(nullptr, 0.5);
  EXPECT_EQ(fired.names, (Names{"e0.2@0.2"}));
  // The handler's time is final for this update: the rest of the step is not added, and the event
  // at 0.4 that was jumped over does not fire.
  EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.9f);
}

TEST_F(AnimationStateTest, UnknownWrapModeIsReportedAndTimeRunsUnwrapped) {
  Play(MakeClip(0.0f, 1.0f), 3);
  LogCapture log;
  state.UpdateAnimationState(nullptr, 1.5);
  EXPECT_EQ(log.Count("Unknown wrapMode"), 1u);
  // The time passes the range's end at 1 and keeps growing, since no wrapping is applied.
  EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.5f);
}

TEST_F(AnimationStateTest, StopMarksQueuedClonesAndResetsTime) {
  Play(MakeClip(0.0f, 1.0f), kWrapLoop);
  state.SetFlag(AnimationState::kRemoveWhenStopped, true);
  state.UpdateAnimationState(nullptr, 0.5);
  state.Stop();
  // The flag alone removes nothing. Stop turns it into a mark for removal, on which the owner can
  // act later.
  EXPECT_TRUE(state.IsMarkedForRemoval());
  EXPECT_EQ(state.GetTime(), 0.0);
  EXPECT_EQ(state.GetWeight(), 1.0f);  // the weight stays
}

TEST_F(AnimationStateTest, ClipChangesReachTheStatesAndAClipsEndDetachesThem) {
  AnimationClip* clip = MakeClip(0.0f, 1.0f);
  state.Init("s", clip, kWrapLoop, false, 0.0);
  AnimationState other;
  other.Init("o", clip, kWrapLoop, false, 0.0);
  // Init leaves dirty bits set. Clearing them here makes sure that the mask read below comes from
  // the clip change alone.
  state.ClearDirtyMask();
  AnimationEvent event;
  event.time = 2.0f;
  clip->AddEvent(event);
  // An event past the last key extends the clip's range. Both states using the clip pick this up
  // without a new Init.
  EXPECT_EQ(state.GetRange(), std::make_pair(0.0f, 2.0f));
  EXPECT_EQ(other.GetRange(), std::make_pair(0.0f, 2.0f));
  EXPECT_EQ(state.GetDirtyMask(), 1);
  EXPECT_TRUE(state.GetFlags() & AnimationState::kHasEvents);
  DestroyObject(clip);
  // Destroying the clip clears the pointer in each state that used it, and the events flag with
  // it, so a later update does not touch a freed clip.
  EXPECT_EQ(state.GetClip(), nullptr);
  EXPECT_EQ(other.GetClip(), nullptr);
  EXPECT_FALSE(state.GetFlags() & AnimationState::kHasEvents);
  state.UpdateAnimationState(nullptr, 0.5);  // runs on without a clip
}

TEST_F(AnimationStateTest, MixingTransformsSelectTransformsAndTheirChildren) {
  std::vector<Transform*> chain = MakeChain(3);
  EXPECT_TRUE(state.ShouldMixTransform(*chain[2]));  // no entries: everything
  state.AddMixingTransform(chain[1]->GetInstanceID(), true);
  EXPECT_TRUE(state.ShouldMixTransform(*chain[2]));
  EXPECT_FALSE(state.ShouldMixTransform(*chain[0]));
  // The entry is removed first, so that the next one decides alone, this time without including
  // the children.
  state.RemoveMixingTransform(chain[1]->GetInstanceID());
  state.AddMixingTransform(chain[1]->GetInstanceID(), false);
  EXPECT_FALSE(state.ShouldMixTransform(*chain[2]));
  EXPECT_TRUE(state.ShouldMixTransform(*chain[1]));
}

TEST(AnimationEventRange, RangeRulesOfBothDirections) {
  const float times[] = {0.05f, 0.1f, 0.4f, 0.5f, 0.9f, 0.95f};
  const struct {
    bool backward;
    float from, to;
    std::vector<int32_t> expected;
  } cases[] = {
      {false, 0.5f, 0.5f, {}},     {false, 0.4f, 0.5f, {3}},  // (0.4, 0.5]
      {false, 0.9f, 0.1f, {5, 0}},                            // above 0.9, then below 0.1 (not 0.1 itself)
      {true, 0.5f, 0.4f, {2}},                                // [0.4, 0.5)
      {true, 0.1f, 0.9f, {0, 5}},                             // below 0.1, then above 0.9
      {true, 0.5f, 0.1f, {2, 1}},  {false, 0.0f, 1.0f, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> got;
    CollectAnimationEventRange(times, 6, c.backward, c.from, c.to, [&](int32_t i) { got.push_back(i); });
    EXPECT_EQ(got, c.expected) << c.backward << " " << c.from << " " << c.to;
  }
}

}  // namespace
