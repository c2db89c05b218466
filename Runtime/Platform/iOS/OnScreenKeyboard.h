#pragma once
// The on-screen keyboard: one shared KeyboardDelegate holds the editors (a multi-line text view
// or a single-line text field in its toolbar), follows the system keyboard's show, hide and
// frame notifications, and keeps the flags the engine polls (active, done, cancelled) and the
// text. Opening stores the parameters and queues the show for the next repaint. The system
// keyboard itself is the platform's (KeyboardSystemHooks, installed by the host: SDL's text
// input); the text typed reaches the editor in use through UpdateOnScreenKeyboard, the input
// step before every frame, or straight from the host (TakeTypedText): characters replace the
// selection at the caret, a backspace (0x08) removes the selection or the character before the
// caret, a return (0x0A or 0x0D) is the return key (a new line when multi-line) and an escape
// (0x1B) the Cancel button. A desktop's editing keys reach the editor as KeyboardEditKey
// (TakeEditKey): the caret's moves, deletion, select all and the clipboard's copy, cut and paste
// (the process copy buffer, which the host makes the system clipboard). Main thread only.

#include <cstdint>
#include <string>

/// A rectangle in the root view's points, origin top-left.
struct KeyboardRect {
  float x = 0, y = 0, width = 0, height = 0;
};

/// What setKeyboardParams: receives, in the system's values.
struct KeyboardParams {
  bool hasText = false;
  std::string text;
  std::string placeholder;
  int64_t keyboardType = 0;        // 0 default .. 7 e-mail address
  int64_t autocorrectionType = 0;  // 0 default, 1 no
  int64_t keyboardAppearance = 0;  // 0 default, 1 alert
  bool multiline = false;
  bool secure = false;
};

/// The platform's system keyboard as the delegate uses it; null entries do nothing.
struct KeyboardSystemHooks {
  /// The editor became first responder: the system keyboard comes up (and posts its did-show).
  void (*keyboardUp)() = nullptr;
  /// The editor resigned: the system keyboard goes (and posts its will-hide).
  void (*keyboardDown)() = nullptr;
  /// The status bar's height in points (null: no status bar).
  float (*statusBarHeight)() = nullptr;
  /// The screen's dots per inch.
  float (*screenDPI)() = nullptr;
  /// Whether a text holds an emoji (null: none does).
  bool (*containsEmoji)(const std::string& utf8) = nullptr;
};
void SetKeyboardSystemHooks(const KeyboardSystemHooks& hooks);

/// A desktop keyboard's editing keys, as the host hands them to the editor in use.
enum class KeyboardEditKey {
  kBackspace,  // the selection, or the character before the caret
  kDelete,     // the selection, or the character after the caret
  kLeft,       // the caret one character back (to the selection's start when one is made)
  kRight,      // the caret one character on (to the selection's end)
  kHome,       // the caret to the start
  kEnd,        // the caret to the end
  kReturn,     // Done (with shift, a new line in a multi-line editor)
  kEscape,     // the Cancel button
  kSelectAll,
  kCopy,   // the selection onto the clipboard (nothing for a secure editor)
  kCut,    // copy, then delete the selection (nothing for a secure editor)
  kPaste,  // the clipboard's text in place of the selection (line breaks as spaces single-line)
};

class KeyboardDelegate {
 public:
  /// Creates the shared instance; a second call is a programming error.
  static void Initialize();
  /// The shared instance, created on first use.
  static KeyboardDelegate& Instance();
  /// The shared instance or null.
  static KeyboardDelegate* Existing();
  /// Drops the shared instance (the host's shutdown and tests).
  static void Destroy();
  /// Around an interface rotation: hidden during it and shown after, the flags unchanged.
  static void StartReorientation();
  static void FinishReorientation();

  void SetKeyboardParams(const KeyboardParams& params);
  void Show() { ShowUI(); }
  /// hideUI, then done.
  void Hide();
  void ShowUI();
  void HideUI();
  void SystemHideKeyboard();
  void UpdateInputHidden();
  void PositionInput(const KeyboardRect& keyboard, float x, float y);
  void ShouldHideInput(bool requested);
  /// The keyboard's area with the edit view's frame when shown.
  KeyboardRect QueryArea() const;
  /// The text given at open when cancelled, else the editor's.
  std::string GetText() const;
  void SetText(const std::string& text);

