// Input fields on a canvas: the content-type presets, character validation and text assignment
// with limits, the label (password masks, the visible range of a long single line), focus one
// late update after selection, the on-screen keyboard road (typing, limits, cancel), and key
// editing in place from queued key events (selection with shift, backspace, return, limits,
// the clipboard in password fields).
//
// Sections: The fixture; Content types, validation and assigned text; The label, focus and key
// editing; The on-screen keyboard; Caret quads, character points and read-only fields.
#include <cmath>
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Managed/UI/Widgets/InputField.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/Runtime/Text/TextTestSupport.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using NativeFont = TextRenderingPrivate::Font;

// Stands in for the system side of the keyboard. It answers the show request at once with
// KeyboardDidShow, so no test has to wait for an animation. The rect starts at y 552 and is 216
// high, so its far edge is at 768.
void InputKeyboardUp() { KeyboardDelegate::Instance().KeyboardDidShow(KeyboardRect{0, 552, 1024, 216}); }
void InputKeyboardDown() { KeyboardDelegate::Instance().KeyboardWillHide(); }

// Null comes out as "<null>", so a failed comparison tells a missing string from an empty one.
std::string Utf8(ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<null>"); }

// Key codes and modifiers of the engine's events.
constexpr int32_t kLeft = 276, kRight = 275, kBackspace = 8, kReturn = 13, kEnd = 279, kEscape = 27;
// These are bits, not codes: a test combines them with |, as in kControl | kShift, while the key
// codes above are compared whole.
constexpr int32_t kShift = 1, kControl = 2;

// Shared state of the tests: a null graphics device, one overlay canvas that parents each field,
// and two logs filled by the fields' events. Key tests queue events with Key or Type and nothing
// happens until Drain; keyboard tests go through KeyboardFrame instead.
class UIInputFields : public UITest {
 protected:
  // The keyboard delegate is initialized before the hooks are installed, because both hook
  // functions reach for its instance.
  void SetUp() override {
    UITest::SetUp();
    SetMainGfxDevice(&device);
    CreateScreenManager();
    KeyboardDelegate::Initialize();
    KeyboardSystemHooks hooks;
    hooks.keyboardUp = &InputKeyboardUp;
    hooks.keyboardDown = &InputKeyboardDown;
    SetKeyboardSystemHooks(hooks);
    // The queue is global, so events left by an earlier test would otherwise reach the first Drain
    // here.
    GetInputEventQueue()->Clear();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    MakeEventSystem();
    // Forces in-place key editing whatever the platform. The on-screen keyboard test switches this
    // to 0 before it makes its field, and TearDown puts back -1.
    UIC::InputField::OverrideInPlaceEditing(1);
    Pass();
  }
  // Undoes the global state that SetUp and the tests touch. The main device has to be unset here
  // because it points at a member of this fixture, which is destroyed right after TearDown.
  void TearDown() override {
    UIC::InputField::OverrideInPlaceEditing(-1);
    GetInputEventQueue()->Clear();
    Pass();
    UITest::TearDown();
    // A static setting: left on, it would carry over into the next test.
    VeltoEngine::TouchScreenKeyboard::set_hideInput(false);
    // Empty hooks go in before the delegate is destroyed, since the installed functions call into
    // its instance.
    SetKeyboardSystemHooks(KeyboardSystemHooks());
    KeyboardDelegate::Destroy();
    ReleaseScreenManager();
    SetMainGfxDevice(nullptr);
  }
  // Runs the canvases' pre-render step by hand. Tests call it between a change and reading
  // anything built for rendering, such as the caret mesh.
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }

  /// A static font whose 'a', 'b' and space are 10, 10 and 5 pixels wide.
  VE::Font* RoundFont() {
    auto* font = static_cast<NativeFont*>(
        CreateObjectFromClassID(NativeFont::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    text_test::GiveRoundMetrics(*font);
    return static_cast<VE::Font*>(GetOrCreateScriptingWrapper(font));
  }
  /// A field whose text child spans a `width` x 30 rect, in the round font; no caret blinking.
  UIC::InputField* MakeField(float width = 160) {
    ::GameObject* object = MakeGameObjectWithComponents("Field", "RectTransform", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    rect->SetParent(canvasObject->GetTransform(), 0);
    rect->SetSizeDelta(Vector2f(width, 30));
    ::GameObject* textObject = MakeGameObjectWithComponents("Text", "RectTransform", "CanvasRenderer", nullptr);
    auto* textRect = static_cast<::RectTransform*>(textObject->GetTransform());
    textRect->SetParent(rect, 0);
    // Same size as the field, so label coordinates and field coordinates agree: a 160-wide field
    // has its text starting at x -80.
    textRect->SetSizeDelta(Vector2f(width, 30));
    auto* text = Add<UIC::Text>(Wrapped(textObject));
    text->set_font(RoundFont());
    text->set_fontSize(16);  // the font's own size: one generator pixel per unit
    // The text component itself must not wrap at the rect's edge. For a long single line, the
    // field decides which characters the label receives.
    text->set_horizontalOverflow(VE::HorizontalWrapMode::Overflow);
    auto* field = Add<UIC::InputField>(Wrapped(object));
    field->set_caretBlinkRate(0);
    field->set_textComponent(text);
    // Enabled again so that the field takes up its text component's listeners.
    field->set_enabled(false);
    // This has to follow set_textComponent, as the listeners are taken up when the field is
    // enabled.
    field->set_enabled(true);
    // The callback captures the fixture and appends to one shared log, so with several fields in a
    // test their changes end up in the same vector. Tests that count events clear it first.
    field->get_onValueChanged()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ManagedString*>>(
        [this](ManagedString* s) { changes.push_back(Utf8(s)); }));
    field->get_onEndEdit()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ManagedString*>>(
        [this](ManagedString* s) { endEdits.push_back(Utf8(s)); }));
    return field;
  }
  /// Selected in the event system, then one late update: focused.
  void Focus(UIC::InputField* field) {
    // After a cancel or a finished edit the field's object can still be the selected one, and
    // selecting it again would be no change. It is then activated directly. Both ways only request
    // focus; the late update below carries it out.
    if (m_EventSystem->get_currentSelectedGameObject() == field->get_gameObject())
      field->ActivateInputField();
    else
      m_EventSystem->SetSelectedGameObjectAlone(field->get_gameObject());
    field->LateUpdate();
    // A fatal assertion in a helper returns from the helper only, so the calling test still runs
    // on after a failure here.
    ASSERT_TRUE(field->get_isFocused());
  }
  // Only queues a key-down event, without a matching key-up. Several keys can be queued and then
  // handled in order by a single Drain.
  static void Key(int32_t keyCode, int32_t modifiers = 0, char16_t character = 0) {
    InputEvent e;
    e.type = InputEvent::kKeyDown;
    e.keyCode = uint16_t(keyCode);
    e.modifiers = modifiers;
    e.character = character;
    GetInputEventQueue()->Push(e);
  }
  // Sends key code 0 with just the character. Each byte becomes one UTF-16 unit, so the text must
  // be plain ASCII.
  static void Type(const char* chars) {
    for (const char* c = chars; *c; ++c) Key(0, 0, char16_t(*c));
  }
  /// The queued key events handled as the event system's update-selected event does.
  void Drain(UIC::InputField* field) { field->OnUpdateSelected(RuntimeApi::New<ES::UIEventData>(m_EventSystem)); }
  /// One keyboard frame: the queued show, the typed text into the keyboard, the field's poll.
  void KeyboardFrame(UIC::InputField* field, const char* typed = "") {
    // The order matters: a show that is still pending must take effect before the keyboard can
    // receive characters, and the keyboard must have processed them before the field polls its
    // text in LateUpdate. Moving to the next input frame comes last, once both have had their
    // turn.
    FlushPendingKeyboardShow();
    m_Input->AppendInputString(typed);
    UpdateOnScreenKeyboard();
    field->LateUpdate();
    m_Input->NextFrame();
  }
  static std::string TextOf(UIC::InputField* field) { return Utf8(field->get_text()); }
  // What is displayed, which can differ from TextOf: masks in a password field, or only the
  // visible part of a long line.
  static std::string Label(UIC::InputField* field) { return Utf8(field->get_textComponent()->get_text()); }

  GfxDeviceNull device;
  ::GameObject* canvasObject = nullptr;
  std::vector<std::string> changes;
  std::vector<std::string> endEdits;
};

// --- Content types, validation and assigned text -------------------------------------------------

TEST_F(UIInputFields, ContentTypesSetTheirPresetsAndOtherChangesTurnThemCustom) {
  UIC::InputField* field = MakeField();
  field->set_contentType(UIC::UIInputContentType::Pin);
  EXPECT_EQ(field->get_inputType(), UIC::UIInputType::Password);
  EXPECT_EQ(int32_t(field->get_keyboardType()), 4);
  EXPECT_EQ(field->get_characterValidation(), UIC::UICharacterValidation::Integer);
  EXPECT_EQ(field->get_lineType(), UIC::UILineType::SingleLine);
  // Changing one property by hand makes the content type Custom, yet the other properties keep the
  // values that the Pin preset gave them.
  field->set_keyboardType(VE::TouchScreenKeyboardType(7));
  EXPECT_EQ(field->get_contentType(), UIC::UIInputContentType::Custom);
  EXPECT_EQ(field->get_inputType(), UIC::UIInputType::Password);
  EXPECT_EQ(field->get_characterValidation(), UIC::UICharacterValidation::Integer);

  struct Case {
    UIC::UIInputContentType preset;
    UIC::UIInputContentType after;
  };
  // A new line type keeps the standard and autocorrected presets only.
  for (Case c : {Case{UIC::UIInputContentType::Standard, UIC::UIInputContentType::Standard},
                 Case{UIC::UIInputContentType::Autocorrected, UIC::UIInputContentType::Autocorrected},
                 Case{UIC::UIInputContentType::EmailAddress, UIC::UIInputContentType::Custom}}) {
    // The round before left the field multi-line, so it returns to single line first; otherwise
    // the last call would change nothing. The preset is assigned after that, because a line type
    // change can itself turn the content type custom.
    field->set_lineType(UIC::UILineType::SingleLine);
    field->set_contentType(c.preset);
    field->set_lineType(UIC::UILineType::MultiLineNewline);
    EXPECT_EQ(field->get_contentType(), c.after) << int32_t(c.preset);
  }
}

TEST_F(UIInputFields, ValidationFiltersEachCharacterByPositionAndText) {
  UIC::InputField* field = MakeField();
  using V = UIC::UICharacterValidation;
  // One question to the validator: may ch be inserted into text at caret? The answer in want is
  // the character to insert, possibly with its case changed, or 0 for refused.
  struct Case {
    V validation;
    const char* text;
    int32_t caret;
    char16_t ch;
    char16_t want;
  };
  // Integer takes a minus only at position 0 and nothing in front of an existing minus, so '5' at
  // 0 in "-12" gives 0. Decimal takes one point. Name changes case: 'j' at the start becomes 'J',
  // 'N' after "Jo" becomes 'n'. It also refuses a second apostrophe and a second space in a row.
  // EmailAddress refuses a second '@' and two adjacent dots.
  const Case cases[] = {
      {V::Integer, "12", 0, u'-', u'-'},   {V::Integer, "12", 1, u'-', 0},        {V::Integer, "-12", 0, u'5', 0},
      {V::Integer, "12", 2, u'.', 0},      {V::Integer, "12", 2, u'x', 0},        {V::Decimal, "12", 2, u'.', u'.'},
      {V::Decimal, "1.2", 3, u'.', 0},     {V::Alphanumeric, "", 0, u'Q', u'Q'},  {V::Alphanumeric, "", 0, u'-', 0},
      {V::Name, "", 0, u'j', u'J'},        {V::Name, "Jo", 2, u'N', u'n'},        {V::Name, "O'", 2, u'c', u'c'},
      {V::Name, "O'c", 3, u'\'', 0},       {V::Name, "Jo", 2, u'\'', u'\''},      {V::Name, "Jo ", 3, u' ', 0},
      {V::Name, "Jo", 2, u'7', 0},         {V::EmailAddress, "a@b", 3, u'@', 0},  {V::EmailAddress, "a", 1, u'@', u'@'},
      {V::EmailAddress, "a.", 2, u'.', 0}, {V::EmailAddress, "a", 1, u'.', u'.'}, {V::EmailAddress, "a", 1, u'+', u'+'},
      {V::EmailAddress, "a", 1, u' ', 0},  {V::None, "", 0, u'-', u'-'},
  };
  for (const Case& c : cases) {
    // Validation is off while the text is assigned, since assigned text is filtered too and the
    // starting text must arrive exactly as the table has it.
    field->set_characterValidation(V::None);
    field->set_text(MakeManagedString(c.text));
    field->set_characterValidation(c.validation);
    // The field's own caret is set to the same position that is passed to Validate, so the two
    // cannot disagree.
    field->set_caretPosition(c.caret);
    EXPECT_EQ(int32_t(field->Validate(field->get_text(), c.caret, c.ch)), int32_t(c.want))
        << int32_t(c.validation) << " '" << c.text << "' at " << c.caret << " + " << char(c.ch);
  }
}

TEST_F(UIInputFields, AssignedTextIsFilteredAndLimitedFromItsStart) {
  UIC::InputField* field = MakeField();
  using V = UIC::UICharacterValidation;
  struct Case {
    V validation;
    int32_t limit;
    const char* value;
    const char* want;
  };
  // The limit is applied to the input before filtering: "ab-cdefg" with limit 5 is cut to "ab-cd",
  // then loses the minus and ends as "abcd", with no later character filling the gap. A limit of 0
  // means none. In "-1-2" the second minus is not at the start, so "-12" remains.
  const Case cases[] = {
      {V::None, 5, "abcdefg", "abcde"},         {V::Alphanumeric, 5, "abcdefg", "abcde"},
      {V::Alphanumeric, 5, "ab-cdefg", "abcd"},  // only the first five are examined
      {V::None, 0, "abcdefg", "abcdefg"},       {V::Integer, 0, "-1-2", "-12"},
  };
  for (const Case& c : cases) {
    // Emptied first, so the new value is a real change and no text of the previous round meets the
    // new validation or limit.
    field->set_text(MakeManagedString(""));
    field->set_characterValidation(c.validation);
    field->set_characterLimit(c.limit);
    field->set_text(MakeManagedString(c.value));
    EXPECT_EQ(TextOf(field), c.want) << c.value;
  }
  // A negative limit is stored as 0, which means unlimited.
  field->set_characterLimit(-3);
  EXPECT_EQ(field->get_characterLimit(), 0);
  // A null text is the empty one; the same text again fires nothing.
  field->set_text(nullptr);
  EXPECT_EQ(TextOf(field), "");
  changes.clear();
  field->set_text(MakeManagedString(""));
  EXPECT_TRUE(changes.empty());
}

// --- The label, focus and key editing ------------------------------------------------------------

TEST_F(UIInputFields, PasswordLabelShowsOneMaskPerCharacter) {
  UIC::InputField* field = MakeField();
  field->set_inputType(UIC::UIInputType::Password);
  field->set_text(MakeManagedString("abba"));
  EXPECT_EQ(Label(field), "****");
  // Changing the mask character updates the label immediately, with no new text and no canvas
  // pass.
  field->set_asteriskChar(u'#');
  EXPECT_EQ(Label(field), "####");
}

TEST_F(UIInputFields, LongSingleLineShowsTheCharactersBeforeTheCaret) {
  // 100 units wide: ten 10-unit characters fit.
  UIC::InputField* field = MakeField(100);
  field->set_text(MakeManagedString("aaaaabbbbbaaaaab"));  // 16 characters
  EXPECT_EQ(Label(field), "aaaaabbbbb");                   // unfocused: from the start, as far as it fits
  Focus(field);
  // Focusing selects the whole text with the moving end at 0, so End is needed to bring the caret
  // to 16.
  Key(kEnd);
  Drain(field);
  EXPECT_EQ(field->get_caretPosition(), 16);
  // The window ends at the caret and reaches back as far as fits: 16 - 10 = 6. Characters 6 to 15
  // are four b, five a and one b.
  EXPECT_EQ(field->DrawStartForTests(), 6);
  EXPECT_EQ(field->DrawEndForTests(), 16);
  EXPECT_EQ(Label(field), "bbbbaaaaab");
  // With the caret at 0 the window moves back to the start of the text.
  Key(278);  // home
  Drain(field);
  EXPECT_EQ(field->DrawStartForTests(), 0);
  EXPECT_EQ(Label(field), "aaaaabbbbb");
}

TEST_F(UIInputFields, SelectionFocusesOneLateUpdateLaterWithTheWholeTextSelected) {
  UIC::InputField* field = MakeField();
  field->set_text(MakeManagedString("abab"));
  m_EventSystem->SetSelectedGameObjectAlone(field->get_gameObject());
  // Selecting only asks for activation; the field takes focus in its next late update.
  EXPECT_FALSE(field->get_isFocused());
  field->LateUpdate();
  EXPECT_TRUE(field->get_isFocused());
  // The selection runs backwards, anchor at the end and focus at 0. Code that needs its left end
  // has to take the smaller of the two, not the anchor.
  EXPECT_EQ(field->get_selectionAnchorPosition(), 4);
  EXPECT_EQ(field->get_selectionFocusPosition(), 0);
  // Deselecting ends the edit and reports the text.
  m_EventSystem->SetSelectedGameObjectAlone(nullptr);
  EXPECT_FALSE(field->get_isFocused());
  EXPECT_EQ(endEdits, (std::vector<std::string>{"abab"}));
}

TEST_F(UIInputFields, KeyEditingMovesSelectsDeletesAndEnds) {
  // One key event and the state expected once it has been drained: both selection ends and the
  // full text.
  struct Step {
    int32_t key, modifiers;
    char16_t character;
    int32_t anchor, focus;
    const char* text;
  };
  // One editing session on a fresh field. The changeEvents value counts the change reports over
  // all steps, not counting those from setting up the text.
  struct Case {
    const char* name;
    UIC::UILineType lineType;
    int32_t limit;
    std::vector<Step> steps;
    bool focusedAfter;
    int32_t changeEvents;
  };
  // Each session starts with everything selected, which is why most begin with End to collapse it.
  // In the limit case, typing b over the last two of five characters removes those two, does not
  // insert b, and reports no change. Escape counts two changes: the backspace to "aba" and the
  // restore to "abab". The word jump goes from 4 to 0 because "abab" is a single word.
  const Case cases[] = {
      {"shift-left extends by one",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kLeft, kShift, 0, 4, 3, "abab"}, {kLeft, kShift, 0, 4, 2, "abab"}},
       true,
       0},
      {"left collapses a selection to its left end",
       UIC::UILineType::SingleLine,
       0,
       {{kLeft, 0, 0, 0, 0, "abab"}, {kRight, 0, 0, 1, 1, "abab"}},
       true,
       0},
      {"word jump with the shortcut",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kLeft, kControl, 0, 0, 0, "abab"}},
       true,
       0},
      {"backspace at 0 fires nothing",
       UIC::UILineType::SingleLine,
       0,
       {{278, 0, 0, 0, 0, "abab"}, {kBackspace, 0, 0, 0, 0, "abab"}},
       true,
       0},
      {"backspace removes the character before the caret",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kBackspace, 0, 0, 3, 3, "aba"}},
       true,
       1},
      {"return ends a single line",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kReturn, 0, u'\r', 0, 0, "abab"}},
       false,
       0},
      {"return inserts a line feed in a new-line field",
       UIC::UILineType::MultiLineNewline,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kReturn, 0, u'\r', 5, 5, "abab\n"}},
       true,
       1},
      {"typing over a selection at the limit leaves three",
       UIC::UILineType::SingleLine,
       5,
       {{kEnd, 0, 0, 5, 5, "ababa"},
        {kLeft, kShift, 0, 5, 4, "ababa"},
        {kLeft, kShift, 0, 5, 3, "ababa"},
        {0, 0, u'b', 3, 3, "aba"}},
       true,
       0},
      {"typed characters replace the activation's selection",
       UIC::UILineType::SingleLine,
       0,
       {{0, 0, u'b', 1, 1, "b"}},
       true,
       1},
      {"shortcut and shift with a is typed",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {97, kControl | kShift, u'a', 5, 5, "ababa"}},
       true,
       1},
      {"escape ends and restores",
       UIC::UILineType::SingleLine,
       0,
       {{kEnd, 0, 0, 4, 4, "abab"}, {kBackspace, 0, 0, 3, 3, "aba"}, {kEscape, 0, 0, 0, 0, "abab"}},
       false,
       2},
  };
  for (const Case& c : cases) {
    UIC::InputField* field = MakeField();
    field->set_lineType(c.lineType);
    // The case with limit 5 gets a five-character text, so the field is exactly full before the
    // first key.
    field->set_text(MakeManagedString(c.limit == 5 ? "ababa" : "abab"));
    field->set_characterLimit(c.limit);
    Focus(field);
    // Assigning the text above has already been logged as a change, so the count starts only now.
    changes.clear();
    for (const Step& s : c.steps) {
      Key(s.key, s.modifiers, s.character);
      Drain(field);
      // Selection ends are compared only while the field has focus. The zeros in steps that end
      // the edit, such as return in a single line, are placeholders.
      if (field->get_isFocused()) {
        EXPECT_EQ(field->get_selectionAnchorPosition(), s.anchor) << c.name << " key " << s.key;
        EXPECT_EQ(field->get_selectionFocusPosition(), s.focus) << c.name << " key " << s.key;
      }
      EXPECT_EQ(TextOf(field), s.text) << c.name << " key " << s.key;
    }
    EXPECT_EQ(field->get_isFocused(), c.focusedAfter) << c.name;
    EXPECT_EQ(int32_t(changes.size()), c.changeEvents) << c.name;
    // Deselected before it is destroyed, so the event system does not go on holding a dead object
    // when the next round selects its own field.
    m_EventSystem->SetSelectedGameObjectAlone(nullptr);
    VE::Object::DestroyImmediateKeepAssets(field->get_gameObject());
  }
}

