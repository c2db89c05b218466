// Sections: Script files; Scripted runs; Window input: keys, text, the pointer and modifiers; The
// managed input, the window queue and alerts; The system keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/FrameDriver.h"
#include "Classes/HostInput.h"
#include "Classes/MotionSensors.h"
#include "Classes/SystemKeyboard.h"
#include "Classes/UI/VeltoView.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Platform/UIKit/SystemViews.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Classes/LaunchedApp.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

// --- Script files --------------------------------------------------------------------------------

TEST(InputScriptFile, ParsesEveryKindAndRefusesMalformedLines) {
  // Fourteen lines give twelve events, since the comment and the blank line yield none. One line
  // ends in a carriage return and a line feed, to show that the carriage return does not become
  // part of the joystick value.
  const std::string text =
      "# a comment, then a blank line\n"
      "\n"
      "0 key right down\n"
      "0 key left ctrl up\n"
      "2 pointer 10.5 20\n"
      "2 button 1 down\n"
      "3 scroll 0 -1\n"
      "3 text hi there\n"
      "4 joystick 2 5 -0.5\r\n"
      "5 text \"say \\\"hi\\\"\\b\\n\\e\"\n"
      "5 text done\n"
      "6 text cancel\n"
      "6 accel 1 0 -0.5\n"
      "7 pad 2 leftTrigger 0.25\n";
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, events, error)) << error;
  // The count is asserted before any element is read, because the checks below index the events in
  // file order and would run past the end of a shorter vector.
  ASSERT_EQ(events.size(), 12u);
  EXPECT_EQ(events[0].input.keyName, "right");
  EXPECT_TRUE(events[0].input.down);
  // A key name may itself hold a space: only the last word of the line is the direction, so "left
  // ctrl up" splits into "left ctrl" and up.
  EXPECT_EQ(events[1].input.keyName, "left ctrl");
  EXPECT_FALSE(events[1].input.down);
  EXPECT_EQ(events[2].input.kind, WindowInput::kPointerMove);
  EXPECT_EQ(events[2].input.x, 10.5f);
  EXPECT_EQ(events[3].input.button, 1);
  EXPECT_EQ(events[4].input.y, -1.0f);
  // Unquoted text is the rest of the line with its inner space, while the quoted form further down
  // is what allows escapes.
  EXPECT_EQ(events[5].input.text, "hi there");
  EXPECT_TRUE(events[6].joystick);
  EXPECT_EQ(events[6].joystickAxis, 5);
  EXPECT_EQ(events[6].joystickValue, -0.5f);
  // Inside quotes the escapes are decoded: \" gives a quote, \b a backspace, \n a line break and
  // \e the escape character, 0x1B. Quoted text is plain typing, so it sets no keyboard button.
  EXPECT_EQ(events[7].input.text, "say \"hi\"\b\n\x1B");
  EXPECT_EQ(events[7].keyboardButton, ScriptedInput::kNoButton);
  // The bare words done and cancel after "text" are not typed; they select the keyboard's buttons.
  EXPECT_EQ(events[8].keyboardButton, ScriptedInput::kDone);
  EXPECT_EQ(events[9].keyboardButton, ScriptedInput::kCancel);
  EXPECT_TRUE(events[10].accel);
  EXPECT_EQ(events[10].acceleration[2], -0.5f);
  EXPECT_TRUE(events[11].pad);
  EXPECT_EQ(events[11].padNumber, 2);
  EXPECT_EQ(events[11].padElement, "leftTrigger");
  EXPECT_EQ(events[11].padValue, 0.25f);

  struct Bad {
    const char* line;
    const char* error;
  } bad[] = {
      {"x key a down", "line 1: a frame number of 0 or more comes first"},
      {"-1 key a down", "line 1: a frame number of 0 or more comes first"},
      {"0 key Right down", "line 1: unknown key name 'Right'"},
      {"0 key a sideways", "line 1: key needs a name and down or up"},
      {"0 pointer 1", "line 1: pointer needs two numbers"},
      {"0 button 3 down", "line 1: button needs 0, 1 or 2 and down or up"},
      {"0 joystick 12 0 1", "line 1: joystick needs a joystick 1-11, an axis 0-27 and a value"},
      {"0 jump", "line 1: unknown event kind 'jump'"},
      {"0 touch 128 began 1 2", "line 1: touch needs a finger 0-127, a phase and a position"},
      {"0 touch 1 lifted 1 2", "line 1: touch phase 'lifted' is not began, moved, stationary, ended or cancelled"},
      {"0 touch 1 moved 1", "line 1: touch needs a finger 0-127, a phase and a position"},
      {"0 touch 1 began 1 2 0", "line 1: touch taps must be a count from 1"},
      {"0 touch 1 began 1 2 two", "line 1: touch taps must be a count from 1"},
      {"0 text \"open", "line 1: text's quotes are not closed"},
      {"0 text \"a\" b", "line 1: nothing follows the text's closing quote"},
      {"0 text \"\\q\"", "line 1: unknown escape '\\q' in text"},
      {"0 accel 1 2", "line 1: accel needs three numbers"},
      {"0 pad 0 a 1", "line 1: pad needs a controller 1-11, an element and a value"},
      {"0 pad 1 a", "line 1: pad needs a controller 1-11, an element and a value"},
      {"0 pad 1 select 1", "line 1: unknown pad element 'select'"},
      {"5 key a down\n4 key a up", "line 2: frames must not go back"}};
  // A touch line may end with a tap count after its position: here finger 9 begins at (1.5, 2)
  // with 2 taps. The table above holds the refused counts, 0 and a word.
  std::vector<ScriptedInput> taps;
  ASSERT_TRUE(ParseInputScript("3 touch 9 began 1.5 2 2\n", taps, error)) << error;
  EXPECT_TRUE(taps[0].touch);
  EXPECT_EQ(taps[0].touchFinger, 9);
  EXPECT_EQ(taps[0].touchY, 2.0f);
  EXPECT_EQ(taps[0].touchTaps, 2);
  // An await line takes the text to wait for without quoting. The quotes in the second line are
  // therefore part of the text, while the spaces around it and the carriage return are dropped.
  std::vector<ScriptedInput> awaits;
  ASSERT_TRUE(ParseInputScript("8 await\n9 await  \"res\": [ \r\n", awaits, error)) << error;
  ASSERT_EQ(awaits.size(), 2u);
  EXPECT_EQ(awaits[0].frame, 8);
  EXPECT_EQ(awaits[0].hostEvent, HostEvent::kAwait);
  EXPECT_EQ(awaits[0].awaitText, "") << "any arrival";
  EXPECT_EQ(awaits[1].hostEvent, HostEvent::kAwait);
  EXPECT_EQ(awaits[1].awaitText, "\"res\": [") << "the rest of the line, inner spaces kept";
  // The same error string serves every entry, so each refusal has to replace the message of the
  // one before. The comparison is exact: changing a message in the parser means changing it here.
  for (const Bad& b : bad) {
    std::vector<ScriptedInput> none;
    EXPECT_FALSE(ParseInputScript(b.line, none, error)) << b.line;
    EXPECT_EQ(error, b.error) << b.line;
  }
}

