// The input field's model (content types, validation, text assignment and its events) and its
// editing: key events, typed and pasted characters, caret movement, the clipboard and pointer
// selection. The label, caret and focus live in InputFieldView.cpp.
//
// Sections: helpers and set-up; model; key editing; pointer selection.
#include "Managed/UI/Widgets/InputField.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Managed/Engine/YieldDirective.h"
#include "Runtime/Player/InputEvent.h"

namespace VeltoEngine::UI {

// --- helpers and set-up --------------------------------------------------------------------------

namespace {
namespace ES = VeltoEngine::EventSystems;

// A null string reads as empty. Edits are made on this copy and turned into a new managed string
// by FieldString.
std::u16string FieldChars(const ManagedString* s) {
  return s ? std::u16string(s->GetChars(), size_t(s->GetLength())) : std::u16string();
}
// Two nulls are equal, but null and an empty string are not. The comparison goes by UTF-16 unit,
// with no regard to case or culture.
bool FieldSame(const ManagedString* a, const ManagedString* b) {
  if (a == b) return true;
  if (!a || !b || a->GetLength() != b->GetLength()) return false;
  return std::char_traits<char16_t>::compare(a->GetChars(), b->GetChars(), size_t(a->GetLength())) == 0;
}
ManagedString* FieldString(const std::u16string& s) { return RuntimeApi::NewStringFromUTF16(s.data(), s.size()); }

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}
// The characters an e-mail address's local part may hold beside letters, digits and dots.
constexpr std::u16string_view kEmailSpecialCharacters = u"!#$%&'*+-/=?^_`{|}~";
// Where a word-wise caret move stops.
constexpr char16_t kWordSeparators[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};

// These wide-character helpers depend on the C locale, unlike the fixed ranges of
// IsAsciiLetterOrDigit. They see one UTF-16 unit at a time, so a character made of two units is
// not recognised as a whole.
bool IsFieldLetter(char16_t c) { return std::iswalpha(wint_t(c)) != 0; }
bool IsFieldUpper(char16_t c) { return std::iswupper(wint_t(c)) != 0; }
bool IsFieldLower(char16_t c) { return std::iswlower(wint_t(c)) != 0; }
char16_t FieldUpper(char16_t c) { return char16_t(std::towupper(wint_t(c))); }
char16_t FieldLower(char16_t c) { return char16_t(std::towlower(wint_t(c))); }

// Key codes and modifier bits of the engine's events.
constexpr int32_t kKeyBackspace = 8, kKeyDelete = 127, kKeyHome = 278, kKeyEnd = 279, kKeyA = 97, kKeyC = 99,
                  kKeyV = 118, kKeyX = 120, kKeyLeft = 276, kKeyRight = 275, kKeyUp = 273, kKeyDown = 274,
                  kKeyReturn = 13, kKeyEnter = 271;

// Three platform codes use the command bit as the shortcut modifier, the others the control bit.
int32_t ShortcutBit() {
  const int32_t platform = VeltoEngine::Application::get_platform();
  return (platform == 0 || platform == 1 || platform == 3) ? ::InputEvent::kCommand : ::InputEvent::kControl;
}

// Below 0 the choice is left to the touch keyboard test; 1 forces in-place editing on, and other
// values from 0 up force it off.
int32_t s_InPlaceEditingOverride = -1;
}  // namespace

void InputField::OverrideInPlaceEditing(int32_t mode) { s_InPlaceEditingOverride = mode; }

// AppendChar and AppendString do nothing when this is false, so typed and pasted characters then
// never reach m_Text.
bool InputField::InPlaceEditing() {
  if (s_InPlaceEditingOverride >= 0) return s_InPlaceEditingOverride == 1;
  return !VeltoEngine::TouchScreenKeyboard::IsSupported();
}

// The word searches read s_Separators without a check, so this has to run before them.
void InputField::StaticCtor() {
  s_Separators = ManagedArrayOf<char16_t>::New(std::size(kWordSeparators));
  for (size_t i = 0; i < std::size(kWordSeparators); ++i) (*s_Separators)[i] = kWordSeparators[i];
}

