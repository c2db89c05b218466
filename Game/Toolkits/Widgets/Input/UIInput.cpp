// The input field: its value, validation and preference store, and its editing while selected
// (the on-screen keyboard or typed characters, submit and cancel keys, the caret and the
// selection highlight).
//
// Sections: helpers; value, validation and saved text; selection; per-frame editing; insertion and
// deletion; pointer placement; drawing.
#include "Game/Toolkits/Widgets/Input/UIInput.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Input/InputTexts.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Tarq {
namespace VE = VeltoEngine;
using Alignment = TarqText::Alignment;

// --- helpers -------------------------------------------------------------------------------------

namespace {

constexpr char16_t kBackspace = 8;
constexpr int32_t kTab = 9, kReturn = 13, kKeypadEnter = 271;
constexpr int32_t kLeftShift = 304, kRightShift = 303, kLeftControl = 306, kRightControl = 305;

// Null counts as length 0, so the code below treats a null text and an empty one alike.
int32_t Length(const ManagedString* s) { return s ? s->m_Length : 0; }
bool IsEmpty(const ManagedString* s) { return Length(s) == 0; }
std::u16string_view Units(const ManagedString* s) { return s ? ManagedStrings::View(s) : std::u16string_view(); }
ManagedString* NewText(std::u16string_view units) { return RuntimeApi::NewStringFromUTF16(units.data(), units.size()); }
ManagedString* Empty() { return MakeManagedString(""); }
// UTF-16 writes a character beyond the basic plane as a high unit followed by a low one. Lengths,
// limits and caret positions in this class count units, so these two tests keep such pairs
// together.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The runtime platforms whose players show an on-screen keyboard (this player is 8).
bool HasOnScreenKeyboard(int32_t platform) {
  // The answer selects the way of editing: true opens a TouchScreenKeyboard in BeginEditing, false
  // turns on the input method and reads typed characters.
  switch (platform) {
    case 8:
    case 11:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22: return true;
    default: return false;
  }
}

// The serialised form writes a line break as backslash + n.
ManagedString* WithLineBreaks(ManagedString* text) {
  std::u16string_view units = Units(text);
  // Without a match the same string object goes back, which lets Set see by comparison that
  // nothing changed.
  if (units.find(u"\\n") == std::u16string_view::npos) return text;
  std::u16string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // Both units are consumed for one line break: the four units a, backslash, n, b become three.
    // A backslash before anything else is copied as it is.
    if (units[i] == u'\\' && i + 1 < units.size() && units[i + 1] == u'n') {
      out.push_back(u'\n');
      ++i;
    } else {
      out.push_back(units[i]);
    }
  }
  return NewText(out);
}

// One character against a validation kind; the text is what is built so far and index where c goes.
char16_t ValidateKind(UIInput::Validation kind, std::u16string_view text, int32_t index, char16_t c) {
  using V = UIInput::Validation;
  // Only ASCII letters and digits count, so an accented letter fails the Alphanumeric, Username
  // and Name kinds.
  const bool digit = c >= u'0' && c <= u'9', lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
  const auto holds = [text](char16_t x) { return text.find(x) != std::u16string_view::npos; };
  // The result is the character to store, perhaps in another case, or 0 to drop it.
  switch (kind) {
    case V::None: return c;
    case V::Integer:
      if (digit) return c;
      // A minus sign is accepted only as the first character: "-5" passes, while "5-" loses its
      // sign because the index is 1.
      if (c == u'-' && index == 0 && !holds(u'-')) return c;
      return 0;
    case V::Float:
      if (digit) return c;
      if (c == u'-' && index == 0 && !holds(u'-')) return c;
      // One point for the whole text: "1.2.3" is built up as "1.23", the second point being
      // dropped.
      if (c == u'.' && !holds(u'.')) return c;
      return 0;
    case V::Alphanumeric: return digit || lower || upper ? c : char16_t(0);
    case V::Username:
      if (lower || digit) return c;
      if (upper) return char16_t(c + 32);
      return 0;
    case V::Name: {
      const int32_t last = int32_t(text.size()) - 1;
      // When text is built by appending, index equals the length, so the clamp makes both prev and
      // next the last character accepted. An empty text acts as if a space came before, which
      // makes the first letter a capital.
      const char16_t prev = text.empty() ? u' ' : text[size_t(std::clamp(index, 0, last))];
      const char16_t next = text.empty() ? u'\n' : text[size_t(std::clamp(index + 1, 0, last))];
      // "mARY ann" becomes "Mary Ann": a letter after a space is raised and other capitals are
      // lowered. A capital after an apostrophe is kept, so "O'NEIL" gives "O'Neil".
      if (lower) return prev == u' ' ? char16_t(c - 32) : c;
      if (upper) return prev == u' ' || prev == u'\'' ? c : char16_t(c + 32);
      if (c == u' ') return prev != u' ' && prev != u'\'' && next != u'\'' && next != u' ' ? c : char16_t(0);
      if (c == u'\'') return prev != u' ' && prev != u'\'' && next != u'\'' && !holds(u'\'') ? c : char16_t(0);
      return 0;
    }
    case V::Filename:
      // This kind works by exclusion: a unit missing from the list passes unchanged, whatever
      // script it belongs to.
      switch (c) {
        case 9:
        case 10:
        case 34:
        case 42:
        case 47:
        case 58:
        case 59:
        case 60:
        case 62:
        case 92:
        case 94:
        case 96:
        case 124: return 0;
        default: return c;
      }
  }
  return 0;
}

}  // namespace

