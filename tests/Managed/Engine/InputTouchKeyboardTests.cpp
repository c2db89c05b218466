// VeltoEngine.Input's managed touch and key helpers and VeltoEngine.TouchScreenKeyboard through
// their managed wrappers, over the platform layer's touch table and on-screen keyboard.
#include <string>

#include "Managed/Engine/Input.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

std::string KeyboardText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }

using InputHelpers = BindingTest;

TEST_F(InputHelpers, AllTouchesCopiesTheFramesTableAndKeysForwardToTheirCalls) {
  EXPECT_TRUE(VE::Input::TouchSupported());
  ManagedArrayOf<VE::Touch>* none = VE::Input::AllTouches();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Length(), 0);
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetTouch(0); }), "Index out of bounds.");

  TouchRecord records[2];
  records[0].fingerId = 4;
  records[0].touchKind = 2;
  records[0].force = 0.5f;
  records[0].azimuthAngle = 1.25f;
  records[1].fingerId = 9;
  records[1].phase = 1;
  records[1].positionDelta[1] = -3;
  PublishTouches(records, 2);
  ManagedArrayOf<VE::Touch>* all = VE::Input::AllTouches();
  ASSERT_EQ(all->Length(), 2);
  EXPECT_EQ((*all)[0].GetFingerId(), 4);
  EXPECT_EQ((*all)[0].GetTouchKind(), 2);
  EXPECT_EQ((*all)[0].force, 0.5f);
  EXPECT_EQ((*all)[0].azimuthAngle, 1.25f) << "the record crosses whole, last field included";
  EXPECT_EQ((*all)[1].maximumPossibleForce, 1.0f);
  EXPECT_EQ((*all)[1].force, 1.0f) << "1 when the device reports no pressure";
  EXPECT_EQ(int32_t((*all)[1].GetPhase()), 1);
  EXPECT_EQ((*all)[1].GetPositionDelta().y, -3.0f);
  ShutdownTouchInput();

  InputManager* input = InstallManager<InputManager>(kInputManagerSlot);
  input->SetKeyState(97, true);
  EXPECT_TRUE(VE::Input::GetKey(97));
  EXPECT_TRUE(VE::Input::GetKeyDown(97));
  EXPECT_FALSE(VE::Input::GetKeyUp(97));
  EXPECT_FALSE(VE::Input::GetKey(0));
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetKey(570); }), "Invalid KeyCode enum.");
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetKeyUp(-1); }), "Invalid KeyCode enum.");
}

class KeyboardApi : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
  }
  // One frame of typed text, as the host's input step hands it to the shown keyboard.
  void Type(const char* text) {
    m_Input->AppendInputString(text);
    UpdateOnScreenKeyboard();
    m_Input->NextFrame();
  }
  InputManager* m_Input = nullptr;
};

TEST_F(KeyboardApi, TheShownKeyboardTakesTheTypedTextUntilReturn) {
  EXPECT_TRUE(VE::TouchScreenKeyboard::IsSupported()) << "platform 8";
  VE::TouchScreenKeyboard* keyboard = VE::TouchScreenKeyboard::OpenKeyboard(
      MakeManagedString("Ad"), VE::TouchScreenKeyboardType::EmailAddress, true, false, true, false,
      MakeManagedString("name"));
  ASSERT_NE(keyboard->m_Ptr, nullptr);
  const OnScreenKeyboardSettings& settings = keyboard->m_Ptr->GetSettings();
  EXPECT_EQ(settings.keyboardType, 7u);
  EXPECT_EQ(settings.autocorrection, 1u);
  EXPECT_EQ(settings.multiline, 0u);
  EXPECT_EQ(settings.secure, 1u);
  EXPECT_EQ(settings.alert, 0u);
  EXPECT_EQ(keyboard->m_Ptr->GetPlaceholder(), "name");
  EXPECT_TRUE(keyboard->get_active());
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ad");

  Type("ax");
  Type("\b");
  Type("é\b!");
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ada!") << "a backspace removes a whole character";
  EXPECT_FALSE(keyboard->get_done());
  Type("\n");
  EXPECT_TRUE(keyboard->get_done());
  EXPECT_FALSE(keyboard->get_wasCanceled());
  EXPECT_FALSE(keyboard->get_active()) << "finished input hides the keyboard";
  Type("more");
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ada!") << "a hidden keyboard takes nothing";

  keyboard->set_text(MakeManagedString("new"));
  keyboard->set_active(true);
  EXPECT_FALSE(keyboard->get_done());
  Type("\x1B");
  EXPECT_TRUE(keyboard->get_wasCanceled());
  EXPECT_FALSE(keyboard->get_done());
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "new");

  VE::TouchScreenKeyboard::set_hideInput(true);
  EXPECT_TRUE(OnScreenKeyboard::IsInputHidden());
  VE::TouchScreenKeyboard::set_hideInput(false);
  keyboard->Finalize();
  EXPECT_EQ(keyboard->m_Ptr, nullptr);
}

TEST_F(KeyboardApi, OneKeyboardIsShownAndAGoneOneAnswersNothing) {
  VE::TouchScreenKeyboard* first = VE::TouchScreenKeyboard::OpenKeyboardSimple(
      MakeManagedString(""), VE::TouchScreenKeyboardType::Default, false, true);
  EXPECT_EQ(first->m_Ptr->GetSettings().multiline, 1u);
  Type("a\nb");
  EXPECT_EQ(KeyboardText(first->get_text()), "a\nb") << "return is a new line on a multi-line keyboard";
  VE::TouchScreenKeyboard* second = VE::TouchScreenKeyboard::OpenKeyboardBasic(
      nullptr, VE::TouchScreenKeyboardType::NumberPad, false, false, false);
  EXPECT_EQ(second->m_Ptr->GetSettings().keyboardType, 4u);
  EXPECT_FALSE(first->get_active()) << "the new keyboard takes the old one's place";
  EXPECT_TRUE(second->get_active());
  Type("42");
  EXPECT_EQ(KeyboardText(second->get_text()), "42");
  EXPECT_EQ(KeyboardText(first->get_text()), "a\nb");

  second->Finalize();
  EXPECT_EQ(GetShownOnScreenKeyboard(), nullptr);
  EXPECT_EQ(KeyboardText(second->get_text()), "");
  EXPECT_FALSE(second->get_active());
  EXPECT_FALSE(second->get_done());
  EXPECT_FALSE(second->get_wasCanceled());
  second->set_text(MakeManagedString("ignored"));
  second->set_active(true);
  EXPECT_FALSE(second->get_active()) << "no engine keyboard, no effect";
  second->Finalize();  // a second destroy does nothing
  first->Finalize();
}

}  // namespace