void InputField::InitInputField() {
  m_AsteriskChar = u'*';
  m_OnEndEdit = RuntimeApi::New<UIInputSubmitEvent>();
  m_OnValueChanged = RuntimeApi::New<UIInputChangeEvent>();
  m_CaretColor = VeltoEngine::Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
  m_SelectionColor = VeltoEngine::Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
  m_Text = MakeManagedString("");
  m_CaretBlinkRate = 0.85f;
  m_CaretWidth = 1;
  m_TextAtActivation = MakeManagedString("");
  // One event object for the field's lifetime; OnUpdateSelectedBody refills it for each event it
  // pops.
  m_ProcessingEvent = RuntimeApi::New<VeltoEngine::Event>();
}

int32_t InputField::TextLength() const { return m_Text ? m_Text->GetLength() : 0; }

int32_t InputField::CompositionLength() {
  ManagedString* composition = VeltoEngine::Input::get_compositionString();
  return composition ? composition->GetLength() : 0;
}

// --- model ---------------------------------------------------------------------------------------

void InputField::EnforceContentType() {
  using CT = UIInputContentType;
  // A preset overwrites the input type, keyboard type and validation together. With setLine false
  // the line type stays as chosen, so standard and autocorrected fields can still be multi-line.
  auto preset = [this](bool setLine, UIInputType input, int32_t keyboard, UICharacterValidation validation) {
    if (setLine) m_LineType = UILineType::SingleLine;
    m_InputType = input;
    m_KeyboardType = VeltoEngine::TouchScreenKeyboardType(keyboard);
    m_CharacterValidation = validation;
  };
  switch (m_ContentType) {
    case CT::Standard: preset(false, UIInputType::Standard, 0, UICharacterValidation::None); break;
    case CT::Autocorrected: preset(false, UIInputType::AutoCorrect, 0, UICharacterValidation::None); break;
    case CT::IntegerNumber: preset(true, UIInputType::Standard, 4, UICharacterValidation::Integer); break;
    case CT::DecimalNumber: preset(true, UIInputType::Standard, 2, UICharacterValidation::Decimal); break;
    case CT::Alphanumeric: preset(true, UIInputType::Standard, 1, UICharacterValidation::Alphanumeric); break;
    case CT::Name: preset(true, UIInputType::Standard, 0, UICharacterValidation::Name); break;
    case CT::EmailAddress: preset(true, UIInputType::Standard, 7, UICharacterValidation::EmailAddress); break;
    case CT::Password: preset(true, UIInputType::Password, 0, UICharacterValidation::None); break;
    case CT::Pin: preset(true, UIInputType::Password, 4, UICharacterValidation::Integer); break;
    // Another content type keeps whatever settings the field already has.
    default: break;
  }
}