// --- value, validation and saved text ------------------------------------------------------------

void UIInput::SetDefaultColor(VE::Color value) {
  defaultColor = value;
  // While the field is selected the new colour is only stored; UpdateLabel applies it when the
  // field is next drawn empty and unselected.
  if (!get_isSelected() && VE::Present(label)) label->SetColor(value);
}

bool UIInput::get_inputShouldBeHidden() {
  // The wish to hide the keyboard's text box is honoured only for a single-line field that is not
  // a password.
  return hideInput && VE::Present(label) && label->maxLineCount == 1 && inputType != InputType::Password;
}

void UIInput::set_isSelected(bool value) {
  if (value) {
    // Selection belongs to UICamera, so it is changed there. Deselecting acts only if this field
    // holds the selection, which leaves another object's selection alone.
    UICamera::SetSelectedObject(get_gameObject());
  } else if (get_isSelected()) {
    UICamera::SetSelectedObject(nullptr);
  }
}

// True means the keyboard's own editor holds the text and caret. The selection properties then
// ignore writes and stop reporting selStart and selEnd.
bool UIInput::VisibleTextKeyboardOpen() { return keyboard && !get_inputShouldBeHidden(); }

int32_t UIInput::get_cursorPosition() {
  // selEnd is the moving end of the selection and therefore the caret; selStart is the end that
  // stays put.
  if (get_isSelected() && !VisibleTextKeyboardOpen()) return selEnd;
  return Length(get_value());
}

void UIInput::set_cursorPosition(int32_t value) {
  if (!get_isSelected() || VisibleTextKeyboardOpen()) return;
  selEnd = value;
  UpdateLabel();
}

int32_t UIInput::get_selectionStart() {
  if (VisibleTextKeyboardOpen()) return 0;
  if (get_isSelected()) return selStart;
  return Length(get_value());
}

void UIInput::set_selectionStart(int32_t value) {
  if (!get_isSelected() || VisibleTextKeyboardOpen()) return;
  selStart = value;
  UpdateLabel();
}

void UIInput::set_selectionEnd(int32_t value) { set_cursorPosition(value); }

void UIInput::Init() {
  // Without a label the flag stays set, so a later call tries again once one has been assigned.
  if (!doInit || !VE::Present(label)) return;
  // Cleared before anything else because UpdateLabel, called below, calls Init itself and would
  // otherwise recurse without end.
  doInit = false;
  // The text and colour the label starts with become the placeholder shown while the field is
  // empty and unselected.
  defaultText = label->GetText();
  defaultColor = label->GetColor();
  if (label->supportEncoding) {
    label->supportEncoding = false;
    label->MarkAsChanged();
  }
  savedEllipsis = label->ellipsisOnClamp;
  // Replaced before savedAlignment is taken, since that is the alignment UpdateLabel returns to
  // after it has scrolled the text.
  if (label->alignment == Alignment::Justified) {
    label->alignment = Alignment::Left;
    label->MarkAsChanged();
    label->LayoutTextFull();
    VE::Debug::LogWarningWithContext(MakeManagedString(InputTexts::kJustifiedWarning), this);
  }
  savedAlignment = label->alignment;
  UpdateLabel();
}

void UIInput::Set(ManagedString* text, bool notify) {
  Init();
  if (ManagedStrings::Equals(text, currentValue)) return;
  drawStart = 0;
  // Validation comes before the keyboard is updated, and the keyboard before the second
  // comparison. With a limit of 3 and the value "abc", a keyboard text of "abcd" validates to
  // "abc": the keyboard is set back to "abc", and then Set returns because the value has not
  // changed.
  ManagedString* v = Validate(text);
  // A keyboard that hides its text holds only the sentinel: the value is not handed to it, or
  // its next edit would read the whole value as typed.
  if (get_isSelected() && keyboard && !get_inputShouldBeHidden() && !ManagedStrings::Equals(cachedKeyboardText, v)) {
    keyboard->set_text(v);
    cachedKeyboardText = v;
  }
  if (ManagedStrings::Equals(v, currentValue)) return;
  currentValue = v;
  // A value given before Start thus wins over the stored one, because Start loads only while this
  // flag is set.
  loadSavedValue = false;
  // A selected field moves its caret to the end and is not saved here; Submit does that. Otherwise
  // the value is saved at once, but not before Start has finished, so the initial value is not
  // written straight back.
  if (get_isSelected()) {
    selStart = selEnd = Length(v);
  } else if (started) {
    SaveToPreferences(v);
  }
  UpdateLabel();
  if (notify) ExecuteOnChange();
}

char16_t UIInput::FilterChar(const std::u16string& built, char16_t c) {
  // A custom validator replaces the built-in kinds entirely and is asked even when the component
  // is disabled. It receives the text accepted so far, as a new string for each character.
  if (onValidate) return onValidate->Invoke(NewText(built), int32_t(built.size()), c);
  if (validation == Validation::None || !get_enabled()) return c;
  return ValidateKind(validation, built, int32_t(built.size()), c);
}

