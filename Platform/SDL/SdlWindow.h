#pragma once
// The player's window and its events over SDL2. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

enum class WindowEvent { kNone, kFocusGained, kFocusLost, kQuit };

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() { Close(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  /// Opens a window of the size; false with SDL's reason when there is no display.
  bool Open(const char* title, int width, int height, std::string& error);
  void Close();
  bool IsOpen() const { return m_Window != nullptr; }
  /// Waits up to the timeout for one event of interest; kNone when the time ran out.
  WindowEvent WaitEvent(double timeoutSeconds);
  /// Shows a frame of RGBA8 rows, bottom row first (as GL reads them), scaled to the window.
  /// False with SDL's reason when the window has no surface to draw into.
  bool ShowFrame(const uint8_t* rgbaBottomUp, int width, int height, std::string& error);

 private:
  void* m_Window = nullptr;
  std::vector<uint8_t> m_Rows;  // the frame turned top-down
  bool m_Initialized = false;
};
