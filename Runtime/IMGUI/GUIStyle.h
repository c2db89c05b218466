#pragma once
// The part of a GUI style that controls draw with: which of its eight states a control shows
// and where the drawing goes. The background and text drawing itself goes through a narrow
// renderer interface, so the GUI works without the text module (nothing is drawn then).

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"

struct GUIDisplayState;
struct GUIContentRecord;

/// One look of a style: background image (instance id, 0 = none) and text colour.
struct GUIStyleState {
  int32_t background = 0;
  ColorRGBAf textColor{0, 0, 0, 1};
};

/// What a style asks of the drawing side for one control.
struct GUIStyleDrawRequest {
  Rectf rect;
  const GUIContentRecord* content = nullptr;
  const GUIStyleState* state = nullptr;
  /// The index of the chosen state: 0 normal, 1 hover, 2 active, 3 focused, 4-7 the same when on.
  int32_t stateIndex = 0;
  ColorRGBAf backgroundColor{1, 1, 1, 1};
  ColorRGBAf contentColor{1, 1, 1, 1};
};

class IGUIStyleRenderer {
 public:
  virtual ~IGUIStyleRenderer();
  virtual void DrawStyle(const GUIStyleDrawRequest& request) = 0;
};
/// The installed renderer, or null (styles then draw nothing).
IGUIStyleRenderer* GetGUIStyleRenderer();
void SetGUIStyleRenderer(IGUIStyleRenderer* renderer);

class GUIStyleRecord {
 public:
  /// States in order normal, hover, active, focused, on normal, on hover, on active, on focused.
  GUIStyleState states[8];

  /// Draws for a control: hover when the mouse is inside and hovering is allowed (or the
  /// control is hot), active while it is hot, focus while it has keyboard focus; sets tooltips.
  void DrawWithControlID(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, int32_t id,
                         bool on);
  void Draw(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, bool hover, bool active,
            bool on, bool focus);
  /// The state index for the flags: active over hover, then focus, then normal; on adds 4.
  static int32_t ChooseState(bool hover, bool active, bool on, bool focus);
};