ManagedString* UIInput::Validate(ManagedString* text) {
  if (IsEmpty(text)) return Empty();
  const std::u16string_view units = Units(text);
  std::u16string built;
  built.reserve(units.size());
  // Each character is judged against what has been accepted, not against the raw input, so a
  // dropped character cannot influence the next one.
  for (char16_t c : units)
    if (const char16_t r = FilterChar(built, c); r != 0) built.push_back(r);
  // The limit applies after filtering: with the Integer kind and a limit of 3, "1a2b34" is first
  // reduced to "1234" and then cut to "123".
  if (characterLimit > 0 && built.size() > size_t(characterLimit)) {
    built.resize(size_t(characterLimit));
    // The limit never cuts a character beyond the basic plane in two.
    if (IsHighSurrogate(built.back())) built.pop_back();
  }
  // An unchanged text is returned as the same object, so no string is made for it.
  return built == units ? text : NewText(built);
}

char16_t UIInput::ValidateChar(ManagedString* text, int32_t pos, char16_t ch) {
  // Applies the built-in kinds only; onValidate is not consulted here.
  if (validation == Validation::None || !get_enabled()) return ch;
  return ValidateKind(validation, Units(text), pos, ch);
}

void UIInput::Start() {
  if (started) return;
  if (VE::Present(selectOnTab)) {
    // An existing UIKeyNavigation is left as it is; selectOnTab only serves to set up a new one.
    if (!VE::Present(get_gameObject()->GetComponentGeneric<UIKeyNavigation>())) {
      auto* navigation = get_gameObject()->AddComponentGeneric<UIKeyNavigation>();
      navigation->downTarget = selectOnTab;
    }
    selectOnTab = nullptr;
  }
  if (loadSavedValue && !IsEmpty(savedAs)) {
    // started is still false during the load, which keeps Set from saving the text it has just
    // read.
    LoadValue();
    started = true;
    return;
  }
  // Set returns at its first comparison unless a written line break was replaced, so an ordinary
  // initial text causes no change event here.
  Set(WithLineBreaks(currentValue), true);
  started = true;
}

bool UIInput::UsesPreferenceStore() {
  // Loading and saving both ask this first, so a field without a key never touches the store.
  if (IsEmpty(savedAs)) return false;
  if (inputType != InputType::Password) return true;
  // A password would be stored in the clear: the key is left alone, with one warning per field.
  if (!warnedSecretKey) {
    warnedSecretKey = true;
    VE::Debug::LogWarningWithContext(
        ManagedStrings::Concat(MakeManagedString(InputTexts::kSecretNotSavedWarning), savedAs), this);
  }
  return false;
}

void UIInput::LoadValue() {
  if (!UsesPreferenceStore()) return;
  ManagedString* v = WithLineBreaks(currentValue);
  // Emptied so that Set sees a difference. If the stored text equalled the initial value, Set
  // would otherwise return early without drawing or notifying.
  currentValue = Empty();
  if (VE::PlayerPrefs::HasKey(savedAs)) v = VE::PlayerPrefs::GetStringOrEmpty(savedAs);
  Set(v, true);
}

void UIInput::SaveToPreferences(ManagedString* text) {
  if (!UsesPreferenceStore()) return;
  // Removing the key instead of storing an empty text means the next load finds no entry and falls
  // back to the field's initial value.
  if (IsEmpty(text)) {
    VE::PlayerPrefs::DeleteKey(savedAs);
    return;
  }
  // A refused write is reported and the field keeps its value; it must not end the frame.
  CatchManaged<VE::PreferenceStoreException>([&] { VE::PlayerPrefs::SetString(savedAs, text); },
                                             [&](VE::PreferenceStoreException* failure) {
                                               ManagedString* message = ManagedStrings::FormatValues(
                                                   "{0}\"{1}\": {2}", InputTexts::kSaveFailedError, savedAs,
                                                   failure->get_Message());
                                               VE::Debug::LogErrorWithContext(message, this);
                                             });
}

void UIInput::Submit() {
  // An inactive field neither runs its handlers nor saves.
  if (!TarqTools::GetActiveBehaviour(this)) return;
  Init();
  // current tells handlers which field is calling, and a Submit made from inside a handler does
  // not run the list again.
  if (!current) {
    current = this;
    EventDelegate::ExecuteList(onSubmit);
    current = nullptr;
  }
  // Saved after the handlers, so a value they change is the one stored. This also happens when the
  // list was skipped.
  SaveToPreferences(currentValue);
}

void UIInput::ExecuteOnChange() {
  // A handler that sets the value again gets it stored and drawn but causes no second round of
  // change events.
  if (current || !EventDelegate::AnyValid(onChange)) return;
  current = this;
  EventDelegate::ExecuteList(onChange);
  current = nullptr;
}

// --- selection -----------------------------------------------------------------------------------

void UIInput::OnSelect(bool isSelected) {
  if (isSelected) {
    OnSelectEvent();
  } else {
    OnDeselectEvent();
  }
}

void UIInput::OnSelectEvent() {
  // Update skips this frame, so the input that selected the field is not also read as typing.
  selectedFrame = VE::Time::get_frameCount();
  selection = this;
  Init();
  if (!VE::Present(label)) return;
  // Read again at each selection, since the label's setting may have changed after Init;
  // OnDeselectEvent puts it back.
  savedEllipsis = label->ellipsisOnClamp;
  label->SetEllipsisOnClamp(false);
  // Queues the start of editing. If the field is selected in frame 10, Update returns in frame 10
  // and calls BeginEditing in the next frame it runs, because the two numbers then differ.
  if (TarqTools::GetActiveBehaviour(this)) selectMeFrame = selectedFrame;
}

