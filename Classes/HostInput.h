#pragma once
// The input the player program feeds the engine before each frame: the window's events when it
// runs in a window, and a scripted event file when it runs headless (--input FILE). Both become
// key and button states, pointer position and movement, scroll and typed text on the input
// manager, and mouse and key events on the input event queue. Main thread only.
//
// A scripted file holds one event a line, timed by the frame (counted from 0) before which it
// applies; blank lines and lines starting with '#' are skipped:
//   <frame> key <engine key name> down|up      e.g. "0 key right down", "4 key left ctrl up"
//   <frame> pointer <x> <y>                    position in pixels, y from the bottom
//   <frame> button <0|1|2> down|up
//   <frame> scroll <x> <y>
//   <frame> text "<characters>"                typed text; \" \\ \n \b (backspace) and \e
//                                              (escape) inside the quotes
//   <frame> text done | cancel                 the on-screen keyboard's Done or Cancel button
//   <frame> text <characters to the end of the line>
//   <frame> accel <x> <y> <z>                  an accelerometer sample in g, device axes
//   <frame> pad <1-11> <element> <value>       a scripted game controller's button (a, b, x, y,
//                                              up, down, left, right, leftShoulder,
//                                              rightShoulder, leftTrigger, rightTrigger: pressed
//                                              when not 0; pause: pressed when not 0) or axis
//                                              (leftX, leftY, rightX, rightY; y up)
//   <frame> joystick <1-11> <axis 0-27> <value>
//   <frame> touch <finger 0-127> began|moved|stationary|ended|cancelled <x> <y> [<taps>]
//                                              location in the main view's points, y from the
//                                              top; without taps the host counts them
// events put into the window system's own queue, which then take a person's road (the window's
// events, the host's input, the engine); positions in window pixels from the top left, buttons
// left (the default), right or middle:
//   <frame> window move <x> <y>                the pointer moves there
//   <frame> window press|release <x> <y> [<button>]
//   <frame> window click <x> <y> [<button>]    pressed and released within the frame
//   <frame> window wheel <x> <y>               wheel steps, y up (away from the person)
//   <frame> window key [ctrl+][shift+][alt+]<engine key name> [down|up]
//                                              without down or up: pressed and released, the
//                                              modifier keys held around it
//   <frame> window type "<characters>"         each character's key and its text, as typing
//                                              gives them (escapes as for text)
//   <frame> window focus-out|focus-in|minimize|restore   the window's focus or visibility
// and the application's host events, delivered by the frame driver before that frame:
//   <frame> resign | active | background | foreground | terminate | memory
//   <frame> await [<text>]  with --await-answers: the frame waits for the next thing to arrive
//                        over a connection (a push another run's step makes the server send);
//                        with a text, until a message containing it has arrived since the run
//                        began (the rest of the line, spaces and all)
//   <frame> openurl <URL>
//   <frame> remote <JSON object>   a remote-notification payload
//   <frame> rotate <orientation 1-4>
//   <frame> resize <W>x<H>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Platform/iOS/TouchInput.h"

/// The application's events of a script.
enum class HostEvent {
  kNone,
  kResign,
  kActive,
  kBackground,
  kForeground,
  kTerminate,
  kMemory,
  kOpenURL,
  kRotate,
  kResize,
  kRemoteNotification,
  kAlert,
  kAwait
};

/// One scripted event: a window input, a joystick axis value or a host event.
class View;

struct ScriptedInput {
  int64_t frame = 0;
  HostEvent hostEvent = HostEvent::kNone;
  std::string url;                // kOpenURL
  std::string awaitText;          // kAwait: the text the awaited arrival contains (empty: any arrival)
  std::string payload;            // kRemoteNotification: a JSON object
  int32_t orientation = 0;        // kRotate
  int32_t width = 0, height = 0;  // kResize
  int32_t alertButton = 0;        // kAlert: the shown alert's button, 1 to 3
  bool joystick = false;
  WindowInput input;  // when not a joystick value
  int32_t joystickNumber = 0;
  int32_t joystickAxis = 0;
  float joystickValue = 0;
  bool touch = false;  // a finger's change, published with the frame's touches
  int32_t touchFinger = 0;
  int32_t touchPhase = 0;  // 0 began .. 4 cancelled
  float touchX = 0, touchY = 0;
  int32_t touchTaps = 0;  // 0: counted by the host
  enum KeyboardButton { kNoButton, kDone, kCancel };
  KeyboardButton keyboardButton = kNoButton;  // "text done" and "text cancel"
  bool accel = false;                         // an accelerometer sample
  float acceleration[3] = {0, 0, 0};
  bool pad = false;  // a scripted controller's element
  int32_t padNumber = 0;
  std::string padElement;
  float padValue = 0;
  /// A "window" line: what it pushes into the window system's queue.
  enum WindowPush {
    kNoPush,
    kPushMove,
    kPushPress,
    kPushRelease,
    kPushClick,
    kPushWheel,
    kPushKey,
    kPushType,
    kPushChange
  };
  WindowPush windowPush = kNoPush;
  // kPushKey: input.keyName, with input.down for one change or both when keyPressAndRelease;
  // input.modifiers the modifier keys held. kPushType: input.text. kPushChange: windowChange.
  bool keyPressAndRelease = false;
  WindowEvent windowChange = WindowEvent::kNone;
};