// Judges a single character and returns it, a changed form of it, or 0 to refuse it. The text
// passed in is the one before the character is inserted, and `pos` is where it would go. A
// disabled field lets each character through unchanged.
char16_t InputField::ValidateBody(ManagedString* textObject, int32_t pos, char16_t ch) {
  if (m_CharacterValidation == UICharacterValidation::None || !get_enabled()) return ch;
  const int32_t validation = int32_t(m_CharacterValidation);
  if (validation < 1 || validation > 5) return 0;
  const std::u16string text = FieldChars(textObject);
  const int32_t length = int32_t(text.size());
  if (m_CharacterValidation == UICharacterValidation::Integer ||
      m_CharacterValidation == UICharacterValidation::Decimal) {
    // Nothing may go before a leading minus: with "-5" and position 0, a digit and a second minus
    // are both refused.
    if (pos == 0 && length > 0 && text[0] == u'-') return 0;
    if (ch >= u'0' && ch <= u'9') return ch;
    // The selection counts as well as `pos`, because the character replaces it. SelectAll on "123"
    // leaves the anchor at 3 and the focus at 0, so `pos` is 3 although the minus will land at 0.
    if (ch == u'-') return (pos == 0 || EffectiveAnchor() == 0 || EffectiveFocus() == 0) ? ch : char16_t(0);
    if (ch == u'.' && m_CharacterValidation == UICharacterValidation::Decimal &&
        text.find(u'.') == std::u16string::npos)
      return ch;
    return 0;
  }
  if (m_CharacterValidation == UICharacterValidation::Alphanumeric) return IsAsciiLetterOrDigit(ch) ? ch : char16_t(0);
  // The index is clamped, so at the end of the text both neighbours read as the last character:
  // for "ab" and position 2, prev and next are both 'b'. An empty text yields the fallback
  // instead.
  auto at = [&](int32_t i, char16_t empty) -> char16_t {
    if (length == 0) return empty;
    return text[size_t(std::clamp(i, 0, length - 1))];
  };
  const char16_t prev = at(pos, u' ');
  const char16_t next = at(pos + 1, u'\n');
  if (m_CharacterValidation == UICharacterValidation::Name) {
    if (IsFieldLetter(ch)) {
      // In an empty text prev is a space, so the first letter is raised too: "new york" typed
      // letter by letter becomes "New York". A capital inside a word is lowered, except after an
      // apostrophe.
      if (IsFieldLower(ch) && prev == u' ') return FieldUpper(ch);
      if (IsFieldUpper(ch) && prev != u' ' && prev != u'\'') return FieldLower(ch);
      return ch;
    }
    if (ch == u'\'') {
      // One apostrophe per text, and not directly after a space or at the start.
      if (prev != u' ' && prev != u'\'' && next != u'\'' && text.find(u'\'') == std::u16string::npos) return ch;
      return 0;
    }
    if (ch == u' ') {
      // Refuses a leading space and a second one in a row, as prev is then a space.
      if (prev != u' ' && prev != u'\'' && next != u' ' && next != u'\'') return ch;
      return 0;
    }
    return 0;
  }
  // E-mail address.
  if (IsAsciiLetterOrDigit(ch)) return ch;
  if (ch == u'@' && text.find(u'@') == std::u16string::npos) return ch;
  if (kEmailSpecialCharacters.find(ch) != std::u16string_view::npos) return ch;
  // After "a." another dot is refused, so typing can't put two dots in a row at the end.
  if (ch == u'.') return (prev != u'.' && next != u'.') ? ch : char16_t(0);
  return 0;
}

void InputField::set_text(ManagedString* value) {
  // A null text is taken as the empty one.
  if (!value) value = MakeManagedString("");
  // Equal content stops here without an event, so a listener that assigns the same text back does
  // not call itself forever.
  if (m_Text && FieldSame(value, m_Text)) return;
  const std::u16string incoming = FieldChars(value);
  const int32_t limit = m_CharacterLimit;
  if (m_OnValidateInput || m_CharacterValidation != UICharacterValidation::None) {
    // Rebuilt one character at a time, because the validator has to see the text accepted so far
    // and not the whole incoming one.
    m_Text = MakeManagedString("");
    // The minus rule in ValidateBody reads the selection. With an old anchor of 0 the minus in
    // "1-2" would pass; with the anchor at 3 it is refused and the text becomes "12".
    m_SelectionAnchor = m_SelectionFocus = int32_t(incoming.size());
    size_t n = incoming.size();
    if (limit > 0) n = std::min(n, size_t(limit));
    std::u16string built;
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = incoming[i];
      const char16_t r = m_OnValidateInput ? m_OnValidateInput->Invoke(m_Text, int32_t(built.size()), c)
                                           : Validate(m_Text, int32_t(built.size()), c);
      if (r != 0) {
        built.push_back(r);
        m_Text = FieldString(built);
      }
    }
  } else {
    // A limit of 0 or less means no limit.
    m_Text = (limit > 0 && int32_t(incoming.size()) > limit) ? FieldString(incoming.substr(0, size_t(limit))) : value;
  }
  if (m_Keyboard) m_Keyboard->set_text(m_Text);
  // Refused or cut characters can leave the text shorter than the anchor, and both ends then move
  // to its end. This comes before the event, so that listeners find text and selection in
  // agreement.
  if (TextLength() < m_SelectionAnchor) m_SelectionAnchor = m_SelectionFocus = TextLength();
  SendValueChanged();
  UpdateLabel();
}