void UIInput::OnDeselectEvent() {
  Init();
  if (VE::Present(label)) label->SetEllipsisOnClamp(savedEllipsis);
  if (VE::Present(label) && TarqTools::GetActiveBehaviour(this)) {
    if (keyboard) {
      // Whatever ends the editing (a click elsewhere, a button of the field's own dialog, a key)
      // first takes what reached the keyboard in this frame: the one who reads the value next
      // (the clicked button) reads every letter typed before the click. A cancelled keyboard
      // puts back the text the editing began with, as it does when it ends the editing itself.
      if (!keyboard->get_wasCanceled())
        TakeKeyboardText(keyboard);
      else if (!get_inputShouldBeHidden())
        Set(keyboard->get_text(), true);
      waitForKeyboard = false;
      // Flag, keyboard and cached text are reset together, so the next selection starts with
      // nothing left from this one.
      keyboard->set_active(false);
      keyboard = nullptr;
      cachedKeyboardText = Empty();
    }
    if (IsEmpty(currentValue)) {
      label->SetText(defaultText);
      label->SetColor(defaultColor);
    } else {
      label->SetText(currentValue);
    }
    // BeginEditing switches the input method on where there is no on-screen keyboard; this hands
    // the mode back.
    VE::Input::set_imeCompositionMode(VE::IMECompositionMode::Auto);
    if (label->alignment != savedAlignment) label->SetAlignment(savedAlignment);
  }
  // From here on Update returns at once for this field.
  selection = nullptr;
  UpdateLabel();
}

// --- per-frame editing ---------------------------------------------------------------------------

void UIInput::Update() {
  const int32_t frame = VE::Time::get_frameCount();
  if (selection != this || frame == selectedFrame) return;
  Init();
  if (waitForKeyboard) {
    // An opened keyboard needs time to become active. Going on now would make HandleTextEntry take
    // it for a finished one, submit the text and deselect the field.
    if (keyboard && !keyboard->get_active()) return;
    waitForKeyboard = false;
  }
  if (selectMeFrame != -1 && selectMeFrame != frame) {
    BeginEditing();
    // In the frame that begins editing, the rest is put off unless characters have already
    // arrived; those are taken now so they are not lost.
    if (IsEmpty(VE::Input::get_inputString())) return;
  }
  // False means the keyboard has closed and the field has given up its selection, so nothing is
  // left to do.
  if (!HandleTextEntry()) return;
  if (VisibleTextKeyboardOpen()) {
    // The keyboard's editor holds the caret (a desktop's keys move it): the field draws it
    // where the editor has it, steady.
    int32_t at = 0, anchor = 0;
    keyboard->GetSelection(at, anchor);
    // UpdateLabel recorded the positions it last drew, so a redraw happens only when the editor's
    // caret or anchor has moved.
    if (at != keyboardCaret || anchor != keyboardAnchor) UpdateLabel();
  } else if (VE::Present(caret) && nextBlink < RealTimeClock::GetTime()) {
    nextBlink = RealTimeClock::GetTime() + 0.5f;
    caret->set_enabled(!caret->get_enabled());
  }
  // The caret and highlight are built in UpdateLabel, so a label that fades needs a rebuild to
  // take them along.
  if (get_isSelected() && VE::Present(label) && label->cachedFinalAlpha != lastAlpha) UpdateLabel();
  if (!VE::Present(label)) return;
  if (!VE::Present(eventCamera)) eventCamera = UICamera::FindEventCameraForLayer(get_gameObject()->get_layer());
  // HandleSubmitKeys reads its keys from this camera without testing it and depends on this
  // return.
  if (!VE::Present(eventCamera)) return;
  HandleSubmitKeys();
  // A submit handler may have moved the selection elsewhere, in which case the Tab key is no
  // longer this field's.
  if (selection != this) return;
  // Tab is polled here only while the camera's own keyboard input is off.
  if (!eventCamera->keyboardInput && UICamera::keyUpQuery && UICamera::keyUpQuery->Invoke(kTab)) OnKey(kTab);
}

