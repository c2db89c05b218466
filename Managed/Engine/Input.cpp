// Internal calls of VeltoEngine.Input and VeltoEngine.Time. Without their managers (before the
// global managers are loaded) the queries answer nothing held and zero times.
#include "Managed/Engine/Input.h"

#include <cstring>
#include <string>

#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

using VeltoEngine::Touch;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace {

// Mouse buttons share the key code range: button b is key 323 + b, so button 0 is 323 and the last
// one, 6, is 329. The mouse queries below therefore use the same GetKey, GetKeyDown and GetKeyUp
// as the keyboard.
constexpr int32_t kMouseButtonKeyCode = 323;
constexpr int32_t kMouseButtonCount = 7;

// Ties the managed enum's last code to the size of the native key range, so the upper bound in
// CheckedKey is exactly the last code managed code can name. Changing one side alone stops the
// build.
static_assert(VeltoEngine::Input::kLastKeyCode + 1 == InputManager::kKeyCount);

// Accepts 0 to kKeyCount - 1 and raises a managed ArgumentException for the rest. The key queries
// call it for the check alone and ignore the result.
int32_t CheckedKey(int32_t key) {
  if (key < 0 || key >= InputManager::kKeyCount) RaiseArgumentException("Invalid KeyCode enum.");
  return key;
}
// The index is checked before the addition, so the result lies in 323 to 329: button 1 gives 324,
// and button 7 raises.
int32_t MouseButtonKey(int32_t button) {
  if (button < 0 || button >= kMouseButtonCount) RaiseArgumentException("Invalid mouse button index.");
  return kMouseButtonKeyCode + button;
}
std::string Text(ManagedString* text) { return ScriptingStringToUTF8(text); }
ManagedString* ManagedText(const CoreString& text) { return CreateScriptingStringFromUTF8(text.c_str(), text.size()); }

// The check comes before the manager lookup, so an invalid code raises even while there is no
// manager. Code 0 passes the check but is answered false without asking the manager. The up and
// down queries below keep the same order.
bool Input_CUSTOM_GetKeyInt(int32_t key) {
  CheckedKey(key);
  const InputManager* input = GetInputManager();
  return key != 0 && input && input->GetKey(key);
}
bool Input_CUSTOM_GetKeyUpInt(int32_t key) {
  CheckedKey(key);
  const InputManager* input = GetInputManager();
  return key != 0 && input && input->GetKeyUp(key);
}
bool Input_CUSTOM_GetKeyDownInt(int32_t key) {
  CheckedKey(key);
  const InputManager* input = GetInputManager();
  return key != 0 && input && input->GetKeyDown(key);
}
// The UTF-8 copy is a temporary that lives until the end of the full expression, so its pointer is
// valid during the GetAxis call and no longer. The name is not converted when there is no manager.
float Input_CUSTOM_GetAxis(ManagedString* name) {
  const InputManager* input = GetInputManager();
  return input ? input->GetAxis(Text(name).c_str()) : 0.0f;
}
float Input_CUSTOM_GetAxisRaw(ManagedString* name) {
  const InputManager* input = GetInputManager();
  return input ? input->GetAxisRaw(Text(name).c_str()) : 0.0f;
}
bool Input_CUSTOM_GetButtonDown(ManagedString* name) {
  const InputManager* input = GetInputManager();
  return input && input->GetButtonDown(Text(name).c_str());
}
bool Input_CUSTOM_GetMouseButton(int32_t button) {
  // Computed before the manager lookup, so a bad button index raises in either case instead of
  // reading as "not held".
  const int32_t key = MouseButtonKey(button);
  const InputManager* input = GetInputManager();
  return input && input->GetKey(key);
}
bool Input_CUSTOM_GetMouseButtonDown(int32_t button) {
  const int32_t key = MouseButtonKey(button);
  const InputManager* input = GetInputManager();
  return input && input->GetKeyDown(key);
}
bool Input_CUSTOM_GetMouseButtonUp(int32_t button) {
  const int32_t key = MouseButtonKey(button);
  const InputManager* input = GetInputManager();
  return input && input->GetKeyUp(key);
}
// The result goes out through the reference. It is written in full on both paths, so the caller's
// old contents never show through; z is always zero.
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3& value) {
  const InputManager* input = GetInputManager();
  value = Vector3{input ? input->GetMousePosition().x : 0.0f, input ? input->GetMousePosition().y : 0.0f, 0.0f};
}
void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2& value) {
  const InputManager* input = GetInputManager();
  value = Vector2{input ? input->GetMouseScrollDelta().x : 0.0f, input ? input->GetMouseScrollDelta().y : 0.0f};
}
bool Input_Get_Custom_PropMousePresent() { return ReturnFalseMousePresent(); }
bool Input_Get_Custom_PropAnyKeyDown() {
  const InputManager* input = GetInputManager();
  return input && input->AnyKeyDown();
}
ManagedString* Input_Get_Custom_PropInputString() {
  const InputManager* input = GetInputManager();
  return ManagedText(input ? input->GetInputString() : CoreString());
}
Touch Input_CUSTOM_GetTouch(int32_t index) {
  if (index < 0 || index >= GetTouchCount()) RaiseArgumentException("Index out of bounds.");
  // GetTouch can still fail after the index has passed the range check. That case raises a
  // different exception, which tells it apart from a bad index, and the record is read only after
  // success.
  TouchRecord record;
  if (!GetTouch(index, record)) RaiseVeltoException("Internal error.");
  // The copy below moves raw bytes between two unrelated types. Only their sizes are compared
  // here, so a change to the field order or field types of one has to be made in the other as
  // well.
  static_assert(sizeof(Touch) == sizeof(TouchRecord), "the managed Touch is the touch record");
  Touch touch;
  std::memcpy(static_cast<void*>(&touch), &record, sizeof touch);
  return touch;
}
// The two touch getters ask the touch functions directly and do not depend on the input manager
// being there.
int32_t Input_Get_Custom_PropTouchCount() { return GetTouchCount(); }
bool Input_Get_Custom_PropMultiTouchEnabled() { return IsMultiTouchEnabled(); }
// A mode set while there is no manager is dropped, not remembered, so it has to be set again once
// the manager exists.
void Input_Set_Custom_PropImeCompositionMode(int32_t mode) {
  if (InputManager* input = GetInputManager()) input->SetIMECompositionMode(mode);
}
ManagedString* Input_Get_Custom_PropCompositionString() {
  const InputManager* input = GetInputManager();
  return ManagedText(input ? input->GetCompositionString() : CoreString());
}
void Input_CUSTOM_INTERNAL_set_compositionCursorPos(Vector2& value) {
  // The casts cut toward zero: 10.9 becomes 10 and -0.5 becomes 0.
  if (InputManager* input = GetInputManager()) input->SetCompositionCursorPos(int32_t(value.x), int32_t(value.y));
}

