#include "Platform/SDL/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

bool SdlWindow::Open(const char* title, int width, int height, std::string& error) {
  // The window's surface stays in memory: an accelerated one would make SDL's own GL context
  // current on this thread, under the engine's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Fingers and the mouse stay apart: the host makes a finger of the mouse itself when there is
  // no touch device, so nothing arrives twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // A window that loses the focus stays as it is (a full-screen one would minimise itself).
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that gives a window the focus also presses, as on a desktop: with two windows side
  // by side, the first click on the other one is not lost.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = SDL_GetError();
    return false;
  }
  m_Initialized = true;
  m_Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!m_Window) {
    error = SDL_GetError();
    Close();
    return false;
  }
  return true;
}

bool SdlWindow::OpenOffscreen(int width, int height, std::string& error) {
  // Over whatever the environment names: this window must never show on a display.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  const bool opened = Open("Velto", width, height, error);
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return opened;
}

bool SdlWindow::HasTouchDevice() const { return m_Initialized && SDL_GetNumTouchDevices() > 0; }

void SdlWindow::Close() {
  if (m_Window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
  m_Window = nullptr;
  if (m_Initialized) SDL_Quit();
  m_Initialized = false;
}

void SdlWindow::GetSize(int& width, int& height) const {
  width = height = 0;
  if (m_Window) SDL_GetWindowSize(static_cast<SDL_Window*>(m_Window), &width, &height);
}

void SdlWindow::Resize(int width, int height) {
  if (m_Window && width > 0 && height > 0) SDL_SetWindowSize(static_cast<SDL_Window*>(m_Window), width, height);
}

WindowEvent SdlWindow::WaitEvent(double timeoutSeconds) {
  const Uint64 deadline = SDL_GetTicks64() + Uint64(std::max(0.0, std::ceil(timeoutSeconds * 1000.0)));
  for (;;) {
    SDL_Event event;
    // What is queued is read first: a caller past its deadline (a slow frame) still takes it.
    if (!SDL_PollEvent(&event)) {
      const Uint64 now = SDL_GetTicks64();
      if (now >= deadline) return WindowEvent::kNone;
      if (!SDL_WaitEventTimeout(&event, int(deadline - now))) return WindowEvent::kNone;
    }
    if (event.type == SDL_QUIT) return WindowEvent::kQuit;
    if (event.type != SDL_WINDOWEVENT) {
      KeepInput(&event);
      continue;
    }
    switch (event.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowEvent::kFocusGained;
      case SDL_WINDOWEVENT_FOCUS_LOST: return WindowEvent::kFocusLost;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: return WindowEvent::kHidden;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN: return WindowEvent::kShown;
      case SDL_WINDOWEVENT_SIZE_CHANGED: return WindowEvent::kResized;
      case SDL_WINDOWEVENT_EXPOSED: {
        // The window system lost the window's contents: the last frame again (a game that
        // draws nothing new shows no other).
        std::string error;
        ShowRows(error);
        break;
      }
      default: break;
    }
  }
}

namespace {

// The engine's names of the SDL keys that are not printable ASCII characters.
const struct {
  SDL_Keycode key;
  const char* name;
} kNamedKeys[] = {
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},
    {SDLK_CLEAR, "clear"},
    {SDLK_RETURN, "return"},
    {SDLK_PAUSE, "pause"},
    {SDLK_ESCAPE, "escape"},
    {SDLK_SPACE, "space"},
    {SDLK_DELETE, "delete"},
    {SDLK_KP_0, "[0]"},
    {SDLK_KP_1, "[1]"},
    {SDLK_KP_2, "[2]"},
    {SDLK_KP_3, "[3]"},
    {SDLK_KP_4, "[4]"},
    {SDLK_KP_5, "[5]"},
    {SDLK_KP_6, "[6]"},
    {SDLK_KP_7, "[7]"},
    {SDLK_KP_8, "[8]"},
    {SDLK_KP_9, "[9]"},
    {SDLK_KP_PERIOD, "[.]"},
    {SDLK_KP_DIVIDE, "[/]"},
    {SDLK_KP_MULTIPLY, "[*]"},
    {SDLK_KP_MINUS, "[-]"},
    {SDLK_KP_PLUS, "[+]"},
    {SDLK_KP_ENTER, "enter"},
    {SDLK_KP_EQUALS, "equals"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_RIGHT, "right"},
    {SDLK_LEFT, "left"},
    {SDLK_INSERT, "insert"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "page up"},
    {SDLK_PAGEDOWN, "page down"},
    {SDLK_NUMLOCKCLEAR, "numlock"},
    {SDLK_CAPSLOCK, "caps lock"},
    {SDLK_SCROLLLOCK, "scroll lock"},
    {SDLK_RSHIFT, "right shift"},
    {SDLK_LSHIFT, "left shift"},
    {SDLK_RCTRL, "right ctrl"},
    {SDLK_LCTRL, "left ctrl"},
    {SDLK_RALT, "right alt"},
    {SDLK_LALT, "left alt"},
    {SDLK_RGUI, "right cmd"},
    {SDLK_LGUI, "left cmd"},
    {SDLK_MODE, "alt gr"},
    {SDLK_HELP, "help"},
    {SDLK_PRINTSCREEN, "print screen"},
    {SDLK_SYSREQ, "sys req"},
    {SDLK_MENU, "menu"},
    {SDLK_POWER, "power"},
    {SDLK_UNDO, "undo"},
};

/// The engine's name of an SDL key: printable ASCII keys by their character, the rest by table;
/// empty for keys the engine does not name.
std::string EngineKeyName(SDL_Keycode key) {
  if (key >= 33 && key <= 126 && !(key >= 'A' && key <= 'Z')) return std::string(1, char(key));
  for (const auto& named : kNamedKeys)
    if (named.key == key) return named.name;
  if (key >= SDLK_F1 && key <= SDLK_F12) return "f" + std::to_string(key - SDLK_F1 + 1);
  if (key >= SDLK_F13 && key <= SDLK_F15) return "f" + std::to_string(key - SDLK_F13 + 13);
  return {};
}

/// The SDL key of an engine key name; SDLK_UNKNOWN for names without one.
SDL_Keycode KeyOfEngineName(const std::string& name) {
  if (name.size() == 1 && name[0] >= 33 && name[0] <= 126 && !(name[0] >= 'A' && name[0] <= 'Z'))
    return SDL_Keycode(name[0]);
  for (const auto& named : kNamedKeys)
    if (name == named.name) return named.key;
  for (int f = 1; f <= 15; ++f)
    if (name == "f" + std::to_string(f)) return f <= 12 ? SDLK_F1 + (f - 1) : SDLK_F13 + (f - 13);
  return SDLK_UNKNOWN;
}

/// The engine's modifier bits (the player's input events carry them) beside SDL's: either key of
/// a pair sets the engine's bit, and the engine's bit is pushed as the left key.
struct ModifierBit {
  int32_t engine;
  Uint16 either;
  Uint16 left;
};
constexpr ModifierBit kModifierBits[] = {{1, KMOD_SHIFT, KMOD_LSHIFT},  // shift
                                         {2, KMOD_CTRL, KMOD_LCTRL},    // control
                                         {4, KMOD_ALT, KMOD_LALT},      // alt
                                         {8, KMOD_GUI, KMOD_LGUI}};     // command

/// The engine's modifier bits of SDL's modifier state.
int32_t EngineModifiers(Uint16 mod) {
  int32_t bits = 0;
  for (const ModifierBit& bit : kModifierBits)
    if (mod & bit.either) bits |= bit.engine;
  return bits;
}

/// SDL's modifier state of the engine's bits (the left keys).
Uint16 SdlModifiers(int32_t modifiers) {
  Uint16 mod = 0;
  for (const ModifierBit& bit : kModifierBits)
    if (modifiers & bit.engine) mod = Uint16(mod | bit.left);
  return mod;
}

Uint8 SdlButton(int button) {
  switch (button) {
    case 1: return SDL_BUTTON_RIGHT;
    case 2: return SDL_BUTTON_MIDDLE;
    default: return SDL_BUTTON_LEFT;
  }
}

int EngineButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return 0;
  }
}

}  // namespace

