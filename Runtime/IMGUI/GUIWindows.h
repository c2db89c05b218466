#pragma once
// The windows of one display's GUI. The list is made with the first window; until windows are
// shown the dispatcher's window steps (layout, hover, drawing and the window's event turn) find
// no window and do nothing.

#include <cstdint>

struct GUIDisplayState;

class GUIWindowList {
 public:
  bool HasModalWindow() const { return false; }
};

namespace GUIWindows {
/// Clears the windows' used marks and computes whether hovering is allowed.
void HandleEvent(GUIDisplayState& state);
/// Lays out, draws or gives the event to the windows shown in this pass.
void EndWindows(GUIDisplayState& state);
void DrawModal(GUIDisplayState& state);
/// Releases the managed handles held for the windows after an event.
void ReleaseHandles(GUIDisplayState& state);
}  // namespace GUIWindows
