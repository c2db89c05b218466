/*
 * Turns engine calls, system keyboard notifications and typed text into the state of one shared
 * delegate, which the engine polls. An open stores its parameters and sets s_PendingShow;
 * FlushPendingKeyboardShow later makes the editor first responder, and the frame notifications
 * that follow place and reveal the edit view. Typed text and editing keys are taken while the
 * editor is first responder, and their changes to the text go through ReplaceSelection. Return,
 * escape and the hide calls end in Hide, which resigns the editor and sets the done flag. A
 * hide-input request is kept in statics, so one made before an open still applies to it.
 */
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Runtime/Core/Utilities/CopyBuffer.h"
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
// Only the addresses matter, not the values: two separate objects have two different addresses, so
// each toolbar can be registered and forgotten on its own.
const char kFieldToolbar = 0;

[[noreturn]] void AssertionFailure(const char* what) {
  std::fprintf(stderr, "*** Assertion failure in Runtime/Platform/iOS/OnScreenKeyboard: %s\n", what);
  std::abort();
}

// UTF-8 continuation bytes have the bit form 10xxxxxx. In "é" (C3 A9) the second byte matches, and
// the first, the lead byte, does not.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/// The start of the UTF-8 character before `at` (0 at the start).
size_t PreviousCharacter(const std::string& text, size_t at) {
  // The decrement sits in the condition, so at least one byte is stepped over before the test. In
  // "aé" (61 C3 A9), starting from 3, it passes A9 at 2 and stops at C3, returning 1.
  while (at > 0 && IsContinuation(text[--at])) {
  }
  return at;
}

/// The start of the UTF-8 character after the one at `at` (the size at the end).
size_t NextCharacter(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  // The increment comes before the bounds test, so text[at] is read only inside the string. In
  // "aé", starting from 1, it skips A9 at 2 and stops at the size, 3.
  while (++at < text.size() && IsContinuation(text[at])) {
  }
  return at;
}

/// A single-line editor's form of pasted text: every line break one space.
std::string SingleLine(std::string text) {
  // Erasing the '\r' leaves the '\n' at the same offset, so the search can resume from there. The
  // pair has to shrink first: "a\r\nb" then becomes "a b" with one space, not two.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

/// The engine's keyboard type as the system's: 0..7 the same, any other the default.
int64_t SystemKeyboardType(int32_t type) { return type >= 0 && type <= 7 ? type : 0; }

}  // namespace

// The hooks are copied and outlive Destroy, so a delegate created later uses them too.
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

// The toolbar registrations are undone with the instance, and the request flags cleared, so that a
// later Initialize starts with no queued show and no hide request left over.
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
  // HideUI rather than Hide, because Hide would set the done flag and the engine would take the
  // rotation for the end of the entry.
  keyboard->HideUI();
}

void KeyboardDelegate::FinishReorientation() {
  KeyboardDelegate* keyboard = Existing();
  if (!keyboard || !keyboard->m_Rotating) return;
  // m_Rotating is still set during the show and is dropped afterwards, so an end of editing
  // reported from within the hook is ignored here as well.
  keyboard->ShowUI();
  keyboard->m_Rotating = false;
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& params) {
  // An entry still open is closed with its own parameters before they are overwritten. The done
  // flag this sets is cleared again further down.
  if (m_Active) Hide();
  m_Params = params;
  m_InitialText = params.hasText ? params.text : std::string();
  m_Multiline = params.multiline;
  m_KeyboardType = params.keyboardType;
  // Types 3 and 7 get no capitalisation; the rest get 2.
  m_Autocapitalization = m_KeyboardType == 3 || m_KeyboardType == 7 ? 0 : 2;
  if (m_Multiline)
    m_TextViewText = m_InitialText;
  else
    m_TextFieldText = m_InitialText;
  // CaretToEnd measures the editor that m_Multiline selects, so it has to follow both the mode and
  // the text. The other editor's text is left as it was.
  CaretToEnd();
  ShouldHideInput(s_RequestedHideInput);
  m_Done = m_Canceled = false;
  // Active from the moment of opening, before the system keyboard is up, so an engine that polls
  // between the open and the queued show does not see the entry as gone.
  m_Active = true;
}