  bool IsActive() const { return m_Active; }
  bool IsDone() const { return m_Done; }
  bool WasCanceled() const { return m_Canceled; }
  bool IsMultiline() const { return m_Multiline; }
  bool IsInputHidden() const { return m_InputHidden; }
  bool IsEditViewHidden() const { return m_EditViewHidden; }
  bool IsFirstResponder() const { return m_FirstResponder; }
  bool IsRotating() const { return m_Rotating; }
  /// The text field's return key: 9 (done) while the input is hidden, else 0.
  int32_t GetReturnKeyType() const { return m_ReturnKeyType; }
  /// The editor's traits: capitalisation (0 none for URL and e-mail keyboards, else 2 sentences).
  int32_t GetAutocapitalizationType() const { return m_Autocapitalization; }
  const KeyboardParams& GetParams() const { return m_Params; }
  const KeyboardRect& GetEditViewFrame() const { return m_EditViewFrame; }

  /// The editors' delegate operations.
  bool TextFieldShouldReturn();
  void TextInputDone() { Hide(); }
  /// The text field's end of editing: TextInputDone, except while a reorientation hides the
  /// keyboard, which leaves the flags as they are.
  void TextFieldDidEndEditing();
  void TextInputCancel();
  /// Whether the single-line field takes the replacement (no emoji).
  bool ShouldChangeCharacters(const std::string& replacement) const;
  /// The system keyboard's notifications: its end frame in the root view's points.
  void KeyboardDidShow(const KeyboardRect& frame);
  void KeyboardWillHide() { SystemHideKeyboard(); }
  void KeyboardDidChangeFrame(const KeyboardRect& frame, float rootHeight);

  /// Typed UTF-8 text into the editor in use while it is first responder (see above).
  void TakeTypedText(const std::string& typed);
  /// An editing key into the editor in use while it is first responder; with `extend` (shift
  /// held) a caret move extends the selection. False when no editor takes keys.
  bool TakeEditKey(KeyboardEditKey key, bool extend = false);
  /// The editor's caret and the selection's other end, in bytes of its UTF-8 text (equal when
  /// nothing is selected). Opening and SetText put both at the end.
  size_t GetCaret() const { return m_Caret; }
  size_t GetSelectionAnchor() const { return m_Anchor; }

 private:
  KeyboardDelegate() = default;
  std::string& EditorText() { return m_Multiline ? m_TextViewText : m_TextFieldText; }
  const std::string& EditorText() const { return m_Multiline ? m_TextViewText : m_TextFieldText; }
  /// The selection in place of the text (nothing when none is made); the caret after it.
  void ReplaceSelection(const std::string& text);
  void CaretToEnd() { m_Caret = m_Anchor = EditorText().size(); }
  /// Caret and anchor held to the text and to character starts.
  void HoldSelection();

  KeyboardParams m_Params;
  std::string m_TextViewText;
  std::string m_TextFieldText;
  std::string m_InitialText;
  KeyboardRect m_Area;
  KeyboardRect m_EditViewFrame;
  int64_t m_KeyboardType = 0;
  int32_t m_ReturnKeyType = 0;
  int32_t m_Autocapitalization = 2;
  bool m_Multiline = false;
  bool m_InputHidden = false;
  bool m_Active = false;
  bool m_Done = false;
  bool m_Canceled = false;
  bool m_Rotating = false;
  bool m_EditViewHidden = true;
  bool m_EditViewShown = false;  // in the root view
  bool m_FirstResponder = false;
  size_t m_Caret = 0;
  size_t m_Anchor = 0;
};

/// The engine's keyboard object (made by the managed keyboard's open): the engine's type 0..7, a
/// copy of the placeholder and four flags.
struct OnScreenKeyboard {
  int32_t keyboardType = 0;
  std::string placeholder;
  bool autocorrection = false;
  bool multiline = false;
  bool secure = false;
  bool alert = false;
};

// The keyboard's C entry points.
void KeyboardSetParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder);
void KeyboardShow();
void KeyboardHide();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hidden);

// The engine's side (the managed keyboard's bindings). A keyboard type outside 0..7 opens the
// default keyboard.
void EngineKeyboardOpen(OnScreenKeyboard& keyboard, const char* text, int32_t keyboardType, bool autocorrection,
                        bool multiline, bool secure, bool alert, const char* placeholder);
bool EngineKeyboardIsActive();
bool EngineKeyboardIsDone();
bool EngineKeyboardWasCanceled();
void EngineKeyboardSetInputHidden(bool hidden);
std::string EngineKeyboardGetText();
/// The editor's caret and the other end of its selection in UTF-16 code units of its text (as
/// managed strings count), both 0 without a keyboard.
void EngineKeyboardGetSelection(int32_t& caret, int32_t& anchor);
void EngineKeyboardSetText(const std::string& text);
void EngineKeyboardSetActive(bool active);
/// The player calls it when a scene load starts.
void EngineKeyboardHide();
void EngineQueueKeyboardShow();
/// At the start of every repaint: the queued show.
void FlushPendingKeyboardShow();
/// Feeds the editor in use the text typed this frame (the input manager's input string).
void UpdateOnScreenKeyboard();