TEST_F(UIInputFields, PasswordFieldsPutNothingOnTheClipboard) {
  UIC::InputField* field = MakeField();
  field->set_inputType(UIC::UIInputType::Password);
  field->set_text(MakeManagedString("abab"));
  Focus(field);  // all selected
  // A known value goes in first. Finding "" afterwards shows that the copy replaced the buffer
  // with an empty string, not that the shortcut was ignored.
  VE::GUIUtility::set_systemCopyBuffer(MakeManagedString("before"));
  Key(99, kControl, u'c');
  Drain(field);
  EXPECT_EQ(Utf8(VE::GUIUtility::get_systemCopyBuffer()), "");
  changes.clear();
  // Cut still deletes the selection in a password field, and the one change reported carries the
  // now empty text.
  Key(120, kControl, u'x');
  Drain(field);
  EXPECT_EQ(TextOf(field), "");
  EXPECT_EQ(changes, (std::vector<std::string>{""}));
  // A plain field copies the selection.
  field->set_inputType(UIC::UIInputType::Standard);
  field->set_text(MakeManagedString("ab"));
  // Select-all and copy are queued together and handled in order by one Drain, so the copy already
  // sees the new selection.
  Key(97, kControl, u'a');
  Key(99, kControl, u'c');
  Drain(field);
  EXPECT_EQ(Utf8(VE::GUIUtility::get_systemCopyBuffer()), "ab");
}