void UIInput::BeginEditing() {
  // Marks the request as served, so this runs once for each selection.
  selectMeFrame = -1;
  selEnd = Length(currentValue);
  drawStart = 0;
  // For "hello" this gives the range 0 to 5 when everything is to be selected, else an empty range
  // at 5.
  selStart = selectAllTextOnFocus ? 0 : selEnd;
  label->SetColor(activeTextColor);
  if (HasOnScreenKeyboard(VE::Application::get_platform())) {
    ManagedString* text;
    const bool hidden = get_inputShouldBeHidden();
    if (hidden) {
      VE::TouchScreenKeyboard::set_hideInput(true);
      // The keyboard gets a placeholder text instead of the value. TakeKeyboardText reads an
      // addition to it as typing and its removal as a backspace.
      text = MakeManagedString(InputTexts::kHiddenInputSentinel);
    } else {
      VE::TouchScreenKeyboard::set_hideInput(false);
      text = currentValue;
      // The keyboard's editor keeps its own selection, so the field's range is collapsed to the
      // end.
      selStart = selEnd;
    }
    waitForKeyboard = true;
    const auto type = VE::TouchScreenKeyboardType(int32_t(keyboardType));
    if (inputType == InputType::Password) {
      keyboard = VE::TouchScreenKeyboard::OpenKeyboardBasic(text, type, false, false, true);
    } else {
      keyboard =
          VE::TouchScreenKeyboard::OpenKeyboard(text, type, !hidden && inputType == InputType::AutoCorrect,
                                                label->maxLineCount != 1 && !hideInput, false, false, defaultText);
    }
  } else {
    VE::Input::set_imeCompositionMode(VE::IMECompositionMode::On);
    VE::Vector3 corner = (*label->GetWorldCorners())[0];
    UICamera* eye = UICamera::currentEventCamera;
    if (VE::Present(eye) && VE::Present(eye->cachedCamera)) corner = eye->cachedCamera->WorldToScreenPoint(corner);
    // The vertical axis is flipped: on a screen 1080 high, a corner at y = 100 is passed as 980.
    VE::Input::set_compositionCursorPos(VE::Vector2{corner.x, float(VE::Screen::get_height()) - corner.y});
  }
  UpdateLabel();
}

bool UIInput::HandleTextEntry() {
  if (!keyboard) {
    ManagedString* composition = VE::Input::get_compositionString();
    // Typed characters are taken only while no composition is open; until then the unfinished text
    // is merely displayed.
    if (IsEmpty(composition)) {
      ManagedString* typed = VE::Input::get_inputString();
      for (char16_t c : Units(typed)) {
        // Control characters such as backspace and return arrive in the same string and must not
        // become part of the text.
        if (c < 32 || (c >= 0xF700 && c <= 0xF703)) continue;
        Insert(NewText(std::u16string_view(&c, 1)));
      }
    }
    if (!ManagedStrings::Equals(composition, lastComposition)) {
      // With a value of length 2 and a composition of length 3, selEnd becomes 5, past the value's
      // end; UpdateLabel clamps it. When the composition ends, the range collapses back to
      // selStart.
      selEnd = IsEmpty(composition) ? selStart : Length(currentValue) + Length(composition);
      lastComposition = composition ? composition : Empty();
      UpdateLabel();
      ExecuteOnChange();
    }
    return true;
  }
  // Kept in a local because change handlers can deselect the field, and OnDeselectEvent clears the
  // member.
  VE::TouchScreenKeyboard* open = keyboard;
  // Sampled before the text is taken, so the decision below does not depend on what handlers do to
  // the keyboard.
  const bool live = !open->get_done() && open->get_active();
  TakeKeyboardText(open);
  if (live) return true;
  if (!open->get_wasCanceled())
    Submit();
  else if (!get_inputShouldBeHidden())
    Set(open->get_text(), true);  // Cancel: back to the text the editing began with
  // Cleared before deselecting, otherwise OnDeselectEvent would take the same keyboard text a
  // second time.
  keyboard = nullptr;
  set_isSelected(false);
  cachedKeyboardText = Empty();
  return false;
}

void UIInput::TakeKeyboardText(VE::TouchScreenKeyboard* open) {
  const bool live = !open->get_done() && open->get_active();
  // A keyboard that finished (not cancelled) in this frame still holds what reached it in this
  // frame: it is read once more, so those letters are part of the text submitted.
  const bool read = live || !open->get_wasCanceled();
  // The keyboard's text is read only when it changed: an idle field makes no string.
  if (!get_inputShouldBeHidden()) {
    if (read && !open->TextIs(cachedKeyboardText)) {
      // Stored before Set, which compares it with the validated text to learn whether the keyboard
      // must be corrected.
      cachedKeyboardText = open->get_text();
      Set(cachedKeyboardText, true);
    }
    return;
  }
  const std::string_view sentinel = InputTexts::kHiddenInputSentinel;
  const bool differs = read ? !open->TextIsUTF8(sentinel) : !ManagedStrings::EqualsUTF8(cachedKeyboardText, sentinel);
  if (!differs) return;
  ManagedString* t = read ? open->get_text() : cachedKeyboardText;
  if (!IsEmpty(t)) {
    // What was typed is the text without the sentinel, wherever the keyboard's caret put it (a
    // desktop's keys can move the caret before it or select it).
    std::u16string typed(Units(t));
    // One unit is searched for and removed, so this relies on the sentinel being a single ASCII
    // character. If typing replaced it, nothing is found and the whole text is inserted.
    const size_t at = typed.find(char16_t(sentinel[0]));
    if (at != std::u16string::npos) typed.erase(at, 1);
    Insert(NewText(typed));
  } else if (read) {
    // An emptied keyboard means the sentinel itself was deleted, which is how a backspace shows up
    // in this mode.
    DoBackspace();
  }
  // The sentinel is put back every time, so the next change is again measured against the same
  // known text.
  open->set_text(MakeManagedString(std::string(sentinel)));
}

