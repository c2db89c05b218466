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

// A null managed string becomes "<null>", so a comparison can tell it from an empty one; the
// checks made after Finalize expect "" and would fail on null.
std::string KeyboardText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }

using InputHelpers = BindingTest;

// Runs in three stages: an empty touch table, two published records, then key queries against an
// installed InputManager. With no touches AllTouches still gives an array, of length 0, while
// GetTouch(0) raises because index 0 is already out of range.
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
  // The second record sets no force of its own, so the values of 1.0 checked for it below come
  // from defaults and not from this test. Only index 1 of positionDelta is written, and it must
  // come back as y.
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
  // No NextFrame follows the press, so key 97 counts as both held and newly pressed in the same
  // frame, and not as released.
  input->SetKeyState(97, true);
  EXPECT_TRUE(VE::Input::GetKey(97));
  EXPECT_TRUE(VE::Input::GetKeyDown(97));
  EXPECT_FALSE(VE::Input::GetKeyUp(97));
  // Code 0 is accepted and simply reads as not pressed; 570 and -1 lie outside the accepted range
  // and raise instead.
  EXPECT_FALSE(VE::Input::GetKey(0));
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetKey(570); }), "Invalid KeyCode enum.");
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] { VE::Input::GetKeyUp(-1); }), "Invalid KeyCode enum.");
}

// The system keyboard under the delegate, as the host's: it comes up at the bottom of a
// 1024 x 768 view and goes, each announced to the delegate.
void KeyboardUp() { KeyboardDelegate::Instance().KeyboardDidShow(KeyboardRect{0, 552, 1024, 216}); }
// Hiding is reported in two steps. The final frame starts at y = 768, the bottom edge of the view,
// so none of the keyboard overlaps it; when shown it spans 552 to 768.
void KeyboardDown() {
  KeyboardDelegate::Instance().KeyboardWillHide();
  KeyboardDelegate::Instance().KeyboardDidChangeFrame(KeyboardRect{0, 768, 1024, 216}, 768);
}

// Joins a real InputManager and KeyboardDelegate to a simulated system keyboard. The hooks call
// back into the delegate as the platform would, so a test drives whole frames through Type and
// then reads the outcome from the wrapper or the delegate.
class KeyboardApi : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
    // The delegate is created before the hooks are installed, because both hook functions reach it
    // through Instance().
    KeyboardDelegate::Initialize();
    KeyboardSystemHooks hooks;
    hooks.keyboardUp = &KeyboardUp;
    hooks.keyboardDown = &KeyboardDown;
    SetKeyboardSystemHooks(hooks);
  }
  void TearDown() override {
    // Empty hooks go in first, so nothing can call KeyboardUp or KeyboardDown once the delegate is
    // destroyed.
    SetKeyboardSystemHooks(KeyboardSystemHooks());
    KeyboardDelegate::Destroy();
    BindingTest::TearDown();
  }
  // One frame: the repaint shows a queued keyboard, then the typed text reaches the editor.
  void Type(const char* text) {
    // The flush has to come first: a keyboard just opened or reactivated is only queued, and would
    // not yet be up to receive this frame's text. NextFrame closes the frame last, so that the
    // next call starts with fresh input; the expected texts count each typed string once.
    FlushPendingKeyboardShow();
    m_Input->AppendInputString(text);
    UpdateOnScreenKeyboard();
    m_Input->NextFrame();
  }
  InputManager* m_Input = nullptr;
};