// --- The on-screen keyboard ----------------------------------------------------------------------

TEST_F(UIInputFields, OnScreenKeyboardTypesLimitsAndCancels) {
  // Set before the field is focused, because activation is where the choice between keyboard and
  // in-place editing shows: here it must create a keyboard.
  UIC::InputField::OverrideInPlaceEditing(0);
  UIC::InputField* field = MakeField();
  field->set_text(MakeManagedString("ab"));
  // The text "ab" leaves room for two more characters, which the first typed pair fills exactly.
  field->set_characterLimit(4);
  Focus(field);
  ASSERT_NE(field->m_Keyboard, nullptr);
  EXPECT_EQ(field->get_caretPosition(), 2);  // at the end, no selection
  KeyboardFrame(field);                      // the keyboard comes up
  KeyboardFrame(field, "ba");
  EXPECT_EQ(TextOf(field), "abba");
  // The keyboard would now hold "abbaab", six characters. The field keeps the first four and
  // corrects the keyboard's text too, so the two stay the same.
  KeyboardFrame(field, "ab");  // past the limit: cut, and written back
  EXPECT_EQ(TextOf(field), "abba");
  EXPECT_EQ(Utf8(field->m_Keyboard->get_text()), "abba");
  // Cancelling brings back the text from when the field took focus, not the last typed one, and
  // the end-edit event reports that restored "ab".
  KeyboardFrame(field, "\x1b");  // cancel
  EXPECT_FALSE(field->get_isFocused());
  EXPECT_TRUE(field->get_wasCanceled());
  EXPECT_EQ(TextOf(field), "ab");
  EXPECT_EQ(endEdits, (std::vector<std::string>{"ab"}));

  // Typing is refused in place on a keyboard platform: only the keyboard edits.
  Focus(field);
  // A queued key event, unlike text typed through KeyboardFrame, must leave the field's text alone
  // here.
  Key(0, 0, u'b');
  Drain(field);
  EXPECT_EQ(TextOf(field), "ab");
  // Focusing again asked for the keyboard again, so one empty frame is spent on bringing it up
  // before the next input.
  KeyboardFrame(field);
  KeyboardFrame(field, "\n");  // done
  EXPECT_FALSE(field->get_isFocused());
  // The log already holds the entry from the cancelled edit, so only the last one is looked at.
  EXPECT_EQ(endEdits.back(), "ab");
}

}  // namespace