void UIInput::HandleSubmitKeys() {
  bool newLine = false;
  if (label->maxLineCount != 1) {
    UICamera::KeyQuery* held = UICamera::keyHeldQuery;
    const bool ctrl = held && (held->Invoke(kLeftControl) || held->Invoke(kRightControl));
    // On a multi-line field Control reverses the key: in Submit mode Control with return adds a
    // line and return alone submits; in the other modes it is the other way round.
    newLine = onReturnKey == OnReturnKey::Submit ? ctrl : !ctrl;
  }
  UICamera::KeyQuery* down = UICamera::keyDownQuery;
  if (!down) return;
  const int32_t keys[] = {eventCamera->submitKeyA, eventCamera->submitKeyB};
  for (int32_t key : keys) {
    // The keypad's enter counts only where return is one of the camera's two submit keys.
    if (!down->Invoke(key) && !(key == kReturn && down->Invoke(kKeypadEnter))) continue;
    if (newLine) {
      Insert(MakeManagedString("\n"));
      continue;
    }
    UICamera::MouseOrTouch* pointer = UICamera::controllerPointer;
    // The controller pointer's click is turned off before the submit handlers run, so the key
    // press does not also act on its current object.
    if (pointer && VE::Present(pointer->currentObject)) pointer->clickMode = UICamera::ClickMode::NoClick;
    UICamera::SetLastInputKey(key);
    Submit();
  }
}

void UIInput::OnKey(int32_t key) {
  const int32_t frame = VE::Time::get_frameCount();
  // A key acted on here blocks further calls in the same frame, so a Tab that arrives both by
  // polling and as an event moves the focus once.
  if (ignoreKeyFrame == frame) return;
  if (VE::Present(eventCamera) && (key == eventCamera->cancelKeyA || key == eventCamera->cancelKeyB)) {
    ignoreKeyFrame = frame;
    set_isSelected(false);
  } else if (key == kTab) {
    ignoreKeyFrame = frame;
    // Editing ends first, so the navigation starts from a field that has already taken in its last
    // text.
    set_isSelected(false);
    if (auto* navigation = get_gameObject()->GetComponentGeneric<UIKeyNavigation>(); VE::Present(navigation))
      navigation->OnKey(kTab);
  }
}

// --- insertion and deletion ----------------------------------------------------------------------

void UIInput::InsertBody(ManagedString* text) {
  // Whatever lies between selStart and selEnd is in neither half and so is replaced. With "hello",
  // a range of 1 to 4 and "X" added, the halves are "h" and "o" and the result is "hXo" with the
  // caret at 2.
  const std::u16string_view left = Units(GetLeftText()), right = Units(GetRightText()), added = Units(text);
  std::u16string built;
  built.reserve(left.size() + right.size() + added.size());
  built.assign(left);
  bool pairCut = false;  // a character's first half found no room: its second half goes too
  for (char16_t c : added) {
    if (IsLowSurrogate(c) && pairCut) {
      pairCut = false;
      continue;
    }
    // Handled ahead of the limit test, so a backspace still works in a full field.
    if (c == kBackspace) {
      // A typed backspace takes back the character built before it (a surrogate pair whole).
      if (!built.empty()) {
        built.pop_back();
        if (!built.empty() && built.back() >= 0xD800 && built.back() <= 0xDBFF) built.pop_back();
      }
      continue;
    }
    // The part after the caret counts too: with a limit of 5, "hello" and the caret at 2, the
    // halves already make 5 and nothing is added.
    if (characterLimit > 0 && built.size() + right.size() >= size_t(characterLimit)) break;
    // A character beyond the basic plane (two units) goes in whole or not at all.
    if (IsHighSurrogate(c) && characterLimit > 0 && built.size() + right.size() + 2 > size_t(characterLimit)) {
      pairCut = true;
      continue;
    }
    if (const char16_t r = FilterChar(built, c); r != 0) built.push_back(r);
  }
  // Taken before the right half is appended, which leaves the caret just behind the inserted text.
  selStart = selEnd = int32_t(built.size());
  // The right half is filtered again because the text before it has changed. Putting "." in front
  // of "1.5" in a Float field gives ".15", as the old point is now the second.
  for (char16_t c : right)
    if (const char16_t r = FilterChar(built, c); r != 0) built.push_back(r);
  // Written directly and not through Set, so the keyboard is not updated and nothing is saved
  // until Submit or a later Set.
  currentValue = NewText(built);
  UpdateLabel();
  ExecuteOnChange();
}

void UIInput::DoBackspace() {
  if (IsEmpty(currentValue)) return;
  // An existing range is deleted as it stands; only a bare caret is first widened over the
  // character before it.
  if (selStart == selEnd) {
    if (selStart < 1) return;
    // With "abc" and the caret at 3, selEnd becomes 2, and inserting nothing over the range 2 to 3
    // leaves "ab".
    selEnd = selStart - 1;
    // A surrogate pair goes whole.
    const std::u16string_view units = Units(currentValue);
    if (selEnd > 0 && size_t(selStart) <= units.size() && units[size_t(selEnd)] >= 0xDC00 &&
        units[size_t(selEnd)] <= 0xDFFF && units[size_t(selEnd - 1)] >= 0xD800 && units[size_t(selEnd - 1)] <= 0xDBFF)
      --selEnd;
  }
  Insert(Empty());
}

// The selection indices are clamped to the text: the properties store them as given.
ManagedString* UIInput::GetLeftText() {
  // The smaller index is the left edge, because a selection made backwards has selEnd before
  // selStart.
  const int32_t n = Length(currentValue), i = std::min(selStart, selEnd);
  if (n == 0 || i <= 0) return Empty();
  return ManagedStrings::Substring(currentValue, 0, std::min(i, n));
}

