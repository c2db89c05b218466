/*
 * Drives the touch code from scripted input, window input, host fingers and hand-made system
 * touches, and checks what comes out after a simulated frame: the published touches, the queued
 * mouse events and the mouse state of the input manager. Input is handed over between frames and
 * becomes visible only once the fixture's Frame() has settled it, so the tests alternate between
 * feeding input and running frames. Acceleration samples and motion readings bypass the touches
 * and are read back directly. The state behind the free functions is shared by the whole process,
 * which is why the fixture sets it up and takes it down around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/HostInput.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The main view: 512 x 384 points over the engine screen's 1024 x 768 pixels.
char kMainView;
// Stands for a second view. Only its address is used, as the identity of the view that a touch
// belongs to.
char kToolbar;
const void* MainView() { return &kMainView; }

// Gives a test an input manager, a 1024 x 768 screen and the touch input with its view hooks in
// place. TearDown shuts the touch input down first, while the hooks and managers it was started
// with still exist.
class TouchInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    InputManager::InitializeClass();
    m_Input = CreateManagerForTests<InputManager>(kInputManagerSlot);
    // Noted before CreateScreenManager(), because afterwards the pointer no longer tells whether a
    // screen manager was there already.
    m_OwnScreen = GetScreenManagerPtr() == nullptr;
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(1024, 768, false, 0);
    TouchViewHooks hooks;
    hooks.mainView = &MainView;
    // Answers 512 x 384 whatever view is asked about, so one point is two pixels on both axes; the
    // pixel values expected below rest on this factor.
    hooks.boundsSize = [](const void*, float size[2]) {
      size[0] = 512;
      size[1] = 384;
      return true;
    };
    SetTouchViewHooks(hooks);
    InitTouchInput();
    // Drops whatever the setup queued, so that a test starts with an empty queue.
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    ShutdownTouchInput();
    ForgetTouchView(&kToolbar);
    SetTouchViewHooks(TouchViewHooks());
    GetInputEventQueue()->Clear();
    if (m_OwnScreen) ReleaseScreenManager();
    DestroyObject(m_Input);
    InputManager::CleanupClass();
    CleanupPlayerClassesForTests();
  }
  // One frame: the input is applied, then the frame's touches are settled and published.
  void Frame() {
    // Emptied first, so that Events() after a Frame() returns just what that frame queued.
    // Anything queued between two frames is lost here.
    GetInputEventQueue()->Clear();
    m_Input->NextFrame();
    UpdateTouchesForFrame();
  }
  // Uses EXPECT because an ASSERT cannot return from a function with a result. After a failure the
  // caller goes on with a record that holds no published touch.
  TouchRecord Published(int32_t index) {
    TouchRecord touch;
    EXPECT_TRUE(GetTouch(index, touch)) << index;
    return touch;
  }
  // Copies the queue without consuming it, so the copy outlives the Clear() of the next Frame().
  std::vector<InputEvent> Events() {
    std::vector<InputEvent> events;
    InputEventQueue& queue = *GetInputEventQueue();
    for (int32_t i = 0; i < queue.GetCount(); ++i) events.push_back(queue.GetAt(i));
    return events;
  }
  // Makes a new touch object on each call, so two calls are two different fingers even in the same
  // place. Both locations are equal, which gives the touch no movement of its own. The position is
  // in points of the view.
  static SystemTouchRef Finger(const void* view, int32_t phase, float x, float y, double time) {
    auto touch = std::make_shared<SystemTouch>();
    touch->view = view;
    touch->phase = phase;
    touch->location[0] = touch->previousLocation[0] = x;
    touch->location[1] = touch->previousLocation[1] = y;
    touch->timestamp = time;
    return touch;
  }

  InputManager* m_Input = nullptr;
  // True when this test created the screen manager. TearDown then releases it, and otherwise
  // leaves the existing one alone.
  bool m_OwnScreen = false;
};

}  // namespace

// A tap within one frame is published as began, the next frame as ended without movement, and
// then not at all; the emulated mouse goes down, then up, with a second mouse-up far away.
TEST_F(TouchInputTest, AScriptedTapIsPublishedBeganThenEndedWithTheMouseDownAndUp) {
  std::vector<ScriptedInput> events;
  std::string error;
  // Both lines are due in frame 10, so press and release arrive before the same Frame(). The
  // release has to be held back a frame, or the press would never be seen.
  ASSERT_TRUE(ParseInputScript("10 touch 4 began 100 50\n10 touch 4 ended 100 50\n", events, error)) << error;
  InputScript script(std::move(events));
  HostInput input;
  for (int64_t frame = 0; frame < 10; ++frame) {
    script.ApplyDue(frame, input);
    Frame();
    EXPECT_EQ(GetTouchCount(), 0) << frame;
  }
  script.ApplyDue(10, input);
  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  TouchRecord touch = Published(0);
  EXPECT_EQ(touch.fingerId, 0) << "the slot, not the host's finger number";
  EXPECT_EQ(touch.phase, kTouchBegan);
  EXPECT_EQ(touch.tapCount, 1);
  EXPECT_FLOAT_EQ(touch.position[0], 200.0f) << "points to pixels";
  // 50 points from the top are 100 pixels, and 768 - 100 = 668 from the bottom. The raw position
  // stays in points from the top.
  EXPECT_FLOAT_EQ(touch.position[1], 668.0f) << "y from the bottom";
  EXPECT_FLOAT_EQ(touch.rawPosition[0], 100.0f);
  EXPECT_FLOAT_EQ(touch.rawPosition[1], 50.0f);
  EXPECT_EQ(touch.force, 1.0f) << "no pressure without force touch";
  std::vector<InputEvent> queued = Events();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.back().type, InputEvent::kMouseDown);
  EXPECT_EQ(queued.back().button, 0);
  EXPECT_FLOAT_EQ(queued.back().mousePosition[1], 100.0f) << "events measure y from the top";
  EXPECT_EQ(queued.back().clickCount, 1);
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));

  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  touch = Published(0);
  EXPECT_EQ(touch.phase, kTouchEnded);
  EXPECT_EQ(touch.positionDelta[0], 0.0f);
  EXPECT_EQ(touch.positionDelta[1], 0.0f);
  queued = Events();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, InputEvent::kMouseUp);
  EXPECT_EQ(queued[0].button, 0);
  EXPECT_EQ(queued[1].type, InputEvent::kMouseUp);
  // The largest finite float, the same value that a later test writes as FLT_MAX.
  EXPECT_EQ(queued[1].mousePosition[0], 3.4028235e38f);
  EXPECT_EQ(queued[1].mousePosition[1], 3.4028235e38f);
  EXPECT_FALSE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));

  Frame();
  EXPECT_EQ(GetTouchCount(), 0);
  EXPECT_TRUE(Events().empty());
  TouchRecord none;
  EXPECT_FALSE(GetTouch(0, none)) << "an index equal to the count";
}

// Phases and deltas are measured between frames, not between single moves. The last two moves go
// from (20, 10) at 1.1 s to (30, 5) at 1.25 s: 10 points right and 5 up, so 20 and 10 pixels, in
// 0.15 s.
TEST_F(TouchInputTest, AHeldFingerIsStationaryAndTwoMovesInAFrameAddUp) {
  HostInput input;
  ASSERT_TRUE(input.Touch(0, kTouchBegan, 10, 10, 1.0));
  Frame();
  ASSERT_TRUE(input.Touch(0, kTouchMoved, 20, 10, 1.1));
  Frame();
  EXPECT_EQ(Published(0).phase, kTouchMoved);
  EXPECT_NEAR(Published(0).timeDelta, 0.1f, 1e-5f);
  Frame();
  TouchRecord held = Published(0);
  EXPECT_EQ(held.phase, kTouchStationary);
  EXPECT_EQ(held.positionDelta[0], 0.0f);
  EXPECT_NEAR(held.timeDelta, 0.1f, 1e-5f) << "the time delta keeps its value";
  Frame();
  EXPECT_EQ(Published(0).phase, kTouchStationary);
  ASSERT_TRUE(input.Touch(0, kTouchMoved, 25, 10, 1.2));
  ASSERT_TRUE(input.Touch(0, kTouchMoved, 30, 5, 1.25));
  Frame();
  TouchRecord moved = Published(0);
  EXPECT_EQ(moved.phase, kTouchMoved);
  EXPECT_FLOAT_EQ(moved.positionDelta[0], 20.0f) << "10 points of two moves in pixels";
  EXPECT_FLOAT_EQ(moved.positionDelta[1], 10.0f) << "up the screen";
  EXPECT_NEAR(moved.timeDelta, 0.15f, 1e-5f);
  EXPECT_FALSE(input.Touch(7, kTouchMoved, 1, 1, 2.0)) << "a finger that is not down does not move";
}

// Fills every slot, then adds one finger more. The log is captured from the start to show that the
// last free slot is still handed out without a message.
TEST_F(TouchInputTest, Finger129IsRefusedAndTheOthersGoOn) {
  HostInput input;
  LogCapture log;
  for (int32_t finger = 0; finger < kMaxTouches; ++finger) ASSERT_TRUE(input.Touch(finger, kTouchBegan, 1, 1, 1.0));
  EXPECT_EQ(log.Text().find("Out of free touches!"), std::string::npos);
  input.Touch(kMaxTouches, kTouchBegan, 2, 2, 1.0);
  EXPECT_NE(log.Text().find("Out of free touches!"), std::string::npos) << log.Text();
  Frame();
  ASSERT_EQ(GetTouchCount(), kMaxTouches);
  // The slots were filled in order, so the last index carries the highest finger id.
  EXPECT_EQ(Published(kMaxTouches - 1).fingerId, kMaxTouches - 1);
  for (int32_t finger = 0; finger < kMaxTouches; ++finger) input.Touch(finger, kTouchMoved, 3, 3, 1.1);
  Frame();
  EXPECT_EQ(GetTouchCount(), kMaxTouches);
  EXPECT_EQ(Published(5).phase, kTouchMoved);
}

// A flood of touches past the free slots (a thousand clicks in one frame, each a press and a
// release) says so in one line, and counts the rest in one line at the frame's end.
TEST_F(TouchInputTest, AFloodOfUntrackedTouchesIsOneLineAndACount) {
  HostInput input;
  for (int32_t finger = 0; finger < kMaxTouches; ++finger) ASSERT_TRUE(input.Touch(finger, kTouchBegan, 1, 1, 1.0));
  LogCapture log;
  for (int32_t click = 0; click < 1000; ++click) {
    // The numbers lie past the tracked fingers, so neither the press nor the release finds a slot.
    // That makes 2000 untracked touches: the first gets its own line and the other 1999 are
    // counted.
    input.Touch(kMaxTouches + click, kTouchBegan, 2, 2, 1.0);
    input.Touch(kMaxTouches + click, kTouchEnded, 2, 2, 1.0);
  }
  Frame();
  // A second frame with no new touches must not report the count again; the two lines expected
  // below cover both frames.
  Frame();
  const std::string text = log.Text();
  size_t lines = 0;
  for (size_t at = text.find("Out of free touches!"); at != std::string::npos;
       at = text.find("Out of free touches!", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text.substr(0, 2000);
  EXPECT_NE(text.find("Out of free touches! 1999 more touches of the frame were not tracked either"), std::string::npos)
      << text.substr(0, 2000);
  EXPECT_EQ(GetTouchCount(), kMaxTouches) << "the tracked fingers go on";
}

// The emulated buttons follow the number of fingers down, not which fingers they are. When finger
// 0 lifts, one finger remains, so button 1 goes up and button 0 stays down although finger 1 is
// the one left.
TEST_F(TouchInputTest, LiftingFingerZeroRepublishesFingerOneFirst) {
  HostInput input;
  input.Touch(0, kTouchBegan, 10, 10, 1.0);
  input.Touch(1, kTouchBegan, 30, 10, 1.0);
  Frame();
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 1"))) << "two fingers, two buttons";
  // The fingers stand at x = 10 and 30 points; their mean of 20 points is 40 pixels.
  EXPECT_FLOAT_EQ(m_Input->GetMousePosition().x, 40.0f) << "the mean of the fingers";
  input.Touch(0, kTouchEnded, 10, 10, 1.1);
  Frame();
  ASSERT_EQ(GetTouchCount(), 2);
  EXPECT_EQ(Published(0).phase, kTouchEnded);
  EXPECT_EQ(Published(1).fingerId, 1);
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));
  EXPECT_FALSE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 1"))) << "one finger left";
  std::vector<InputEvent> queued = Events();
  ASSERT_GE(queued.size(), 2u);
  EXPECT_EQ(queued[queued.size() - 2].type, InputEvent::kMouseUp);
  EXPECT_EQ(queued[queued.size() - 2].button, 1);
  EXPECT_EQ(queued.back().mousePosition[0], FLT_MAX) << "and the far-away mouse-up";
  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  EXPECT_EQ(Published(0).fingerId, 1) << "finger 1 keeps its id at index 0";
  EXPECT_EQ(Published(0).phase, kTouchStationary);
  EXPECT_EQ(GetActiveTouchCount(), 1);
}

// The second event lists only the new touch. The first one never reported an end, so its absence
// is what cancels it.
TEST_F(TouchInputTest, ATouchMissingFromTheEventIsCancelledAsStale) {
  LogCapture log;
  const SystemTouchRef first = Finger(MainView(), kTouchBegan, 1, 1, 1.0);
  ProcessTouches(&first, 1, &first, 1);
  Frame();
  const SystemTouchRef second = Finger(MainView(), kTouchBegan, 5, 5, 1.1);
  ProcessTouches(&second, 1, &second, 1);
  EXPECT_NE(log.Text().find("Stale touch detected!"), std::string::npos) << log.Text();
  Frame();
  ASSERT_EQ(GetTouchCount(), 2);
  EXPECT_EQ(Published(0).phase, kTouchCancelled) << "published once as cancelled";
  EXPECT_EQ(Published(1).phase, kTouchBegan);
  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  // The second touch got id 1 because the stale one still held slot 0 until its cancellation was
  // published. It keeps that id after moving to index 0.
  EXPECT_EQ(Published(0).fingerId, 1);
}

// A view registered with 0 has its touches dropped before they take a slot or move the emulated
// mouse. Forgetting the view undoes this for touches that begin later.
TEST_F(TouchInputTest, TouchesOfAnIgnoredViewMakeNoTouchAndNoMouse) {
  RegisterTouchView(&kToolbar, 0);
  const SystemTouchRef touch = Finger(&kToolbar, kTouchBegan, 1, 1, 1.0);
  ProcessTouches(&touch, 1, &touch, 1);
  Frame();
  EXPECT_EQ(GetTouchCount(), 0);
  EXPECT_TRUE(Events().empty());
  ForgetTouchView(&kToolbar);
  const SystemTouchRef again = Finger(&kToolbar, kTouchBegan, 1, 1, 1.2);
  ProcessTouches(&again, 1, &again, 1);
  Frame();
  EXPECT_EQ(GetTouchCount(), 1) << "forgotten, the view's touches count again";
}

// The second press comes 0.15 s after the first release and a point or two away, and still counts
// as the same place. The third comes 0.75 s after the second release, so the count starts again at
// 1.
TEST_F(TouchInputTest, ABeganAndEndedFingerBetweenFramesAndAQuickSecondTapCount) {
  HostInput input;
  input.Touch(0, kTouchBegan, 50, 50, 1.0);
  input.Touch(0, kTouchEnded, 50, 50, 1.05);
  Frame();
  // The tap began and ended before one frame, so it takes two frames to publish both phases.
  Frame();
  input.Touch(0, kTouchBegan, 52, 51, 1.2);
  Frame();
  EXPECT_EQ(Published(0).tapCount, 2) << "a second tap within 0.35 s at the same place";
  input.Touch(0, kTouchEnded, 52, 51, 1.25);
  Frame();
  Frame();
  input.Touch(0, kTouchBegan, 52, 51, 2.0);
  Frame();
  EXPECT_EQ(Published(0).tapCount, 1) << "too late for a third";
}

// The window's fingers become touches; without a touch device the left button is a finger too,
// and the mouse the scripts see is the one emulated from it.
TEST_F(TouchInputTest, WindowFingersAndTheLeftButtonAsAFingerBecomeTouches) {
  HostInput input;
  // Pointer positions count y from the bottom, and this height turns them over: 384 - 284 = 100.
  // Window fingers already count from the top, so their y of 6 stays as it is.
  input.SetScreenHeight(384.0f);
  WindowInput finger;
  finger.kind = WindowInput::kTouch;
  // Too large for 32 bits, so the window's finger number has to be carried in a wider type.
  finger.finger = 1234567890123;
  finger.phase = kTouchBegan;
  finger.x = 5;
  finger.y = 6;
  finger.time = 2.0;
  input.Apply(finger);
  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  EXPECT_EQ(Published(0).rawPosition[1], 6.0f) << "window units, y from the top";
  finger.phase = kTouchEnded;
  input.Apply(finger);
  Frame();
  Frame();
  ASSERT_EQ(GetTouchCount(), 0);

  input.SetLeftButtonIsFinger(true);
  WindowInput press;
  press.kind = WindowInput::kPointerButton;
  press.down = true;
  press.x = 100;
  press.y = 284;  // 100 from the top
  press.time = 3.0;
  input.Apply(press);
  WindowInput move;
  move.kind = WindowInput::kPointerMove;
  move.x = 120;
  move.y = 284;
  move.time = 3.01;
  input.Apply(move);
  // Press and move fall into the same frame: the touch is still published as began, but already at
  // the moved position, x = 120 points or 240 pixels.
  Frame();
  ASSERT_EQ(GetTouchCount(), 1);
  TouchRecord touch = Published(0);
  EXPECT_EQ(touch.fingerId, 0);
  EXPECT_EQ(touch.phase, kTouchBegan);
  EXPECT_EQ(touch.rawPosition[0], 120.0f);
  EXPECT_EQ(touch.rawPosition[1], 100.0f);
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0"))) << "the emulated mouse";
  EXPECT_FLOAT_EQ(m_Input->GetMousePosition().x, 240.0f);
  WindowInput release = press;
  release.down = false;
  release.time = 3.1;
  input.Apply(release);
  Frame();
  EXPECT_EQ(Published(0).phase, kTouchEnded);
  EXPECT_FALSE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));
  WindowInput right = press;
  right.button = 1;
  // Checked without a Frame() in between, so this button reaches the input manager directly and
  // not through a touch.
  input.Apply(right);
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 1"))) << "the other buttons stay the mouse's";
}

// Accelerometer samples belong to the touch frame they came in: the first of a later frame
// empties the queue, each carries the time since the one before, and past 120 a sample only
// becomes the current acceleration.
TEST_F(TouchInputTest, AccelerationSamplesAreQueuedPerTouchFrame) {
  AccelerationEvent events[kMaxAccelerationEvents];
  // Filled with nines so that the zero expected below proves the call wrote to it.
  float current[3] = {9, 9, 9};
  GetCurrentAcceleration(current);
  EXPECT_EQ(current[0], 0.0f);
  EXPECT_EQ(GetAccelerationEvents(events, kMaxAccelerationEvents), 0);
  QueueAccelerationEvent(0.1f, 0.2f, -1.0f, 10.0);
  QueueAccelerationEvent(0.3f, 0.2f, -1.0f, 10.25);
  ASSERT_EQ(GetAccelerationEvents(events, kMaxAccelerationEvents), 2);
  // (The first sample's time is counted from the last sample the process ever queued.)
  EXPECT_FLOAT_EQ(events[1].deltaTime, 0.25f);
  EXPECT_EQ(events[1].acceleration[0], 0.3f);
  Frame();
  QueueAccelerationEvent(0.5f, 0.0f, -1.0f, 10.5);
  ASSERT_EQ(GetAccelerationEvents(events, kMaxAccelerationEvents), 1) << "a new frame, a new queue";
  // Counted from the last sample of the frame before, 10.5 - 10.25, so emptying the queue does not
  // reset the clock.
  EXPECT_FLOAT_EQ(events[0].deltaTime, 0.25f);
  // One sample is already queued in this frame, so the last six of these do not fit. The final one
  // has x = kMaxAccelerationEvents + 4, which is the value expected as current.
  for (int32_t i = 0; i < kMaxAccelerationEvents + 5; ++i) QueueAccelerationEvent(float(i), 0, 0, 11.0 + i);
  EXPECT_EQ(GetAccelerationEvents(events, kMaxAccelerationEvents), kMaxAccelerationEvents);
  GetCurrentAcceleration(current);
  EXPECT_EQ(current[0], float(kMaxAccelerationEvents + 4)) << "later samples still count as current";
  ClearAccelerationEvents();
  EXPECT_EQ(GetAccelerationEvents(events, kMaxAccelerationEvents), 0);
  GetCurrentAcceleration(current);
  EXPECT_EQ(current[0], 0.0f);
}

// The sensor's own thread queues while the main thread settles frames and reads.
TEST_F(TouchInputTest, AccelerationSamplesMayComeFromAnotherThread) {
  std::atomic<bool> running{true};
  std::atomic<int> queued{0};
  // The thread holds references to the two atomics above, so it must be joined before they go out
  // of scope. While it runs the test uses EXPECT only: an ASSERT would leave the function and
  // destroy a joinable std::thread, which terminates the process.
  std::thread sensor([&running, &queued] {
    double time = 1.0;
    while (running.load()) {
      QueueAccelerationEvent(0.0f, 1.0f, 0.0f, time += 0.01);
      ++queued;
    }
  });
  while (queued.load() == 0) std::this_thread::yield();
  AccelerationEvent events[kMaxAccelerationEvents];
  for (int32_t frame = 0; frame < 200; ++frame) {
    Frame();
    const int32_t count = GetAccelerationEvents(events, kMaxAccelerationEvents);
    // The samples all have y = 1, so any other value would mean an entry was read before it was
    // fully written.
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(events[i].acceleration[1], 1.0f);
  }
  running = false;
  sensor.join();
  float current[3];
  GetCurrentAcceleration(current);
  EXPECT_EQ(current[1], 1.0f);
}

TEST_F(TouchInputTest, TheMotionStoreStartsAtRestAndKeepsWhatTheSensorsStore) {
  EXPECT_EQ(GetMotionReadings().attitude[3], 1.0f) << "the identity attitude";
  StoreGyroRotationRate(1, 2, 3);
  StoreUnbiasedRotationRate(4, 5, 6);
  StoreGravity(0, -1, 0);
  StoreUserAcceleration(0.5f, 0, 0);
  // A unit quaternion with a negative w. It must come back with that sign, not turned into the
  // equivalent one with a positive w.
  StoreAttitude(0, 0, 0.70710677f, -0.70710677f);
  const MotionReadings& readings = GetMotionReadings();
  EXPECT_EQ(readings.rotationRate[2], 3.0f);
  EXPECT_EQ(readings.unbiasedRotationRate[0], 4.0f);
  EXPECT_EQ(readings.gravity[1], -1.0f);
  EXPECT_EQ(readings.userAcceleration[0], 0.5f);
  EXPECT_EQ(readings.attitude[3], -0.70710677f);
  // Puts the readings back to rest, with w = 1 for the attitude, which is what the first check of
  // this test expects to find.
  StoreGyroRotationRate(0, 0, 0);
  StoreUnbiasedRotationRate(0, 0, 0);
  StoreGravity(0, 0, 0);
  StoreUserAcceleration(0, 0, 0);
  StoreAttitude(0, 0, 0, 1);
  SetJoystickAxisValue(2, 3, 0.5f);
  SetKeyCodeState(InputManager::KeyNameToCode("space"), true);
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("space"))) << "the controllers' forwarders";
}