void KeyboardDelegate::Hide() {
  HideUI();
  m_Done = true;
}

void KeyboardDelegate::ShowUI() {
  // The edit view enters hidden. UpdateInputHidden, reached through PositionInput once the
  // keyboard's frame is known, is what can reveal it, so it is not seen at an old position.
  m_EditViewHidden = true;
  m_EditViewShown = true;
  // A repeated show does not raise the system keyboard a second time.
  if (m_FirstResponder) return;
  m_FirstResponder = true;
  if (s_Hooks.keyboardUp) s_Hooks.keyboardUp();
}

void KeyboardDelegate::HideUI() {
  const bool wasResponder = m_FirstResponder;
  // Cleared before the hook runs: if the hook leads back here through TextFieldDidEndEditing, the
  // nested call finds no responder and does not call keyboardDown again.
  m_FirstResponder = false;
  if (wasResponder && s_Hooks.keyboardDown) s_Hooks.keyboardDown();
  m_EditViewShown = false;
  m_EditViewHidden = true;
}

void KeyboardDelegate::SystemHideKeyboard() {
  // The edit view is never first responder itself (its editor is), as on the device.
  m_Active = false;
  m_EditViewHidden = true;
  // An empty area makes QueryArea report a zero rectangle, since the hidden edit view is left out
  // of it too.
  m_Area = KeyboardRect();
}

void KeyboardDelegate::UpdateInputHidden() {
  // A request that came while no keyboard was active is applied here, at the next positioning.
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
    // Without a screenDPI hook the density counts as 0, which gives the taller height of 100.
    m_EditViewFrame = {0, y - 64, keyboard.width, dpi > 300 ? 75.0f : 100.0f};
  } else {
    const float statusBar = s_Hooks.statusBarHeight ? float(int32_t(s_Hooks.statusBarHeight())) : 0.0f;
    // The status bar's height is cut to whole points. With the keyboard at y 500 and a bar of
    // 20.5, the field's top is 500 - 64 - 20 = 416.
    m_EditViewFrame = {0, y - 64 - statusBar, keyboard.width, 64};
  }
  m_Area = {x, y, keyboard.width, keyboard.height};
  UpdateInputHidden();
}

void KeyboardDelegate::ShouldHideInput(bool requested) {
  const int64_t type = m_KeyboardType;
  // The request is granted just for these keyboard types; with another type the edit view stays
  // visible whatever was asked.
  m_InputHidden = requested && (type == 0 || type == 1 || type == 2 || type == 3 || type == 7);
}

KeyboardRect KeyboardDelegate::QueryArea() const {
  if (m_EditViewHidden) return m_Area;
  // The result is the smallest rectangle around both. A keyboard at (0, 500) of 400 x 300 with a
  // field at (0, 416) of 400 x 64 gives (0, 416) of 400 x 384.
  const float left = std::min(m_Area.x, m_EditViewFrame.x), top = std::min(m_Area.y, m_EditViewFrame.y);
  const float right = std::max(m_Area.x + m_Area.width, m_EditViewFrame.x + m_EditViewFrame.width);
  const float bottom = std::max(m_Area.y + m_Area.height, m_EditViewFrame.y + m_EditViewFrame.height);
  return {left, top, right - left, bottom - top};
}

std::string KeyboardDelegate::GetText() const { return m_Canceled ? m_InitialText : EditorText(); }

void KeyboardDelegate::SetText(const std::string& text) {
  EditorText() = text;
  CaretToEnd();
}

bool KeyboardDelegate::TextFieldShouldReturn() {
  Hide();
  return true;
}

void KeyboardDelegate::TextFieldDidEndEditing() {
  if (!m_Rotating) TextInputDone();
}

