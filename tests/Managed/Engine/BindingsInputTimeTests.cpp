// The internal calls of VeltoEngine.Input and VeltoEngine.Time through their managed wrappers.
#include <string>

#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

using InputBindings = BindingTest;
using TimeBindings = BindingTest;

// State is set on the native manager and read back through the managed wrappers, first for held
// and newly pressed keys, then for a release, then for indices the wrappers refuse.
TEST_F(InputBindings, KeysAndButtonsReadTheInputManagerWithinTheirRanges) {
  InputManager* input = InstallManager<InputManager>(kInputManagerSlot);
  // The mouse button is pressed as an ordinary key code; no separate button call is made on the
  // manager.
  input->SetKeyState(323, true);
  input->SetKeyState(97, true);
  EXPECT_TRUE(VE::Input::GetMouseButton(0)) << "button 0 is key code 323";
  EXPECT_TRUE(VE::Input::GetMouseButtonDown(0));
  EXPECT_FALSE(VE::Input::GetMouseButtonUp(0));
  EXPECT_FALSE(VE::Input::GetMouseButton(1));
  EXPECT_TRUE(VE::Input::GetKeyInt(97));
  EXPECT_TRUE(VE::Input::GetKeyDownInt(97));
  EXPECT_FALSE(VE::Input::GetKeyUpInt(97));
  EXPECT_FALSE(VE::Input::GetKeyInt(0)) << "key 0 never raises";
  EXPECT_TRUE(VE::Input::get_anyKeyDown());
  // Puts the press and the release in different frames, so the release below is seen on its own.
  input->NextFrame();
  input->SetKeyState(97, false);
  EXPECT_TRUE(VE::Input::GetKeyUpInt(97));
  EXPECT_FALSE(VE::Input::GetKeyInt(97));

  // One value past each end of the range. Codes 0, 97 and 323 are accepted above, while 570 and -1
  // raise.
  for (int32_t key : {570, -1})
    EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([key] { VE::Input::GetKeyInt(key); }),
              "Invalid KeyCode enum.");
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetKeyDownInt(600); }),
            "Invalid KeyCode enum.");
  // Buttons 0 and 1 were accepted above even though 1 was not pressed; an index outside the range
  // raises instead of reading as not pressed.
  for (int32_t button : {7, -1})
    EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([button] { VE::Input::GetMouseButton(button); }),
              "Invalid mouse button index.");
}

TEST_F(InputBindings, PointerTextAndCompositionState) {
  InputManager* input = InstallManager<InputManager>(kInputManagerSlot);
  input->SetMousePosition(Vector2f(10, 20));
  input->SetMouseScrollDelta(Vector2f(0, -1));
  input->AppendInputString("ab");
  input->SetCompositionString("ka");
  // The native position has two components, so the wrapper fills z with 0.
  const VE::Vector3 position = VE::Input::get_mousePosition();
  EXPECT_EQ(position.x, 10.0f);
  EXPECT_EQ(position.y, 20.0f);
  EXPECT_EQ(position.z, 0.0f);
  EXPECT_EQ(VE::Input::get_mouseScrollDelta().y, -1.0f);
  EXPECT_FALSE(VE::Input::get_mousePresent());
  EXPECT_EQ(RuntimeApi::StringToUTF8(VE::Input::get_inputString()), "ab");
  EXPECT_EQ(RuntimeApi::StringToUTF8(VE::Input::get_compositionString()), "ka");
  // Setters are checked from the native side, which shows that the value reached the manager and
  // not just the wrapper.
  VE::Input::set_imeCompositionMode(VE::IMECompositionMode(1));
  EXPECT_EQ(input->GetIMECompositionMode(), 1);
  VE::Input::set_compositionCursorPos(VE::Vector2{3, 4});
  EXPECT_EQ(input->GetCompositionCursorPos(0), 3);
  EXPECT_EQ(input->GetCompositionCursorPos(1), 4);
  // This case sets up no axis or button, and the lookups answer 0 and false instead of raising.
  EXPECT_EQ(VE::Input::GetAxis(MakeManagedString("Horizontal")), 0.0f);
  EXPECT_FALSE(VE::Input::GetButtonDown(MakeManagedString("Fire1")));
}

// The valid indices are 0 up to the count less one: index 0 raises while nothing is published, and
// index 1 raises once a single touch is.
TEST_F(InputBindings, TouchesAreCopiedWholeWithinTheCount) {
  EXPECT_EQ(VE::Input::get_touchCount(), 0);
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetTouch(0); }), "Index out of bounds.");
  TouchRecord touch;
  touch.fingerId = 7;
  touch.position[0] = 5;
  touch.tapCount = 2;
  touch.phase = 3;
  // Publishes one record. Fields set to distinct values show below that each one lands in its own
  // place in the managed copy.
  PublishTouches(&touch, 1);
  EXPECT_EQ(VE::Input::get_touchCount(), 1);
  const VE::Touch copy = VE::Input::GetTouch(0);
  // The getters are not const members, hence the casts on a local copy.
  EXPECT_EQ(const_cast<VE::Touch&>(copy).GetFingerId(), 7);
  EXPECT_EQ(const_cast<VE::Touch&>(copy).GetPosition().x, 5.0f);
  EXPECT_EQ(const_cast<VE::Touch&>(copy).GetTapCount(), 2);
  EXPECT_EQ(int32_t(const_cast<VE::Touch&>(copy).GetPhase()), 3);
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetTouch(1); }), "Index out of bounds.");
  EXPECT_TRUE(VE::Input::get_multiTouchEnabled());
  // Drops the published touch, which would otherwise still be there after this case.
  ShutdownTouchInput();
  EXPECT_EQ(VE::Input::get_touchCount(), 0);
}

TEST_F(TimeBindings, TheClocksReadTheTimeManager) {
  // Must run before the manager is installed: the wrapper answers 0 when there is none, instead of
  // raising.
  EXPECT_EQ(VE::Time::get_deltaTime(), 0.0f) << "no time manager yet";
  TimeManager* time = InstallManager<TimeManager>(kTimeManagerSlot);
  EXPECT_EQ(VE::Time::get_deltaTime(), time->GetDeltaTime());
  // The cast narrows the native time as the wrapper does, so exact equality can be asked for.
  EXPECT_EQ(VE::Time::get_time(), float(time->GetCurTime()));
  EXPECT_EQ(VE::Time::get_frameCount(), time->GetFrameCount());
  EXPECT_EQ(VE::Time::get_unscaledDeltaTime(), float(time->GetUnscaledDeltaTime()));
  EXPECT_EQ(VE::Time::get_unscaledTime(), float(time->GetRealtimeSinceStartupOfFrame()));
  EXPECT_GE(VE::Time::get_realtimeSinceStartup(), 0.0f);
  VE::Time::set_timeScale(2.0f);
  EXPECT_EQ(VE::Time::get_timeScale(), 2.0f);
  // The capture has to exist before the refused call, or its message would be missed.
  LogCapture log;
  // An out-of-range scale is not clamped: the earlier 2 stays in force and a message is logged.
  VE::Time::set_timeScale(200.0f);
  EXPECT_EQ(VE::Time::get_timeScale(), 2.0f) << "refused with the time manager's message";
  EXPECT_FALSE(log.Text().empty());
}

}  // namespace
