#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/SDL/SdlWindow.h"

namespace {
/// A window on SDL's dummy video driver, so the tests need no display.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(m_Window.Open("test", 320, 200, error)) << error;
  }
  /// Reads every pending event (window events of the new window included).
  void Drain() {
    while (m_Window.WaitEvent(0.05) != WindowEvent::kNone) {
    }
  }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event Key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
  }
  SdlWindow m_Window;
};
}  // namespace

TEST_F(SdlWindowTest, KeysArriveByTheEngineKeyNamesWithoutRepeatsOrUnnamedKeys) {
  struct Case {
    SDL_Keycode key;
    const char* name;
  } cases[] = {{SDLK_RIGHT, "right"},   {SDLK_a, "a"},     {SDLK_LCTRL, "left ctrl"}, {SDLK_KP_ENTER, "enter"},
               {SDLK_RETURN, "return"}, {SDLK_F13, "f13"}, {SDLK_SPACE, "space"},     {SDLK_1, "1"}};
  for (const Case& c : cases) Push(Key(c.key, true));
  Push(Key(SDLK_a, true, true));   // a repeat
  Push(Key(SDLK_VOLUMEUP, true));  // no engine name
  Push(Key(SDLK_RIGHT, false));
  Drain();
  const std::vector<WindowInput> input = m_Window.TakeInput();
  ASSERT_EQ(input.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(input[i].kind, WindowInput::kKey);
    EXPECT_EQ(input[i].keyName, cases[i].name);
    EXPECT_TRUE(input[i].down);
  }
  EXPECT_EQ(input.back().keyName, "right");
  EXPECT_FALSE(input.back().down);
  EXPECT_TRUE(m_Window.TakeInput().empty()) << "taken once";
}

TEST_F(SdlWindowTest, PointerButtonsWheelAndTextMeasureYFromTheBottom) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 30;
  motion.motion.y = 50;
  Push(motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.x = 30;
  button.button.y = 50;
  Push(button);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -2;
  Push(wheel);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "hi", sizeof text.text.text);
  Push(text);
  Drain();
  const std::vector<WindowInput> input = m_Window.TakeInput();
  ASSERT_EQ(input.size(), 4u);
  EXPECT_EQ(input[0].kind, WindowInput::kPointerMove);
  EXPECT_EQ(input[0].x, 30.0f);
  EXPECT_EQ(input[0].y, 150.0f) << "200 - 50";
  EXPECT_EQ(input[1].kind, WindowInput::kPointerButton);
  EXPECT_EQ(input[1].button, 1);
  EXPECT_TRUE(input[1].down);
  EXPECT_EQ(input[2].kind, WindowInput::kScroll);
  EXPECT_EQ(input[2].y, -2.0f);
  EXPECT_EQ(input[3].text, "hi");
}

TEST_F(SdlWindowTest, AResizeComesBackAsAResizedEventWithTheNewSize) {
  Drain();
  m_Window.Resize(400, 300);
  EXPECT_EQ(m_Window.WaitEvent(0.5), WindowEvent::kResized);
  int width = 0, height = 0;
  m_Window.GetSize(width, height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  m_Window.Resize(0, 300);  // refused: the size stays
  m_Window.GetSize(width, height);
  EXPECT_EQ(width, 400);
}