// A window line names a push into the window system instead of an input handed straight to the
// game, so these checks read windowPush first and then just the fields that push uses.
TEST(InputScriptFile, WindowLinesNameWhatTheyPushIntoTheWindowSystem) {
  const std::string text =
      "0 window move 10 20.5\n"
      "1 window press 30 40 right\n"
      "1 window release 30 40\n"
      "2 window click 5 6 middle\n"
      "2 window wheel 0 1\n"
      "3 window key backspace\n"
      "3 window key ctrl+shift+left\n"
      "3 window key left ctrl down\n"
      "4 window key ctrl+a up\n"
      "4 window type \"Hi\\b!\"\n"
      "5 window focus-out\n"
      "5 window minimize\n"
      "6 window restore\n"
      "6 window focus-in\n";
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, events, error)) << error;
  ASSERT_EQ(events.size(), 14u);
  // The script gets a copy of the events, because the checks below still read the original vector.
  InputScript script{std::vector<ScriptedInput>(events)};
  EXPECT_TRUE(script.HasWindowLines());
  EXPECT_FALSE(InputScript({}).HasWindowLines());
  // The first five events in order. Buttons are numbered left 0, right 1 and middle 2, and a line
  // without a button name gives 0, as the release at (30, 40) does.
  const struct {
    ScriptedInput::WindowPush push;
    float x, y;
    int button;
  } pointer[] = {{ScriptedInput::kPushMove, 10, 20.5f, 0},
                 {ScriptedInput::kPushPress, 30, 40, 1},
                 {ScriptedInput::kPushRelease, 30, 40, 0},
                 {ScriptedInput::kPushClick, 5, 6, 2},
                 {ScriptedInput::kPushWheel, 0, 1, 0}};
  for (size_t i = 0; i < std::size(pointer); ++i) {
    EXPECT_EQ(events[i].windowPush, pointer[i].push) << i;
    EXPECT_EQ(events[i].input.x, pointer[i].x) << i;
    EXPECT_EQ(events[i].input.y, pointer[i].y) << i;
    EXPECT_EQ(events[i].input.button, pointer[i].button) << i;
  }
  // The modifiers are a sum of bits: ctrl+shift+left is 2 + 1 = 3. In "left ctrl" the space makes
  // ctrl a part of the key's own name, so that line has modifiers 0.
  const struct {
    const char* key;
    int32_t modifiers;
    bool pressAndRelease, down;
  } keys[] = {
      {"backspace", 0, true, false}, {"left", 3, true, false}, {"left ctrl", 0, false, true}, {"a", 2, false, false}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    // The key lines follow the five pointer lines, so they are events 5 to 8.
    const ScriptedInput& key = events[5 + i];
    EXPECT_EQ(key.windowPush, ScriptedInput::kPushKey);
    EXPECT_EQ(key.input.keyName, keys[i].key);
    EXPECT_EQ(key.input.modifiers, keys[i].modifiers) << keys[i].key;
    EXPECT_EQ(key.keyPressAndRelease, keys[i].pressAndRelease) << keys[i].key;
    // Without up or down at its end a key line means a press and a release together, and its down
    // flag then says nothing, so the flag is compared for the other lines alone.
    if (!keys[i].pressAndRelease) {
      EXPECT_EQ(key.input.down, keys[i].down) << keys[i].key;
    }
  }
  EXPECT_EQ(events[9].windowPush, ScriptedInput::kPushType);
  EXPECT_EQ(events[9].input.text, "Hi\b!");
  const WindowEvent changes[] = {WindowEvent::kFocusLost, WindowEvent::kHidden, WindowEvent::kShown,
                                 WindowEvent::kFocusGained};
  // The last four lines are events 10 to 13. The order of the table is the order of the script:
  // focus-out, minimize, restore, focus-in.
  for (size_t i = 0; i < std::size(changes); ++i) {
    EXPECT_EQ(events[10 + i].windowPush, ScriptedInput::kPushChange);
    EXPECT_EQ(events[10 + i].windowChange, changes[i]);
  }
  // Window lines are strict about what follows them: too few and too many values are both refused,
  // and window type insists on quotes where a plain text line does not.
  const struct {
    const char* line;
    const char* error;
  } bad[] = {{"0 window", "line 1: window needs what it does"},
             {"0 window fly 1 2", "line 1: unknown window event 'fly'"},
             {"0 window move 1", "line 1: window move needs two numbers"},
             {"0 window move 1 2 3", "line 1: window move takes two numbers"},
             {"0 window click 1 2 thumb", "line 1: window click takes a position and left, right or middle"},
             {"0 window key", "line 1: window key needs a key name"},
             {"0 window key ctrl+", "line 1: unknown key name 'ctrl+'"},
             {"0 window key Backspace", "line 1: unknown key name 'Backspace'"},
             {"0 window type abc", "line 1: window type needs a quoted text"},
             {"0 window type \"ab", "line 1: text's quotes are not closed"},
             {"0 window minimize now", "line 1: window minimize takes nothing after it"}};
  for (const auto& b : bad) {
    std::vector<ScriptedInput> none;
    EXPECT_FALSE(ParseInputScript(b.line, none, error)) << b.line;
    EXPECT_EQ(error, b.error) << b.line;
  }
}

