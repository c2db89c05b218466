// The internal calls of VeltoEngine.GUI that take managed contents, styles and skins: labels,
// buttons, windows, and the GUI's materials; GUIUtility's copy buffer. The managed GUI class declares them; the state
// is that of the display whose event is being dispatched.
#include <string>

#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUIBindingSupport.h"
#include "Managed/Engine/GUIContent.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/GUIStyle.h"
#include "Managed/Engine/Material.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;

// The style arrives as the bare native pointer taken from the managed style. The content is
// converted into one record shared by all conversions, so what the reference shows lasts until the
// next conversion.
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf& rect, GUIContent* content, void* style) {
  // A null style raises before the state is looked up or the content converted.
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  DoLabel(CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), record);
}
bool GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf& rect, GUIContent* content, void* style) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  // Goes the same way as the label, but the native control's result returns to the script.
  return DoButton(CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), record);
}

// The common path of normal and modal windows: packs the managed arguments into one declaration
// and returns the rectangle the window module answers with. Without a current display state it
// raises before anything is converted.
Rectf DoWindow(int32_t id, const Rectf& clientRect, ScriptingObjectPtr function, GUIContent* title, GUIStyle* style,
               VeltoEngine::GUISkin* skin, bool forceRect, bool modal) {
  GUIDisplayState& state = CurrentGUIStateOrRaise();
  GUIWindowDeclaration declaration;
  declaration.windowFunction = function;
  // Points into the shared conversion record. The title has to be used or copied before any other
  // content is converted, or it turns into that content's text.
  declaration.title = &ConvertedGUIContent(title);
  declaration.style = style;
  // Both the managed style and its native record are passed. Unlike in labels and buttons, a null
  // style does not raise here; it gives a null record.
  declaration.styleRecord = style ? style->nativeStyle : nullptr;
  declaration.skin = skin;
  // Becomes an integer here, the form in which CallWindowDelegate also takes its forceRect.
  declaration.forceRect = forceRect ? 1 : 0;
  declaration.modal = modal;
  return GUIWindows::DoWindow(state, id, clientRect, declaration);
}
void GUI_CUSTOM_INTERNAL_CALL_DoModalWindow(int32_t id, const Rectf& clientRect, ScriptingObjectPtr function,
                                            GUIContent* title, GUIStyle* style, VeltoEngine::GUISkin* skin,
                                            Rectf& result) {
  // A modal window has no forceRect parameter of its own: the first true forces the rectangle, the
  // second marks the window modal.
  result = DoWindow(id, clientRect, function, title, style, skin, true, true);
}
void GUI_CUSTOM_INTERNAL_CALL_DoWindow(int32_t id, const Rectf& clientRect, ScriptingObjectPtr function,
                                       GUIContent* title, GUIStyle* style, VeltoEngine::GUISkin* skin, bool forceRect,
                                       Rectf& result) {
  // The caller's forceRect goes through unchanged. The rectangle returns through the last
  // parameter, over the zeroed one the managed bodies pass in.
  result = DoWindow(id, clientRect, function, title, style, skin, forceRect, false);
}

// The default skin's managed object (the skin mode is not used); null without the asset.
VeltoEngine::GUISkin* GUIUtility_CUSTOM_Internal_GetDefaultSkin(int32_t) {
  // The native skin is turned into its managed wrapper. GUI's skin setter falls back on the
  // default skin, so a null from here can become the current skin.
  return ManagedCast<VeltoEngine::GUISkin>(ScriptingWrapperOf(GetDefaultGUISkin()));
}

// The engine's copy buffer, the whole clipboard of this platform; a null string empties it.
ManagedString* GUIUtility_Get_Custom_PropSystemCopyBuffer() {
  // The buffer holds UTF-8 and the managed string is built from it with an explicit length. Each
  // read creates a new string.
  const CoreString text = GetCopyBuffer();
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}
void GUIUtility_Set_Custom_PropSystemCopyBuffer(ManagedString* text) {
  // The null case is settled before the conversion, so the converter is called with a real string
  // only.
  const std::string utf8 = text ? ScriptingStringToUTF8(text) : std::string();
  // Pointer and length are passed together, so the copy does not stop at a zero byte inside the
  // text.
  SetCopyBuffer(CoreString(utf8.data(), utf8.size()));
}

