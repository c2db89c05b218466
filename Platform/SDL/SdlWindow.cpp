#include "Platform/SDL/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

bool SdlWindow::Open(const char* title, int width, int height, std::string& error) {
  // The window's surface stays in memory: an accelerated one would make SDL's own GL context
  // current on this thread, under the engine's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Fingers and the mouse stay apart: the host makes a finger of the mouse itself when there is
  // no touch device, so nothing arrives twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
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
    const Uint64 now = SDL_GetTicks64();
    if (now >= deadline) return WindowEvent::kNone;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, int(deadline - now))) return WindowEvent::kNone;
    if (event.type == SDL_QUIT) return WindowEvent::kQuit;
    if (event.type != SDL_WINDOWEVENT) {
      KeepInput(&event);
      continue;
    }
    switch (event.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_RESTORED: return WindowEvent::kFocusGained;
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_MINIMIZED: return WindowEvent::kFocusLost;
      case SDL_WINDOWEVENT_SIZE_CHANGED: return WindowEvent::kResized;
      default: break;
    }
  }
}

namespace {

/// The engine's name of an SDL key: printable ASCII keys by their character, the rest by table;
/// empty for keys the engine does not name.
std::string EngineKeyName(SDL_Keycode key) {
  if (key >= 33 && key <= 126 && !(key >= 'A' && key <= 'Z')) return std::string(1, char(key));
  switch (key) {
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_TAB: return "tab";
    case SDLK_CLEAR: return "clear";
    case SDLK_RETURN: return "return";
    case SDLK_PAUSE: return "pause";
    case SDLK_ESCAPE: return "escape";
    case SDLK_SPACE: return "space";
    case SDLK_DELETE: return "delete";
    case SDLK_KP_0: return "[0]";
    case SDLK_KP_1: return "[1]";
    case SDLK_KP_2: return "[2]";
    case SDLK_KP_3: return "[3]";
    case SDLK_KP_4: return "[4]";
    case SDLK_KP_5: return "[5]";
    case SDLK_KP_6: return "[6]";
    case SDLK_KP_7: return "[7]";
    case SDLK_KP_8: return "[8]";
    case SDLK_KP_9: return "[9]";
    case SDLK_KP_PERIOD: return "[.]";
    case SDLK_KP_DIVIDE: return "[/]";
    case SDLK_KP_MULTIPLY: return "[*]";
    case SDLK_KP_MINUS: return "[-]";
    case SDLK_KP_PLUS: return "[+]";
    case SDLK_KP_ENTER: return "enter";
    case SDLK_KP_EQUALS: return "equals";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_RIGHT: return "right";
    case SDLK_LEFT: return "left";
    case SDLK_INSERT: return "insert";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "page up";
    case SDLK_PAGEDOWN: return "page down";
    case SDLK_NUMLOCKCLEAR: return "numlock";
    case SDLK_CAPSLOCK: return "caps lock";
    case SDLK_SCROLLLOCK: return "scroll lock";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RALT: return "right alt";
    case SDLK_LALT: return "left alt";
    case SDLK_RGUI: return "right cmd";
    case SDLK_LGUI: return "left cmd";
    case SDLK_MODE: return "alt gr";
    case SDLK_HELP: return "help";
    case SDLK_PRINTSCREEN: return "print screen";
    case SDLK_SYSREQ: return "sys req";
    case SDLK_MENU: return "menu";
    case SDLK_POWER: return "power";
    case SDLK_UNDO: return "undo";
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) return "f" + std::to_string(key - SDLK_F1 + 1);
  if (key >= SDLK_F13 && key <= SDLK_F15) return "f" + std::to_string(key - SDLK_F13 + 13);
  return {};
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
      if (event.key.repeat) return;
      input.kind = WindowInput::kKey;
      input.keyName = EngineKeyName(event.key.keysym.sym);
      input.down = event.type == SDL_KEYDOWN;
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

bool SdlWindow::ShowFrame(const uint8_t* rgbaBottomUp, int width, int height, std::string& error) {
  auto* window = static_cast<SDL_Window*>(m_Window);
  if (!window || !rgbaBottomUp || width <= 0 || height <= 0) {
    error = "no window or no frame";
    return false;
  }
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) {
    error = SDL_GetError();
    return false;
  }
  const size_t stride = size_t(width) * 4;
  m_Rows.resize(stride * size_t(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(rgbaBottomUp + stride * size_t(height - 1 - y), stride, m_Rows.data() + stride * size_t(y));
  SDL_Surface* frame =
      SDL_CreateRGBSurfaceWithFormatFrom(m_Rows.data(), width, height, 32, int(stride), SDL_PIXELFORMAT_RGBA32);
  if (!frame) {
    error = SDL_GetError();
    return false;
  }
  const bool shown = SDL_BlitScaled(frame, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(window) == 0;
  if (!shown) error = SDL_GetError();
  SDL_FreeSurface(frame);
  return shown;
}
