#pragma once
// One GUI event on a display state as the dispatcher runs it: the event in, the clip stack
// begun, the owner's OnGUI begun; and the matching end.
#include <cstdint>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"

inline void BeginTestGUIEvent(GUIDisplayState& state, GUIOwnerState* owner, int32_t type, float x, float y) {
  InputEvent event;
  event.type = type;
  event.mousePosition[0] = x;
  event.mousePosition[1] = y;
  state.SetEvent(event);
  state.clip.Begin(*state.event);
  BeginOnGUI(state, owner);
}

inline void EndTestGUIEvent(GUIDisplayState& state) {
  EndOnGUI(state);
  state.clip.End(*state.event);
}