ManagedString* UIInput::GetRightText() {
  const int32_t n = Length(currentValue), i = std::max(0, std::max(selStart, selEnd));
  if (n == 0 || i >= n) return Empty();
  return ManagedStrings::Substring(currentValue, i, n - i);
}

ManagedString* UIInput::GetSelection() {
  const int32_t n = Length(currentValue);
  // Indices past the end are pulled in: for "abc" with 2 and 9 the range is 2 to 3 and the result
  // "c".
  const int32_t a = std::clamp(std::min(selStart, selEnd), 0, n), b = std::clamp(std::max(selStart, selEnd), 0, n);
  if (n == 0 || a == b) return Empty();
  return ManagedStrings::Substring(currentValue, a, b - a);
}

// --- pointer placement ---------------------------------------------------------------------------

void UIInput::OnPress(bool isPressed) {
  if (!isPressed || !get_isSelected() || !VE::Present(label)) return;
  const auto scheme = UICamera::GetControlScheme();
  if (scheme != UICamera::ControlScheme::Mouse && scheme != UICamera::ControlScheme::Touch) return;
  // The caret moves first. With shift held the start stays put, so the press extends the range;
  // without it the start follows and the range closes.
  set_selectionEnd(GetCharUnderPointer());
  UICamera::KeyQuery* held = UICamera::keyHeldQuery;
  const bool shift = held && (held->Invoke(kLeftShift) || held->Invoke(kRightShift));
  if (!shift) set_selectionStart(get_selectionEnd());
}

void UIInput::OnDrag(VE::Vector2 delta) {
  (void)delta;
  if (!VE::Present(label)) return;
  const auto scheme = UICamera::GetControlScheme();
  if (scheme != UICamera::ControlScheme::Mouse && scheme != UICamera::ControlScheme::Touch) return;
  // Only the end follows the pointer, so the range grows from the place where the press left its
  // start.
  set_selectionEnd(GetCharUnderPointer());
}

int32_t UIInput::GetCharUnderPointer() {
  ManagedArrayOf<VE::Vector3>* corners = label->GetWorldCorners();
  // Three corners fix the plane the label lies in, so the hit is found for a tilted label as well.
  const VE::Vector3 a = (*corners)[0], b = (*corners)[1], c = (*corners)[2];
  VE::Plane plane{};
  plane.normal =
      VE::Vector3::NormalizeVector(VE::Vector3::Cross(VE::Vector3::Subtract(b, a), VE::Vector3::Subtract(c, a)));
  // Chosen so that corner a satisfies the plane equation: normal · a + distance = 0.
  plane.distance = -VE::Vector3::Dot(plane.normal, a);
  VE::Ray ray = UICamera::GetCurrentRay();
  float distance = 0.0f;
  // A ray that misses the plane puts the caret at the start of the text.
  if (!plane.IntersectRay(ray, distance)) return 0;
  const VE::Vector3 point = ray.PointAt(distance);
  // The label holds the text only from drawStart on: with drawStart at 4, its character 2 is
  // position 6 of the value.
  return drawStart + label->GetCharacterAtPosition(VE::Vector2{point.x, point.y}, false);
}

// --- drawing -------------------------------------------------------------------------------------