void SdlWindow::KeepInput(const void* sdlEvent) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
  int height = 0;
  if (m_Window) SDL_GetWindowSize(static_cast<SDL_Window*>(m_Window), nullptr, &height);
  WindowInput input;
  input.time = double(event.common.timestamp) / 1000.0;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      input.kind = WindowInput::kKey;
      input.keyName = EngineKeyName(event.key.keysym.sym);
      input.down = event.type == SDL_KEYDOWN;
      input.repeat = event.key.repeat != 0;
      input.modifiers = EngineModifiers(event.key.keysym.mod);
      if (input.keyName.empty()) return;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int width = 0;
      if (m_Window) SDL_GetWindowSize(static_cast<SDL_Window*>(m_Window), &width, nullptr);
      input.kind = WindowInput::kTouch;
      input.finger = int64_t(event.tfinger.fingerId);
      input.phase = event.type == SDL_FINGERDOWN ? 0 : event.type == SDL_FINGERMOTION ? 1 : 3;
      input.x = event.tfinger.x * float(width);
      input.y = event.tfinger.y * float(height);
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      input.kind = WindowInput::kPointerMove;
      input.x = float(event.motion.x);
      input.y = float(height - event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) return;
      input.kind = WindowInput::kPointerButton;
      input.down = event.type == SDL_MOUSEBUTTONDOWN;
      input.button = EngineButton(event.button.button);
      input.x = float(event.button.x);
      input.y = float(height - event.button.y);
      break;
    case SDL_MOUSEWHEEL:
      input.kind = WindowInput::kScroll;
      input.x = float(event.wheel.x);
      input.y = float(event.wheel.y);
      break;
    case SDL_TEXTINPUT:
      input.kind = WindowInput::kText;
      input.text = event.text.text;
      break;
    default: return;
  }
  m_Input.push_back(std::move(input));
}

