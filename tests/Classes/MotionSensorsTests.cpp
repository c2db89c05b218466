/*
 * Feeds made-up accelerometer, heading, location and game controller data into the motion sensor
 * code and checks what the engine reads back. The fixture brings up an input manager and installs
 * an orientation source, and most expectations depend on the orientation that source reports.
 * Acceleration and headings are read back through getters of the sensor code, while pads arrive
 * through a provider function and show up as joystick keys and axes of the input manager.
 * UpdateMotionSensors has to run after the orientation changes and before a sample is delivered,
 * and UpdateGameControllers once for each frame of pad input. One test runs the accelerometer on
 * its own thread while the main thread goes through frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Classes/DeviceInformation.h"
#include "Classes/MotionSensors.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

namespace {

// Kept at file scope because the orientation source is a plain function pointer, which cannot
// capture a test's locals.
int32_t s_Orientation = 1;
int32_t Orientation() { return s_Orientation; }

// Points at pads that are locals of a test body. They are gone by the time TearDown runs, which is
// why it takes the provider away and empties this list.
std::vector<GameController*> s_Pads;
std::vector<GameController*> Pads() { return s_Pads; }

// Sets up the input manager, orientation source and touch input for each test, and puts the shared
// sensor state back afterwards so that the order of the tests does not matter.
class MotionSensorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    InputManager::InitializeClass();
    m_Input = CreateManagerForTests<InputManager>(kInputManagerSlot);
    s_Orientation = 1;
    SetContentOrientationSource(&Orientation);
    InitTouchInput();
  }
  void TearDown() override {
    // The sensor thread is stopped before its source is replaced, since it may be reading from
    // that source until then.
    StopMotionSensors();
    SetAccelerometerSource(AccelerometerSource());
    SetGameControllerProvider(nullptr);
    s_Pads.clear();
    ForgetHostGameControllers();
    ResetLocationServiceState();
    SetContentOrientationSource(nullptr);
    // The motion store back at rest, as a fresh process has it.
    s_Orientation = 1;
    UpdateMotionSensors();
    ShutdownTouchInput();
    DestroyObject(m_Input);
    InputManager::CleanupClass();
    CleanupPlayerClassesForTests();
  }
  // Reads the key state held by the input manager, so a pad's change shows here after
  // UpdateGameControllers has run.
  bool Key(const char* name) const { return m_Input->GetKey(InputManager::KeyNameToCode(name)); }
  InputManager* m_Input = nullptr;
};

// The device vector is (1, 0, 0.5) throughout and is turned about z: orientation 2 gives (-1, 0),
// 3 gives (0, 1) and 4 gives (0, -1). Orientation 0 is treated like 1.
TEST_F(MotionSensorsTest, AccelerationIsMadeScreenRelative) {
  const struct {
    int32_t orientation;
    float x, y;
  } cases[] = {{1, 1, 0}, {2, -1, 0}, {3, 0, 1}, {4, 0, -1}, {0, 1, 0}};
  for (const auto& c : cases) {
    s_Orientation = c.orientation;
    UpdateMotionSensors();  // the sensor thread's copy of the orientation
    OnAccelerometerData(1, 0, 0.5f, 1.0);
    float current[3];
    GetCurrentAcceleration(current);
    EXPECT_FLOAT_EQ(current[0], c.x) << "orientation " << c.orientation;
    EXPECT_FLOAT_EQ(current[1], c.y) << "orientation " << c.orientation;
    EXPECT_FLOAT_EQ(current[2], 0.5f) << "z is never changed";
  }
}

TEST_F(MotionSensorsTest, TheAttitudeWithoutDeviceMotionIsTheOrientationsQuaternion) {
  const struct {
    int32_t orientation;
    float q[4];
  } cases[] = {{1, {0, 0, 0, 1}},
               {2, {0, 0, 1, 0}},
               {3, {0, 0, 0.70710677f, -0.70710677f}},
               {4, {0, 0, -0.70710677f, -0.70710677f}}};
  for (const auto& c : cases) {
    s_Orientation = c.orientation;
    // Puts values other than zero in the store first, so the zeros read below must have been
    // written by the update.
    StoreGravity(9, 9, 9);
    UpdateMotionSensors();
    const MotionReadings& motion = GetMotionReadings();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(motion.attitude[i], c.q[i]) << "orientation " << c.orientation;
    EXPECT_FLOAT_EQ(motion.gravity[0], 0) << "no device motion: zeros";
    EXPECT_FLOAT_EQ(motion.rotationRate[2], 0);
  }
  // A device attitude composed with orientation 3 on the right.
  float q[4] = {0, 0, 0.70710677f, 0.70710677f};
  // With s = 0.7071, (0, 0, s, s) times orientation 3's (0, 0, s, -s) gives z = s * s - s * s = 0
  // and w = -s * s - s * s = -1. A quaternion and its negative are the same rotation.
  ComposeContentOrientation(3, q);
  EXPECT_NEAR(q[2], 0, 1e-6);
  EXPECT_NEAR(q[3], -1, 1e-6) << "a quarter turn about z undone: the identity's negative";
}

// Orientations 1 to 4 add 0, 180, 90 and 270 degrees, and the result is brought into the circle:
// 10 + 270 = 280, while -1 + 0 wraps to 359.
TEST_F(MotionSensorsTest, HeadingsAreCorrectedForTheOrientation) {
  EXPECT_FLOAT_EQ(CorrectHeading(10, 4), 280);
  EXPECT_FLOAT_EQ(CorrectHeading(10, 3), 100);
  EXPECT_FLOAT_EQ(CorrectHeading(10, 2), 190);
  EXPECT_FLOAT_EQ(CorrectHeading(-1, 1), 359) << "the platform's invalid heading";
  s_Orientation = 4;
  HeadingSample heading;
  heading.magneticHeading = 10;
  // The invalid -1 gets no special treatment: -1 + 270 = 269 is stored as the true heading.
  heading.trueHeading = -1;
  heading.x = 1;
  heading.z = 3;
  heading.timestamp = 1700000000;
  LocationDidUpdateHeading(heading);
  EXPECT_EQ(GetLocationServiceState().headingStatus, 2);
  // Heading and location have separate states: a heading alone leaves the location at 0, while a
  // failure sets both to 3.
  EXPECT_EQ(GetLocationServiceState().locationStatus, 0);
  const LastHeading& last = GetLastHeading();
  EXPECT_FLOAT_EQ(last.magneticHeading, 280);
  EXPECT_FLOAT_EQ(last.trueHeading, 269);
  // The raw vector is turned like the acceleration: x = 1 under orientation 4 becomes y = -1, and
  // z stays 3.
  EXPECT_FLOAT_EQ(last.rawX, 0);
  EXPECT_FLOAT_EQ(last.rawY, -1);
  EXPECT_FLOAT_EQ(last.rawZ, 3);

  LocationSample samples[2];
  samples[0].latitude = 1;
  samples[1].latitude = 52.5;
  samples[1].longitude = 13.25;
  samples[1].horizontalAccuracy = 65;
  LocationDidUpdateLocations(samples, 2);
  EXPECT_EQ(GetLocationServiceState().locationStatus, 2);
  EXPECT_FLOAT_EQ(GetLastLocation().latitude, 52.5f) << "the last of the updates";
  EXPECT_FLOAT_EQ(GetLastLocation().longitude, 13.25f);
  LocationDidFail();
  EXPECT_EQ(GetLocationServiceState().locationStatus, 3);
  EXPECT_EQ(GetLocationServiceState().headingStatus, 3);
  EXPECT_FLOAT_EQ(GetLastLocation().latitude, 52.5f) << "a failure keeps the last values";
  EXPECT_FALSE(LocationShouldDisplayHeadingCalibration());
  EXPECT_FLOAT_EQ(GetLocationServiceState().distanceFilter, 500);
}

TEST_F(MotionSensorsTest, ControllersReportAxesButtonsAndTheAggregateKeys) {
  GameController first, second;
  // A button's two fields go separate ways: pressed drives the key, value drives the axis. Button
  // A uses number 14 for both.
  first.buttonA.pressed = second.buttonA.pressed = true;
  first.buttonA.value = second.buttonA.value = 1;
  first.leftStick[0] = 0.25f;
  first.leftStick[1] = 0.5f;
  first.leftTrigger.value = 0.3f;  // analog: its axis reads 1, its key follows isPressed
  s_Pads = {&first, &second};
  SetGameControllerProvider(&Pads);
  UpdateGameControllers();
  EXPECT_TRUE(Key("joystick 1 button 14"));
  EXPECT_TRUE(Key("joystick 2 button 14"));
  EXPECT_TRUE(Key("joystick button 14"));
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 1), -0.5f) << "y is negated";
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 10), 1.0f);
  EXPECT_FALSE(Key("joystick 1 button 10"));
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(1, 14), 1.0f);
  EXPECT_EQ(first.pausedHandler, &OnControllerPaused) << "installed the first frame it is seen";

  // Only the second pad lets go. The aggregate key must combine the pads rather than take the
  // state of the last one visited.
  second.buttonA = GameController::Button();
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_FALSE(Key("joystick 2 button 14"));
  EXPECT_TRUE(Key("joystick button 14")) << "the other pad still holds it";

  // A basic pad: the d-pad's axes, no triggers; motion after the buttons.
  second.profile = GameController::kBasicGamepad;
  // The basic profile takes axis 1 from the d-pad, negated like the stick, so 1 reads as -1. The
  // left trigger pressed below is ignored for this profile, which leaves key 10 up.
  second.dpad[1] = 1;
  second.buttonX.value = 1;
  second.hasMotion = true;
  second.gravity[0] = -0.75f;
  second.leftTrigger.pressed = true;
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(2, 1), -1.0f);
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(2, 15), -0.75f) << "gravity x overwrites button X's axis";
  EXPECT_FALSE(Key("joystick 2 button 10"));
}

// A press is delivered through the handler that UpdateGameControllers installs, and is turned into
// a key at the next update. A second press before that update takes the first one back.
TEST_F(MotionSensorsTest, ThePauseButtonIsButtonZeroForOneFrameAndTwoPressesCancel) {
  GameController pad;
  s_Pads = {&pad};
  SetGameControllerProvider(&Pads);
  pad.PressPause();  // no handler before the first update
  UpdateGameControllers();
  EXPECT_FALSE(Key("joystick 1 button 0"));
  pad.PressPause();
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_TRUE(Key("joystick 1 button 0"));
  EXPECT_TRUE(Key("joystick button 0"));
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_FALSE(Key("joystick 1 button 0")) << "cleared after one frame";
  pad.PressPause();
  pad.PressPause();
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_FALSE(Key("joystick 1 button 0"));
}

// The pad numbers expected here hold when the machine has no controllers of its own, since
// scripted ones are numbered after those. An unknown element name or a pad number such as 12 is
// refused with false.
TEST_F(MotionSensorsTest, ScriptedPadsAreControllersAfterTheMachinesOnes) {
  SetGameControllerProvider(&HostGameControllers);
  EXPECT_TRUE(SetScriptedPadElement(1, "a", 1));
  EXPECT_TRUE(SetScriptedPadElement(2, "a", 1));
  EXPECT_TRUE(SetScriptedPadElement(2, "leftY", 0.5f));
  EXPECT_FALSE(SetScriptedPadElement(1, "select", 1));
  EXPECT_FALSE(SetScriptedPadElement(12, "a", 1));
  UpdateGameControllers();
  EXPECT_TRUE(Key("joystick 1 button 14"));
  EXPECT_TRUE(Key("joystick 2 button 14"));
  EXPECT_TRUE(Key("joystick button 14"));
  EXPECT_FLOAT_EQ(m_Input->GetJoystickAxis(2, 1), -0.5f);
  // Sent after the first update, because a pad's pause handler is installed there.
  EXPECT_TRUE(SetScriptedPadElement(1, "pause", 1));
  m_Input->NextFrame();
  UpdateGameControllers();
  EXPECT_TRUE(Key("joystick 1 button 0"));
}

// An accelerometer that hands out samples as fast as it is read, counted so that the test can
// wait for them; the main thread meanwhile runs frames.
std::mutex s_SamplesMutex;
// Signalled after each sample. The count it stands for, s_Samples, is guarded by s_SamplesMutex
// while the sensor thread runs.
std::condition_variable s_SamplesRead;
int s_Samples = 0;
bool OpenFake() { return true; }
// Runs on the sensor thread. Timestamps rise by 0.01 with each sample, from 1.01 for the first to
// 1.5 for the fiftieth, so no two samples share a time.
bool ReadFake(double, float acceleration[3], double& timestamp) {
  std::lock_guard<std::mutex> lock(s_SamplesMutex);
  acceleration[0] = 1;
  acceleration[1] = acceleration[2] = 0;
  timestamp = 1.0 + 0.01 * ++s_Samples;
  s_SamplesRead.notify_all();
  return true;
}

TEST_F(MotionSensorsTest, TheAccelerometerThreadQueuesWhileFramesRun) {
  AccelerometerSource source;
  source.open = &OpenFake;
  source.read = &ReadFake;
  SetAccelerometerSource(source);
  s_Orientation = 3;
  // Reset without the lock, which is fine only because the thread has not been started yet.
  s_Samples = 0;
  StartMotionSensors();
  ASSERT_TRUE(IsAccelerometerRunning());
  EXPECT_FLOAT_EQ(GetAccelerometerUpdateInterval(), 1.0f / 60.0f) << "60 a second without player settings";
  for (int frame = 0; frame < 20; ++frame) {
    UpdateMotionSensors();
    UpdateTouchesForFrame();
    AccelerationEvent events[kMaxAccelerationEvents];
    const int32_t count = GetAccelerationEvents(events, kMaxAccelerationEvents);
    // A frame may find no events, so the loop checks the values of those that came and not their
    // number. Orientation 3 turns the device's (1, 0) into (0, 1).
    for (int32_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(events[i].acceleration[1], 1.0f);
  }
  {
    std::unique_lock<std::mutex> lock(s_SamplesMutex);
    // The condition is tested under the lock before sleeping and after each wake-up, so samples
    // read during the frames count and a spurious wake-up does no harm.
    s_SamplesRead.wait(lock, [] { return s_Samples >= 50; });
  }
  StopMotionSensors();
  EXPECT_FALSE(IsAccelerometerRunning());
  float current[3];
  // The last sample stays readable after the stop, and with the thread gone it can no longer
  // change.
  GetCurrentAcceleration(current);
  EXPECT_FLOAT_EQ(current[0], 0);
  EXPECT_FLOAT_EQ(current[1], 1);
}

// With no source set, the start leaves the interval at 0, and stopping what never started is
// allowed.
TEST_F(MotionSensorsTest, NoAccelerometerOrNoSourceStartsNothing) {
  StartMotionSensors();
  EXPECT_FALSE(IsAccelerometerRunning());
  EXPECT_FLOAT_EQ(GetAccelerometerUpdateInterval(), 0);
  StopMotionSensors();
}

}  // namespace