void InputField::SendValueChanged() {
  if (m_OnValueChanged) m_OnValueChanged->Invoke(m_Text);
}

void InputField::SendEndEdit() {
  if (m_OnEndEdit) m_OnEndEdit->Invoke(m_Text);
}

// --- key editing ---------------------------------------------------------------------------------

void InputField::OnUpdateSelectedBody(ES::UIEventData* eventData) {
  if (!get_isFocused()) return;
  bool consumed = false;
  // Works through the queue in one call. A Finish result ends the loop early and leaves later
  // events in the queue.
  while (VeltoEngine::Event::PopEvent(m_ProcessingEvent)) {
    if (m_ProcessingEvent->get_rawType() == int32_t(VeltoEngine::EventKind::KeyDown)) {
      consumed = true;
      if (KeyPressed(m_ProcessingEvent) == UIEditState::Finish) {
        DeactivateInputField();
        break;
      }
    }
    const int32_t type = m_ProcessingEvent->get_type();
    if (type == int32_t(VeltoEngine::EventKind::ValidateCommand) ||
        type == int32_t(VeltoEngine::EventKind::ExecuteCommand)) {
      ManagedString* command = m_ProcessingEvent->get_commandName();
      // Select-all is the one command handled here; copy, cut and paste are recognised by their
      // keys in KeyPressed.
      if (command && RuntimeApi::StringToUTF8(command) == kSelectAllCommand) {
        SelectAll();
        consumed = true;
      }
    }
  }
  if (consumed) UpdateLabel();
  // The event is used up on each call for a focused field, whether or not a key came in.
  eventData->Use();
}

// Tries the editing keys first and treats what is left as a typed character. Finish tells
// OnUpdateSelectedBody to deactivate the field; Continue keeps it open even if the key did
// nothing.
UIEditState InputField::KeyPressed(VeltoEngine::Event* evt) {
  const int32_t modifiers = evt->get_modifiers();
  const int32_t shortcutBit = ShortcutBit();
  const bool shortcut = (modifiers & shortcutBit) != 0;
  const bool shift = (modifiers & ::InputEvent::kShift) != 0;
  // With Alt or Shift held as well, the four letter shortcuts don't apply and the key goes on to
  // the character handling below.
  const bool shortcutOnly = shortcut && (modifiers & ::InputEvent::kAlt) == 0 && !shift;
  switch (evt->get_keyCode()) {
    case kKeyBackspace: Backspace(); return UIEditState::Continue;
    case kKeyDelete: ForwardDelete(); return UIEditState::Continue;
    case kKeyHome: MoveTextStart(shift); return UIEditState::Continue;
    case kKeyEnd: MoveTextEnd(shift); return UIEditState::Continue;
    case kKeyA:
      if (shortcutOnly) {
        SelectAll();
        return UIEditState::Continue;
      }
      break;
    case kKeyC:
      if (shortcutOnly) {
        // A password field puts an empty string on the clipboard, so the hidden text can't be read
        // from there.
        set_clipboard(m_InputType == UIInputType::Password ? MakeManagedString("") : GetSelectedString());
        return UIEditState::Continue;
      }
      break;
    case kKeyV:
      if (shortcutOnly) {
        AppendString(get_clipboard());
        return UIEditState::Continue;
      }
      break;
    case kKeyX:
      if (shortcutOnly) {
        set_clipboard(m_InputType == UIInputType::Password ? MakeManagedString("") : GetSelectedString());
        // Delete changes only text and selection, so the event and the label update have to follow
        // here.
        Delete();
        SendValueChanged();
        UpdateLabel();
        return UIEditState::Continue;
      }
      break;
    case kKeyLeft: MoveLeft(shift, shortcut); return UIEditState::Continue;
    case kKeyRight: MoveRight(shift, shortcut); return UIEditState::Continue;
    case kKeyUp: MoveUp(shift, true); return UIEditState::Continue;
    case kKeyDown: MoveDown(shift, true); return UIEditState::Continue;
    case kKeyReturn:
    case kKeyEnter:
      // In a field that takes newlines the key falls through, and its character is inserted below.
      if (m_LineType != UILineType::MultiLineNewline) return UIEditState::Finish;
      break;
    // Set before returning, because the caller deactivates the field as soon as it sees Finish.
    case VeltoEngine::Input::kEscapeKey: m_WasCanceled = true; return UIEditState::Finish;
    default: break;
  }
  char16_t c = evt->get_character();
  if (get_multiLine()) {
    // A typed '\r' or code 3 goes into a multi-line text as '\n'.
    if (c == u'\r' || c == 3) c = u'\n';
  } else {
    // A single-line field drops tabs and line breaks but stays open for editing.
    if (c == u'\t' || c == u'\n' || c == u'\r') return UIEditState::Continue;
    if (c == 3) c = u'\n';
  }
  if (IsValidChar(c)) AppendChar(c);
  // A pending composition can change without a character being typed and without touching m_Text,
  // so the label is refreshed for it.
  if (c == 0 && CompositionLength() > 0) UpdateLabel();
  return UIEditState::Continue;
}

