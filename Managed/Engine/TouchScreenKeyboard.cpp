// VeltoEngine.TouchScreenKeyboard's bodies and internal calls, over the platform layer's
// on-screen keyboard.
#include "Managed/Engine/TouchScreenKeyboard.h"

#include <string>

#include "Managed/Engine/Application.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// Opens and drives the on-screen keyboard for a managed object that owns a native OnScreenKeyboard
// through m_Ptr. The constructor packs its options into a struct and passes them to the internal
// call that creates the native object and opens the keyboard. Instance calls test m_Ptr first, so
// after Destroy they report empty or false and ignore writes. The engine functions for text and
// state take no handle, so two live objects read the same keyboard state.
void TouchScreenKeyboard::Ctor(ManagedString* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                               bool multiline, bool secure, bool alert, ManagedString* textPlaceholder) {
  TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
  // The signed value is stored as unsigned and cast back by the internal call, which also reads
  // the flags below as "not zero".
  arguments.keyboardType = uint32_t(int32_t(keyboardType));
  arguments.autocorrection = autocorrection ? 1u : 0u;
  arguments.multiline = multiline ? 1u : 0u;
  arguments.secure = secure ? 1u : 0u;
  arguments.alert = alert ? 1u : 0u;
  TouchScreenKeyboard_InternalConstructorHelper(arguments, text, textPlaceholder);
}

// Frees the native object if the script never called Destroy; after an explicit Destroy there is
// nothing left to free.
void TouchScreenKeyboard::Finalize() { Destroy(); }

bool TouchScreenKeyboard::IsSupported() {
  // An allow list: a platform number that is not named here counts as unsupported.
  switch (Application::get_platform()) {
    case 8:
    case 11:
    case 21:
    case 22:
    case 23:
    case 26:
    case 30:
    case 31: return true;
    default: return false;
  }
}

TouchScreenKeyboard* TouchScreenKeyboard::OpenKeyboard(ManagedString* text, TouchScreenKeyboardType keyboardType,
                                                       bool autocorrection, bool multiline, bool secure, bool alert,
                                                       ManagedString* textPlaceholder) {
  // The constructor already opens the keyboard, so it has been requested by the time the object is
  // returned.
  auto* keyboard = RuntimeApi::New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert,
                                                        textPlaceholder);
  return keyboard;
}

bool TouchScreenKeyboard::TextIs(const ManagedString* expected) {
  const std::string text = m_Ptr ? EngineKeyboardGetText() : std::string();
  // A null expectation matches empty text, so it also matches an object without a native keyboard.
  // Other strings are compared by their UTF-8 bytes.
  return expected ? ScriptingStringToUTF8(const_cast<ManagedString*>(expected)) == text : text.empty();
}

bool TouchScreenKeyboard::TextIsUTF8(std::string_view expected) {
  return (m_Ptr ? EngineKeyboardGetText() : std::string()) == expected;
}

void TouchScreenKeyboard::GetSelection(int32_t& caret, int32_t& anchor) {
  // Zeroed first, so both outputs are defined even when there is no native keyboard.
  caret = anchor = 0;
  if (m_Ptr) EngineKeyboardGetSelection(caret, anchor);
}

}  // namespace VeltoEngine

namespace {

using VeltoEngine::TouchScreenKeyboard;

std::string Text(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

void TouchScreenKeyboard_CUSTOM_InternalConstructorHelper(
    TouchScreenKeyboard* self, VeltoEngine::TouchScreenKeyboard_InternalConstructorHelperArguments& arguments,
    ManagedString* text, ManagedString* placeholder) {
  // Running the helper again on the same object reuses its native keyboard, so the earlier one is
  // not leaked.
  if (!self->m_Ptr) self->m_Ptr = new OnScreenKeyboard();
  // Named locals keep the bytes alive while the open call below uses their c_str pointers.
  const std::string textBytes = Text(text), placeholderBytes = Text(placeholder);
  // Null text stays a null pointer, distinct from an empty string, whereas a null placeholder
  // becomes "".
  EngineKeyboardOpen(*self->m_Ptr, text ? textBytes.c_str() : nullptr, int32_t(arguments.keyboardType),
                     arguments.autocorrection != 0, arguments.multiline != 0, arguments.secure != 0,
                     arguments.alert != 0, placeholderBytes.c_str());
}

void TouchScreenKeyboard_CUSTOM_Destroy(TouchScreenKeyboard* self) {
  // Deleting null does nothing, and clearing the pointer afterwards lets Finalize follow an
  // explicit Destroy without freeing twice.
  delete self->m_Ptr;
  self->m_Ptr = nullptr;
}

ManagedString* TouchScreenKeyboard_Get_Custom_PropText(TouchScreenKeyboard* self) {
  const std::string text = self->m_Ptr ? EngineKeyboardGetText() : std::string();
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}
void TouchScreenKeyboard_Set_Custom_PropText(TouchScreenKeyboard* self, ManagedString* text) {
  // Null text is written as an empty string, which clears the field.
  if (self->m_Ptr) EngineKeyboardSetText(Text(text));
}
// Takes no object, so the setting applies whether or not a keyboard has been created.
void TouchScreenKeyboard_Set_Custom_PropHideInput(bool hide) { EngineKeyboardSetInputHidden(hide); }
bool TouchScreenKeyboard_Get_Custom_PropActive(TouchScreenKeyboard* self) {
  return self->m_Ptr && EngineKeyboardIsActive();
}
void TouchScreenKeyboard_Set_Custom_PropActive(TouchScreenKeyboard* self, bool active) {
  if (self->m_Ptr) EngineKeyboardSetActive(active);
}
// Once destroyed, the object reports false here even if input had finished, so code waiting for
// completion must read this before calling Destroy.
bool TouchScreenKeyboard_Get_Custom_PropDone(TouchScreenKeyboard* self) {
  return self->m_Ptr && EngineKeyboardIsDone();
}
bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(TouchScreenKeyboard* self) {
  return self->m_Ptr && EngineKeyboardWasCanceled();
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                    TouchScreenKeyboard_CUSTOM_InternalConstructorHelper);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::Destroy", TouchScreenKeyboard_CUSTOM_Destroy);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::get_text", TouchScreenKeyboard_Get_Custom_PropText);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::set_text", TouchScreenKeyboard_Set_Custom_PropText);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::set_hideInput", TouchScreenKeyboard_Set_Custom_PropHideInput);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::get_active", TouchScreenKeyboard_Get_Custom_PropActive);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::set_active", TouchScreenKeyboard_Set_Custom_PropActive);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::get_done", TouchScreenKeyboard_Get_Custom_PropDone);
VELTO_INTERNAL_CALL("VeltoEngine.TouchScreenKeyboard::get_wasCanceled", TouchScreenKeyboard_Get_Custom_PropWasCanceled);
