#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/HostInput.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

TEST(InputScriptFile, ParsesEveryKindAndRefusesMalformedLines) {
  const std::string text =
      "# a comment, then a blank line\n"
      "\n"
      "0 key right down\n"
      "0 key left ctrl up\n"
      "2 pointer 10.5 20\n"
      "2 button 1 down\n"
      "3 scroll 0 -1\n"
      "3 text hi there\n"
      "4 joystick 2 5 -0.5\r\n";
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, events, error)) << error;
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].input.keyName, "right");
  EXPECT_TRUE(events[0].input.down);
  EXPECT_EQ(events[1].input.keyName, "left ctrl");
  EXPECT_FALSE(events[1].input.down);
  EXPECT_EQ(events[2].input.kind, WindowInput::kPointerMove);
  EXPECT_EQ(events[2].input.x, 10.5f);
  EXPECT_EQ(events[3].input.button, 1);
  EXPECT_EQ(events[4].input.y, -1.0f);
  EXPECT_EQ(events[5].input.text, "hi there");
  EXPECT_TRUE(events[6].joystick);
  EXPECT_EQ(events[6].joystickAxis, 5);
  EXPECT_EQ(events[6].joystickValue, -0.5f);

  struct Bad {
    const char* line;
    const char* error;
  } bad[] = {{"x key a down", "line 1: a frame number of 0 or more comes first"},
             {"-1 key a down", "line 1: a frame number of 0 or more comes first"},
             {"0 key Right down", "line 1: unknown key name 'Right'"},
             {"0 key a sideways", "line 1: key needs a name and down or up"},
             {"0 pointer 1", "line 1: pointer needs two numbers"},
             {"0 button 3 down", "line 1: button needs 0, 1 or 2 and down or up"},
             {"0 joystick 12 0 1", "line 1: joystick needs a joystick 1-11, an axis 0-27 and a value"},
             {"0 jump", "line 1: unknown event kind 'jump'"},
             {"5 key a down\n4 key a up", "line 2: frames must not go back"}};
  for (const Bad& b : bad) {
    std::vector<ScriptedInput> none;
    EXPECT_FALSE(ParseInputScript(b.line, none, error)) << b.line;
    EXPECT_EQ(error, b.error) << b.line;
  }
}

namespace {
class HostInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    InputManager::InitializeClass();
    m_Input = CreateManagerForTests<InputManager>(kInputManagerSlot);
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    GetInputEventQueue()->Clear();
    DestroyObject(m_Input);
    InputManager::CleanupClass();
    CleanupPlayerClassesForTests();
  }
  InputManager* m_Input = nullptr;
};
}  // namespace

TEST_F(HostInputTest, AScriptedRunMovesTheAxesFrameByFrame) {
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("0 key right down\n10 key right up\n12 joystick 1 1 1\n", events, error)) << error;
  InputScript script(std::move(events));
  HostInput input;
  float previous = 0.0f;
  for (int64_t frame = 0; frame < 10; ++frame) {
    script.ApplyDue(frame, input);
    m_Input->ProcessInput(0.02f);
    EXPECT_GT(m_Input->GetAxis("Horizontal"), previous) << frame;
    previous = m_Input->GetAxis("Horizontal");
    m_Input->NextFrame();
  }
  EXPECT_FLOAT_EQ(previous, 0.6f) << "ten frames of 3 per second";
  for (int64_t frame = 10; frame < 13; ++frame) {
    script.ApplyDue(frame, input);
    m_Input->ProcessInput(0.02f);
    m_Input->NextFrame();
  }
  EXPECT_LT(m_Input->GetAxis("Horizontal"), previous) << "gravity after the release";
  EXPECT_EQ(m_Input->GetAxis("Vertical"), -1.0f) << "the inverted joystick axis";
  EXPECT_EQ(script.GetAppliedCount(), 3u);
}

TEST_F(HostInputTest, PointerAndButtonsBecomeMouseStateAndQueuedEvents) {
  HostInput input;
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
  EXPECT_EQ(m_Input->GetMouseDelta().x, 110.0f) << "movement adds up within the frame";
  EXPECT_TRUE(m_Input->GetKey(InputManager::KeyNameToCode("mouse 0")));
  EXPECT_TRUE(m_Input->GetButtonDown("Fire1"));
  EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
  InputEventQueue& queue = *GetInputEventQueue();
  ASSERT_EQ(queue.GetCount(), 4);
  EXPECT_EQ(queue.GetAt(0).type, InputEvent::kMouseMove);
  EXPECT_EQ(queue.GetAt(0).mousePosition[1], 550.0f) << "events measure y from the top";
  EXPECT_EQ(queue.GetAt(1).type, InputEvent::kMouseDown);
  EXPECT_EQ(queue.GetAt(2).type, InputEvent::kMouseDrag) << "a move with a button held";
  EXPECT_EQ(queue.GetAt(3).type, InputEvent::kKeyDown);
  EXPECT_EQ(queue.GetAt(3).keyCode, 32);
}
