#pragma once
// The native functions of the GUI's internal calls that take no managed GUI object. They are
// registered beside the managed classes that declare them (Managed/Engine/GUIInternalCalls.cpp),
// where the declared types check them.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"

namespace IMGUIBindings {
void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf& value);
void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf& value);
void GUI_Set_Custom_PropChanged(bool value);
void GUI_Set_Custom_PropEnabled(bool value);
void GUI_Set_Custom_PropDepth(int32_t value);
void GUI_CUSTOM_BringWindowToFront(int32_t id);
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const Matrix4x4f& matrix);
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(int32_t id, Rectf& result);
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t id, const Rectf& rect);
float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed();
float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint();
int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType);
int32_t GUIUtility_CUSTOM_Internal_GetHotControl();
int32_t GUIUtility_Get_Custom_PropKeyboardControl();
void GUIUtility_CUSTOM_Internal_ExitGUI();
int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth();
}  // namespace IMGUIBindings
