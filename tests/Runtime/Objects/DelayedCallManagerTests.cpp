/*
 * Drives the delayed-call manager with a settable clock and named passes, and reads from the
 * journal which calls ran, in which pass and in what order. Record writes the label and the
 * current pass, and RecordCleanup writes when the manager lets go of the user data. Frame strings
 * the passes together with the behaviour managers, so one call simulates a whole player frame,
 * while Pass runs a single mask for finer steps. A call runs when its mode admits the pass's mask
 * and its time has come.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

// Name of the running pass, read by the callbacks. It is empty outside a pass, so a call run while
// clearing is recorded with nothing after the "@".
const char* g_Pass = "";

/// Records "<label>@<pass>"; the user data is the label.
void Record(Object*, void* userData) {
  Journal().push_back(std::string(static_cast<const char*>(userData)) + "@" + g_Pass);
}
void RecordCleanup(void* userData) {
  Journal().push_back(std::string(static_cast<const char*>(userData)) + ".cleanup");
}

class DelayedCallTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    m_Object = Make("target");
  }
  DelayedCallManager& Manager() { return GetDelayedCallManager(); }
  SettableFrameTimeSource& Clock() { return GetSettableFrameTimeSource(); }
  // Without an object the call belongs to m_Object. The label travels as raw user data and is read
  // when the call or its cleanup runs, so it must outlive the call; string literals do.
  void Schedule(const char* label, int32_t mode, float delay = 0.0f, float repeat = 0.0f, Object* object = nullptr) {
    Manager().ScheduleCall(&Record, object ? object : m_Object, const_cast<char*>(label), &RecordCleanup, mode, delay,
                           repeat);
  }
  void Pass(const char* name, int32_t mask) {
    g_Pass = name;
    // The name is set before Update and reset after it because the callbacks run inside Update.
    Manager().Update(mask);
    g_Pass = "";
  }
  /// One frame as the player runs it: start, one fixed step, Update, LateUpdate, end of frame,
  /// each group of behaviours followed by its delayed-call pass.
  void Frame(double time, const std::function<void()>& update = {}) {
    // The time is absolute, not a step. The frame begins before the first pass so that all passes
    // of the frame see the same time.
    Clock().BeginFrame(time);
    Pass("start", kDelayedCallFrameStart);
    Clock().SetInFixedStep(true);
    GetFixedBehaviourManager().Update();
    Pass("fixed", kDelayedCallFixedStep);
    Clock().SetInFixedStep(false);
    GetBehaviourManager().Update();
    if (update) update();
    Pass("update", kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    // The same mask as the pass after Update. It picks up calls that were scheduled since then, or
    // repeating ones that are due again.
    Pass("late", kDelayedCallFrame);
    Pass("end", kDelayedCallEndOfFrame);
  }

  GameObject* m_Object = nullptr;
};

TEST_F(DelayedCallTest, CallsRunByDueTimeAndEqualTimesInSchedulingOrder) {
  Schedule("a", kDelayedCallFrame, 0.5f);
  Schedule("b", kDelayedCallFrame, 0.5f);
  Schedule("early", kDelayedCallFrame, 0.2f);
  Schedule("c", kDelayedCallFrame, 0.5f);
  Schedule("later", kDelayedCallFrame, 5.0f);
  // At time 1.0 the calls due at 0.2 and 0.5 have come up and the one at 5.0 has not. The call due
  // at 0.2 runs first although it was scheduled third.
  Frame(1.0);
  EXPECT_EQ(JournalText(), "early@update early.cleanup a@update a.cleanup b@update b.cleanup c@update c.cleanup");
  EXPECT_EQ(Manager().GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, ModeDecidesWhichPassRunsTheCall) {
  struct Case {
    int32_t mode;
    const char* expected;
  } cases[] = {
      {kDelayedCallFrameStart, "x@start"},
      {kDelayedCallFixedStep, "x@fixed"},
      {kDelayedCallFrame, "x@update"},
      {kDelayedCallEndOfFrame, "x@end"},
      {kDelayedCallFrameStart | kDelayedCallFixedStep | kDelayedCallFrame, "x@start"},
      {kDelayedCallBeforeSceneLoad, "x@load"},
  };
  for (const Case& c : cases) {
    Journal().clear();
    Schedule("x", c.mode);
    // Time moves on from the previous case, since the clock is shared by the whole loop.
    Frame(Clock().GetFrameTime() + 1.0);
    // Frame never uses this mask, so the scene-load pass is run by hand. For the other modes it
    // finds nothing left to run.
    Pass("load", kDelayedCallBeforeSceneLoad);
    EXPECT_EQ(JournalText(), std::string(c.expected) + " x.cleanup") << "mode " << c.mode;
  }
}

TEST_F(DelayedCallTest, CallScheduledDuringAFrameRunsInTheNextAdmittingPass) {
  // From an Update behaviour: the mask-2 pass right after Update; from a callback of that pass:
  // the one after LateUpdate; waiting for the next frame: the next frame's Update pass.
  Frame(1.0, [this] {
    Manager().ScheduleCall(
        [](Object* object, void*) {
          // Scheduling from inside the pass must not extend that pass: the new call waits for the
          // late one, even though it is due at once and has the same mode.
          Journal().push_back(std::string("fromUpdate@") + g_Pass);
          GetDelayedCallManager().ScheduleCall(&Record, object, const_cast<char*>("fromPass"), nullptr,
                                               kDelayedCallFrame);
        },
        m_Object, nullptr, nullptr, kDelayedCallFrame);
    Schedule("nextFrame", kDelayedCallFrame | kDelayedCallNextFrame);
  });
  EXPECT_EQ(JournalText(), "fromUpdate@update fromPass@late");
  Journal().clear();
  // The clock repeats 1.0, so it is the new frame and not a later time that releases the call.
  Frame(1.0);
  EXPECT_EQ(JournalText(), "nextFrame@update nextFrame.cleanup");
}

TEST_F(DelayedCallTest, BehaviourPassesAndDelayedCallsInterleaveInThePlayersOrder) {
  // Made in the reverse of their run order, so that running a before b shows the order value (-10
  // before 10) at work.
  TestBehaviour* late = MakeBehaviour("b", 10);
  TestBehaviour* early = MakeBehaviour("a", -10);
  // Each schedules in the first frame only.
  early->m_OnFixedUpdate = [this] {
    if (Clock().GetFrameCount() == 1) Schedule("afterStep", kDelayedCallFixedStep);
  };
  early->m_OnUpdate = [this] {
    if (Clock().GetFrameCount() != 1) return;
    Schedule("afterUpdate", kDelayedCallFrame);
    Schedule("nextFrame", kDelayedCallFrame | kDelayedCallNextFrame);
  };
  late->m_OnLateUpdate = [this] {
    if (Clock().GetFrameCount() == 1) Schedule("endOfFrame", kDelayedCallEndOfFrame);
  };
  // The start call of a script behaviour: the first pass with mask 4, 1 or 2.
  Schedule("start", kDelayedCallFrameStart | kDelayedCallFixedStep | kDelayedCallFrame, -10.0f);
  Journal().clear();
  Frame(1.0);
  EXPECT_EQ(JournalText(),
            "start@start start.cleanup a.FixedUpdate b.FixedUpdate afterStep@fixed afterStep.cleanup "
            "a.Update b.Update afterUpdate@update afterUpdate.cleanup a.LateUpdate b.LateUpdate "
            "endOfFrame@end endOfFrame.cleanup");
  Journal().clear();
  Frame(2.0);
  EXPECT_EQ(JournalText(),
            "a.FixedUpdate b.FixedUpdate a.Update b.Update nextFrame@update nextFrame.cleanup a.LateUpdate "
            "b.LateUpdate");
}

TEST_F(DelayedCallTest, CallOfADestroyedObjectOnlyRunsItsCleanup) {
  GameObject* doomed = Make("doomed");
  Schedule("gone", kDelayedCallFrame, 0.0f, 0.0f, doomed);
  Schedule("gone-repeating", kDelayedCallFrame, 0.0f, 1.0f, doomed);
  // Both calls still point at the object when it goes away. Neither may run its callback, and the
  // repeating one must not be rescheduled.
  DestroyObjectChecked(doomed, 0);
  Frame(1.0);
  EXPECT_EQ(JournalText(), "gone.cleanup gone-repeating.cleanup");
  EXPECT_EQ(Manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, LateRepeatingCallRunsOncePerPassUntilItCatchesUp) {
  Schedule("tick", kDelayedCallFrame, 0.0f, 0.5f);
  // The call falls due at 0, 0.5, 1.0 and 1.5, so by 1.6 it has four runs to make up, one in each
  // pass. The fifth pass finds it due at 2.0 and leaves it.
  Clock().SetFrameTime(1.6);
  for (int pass = 0; pass < 4; ++pass) {
    Journal().clear();
    Pass("p", kDelayedCallFrame);
    EXPECT_EQ(JournalText(), "tick@p") << "pass " << pass;
  }
  Journal().clear();
  Pass("p", kDelayedCallFrame);
  EXPECT_EQ(JournalText(), "");
  ASSERT_EQ(Manager().GetCallCount(), 1u);
  // A repeating call keeps its user data between runs, so the cleanup appears only now, on
  // cancellation.
  Manager().CancelCalls(m_Object, &Record);
  EXPECT_EQ(JournalText(), "tick.cleanup");
}

TEST_F(DelayedCallTest, CallWithoutANumberForItsTimeWaitsUntilCancelled) {
  // Ordering comparisons with NaN are false, so such a time could upset a list sorted by due time.
  // The ordinary calls a and b must still run in order around it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Schedule("nanDelay", kDelayedCallFrame, nan);
  Schedule("a", kDelayedCallFrame, 0.5f);
  Schedule("nanRepeat", kDelayedCallFrame, 0.0f, nan);
  Schedule("b", kDelayedCallFrame, 0.7f);
  Frame(1.0);
  Frame(2.0);
  // The NaN repeat has a normal first delay, so it runs once; only its next time is not a number.
  // Both NaN calls stay scheduled.
  EXPECT_EQ(JournalText(), "nanRepeat@update a@update a.cleanup b@update b.cleanup");
  EXPECT_EQ(Manager().GetCallCount(), 2u);
  Journal().clear();
  Manager().CancelCalls(m_Object, &Record);
  EXPECT_EQ(JournalText(), "nanDelay.cleanup nanRepeat.cleanup");
}

TEST_F(DelayedCallTest, CancellingTheCallUnderTheCursorKeepsThePassConsistent) {
  Manager().ScheduleCall(
      [](Object* object, void*) {
        Journal().push_back("canceller");
        // Scheduled first, this runs first and removes the call that the pass would visit next.
        // The matcher compares label text, so the survivor, with the same object and callback,
        // stays.
        GetDelayedCallManager().CancelCalls(
            object, &Record,
            [](void* userData, void* match) {
              return std::string(static_cast<const char*>(userData)) == static_cast<const char*>(match);
            },
            const_cast<char*>("victim"));
      },
      m_Object, nullptr, nullptr, kDelayedCallFrame);
  Schedule("victim", kDelayedCallFrame);
  Schedule("survivor", kDelayedCallFrame);
  Pass("p", kDelayedCallFrame);
  EXPECT_EQ(JournalText(), "canceller victim.cleanup survivor@p survivor.cleanup");
  EXPECT_EQ(Manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, QueriesAndCancellationMatchObjectAndCallback) {
  GameObject* other = Make("other");
  Schedule("mine", kDelayedCallFrame, 3.0f);
  Schedule("theirs", kDelayedCallFrame, 3.0f, 0.0f, other);
  DelayedCallback otherCallback = [](Object*, void*) {};
  Manager().ScheduleCall(otherCallback, m_Object, const_cast<char*>("plain"), &RecordCleanup, kDelayedCallFrame, 3.0f);
  EXPECT_TRUE(Manager().HasCall(m_Object, &Record));
  // Object and callback match, but the matcher rejects the user data, so the call does not count.
  EXPECT_FALSE(Manager().HasCall(m_Object, &Record, [](void*, void*) { return false; }));
  // Either of the two callbacks qualifies, but only for m_Object; the other object's Record call
  // stays.
  Manager().CancelCallsMatching(m_Object, &Record, otherCallback);
  EXPECT_EQ(JournalText(), "mine.cleanup plain.cleanup");
  EXPECT_FALSE(Manager().HasCall(m_Object, &Record));
  EXPECT_TRUE(Manager().HasCall(other, &Record));
}

TEST_F(DelayedCallTest, DelayedDestructionHappensInTheNextFramePassOrWhenCleared) {
  GameObject* soon = Make("soon");
  GameObject* never = Make("never");
  const int32_t soonID = soon->GetInstanceID();
  const int32_t neverID = never->GetInstanceID();
  ScheduleObjectDestruction(soon, 0.0f);
  ScheduleObjectDestruction(never, 100.0f);
  Pass("start", kDelayedCallFrameStart);
  // A zero delay does not destroy at once, and the frame-start pass does not admit the call
  // either.
  EXPECT_NE(InstanceIDToObjectIfLive(soonID), nullptr);
  Pass("update", kDelayedCallFrame);
  EXPECT_EQ(InstanceIDToObjectIfLive(soonID), nullptr);
  EXPECT_NE(InstanceIDToObjectIfLive(neverID), nullptr);
  // Taking the manager down carries out the destruction still waiting for its 100 seconds.
  DestroyDelayedCallManager();
  EXPECT_EQ(InstanceIDToObjectIfLive(neverID), nullptr);
}

TEST_F(DelayedCallTest, ClearingRunsClearTimeCallsOfLiveObjectsAndEveryCleanup) {
  GameObject* doomed = Make("doomed");
  Schedule("onClear", kDelayedCallFrame | kDelayedCallOnClear, 10.0f);
  Schedule("plain", kDelayedCallFrame, 5.0f);
  Schedule("orphan", kDelayedCallOnClear, 1.0f, 0.0f, doomed);
  DestroyObjectChecked(doomed, 0);
  Manager().ClearAll();
  // Clearing follows the due times 1, 5 and 10, not the scheduling order. The orphan has the clear
  // flag but no live object, and the plain call has no flag, so both get only their cleanup.
  EXPECT_EQ(JournalText(), "orphan.cleanup plain.cleanup onClear@ onClear.cleanup");
  EXPECT_EQ(Manager().GetCallCount(), 0u);
}

}  // namespace