std::vector<WindowInput> SdlWindow::TakeInput() {
  std::vector<WindowInput> taken;
  taken.swap(m_Input);
  return taken;
}

bool SdlWindow::ShowFrame(const uint8_t* rgbaBottomUp, int width, int height, std::string& error, const int32_t* part) {
  auto* window = static_cast<SDL_Window*>(m_Window);
  if (!window || !rgbaBottomUp || width <= 0 || height <= 0) {
    error = "no window or no frame";
    return false;
  }
  const size_t stride = size_t(width) * 4;
  // The part (turned top-down), when it lies in a frame of the kept one's size.
  int32_t rows[4] = {0, 0, width, height};
  const bool inPart = part && width == m_RowsWidth && height == m_RowsHeight && part[0] >= 0 && part[1] >= 0 &&
                      part[2] > 0 && part[3] > 0 && part[0] + part[2] <= width && part[1] + part[3] <= height;
  if (inPart) rows[0] = part[0], rows[1] = height - part[1] - part[3], rows[2] = part[2], rows[3] = part[3];
  m_Rows.resize(stride * size_t(height));
  const size_t from = size_t(rows[0]) * 4, bytes = size_t(rows[2]) * 4;
  for (int y = rows[1]; y < rows[1] + rows[3]; ++y)
    std::copy_n(rgbaBottomUp + stride * size_t(height - 1 - y) + from, bytes,
                m_Rows.data() + stride * size_t(y) + from);
  m_RowsWidth = width;
  m_RowsHeight = height;
  return ShowRows(error, inPart ? rows : nullptr);
}

bool SdlWindow::ShowRows(std::string& error, const int32_t* part) {
  auto* window = static_cast<SDL_Window*>(m_Window);
  if (!window || m_RowsWidth <= 0 || m_RowsHeight <= 0) return false;
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) {
    error = SDL_GetError();
    return false;
  }
  const int stride = m_RowsWidth * 4;
  SDL_Surface* frame =
      SDL_CreateRGBSurfaceWithFormatFrom(m_Rows.data(), m_RowsWidth, m_RowsHeight, 32, stride, SDL_PIXELFORMAT_RGBA32);
  if (!frame) {
    error = SDL_GetError();
    return false;
  }
  // The frame's alpha is the rasteriser's leftover, not a coverage of the window: it replaces
  // what is shown (a blend would keep faint earlier frames wherever the alpha is under 1).
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  bool shown = false;
  if (part && target->w == m_RowsWidth && target->h == m_RowsHeight) {
    // Unscaled: the part alone is copied and updated; the window's surface keeps the rest.
    SDL_Rect rect{part[0], part[1], part[2], part[3]};
    SDL_Rect to = rect;
    shown = SDL_BlitSurface(frame, &rect, target, &to) == 0 && SDL_UpdateWindowSurfaceRects(window, &rect, 1) == 0;
  } else {
    shown = SDL_BlitScaled(frame, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
  }
  if (!shown) error = SDL_GetError();
  SDL_FreeSurface(frame);
  return shown;
}