/// False with "line N: reason" for the first malformed line (unknown kind or key name, bad
/// numbers, frames out of order).
bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>& out, std::string& error);

/// A script is a small text file: larger ones, longer lines and anything but a regular file
/// (a folder, a device such as /dev/zero, a pipe) are refused before they are read whole.
constexpr int64_t kMaxInputScriptBytes = 16 << 20;
constexpr size_t kMaxInputScriptLineBytes = 64 << 10;

/// Reads the script file into `text`; false with the reason otherwise.
bool ReadInputScriptFile(const std::string& path, std::string& text, std::string& error);

class HostInput {
 public:
  /// Applies one window input to the input manager and the event queue (nothing without an
  /// input manager).
  void Apply(const WindowInput& input);
  /// A script's line; false when it is a window line the window's queue has no room for this
  /// frame (nothing of it is pushed: it waits for a later frame).
  bool Apply(const ScriptedInput& input);
  /// A new walk of the script: the window queue's room is found again at its first window line.
  void ForgetWindowRoom() { m_WindowRoom = -1; }
  /// The screen height the event queue's top-down positions are measured against.
  void SetScreenHeight(float height) { m_ScreenHeight = height; }
  /// A finger's change (the host's finger number, phase 0 began .. 4 cancelled, location in the
  /// main view's points, y from the top, time in seconds) as the system's touch callback hands
  /// it to the touch code. A beginning makes the finger's touch object; taps 0 counts them: a
  /// beginning within 0.35 s of the last finger's end and within 10 points of it is one more
  /// tap. Changes of a finger that is not down are ignored; false then.
  bool Touch(int64_t finger, int32_t phase, float x, float y, double time, int32_t taps = 0);
  /// Without a touch device the left mouse button is a finger: pressed, moved and released it
  /// begins, moves and ends a touch (and the touch code emulates the mouse from it), instead of
  /// being the mouse's own button.
  void SetLeftButtonIsFinger(bool finger) { m_LeftButtonIsFinger = finger; }
  /// The window a script's "window" lines push their events into (null: none; they are then
  /// refused with one line each). A line goes whole into its queue or, while the queue has no
  /// room for all of it (SDL's holds 65,535 events), waits for a later frame with the lines after
  /// it; a line of more events than the queue holds is left out with its line.
  void SetWindow(SdlWindow* window) { m_Window = window; }
  /// Drops the fingers (their touch objects stay with the touch code until it lets them go).
  void ForgetTouches() {
    m_Fingers.clear();
    m_ViewFingers.clear();
  }

 private:
  void PushMouseEvent(int32_t type, int32_t button);
  /// What became of a window line: pushed whole, left out with its line (no window, or more
  /// events than the queue holds at all), or waiting for room in the queue.
  enum class WindowLine { kPushed, kLeftOut, kWaits };
  WindowLine PushToWindow(const ScriptedInput& input);

  SdlWindow* m_Window = nullptr;
  /// The room left in the window's queue during a walk of the script (-1: not found yet).
  int64_t m_WindowRoom = -1;

  float m_ScreenHeight = 768.0f;
  bool m_ButtonHeld[3] = {false, false, false};
  std::map<int64_t, SystemTouchRef> m_Fingers;
  /// Fingers that began over a view taking touches (a full-screen movie's cancel view): their
  /// phases go to that view, not to the game.
  std::map<int64_t, const View*> m_ViewFingers;
  bool m_LeftButtonIsFinger = false;
  bool m_LeftButtonFingerDown = false;
  float m_LastTapLocation[2] = {0, 0};
  double m_LastTapTime = -1.0;
  int32_t m_LastTapCount = 0;
};

/// The scripted events of a headless run, applied frame by frame.
class InputScript {
 public:
  explicit InputScript(std::vector<ScriptedInput> events) : m_Events(std::move(events)) {}
  /// Applies every input event timed at or before the frame that was not applied yet; a host
  /// event due stops the walk and is answered instead (the caller delivers it and asks again). A
  /// window line the window's queue has no room for ends the walk: it and the lines after it
  /// wait for a later frame (one line on the log when the first waits, one when all are in).
  const ScriptedInput* ApplyDue(int64_t frame, HostInput& input);
  size_t GetAppliedCount() const { return m_Next; }
  /// Whether a line puts events into the window system's queue (a headless run then makes a
  /// window of its own on SDL's dummy driver for them).
  bool HasWindowLines() const;

 private:
  std::vector<ScriptedInput> m_Events;
  size_t m_Next = 0;
  /// While lines wait for room in the window's queue: the frame of the first that waited, and
  /// the lines applied after their frame since.
  int64_t m_WaitingSince = -1;
  int64_t m_LinesWaited = 0;
};