// Tab and newline pass without a look at the font. Other characters need a glyph in the label's
// font, and with no live font they are refused.
bool InputField::IsValidChar(char16_t c) {
  if (c == 127) return false;
  if (c == u'\t' || c == u'\n') return true;
  VeltoEngine::Font* font =
      VeltoEngine::Object::ImplicitToBool(m_TextComponent) ? m_TextComponent->get_font() : nullptr;
  return VeltoEngine::Object::ImplicitToBool(font) && font->HasCharacter(c);
}

// Pasted text skips IsValidChar; only control characters other than tab and line breaks are
// filtered out. Each character goes through AppendChar and raises its own change event, so pasting
// "abc" into a field with no limit or validation sends three.
void InputField::AppendString(ManagedString* input) {
  if (m_ReadOnly || !InPlaceEditing() || !input) return;
  const std::u16string chars = FieldChars(input);
  for (char16_t c : chars)
    if (c >= u' ' || c == u'\t' || c == u'\r' || c == u'\n') AppendChar(c);
}

void InputField::AppendChar(char16_t input) {
  if (m_ReadOnly || !InPlaceEditing()) return;
  // A validator set on the field takes the place of the built-in rules; the two are not combined.
  if (m_OnValidateInput)
    input = m_OnValidateInput->Invoke(m_Text, EffectiveAnchor(), input);
  else if (m_CharacterValidation != UICharacterValidation::None)
    input = Validate(m_Text, EffectiveAnchor(), input);
  // Insert is not reached for a refused character, so the selection it would have replaced stays.
  if (input == 0) return;
  Insert(input);
}

void InputField::Insert(char16_t c) {
  if (m_ReadOnly) return;
  // A field at its limit takes nothing more, though the selection typed over still goes.
  const bool atLimit = m_CharacterLimit > 0 && TextLength() >= m_CharacterLimit;
  Delete();
  if (atLimit) return;
  std::u16string text = FieldChars(m_Text);
  // Delete has left both ends at the cut, so the anchor marks the place to insert. The stored
  // anchor is used because the effective one can pass the text while a composition is pending.
  const size_t at = size_t(std::clamp(m_SelectionAnchor, 0, int32_t(text.size())));
  text.insert(text.begin() + std::ptrdiff_t(at), c);
  m_Text = FieldString(text);
  // With "ab" and the caret at 1, typing 'c' gives "acb" and moves both ends to 2.
  const int32_t next = EffectiveAnchor() + 1;
  SetEffectiveFocus(next);
  SetEffectiveAnchor(next);
  SendValueChanged();
}