void KeyboardDelegate::TextInputCancel() {
  // Set before Hide, so that a GetText made from the keyboardDown hook already returns the initial
  // text. A cancelled entry ends up both cancelled and done.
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
  // Set first, because SystemHideKeyboard below must be able to clear it again. A frame that
  // starts at or beneath the root view's bottom edge, such as y 800 in a height of 800, means the
  // keyboard has left the screen.
  m_Active = true;
  if (frame.y >= rootHeight)
    SystemHideKeyboard();
  else
    PositionInput(frame, frame.x, frame.y);
}

// Offsets past the end go to the end, and one inside a character goes back to its lead byte:
// offset 1 in "é" becomes 0. Without this an edit could split a character and leave invalid UTF-8.
void KeyboardDelegate::HoldSelection() {
  const std::string& text = EditorText();
  for (size_t* at : {&m_Caret, &m_Anchor}) {
    *at = std::min(*at, text.size());
    while (*at > 0 && *at < text.size() && IsContinuation(text[*at])) --*at;
  }
}

void KeyboardDelegate::ReplaceSelection(const std::string& text) {
  HoldSelection();
  const size_t low = std::min(m_Caret, m_Anchor), high = std::max(m_Caret, m_Anchor);
  EditorText().replace(low, high - low, text);
  // With "abcd", anchor 1 and caret 3, inserting "X" gives "aXd" with both offsets at 2. An empty
  // text is a plain deletion.
  m_Caret = m_Anchor = low + text.size();
}

void KeyboardDelegate::TakeTypedText(const std::string& typed) {
  std::string pending;
  // Ordinary bytes are gathered into runs so that multi-byte characters stay whole and the emoji
  // check sees complete text. A run is accepted or refused as one piece, and the check applies to
  // the single-line field alone.
  auto flush = [&] {
    if (pending.empty()) return;
    if (m_Multiline || ShouldChangeCharacters(pending)) ReplaceSelection(pending);
    pending.clear();
  };
  for (const char c : typed) {
    // Tested for each byte because a return or an escape can close the editor midway. For "ab\ncd"
    // in a single-line field, "ab" is inserted, the return hides the keyboard, and "cd" is
    // dropped.
    if (!m_FirstResponder) return;
    switch (c) {
      case '\b':
        // Each control character flushes first, so that it acts on the text typed before it:
        // "ab\b" leaves "a".
        flush();
        TakeEditKey(KeyboardEditKey::kBackspace);
        break;
      case '\n':
      case '\r':
        // A typed line break: a new line in a multi-line editor, else the return key.
        flush();
        if (m_Multiline)
          ReplaceSelection("\n");
        else
          TextFieldShouldReturn();
        break;
      case '\x1B':
        flush();
        TakeEditKey(KeyboardEditKey::kEscape);
        break;
      default: pending += c;
    }
  }
  flush();
}