// --- Time ----------------------------------------------------------------------------------------

float Time_Get_Custom_PropTime() {
  // The property is a float with 24 significant bits, so its steps grow with the value: from 16384
  // seconds on they are about 2 ms. Short intervals are better taken from the delta getters than
  // from the difference of two times.
  const TimeManager* time = GetTimeManager();
  return time ? float(time->GetCurTime()) : 0.0f;
}
}  // namespace

/// The managed Time.deltaTime's native side (also called directly by the benchmark).
float Time_Get_Custom_PropDeltaTime() {
  // This function stands between two anonymous namespace blocks because it needs external linkage.
  // Moved into either block, it could no longer be called from another source file.
  const TimeManager* time = GetTimeManager();
  return time ? time->GetDeltaTime() : 0.0f;
}

namespace {
float Time_Get_Custom_PropUnscaledTime() {
  const TimeManager* time = GetTimeManager();
  return time ? float(time->GetRealtimeSinceStartupOfFrame()) : 0.0f;
}
float Time_Get_Custom_PropUnscaledDeltaTime() {
  const TimeManager* time = GetTimeManager();
  return time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
}
// The one Time getter whose fallback is not zero: 1 is the neutral factor, so code that multiplies
// or divides by the scale before the manager exists is not affected.
float Time_Get_Custom_PropTimeScale() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetTimeScale() : 1.0f;
}
// Without a manager the new scale is dropped, and the getter above goes on answering 1.
void Time_Set_Custom_PropTimeScale(float scale) {
  if (TimeManager* time = GetTimeManager()) time->SetTimeScale(scale);
}
int32_t Time_Get_Custom_PropFrameCount() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetFrameCount() : 0;
}
float Time_Get_Custom_PropRealtimeSinceStartup() {
  const TimeManager* time = GetTimeManager();
  return time ? float(time->GetRealtimeSinceStartup()) : 0.0f;
}

}  // namespace

