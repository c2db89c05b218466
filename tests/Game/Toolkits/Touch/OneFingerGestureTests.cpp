// The one-finger recogniser driven by scripted touches: taps, long presses, swipes and drags,
// their order within a frame, their records and the swipe directions.
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"

namespace touch_toolkit_tests {
namespace {

// Feeds the gesture manager scripted touches, one Frame call per frame, and compares the events it
// raises in order. SetUp runs an empty frame and then subscribes; names and records collect side
// by side in m_Names and m_Records. Take returns the names gathered since the previous Take,
// leaving out those passed to it, and starts over, so a record has to be fetched with Last before
// Take is called. A frame lasts 1/64 second, which float holds exactly, so times such as 0.5 and
// 1.0 can be compared with EXPECT_EQ.
class OneFingerGestures : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    NewManager();
    Frame({});  // started
    SubscribeAll();
  }
};

TEST_F(OneFingerGestures, ATapInPlaceGivesTapAndADoubleTapAtTapCountTwo) {
  Frame({{1, kBegan, 100, 100}});
  ASSERT_EQ(m_Records.size(), 2u);
  EXPECT_NE(m_Records[0], m_Records[1]) << "a fresh record per delivered event";
  EXPECT_EQ(Take(), "TouchStart TouchDown");
  Frame({{1, kEnded, 100, 100}});
  EXPECT_EQ(Take(), "Tap TouchUp");
  // The last value is the tap count reported with the touch; at 2 the release gives DoubleTap in
  // place of Tap. The 3 points moved before the release stay within the tolerance.
  Frame({{1, kBegan, 100, 100, 0, 0, 2}});
  Frame({{1, kEnded, 103, 100, 3, 0, 2}});
  EXPECT_EQ(Take(), "TouchStart TouchDown DoubleTap TouchUp");
  Frame({});
  EXPECT_EQ(Take(), "") << "nothing without fingers";
}

TEST_F(OneFingerGestures, ASwipeRightHasItsDirectionLengthAndVector) {
  Frame({{1, kBegan, 100, 100}});
  EXPECT_EQ(Take(), "TouchStart TouchDown");
  Frame({{1, kMoved, 160, 100, 60, 0}});
  TK::Gesture* swipe = Last("Swipe");
  EXPECT_EQ(Take(), "SwipeStart Swipe TouchDown");
  ASSERT_NE(swipe, nullptr);
  EXPECT_EQ(swipe->swipe, TK::SwipeDirection::Right);
  EXPECT_EQ(swipe->swipeVector.x, 60.0f);
  // The closing record is measured from the start of the touch, 200 - 100 = 100, although this
  // frame moved by just 40. No further Swipe is raised for that last move.
  Frame({{1, kEnded, 200, 100, 40, 0}});
  TK::Gesture* end = Last("SwipeEnd");
  EXPECT_EQ(Take(), "SwipeEnd TouchUp");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->swipe, TK::SwipeDirection::Right);
  EXPECT_EQ(end->swipeLength, 100.0f);
  EXPECT_EQ(end->swipeVector.x, 100.0f);
  EXPECT_EQ(end->swipeVector.y, 0.0f);
  EXPECT_EQ(end->startPosition.x, 100.0f);
  EXPECT_EQ(end->position.x, 200.0f);
  EXPECT_EQ(end->fingerIndex, 1) << "the platform's finger id";
  EXPECT_EQ(end->touchCount, 1);
  EXPECT_EQ(end->deltaPinch, 0.0f);
  EXPECT_EQ(end->twoFingerDistance, 0.0f);
}

TEST_F(OneFingerGestures, AFingerStillForTheLongPressTimeStartsOneLongPress) {
  Frame({{1, kBegan, 100, 100}});
  // The 63 stationary frames make 63/64 s. The next one completes 64/64 = 1.0 s and starts the
  // long press.
  for (int frame = 0; frame < 63; ++frame) Frame({{1, kStationary, 100, 100}});
  EXPECT_EQ(Take({"TouchStart", "TouchDown"}), "") << "63 frames: not yet 1.0 s";
  Frame({{1, kStationary, 100, 100}});
  TK::Gesture* start = Last("LongPressStart");
  EXPECT_EQ(Take(), "LongPressStart LongPress TouchDown");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->actionTime, 1.0f);
  Frame({{1, kStationary, 100, 100}});
  EXPECT_EQ(Take(), "LongPress TouchDown") << "one start only";
  Frame({{1, kEnded, 100, 100}});
  EXPECT_EQ(Take(), "LongPressEnd TouchUp");
}

TEST_F(OneFingerGestures, AFingerReportingMovesInsideTheCircleNeverLongPressesAndTaps) {
  Frame({{1, kBegan, 100, 100}});
  // The finger flickers between 100 and 101 for 128 frames, twice the long press time. Staying
  // close is not enough, because a finger in phase kMoved does not build up a long press.
  for (int frame = 0; frame < 128; ++frame) Frame({{1, kMoved, 100.0f + float(frame % 2), 100}});
  EXPECT_EQ(Take({"TouchStart", "TouchDown"}), "");
  Frame({{1, kEnded, 125, 100}});
  EXPECT_EQ(Take(), "Tap TouchUp") << "exactly the tolerance away is still in place";
}

