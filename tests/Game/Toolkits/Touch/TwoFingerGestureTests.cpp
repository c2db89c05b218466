// The two-finger recogniser driven by scripted touches: pinches, twists, two-finger swipes, taps
// and long presses, the order of their events, and how a two-finger touch ends or is cancelled.
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"

namespace touch_toolkit_tests {
namespace {

// Fixture in which each case begins with a started manager and an empty log, so an expected string
// covers just the frames that the case itself plays.
class TwoFingerGestures : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    NewManager();
    Frame({});  // started
    // Listening begins after the empty starting frame, so nothing raised there can enter the log.
    SubscribeAll();
  }
  /// The two-finger events logged since the last call.
  std::string TakeTwo() { return Take(OneFinger()); }
  /// Two fingers down at (400, 300) and (600, 300), then moved 30 px inward.
  void PinchInward() {
    // The gap shrinks from 200 to 140 px about a midpoint that stays at x = 500. The touch-down
    // events are taken in between, so the caller finds only the pinching frame in the log.
    Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
    EXPECT_EQ(TakeTwo(), "TwoFingerTouchStart TwoFingerDown");
    Frame({{1, kMoved, 430, 300, 30, 0}, {2, kMoved, 570, 300, -30, 0}});
  }
};

TEST_F(TwoFingerGestures, APinchInwardThenOneLiftingEndsThePinchAndCancelsTheNextFrame) {
  PinchInward();
  // Fetched before TakeTwo(), because Last() searches the names still in the log and taking
  // empties it; the other way round it would return null.
  TK::Gesture* pinch = Last("PinchIn");
  EXPECT_EQ(TakeTwo(), "TwoFingerTap PinchIn TwoFingerDown") << "the pending state ends as a tap first";
  ASSERT_NE(pinch, nullptr);
  // The fingers were 200 px apart and are now 140 px apart: 200 - 140 = 60.
  EXPECT_EQ(pinch->deltaPinch, 60.0f);
  EXPECT_EQ(pinch->twoFingerDistance, 140.0f);
  EXPECT_EQ(pinch->fingerIndex, -1);
  EXPECT_EQ(pinch->touchCount, 2);
  EXPECT_EQ(pinch->position.x, 500.0f) << "the midpoint";
  EXPECT_EQ(pinch->startPosition.x, 500.0f);
  EXPECT_EQ(pinch->swipe, TK::SwipeDirection::Right) << "the first finger's direction from its two-finger start";
  Frame({{1, kEnded, 430, 300}, {2, kStationary, 570, 300}});
  EXPECT_EQ(TakeTwo(), "PinchEnd TwoFingerUp");
  // The cancel comes in the first frame with a single touch; the lifting frame before it still
  // published two.
  Frame({{2, kStationary, 570, 300}});
  TK::Gesture* cancel = Last("TwoFingerCancel");
  EXPECT_EQ(TakeTwo(), "TwoFingerCancel");
  ASSERT_NE(cancel, nullptr);
  // The cancel's record carries nothing over from the pinch: position, distance and time are zero
  // and no object is named.
  EXPECT_EQ(cancel->position.x, 0.0f);
  EXPECT_EQ(cancel->twoFingerDistance, 0.0f);
  EXPECT_EQ(cancel->actionTime, 0.0f);
  EXPECT_EQ(cancel->pickedObject, nullptr);
  Frame({{2, kEnded, 570, 300}});
  EXPECT_EQ(TakeTwo(), "");
}

TEST_F(TwoFingerGestures, GoingFromTwoTouchesToNoneRaisesNoCancel) {
  PinchInward();
  TakeTwo();
  // Both fingers lift in one frame, so the touch count goes from 2 to 0 without passing through 1,
  // the step that raises the cancel in the case above.
  Frame({{1, kEnded, 430, 300}, {2, kEnded, 570, 300}});
  EXPECT_EQ(TakeTwo(), "PinchEnd TwoFingerUp");
  Frame({});
  EXPECT_EQ(TakeTwo(), "");
}