// Reading a script checks the path's kind and size before its content counts, and parsing then
// bounds each line by itself, so both limits are tested here.
TEST(InputScriptFile, OnlyBoundedRegularFilesAreRead) {
  const std::string folder = ProcessTempDir() + "/input-files";
  std::filesystem::create_directories(folder);
  // The large file is one byte over the limit, the smallest size that must be refused. Each stream
  // is a temporary in a block of its own, so both files are closed and complete before they are
  // read.
  const std::string small = folder + "/small.txt", large = folder + "/large.txt";
  { std::ofstream(small) << "0 key a down\n"; }
  { std::ofstream(large) << std::string(size_t(kMaxInputScriptBytes) + 1, '#'); }
  std::string text, error;
  EXPECT_TRUE(ReadInputScriptFile(small, text, error)) << error;
  EXPECT_EQ(text, "0 key a down\n");
  // The device file is the reason for the check of the kind: reading /dev/zero has no end, so a
  // size limit applied only after reading to the end would not stop it.
  const struct {
    std::string path;
    std::string error;
  } refused[] = {{folder, "it is not a regular file"},
                 {"/dev/zero", "it is not a regular file"},
                 {folder + "/missing.txt", "it cannot be read"},
                 {large, "it is larger than " + std::to_string(kMaxInputScriptBytes) + " bytes"}};
  for (const auto& r : refused) {
    EXPECT_FALSE(ReadInputScriptFile(r.path, text, error)) << r.path;
    EXPECT_EQ(error, r.error) << r.path;
  }
  std::vector<ScriptedInput> events;
  // The second line is the ten characters of "0 openurl " followed by as many as a line may hold,
  // so it is ten bytes too long. The first line is valid, which shows that the error counts lines
  // and does not name the first.
  EXPECT_FALSE(
      ParseInputScript("0 key a down\n0 openurl " + std::string(kMaxInputScriptLineBytes, 'x'), events, error));
  EXPECT_EQ(error, "line 2: longer than " + std::to_string(kMaxInputScriptLineBytes) + " bytes");
}

// --- Scripted runs -------------------------------------------------------------------------------

namespace {
// Gives each test an input manager in its slot and an empty event queue. Tests create their own
// HostInput, whose effects they read back through m_Input and the queue.
class HostInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    InputManager::InitializeClass();
    m_Input = CreateManagerForTests<InputManager>(kInputManagerSlot);
    // The queue is reached through a global accessor and outlives a test, so it is emptied on both
    // sides. Leftover events would change the exact counts that the tests compare.
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    GetInputEventQueue()->Clear();
    // Teardown runs in the reverse order of setup: the manager object goes before its class is
    // cleaned up, and the player classes go last.
    DestroyObject(m_Input);
    InputManager::CleanupClass();
    CleanupPlayerClassesForTests();
  }
  InputManager* m_Input = nullptr;
};
}  // namespace

// Each simulated frame applies the script's due lines, lets the manager turn key state into axis
// values, and then closes the frame. Lines applied after ProcessInput would show in the axes one
// frame late.
TEST_F(HostInputTest, AScriptedRunMovesTheAxesFrameByFrame) {
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("0 key right down\n10 key right up\n12 joystick 1 1 1\n", events, error)) << error;
  InputScript script(std::move(events));
  HostInput input;
  float previous = 0.0f;
  // The right key goes down in frame 0 and stays down, so the axis must grow in every one of the
  // ten frames: 3 per second over 0.02 seconds is 0.06 a frame, and 0.6 after ten.
  for (int64_t frame = 0; frame < 10; ++frame) {
    script.ApplyDue(frame, input);
    m_Input->ProcessInput(0.02f);
    EXPECT_GT(m_Input->GetAxis("Horizontal"), previous) << frame;
    previous = m_Input->GetAxis("Horizontal");
    m_Input->NextFrame();
  }
  EXPECT_FLOAT_EQ(previous, 0.6f) << "ten frames of 3 per second";
  // Frame 10 releases the key, nothing is due in frame 11, and frame 12 moves the joystick. That
  // leaves three frames for the horizontal axis to fall back.
  for (int64_t frame = 10; frame < 13; ++frame) {
    script.ApplyDue(frame, input);
    m_Input->ProcessInput(0.02f);
    m_Input->NextFrame();
  }
  EXPECT_LT(m_Input->GetAxis("Horizontal"), previous) << "gravity after the release";
  EXPECT_EQ(m_Input->GetAxis("Vertical"), -1.0f) << "the inverted joystick axis";
  // Each line is applied once, however many frames pass after it.
  EXPECT_EQ(script.GetAppliedCount(), 3u);
}

// One script feeds three different receivers: the on-screen keyboard, the motion store and the
// game controllers. Each must be set up before the first frame, and each is put back at the end
// because it is global state.
TEST_F(HostInputTest, ScriptedTextKeyboardButtonsAccelerationAndPadsReachTheirPlaces) {
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(
      ParseInputScript("0 text \"Hi!\"\n1 text cancel\n2 accel 1 0 0\n2 pad 1 a 1\n2 pad 2 a 1\n"
                       "3 text \"Yo\\n\"\n",
                       events, error))
      << error;
  InputScript script(std::move(events));
  HostInput input;
  KeyboardDelegate::Initialize();
  KeyboardSetParams(0, false, false, false, false, "Hey", "");
  KeyboardShow();
  // A fixed source stands in for the interface orientation. The update that follows makes the
  // motion store take it over before the script's acceleration arrives.
  SetContentOrientationSource([] { return int32_t(3); });
  UpdateMotionSensors();
  InitTouchInput();
  SetGameControllerProvider(&HostGameControllers);
  // The order matters: the script's lines are applied first, and the keyboard and controller
  // updates then pick up what they left, so a line shows its effect within its own frame.
  auto frame = [&](int64_t number) {
    script.ApplyDue(number, input);
    UpdateOnScreenKeyboard();
    UpdateGameControllers();
  };
  frame(0);
  // Typed text goes in after the opening text, not in place of it: "Hey" and then "Hi!".
  EXPECT_EQ(KeyboardGetText(), "HeyHi!");
  frame(1);
  EXPECT_TRUE(KeyboardWasCanceled());
  EXPECT_TRUE(KeyboardIsDone());
  EXPECT_EQ(KeyboardGetText(), "Hey") << "cancel returns the opening text";
  m_Input->NextFrame();
  frame(2);
  // The script gives (1, 0, 0) in the device's axes. With orientation 3 the reading is turned to
  // (0, 1, first, so the first value must be 0 and the second 1.
  float current[3];
  GetCurrentAcceleration(current);
  EXPECT_FLOAT_EQ(current[0], 0);
  EXPECT_FLOAT_EQ(current[1], 1) << "made screen-relative in orientation 3";
  // Element "a" arrives as button 14. It is held under the name of each pad's own joystick number
  // and also under the name without a number, which stands for any joystick.
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("joystick 1 button 14")));
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("joystick 2 button 14")));
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("joystick button 14")));
  m_Input->NextFrame();
  // The keyboard was ended by the cancel, so it is opened again, now with no text, before the next
  // typed line.
  KeyboardSetParams(0, false, false, false, false, "", "");
  KeyboardShow();
  frame(3);
  EXPECT_TRUE(KeyboardIsDone()) << "the return key";
  // The line break in the script's "Yo\n" ends the input and is not kept in the text.
  EXPECT_EQ(KeyboardGetText(), "Yo");

  // The provider is removed before the host's controllers are forgotten, and the orientation
  // source goes back to 1 for one more update before it is removed, so later tests in this process
  // do not start from turned axes.
  SetGameControllerProvider(nullptr);
  ForgetHostGameControllers();
  SetContentOrientationSource([] { return int32_t(1); });
  UpdateMotionSensors();  // the motion store back at rest
  SetContentOrientationSource(nullptr);
  ShutdownTouchInput();
  KeyboardDelegate::Destroy();
}

