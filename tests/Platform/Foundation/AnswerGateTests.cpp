// The await-answers aid's gate: nothing waits until the aid is on; then a wait lasts while a
// probe waits and ends with the wake that follows its answer, and each wait begins a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/FoundationDiagnostics.h"

namespace {
// The test's source: waits while `waiting` holds; counts the gate's looks at it.
std::atomic<bool> s_Waiting{false};
std::mutex s_LookLock;
std::condition_variable s_Looked;
int s_Looks = 0;

// The answer is read before the look is counted: a thread that answers once the gate has looked
// answers after what the gate saw. The probe tells no asking time: its answer counts from the
// wait's start.
AnswerWait TestProbe() {
  const bool waiting = s_Waiting.load();
  {
    std::lock_guard<std::mutex> guard(s_LookLock);
    ++s_Looks;
  }
  s_Looked.notify_all();
  return AnswerWait{waiting, kNotAwaiting};
}

int Looks() {
  std::lock_guard<std::mutex> guard(s_LookLock);
  return s_Looks;
}

// Returns once the gate has looked at the probe more than `looks` times.
void AwaitLookAfter(int looks) {
  std::unique_lock<std::mutex> guard(s_LookLock);
  s_Looked.wait(guard, [&] { return s_Looks > looks; });
}

// Waits for a frame while the probe waits for an answer another thread sends once the gate has
// looked (and found it waiting); returns the looks before the wait.
int AwaitAnAnswerFromAnotherThread() {
  s_Waiting = true;
  const int before = Looks();
  std::thread answer([before] {
    AwaitLookAfter(before);
    s_Waiting = false;
    WakeAnswerGate();
  });
  AwaitAnswers();
  answer.join();
  return before;
}

std::atomic<int> s_Reports{0};
void CountReport(const char*) { ++s_Reports; }

// One process runs the suite: the aid, once on, stays on, so the cases run in this order.
TEST(AnswerGate, WaitsOnlyWithTheAidAndUntilTheAnswersWakeThenBeginsAFrame) {
  AddAnswerProbe(&TestProbe);
  AddAnswerProbe(&TestProbe);  // one probe, however often added
  s_Waiting = true;
  // Without the aid: no wait, no look at the probes, no frame begun.
  AwaitAnswers();
  WakeAnswerGate();
  EXPECT_EQ(Looks(), 0);
  EXPECT_EQ(AnswerGateFrame(), 0);
  EXPECT_FALSE(AnswerGateEnabled());

  EnableAnswerGate();
  ASSERT_TRUE(AnswerGateEnabled());
  // Nothing waits: the frame begins at once.
  s_Waiting = false;
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), 1);
  EXPECT_EQ(Looks(), 1) << "the added-twice probe is asked once";

  // A waiting source holds the frame until its answer arrived and woke the gate.
  const int before = AwaitAnAnswerFromAnotherThread();
  EXPECT_FALSE(s_Waiting.load()) << "the wait ended only after the answer";
  EXPECT_GE(Looks(), before + 2) << "looked again after the wake";
  EXPECT_EQ(AnswerGateFrame(), 2);
  EXPECT_TRUE(AnswerGateEnabled());

  // An expected arrival holds the next frame, though no probe waits, until the next wake; the
  // frame after it waits no more.
  const int looked = Looks();
  ExpectArrival();
  std::thread push([&] {
    AwaitLookAfter(looked);
    WakeAnswerGate();
  });
  AwaitAnswers();
  push.join();
  EXPECT_EQ(AnswerGateFrame(), 3);
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), 4) << "the arrival was expected once";

  // An awaited text that arrived before its await (it was watched from the start) holds nothing.
  WatchArrival("\"res\"");
  WakeAnswerGate("{\"type\": 706, \"data\": {\"res\": []}}");
  ExpectArrival("\"res\"");
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), 5);
  // One still to come holds the frame past arrivals without it, until one with it.
  std::atomic<bool> sent{false};
  const int waited = Looks();
  ExpectArrival("\"end\"");
  std::thread texts([&] {
    AwaitLookAfter(waited);
    WakeAnswerGate("{\"type\": 601}");
    AwaitLookAfter(waited + 1);
    sent = true;
    WakeAnswerGate("{\"end\": 1}");
  });
  AwaitAnswers();
  EXPECT_TRUE(sent.load()) << "the wait ended only with the awaited text";
  texts.join();
  EXPECT_EQ(AnswerGateFrame(), 6);
  EXPECT_TRUE(AnswerGateEnabled());
}

// A stop (what the player's termination signal calls) ends a wait that no answer ends, begins no
// frame, and leaves the aid off: later waits return at once.
TEST(AnswerGate, AStopEndsAWaitNoAnswerEndsAndTheWaitsAfterIt) {
  ASSERT_TRUE(AnswerGateEnabled()) << "runs after the case above";
  SetFoundationDiagnosticHook(&CountReport);
  s_Waiting = true;
  const int64_t frame = AnswerGateFrame();
  const int before = Looks();
  std::thread stop([&] {
    AwaitLookAfter(before);
    StopAwaitingAnswers();
  });
  AwaitAnswers();
  stop.join();
  EXPECT_FALSE(AnswerGateEnabled());
  EXPECT_EQ(AnswerGateFrame(), frame) << "a stopped wait begins no frame";
  EXPECT_EQ(s_Reports.load(), 0) << "the stop ended the wait, not the quiet limit";
  const int looked = Looks();
  AwaitAnswers();
  EXPECT_EQ(Looks(), looked) << "a wait after the stop looks at nothing";
  SetFoundationDiagnosticHook(nullptr);
  s_Waiting = false;
}

