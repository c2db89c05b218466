// The touch showcase's input (tests/Classes: two taps, a swipe and a pinch) played in process:
// the player's run of the showcase logs this same sequence of events.
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"

namespace touch_toolkit_tests {
namespace {

using ShowcaseSequence = TouchToolkitTest;

TEST_F(ShowcaseSequence, TapsASwipeAndAPinchGiveTheShowcasesEvents) {
  NewManager();
  Frame({});
  SubscribeAll();
  // Screen points, y from the bottom (the input file's points count y from the top of 480).
  Frame({{1, kBegan, 100, 100}});
  Frame({{1, kEnded, 100, 100}});
  Frame({});
  Frame({{2, kBegan, 100, 100, 0, 0, 2}});
  Frame({{2, kEnded, 100, 100, 0, 0, 2}});
  Frame({});
  Frame({{3, kBegan, 100, 100}});
  Frame({{3, kMoved, 160, 100, 60, 0}});
  Frame({{3, kEnded, 200, 100, 40, 0}});
  Frame({});
  Frame({{4, kBegan, 400, 300}, {5, kBegan, 600, 300}});
  Frame({{4, kMoved, 430, 300, 30, 0}, {5, kMoved, 570, 300, -30, 0}});
  Frame({{4, kEnded, 430, 300}, {5, kStationary, 570, 300}});
  Frame({{5, kStationary, 570, 300}});
  Frame({{5, kEnded, 570, 300}});
  EXPECT_EQ(Take(),
            "TouchStart TouchDown Tap TouchUp "
            "TouchStart TouchDown DoubleTap TouchUp "
            "TouchStart TouchDown SwipeStart Swipe TouchDown SwipeEnd TouchUp "
            "TwoFingerTouchStart TwoFingerDown TouchStart TouchDown TouchStart TouchDown "
            "TwoFingerTap PinchIn TwoFingerDown SwipeStart Swipe TouchDown SwipeStart Swipe TouchDown "
            "PinchEnd TwoFingerUp SwipeEnd TouchUp Swipe TouchDown "
            "TwoFingerCancel Swipe TouchDown SwipeEnd TouchUp");
}
}  // namespace
}  // namespace touch_toolkit_tests
