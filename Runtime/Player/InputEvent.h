#pragma once
// The one record in which pointer, keyboard and GUI events travel from the platform layer to the
// immediate-mode GUI, and the process-wide queue of the current frame's events. The platform
// layer appends, the GUI reads and removes during the frame, and the player loop empties the
// queue at the end of every frame. Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>

struct InputEvent {
  enum Type : int32_t {
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3,
    kKeyDown = 4,
    kRepaint = 7,
    kIgnore = 11,  // an empty event
    kUsed = 12,    // consumed by a GUI handler
    kNeverQueued = 16,
  };

  // The bits of modifiers: the modifier keys held (either key of each pair).
  enum Modifier : int32_t {
    kShift = 1,
    kControl = 2,
    kAlt = 4,
    kCommand = 8,
  };

  int32_t type = kIgnore;
  float mousePosition[2] = {0.0f, 0.0f};  // screen pixels, y from the top
  float delta[2] = {0.0f, 0.0f};
  int32_t button = 0;
  int32_t modifiers = 0;
  float pressure = 0.0f;
  int32_t clickCount = 0;
  uint16_t character = 0;
  uint16_t keyCode = 0;
  int32_t displayIndex = 0;
  /// Owned copy (exact length plus NUL), or null.
  char* commandName = nullptr;

  /// An empty event (type 11) of the display.
  explicit InputEvent(int32_t display = 0) : displayIndex(display) {}
  InputEvent(const InputEvent& other);
  InputEvent& operator=(const InputEvent& other);
  ~InputEvent();

  /// Replaces the command name with a copy of the text (null: none).
  void SetCommandName(const char* name);
};

class InputEventQueue {
 public:
  /// Appends a copy, except events of type 11 or 16, which are dropped.
  void Push(const InputEvent& event);
  /// False when empty; otherwise the oldest event is assigned to the target and removed.
  bool Pop(InputEvent& target);
  int32_t GetCount() const { return int32_t(m_Events.size()); }
  /// 0 is the oldest; callers stay below GetCount.
  InputEvent& GetAt(int32_t index) { return m_Events[size_t(index)]; }
  /// The newest event of the display, or null.
  InputEvent* FindLastForDisplay(int32_t display);
  /// Removes one event; the later events keep their order.
  void RemoveAt(int32_t index);
  void Clear() { m_Events.clear(); }

 private:
  std::deque<InputEvent> m_Events;
};

/// The queue of "GUIEventManager", from the start-up callbacks to the shutdown callbacks (null
/// outside them).
InputEventQueue* GetInputEventQueue();
