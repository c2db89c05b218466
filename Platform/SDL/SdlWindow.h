#pragma once
// The player's window and its events over SDL2. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The window's own changes: its keyboard focus, its being hidden (minimised) or shown again, a
/// close request and a new size.
enum class WindowEvent { kNone, kFocusGained, kFocusLost, kHidden, kShown, kQuit, kResized };

/// One input change of the window, in the engine's terms: keys by their engine key names
/// ("a", "left ctrl", "up", "mouse 0"...), positions in window pixels with y from the bottom.
struct WindowInput {
  enum Kind { kKey, kPointerMove, kPointerButton, kScroll, kText, kTouch };
  Kind kind = kKey;
  std::string keyName;    // kKey; empty for keys the engine has no name for
  bool down = false;      // kKey, kPointerButton
  bool repeat = false;    // kKey: a held key's repeat (down), which changes no key state
  int32_t modifiers = 0;  // kKey: the modifier keys held, the engine's bits (shift 1, control 2, alt 4, command 8)
  int button = 0;         // kPointerButton: 0 left, 1 right, 2 middle
  float x = 0, y = 0;     // kPointerMove, kPointerButton: position; kScroll: the wheel's x and y;
                          // kTouch: the finger's location in window units, y from the top
  std::string text;       // kText: UTF-8
  int64_t finger = 0;     // kTouch: the touch device's finger id
  int phase = 0;          // kTouch: 0 began, 1 moved, 3 ended
  double time = 0;        // seconds since SDL started, of every kind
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
  /// Reads the events queued, then waits for more up to the timeout, until one event of
  /// interest; kNone when the queue is empty and the time ran out. Whatever is queued is read
  /// however late the caller is (a timeout of 0 or less still empties the queue), so a slow
  /// frame never loses input. Input events met on the way are kept for TakeInput.
  WindowEvent WaitEvent(double timeoutSeconds);
  /// The input events since the last call, oldest first.
  std::vector<WindowInput> TakeInput();
  /// Shows a frame of RGBA8 rows, bottom row first (as GL reads them), scaled to the window.
  /// False with SDL's reason when the window has no surface to draw into. The frame stays
  /// shown until the next: when the window system asks for its contents again (it was
  /// uncovered), WaitEvent shows the kept frame once more. With `part` (x, y, width, height from
  /// the bottom left), only that part differs from the frame shown before: it alone is copied
  /// and updated, when that frame was of the same size and the window shows it unscaled.
  bool ShowFrame(const uint8_t* rgbaBottomUp, int width, int height, std::string& error, const int32_t* part = nullptr);

  // Test aids: events put into the window system's own queue, as the window system puts a
  // person's clicks and keys there, so they take the same road (WaitEvent, TakeInput). Positions
  // are in window units from the top left; buttons 0 left, 1 right, 2 middle. Each is false
  // without a window (or for a key SDL has no key for).
  bool PushPointerMove(float x, float y);
  bool PushButton(int button, bool down, float x, float y);
  bool PushWheel(float x, float y);
  /// A key by its engine name ("a", "backspace", "left ctrl"), with the modifier bits held.
  bool PushKey(const std::string& engineKeyName, bool down, int32_t modifiers);
  /// Typed text, in pieces of the size the window system's text events hold.
  bool PushText(const std::string& utf8);
  /// A focus or visibility change (kFocusGained, kFocusLost, kHidden, kShown).
  bool PushWindowChange(WindowEvent change);
  /// Whether an engine key name has a key in the window system (what PushKey takes).
  static bool HasKeyNamed(const std::string& engineKeyName);
  /// The events the window system's queue holds at most (SDL's bound); a push beyond it fails.
  static constexpr size_t kQueueCapacity = 65535;
  /// The events the queue has room for now (0 without a window); it walks the queue once.
  size_t QueueRoom() const;
  /// While counting, the Push calls count the events they would push (true with a window)
  /// instead of pushing them: how many events a scripted line is, before it is pushed.
  void CountPushes(bool counting) {
    m_Counting = counting;
    m_Counted = 0;
  }
  size_t PushesCounted() const { return m_Counted; }

  /// The colour the window's surface shows at a point (window pixels from the top left); false
  /// without a window surface or outside it.
  bool ReadShownPixel(int x, int y, uint8_t rgb[3]) const;

  /// Opens the window on SDL's dummy video driver: no display is needed or touched, and events
  /// come only from the Push calls (a headless run's scripted window events).
  bool OpenOffscreen(int width, int height, std::string& error);

 private:
  void* m_Window = nullptr;
  void KeepInput(const void* sdlEvent);
  bool Push(void* sdlEvent);
  uint32_t WindowId() const;  // 0 when closed

  /// Scales the kept frame onto the window; with `part` (top-down rows), that part alone.
  bool ShowRows(std::string& error, const int32_t* part = nullptr);
  std::vector<uint8_t> m_Rows;  // the frame turned top-down
  int m_RowsWidth = 0, m_RowsHeight = 0;
  std::vector<WindowInput> m_Input;
  bool m_Initialized = false;
  bool m_Counting = false;
  size_t m_Counted = 0;
};

/// The system clipboard's text while an SDL window is open (empty otherwise); a text the
/// clipboard holds in another form reads as empty.
std::string SdlClipboardText();
/// Puts the text on the system clipboard; false when there is no SDL video.
bool SetSdlClipboardText(const std::string& utf8);
