#include "Platform/SDL/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

bool SdlWindow::Open(const char* title, int width, int height, std::string& error) {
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

void SdlWindow::Close() {
  if (m_Window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
  m_Window = nullptr;
  if (m_Initialized) SDL_Quit();
  m_Initialized = false;
}

WindowEvent SdlWindow::WaitEvent(double timeoutSeconds) {
  const Uint64 deadline = SDL_GetTicks64() + Uint64(std::max(0.0, std::ceil(timeoutSeconds * 1000.0)));
  for (;;) {
    const Uint64 now = SDL_GetTicks64();
    if (now >= deadline) return WindowEvent::kNone;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, int(deadline - now))) return WindowEvent::kNone;
    if (event.type == SDL_QUIT) return WindowEvent::kQuit;
    if (event.type != SDL_WINDOWEVENT) continue;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_RESTORED:
        return WindowEvent::kFocusGained;
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_MINIMIZED:
        return WindowEvent::kFocusLost;
      default:
        break;
    }
  }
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