// Cuts the selection and leaves both ends at its start, without an event or a label update, which
// are up to the caller. The anchor can lie on either side of the focus, hence the two branches:
// "hello" with the ends at 1 and 3 becomes "hlo" with both at 1.
void InputField::Delete() {
  if (m_ReadOnly || !HasSelection()) return;
  std::u16string text = FieldChars(m_Text);
  const int32_t length = int32_t(text.size());
  // Effective positions can pass the text while a composition is pending: cut within it.
  const int32_t anchor = std::clamp(EffectiveAnchor(), 0, length);
  const int32_t focus = std::clamp(EffectiveFocus(), 0, length);
  if (anchor < focus) {
    m_Text = FieldString(text.substr(0, size_t(anchor)) + text.substr(size_t(focus)));
    SetEffectiveFocus(anchor);
  } else {
    m_Text = FieldString(text.substr(0, size_t(focus)) + text.substr(size_t(anchor)));
    SetEffectiveAnchor(focus);
  }
}

void InputField::Backspace() {
  if (m_ReadOnly) return;
  if (HasSelection()) {
    Delete();
  } else {
    // Held to the text length because a pending composition can push the effective anchor past it.
    // At the start of the text there is nothing to remove, and no event is sent.
    const int32_t anchor = std::min(EffectiveAnchor(), TextLength());
    if (anchor <= 0) return;
    std::u16string text = FieldChars(m_Text);
    text.erase(size_t(anchor - 1), 1);
    m_Text = FieldString(text);
    SetEffectiveAnchor(anchor - 1);
    SetEffectiveFocus(anchor - 1);
  }
  SendValueChanged();
  UpdateLabel();
}

void InputField::ForwardDelete() {
  if (m_ReadOnly) return;
  if (HasSelection()) {
    Delete();
  } else {
    const int32_t anchor = EffectiveAnchor();
    if (anchor >= TextLength()) return;
    std::u16string text = FieldChars(m_Text);
    // The character after the caret goes, so unlike in Backspace neither end has to move.
    text.erase(size_t(anchor), 1);
    m_Text = FieldString(text);
  }
  SendValueChanged();
  UpdateLabel();
}

ManagedString* InputField::GetSelectedString() {
  if (!HasSelection()) return MakeManagedString("");
  const int32_t length = TextLength();
  const int32_t a = std::clamp(EffectiveAnchor(), 0, length);
  const int32_t b = std::clamp(EffectiveFocus(), 0, length);
  const std::u16string text = FieldChars(m_Text);
  // Works for both directions of selection: ends 4 and 1 in "hello" give start 1 and length 3, so
  // "ell".
  return FieldString(text.substr(size_t(std::min(a, b)), size_t(std::abs(a - b))));
}

void InputField::MoveLeft(bool shift, bool ctrl) {
  if (HasSelection() && !shift) {
    // Without shift a selection collapses to its left end and no further step is taken: with the
    // ends at 1 and 4 the caret goes to 1, not 0.
    const int32_t p = std::min(EffectiveAnchor(), EffectiveFocus());
    SetEffectiveFocus(p);
    SetEffectiveAnchor(p);
    return;
  }
  const int32_t p = ctrl ? FindPrevWordStart() : EffectiveFocus() - 1;
  // With shift held the anchor stays and only the focus moves, which grows or shrinks the
  // selection.
  if (!shift) SetEffectiveAnchor(p);
  SetEffectiveFocus(p);
}

void InputField::MoveRight(bool shift, bool ctrl) {
  if (HasSelection() && !shift) {
    // The counterpart of MoveLeft: the selection collapses to its right end, again without a
    // further step.
    const int32_t p = std::max(EffectiveAnchor(), EffectiveFocus());
    SetEffectiveFocus(p);
    SetEffectiveAnchor(p);
    return;
  }
  const int32_t p = ctrl ? FindNextWordStart() : EffectiveFocus() + 1;
  if (!shift) SetEffectiveAnchor(p);
  SetEffectiveFocus(p);
}