// A reset (between the cases of a test program run whole) undoes a stop and forgets the arrival
// expected: the aid, on again, holds frames for the answers as before.
TEST(AnswerGate, AResetUndoesTheStopAndForgetsTheExpectedArrival) {
  ASSERT_FALSE(AnswerGateEnabled()) << "runs after the case above";
  ResetAnswerGate();
  EXPECT_FALSE(AnswerGateEnabled()) << "a reset turns nothing on";
  EnableAnswerGate();
  ExpectArrival("\"never\"");
  ResetAnswerGate();
  EXPECT_FALSE(AnswerGateEnabled());
  EnableAnswerGate();
  const int64_t frame = AnswerGateFrame();
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), frame + 1) << "the expected text was forgotten";

  AwaitAnAnswerFromAnotherThread();
  EXPECT_EQ(AnswerGateFrame(), frame + 2) << "the stop was undone: the wait ended with the answer";
  EXPECT_TRUE(AnswerGateEnabled());
  ResetAnswerGate();
}

// The test's clock for the wait's limit: seconds the case sets.
std::atomic<double> s_Seconds{0.0};
double TestSeconds() { return s_Seconds.load(); }

// The wait's limit on the test's clock, with the aid on and the limit's line counted.
class AnswerGateLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAnswerGate();
    AddAnswerProbe(&TestProbe);
    EnableAnswerGate();
    SetAnswerGateClock(&TestSeconds);
    SetFoundationDiagnosticHook(&CountReport);
    s_Reports = 0;
    s_Seconds = 1000.0;
  }
  void TearDown() override {
    SetFoundationDiagnosticHook(nullptr);
    SetAnswerGateClock(nullptr);
    s_Waiting = false;
    ResetAnswerGate();
  }
  /// Waits for a frame while another thread sends `count` arrivals of `text`, each after the
  /// gate's next look and ten seconds of the test's clock after the one before, then runs `last`
  /// unless the wait has ended; the arrivals sent before it ended.
  static int AwaitWhileArriving(int count, const char* text, const std::function<void()>& last) {
    std::atomic<bool> done{false};
    std::atomic<int> pushes{0};
    int looked = Looks();
    std::thread other([&] {
      for (int push = 0; push < count; ++push) {
        {
          std::unique_lock<std::mutex> guard(s_LookLock);
          s_Looked.wait(guard, [&] { return s_Looks > looked || done.load(); });
          looked = s_Looks;
        }
        if (done.load()) return;
        s_Seconds = s_Seconds.load() + 10.0;
        ++pushes;
        WakeAnswerGate(text);
      }
      last();
    });
    AwaitAnswers();
    {
      std::lock_guard<std::mutex> guard(s_LookLock);
      done = true;
    }
    s_Looked.notify_all();
    other.join();
    return pushes.load();
  }
};

// A peer that withholds the answer while it (or another source) sends on, an arrival every ten
// seconds: the limit counts from the wait's start, so the wait ends 60 s in with its line and the
// aid off, not with the answer the peer sends at last (each arrival once started the limit again).
TEST_F(AnswerGateLimit, ArrivalsThatLeaveTheWaitWaitingDoNotHoldItPastTheLimit) {
  s_Waiting = true;
  const int64_t frame = AnswerGateFrame();
  const int pushes = AwaitWhileArriving(20, "{\"type\": 301, \"data\": 1}", [] {
    s_Waiting = false;  // the answer, 200 s in
    WakeAnswerGate("{\"type\": 120}");
  });
  EXPECT_EQ(s_Reports.load(), 1) << "the limit's line";
  EXPECT_FALSE(AnswerGateEnabled()) << "the frames go on without waiting";
  EXPECT_EQ(AnswerGateFrame(), frame) << "a wait given up begins no frame";
  EXPECT_LE(pushes, 7) << "over 60 s after the wait's start, not 60 s after the last arrival";
}

// An input's await for another run's progress (its text, or a close, sent once that run is far
// enough) is held past 60 s while arrivals keep coming, each of them that progress, and ends with
// its text; only 60 s without any arrival end it.
TEST_F(AnswerGateLimit, AnAwaitForAnotherRunsProgressIsHeldWhileArrivalsKeepComing) {
  s_Waiting = false;
  const int64_t frame = AnswerGateFrame();
  ExpectArrival("\"results\"");
  AwaitWhileArriving(19, "{\"type\": 705}", [] {
    s_Seconds = s_Seconds.load() + 10.0;  // the results, 200 s in
    WakeAnswerGate("{\"type\": 706, \"results\": []}");
  });
  EXPECT_EQ(s_Reports.load(), 0) << "200 s of arrivals, never 60 s without one";
  EXPECT_TRUE(AnswerGateEnabled());
  EXPECT_EQ(AnswerGateFrame(), frame + 1) << "the wait ended with the awaited text";
}
}  // namespace