// --- Window input: keys, text, the pointer and modifiers -----------------------------------------

namespace {
// Builds the key input a window would give. The modifiers are what the window system reports with
// the key: 1 for shift, 2 for control, and both added together for the two.
WindowInput WindowKey(const char* name, bool down, int32_t modifiers = 0, bool repeat = false) {
  WindowInput key;
  key.kind = WindowInput::kKey;
  key.keyName = name;
  key.down = down;
  key.modifiers = modifiers;
  key.repeat = repeat;
  return key;
}
// Typed text is an input of its own, separate from the key that produced it, so a test can send
// either without the other.
WindowInput WindowText(const char* text) {
  WindowInput typed;
  typed.kind = WindowInput::kText;
  typed.text = text;
  return typed;
}
}  // namespace

// While the on-screen keyboard is open, key and text inputs are edits of its text and bypass the
// game. The test follows the text, caret, selection and copy buffer step by step, so each step
// starts from the result of the one before.
TEST_F(HostInputTest, DesktopKeysEditTheKeyboardsTextWhileItTakesTheKeyboard) {
  HostInput input;
  KeyboardDelegate::Initialize();
  const auto open = [](const char* text, bool multiline, bool secure) {
    KeyboardSetParams(0, false, multiline, secure, false, text, "");
    KeyboardShow();
  };
  // The release carries the same modifiers as the press, as when Ctrl or Shift is held around the
  // whole keystroke.
  const auto press = [&](const char* name, int32_t modifiers = 0) {
    input.Apply(WindowKey(name, true, modifiers));
    input.Apply(WindowKey(name, false, modifiers));
  };
  // Gives anchor and caret as "from..to" in bytes, not characters, so a two-byte letter moves them
  // by 2. Equal numbers mean that nothing is selected.
  const auto selection = [] {
    const KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    return std::to_string(keyboard.GetSelectionAnchor()) + ".." + std::to_string(keyboard.GetCaret());
  };
  SetCopyBuffer(CoreString("kept"));
  open("name", false, false);
  // Typing and keys in one frame keep their order: a slow frame holds them all.
  input.Apply(WindowText("ab"));
  press("backspace");
  input.Apply(WindowText("c"));
  // "name" becomes "nameab", the backspace leaves "namea", and the "c" makes "nameac". Applying
  // all the text before the keys would give "nameab" instead.
  EXPECT_EQ(KeyboardGetText(), "nameac");
  // The caret goes from 6 back to 4, in front of the second "a", and delete then removes that
  // letter without moving the caret.
  press("left");
  press("left");
  press("delete");
  EXPECT_EQ(KeyboardGetText(), "namec") << "the character after the caret";
  EXPECT_EQ(selection(), "4..4");
  // From the start of "namec" the two-byte letter puts the caret at 2. Two shifted steps to the
  // right select bytes 2 to 4, the "na" that is copied and then cut below.
  press("home");
  input.Apply(WindowText("\xC3\xA9"));  // a two-byte character
  press("right", 1);
  press("right", 1);
  EXPECT_EQ(selection(), "2..4") << "shift extends the selection by whole characters";
  press("c", 2);
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "na");
  press("x", 2);
  EXPECT_EQ(KeyboardGetText(), "\xC3\xA9mec");
  press("end");
  press("v", 2);
  EXPECT_EQ(KeyboardGetText(), "\xC3\xA9mecna");
  press("a", 2);
  // The end of the selection is 7 because the first letter takes two bytes and the other five take
  // one each.
  EXPECT_EQ(selection(), "0..7") << "Ctrl+A selects all";
  input.Apply(WindowText("Z"));
  EXPECT_EQ(KeyboardGetText(), "Z") << "typing replaces the selection";
  press("backspace");
  press("backspace");  // nothing left: nothing happens
  EXPECT_EQ(KeyboardGetText(), "");
  input.Apply(WindowKey("backspace", false));
  for (int i = 0; i < 3; ++i) input.Apply(WindowText("x"));
  // The key goes down twice with no release between, the second time marked as a repeat. Both
  // delete, so of three letters one is left.
  for (int i = 0; i < 2; ++i) input.Apply(WindowKey("backspace", true, 0, i > 0));  // held: a repeat
  EXPECT_EQ(KeyboardGetText(), "x") << "a held key repeats";
  // Backspace is still down here, as no release followed, so this check would fail if the key had
  // also reached the game.
  EXPECT_FALSE(m_Input->GetKey(InputManager::KeyNameToCode("backspace"))) << "the editor's keys are not the game's";
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 0) << "nor its key events";
  EXPECT_TRUE(m_Input->GetInputString().empty()) << "the text went to the editor";
  press("return");
  EXPECT_TRUE(KeyboardIsDone()) << "Enter is Done";
  EXPECT_FALSE(KeyboardWasCanceled());
  EXPECT_EQ(KeyboardGetText(), "x");

  // A pasted line break is a space on a single line, itself on many; Escape cancels.
  SetCopyBuffer(CoreString("one\r\ntwo"));
  // The line break on the copy buffer is two characters, a carriage return and a line feed, yet a
  // single-line editor turns the pair into one space, not two.
  open("", false, false);
  press("v", 2);
  EXPECT_EQ(KeyboardGetText(), "one two");
  press("escape");
  EXPECT_TRUE(KeyboardWasCanceled());
  EXPECT_EQ(KeyboardGetText(), "") << "the opening text";
  open("", true, false);
  press("v", 2);
  // Shift+Enter adds a lone line feed, while the pasted pair before it stays as it was. The input
  // goes on until Enter comes without shift.
  press("return", 1);
  EXPECT_EQ(KeyboardGetText(), "one\r\ntwo\n") << "a multi-line editor keeps its breaks and takes shift+Enter";
  EXPECT_FALSE(KeyboardIsDone());
  press("return");
  EXPECT_TRUE(KeyboardIsDone()) << "Enter is Done on many lines too";
  EXPECT_EQ(KeyboardGetText(), "one\r\ntwo\n");

  // A secure editor's text is never copied.
  open("secret", false, true);
  SetCopyBuffer(CoreString("before"));
  // Everything is selected first, so the copy and the cut both have something to take. Neither may
  // change the copy buffer, and the cut must not remove the text either.
  press("a", 2);
  press("c", 2);
  press("x", 2);
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "before");
  EXPECT_EQ(KeyboardGetText(), "secret");
  KeyboardHide();

  // Without an editor taking the keyboard the keys are the game's again.
  m_Input->NextFrame();
  // The same two inputs as before now take the other path: the key sets the game's key state and
  // queues one event, and the text goes to the input string without queuing an event of its own.
  input.Apply(WindowKey("backspace", true));
  input.Apply(WindowText("q"));
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("backspace")));
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 1);
  EXPECT_EQ(std::string(m_Input->GetInputString().c_str()), "q");
  // The delegate and the copy buffer are shared by the whole process, so both are cleared for the
  // tests that follow.
  KeyboardDelegate::Destroy();
  SetCopyBuffer(CoreString(""));
}