// A third finger abandons the two-finger touch: its listeners see it end before the cancel.
TEST_F(TwoFingerGestures, AThirdFingerEndsTheRunningGestureBeforeTheCancel) {
  PinchInward();
  TakeTwo();
  // Here the ends and the cancel share one frame, whereas after a lift the cancel follows a frame
  // later.
  Frame({{1, kStationary, 430, 300}, {2, kStationary, 570, 300}, {3, kBegan, 500, 500}});
  EXPECT_EQ(TakeTwo(), "PinchEnd TwoFingerUp TwoFingerCancel");
  Frame({{1, kStationary, 430, 300}, {2, kStationary, 570, 300}, {3, kStationary, 500, 500}});
  EXPECT_EQ(TakeTwo(), "");
  // Back to two: a new two-finger touch.
  Frame({{1, kStationary, 430, 300}, {2, kStationary, 570, 300}});
  EXPECT_EQ(TakeTwo(), "TwoFingerTouchStart TwoFingerDown");
}

TEST_F(TwoFingerGestures, APinchAndATwistInOneFrameEndThePinchBeforeTheTwist) {
  Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
  TakeTwo();
  // The line from finger 1 to finger 2 turns from (200, 0) to (140, 40), which is atan(40 / 140) =
  // 15.945 degrees, while its length falls from 200 to about 145.6 px, so a pinch and a twist are
  // both due.
  Frame({{1, kMoved, 430, 280, 30, -20}, {2, kMoved, 570, 320, -30, 20}});
  TK::Gesture* twist = Last("Twist");
  EXPECT_EQ(TakeTwo(), "TwoFingerTap PinchIn PinchEnd Twist TwoFingerDown");
  ASSERT_NE(twist, nullptr);
  EXPECT_NEAR(twist->twistAngle, 15.945396f, 1e-4f) << "counter-clockwise positive";
  // The line becomes (100, 40), shorter and turned further. The twist left running by the last
  // frame ends first, then the same pinch and twist sequence repeats.
  Frame({{1, kMoved, 450, 280, 20, 0}, {2, kMoved, 550, 320, -20, 0}});
  EXPECT_EQ(TakeTwo(), "TwistEnd PinchIn PinchEnd Twist TwoFingerDown");
}

TEST_F(TwoFingerGestures, PinchingOutWorksAndOnlyChangesOfDistanceRaisePinches) {
  Frame({{1, kBegan, 450, 300}, {2, kBegan, 550, 300}});
  // The log is not taken between the two frames, so the expected string spans both. The gap grows
  // from 100 to 160 px.
  Frame({{1, kMoved, 420, 300, -30, 0}, {2, kMoved, 580, 300, 30, 0}});
  TK::Gesture* out = Last("PinchOut");
  EXPECT_EQ(TakeTwo(), "TwoFingerTouchStart TwoFingerDown TwoFingerTap PinchOut TwoFingerDown");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->deltaPinch, 60.0f) << "a magnitude";
  Frame({{1, kMoved, 420, 310, 0, 10}, {2, kMoved, 580, 310, 0, 10}});
  EXPECT_EQ(TakeTwo(), "PinchEnd TwoFingerSwipeStart TwoFingerSwipe TwoFingerDown")
      << "same distance: no pinch; both moved up together, which ends the pinch";
}

TEST_F(TwoFingerGestures, BothFingersMovingTogetherSwipeAndEndAfterTheTap) {
  Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
  TakeTwo();
  Frame({{1, kMoved, 400, 360, 0, 60}, {2, kMoved, 600, 360, 0, 60}});
  TK::Gesture* swipe = Last("TwoFingerSwipe");
  EXPECT_EQ(TakeTwo(), "TwoFingerSwipeStart TwoFingerSwipe TwoFingerDown")
      << "no end of the pending state before a swipe";
  ASSERT_NE(swipe, nullptr);
  EXPECT_EQ(swipe->swipe, TK::SwipeDirection::Up);
  EXPECT_EQ(swipe->swipeVector.y, 60.0f);
  // The pending tap is reported only at this lift, after the swipe events; in the pinch cases it
  // came in the first moving frame.
  Frame({{1, kEnded, 400, 360}, {2, kStationary, 600, 360}});
  TK::Gesture* end = Last("TwoFingerSwipeEnd");
  EXPECT_EQ(TakeTwo(), "TwoFingerTap TwoFingerSwipeEnd TwoFingerUp");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->swipeLength, 60.0f);
  EXPECT_EQ(end->swipe, TK::SwipeDirection::Up);
}