TEST_F(KeyboardApi, TheShownKeyboardTakesTheTypedTextUntilReturnAndCancelGivesTheOpeningText) {
  EXPECT_TRUE(VE::TouchScreenKeyboard::IsSupported()) << "platform 8";
  // After the type, the third argument is autocorrection and the fifth is secure entry, as the
  // checks on m_Ptr confirm. The text "Ad" matters twice: typing continues from it, and Cancel
  // returns to it.
  VE::TouchScreenKeyboard* keyboard =
      VE::TouchScreenKeyboard::OpenKeyboard(MakeManagedString("Ad"), VE::TouchScreenKeyboardType::EmailAddress, true,
                                            false, true, false, MakeManagedString("name"));
  ASSERT_NE(keyboard->m_Ptr, nullptr);
  EXPECT_EQ(keyboard->m_Ptr->keyboardType, 7);
  EXPECT_TRUE(keyboard->m_Ptr->autocorrection);
  EXPECT_TRUE(keyboard->m_Ptr->secure);
  EXPECT_EQ(keyboard->m_Ptr->placeholder, "name");
  const KeyboardDelegate& delegate = *KeyboardDelegate::Existing();
  EXPECT_EQ(delegate.GetParams().autocorrectionType, 0) << "autocorrection on: the default type";
  EXPECT_EQ(delegate.GetParams().keyboardAppearance, 0);
  EXPECT_EQ(delegate.GetAutocapitalizationType(), 0) << "no capitals on an e-mail keyboard";
  EXPECT_TRUE(keyboard->get_active());
  EXPECT_FALSE(delegate.IsFirstResponder()) << "shown at the next repaint, not from the script";
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ad");

  Type("ax");
  EXPECT_TRUE(delegate.IsFirstResponder());
  Type("\b");
  // The text goes from "Ad" to "Adax", then "Ada" after the first backspace. Here é is added and
  // removed again before the exclamation mark, giving "Ada!". As é takes two bytes in UTF-8,
  // removing a single byte would leave a broken character behind.
  Type("é\b!");
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ada!") << "a backspace removes a whole character";
  // The keyboard's top is at 552, as KeyboardUp reports it, and the toolbar takes 64 above that,
  // so the covered area starts at 488.
  EXPECT_FLOAT_EQ(delegate.QueryArea().y, 552 - 64) << "the field's toolbar above the keyboard";
  EXPECT_FALSE(keyboard->get_done());
  Type("\n");
  EXPECT_TRUE(keyboard->get_done());
  EXPECT_FALSE(keyboard->get_wasCanceled());
  EXPECT_FALSE(keyboard->get_active()) << "the return key hides the keyboard";
  EXPECT_FLOAT_EQ(delegate.QueryArea().height, 0);
  // The return key has already ended the input and nothing has queued the keyboard again, so this
  // frame's flush has nothing to show and the characters are dropped.
  Type("more");
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ada!") << "a hidden keyboard takes nothing";

  // Replacing the text between two showings changes the current text only. The Cancel below gives
  // "Ad" and not "new", which shows that the opening text is kept separately.
  keyboard->set_text(MakeManagedString("new"));
  keyboard->set_active(true);
  EXPECT_TRUE(keyboard->get_active());
  Type("\x1B");
  EXPECT_TRUE(keyboard->get_wasCanceled());
  EXPECT_TRUE(keyboard->get_done()) << "Cancel ends the editing too";
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "Ad") << "the text given at open";
  // Called directly and not left to a collection, so that the wrapper can still be queried while
  // its m_Ptr is null.
  keyboard->Finalize();
  EXPECT_EQ(keyboard->m_Ptr, nullptr);
  // A destroyed keyboard answers the defaults and takes no text.
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "");
  EXPECT_FALSE(keyboard->get_active());
  EXPECT_FALSE(keyboard->get_done());
  EXPECT_FALSE(keyboard->get_wasCanceled());
  keyboard->set_text(MakeManagedString("lost"));
  keyboard->set_active(true);
  EXPECT_EQ(KeyboardText(keyboard->get_text()), "");
}

