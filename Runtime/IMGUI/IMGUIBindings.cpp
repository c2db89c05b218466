// The internal calls through which the managed GUI classes reach the current display's GUI
// state, its clip stack, its windows and the shared control state (registered with the
// managed classes that declare them, Managed/Engine/GUIInternalCalls.cpp).
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

// The state of the display whose event is being dispatched; without the module the calls
// raise the managed null-reference exception instead of touching freed state.
GUIDisplayState& Current() {
  GUIDisplayState* state = GetCurrentGUIDisplayState();
  if (!state) RaiseNullReferenceException("GetRef");
  return *state;
}

}  // namespace

namespace IMGUIBindings {

void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf& value) { value = Current().color; }
void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf& value) { Current().color = value; }
void GUI_Set_Custom_PropChanged(bool value) { Current().changed = value; }
void GUI_Set_Custom_PropEnabled(bool value) { Current().enabled = value; }
void GUI_Set_Custom_PropDepth(int32_t value) { Current().depth = value; }
void GUI_CUSTOM_BringWindowToFront(int32_t id) { GUIWindows::BringToFront(Current(), id); }

void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const Matrix4x4f& matrix) {
  GUIDisplayState& state = Current();
  state.clip.SetMatrix(*state.event, matrix);
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t id, Rectf& result) {
  result = GUIWindows::GetWindowRect(Current(), id);
}
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t id, const Rectf& rect) {
  GUIWindows::MoveWindow(Current(), id, rect);
}

float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed() { return 2.0f; }

float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint() { return Current().pixelsPerPoint; }
int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType) {
  return GetControlID(Current(), hint, focusType);
}
int32_t GUIUtility_CUSTOM_Internal_GetHotControl() { return Current().shared->hotControl; }
int32_t GUIUtility_Get_Custom_PropKeyboardControl() { return Current().keyboardControl; }
void GUIUtility_CUSTOM_Internal_ExitGUI() {}
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth() { return Current().onGUINesting; }

}  // namespace IMGUIBindings