TEST_F(TwoFingerGestures, TwoStillFingersLongPressAfterTheLongPressTime) {
  Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
  // Frames last 1/64 s, so these 63 bring the touch to 63/64 s, just short of the long press; the
  // 64th, below, makes it exactly one second.
  for (int frame = 0; frame < 63; ++frame) Frame({{1, kStationary, 400, 300}, {2, kStationary, 600, 300}});
  // Only the start and down events are skipped, so a one-finger long press arriving early would
  // fail this check too.
  EXPECT_EQ(Take({"TouchStart", "TouchDown", "TwoFingerTouchStart", "TwoFingerDown"}), "");
  Frame({{1, kStationary, 400, 300}, {2, kStationary, 600, 300}});
  EXPECT_EQ(TakeTwo(), "TwoFingerLongPressStart TwoFingerLongPress TwoFingerDown");
  Frame({{1, kEnded, 400, 300}, {2, kStationary, 600, 300}});
  EXPECT_EQ(TakeTwo(), "TwoFingerLongPressEnd TwoFingerUp");
}

TEST_F(TwoFingerGestures, ADoubleTapNeedsEitherFingersTapCountAboveOne) {
  // The last value of a touch is its tap count: 1 for the first finger and 2 for the second, which
  // is enough for a double tap.
  Frame({{1, kBegan, 400, 300, 0, 0, 1}, {2, kBegan, 600, 300, 0, 0, 2}});
  Frame({{1, kEnded, 400, 300, 0, 0, 1}, {2, kEnded, 600, 300, 0, 0, 2}});
  EXPECT_EQ(TakeTwo(), "TwoFingerTouchStart TwoFingerDown TwoFingerDoubleTap TwoFingerUp");
}

TEST_F(TwoFingerGestures, OneFingerEventsStillComeForEachFinger) {
  Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
  // Taken without a skip list, which shows the order within the frame: the two-finger events
  // first, then a start and down pair per finger.
  EXPECT_EQ(Take(), "TwoFingerTouchStart TwoFingerDown TouchStart TouchDown TouchStart TouchDown");
}

TEST_F(TwoFingerGestures, WithTwoFingerGesturesOffOnlyOneFingerEventsCome) {
  TouchGestureManager::SetEnableTwoFingerGestures(false);
  EXPECT_FALSE(TouchGestureManager::GetEnableTwoFingerGestures());
  Frame({{1, kBegan, 400, 300}, {2, kBegan, 600, 300}});
  // These are the touches of PinchInward(), which raise a start, a tap and a pinch when two-finger
  // gestures are on.
  Frame({{1, kMoved, 430, 300, 30, 0}, {2, kMoved, 570, 300, -30, 0}});
  EXPECT_EQ(TakeTwo(), "");
}

TEST_F(TwoFingerGestures, SwappedTouchesKeepTheirOwnRecords) {
  Frame({{1, kBegan, 100, 100}, {2, kBegan, 600, 100}});
  Take();
  // Finger 2 is now published first, so the array order no longer matches the order of touching
  // down.
  Frame({{2, kMoved, 700, 100, 100, 0}, {1, kStationary, 100, 100}});
  // The swap must not look like a new pair of fingers, which would start the two-finger touch
  // again.
  EXPECT_EQ(Take(OneFinger()).find("TwoFingerTouchStart"), std::string::npos);
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(2).x, 700.0f);
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(1).x, 100.0f);
  // By finger id, though finger 2 now lies in slot 0 and no slot 7 exists.
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(7).x, 0.0f);
}
}  // namespace
}  // namespace touch_toolkit_tests