// The material DrawTexture takes when alpha blending is asked for; it is the one the GUI module
// calls its clip material.
VeltoEngine::Material* GUI_Get_Custom_PropBlendMaterial() {
  return ManagedCast<VeltoEngine::Material>(ScriptingWrapperOf(GetGUIClipMaterial()));
}
// The counterpart for drawing without alpha blending. Which of the two is used is decided in
// GUI::DrawTextureAspectBody.
VeltoEngine::Material* GUI_Get_Custom_PropBlitMaterial() {
  return ManagedCast<VeltoEngine::Material>(ScriptingWrapperOf(GetGUIBlitMaterial()));
}

}  // namespace

// Each registration ties a managed method's full name to a native function. The text has to match
// the managed class and method exactly, and nothing in C++ compares it with the declaration;
// renaming either side means changing this line too.
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoLabel", GUI_CUSTOM_INTERNAL_CALL_DoLabel);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoButton", GUI_CUSTOM_INTERNAL_CALL_DoButton);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoModalWindow", GUI_CUSTOM_INTERNAL_CALL_DoModalWindow);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_CALL_DoWindow", GUI_CUSTOM_INTERNAL_CALL_DoWindow);
// The managed name carries no CUSTOM part, so function and method names differ; the string alone
// makes the connection.
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_CUSTOM_Internal_GetDefaultSkin);
// A property is registered as two separate methods, its getter and its setter, each under its
// accessor name.
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_Get_Custom_PropSystemCopyBuffer);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_Set_Custom_PropSystemCopyBuffer);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::get_blendMaterial", GUI_Get_Custom_PropBlendMaterial);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::get_blitMaterial", GUI_Get_Custom_PropBlitMaterial);

// The calls that take no managed GUI object (their bodies are the GUI module's).
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_get_color", IMGUIBindings::GUI_CUSTOM_INTERNAL_get_color);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::INTERNAL_set_color", IMGUIBindings::GUI_CUSTOM_INTERNAL_set_color);
// GUIUtility::BeginGUI goes through this setter to clear the flag at the start of a pass.
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_changed", IMGUIBindings::GUI_Set_Custom_PropChanged);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_enabled", IMGUIBindings::GUI_Set_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::set_depth", IMGUIBindings::GUI_Set_Custom_PropDepth);
VELTO_INTERNAL_CALL("VeltoEngine.GUI::BringWindowToFront", IMGUIBindings::GUI_CUSTOM_BringWindowToFront);
VELTO_INTERNAL_CALL("VeltoEngine.GUIClip::INTERNAL_CALL_SetMatrix",
                    IMGUIBindings::GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                    IMGUIBindings::GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                    IMGUIBindings::GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow);
VELTO_INTERNAL_CALL("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed",
                    IMGUIBindings::GUISettings_CUSTOM_Internal_GetCursorFlashSpeed);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint",
                    IMGUIBindings::GUIUtility_CUSTOM_Internal_GetPixelsPerPoint);
// Ids are handed out by the module in the order of the requests, so controls such as the box must
// ask on every event.
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::GetControlID", IMGUIBindings::GUIUtility_CUSTOM_GetControlID);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetHotControl",
                    IMGUIBindings::GUIUtility_CUSTOM_Internal_GetHotControl);
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::get_keyboardControl",
                    IMGUIBindings::GUIUtility_Get_Custom_PropKeyboardControl);
// Reached from EndGUI's guard object and from EndGUIFromException, the two ways a pass ends.
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_ExitGUI", IMGUIBindings::GUIUtility_CUSTOM_Internal_ExitGUI);
// The depth GUIUtility::RequireOnGuiContext tests before a control runs.
VELTO_INTERNAL_CALL("VeltoEngine.GUIUtility::Internal_GetGUIDepth",
                    IMGUIBindings::GUIUtility_CUSTOM_Internal_GetGUIDepth);