void InputField::MoveUp(bool shift, bool goToFirstChar) {
  if (HasSelection() && !shift) {
    // Unlike in MoveLeft, collapsing is only the first half: the caret then still moves up from
    // that end. A single-line field has no line above, so the caret goes to the start.
    const int32_t p = std::min(EffectiveAnchor(), EffectiveFocus());
    SetEffectiveFocus(p);
    SetEffectiveAnchor(p);
  }
  const int32_t p = get_multiLine() ? LineUpCharacterPosition(EffectiveFocus(), goToFirstChar) : 0;
  if (!shift) SetEffectiveAnchor(p);
  SetEffectiveFocus(p);
}

void InputField::MoveDown(bool shift, bool goToLastChar) {
  if (HasSelection() && !shift) {
    // Collapses to the later end and then moves down from there; in a single-line field the caret
    // goes to the end of the text.
    const int32_t p = std::max(EffectiveAnchor(), EffectiveFocus());
    SetEffectiveFocus(p);
    SetEffectiveAnchor(p);
  }
  const int32_t p = get_multiLine() ? LineDownCharacterPosition(EffectiveFocus(), goToLastChar) : TextLength();
  SetEffectiveFocus(p);
  if (!shift) SetEffectiveAnchor(p);
}

void InputField::MoveTextStart(bool shift) {
  if (shift) {
    SetEffectiveFocus(0);
  } else {
    SetEffectiveAnchor(0);
    // Takes the anchor as it was stored, so both ends hold the same position.
    SetEffectiveFocus(EffectiveAnchor());
  }
  UpdateLabel();
}

void InputField::MoveTextEnd(bool shift) {
  const int32_t length = TextLength();
  if (shift) {
    SetEffectiveFocus(length);
  } else {
    SetEffectiveAnchor(length);
    SetEffectiveFocus(EffectiveAnchor());
  }
  UpdateLabel();
}

void InputField::SelectAll() {
  // The caret ends at the start: anchor at the end, focus at 0.
  SetEffectiveAnchor(TextLength());
  SetEffectiveFocus(0);
}

// Returns the place just after the next separator, or the text's end if there is none. In "hello
// world" with the focus at 0, the space at 5 gives 6.
int32_t InputField::FindNextWordStart() {
  const int32_t length = TextLength();
  const int32_t from = EffectiveFocus() + 1;
  if (from >= length) return length;
  const std::u16string text = FieldChars(m_Text);
  for (int32_t i = from; i < length; ++i)
    for (int32_t s = 0; s < s_Separators->Length(); ++s)
      if (text[size_t(i)] == (*s_Separators)[size_t(s)]) return i + 1;
  return length;
}

int32_t InputField::FindPrevWordStart() {
  const int32_t length = TextLength();
  // Starting two back skips a separator directly before the caret. In "hello world" focus 11
  // searches from 9 and gives 6, while focus 6 searches from 4, finds none and gives 0.
  int32_t from = EffectiveFocus() - 2;
  if (from < 0) return 0;
  // Keeps the index inside the text when a pending composition puts the focus past its end. For an
  // empty text it becomes -1, the loop is skipped and the result is 0.
  from = std::min(from, length - 1);
  const std::u16string text = FieldChars(m_Text);
  for (int32_t i = from; i >= 0; --i)
    for (int32_t s = 0; s < s_Separators->Length(); ++s)
      if (text[size_t(i)] == (*s_Separators)[size_t(s)]) return i + 1;
  return 0;
}

// --- pointer selection ---------------------------------------------------------------------------

bool InputField::MayDrag(ES::UIPointerEventData* eventData) {
  // The shared gate of the press and drag handlers. While m_Keyboard is set, pointer selection is
  // off.
  return IsActive() && IsInteractable() && eventData->button == ES::UIPointerButton::Left &&
         VeltoEngine::Object::ImplicitToBool(m_TextComponent) && !m_Keyboard;
}