// One HostInput call updates two views of the same input: the state that the manager answers from,
// and the queue that keeps the order of events. Both are checked after a single frame of calls.
TEST_F(HostInputTest, PointerAndButtonsBecomeMouseStateAndQueuedEvents) {
  HostInput input;
  // The height must be known before the pointer moves, because the event's y is computed from it:
  // 600 - 50 = 550.
  input.SetScreenHeight(600.0f);
  WindowInput move;
  move.kind = WindowInput::kPointerMove;
  move.x = 100.0f;
  move.y = 50.0f;
  input.Apply(move);
  WindowInput press;
  press.kind = WindowInput::kPointerButton;
  press.down = true;
  press.x = 100.0f;
  press.y = 50.0f;
  input.Apply(press);
  move.x = 110.0f;
  input.Apply(move);
  WindowInput key;
  key.kind = WindowInput::kKey;
  key.keyName = "space";
  key.down = true;
  input.Apply(key);

  EXPECT_EQ(m_Input->GetMousePosition().x, 110.0f);
  // The two moves add 100 and 10. The press at the same place adds nothing.
  EXPECT_EQ(m_Input->GetMouseDelta().x, 110.0f) << "movement adds up within the frame";
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));
  // A raw key also works the named buttons mapped to it: the mouse button sets Fire1 and the space
  // key sets Jump.
  EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
  EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
  InputEventQueue& queue = *GetInputEventQueue();
  // Four calls give four events in call order. The second move becomes a drag because the button
  // went down between the two moves.
  ASSERT_EQ(queue.GetCount(), 4);
  EXPECT_EQ(queue.GetAt(0).type, InputEvent::kMouseMove);
  EXPECT_EQ(queue.GetAt(0).mousePosition[1], 550.0f) << "events measure y from the top";
  EXPECT_EQ(queue.GetAt(1).type, InputEvent::kMouseDown);
  EXPECT_EQ(queue.GetAt(2).type, InputEvent::kMouseDrag) << "a move with a button held";
  EXPECT_EQ(queue.GetAt(3).type, InputEvent::kKeyDown);
  EXPECT_EQ(queue.GetAt(3).keyCode, 32);
}

// A slow frame holds a shortcut and the letters typed after it, each letter its key and its text as
// the window system gives them: a Ctrl released before a letter does not hold for that letter's
// key (the "a" of "Rapid" is a letter, not a second select-all), in every shortcut the editor takes.
TEST_F(HostInputTest, AShortcutAndTheLettersAfterItInOneFrameApplyInTheirOrder) {
  HostInput input;
  KeyboardDelegate::Initialize();
  SetCopyBuffer(CoreString("kept"));
  // The last release carries no control bit, as the key is up by then. The letters typed
  // afterwards must be judged by that and not by the Ctrl pressed earlier in the frame.
  const auto shortcut = [&](const char* key) {
    input.Apply(WindowKey("left ctrl", true, InputEvent::kControl));
    input.Apply(WindowKey(key, true, InputEvent::kControl));
    input.Apply(WindowKey(key, false, InputEvent::kControl));
    input.Apply(WindowKey("left ctrl", false));
  };
  // Each character goes down as a key, then arrives as text, then comes up. The key must not edit
  // as well, or letters would be doubled or taken for shortcuts.
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      const bool capital = c >= 'A' && c <= 'Z';
      // Keys have lowercase names, so a capital becomes its small letter with the shift bit, and a
      // blank becomes the key named space: "R" is sent as key "r" with shift and then text "R".
      const std::string key = capital ? std::string(1, char(c - 'A' + 'a')) : c == ' ' ? "space" : std::string(1, c);
      const int32_t shift = capital ? InputEvent::kShift : 0;
      input.Apply(WindowKey(key.c_str(), true, shift));
      input.Apply(WindowText(std::string(1, c).c_str()));
      input.Apply(WindowKey(key.c_str(), false, shift));
    }
  };
  // Traced for the third row: "0123" is typed, Ctrl+V adds "kept" from the copy buffer, and "vaz"
  // follows as plain letters. Its "v" must not paste again, nor its "a" select everything.
  const struct {
    const char* opened;  // the editor's text
    const char* before;  // typed before the shortcut
    const char* key;     // the shortcut's letter, with Ctrl
    const char* after;   // typed after it, in the same frame
    const char* want;
  } kCases[] = {
      {"Brisk Heron 5150", "", "a", "Rapid Typist 9", "Rapid Typist 9"},
      {"old", "", "a", "a cat", "a cat"},
      {"", "0123", "v", "vaz", "0123keptvaz"},
      {"two", " words", "x", "a", "two wordsa"},  // nothing selected: nothing cut
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    KeyboardSetParams(0, false, false, false, false, c.opened, "");
    KeyboardShow();
    type(c.before);
    shortcut(c.key);
    type(c.after);
    EXPECT_EQ(KeyboardGetText(), c.want);
    GetInputEventQueue()->Clear();
    // The f1 key is a probe. The editor does not take it, so it reaches the event queue even with
    // the keyboard open and shows which modifiers the host believes are held.
    input.Apply(WindowKey("f1", true));
    ASSERT_EQ(GetInputEventQueue()->GetCount(), 1);
    EXPECT_EQ(GetInputEventQueue()->GetAt(0).modifiers, 0) << "no Ctrl held after its release in the frame";
    input.Apply(WindowKey("f1", false));
    // The probe's release is cleared away and the frame is closed, so the next case counts its
    // events from an empty queue.
    GetInputEventQueue()->Clear();
    m_Input->NextFrame();
    KeyboardHide();
  }
  KeyboardDelegate::Destroy();
  SetCopyBuffer(CoreString(""));
}

