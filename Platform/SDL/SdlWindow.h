#pragma once
// The player's window and its events over SDL2. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

enum class WindowEvent { kNone, kFocusGained, kFocusLost, kQuit, kResized };

/// One input change of the window, in the engine's terms: keys by their engine key names
/// ("a", "left ctrl", "up", "mouse 0"...), positions in window pixels with y from the bottom.
struct WindowInput {
  enum Kind { kKey, kPointerMove, kPointerButton, kScroll, kText, kTouch };
  Kind kind = kKey;
  std::string keyName;  // kKey; empty for keys the engine has no name for
  bool down = false;    // kKey, kPointerButton
  int button = 0;       // kPointerButton: 0 left, 1 right, 2 middle
  float x = 0, y = 0;   // kPointerMove, kPointerButton: position; kScroll: the wheel's x and y;
                        // kTouch: the finger's location in window units, y from the top
  std::string text;     // kText: UTF-8
  int64_t finger = 0;   // kTouch: the touch device's finger id
  int phase = 0;        // kTouch: 0 began, 1 moved, 3 ended
  double time = 0;      // seconds since SDL started, of every kind
};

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
  /// Whether a touch device is attached (its fingers come as kTouch; the mouse never does).
  bool HasTouchDevice() const;
  /// The window's size in screen units (0 x 0 when closed).
  void GetSize(int& width, int& height) const;
  /// Resizes the window; a changed size comes back as a kResized event.
  void Resize(int width, int height);
  /// Waits up to the timeout for one event of interest; kNone when the time ran out. Input
  /// events met on the way are kept for TakeInput.
  WindowEvent WaitEvent(double timeoutSeconds);
  /// The input events since the last call, oldest first.
  std::vector<WindowInput> TakeInput();
  /// Shows a frame of RGBA8 rows, bottom row first (as GL reads them), scaled to the window.
  /// False with SDL's reason when the window has no surface to draw into.
  bool ShowFrame(const uint8_t* rgbaBottomUp, int width, int height, std::string& error);

 private:
  void* m_Window = nullptr;
  void KeepInput(const void* sdlEvent);

  std::vector<uint8_t> m_Rows;  // the frame turned top-down
  std::vector<WindowInput> m_Input;
  bool m_Initialized = false;
};
