/*
 * Moves a TimeManager through time with a hand-set clock and checks the frame times, deltas and
 * fixed steps that come out. The frame tests go through the fixture's Frame, which sets the clock,
 * updates the manager and drains the fixed steps due, so the order of those calls is the timeline
 * under test. Restarts, loads and scale changes come between frames because they alter what the
 * next Update does. The later tests cover limits and the stored form, including values that need
 * repair on load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class TimeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    m_Clock.Set(100.0);
    m_Time = CreateManagerForTests<TimeManager>(kTimeManagerSlot);
    ASSERT_NE(m_Time, nullptr);
    m_Time->ResetTime(true);  // as the first scene's load does
  }
  void TearDown() override {
    DestroyObject(m_Time);
    CleanupPlayerClassesForTests();
  }

  /// One frame as the player loop runs it: the frame step, then every fixed step due.
  int Frame(double realTime) {
    m_Clock.Set(realTime);
    m_Time->Update();
    int steps = 0;
    while (m_Time->AdvanceFixedStep()) {
      // gtest's fatal ASSERT macros need a function that returns void, so this one, which returns
      // the step count, has to use EXPECT.
      EXPECT_TRUE(m_Time->IsInFixedStep());
      EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime()) << "a fixed step reads fixed time";
      ++steps;
    }
    // The call that returns false also leaves fixed mode, so GetCurTime reads frame time again,
    // which the table test relies on after Frame returns.
    EXPECT_FALSE(m_Time->IsInFixedStep());
    return steps;
  }

  ManualClock m_Clock;
  TimeManager* m_Time = nullptr;
};

// Real times are multiples of 1/64 s near 100 s and steps are floats, so every sum below is exact
// in double precision and the expectations compare exactly.
const double kNominal = double(0.02f);
// The division is done in float and widened afterwards; 1.0 / 3.0 in double would differ in the
// low bits and fail the exact comparisons.
const double kMaxStep = double(1.0f / 3.0f);

}  // namespace

TEST_F(TimeManagerTest, FramesFollowTheTableOfScalesLimitsAndFixedSteps) {
  struct Row {
    double real;       // real time of the frame
    float scale;       // time scale set before the frame
    double frameTime;  // expected frame time
    float delta;       // expected delta
    float invDelta;    // expected inverse delta
    int fixedSteps;    // expected fixed steps
    const char* what;
  };
  const double t3 = kNominal + 0.03125;
  const double t4 = t3 + kMaxStep;
  const double t5 = t4 + 0.0078125;
  const double t7 = t5 + double(0.00001f);
  const Row rows[] = {
      {100.015625, 1, 0.0, 0.02f, 50.0f, 1, "first frame after a reset: no advance, one fixed step at time 0"},
      {100.03125, 1, kNominal, 0.02f, 1.0f / 0.02f, 1, "the nominal step"},
      {100.0625, 1, t3, 0.03125f, 32.0f, 1, "time scale 1 follows real time exactly"},
      {102.0625, 1, t4, 1.0f / 3.0f, 3.0f, 17, "a 2 s stall is cut to the maximum step"},
      {102.078125, 0.5f, t5, 0.0078125f, 128.0f, 0, "half speed"},
      {102.09375, 0, t5, 0.0f, 1.0f, 0, "time scale 0 stands still"},
      {102.09375, 1, t7, 0.00001f, 1.0f, 0, "no real time passed: the shortest step"},
  };
  // The rows are one continuous run. After the third the fixed clock stands at 0.04 s; the stall
  // moves frame time to about 0.3846, so the steps at 0.06, 0.08 and so on up to 0.38 fall due,
  // which is 17. The next, at 0.40, lies past the remaining rows.
  for (const Row& row : rows) {
    m_Time->SetTimeScale(row.scale);
    const int steps = Frame(row.real);
    EXPECT_EQ(m_Time->GetFrameTime(), row.frameTime) << row.what;
    EXPECT_EQ(m_Time->GetCurTime(), row.frameTime) << row.what;
    EXPECT_EQ(m_Time->GetDeltaTime(), row.delta) << row.what;
    // The inverse is 1 / delta for ordinary steps, but 1 for a delta of 0 and for the shortest
    // one, so neither yields an infinite or huge factor.
    EXPECT_EQ(m_Time->GetInvDeltaTime(), row.invDelta) << row.what;
    EXPECT_EQ(steps, row.fixedSteps) << row.what;
    EXPECT_EQ(m_Time->GetRealtimeSinceStartupOfFrame(), row.real - 100.0)
        << "real time counts from the reset: " << row.what;
    EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime()) << "the fixed clock never runs ahead";
  }
  EXPECT_EQ(m_Time->GetFrameCount(), 7);
  EXPECT_EQ(m_Time->GetRenderFrameCount(), 7);
  EXPECT_EQ(m_Time->GetUnscaledDeltaTime(), 0.0);
}

TEST_F(TimeManagerTest, TimeScaleOneHasNoDriftOverManyFrames) {
  Frame(100.015625);
  Frame(100.03125);
  const double offset = 100.03125 - m_Time->GetFrameTime();
  double real = 100.03125;
  int steps = 0;
  for (int i = 0; i < 10000; ++i) {
    real += 0.015625;
    steps += Frame(real);
    ASSERT_EQ(real - m_Time->GetFrameTime(), offset) << "frame " << i;
  }
  // Frame time ends at about 156.27 s, which holds the fixed times 0.02 to 156.26, or 7813 steps
  // after time 0. The step at 0.02 ran in the second frame, before counting began, which leaves
  // 7812.
  EXPECT_EQ(steps, 7812) << "156.25 s of fixed steps of 0.02 s";
}

TEST_F(TimeManagerTest, PauseAndLoadRestartTheClockGently) {
  Frame(100.015625);
  Frame(100.03125);
  Frame(100.0625);
  m_Time->SetTimeScale(2.0f);
  m_Time->RestartAfterPause();
  const double before = m_Time->GetFrameTime();
  Frame(160.0);  // a minute in the background
  // Following real time at scale 2 would ask for about 120 s, and the maximum step would still
  // allow a third of a second. The restart takes one nominal step instead, 2 * 0.02 = 0.04 s.
  EXPECT_EQ(m_Time->GetFrameTime(), before + double(2.0f * 0.02f));
  EXPECT_EQ(m_Time->GetDeltaTime(), 0.04f);
  Frame(160.015625);
  EXPECT_EQ(m_Time->GetSmoothDeltaTime(), m_Time->GetDeltaTime()) << "smoothing restarts after the pause";

  m_Time->RestartTimeAfterLoad();
  const double loaded = m_Time->GetFrameTime();
  EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
  Frame(161.0);
  EXPECT_EQ(m_Time->GetFrameTime(), loaded) << "the first frame after a load does not advance";
  Frame(162.0);
  EXPECT_EQ(m_Time->GetFrameTime(), loaded + double(2.0f * 0.02f));
  EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), double(2.0f * 0.02f));
}

TEST_F(TimeManagerTest, TimeScaleRangeAndConsistencyClamps) {
  LogCapture log;
  m_Time->SetTimeScale(100.0f);
  EXPECT_EQ(m_Time->GetTimeScale(), 100.0f);
  // A rejected value leaves the last good one in place and logs once. NaN compares false with
  // everything, so a plain test for below 0 or above 100 would let it through.
  for (float bad : {100.0001f, -0.0001f, std::numeric_limits<float>::quiet_NaN()}) m_Time->SetTimeScale(bad);
  EXPECT_EQ(m_Time->GetTimeScale(), 100.0f);
  EXPECT_EQ(log.Count("Time.timeScale is out of range. Needs to be between 0 and 100."), 3);

  struct Case {
    float fixed, maximum, fixedAfter, maximumAfter;
  };
  const Case cases[] = {
      {0.00005f, 0.5f, 0.0001f, 0.5f},
      {20.0f, 0.5f, 10.0f, 10.0f},
      {0.05f, 0.01f, 0.05f, 0.05f},
      {0.02f, 1.0f / 3.0f, 0.02f, 1.0f / 3.0f},
  };
  // The fixed step is limited to 0.0001 to 10, and the maximum is raised to at least the limited
  // step: 20 becomes 10 and lifts a maximum of 0.5 to 10, not to 20.
  for (const Case& c : cases) {
    m_Time->SetFixedDeltaTime(c.fixed);
    m_Time->SetMaximumTimestep(c.maximum);
    m_Time->CheckConsistency();
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.fixedAfter);
    EXPECT_EQ(m_Time->GetMaximumTimestep(), c.maximumAfter);
  }
}

TEST_F(TimeManagerTest, StoresThreeFloatsAfterTheManagerFields) {
  TypeTree tree;
  BuildTypeTreeForObject(*m_Time, tree, 0);
  TypeTreeIterator field = tree.Root().FirstChild();
  const char* const names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
  for (const char* name : names) {
    ASSERT_TRUE(field);
    EXPECT_STREQ(field.GetName(), name);
    EXPECT_STREQ(field.GetTypeName(), "float");
    field = field.NextSibling();
  }
  EXPECT_FALSE(field);

  m_Time->SetFixedDeltaTime(0.025f);
  m_Time->SetMaximumTimestep(0.1f);
  m_Time->SetTimeScale(0.75f);
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*m_Time, buffer, 0));
  EXPECT_EQ(buffer.size(), 12u);
  TimeManager* read =
      static_cast<TimeManager*>(CreateObjectFromClassID(kTimeManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer, 0));
  read->OnLoadComplete(0);
  EXPECT_EQ(read->GetFixedDeltaTime(), 0.025f);
  EXPECT_EQ(read->GetMaximumTimestep(), 0.1f);
  EXPECT_EQ(read->GetTimeScale(), 0.75f);
  DestroyObject(read);
}

TEST_F(TimeManagerTest, ALoadedManagerWithBrokenStepsStillEndsEveryFixedStepLoop) {
  // The three floats as a corrupt "globalgamemanagers" may hold them: the loaded manager checks
  // itself, so the fixed-step loop of a frame always ends.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float fixed, maximum, scale;
    float fixedAfter, maximumAfter, scaleAfter;
  };
  // Zero, negative and infinite values go to the nearest limit. NaN has none, so it becomes 0.02
  // for the fixed step and 1 for the scale, while a NaN maximum ends at the fixed step, the least
  // it may be. SetTimeScale refuses a bad scale; loading replaces it.
  const Case cases[] = {
      {"fixed step 0", 0.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f},
      {"negative fixed step", -1.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f},
      {"NaN fixed step", nan, 0.25f, 1.0f, 0.02f, 0.25f, 1.0f},
      {"infinite fixed step", inf, 0.25f, 1.0f, 10.0f, 10.0f, 1.0f},
      {"NaN maximum", 0.02f, nan, 1.0f, 0.02f, 0.02f, 1.0f},
      {"NaN time scale", 0.02f, 0.25f, nan, 0.02f, 0.25f, 1.0f},
      {"time scale past 100", 0.02f, 0.25f, 1e30f, 0.02f, 0.25f, 100.0f},
      {"negative time scale", 0.02f, 0.25f, -3.0f, 0.02f, 0.25f, 0.0f},
  };
  for (const Case& c : cases) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    for (float value : {c.fixed, c.maximum, c.scale}) {
      uint8_t bytes[4];
      std::memcpy(bytes, &value, 4);
      for (uint8_t b : bytes) buffer.push_back(b);
    }
    ASSERT_TRUE(ReadObjectFromBuffer(*m_Time, buffer, 0)) << c.name;
    m_Time->OnLoadComplete(0);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.fixedAfter) << c.name;
    EXPECT_EQ(m_Time->GetMaximumTimestep(), c.maximumAfter) << c.name;
    EXPECT_EQ(m_Time->GetTimeScale(), c.scaleAfter) << c.name;

    m_Time->ResetTime(true);
    double now = 100.0;
    for (int frame = 0; frame < 4; ++frame) {
      now += 0.5;  // longer than any maximum step: every frame is cut to it
      m_Clock.Set(now);
      m_Time->Update();
      // A step of 0.0001 s against a maximum of 0.25 s gives about 2500 steps a frame, far below
      // the bound. ASSERT_LT returns from the test when it fails, so even a loop that would never
      // end stops there.
      int steps = 0;
      while (m_Time->AdvanceFixedStep()) ASSERT_LT(++steps, 4000000) << c.name;
      EXPECT_FALSE(std::isnan(m_Time->GetFrameTime())) << c.name;
    }
  }
}