// Key events carry the modifier bits of the keys held: shift 1, control 2, alt 4, command 8.
TEST_F(HostInputTest, KeyEventsCarryTheHeldModifiers) {
  HostInput input;
  struct Case {
    std::vector<const char*> held;
    int32_t modifiers;
  };
  // The expected value is the sum of the bits held: right shift and left ctrl give 1 + 2 = 3,
  // right cmd and left shift give 8 + 1 = 9. The left and right keys of a kind share a bit.
  const Case cases[] = {{{}, 0},
                        {{"left shift"}, 1},
                        {{"right shift", "left ctrl"}, 3},
                        {{"left alt"}, 4},
                        {{"right cmd", "left shift"}, 9}};
  for (const Case& c : cases) {
    GetInputEventQueue()->Clear();
    WindowInput key;
    key.kind = WindowInput::kKey;
    key.down = true;
    // These inputs leave the modifiers field at its default, so the bits checked below can come
    // only from the modifier keys that HostInput has seen go down.
    for (const char* name : c.held) {
      key.keyName = name;
      input.Apply(key);
    }
    // Pressing the modifier keys queues events too. They are dropped so that the arrow key's event
    // is the only one and stands at index 0.
    GetInputEventQueue()->Clear();
    key.keyName = "left";
    input.Apply(key);
    ASSERT_EQ(GetInputEventQueue()->GetCount(), 1);
    EXPECT_EQ(GetInputEventQueue()->GetAt(0).modifiers, c.modifiers) << c.held.size();
    key.down = false;
    // The same HostInput serves all the cases, so the held keys must be released here. A shift
    // left down would add 1 to the next case's bits.
    for (const char* name : c.held) {
      key.keyName = name;
      input.Apply(key);
    }
    key.keyName = "left";
    input.Apply(key);
    m_Input->NextFrame();
  }
  GetInputEventQueue()->Clear();
}

// --- The managed input, the window queue and alerts ----------------------------------------------

// Scripted fingers reach managed code as the frame's touches, each under the slot it took: a
// touch that began has zero deltas and pressure 1; moves sum their deltas and times until the
// frame publishes them; a held finger keeps its time delta; an ended one is published once, then
// gone. The axes of the same script move through the managed API too.
TEST_F(HostInputTest, ScriptedTouchesAndAxesReadThroughTheManagedInput) {
  namespace VE = VeltoEngine;
  RegisterAllInternalCalls();  // as the runtime's start does
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(
      ParseInputScript("0 touch 3 began 100 200\n"
                       "0 key right down\n"
                       "1 touch 3 moved 110 190\n"
                       "1 touch 5 began 5 5\n"
                       "2 touch 3 moved 130 190\n"
                       "2 touch 3 moved 140 180\n"
                       "4 touch 3 ended 140 180\n"
                       "4 touch 5 cancelled 5 5\n",
                       events, error))
      << error;
  InputScript script(std::move(events));
  HostInput input;
  InitTouchInput();
  // Without a screen or views, a view's points are the screen's pixels.
  const float down = GetScreenManagerPtr() ? -1.0f : 1.0f;
  // Frame 2 adds its two moves: x goes from 110 to 130 to 140, which is 30, and y falls by 10. The
  // script runs at 60 frames a second, and since frame 3 has no event for the finger, its end in
  // frame 4 comes 2/60 after its last move.
  struct Frame {
    int32_t count;
    int32_t phase;  // of finger 3
    float dx, dy, dt;
  } frames[] = {
      {1, 0, 0, 0, 0},         {2, 1, 10, -10 * down, 1 / 60.0f}, {2, 1, 30, -10 * down, 1 / 60.0f},
      {2, 2, 0, 0, 1 / 60.0f}, {2, 3, 0, 0, 2 / 60.0f},           {0, 0, 0, 0, 0},
  };
  float previous = 0.0f;
  for (int64_t frame = 0; frame < 6; ++frame) {
    // The due lines come first, then the touches are published and the axes computed, and only
    // then is managed code asked. The frame is closed after the last read, as the next one must
    // start from fresh deltas.
    script.ApplyDue(frame, input);
    UpdateTouchesForFrame();
    m_Input->ProcessInput(0.02f);
    const Frame& f = frames[frame];
    ASSERT_EQ(VE::Input::get_touchCount(), f.count) << frame;
    ManagedArrayOf<VE::Touch>* all = VE::Input::AllTouches();
    ASSERT_EQ(all->Length(), f.count) << frame;
    if (f.count > 0) {
      VE::Touch touch = VE::Input::GetTouch(0);
      // The script calls this finger 3, but managed code sees 0, the first free slot.
      EXPECT_EQ(touch.GetFingerId(), 0) << frame;
      EXPECT_EQ(int32_t(touch.GetPhase()), f.phase) << frame;
      EXPECT_FLOAT_EQ(touch.GetPositionDelta().x, f.dx) << frame;
      EXPECT_FLOAT_EQ(touch.GetPositionDelta().y, f.dy) << frame;
      EXPECT_NEAR(touch.GetTimeDelta(), f.dt, 1e-6f) << frame;
      EXPECT_EQ(touch.GetTapCount(), 1);
      EXPECT_EQ(touch.GetTouchKind(), 0);
      EXPECT_EQ(touch.force, 1.0f) << "no pressure reported";
      EXPECT_EQ((*all)[0].GetFingerId(), 0);
    }
    if (frame == 4) {
      EXPECT_EQ(int32_t((*all)[1].GetPhase()), 4) << "the cancelled finger";
    }
    // The right key is pressed in frame 0 and the script has no release for it, so the axis must
    // still be rising in the last of the six frames.
    EXPECT_GT(VE::Input::GetAxis(MakeManagedString("Horizontal")), previous) << frame;
    previous = VE::Input::GetAxis(MakeManagedString("Horizontal"));
    m_Input->NextFrame();
  }
  // Finger 3 ended in frame 4, so a move for it, phase 1, finds no slot and is refused.
  EXPECT_FALSE(input.Touch(3, 1, 0, 0, 1.0)) << "a finger that is not down does not move";
  ShutdownTouchInput();
}

