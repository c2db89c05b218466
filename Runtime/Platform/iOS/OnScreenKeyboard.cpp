#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"

namespace {

std::unique_ptr<KeyboardDelegate> s_Instance;
KeyboardSystemHooks s_Hooks;
bool s_RequestedHideInput = false;
bool s_HideInputPending = false;
bool s_PendingShow = false;
// The toolbars' identities: their touches are not the game's.
const char kViewToolbar = 0;
const char kFieldToolbar = 0;

[[noreturn]] void AssertionFailure(const char* what) {
  std::fprintf(stderr, "*** Assertion failure in Runtime/Platform/iOS/OnScreenKeyboard: %s\n", what);
  std::abort();
}

/// Removes the last UTF-8 character (its continuation bytes with it).
void RemoveLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xC0) != 0x80) break;
  }
}

/// The engine's keyboard type as the system's: 0..7 the same, any other the default.
int64_t SystemKeyboardType(int32_t type) { return type >= 0 && type <= 7 ? type : 0; }

}  // namespace

void SetKeyboardSystemHooks(const KeyboardSystemHooks& hooks) { s_Hooks = hooks; }

void KeyboardDelegate::Initialize() {
  if (s_Instance) AssertionFailure("[KeyboardDelegate Initialize] called after creating keyboard");
  s_Instance.reset(new KeyboardDelegate());
  // createToolbarWithView: registers both toolbars with the touch code as ignored.
  RegisterTouchView(&kViewToolbar, 0);
  RegisterTouchView(&kFieldToolbar, 0);
}

KeyboardDelegate& KeyboardDelegate::Instance() {
  if (!s_Instance) Initialize();
  return *s_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing() { return s_Instance.get(); }

void KeyboardDelegate::Destroy() {
  s_Instance.reset();
  ForgetTouchView(&kViewToolbar);
  ForgetTouchView(&kFieldToolbar);
  s_RequestedHideInput = s_HideInputPending = s_PendingShow = false;
}

void KeyboardDelegate::StartReorientation() {
  KeyboardDelegate* keyboard = Existing();
  if (!keyboard || !keyboard->m_Active) return;
  // Marked first: the text field's end of editing that the hiding posts must not end the input.
  keyboard->m_Rotating = true;
  keyboard->HideUI();
}

void KeyboardDelegate::FinishReorientation() {
  KeyboardDelegate* keyboard = Existing();
  if (!keyboard || !keyboard->m_Rotating) return;
  keyboard->ShowUI();
  keyboard->m_Rotating = false;
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& params) {
  if (m_Active) Hide();
  m_Params = params;
  m_InitialText = params.hasText ? params.text : std::string();
  m_Multiline = params.multiline;
  m_KeyboardType = params.keyboardType;
  m_Autocapitalization = m_KeyboardType == 3 || m_KeyboardType == 7 ? 0 : 2;
  if (m_Multiline)
    m_TextViewText = m_InitialText;
  else
    m_TextFieldText = m_InitialText;
  ShouldHideInput(s_RequestedHideInput);
  m_Done = m_Canceled = false;
  m_Active = true;
}

void KeyboardDelegate::Hide() {
  HideUI();
  m_Done = true;
}

void KeyboardDelegate::ShowUI() {
  m_EditViewHidden = true;
  m_EditViewShown = true;
  if (m_FirstResponder) return;
  m_FirstResponder = true;
  if (s_Hooks.keyboardUp) s_Hooks.keyboardUp();
}

void KeyboardDelegate::HideUI() {
  const bool wasResponder = m_FirstResponder;
  m_FirstResponder = false;
  if (wasResponder && s_Hooks.keyboardDown) s_Hooks.keyboardDown();
  m_EditViewShown = false;
  m_EditViewHidden = true;
}

void KeyboardDelegate::SystemHideKeyboard() {
  // The edit view is never first responder itself (its editor is), as on the device.
  m_Active = false;
  m_EditViewHidden = true;
  m_Area = KeyboardRect();
}

void KeyboardDelegate::UpdateInputHidden() {
  if (s_HideInputPending) {
    ShouldHideInput(s_RequestedHideInput);
    s_HideInputPending = false;
  }
  m_ReturnKeyType = m_InputHidden ? 9 : 0;
  m_EditViewHidden = m_InputHidden;
}

void KeyboardDelegate::PositionInput(const KeyboardRect& keyboard, float x, float y) {
  if (m_Multiline) {
    const float dpi = s_Hooks.screenDPI ? s_Hooks.screenDPI() : 0.0f;
    m_EditViewFrame = {0, y - 64, keyboard.width, dpi > 300 ? 75.0f : 100.0f};
  } else {
    const float statusBar = s_Hooks.statusBarHeight ? float(int32_t(s_Hooks.statusBarHeight())) : 0.0f;
    m_EditViewFrame = {0, y - 64 - statusBar, keyboard.width, 64};
  }
  m_Area = {x, y, keyboard.width, keyboard.height};
  UpdateInputHidden();
}

void KeyboardDelegate::ShouldHideInput(bool requested) {
  const int64_t type = m_KeyboardType;
  m_InputHidden = requested && (type == 0 || type == 1 || type == 2 || type == 3 || type == 7);
}

KeyboardRect KeyboardDelegate::QueryArea() const {
  if (m_EditViewHidden) return m_Area;
  const float left = std::min(m_Area.x, m_EditViewFrame.x), top = std::min(m_Area.y, m_EditViewFrame.y);
  const float right = std::max(m_Area.x + m_Area.width, m_EditViewFrame.x + m_EditViewFrame.width);
  const float bottom = std::max(m_Area.y + m_Area.height, m_EditViewFrame.y + m_EditViewFrame.height);
  return {left, top, right - left, bottom - top};
}

std::string KeyboardDelegate::GetText() const { return m_Canceled ? m_InitialText : EditorText(); }

void KeyboardDelegate::SetText(const std::string& text) { EditorText() = text; }

bool KeyboardDelegate::TextFieldShouldReturn() {
  Hide();
  return true;
}

void KeyboardDelegate::TextFieldDidEndEditing() {
  if (!m_Rotating) TextInputDone();
}

void KeyboardDelegate::TextInputCancel() {
  m_Canceled = true;
  Hide();
}

bool KeyboardDelegate::ShouldChangeCharacters(const std::string& replacement) const {
  return !(s_Hooks.containsEmoji && s_Hooks.containsEmoji(replacement));
}

void KeyboardDelegate::KeyboardDidShow(const KeyboardRect& frame) {
  PositionInput(frame, frame.x, frame.y);
  m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const KeyboardRect& frame, float rootHeight) {
  m_Active = true;
  if (frame.y >= rootHeight)
    SystemHideKeyboard();
  else
    PositionInput(frame, frame.x, frame.y);
}

void KeyboardDelegate::TakeTypedText(const std::string& typed) {
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    if (m_Multiline || ShouldChangeCharacters(pending)) EditorText() += pending;
    pending.clear();
  };
  for (const char c : typed) {
    if (!m_FirstResponder) return;
    switch (c) {
      case '\b':
        flush();
        RemoveLastCharacter(EditorText());
        break;
      case '\n':
      case '\r':
        flush();
        if (m_Multiline)
          EditorText() += '\n';
        else
          TextFieldShouldReturn();
        break;
      case '\x1B':
        flush();
        TextInputCancel();
        break;
      default: pending += c;
    }
  }
  flush();
}