// --- Caret quads, character points and read-only fields ------------------------------------------

namespace {

TEST_F(UIInputFields, CaretAndSelectionQuadsFollowTheCharacters) {
  UIC::InputField* field = MakeField();
  field->set_shouldHideMobileInput(true);  // this platform draws its own caret only when asked
  field->set_text(MakeManagedString("abab"));
  Focus(field);
  Pass();
  // Reads the x of each caret mesh vertex in mesh order, rounded to two decimals so that the
  // results can be compared exactly. A mesh without vertices gives an empty list.
  auto xs = [&]() {
    std::vector<float> out;
    auto* vertices = field->CaretMeshForTests()->get_vertices();
    for (int32_t i = 0; i < vertices->Length(); ++i)
      out.push_back(std::round((*vertices)[size_t(i)].x * 100.0f) / 100.0f);  // the pixel offset is a float sum
    return out;
  };
  // The whole text selected: one quad over the four 10-unit characters from the rect's left
  // edge (-80 in a 160-wide rect centred on its pivot).
  EXPECT_EQ(xs(), (std::vector<float>{-80, -40, -40, -80}));
  // End and then Left put the caret at 3, so its left edge is at -80 + 3 * 10 = -50 and its right
  // edge one unit further, at -49.
  Key(kEnd);
  Key(kLeft);
  Drain(field);
  // The mesh follows the new caret only after a canvas pass; without it the old selection quad
  // would be read.
  Pass();
  // A caret of width 1 before the last character.
  EXPECT_EQ(xs(), (std::vector<float>{-50, -49, -49, -50}));
  m_EventSystem->SetSelectedGameObjectAlone(nullptr);
  // Losing focus empties the mesh, again as of the next pass.
  Pass();
  EXPECT_TRUE(xs().empty());
}

}  // namespace

