#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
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

TEST_F(SdlWindowTest, KeysArriveByTheEngineKeyNamesRepeatsMarkedAndUnnamedKeysLeftOut) {
  struct Case {
    SDL_Keycode key;
    const char* name;
  } cases[] = {{SDLK_RIGHT, "right"},   {SDLK_a, "a"},     {SDLK_LCTRL, "left ctrl"}, {SDLK_KP_ENTER, "enter"},
               {SDLK_RETURN, "return"}, {SDLK_F13, "f13"}, {SDLK_SPACE, "space"},     {SDLK_1, "1"}};
  for (const Case& c : cases) Push(Key(c.key, true));
  Push(Key(SDLK_a, true, true));   // a repeat
  Push(Key(SDLK_VOLUMEUP, true));  // no engine name
  SDL_Event held = Key(SDLK_c, true);
  held.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
  Push(held);
  Push(Key(SDLK_RIGHT, false));
  Drain();
  const std::vector<WindowInput> input = m_Window.TakeInput();
  ASSERT_EQ(input.size(), std::size(cases) + 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(input[i].kind, WindowInput::kKey);
    EXPECT_EQ(input[i].keyName, cases[i].name);
    EXPECT_TRUE(input[i].down);
    EXPECT_FALSE(input[i].repeat);
    EXPECT_EQ(input[i].modifiers, 0);
  }
  EXPECT_EQ(input[std::size(cases)].keyName, "a");
  EXPECT_TRUE(input[std::size(cases)].repeat) << "a held key's repeat is kept, marked";
  EXPECT_EQ(input[std::size(cases) + 1].keyName, "c");
  EXPECT_EQ(input[std::size(cases) + 1].modifiers, 3) << "control and shift held";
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

TEST_F(SdlWindowTest, ALateCallerStillTakesEverythingQueued) {
  Drain();
  // A frame that ran past its deadline asks with no time left: what the window system queued
  // meanwhile is read all the same, and nothing is left for later.
  for (int i = 0; i < 40; ++i) {
    SDL_Event button{};
    button.type = i % 2 ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 10 + i;
    button.button.y = 20;
    Push(button);
  }
  EXPECT_EQ(m_Window.WaitEvent(0), WindowEvent::kNone);
  EXPECT_EQ(m_Window.TakeInput().size(), 40u);
  Push(Key(SDLK_b, true));
  EXPECT_EQ(m_Window.WaitEvent(-1.0), WindowEvent::kNone) << "a deadline long past";
  ASSERT_EQ(m_Window.TakeInput().size(), 1u);
}

TEST_F(SdlWindowTest, PushedEventsTakeTheWindowSystemsRoad) {
  Drain();
  ASSERT_TRUE(m_Window.PushPointerMove(40, 60));
  ASSERT_TRUE(m_Window.PushButton(0, true, 40, 60));
  ASSERT_TRUE(m_Window.PushButton(2, false, 41, 61));
  ASSERT_TRUE(m_Window.PushWheel(0, 1));
  ASSERT_TRUE(m_Window.PushKey("left ctrl", true, 2));
  ASSERT_TRUE(m_Window.PushKey("backspace", true, 2));
  EXPECT_FALSE(m_Window.PushKey("no such key", true, 0));
  // Longer than one text event holds, with a character across the piece's end.
  const std::string text = "abcdefghijklmnopqrstuvwxyz01234\xC3\xA9!";
  ASSERT_TRUE(m_Window.PushText(text));
  Drain();
  const std::vector<WindowInput> input = m_Window.TakeInput();
  ASSERT_GE(input.size(), 8u);
  EXPECT_EQ(input[0].kind, WindowInput::kPointerMove);
  EXPECT_EQ(input[0].y, 140.0f) << "200 - 60";
  EXPECT_EQ(input[1].kind, WindowInput::kPointerButton);
  EXPECT_TRUE(input[1].down);
  EXPECT_EQ(input[1].button, 0);
  EXPECT_EQ(input[2].button, 2);
  EXPECT_FALSE(input[2].down);
  EXPECT_EQ(input[3].kind, WindowInput::kScroll);
  EXPECT_EQ(input[3].y, 1.0f);
  EXPECT_EQ(input[4].keyName, "left ctrl");
  EXPECT_EQ(input[5].keyName, "backspace");
  EXPECT_EQ(input[5].modifiers, 2);
  std::string typed;
  for (size_t i = 6; i < input.size(); ++i) {
    EXPECT_EQ(input[i].kind, WindowInput::kText);
    typed += input[i].text;
  }
  EXPECT_EQ(typed, text) << "split on a character's start";
  EXPECT_TRUE(SdlWindow::HasKeyNamed("page up"));
  EXPECT_TRUE(SdlWindow::HasKeyNamed("f13"));
  EXPECT_FALSE(SdlWindow::HasKeyNamed("A")) << "the engine names letters in lower case";
}

// The window system's queue holds kQueueCapacity events: the room it reports is what pushes
// fill, a push beyond it fails, and a drain gives the room back. Counting pushes pushes nothing.
TEST_F(SdlWindowTest, TheQueuesRoomIsWhatPushesFillAndCountedPushesPushNothing) {
  Drain();
  m_Window.TakeInput();
  ASSERT_EQ(m_Window.QueueRoom(), SdlWindow::kQueueCapacity);
  m_Window.CountPushes(true);
  EXPECT_TRUE(m_Window.PushButton(0, true, 1, 1));
  EXPECT_TRUE(m_Window.PushText(std::string(100, 'x')));
  EXPECT_EQ(m_Window.PushesCounted(), 5u) << "a button and four text pieces";
  m_Window.CountPushes(false);
  EXPECT_EQ(m_Window.QueueRoom(), SdlWindow::kQueueCapacity) << "counted, not pushed";
  for (size_t i = 0; i < 1000; ++i) ASSERT_TRUE(m_Window.PushPointerMove(float(i % 300), 5));
  EXPECT_EQ(m_Window.QueueRoom(), SdlWindow::kQueueCapacity - 1000);
  size_t pushed = 1000;
  while (m_Window.PushPointerMove(7, 7)) ++pushed;
  EXPECT_EQ(pushed, SdlWindow::kQueueCapacity) << "SDL's own bound";
  EXPECT_EQ(m_Window.QueueRoom(), 0u);
  EXPECT_EQ(m_Window.WaitEvent(0), WindowEvent::kNone);
  EXPECT_EQ(m_Window.TakeInput().size(), SdlWindow::kQueueCapacity) << "every queued event read";
  EXPECT_EQ(m_Window.QueueRoom(), SdlWindow::kQueueCapacity);
}

TEST_F(SdlWindowTest, FocusMovesApartFromHidingAndShowing) {
  Drain();
  const WindowEvent changes[] = {WindowEvent::kFocusLost, WindowEvent::kHidden, WindowEvent::kShown,
                                 WindowEvent::kFocusGained};
  for (WindowEvent change : changes) ASSERT_TRUE(m_Window.PushWindowChange(change));
  for (WindowEvent change : changes) EXPECT_EQ(m_Window.WaitEvent(0.5), change);
}

TEST_F(SdlWindowTest, TheClipboardIsTheWindowSystems) {
  ASSERT_TRUE(SetSdlClipboardText("copied \xE2\x9C\x93"));
  EXPECT_EQ(SdlClipboardText(), "copied \xE2\x9C\x93");
  char* held = SDL_GetClipboardText();
  EXPECT_STREQ(held, "copied \xE2\x9C\x93");
  SDL_free(held);
}

// A frame's alpha is the rasteriser's leftover (blended widgets leave it under 1, under the
// guide's dimming mask about 0.81), never the window's: each frame replaces the picture shown
// whole, so nothing of an earlier frame stays beneath it.
TEST_F(SdlWindowTest, AFrameReplacesTheShownPictureWhateverItsAlpha) {
  const int width = 320, height = 200;
  auto frame = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> rows(size_t(width) * height * 4);
    for (size_t i = 0; i < rows.size(); i += 4) rows[i] = r, rows[i + 1] = g, rows[i + 2] = b, rows[i + 3] = a;
    return rows;
  };
  std::string error;
  ASSERT_TRUE(m_Window.ShowFrame(frame(250, 240, 10, 255).data(), width, height, error)) << error;
  for (uint8_t alpha : {uint8_t(207), uint8_t(128), uint8_t(0)}) {
    ASSERT_TRUE(m_Window.ShowFrame(frame(20, 40, 200, alpha).data(), width, height, error)) << error;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{160, 100}, std::pair{319, 199}}) {
      uint8_t shown[3] = {};
      ASSERT_TRUE(m_Window.ReadShownPixel(x, y, shown));
      EXPECT_EQ((std::vector<int>{shown[0], shown[1], shown[2]}), (std::vector<int>{20, 40, 200}))
          << "alpha " << int(alpha) << " at " << x << "," << y;
    }
  }
}

