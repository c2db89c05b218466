// The internal calls through which the managed GUI classes reach the current display's GUI
// state, its clip stack, its windows and the shared control state.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

// The state of the display whose event is being dispatched; without the module the calls
// raise the managed null-reference exception instead of touching freed state.
GUIDisplayState& Current() {
  GUIDisplayState* state = GetCurrentGUIDisplayState();
  if (!state) RaiseNullReferenceException("GetRef");
  return *state;
}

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

}  // namespace

void LinkIMGUIInternalCalls() {}

VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_get_color", GUI_CUSTOM_INTERNAL_get_color);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_set_color", GUI_CUSTOM_INTERNAL_set_color);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_changed", GUI_Set_Custom_PropChanged);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_enabled", GUI_Set_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_depth", GUI_Set_Custom_PropDepth);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::BringWindowToFront", GUI_CUSTOM_BringWindowToFront);
VELTO_INTERNAL_CALL("VeltoEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                    GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                    GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow);
VELTO_INTERNAL_CALL("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed", GUISettings_CUSTOM_Internal_GetCursorFlashSpeed);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint", GUIUtility_CUSTOM_Internal_GetPixelsPerPoint);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::GetControlID", GUIUtility_CUSTOM_GetControlID);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetHotControl", GUIUtility_CUSTOM_Internal_GetHotControl);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::get_keyboardControl", GUIUtility_Get_Custom_PropKeyboardControl);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_ExitGUI", GUIUtility_CUSTOM_Internal_ExitGUI);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_CUSTOM_Internal_GetGUIDepth);