namespace {

TEST_F(UIInputFields, PointsMapToTheNearerCharacterEdge) {
  UIC::InputField* field = MakeField();  // a 160-wide rect centred on its pivot: x from -80
  field->set_text(MakeManagedString("abab"));
  Pass();
  struct Case {
    float x;
    int32_t index;
  };
  // Character edges lie at -80, -70, -60, -50 and -40, and the index changes halfway between them:
  // -76 is left of -75 and gives 0, -74 gives 1. Likewise -66 and -64 lie on either side of -65.
  // Points beyond the last character, such as 70, give the text length.
  for (Case c : {Case{-79, 0}, Case{-76, 0}, Case{-74, 1}, Case{-66, 1}, Case{-64, 2}, Case{-41, 4}, Case{70, 4}})
    EXPECT_EQ(field->GetCharacterIndexFromPosition(VE::Vector2{c.x, 0}), c.index) << c.x;
}

TEST_F(UIInputFields, ReadOnlyFieldsMoveAndCopyButDoNotEdit) {
  UIC::InputField* field = MakeField();
  field->set_text(MakeManagedString("abab"));
  field->set_readOnly(true);
  Focus(field);
  changes.clear();
  // The whole text is selected after Focus, so if any one of these keys were let through, the text
  // would visibly change.
  for (int32_t key : {kBackspace, 127}) Key(key);
  Type("b");
  Drain(field);
  EXPECT_EQ(TextOf(field), "abab");
  EXPECT_TRUE(changes.empty());
  // Caret movement and selection still work: End, then shift and left, selects from 4 back to 3,
  // and the copy holds just the final "b".
  Key(kEnd);
  Key(kLeft, kShift);
  Key(99, kControl, u'c');
  Drain(field);
  EXPECT_EQ(field->get_selectionFocusPosition(), 3);
  EXPECT_EQ(Utf8(VE::GUIUtility::get_systemCopyBuffer()), "b");
}

}  // namespace