bool SdlWindow::ReadShownPixel(int x, int y, uint8_t rgb[3]) const {
  SDL_Surface* target = m_Window ? SDL_GetWindowSurface(static_cast<SDL_Window*>(m_Window)) : nullptr;
  if (!target || x < 0 || y < 0 || x >= target->w || y >= target->h) return false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const uint8_t* row = static_cast<const uint8_t*>(target->pixels) + size_t(y) * size_t(target->pitch);
  const int bytes = target->format->BytesPerPixel;
  uint32_t pixel = 0;
  std::memcpy(&pixel, row + size_t(x) * size_t(bytes), size_t(std::min(bytes, 4)));
  SDL_GetRGB(pixel, target->format, &rgb[0], &rgb[1], &rgb[2]);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  return true;
}

uint32_t SdlWindow::WindowId() const { return m_Window ? SDL_GetWindowID(static_cast<SDL_Window*>(m_Window)) : 0; }

bool SdlWindow::Push(void* sdlEvent) {
  if (!m_Window) return false;
  if (m_Counting) {
    ++m_Counted;
    return true;
  }
  auto& event = *static_cast<SDL_Event*>(sdlEvent);
  event.common.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&event) == 1;
}

size_t SdlWindow::QueueRoom() const {
  if (!m_Window) return 0;
  // Without a buffer the peek counts the queued events of the range.
  const int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (queued < 0) return 0;
  return size_t(queued) < kQueueCapacity ? kQueueCapacity - size_t(queued) : 0;
}

bool SdlWindow::PushPointerMove(float x, float y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = WindowId();
  event.motion.x = int(std::lround(x));
  event.motion.y = int(std::lround(y));
  return Push(&event);
}

bool SdlWindow::PushButton(int button, bool down, float x, float y) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = WindowId();
  event.button.button = SdlButton(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = int(std::lround(x));
  event.button.y = int(std::lround(y));
  return Push(&event);
}

bool SdlWindow::PushWheel(float x, float y) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = WindowId();
  event.wheel.x = int(std::lround(x));
  event.wheel.y = int(std::lround(y));
  event.wheel.preciseX = x;
  event.wheel.preciseY = y;
  return Push(&event);
}

bool SdlWindow::HasKeyNamed(const std::string& engineKeyName) { return KeyOfEngineName(engineKeyName) != SDLK_UNKNOWN; }

bool SdlWindow::PushKey(const std::string& engineKeyName, bool down, int32_t modifiers) {
  const SDL_Keycode key = KeyOfEngineName(engineKeyName);
  if (key == SDLK_UNKNOWN) return false;
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = WindowId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = SdlModifiers(modifiers);
  return Push(&event);
}

bool SdlWindow::PushText(const std::string& utf8) {
  size_t at = 0;
  while (at < utf8.size()) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = WindowId();
    // A piece ends on a character's first byte, within the event's room (its last byte is the end mark).
    size_t end = std::min(utf8.size(), at + sizeof event.text.text - 1);
    while (end < utf8.size() && end > at && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    std::copy(utf8.begin() + std::ptrdiff_t(at), utf8.begin() + std::ptrdiff_t(end), event.text.text);
    if (!Push(&event)) return false;
    at = end;
  }
  return true;
}

bool SdlWindow::PushWindowChange(WindowEvent change) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = WindowId();
  switch (change) {
    case WindowEvent::kFocusGained: event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case WindowEvent::kFocusLost: event.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case WindowEvent::kHidden: event.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case WindowEvent::kShown: event.window.event = SDL_WINDOWEVENT_RESTORED; break;
    default: return false;
  }
  return Push(&event);
}

std::string SdlClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  std::string copy = text ? text : "";
  SDL_free(text);
  return copy;
}

bool SetSdlClipboardText(const std::string& utf8) {
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(utf8.c_str()) == 0;
}