TEST_F(KeyboardApi, HiddenInputIsRefusedToThePadsAndTheDoneKeyReturns) {
  // The hidden column is the expected result while hideInput is on. Type 42 is no declared kind;
  // it falls back to the default keyboard and therefore hides its input as Default does.
  const struct {
    VE::TouchScreenKeyboardType type;
    bool hidden;
  } cases[] = {{VE::TouchScreenKeyboardType::Default, true},       {VE::TouchScreenKeyboardType::URL, true},
               {VE::TouchScreenKeyboardType::NumberPad, false},    {VE::TouchScreenKeyboardType::PhonePad, false},
               {VE::TouchScreenKeyboardType::NamePhonePad, false}, {VE::TouchScreenKeyboardType(42), true}};
  // This is a static setting, not one per keyboard, so it is made once before the first open and
  // put back at the end of the test.
  VE::TouchScreenKeyboard::set_hideInput(true);
  for (const auto& c : cases) {
    VE::TouchScreenKeyboard* keyboard =
        VE::TouchScreenKeyboard::OpenKeyboardSimple(MakeManagedString("x"), c.type, false, false);
    // Typing nothing still runs a full frame, and its flush is what shows the queued keyboard
    // before the delegate is read.
    Type("");
    const KeyboardDelegate& delegate = *KeyboardDelegate::Existing();
    EXPECT_EQ(delegate.IsInputHidden(), c.hidden) << int32_t(c.type);
    EXPECT_EQ(delegate.IsEditViewHidden(), c.hidden) << int32_t(c.type);
    EXPECT_EQ(delegate.GetReturnKeyType(), c.hidden ? 9 : 0) << int32_t(c.type);
    keyboard->Finalize();
  }
  // The last case opened was type 42, and the delegate still holds the parameters of that open
  // after the wrapper was finalized.
  EXPECT_EQ(KeyboardDelegate::Existing()->GetParams().keyboardType, 0) << "a type outside 0..7 opens the default";
  VE::TouchScreenKeyboard::set_hideInput(false);
}

TEST_F(KeyboardApi, ANewOpenEndsTheEditingAndTheFlagsStartFresh) {
  VE::TouchScreenKeyboard* first = VE::TouchScreenKeyboard::OpenKeyboardSimple(
      MakeManagedString(""), VE::TouchScreenKeyboardType::Default, false, true);
  EXPECT_TRUE(KeyboardDelegate::Existing()->IsMultiline());
  Type("a\nb");
  EXPECT_EQ(KeyboardText(first->get_text()), "a\nb") << "return is a new line on a multi-line keyboard";
  EXPECT_FLOAT_EQ(KeyboardDelegate::Existing()->GetEditViewFrame().height, 100) << "the text view above the keyboard";
  // Cancelling leaves the first keyboard with its flags set, so the false values checked after the
  // second open show that opening clears them.
  Type("\x1B");
  EXPECT_TRUE(first->get_wasCanceled());
  // A null opening text is accepted and counts as empty: typing "42" gives exactly "42".
  VE::TouchScreenKeyboard* second =
      VE::TouchScreenKeyboard::OpenKeyboardBasic(nullptr, VE::TouchScreenKeyboardType::NumberPad, false, false, false);
  EXPECT_EQ(second->m_Ptr->keyboardType, 4);
  EXPECT_FALSE(second->get_done());
  EXPECT_FALSE(second->get_wasCanceled());
  EXPECT_TRUE(second->get_active());
  Type("42");
  EXPECT_EQ(KeyboardText(second->get_text()), "42");
  EXPECT_EQ(KeyboardText(first->get_text()), "42") << "one platform keyboard";

  // Rotation hides it and shows it again, the flags unchanged.
  KeyboardDelegate::StartReorientation();
  EXPECT_FALSE(KeyboardDelegate::Existing()->IsFirstResponder());
  KeyboardDelegate::Existing()->TextFieldDidEndEditing();  // as the resigning field posts it
  KeyboardDelegate::FinishReorientation();
  EXPECT_TRUE(KeyboardDelegate::Existing()->IsFirstResponder());
  EXPECT_FALSE(second->get_done());
  KeyboardDelegate::Existing()->TextFieldDidEndEditing();
  EXPECT_TRUE(second->get_done()) << "outside a rotation the field's end of editing ends the input";
  EXPECT_FALSE(KeyboardDelegate::Existing()->IsFirstResponder());

  // Only the second wrapper loses its keyboard here. The first still reads "42" afterwards, so
  // neither this destroy nor the ignored set_text touches the shared text.
  second->Finalize();
  EXPECT_EQ(KeyboardText(second->get_text()), "");
  EXPECT_FALSE(second->get_active());
  EXPECT_FALSE(second->get_done());
  second->set_text(MakeManagedString("ignored"));
  second->set_active(true);
  EXPECT_FALSE(second->get_active()) << "no engine keyboard, no effect";
  second->Finalize();  // a second destroy does nothing
  EXPECT_EQ(KeyboardText(first->get_text()), "42");
  first->Finalize();
}

}  // namespace