// A script's alert line taps the shown alert's button; while an activity indicator is up no
// finger goes down, and one already down still ends.
// More window lines in one frame than the window system's queue holds (70,000 pointer moves):
// each goes whole into the queue or waits, with the lines after it, for the next frame, whose
// walk finds the queue read empty; none is refused as if there were no window, and a line of
// more events than the queue holds at all is left out with its one line.
TEST_F(HostInputTest, WindowLinesBeyondTheQueuesRoomWaitForTheNextFrameAndNoneIsLost) {
  // The window is opened without a screen but has a real event queue. That queue's limit is what
  // the test fills.
  SdlWindow window;
  std::string error;
  ASSERT_TRUE(window.OpenOffscreen(320, 200, error)) << error;
  // Walks the queue until it is empty. The walk collects the inputs, and TakeInput hands them over
  // afterwards, so the two must come in this order. Other kinds of input are read too but not
  // counted.
  auto drain = [&window] {
    while (window.WaitEvent(0) != WindowEvent::kNone) {
    }
    size_t moves = 0;
    for (const WindowInput& event : window.TakeInput()) moves += event.kind == WindowInput::kPointerMove;
    return moves;
  };
  // Opening the window may queue events of its own, and these would take up room that the exact
  // counts below rely on.
  drain();
  constexpr size_t kMoves = 70000;
  std::string text;
  // The modulo keeps x between 0 and 299, inside the window's width of 320.
  for (size_t i = 0; i < kMoves; ++i) text += "0 window move " + std::to_string(i % 300) + " 10\n";
  // Each typed letter takes three events, so 22,000 letters are more than an empty queue could
  // hold. Waiting would not help this line, and it would hold up everything after it.
  text += "0 window type \"" + std::string(22000, 'a') + "\"\n";  // 66,000 events
  text += "1 window move 5 5\n";
  std::vector<ScriptedInput> events;
  ASSERT_TRUE(ParseInputScript(text, events, error)) << error;
  InputScript script(std::move(events));
  HostInput input;
  input.SetWindow(&window);
  LogCapture log;
  EXPECT_EQ(script.ApplyDue(0, input), nullptr);
  EXPECT_EQ(script.GetAppliedCount(), SdlWindow::kQueueCapacity) << "the queue filled, line by line";
  EXPECT_EQ(log.Count("input: the window's event queue is full: the script's lines from frame 0 on wait for a later "
                      "frame"),
            1u)
      << log.Text();
  // Nothing has read the queue since the first call, so trying the same frame again must neither
  // apply a line nor skip one.
  EXPECT_EQ(script.ApplyDue(0, input), nullptr) << "the queue is still full";
  EXPECT_EQ(script.GetAppliedCount(), SdlWindow::kQueueCapacity);
  size_t moves = drain();
  EXPECT_EQ(moves, SdlWindow::kQueueCapacity);
  // The queue is empty again, so this call sends the moves that waited, passes over the oversized
  // line and goes on to frame 1's own move.
  script.ApplyDue(1, input);
  moves += drain();
  EXPECT_EQ(moves, kMoves + 1) << "every move came through the queue";
  // The line that was left out counts as applied as well: 70,000 moves, the typed line and the
  // last move. Otherwise the script would try it again on each later frame.
  EXPECT_EQ(script.GetAppliedCount(), kMoves + 2);
  EXPECT_EQ(log.Count("input: the window line of frame 0 is 66000 events, more than the window's queue holds (65535): "
                      "it is left out"),
            1u)
      << log.Text();
  // 70,000 moves less the 65,535 that fitted leaves 4,465, and the typed line behind them makes
  // 4,466. Frame 1's move was not due yet, so it did not wait.
  EXPECT_EQ(log.Count("input: 4466 lines of the script from frame 0 on waited for a later frame, the window's event "
                      "queue being full"),
            1u)
      << log.Text();
  EXPECT_EQ(log.Count("found no window"), 0u) << log.Text();
}

TEST_F(HostInputTest, AlertLinesTapTheShownAlertAndTouchesWaitForTheIndicator) {
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("4 alert 2\n", events, error)) << error;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].hostEvent, HostEvent::kAlert);
  EXPECT_EQ(events[0].alertButton, 2);
  // A missing number, a number outside 1 to 3, a second number and a word all get the same
  // message.
  for (const char* line : {"0 alert", "0 alert 0", "0 alert 4", "0 alert 1 2", "0 alert two"}) {
    std::vector<ScriptedInput> none;
    EXPECT_FALSE(ParseInputScript(line, none, error)) << line;
    EXPECT_EQ(error, "line 1: alert needs a button 1-3") << line;
  }

  // The alerts are global state, so any left from elsewhere are removed before this one is shown.
  uikit_views::ResetSystemViews();
  std::vector<int32_t> tapped;
  uikit_views::ShowAlert({"Update", "A new version", {"Later", "Update"}, [&](int32_t i) { tapped.push_back(i); }});
  EXPECT_TRUE(DeliverHostEvent(events[0]));
  // Script lines count the buttons from 1 and the alert's callback counts them from 0, so button 2
  // arrives as index 1, "Update". The tap also takes the alert down.
  EXPECT_EQ(tapped, std::vector<int32_t>{1});
  EXPECT_EQ(uikit_views::GetShownAlert(), nullptr);
  EXPECT_TRUE(DeliverHostEvent(events[0])) << "no alert shown: logged, the run goes on";
  EXPECT_EQ(tapped, std::vector<int32_t>{1});

  HostInput input;
  InitTouchInput();
  // This finger goes down before the indicator appears. It is needed further on to show that only
  // new touches are refused.
  ASSERT_TRUE(input.Touch(1, kTouchBegan, 5, 5, 0.0));
  uikit_views::ShowActivityIndicator(Rect());
  LogCapture dropped;
  EXPECT_FALSE(input.Touch(2, kTouchBegan, 9, 9, 0.1)) << "no finger goes down under the indicator";
  EXPECT_TRUE(
      dropped.Contains("input: the touch at (9, 9) is dropped: the application ignores interaction events "
                       "(the activity indicator is shown)"))
      << dropped.Text();
  EXPECT_TRUE(input.Touch(1, kTouchEnded, 5, 5, 0.2)) << "a finger down before still ends";
  uikit_views::HideActivityIndicator();
  // The refused finger left nothing behind: once the indicator is hidden, the same finger number
  // can begin and end as usual.
  EXPECT_TRUE(input.Touch(2, kTouchBegan, 9, 9, 0.3));
  EXPECT_TRUE(input.Touch(2, kTouchEnded, 9, 9, 0.4));
  ShutdownTouchInput();
}

