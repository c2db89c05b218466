#pragma once
// The per-display state that immediate-mode GUI code works on while one event of that display
// is dispatched: the event, the render state an OnGUI call sets, keyboard focus, tooltips, the
// clip stack, control ids and the event filter of one control. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/IMGUI/GUIClip.h"

struct InputEvent;
class GUIWindowList;

/// One control made by an owner, in the order it was made.
struct GUIControlEntry {
  int32_t hint = 0;
  int32_t id = 0;
  bool focusable = false;
  Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

/// The controls of one behaviour or one window and the keyboard neighbours found in a key event.
struct GUIOwnerState {
  int32_t scanState = 1;
  int32_t firstFocusable = -1;
  int32_t lastFocusable = -1;
  int32_t previousFocusable = -1;
  int32_t nextFocusable = -1;
  bool containsFocus = false;
  std::vector<GUIControlEntry> controls;
  size_t cursor = 0;

  /// Back to the reset values; the controls are kept, the cursor returns to 0.
  void Reset();
  /// The entry with the hint from the cursor on, or a new one at the end.
  GUIControlEntry& FindOrAddControl(int32_t hint, bool focusable, int32_t& nextControlID);
};

/// The hot control and the id counter, one for all displays.
struct GUISharedControlState {
  int32_t nextControlID = 1;
  int32_t hotControl = 0;
  bool hoverAllowed = true;
};

/// Keyboard focus and windows of one display kept between events.
struct GUIFocusRecord {
  int32_t keyboardControl = 0;
  int32_t focusShown = 1;
  GUIWindowList* windows = nullptr;
};

/// Text, tooltip and image (instance id) of a control.
struct GUIContentRecord {
  std::u16string text;
  std::u16string tooltip;
  int32_t image = 0;
};

class GUIStyleRecord;

struct GUIDisplayState {
  explicit GUIDisplayState(int32_t display, GUISharedControlState& shared);
  ~GUIDisplayState();
  GUIDisplayState(const GUIDisplayState&) = delete;
  GUIDisplayState& operator=(const GUIDisplayState&) = delete;

  int32_t keyboardControl = 0;
  GUIWindowList* windows = nullptr;
  ColorRGBAf color{1, 1, 1, 1};
  ColorRGBAf backgroundColor{1, 1, 1, 1};
  ColorRGBAf contentColor{1, 1, 1, 1};
  bool enabled = true;
  bool changed = false;
  int32_t depth = 0;
  int32_t focusShown = 1;
  std::unique_ptr<std::u16string> mouseTooltip;
  std::unique_ptr<std::u16string> keyTooltip;
  GUIOwnerState* owner = nullptr;
  GUIClipStack clip;
  int32_t mouseUsed = 0;
  GUISharedControlState* shared;
  InputEvent* event;
  bool ownsEvent = true;
  int32_t displayIndex;
  int32_t onGUINesting = 0;
  float pixelsPerPoint = 1.0f;

  /// Makes the managed master event current, then copies the event into the current one.
  void SetEvent(const InputEvent& source);
  /// The record the managed current event reads becomes the current event.
  void SetNativeEvent(InputEvent* record);
  /// The record set by SetNativeEvent is going away: the state reads a record of its own again.
  void ReleaseNativeEvent();
};

/// The hooks the state calls outside itself: the managed master event of a display.
using MakeMasterEventCurrentFunction = void (*)(int32_t display);
void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function);

void BeginOnGUI(GUIDisplayState& state, GUIOwnerState* owner);
void EndOnGUI(GUIDisplayState& state);

int32_t GetControlID(GUIDisplayState& state, int32_t hint, int32_t focusType);
int32_t GetControlID(GUIDisplayState& state, int32_t hint, int32_t focusType, const Rectf& rect);
int32_t GetEventTypeForControl(const GUIDisplayState& state, const InputEvent& event, int32_t id);
/// The type the managed event reports: the filter without a hot control.
int32_t GetFilteredEventType(const GUIDisplayState& state, const InputEvent& event);
/// The id tab navigation moves to over the owners, in list order; 0 when none is focusable.
int32_t NextKeyboardControl(const std::vector<GUIOwnerState*>& owners, bool forward);

/// The hint every button's control id is made with.
constexpr int32_t kButtonHint = 2001146706;
bool DoButton(GUIDisplayState& state, const Rectf& rect, const GUIContentRecord& content, GUIStyleRecord& style);
void DoLabel(GUIDisplayState& state, const Rectf& rect, const GUIContentRecord& content, GUIStyleRecord& style);