bool KeyboardDelegate::TakeEditKey(KeyboardEditKey key, bool extend) {
  if (!m_FirstResponder) return false;
  HoldSelection();
  const std::string& text = EditorText();
  const bool selected = m_Caret != m_Anchor;
  const size_t low = std::min(m_Caret, m_Anchor), high = std::max(m_Caret, m_Anchor);
  // A caret move: the caret goes, the anchor follows unless the selection is extended.
  auto move = [&](size_t to) {
    m_Caret = to;
    if (!extend) m_Anchor = to;
  };
  switch (key) {
    case KeyboardEditKey::kBackspace:
      // With nothing selected, the anchor is moved to make a one-character selection, which the
      // shared replacement then removes. At the start of the text that selection is empty and
      // nothing changes.
      if (!selected) m_Anchor = PreviousCharacter(text, m_Caret);
      ReplaceSelection({});
      break;
    case KeyboardEditKey::kDelete:
      if (!selected) m_Anchor = NextCharacter(text, m_Caret);
      ReplaceSelection({});
      break;
    // In "abcd" with anchor 1 and caret 3, left collapses both to 1, while an extending left moves
    // just the caret, to 2.
    case KeyboardEditKey::kLeft: move(selected && !extend ? low : PreviousCharacter(text, m_Caret)); break;
    case KeyboardEditKey::kRight: move(selected && !extend ? high : NextCharacter(text, m_Caret)); break;
    case KeyboardEditKey::kHome: move(0); break;
    case KeyboardEditKey::kEnd: move(text.size()); break;
    case KeyboardEditKey::kReturn:
      // Done, as a desktop's Enter ends an entry; with shift a multi-line editor takes a new line.
      if (m_Multiline && extend)
        ReplaceSelection("\n");
      else
        TextFieldShouldReturn();
      break;
    case KeyboardEditKey::kEscape: TextInputCancel(); break;
    case KeyboardEditKey::kSelectAll:
      m_Anchor = 0;
      m_Caret = text.size();
      break;
    case KeyboardEditKey::kCopy:
    case KeyboardEditKey::kCut:
      // A secure editor's text never leaves it.
      if (!selected || m_Params.secure) break;
      // The copy is made before a cut changes the text, since `text` refers to the editor's own
      // string and low and high are offsets into it.
      SetCopyBuffer(CoreString(text.c_str() + low, high - low));
      if (key == KeyboardEditKey::kCut) ReplaceSelection({});
      break;
    case KeyboardEditKey::kPaste: {
      const CoreString copied = GetCopyBuffer();
      std::string pasted(copied.c_str(), copied.size());
      // Line breaks are replaced before the emoji check and the insertion, so the field's text
      // gains none from a paste.
      if (!m_Multiline) pasted = SingleLine(std::move(pasted));
      if (!pasted.empty() && (m_Multiline || ShouldChangeCharacters(pasted))) ReplaceSelection(pasted);
      break;
    }
  }
  return true;
}

// --- C entry points ------------------------------------------------------------------------------

void KeyboardSetParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder) {
  KeyboardParams params;
  // A null text and an empty one both open an empty editor; hasText keeps the difference.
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

// The request is recorded even when no keyboard is active. It stays pending until
// UpdateInputHidden runs, at once for an active keyboard, otherwise when the next one is
// positioned.
void KeyboardSetInputHidden(bool hidden) {
  s_RequestedHideInput = hidden;
  s_HideInputPending = true;
  if (KeyboardIsActive()) KeyboardDelegate::Existing()->UpdateInputHidden();
}

// --- The engine's side ---------------------------------------------------------------------------

void EngineKeyboardOpen(OnScreenKeyboard& keyboard, const char* text, int32_t keyboardType, bool autocorrection,
                        bool multiline, bool secure, bool alert, const char* placeholder) {
  // The engine's object keeps the type as given, while the delegate receives the mapped one: for
  // 12 they hold 12 and 0.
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

void EngineKeyboardGetSelection(int32_t& caret, int32_t& anchor) {
  caret = anchor = 0;
  const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
  if (!keyboard) return;
  // UTF-16 units up to a byte offset: one per character, two for one beyond the basic plane.
  const std::string text = keyboard->GetText();
  const auto units = [&text](size_t end) {
    int32_t count = 0;
    // The end is clamped because GetText returns the initial text after a cancel, while the
    // offsets belong to the editor's text.
    for (size_t i = 0; i < std::min(end, text.size()); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Continuation bytes add nothing, and lead bytes from F0 up start four-byte characters,
      // which need a surrogate pair. For "aé😀", 7 bytes long, an offset of 7 gives 1 + 1 + 2 = 4
      // units.
      if ((c & 0xC0) != 0x80) count += c >= 0xF0 ? 2 : 1;
    }
    return count;
  };
  caret = units(keyboard->GetCaret());
  anchor = units(keyboard->GetSelectionAnchor());
}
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
  // Built from pointer and size, so that a zero byte within the input does not cut it short.
  keyboard->TakeTypedText(std::string(typed.c_str(), typed.size()));
}