// --- The system keyboard -------------------------------------------------------------------------

namespace {
// The system keyboard's notices the delegate receives, with the frames they carry.
struct KeyboardNotice {
  // A negative y and width mean that the notice carried no frame. Entries in the expected list
  // that give only a name rely on these defaults.
  std::string name;
  float y = -1, width = -1;
};
}  // namespace

// The launched player's own system keyboard: its frames over the main view, the status bar
// this machine lacks, a device rotation from the host and the text field's end of editing.
TEST(SystemKeyboard, RotationMovesTheFrameAndTheFieldsEndOfEditingEndsTheInput) {
  // Launching the application sets up state for the whole process, so this test runs in a process
  // of its own and leaves the other tests' state alone.
  RunInFreshProcess([] {
    VeltoAppController* app = nullptr;
    std::string data;
    StartApp(app, data);
    ASSERT_NE(GetMainView(), nullptr);
    std::vector<KeyboardNotice> notices;
    // Only the address of this variable matters: it identifies the observer when the callbacks are
    // added and removed. They write into the local list of notices, so they must be removed before
    // the function ends.
    const char observer = 0;
    for (const char* name : {"UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification",
                             "UIKeyboardDidChangeFrameNotification", "UITextFieldTextDidEndEditingNotification"})
      NotificationCenter::Default().AddObserver(&observer, name, [&notices](const Notification& notification) {
        KeyboardNotice notice{notification.name};
        // Not every notice carries a frame, so the key is looked up first. The rectangle's items
        // are x, y, width and height, of which 1 and 2 are kept.
        if (const PlatformValue* rect = notification.userInfo.Find("UIKeyboardFrameEndUserInfoKey")) {
          notice.y = float(rect->GetItems()[1].GetDouble());
          notice.width = float(rect->GetItems()[2].GetDouble());
        }
        notices.push_back(notice);
      });
    const float width = float(GetMainView()->GetBounds().width), height = float(GetMainView()->GetBounds().height);
    ASSERT_NE(width, height) << "a rotation must swap distinct sides";

    KeyboardSetParams(0, false, false, false, false, "Hey", "");
    KeyboardShow();
    KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    ASSERT_TRUE(keyboard.IsFirstResponder());
    // Counted up from the view's bottom: 216 for the keyboard and 64 for the toolbar above it.
    EXPECT_FLOAT_EQ(keyboard.QueryArea().y, height - 216 - 64) << "the field's toolbar, no status bar above";
    // The height has a fraction on purpose: 20.75 must count as 20. Setting it does not move
    // anything until the resize call lays the keyboard out again.
    Application::Shared().statusBarFrame.height = 20.75;
    SystemKeyboardViewResized();
    EXPECT_FLOAT_EQ(keyboard.GetEditViewFrame().y, height - 216 - 64 - 20) << "a status bar's whole points";
    // Set back to 0 so that the positions after the rotation contain no status bar.
    Application::Shared().statusBarFrame.height = 0;

    // Opening the keyboard has already produced notices. They are dropped so that the list holds
    // the rotation's alone.
    notices.clear();
    ScriptedInput rotate;
    rotate.hostEvent = HostEvent::kRotate;
    rotate.orientation = 3;
    ASSERT_TRUE(DeliverHostEvent(rotate));
    // Hidden while the interface turns (the field's editing ends, the keyboard goes below the old
    // bottom), then shown at the turned view's bottom.
    const KeyboardNotice expected[] = {{"UITextFieldTextDidEndEditingNotification"},
                                       {"UIKeyboardWillHideNotification"},
                                       {"UIKeyboardDidChangeFrameNotification", height, width},
                                       {"UIKeyboardDidShowNotification", width - 216, height},
                                       {"UIKeyboardDidChangeFrameNotification", width - 216, height}};
    // The sizes are compared before the loop because it indexes both lists by the same number. The
    // order is checked too, as hiding must come before the turned frame is announced.
    ASSERT_EQ(notices.size(), std::size(expected));
    for (size_t i = 0; i < notices.size(); ++i) {
      EXPECT_EQ(notices[i].name, expected[i].name) << i;
      EXPECT_FLOAT_EQ(notices[i].y, expected[i].y) << i;
      EXPECT_FLOAT_EQ(notices[i].width, expected[i].width) << i;
    }
    // After the turn the old width is the new height, so the same 216 and 64 are taken from width,
    // and the area is as wide as the view was high.
    const KeyboardRect area = keyboard.QueryArea();
    EXPECT_FLOAT_EQ(area.y, width - 216 - 64);
    EXPECT_FLOAT_EQ(area.width, height);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone()) << "the field's end of editing in a rotation ends nothing";

    // The field's editing ends (as when another view takes the focus): the input is done.
    notices.clear();
    // The same notice also came during the rotation and was ignored there. Posted outside one, it
    // ends the input as done, not cancelled, and the text stays.
    NotificationCenter::Default().Post("UITextFieldTextDidEndEditingNotification", nullptr);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardWasCanceled());
    EXPECT_FALSE(keyboard.IsFirstResponder());
    EXPECT_EQ(KeyboardGetText(), "Hey");

    // A multi-line editor is no text field: its resignation posts no end of editing.
    KeyboardSetParams(0, false, true, false, false, "", "");
    KeyboardShow();
    notices.clear();
    KeyboardHide();
    // Checked before the first notice is read. That first notice must already be the hiding one,
    // which shows that no end of editing was posted ahead of it.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].name, "UIKeyboardWillHideNotification");
    NotificationCenter::Default().RemoveObserver(&observer);
    EndApp(app, data);
  });
}
