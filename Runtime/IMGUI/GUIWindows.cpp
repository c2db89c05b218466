#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIState.h"

namespace GUIWindows {
void HandleEvent(GUIDisplayState& state) {
  if (!state.windows) state.shared->hoverAllowed = true;
}
void EndWindows(GUIDisplayState&) {}
void DrawModal(GUIDisplayState&) {}
void ReleaseHandles(GUIDisplayState&) {}
}  // namespace GUIWindows