void UIInput::UpdateLabel() {
  if (!VE::Present(label)) return;
  Init();
  const bool s = get_isSelected();
  // The caret and the selection of the keyboard's editor while it is open, else the field's own.
  int32_t start = selStart, end = selEnd;
  // -1 stands for no keyboard editor, so leftover positions are not compared when one opens later.
  keyboardCaret = keyboardAnchor = -1;
  if (s && VisibleTextKeyboardOpen()) {
    keyboard->GetSelection(keyboardCaret, keyboardAnchor);
    start = keyboardAnchor;
    end = keyboardCaret;
  }
  // The input method's composition exists only where no on-screen keyboard is used.
  ManagedString* composition =
      s && !HasOnScreenKeyboard(VE::Application::get_platform()) ? VE::Input::get_compositionString() : nullptr;
  const bool empty = IsEmpty(currentValue) && IsEmpty(composition);
  // The default colour goes with the placeholder only; a selected field uses the active colour
  // even when empty.
  label->SetColor(empty && !s ? defaultColor : activeTextColor);
  std::u16string shown;
  const auto restoreAlignment = [this] {
    if (label->alignment != savedAlignment) label->SetAlignment(savedAlignment);
  };
  if (empty) {
    if (!s) shown = Units(defaultText);
    restoreAlignment();
  } else {
    std::u16string f;
    if (inputType == InputType::Password) {
      UIFont* font = label->get_bitmapFont();
      const bool noAsterisk = VE::Present(font) && font->get_bmFont() && font->get_bmFont()->get_isValid() &&
                              !font->get_bmFont()->GetGlyph(42);
      const std::u16string_view mask =
          noAsterisk ? InputTexts::kPasswordMaskWithoutAsterisk : InputTexts::kPasswordMask;
      // The mask is repeated once per UTF-16 unit, so caret positions in the value also fit the
      // masked text as long as the mask is one unit long.
      for (int32_t i = 0; i < Length(currentValue); ++i) f += mask;
    } else {
      f = Units(currentValue);
    }
    const int32_t at = s && VisibleTextKeyboardOpen() ? keyboardCaret : get_cursorPosition();
    // Clamped because selEnd may lie outside the text. For "ab" with a composition of 3, selEnd is
    // 5, the cursor becomes 2 and the composition is shown after "ab".
    const size_t cursor = s ? size_t(std::clamp(at, 0, int32_t(f.size()))) : 0;
    shown = f.substr(0, cursor);
    if (s) shown += Units(composition);
    shown += f.substr(cursor);
    // Only a single clamped line scrolls. drawStart is the first character shown and moves just
    // far enough to keep the cursor in view.
    if (s && label->overflowMethod == UILabel::Overflow::ClampContent && label->maxLineCount == 1) {
      const int32_t o = label->FitOffset(NewText(shown));
      const auto align = [this](Alignment a) {
        if (label->alignment != a) label->SetAlignment(a);
      };
      // An offset of 0 is taken to mean that the whole text fits, so scrolling is undone and the
      // label's own alignment returns.
      if (o == 0) {
        drawStart = 0;
        restoreAlignment();
      } else if (int32_t(cursor) < drawStart) {
        drawStart = int32_t(cursor);
        align(Alignment::Left);
      } else if (o < drawStart) {
        drawStart = o;
        align(Alignment::Left);
      } else {
        // Measures the text only up to the cursor; if that part needs a later start than the
        // present one, the cursor lies beyond the right edge.
        const int32_t o2 = label->FitOffset(NewText(std::u16string_view(shown).substr(0, cursor)));
        if (o2 > drawStart) {
          drawStart = o2;
          align(Alignment::Right);
        }
      }
      if (drawStart != 0) shown.erase(0, std::min(size_t(drawStart), shown.size()));
    } else {
      drawStart = 0;
      restoreAlignment();
    }
  }
  // The label is given a new text only when it differs: a redraw of the same text makes no string.
  if (Units(label->GetText()) != std::u16string_view(shown)) label->SetText(NewText(shown));
  if (!s) {
    Cleanup();
    // Nothing is drawn in the label's alpha here: the alpha seen is kept so that an unchanged
    // one does not rebuild the label every frame.
    lastAlpha = label->cachedFinalAlpha;
    return;
  }
  // CleanupBody destroys this texture, so it is made anew for a later selection. It is plain white
  // because the colours are passed to BuildCaretOverlay.
  if (!VE::Present(blankTexture)) {
    blankTexture = RuntimeApi::New<VE::Texture2D>(2, 2, VE::TextureFormat::ARGB32, false);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) blankTexture->SetPixel(x, y, VE::Color::White());
    blankTexture->ApplyDefault();
  }
  const bool selecting = start != end;
  // The highlight widget is created when a range first exists and is reused afterwards.
  if (selecting) highlight = PrepareOverlayWidget(highlight, InputTexts::kHighlightName);
  caret = PrepareOverlayWidget(caret, InputTexts::kCaretName);
  // Positions are made relative to the visible text: with drawStart 3, a range of 4 to 6 is drawn
  // from 1 to 3.
  label->BuildCaretOverlay(start - drawStart, end - drawStart, caret->geometry,
                           VE::Present(highlight) ? highlight->geometry : nullptr, caretColor, selectionColor);
  // Also switches off a highlight left from an earlier range, or one for which no geometry was
  // built.
  if (VE::Present(highlight)) highlight->set_enabled(selecting && highlight->geometry->HasVertices());
  // Each redraw enables the caret and restarts the blink time, so it stays lit for half a second
  // after an edit or a move.
  nextBlink = RealTimeClock::GetTime() + 0.5f;
  lastAlpha = label->cachedFinalAlpha;
}

UITexture* UIInput::PrepareOverlayWidget(UITexture* widget, const char* name) {
  if (!VE::Present(widget)) {
    VE::GameObject* parent = label->get_gameObject();
    // Computed before the child is added, so the new object does not count towards its own depth.
    const int32_t depth = TarqTools::CalculateNextDepth(parent);
    VE::GameObject* child = TarqTools::AddChild(parent);
    child->set_name(MakeManagedString(name));
    widget = child->AddComponentGeneric<UITexture>();
    widget->depth = depth;
    // The geometry is filled by BuildCaretOverlay, so the widget must not refill it.
    widget->refillGeometry = false;
    widget->pivot = label->pivot;
    widget->set_mainTexture(blankTexture);
    widget->SetAnchorTarget(label->get_transform());
    return widget;
  }
  widget->pivot = label->pivot;
  // Assigned on every reuse because the texture may have been destroyed and replaced while the
  // widget was off.
  widget->set_mainTexture(blankTexture);
  widget->MarkChanged(false);
  widget->set_enabled(true);
  return widget;
}

void UIInput::CleanupBody() {
  // The widgets are only switched off and kept for the next selection, when PrepareOverlayWidget
  // enables them again.
  if (VE::Present(highlight)) highlight->set_enabled(false);
  if (VE::Present(caret)) caret->set_enabled(false);
  if (blankTexture) {
    TarqTools::Destroy(blankTexture);
    // The null pointer lets repeated calls pass by and makes UpdateLabel build a new texture.
    blankTexture = nullptr;
  }
}

}  // namespace Tarq