// --- C entry points ------------------------------------------------------------------------------

void KeyboardSetParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder) {
  KeyboardParams params;
  params.hasText = text != nullptr;
  params.text = text ? text : "";
  params.placeholder = placeholder ? placeholder : "";
  params.keyboardType = SystemKeyboardType(keyboardType);
  params.autocorrectionType = autocorrection ? 0 : 1;
  params.keyboardAppearance = alert ? 1 : 0;
  params.multiline = multiline;
  params.secure = secure;
  KeyboardDelegate::Instance().SetKeyboardParams(params);
}

void KeyboardShow() {
  if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing()) keyboard->Show();
}
void KeyboardHide() {
  if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing()) keyboard->Hide();
}
void KeyboardSetText(const char* text) { KeyboardDelegate::Instance().SetText(text ? text : ""); }
std::string KeyboardGetText() {
  const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
  return keyboard ? keyboard->GetText() : std::string();
}
bool KeyboardIsActive() { return KeyboardDelegate::Existing() && KeyboardDelegate::Existing()->IsActive(); }
bool KeyboardIsDone() { return KeyboardDelegate::Existing() && KeyboardDelegate::Existing()->IsDone(); }
bool KeyboardWasCanceled() { return KeyboardDelegate::Existing() && KeyboardDelegate::Existing()->WasCanceled(); }

void KeyboardSetInputHidden(bool hidden) {
  s_RequestedHideInput = hidden;
  s_HideInputPending = true;
  if (KeyboardIsActive()) KeyboardDelegate::Existing()->UpdateInputHidden();
}

// --- The engine's side ---------------------------------------------------------------------------

void EngineKeyboardOpen(OnScreenKeyboard& keyboard, const char* text, int32_t keyboardType, bool autocorrection,
                        bool multiline, bool secure, bool alert, const char* placeholder) {
  keyboard.keyboardType = keyboardType;
  keyboard.placeholder = placeholder ? placeholder : "";
  keyboard.autocorrection = autocorrection;
  keyboard.multiline = multiline;
  keyboard.secure = secure;
  keyboard.alert = alert;
  KeyboardSetParams(keyboardType, autocorrection, multiline, secure, alert, text, placeholder);
  EngineQueueKeyboardShow();
}

bool EngineKeyboardIsActive() { return KeyboardIsActive(); }
bool EngineKeyboardIsDone() { return KeyboardIsDone(); }
bool EngineKeyboardWasCanceled() { return KeyboardWasCanceled(); }
void EngineKeyboardSetInputHidden(bool hidden) { KeyboardSetInputHidden(hidden); }
std::string EngineKeyboardGetText() { return KeyboardGetText(); }
void EngineKeyboardSetText(const std::string& text) { KeyboardSetText(text.c_str()); }
void EngineKeyboardSetActive(bool active) {
  if (active)
    KeyboardShow();
  else
    KeyboardHide();
}
void EngineKeyboardHide() { KeyboardHide(); }
void EngineQueueKeyboardShow() { s_PendingShow = true; }

void FlushPendingKeyboardShow() {
  if (!s_PendingShow) return;
  KeyboardShow();
  s_PendingShow = false;
}

void UpdateOnScreenKeyboard() {
  KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
  const InputManager* input = GetInputManager();
  if (!keyboard || !input || input->GetInputString().empty()) return;
  const CoreString& typed = input->GetInputString();
  keyboard->TakeTypedText(std::string(typed.c_str(), typed.size()));
}