TEST_F(OneFingerGestures, MovingOutOfALongPressEndsItAndRestartsTheTouch) {
  Frame({{1, kBegan, 100, 100}});
  for (int frame = 0; frame < 64; ++frame) Frame({{1, kStationary, 100, 100}});
  Take();
  // At 40 points away the press ends, but no swipe starts in this frame. The touch begins afresh
  // in the next one, at 150 and not at 140, so the later move to 200 counts as 50.
  Frame({{1, kMoved, 140, 100, 40, 0}});
  EXPECT_EQ(Take(), "LongPressEnd TouchDown");
  Frame({{1, kMoved, 150, 100, 10, 0}});
  TK::Gesture* restart = Last("TouchStart");
  EXPECT_EQ(Take(), "TouchStart TouchDown") << "a new touch from the new position, still in its circle";
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(restart->startPosition.x, 150.0f);
  Frame({{1, kMoved, 200, 100, 50, 0}});
  EXPECT_EQ(Take(), "SwipeStart Swipe TouchDown");
}

TEST_F(OneFingerGestures, LeavingTheCircleInTheLastFrameGivesTheWholeSwipeAtOnce) {
  Frame({{1, kBegan, 100, 100}});
  Take();
  // The finger was never seen outside the circle before it lifted, so this one frame has to
  // deliver the start, the move and the end in their usual order.
  Frame({{1, kEnded, 100, 200, 0, 100}});
  TK::Gesture* swipe = Last("Swipe");
  EXPECT_EQ(Take(), "SwipeStart Swipe SwipeEnd TouchUp");
  ASSERT_NE(swipe, nullptr);
  EXPECT_EQ(swipe->swipe, TK::SwipeDirection::Up) << "screen y grows upward";
}

TEST_F(OneFingerGestures, ACancelledTouchEndsWithCancelAtActionTimeZero) {
  Frame({{1, kBegan, 100, 100}});
  Frame({{1, kMoved, 200, 100, 100, 0}});
  Take();
  Frame({{1, kCanceled, 210, 100, 10, 0}});
  TK::Gesture* cancel = Last("Cancel");
  EXPECT_EQ(Take(), "Cancel TouchUp") << "no SwipeEnd";
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->actionTime, 0.0f);
}

TEST_F(OneFingerGestures, WithAutoPickOffEveryMoveIsASwipeEvenOverAnObject) {
  // The picked object would make it a drag; nothing is picked without autoPick.
  Frame({{1, kBegan, 512, 384}});
  Frame({{1, kMoved, 512, 300, 0, -84}});
  EXPECT_EQ(Take({"TouchStart", "TouchDown"}), "SwipeStart Swipe");
  EXPECT_EQ(TouchGestureManager::GetAutoPick(), false);
}

TEST_F(OneFingerGestures, SwipeDirectionsFollowTheToleranceAroundTheAxes) {
  // The limit lies between the last two slanted cases: (10, 6) is about 31 degrees off the x axis
  // and still Right, (10, 7) is about 35 degrees off and Other. A zero move has no direction and
  // must give Other too.
  const struct {
    VE::Vector2 to;
    TK::SwipeDirection direction;
  } cases[] = {
      {{10, 0}, TK::SwipeDirection::Right}, {{-10, 0}, TK::SwipeDirection::Left},  {{0, 10}, TK::SwipeDirection::Up},
      {{0, -10}, TK::SwipeDirection::Down}, {{10, 10}, TK::SwipeDirection::Other}, {{10, 6}, TK::SwipeDirection::Right},
      {{10, 7}, TK::SwipeDirection::Other}, {{0, 0}, TK::SwipeDirection::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m_Manager->GetSwipeDirection(VE::Vector2{0, 0}, c.to), c.direction) << c.to.x << ", " << c.to.y;
}

TEST_F(OneFingerGestures, ASecondFingerRestartsTheSharedActionTime) {
  TouchGestureManager::SetEnableTwoFingerGestures(false);  // its start would restart the clock too
  Frame({{1, kBegan, 100, 100}});
  // The 31 frames here and the one in which finger 2 lands make 32/64 = 0.5 s.
  for (int frame = 0; frame < 31; ++frame) Frame({{1, kStationary, 100, 100}});
  Take();
  Frame({{1, kStationary, 100, 100}, {2, kBegan, 600, 100}});
  TK::Gesture* down = nullptr;
  // Both fingers raise TouchDown in this frame, so the record is picked by finger index; the name
  // alone would not tell them apart.
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == "TouchDown" && m_Records[i]->fingerIndex == 1) down = m_Records[i];
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->actionTime, 0.5f) << "finger 1 ran before finger 2 restarted the clock";
  Take();
  Frame({{1, kStationary, 100, 100}, {2, kStationary, 600, 100}});
  // Cleared so that a missing event fails the assertion and does not pass with the earlier record.
  down = nullptr;
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == "TouchDown" && m_Records[i]->fingerIndex == 1) down = m_Records[i];
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->actionTime, 1.0f / 64.0f);
}

TEST_F(OneFingerGestures, ResetTouchRestartsTheFingerAsANewTouch) {
  Frame({{5, kBegan, 100, 100}});
  Take();
  // The argument is the finger's id, not its slot. The finger then raises TouchStart again
  // although its phase is kMoved and no kBegan came.
  TouchGestureManager::ResetTouch(5);
  TouchGestureManager::ResetTouch(6);  // no such finger
  Frame({{5, kMoved, 110, 100, 10, 0}});
  EXPECT_EQ(Take(), "TouchStart TouchDown");
}
}  // namespace
}  // namespace touch_toolkit_tests