// A frame that changed in a part alone is copied there alone: the window then shows what the
// whole frame shows, the rest kept from the frame before; a part of a frame of another size
// shows the whole frame.
TEST_F(SdlWindowTest, AFramesChangedPartIsShownOverTheKeptPicture) {
  const int width = 320, height = 200;
  std::vector<uint8_t> rows(size_t(width) * height * 4);
  auto paint = [&](int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y1; ++y)  // bottom up, as GL reads them
      for (int x = x0; x < x1; ++x) {
        uint8_t* p = &rows[(size_t(y) * width + size_t(x)) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
      }
  };
  auto shown = [&](int x, int yFromBottom) {
    uint8_t rgb[3] = {};
    EXPECT_TRUE(m_Window.ReadShownPixel(x, height - 1 - yFromBottom, rgb));
    return std::vector<int>{rgb[0], rgb[1], rgb[2]};
  };
  std::string error;
  paint(0, 0, width, height, 10, 20, 30);
  ASSERT_TRUE(m_Window.ShowFrame(rows.data(), width, height, error)) << error;
  // The frame changes inside the part; outside it the rows passed are garbage the window must
  // not take (the part says they did not change).
  paint(40, 50, 60, 80, 200, 100, 0);
  paint(0, 0, 10, 10, 255, 255, 255);
  const int32_t part[4] = {30, 40, 40, 50};
  ASSERT_TRUE(m_Window.ShowFrame(rows.data(), width, height, error, part)) << error;
  EXPECT_EQ(shown(45, 60), (std::vector<int>{200, 100, 0})) << "inside the part";
  EXPECT_EQ(shown(32, 42), (std::vector<int>{10, 20, 30})) << "inside the part, unchanged";
  EXPECT_EQ(shown(5, 5), (std::vector<int>{10, 20, 30})) << "outside the part: the kept picture";
  // Another size: the whole frame.
  std::vector<uint8_t> small(size_t(160) * 100 * 4, 90);
  ASSERT_TRUE(m_Window.ShowFrame(small.data(), 160, 100, error, part)) << error;
  EXPECT_EQ(shown(5, 5), (std::vector<int>{90, 90, 90}));
}