void InputField::OnPointerDownBody(ES::UIPointerEventData* eventData) {
  if (!MayDrag(eventData)) return;
  if (ES::EventSystem* system = ES::EventSystem::get_current())
    system->SetSelectedGameObject(get_gameObject(), eventData);
  // Read before the base handler runs. Only a field that already accepted input at this point has
  // its caret placed by the press.
  const bool hadFocus = m_AllowInput;
  Selectable::OnPointerDownBody(eventData);
  // Without in-place editing the press counts as a select, unless a touch keyboard is already
  // active, and no caret is placed.
  if (!InPlaceEditing() && (!m_Keyboard || !m_Keyboard->get_active())) {
    OnSelect(eventData);
    return;
  }
  if (hadFocus) {
    VeltoEngine::Vector2 local{};
    VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_TextComponent->get_rectTransform(), eventData->position,
                                                              eventData->get_pressEventCamera(), local);
    // The index counts within the visible part, and m_DrawStart turns it into a place in the whole
    // text: visible index 3 with a draw start of 10 is 13.
    const int32_t index = GetCharacterIndexFromPosition(local) + m_DrawStart;
    SetEffectiveFocus(index);
    SetEffectiveAnchor(index);
  }
  UpdateLabel();
  eventData->Use();
}

void InputField::OnBeginDragBody(ES::UIPointerEventData* eventData) {
  if (MayDrag(eventData)) m_UpdateDrag = true;
}

void InputField::OnDragBody(ES::UIPointerEventData* eventData) {
  if (!MayDrag(eventData)) return;
  VeltoEngine::Vector2 local{};
  VeltoEngine::RectTransform* rect = m_TextComponent->get_rectTransform();
  VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(rect, eventData->position,
                                                            eventData->get_pressEventCamera(), local);
  // Only the focus follows the pointer; the anchor stays where the press put it, so the selection
  // spans the two.
  SetEffectiveFocus(GetCharacterIndexFromPosition(local) + m_DrawStart);
  MarkCaretGeometryDirty();
  m_DragOutOfBounds = !VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(
      rect, eventData->position, eventData->get_pressEventCamera());
  // One scroll coroutine runs at a time. Further drag events just update m_DragOutOfBounds, which
  // the running one reads.
  if (m_DragOutOfBounds && !m_DragCoroutine)
    m_DragCoroutine = StartCoroutineEnumerator(ScrollWhileDraggingOutside(eventData));
  eventData->Use();
}

void InputField::OnEndDragBody(ES::UIPointerEventData* eventData) {
  if (MayDrag(eventData)) m_UpdateDrag = false;
}

CoroutineBody InputField::ScrollWhileDraggingOutsideBody(ES::UIPointerEventData* eventData) {
  // Tested again after each wait, so scrolling stops within one step once the drag ends or the
  // pointer returns to the text.
  while (m_UpdateDrag && m_DragOutOfBounds) {
    VeltoEngine::Vector2 local{};
    VeltoEngine::RectTransform* rect = m_TextComponent->get_rectTransform();
    // Measured anew on each round, because the side on which the pointer lies decides the
    // direction of the step.
    VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(rect, eventData->position,
                                                              eventData->get_pressEventCamera(), local);
    VeltoEngine::Rect r = rect->get_rect();
    // Multi-line text scrolls by line and single-line text by character. The moves pass shift as
    // true, so the anchor stays and the selection grows with each step.
    if (get_multiLine()) {
      if (local.y > r.MaxYEdge())
        MoveUp(true, true);
      else if (local.y < r.MinYEdge())
        MoveDown(true, true);
    } else {
      if (local.x < r.MinXEdge())
        MoveLeft(true, false);
      else if (local.x > r.MaxXEdge())
        MoveRight(true, false);
    }
    UpdateLabel();
    // The wait sets the pace: at most ten lines or twenty characters a second.
    co_yield RuntimeApi::New<VeltoEngine::WaitForSeconds>(get_multiLine() ? 0.1f : 0.05f);
  }
  // Cleared so that OnDragBody can start a new coroutine the next time the pointer leaves the
  // text.
  m_DragCoroutine = nullptr;
}

}  // namespace VeltoEngine::UI
