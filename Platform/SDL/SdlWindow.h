#pragma once
// The player's window and its events over SDL2. Main thread only.

#include <string>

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

 private:
  void* m_Window = nullptr;
  bool m_Initialized = false;
};