// Each registration pairs a managed "Namespace.Type::Method" name with the function behind it. The
// name is plain text that the compiler cannot compare with the managed declaration, so a method
// renamed there needs its string changed here, and a changed parameter list needs the function
// changed too.
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetKeyInt", Input_CUSTOM_GetKeyInt);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetKeyUpInt", Input_CUSTOM_GetKeyUpInt);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetKeyDownInt", Input_CUSTOM_GetKeyDownInt);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetAxis", Input_CUSTOM_GetAxis);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetAxisRaw", Input_CUSTOM_GetAxisRaw);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetButtonDown", Input_CUSTOM_GetButtonDown);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetMouseButton", Input_CUSTOM_GetMouseButton);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetMouseButtonDown", Input_CUSTOM_GetMouseButtonDown);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetMouseButtonUp", Input_CUSTOM_GetMouseButtonUp);
// The vector properties are bound under INTERNAL_ names, to functions that pass the struct by
// reference instead of returning it.
VELTO_INTERNAL_CALL("VeltoEngine.Input::INTERNAL_get_mousePosition", Input_CUSTOM_INTERNAL_get_mousePosition);
VELTO_INTERNAL_CALL("VeltoEngine.Input::INTERNAL_get_mouseScrollDelta", Input_CUSTOM_INTERNAL_get_mouseScrollDelta);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_mousePresent", Input_Get_Custom_PropMousePresent);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_anyKeyDown", Input_Get_Custom_PropAnyKeyDown);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_inputString", Input_Get_Custom_PropInputString);
VELTO_INTERNAL_CALL("VeltoEngine.Input::GetTouch", Input_CUSTOM_GetTouch);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_touchCount", Input_Get_Custom_PropTouchCount);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_multiTouchEnabled", Input_Get_Custom_PropMultiTouchEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Input::set_imeCompositionMode", Input_Set_Custom_PropImeCompositionMode);
VELTO_INTERNAL_CALL("VeltoEngine.Input::get_compositionString", Input_Get_Custom_PropCompositionString);
VELTO_INTERNAL_CALL("VeltoEngine.Input::INTERNAL_set_compositionCursorPos",
                    Input_CUSTOM_INTERNAL_set_compositionCursorPos);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_time", Time_Get_Custom_PropTime);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_deltaTime", Time_Get_Custom_PropDeltaTime);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_unscaledTime", Time_Get_Custom_PropUnscaledTime);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_unscaledDeltaTime", Time_Get_Custom_PropUnscaledDeltaTime);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_timeScale", Time_Get_Custom_PropTimeScale);
VELTO_INTERNAL_CALL("VeltoEngine.Time::set_timeScale", Time_Set_Custom_PropTimeScale);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_frameCount", Time_Get_Custom_PropFrameCount);
VELTO_INTERNAL_CALL("VeltoEngine.Time::get_realtimeSinceStartup", Time_Get_Custom_PropRealtimeSinceStartup);
