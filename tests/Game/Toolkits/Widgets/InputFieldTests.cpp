// The input field: validation kinds and the character limit, storing a value and its change
// callbacks, the saved text in the preference store, selection through the on-screen keyboard
// with hidden and visible text, submit, cancel and Tab keys, the caret and highlight widgets,
// the password mask, and an idle selected field that allocates nothing.
//
// Sections: Helpers and the fixture; Validation and the character limit; Values and the saved text;
// The on-screen keyboard; The caret, the highlight and the password mask; Keys; Idle allocations, a
// hidden keyboard, the camera, notifications and the corpus; The pointer, scrolling and typing
// without a keyboard.
#include <gc/gc.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Input/InputTexts.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIForwardEvents.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Game/Toolkits/Widgets/Text/UIOrthographicCamera.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"
#include "tests/Game/Toolkits/Widgets/Fuzz/InputFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIInput;
using Tarq::UILabel;

// --- Helpers and the fixture ---------------------------------------------------------------------

// The system keyboard under the delegate, as the host's: it comes up and goes, announced.
void FieldKeyboardUp() { KeyboardDelegate::Instance().KeyboardDidShow(KeyboardRect{0, 552, 1024, 216}); }
void FieldKeyboardDown() {
  KeyboardDelegate::Instance().KeyboardWillHide();
  KeyboardDelegate::Instance().KeyboardDidChangeFrame(KeyboardRect{0, 768, 1024, 216}, 768);
}

// A preference store that refuses every text write.
bool RefuseStringWrite(ManagedString*, ManagedString*) { return false; }

InternalCallSlotBase* FindSlot(const std::string& prefix) {
  for (const DeclaredInternalCallList* list = GetDeclaredInternalCallLists(); list; list = list->m_Next)
    for (int i = 0; i < list->m_Count; ++i)
      if (std::string(list->m_Calls[i].m_Signature).rfind(prefix, 0) == 0) return list->m_Calls[i].m_Slot;
  return nullptr;
}

constexpr int32_t kEscape = 27, kReturn = 13, kTab = 9;

class InputFieldTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    ResetTextSettings();
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    KeyboardDelegate::Initialize();
    KeyboardSystemHooks hooks;
    hooks.keyboardUp = &FieldKeyboardUp;
    hooks.keyboardDown = &FieldKeyboardDown;
    SetKeyboardSystemHooks(hooks);
    char pattern[] = "/tmp/velto-inputfield-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    PreferenceStore::SetFilePath(m_Root + "/preferences");
    ResetStatics();
    auto* object = RuntimeApi::New<VE::GameObject>(S("Eye"));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_orthographic(true);
    camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    camera->set_nearClipPlane(-100.0f);
    camera->set_farClipPlane(100.0f);
    m_Eye = object->AddComponentGeneric<UICamera>();
    if (!UICamera::cameraList->Contains(m_Eye)) m_Eye->OnEnable();
    UICamera::keyHeldQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return m_Held.count(key) > 0; });
    UICamera::keyDownQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return key == m_Down; });
    UICamera::keyUpQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return key == m_Up; });
    font = NewTestFont();
    panel = NewPanel("Panel");
  }
  void TearDown() override {
    ResetStatics();
    VE::TouchScreenKeyboard::set_hideInput(false);
    SetKeyboardSystemHooks(KeyboardSystemHooks());
    KeyboardDelegate::Destroy();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(m_Root);
    SetCameraScreenSizeQuery(nullptr);
    ResetTextSettings();
    DrawingTest::TearDown();
  }
  static void ResetStatics() {
    UICamera::cameraList->Clear();
    UICamera::hovered = nullptr;
    UICamera::selected = nullptr;
    UICamera::currentPointer = nullptr;
    UICamera::currentEventCamera = nullptr;
    UICamera::currentRenderCamera = nullptr;
    UICamera::controllerPointer = RuntimeApi::New<UICamera::MouseOrTouch>();
    UICamera::keyHeldQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyHeld>(nullptr);
    UICamera::keyDownQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyDown>(nullptr);
    UICamera::keyUpQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyUp>(nullptr);
    UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
    Tarq::UIKeyNavigation::activeNavigations->Clear();
    Tarq::UIKeyNavigation::lastHandledFrame = -1;
    UIInput::current = nullptr;
    UIInput::selection = nullptr;
    UIInput::drawStart = 0;
    UIInput::lastComposition = S("");
    UIInput::keyboard = nullptr;
    UIInput::waitForKeyboard = false;
    UIInput::ignoreKeyFrame = -1;
  }

  /// A field over a started single-line label of 200 x 20 showing the placeholder.
  UIInput* NewField(const char* placeholder = "Name", const char* name = "Field") {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(panel->get_transform(), false);
    auto* label = object->AddComponentGeneric<UILabel>();
    label->pivot = Tarq::UIWidget::Pivot::Left;
    label->overflowMethod = UILabel::Overflow::ClampContent;
    label->maxLineCount = 1;
    label->set_bitmapFont(font);
    label->SetDimensions(200, 20);
    label->SetText(S(placeholder));
    label->color = VE::Color{0.5f, 0.5f, 0.5f, 1.0f};
    label->Start();
    auto* input = object->AddComponentGeneric<UIInput>();
    input->label = label;
    return input;
  }
  /// A field without a label, for the value rules alone.
  static UIInput* NewBareField() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Bare"));
    return object->AddComponentGeneric<UIInput>();
  }
  /// Records each run of a callback list under a name, with the value of UIInput.current.
  void Record(Tarq::TarqList<Tarq::EventDelegate*>* list, const char* name) {
    std::vector<std::string>* log = &m_Calls;
    const std::string tag = name;
    Tarq::EventDelegate::Add(
        list, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([log, tag] {
          log->push_back(tag + ":" + Text(UIInput::current ? UIInput::current->get_value() : nullptr));
        }));
  }
  std::string Calls() const {
    std::string all;
    for (const auto& c : m_Calls) all += c + ";";
    return all;
  }
  /// One player frame: the clock, the keyboard's repaint and typed text (the input step), then
  /// the field's Update.
  void Frame(UIInput* input, const char* typed = "") {
    m_Time->Update();
    FlushPendingKeyboardShow();
    m_Input->AppendInputString(typed);
    UpdateOnScreenKeyboard();
    input->Update();
    m_Input->NextFrame();
    m_Down = m_Up = -1;
  }
  /// A kind of field the game has: the keyboard's text hidden or shown, the input type, the
  /// validation, the keyboard and the label's maxLineCount.
  struct FieldKind {
    bool hideInput;
    UIInput::InputType type;
    UIInput::Validation validation;
    UIInput::KeyboardType keyboard;
    int32_t lines;
  };
  static constexpr FieldKind kNameField{false, UIInput::InputType::Standard, UIInput::Validation::None,
                                        UIInput::KeyboardType::Default, 1};
  static constexpr FieldKind kHiddenField{true, UIInput::InputType::Standard, UIInput::Validation::None,
                                          UIInput::KeyboardType::Default, 1};
  static constexpr FieldKind kPasswordField{false, UIInput::InputType::Password, UIInput::Validation::None,
                                            UIInput::KeyboardType::Default, 1};
  static constexpr FieldKind kCodeField{false, UIInput::InputType::Standard, UIInput::Validation::Integer,
                                        UIInput::KeyboardType::NumberPad, 1};
  static constexpr FieldKind kEmailField{false, UIInput::InputType::Standard, UIInput::Validation::None,
                                         UIInput::KeyboardType::EmailAddress, 1};
  static constexpr FieldKind kLinesField{false, UIInput::InputType::Standard, UIInput::Validation::None,
                                         UIInput::KeyboardType::Default, 0};
  /// A started field of the kind (its submits recorded), selected, its keyboard up and taking the
  /// keys, and `before` typed in a frame of its own; the keyboard's editor.
  KeyboardDelegate* EditField(UIInput*& input, const FieldKind& kind, const char* before) {
    m_Calls.clear();
    input = NewField();
    input->hideInput = kind.hideInput;
    input->inputType = kind.type;
    input->validation = kind.validation;
    input->keyboardType = kind.keyboard;
    input->label->maxLineCount = kind.lines;
    input->Start();
    Record(input->onSubmit, "submit");
    input->set_isSelected(true);
    Frame(input);
    Frame(input);  // the keyboard comes up and takes the keys
    KeyboardDelegate* editor = KeyboardDelegate::Existing();
    if (!editor || !editor->IsFirstResponder()) return nullptr;
    editor->TakeTypedText(before);
    Frame(input);
    return editor;
  }
  static VE::TouchScreenKeyboard* Keyboard() { return UIInput::keyboard; }
  static std::string Colour(VE::Color c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
  }
  static std::string KeyboardText() {
    return UIInput::keyboard ? Text(UIInput::keyboard->get_text()) : std::string("<none>");
  }

  InputManager* m_Input = nullptr;
  UICamera* m_Eye = nullptr;
  std::set<int32_t> m_Held;
  int32_t m_Down = -1, m_Up = -1;
  std::vector<std::string> m_Calls;
  std::string m_Root;
  Tarq::UIFont* font = nullptr;
  Tarq::UIPanel* panel = nullptr;
};

// --- Validation and the character limit ----------------------------------------------------------

TEST_F(InputFieldTest, ValidationKindsFilterEveryTypedCharacter) {
  using V = UIInput::Validation;
  const struct {
    V kind;
    const char* typed;
    const char* expected;
  } cases[] = {
      {V::Integer, "-12", "-12"},
      {V::Integer, "1-2", "12"},
      {V::Integer, "--12", "-12"},
      {V::Integer, "1.5a", "15"},
      {V::Float, "1.2.3", "1.23"},
      {V::Float, "-0.5-", "-0.5"},
      {V::Alphanumeric, "a-b_C9!", "abC9"},
      {V::Username, "Ab_C9", "abc9"},
      {V::Name, "john  o'neil", "John O'neil"},
      {V::Name, " ann", "Ann"},
      {V::Name, "o'ne'il", "O'neil"},
      {V::Name, "MARY", "Mary"},
      {V::Name, "o'Neil", "O'Neil"},
      {V::Filename, "a/b:c|d.txt", "abcd.txt"},
      {V::Filename, "\t\n\"*/:;<>\\^`|ok", "ok"},
      {V::None, "any/thing", "any/thing"},
  };
  for (const auto& c : cases) {
    // Typed one character at a time and set whole: the same filter.
    UIInput* typed = NewBareField();
    typed->validation = c.kind;
    for (const char* p = c.typed; *p; ++p) typed->Insert(S(std::string(1, *p).c_str()));
    EXPECT_EQ(Text(typed->get_value()), c.expected) << "typed " << c.typed;
    UIInput* set = NewBareField();
    set->validation = c.kind;
    set->set_value(S(c.typed));
    EXPECT_EQ(Text(set->get_value()), c.expected) << "set " << c.typed;
  }
}

TEST_F(InputFieldTest, ACharacterLimitCutsValuesAndStopsTypingBeforeTheRest) {
  UIInput* input = NewBareField();
  input->characterLimit = 3;
  input->set_value(S("abcdef"));
  EXPECT_EQ(Text(input->get_value()), "abc");
  for (int32_t limit : {0, -1}) {
    UIInput* free = NewBareField();
    free->characterLimit = limit;
    free->set_value(S("abcdef"));
    EXPECT_EQ(Text(free->get_value()), "abcdef") << limit;
  }
  // Typing at the caret: the text after it stays whole, what passes the limit is dropped.
  input->characterLimit = 4;
  input->selStart = input->selEnd = 1;
  input->Insert(S("XYZ"));
  EXPECT_EQ(Text(input->get_value()), "aXbc");
  EXPECT_EQ(input->selEnd, 2);
  // Typing over a selection replaces it.
  input->selStart = 1;
  input->selEnd = 3;
  EXPECT_EQ(Text(input->GetSelection()), "Xb");
  input->Insert(S("-"));
  EXPECT_EQ(Text(input->get_value()), "a-c");
}

TEST_F(InputFieldTest, ACharacterLimitNeverCutsACharacterBeyondTheBasicPlaneInTwo) {
  // U+1F600 is two UTF-16 units; a limit that leaves room for one of them keeps neither.
  const char* grin = "\xF0\x9F\x98\x80";
  UIInput* input = NewBareField();
  input->characterLimit = 3;
  input->set_value(S((std::string("ab") + grin).c_str()));
  EXPECT_EQ(Text(input->get_value()), "ab");
  input->characterLimit = 4;
  input->set_value(S((std::string("ab") + grin + "c").c_str()));
  EXPECT_EQ(Text(input->get_value()), std::string("ab") + grin);
  // Typed at the caret: the pair that does not fit is dropped whole, a letter after it still goes.
  input->characterLimit = 3;
  input->set_value(S("a"));
  input->selStart = input->selEnd = 1;
  input->Insert(S((std::string(grin) + grin).c_str()));
  EXPECT_EQ(Text(input->get_value()), std::string("a") + grin);
  input->set_value(S("ab"));
  input->selStart = input->selEnd = 2;
  input->Insert(S((std::string(grin) + "c").c_str()));
  EXPECT_EQ(Text(input->get_value()), "abc");
}

TEST_F(InputFieldTest, ADisabledFieldPassesEveryCharacterButItsHookStillFilters) {
  UIInput* input = NewBareField();
  input->validation = UIInput::Validation::Integer;
  input->set_enabled(false);
  EXPECT_EQ(input->ValidateChar(S(""), 0, u'x'), u'x');
  input->set_value(S("x1"));
  EXPECT_EQ(Text(input->get_value()), "x1");
  input->onValidate =
      System::MakeCallableDelegate<UIInput::OnValidate>([](ManagedString* text, int32_t index, char16_t c) -> char16_t {
        return index < 2 && c != u'q' && text ? char16_t(c) : char16_t(0);
      });
  input->set_value(S("aqbc"));
  EXPECT_EQ(Text(input->get_value()), "ab") << "the hook sees the text built so far and its length";
}

// --- Values and the saved text -------------------------------------------------------------------

TEST_F(InputFieldTest, StoringAValueNotifiesOnlyARealChange) {
  UIInput* first = NewBareField();
  UIInput* second = NewBareField();
  first->validation = UIInput::Validation::Integer;
  Record(first->onChange, "first");
  Record(second->onChange, "second");
  first->set_value(S("12"));
  EXPECT_EQ(Calls(), "first:12;");
  first->set_value(S("12"));
  first->set_value(S("1x2"));
  EXPECT_EQ(Calls(), "first:12;") << "the stored text, or one that validates to it, runs nothing";
  // A change of another input from inside a change list is stored but not notified.
  Tarq::EventDelegate::Add(first->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>(
                                                [second] { second->set_value(S("inner")); }));
  first->set_value(S("3"));
  EXPECT_EQ(Calls(), "first:12;first:3;");
  EXPECT_EQ(Text(second->get_value()), "inner");
  EXPECT_EQ(static_cast<UIInput*>(UIInput::current), nullptr);
}

TEST_F(InputFieldTest, SavedTextLoadsAtStartAndFollowsChangesAndSubmits) {
  ManagedString* key = S("player_name");
  VE::PlayerPrefs::SetString(key, S("Stored"));
  UIInput* loaded = NewField();
  loaded->savedAs = key;
  loaded->currentValue = S("serialised");
  Record(loaded->onChange, "change");
  loaded->Start();
  EXPECT_EQ(Text(loaded->get_value()), "Stored");
  EXPECT_EQ(Calls(), "change:Stored;");
  EXPECT_EQ(Text(loaded->label->GetText()), "Stored");
  // After start a change made while not selected is written at once.
  loaded->set_value(S("Next"));
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(key)), "Next");
  // Submitting an empty field deletes the key.
  loaded->set_value(S(""));
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(key)) << "an empty value deletes the key at once";
  VE::PlayerPrefs::SetString(key, S("again"));
  loaded->Submit();
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(key)) << "an empty submit deletes the key";
  EXPECT_EQ(Text(loaded->label->GetText()), "Name") << "the placeholder is back";

  // Without a stored key the serialised value stays, with its backslash-n as a line break.
  m_Calls.clear();
  UIInput* fresh = NewField();
  fresh->savedAs = S("absent");
  fresh->currentValue = S("two\\nlines");
  Record(fresh->onChange, "change");
  fresh->Start();
  EXPECT_EQ(Text(fresh->get_value()), "two\nlines");
  EXPECT_EQ(Calls(), "change:two\nlines;");
  // A value given by code before start wins over the stored one.
  UIInput* early = NewBareField();
  early->savedAs = key;
  early->set_value(S("code"));
  early->Start();
  EXPECT_EQ(Text(early->get_value()), "code");
}

TEST_F(InputFieldTest, APasswordFieldKeepsItsTextOutOfThePreferenceStore) {
  LogCapture log;
  ManagedString* key = S("secret");
  VE::PlayerPrefs::SetString(key, S("old"));
  UIInput* input = NewField("Password");
  input->inputType = UIInput::InputType::Password;
  input->savedAs = key;
  input->Start();
  EXPECT_EQ(Text(input->get_value()), "") << "nothing loaded from the store";
  input->set_value(S("hunter2"));
  input->Submit();
  input->set_value(S(""));
  EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(key)), "old") << "never written nor deleted";
  EXPECT_EQ(log.Count(Tarq::InputTexts::kSecretNotSavedWarning), 1u) << "one warning per field";
}

TEST_F(InputFieldTest, ARefusedPreferenceWriteIsLoggedAndTheValueKept) {
  InternalCallSlotBase* slot = FindSlot("VeltoEngine.PlayerPrefs::TrySetSetString");
  ASSERT_NE(slot, nullptr);
  const void* real = slot->Peek();
  slot->Set(reinterpret_cast<const void*>(&RefuseStringWrite));
  LogCapture log;
  UIInput* input = NewField();
  input->savedAs = S("refused");
  input->Start();
  input->set_value(S("kept"));
  input->Submit();
  slot->Set(real);
  EXPECT_EQ(Text(input->get_value()), "kept");
  EXPECT_EQ(Text(input->label->GetText()), "kept");
  EXPECT_EQ(log.Count(Tarq::InputTexts::kSaveFailedError), 2u) << "the change and the submit each report it";
  EXPECT_TRUE(log.Contains("\"refused\"")) << log.Text();
}

// --- The on-screen keyboard ----------------------------------------------------------------------

TEST_F(InputFieldTest, HiddenInputEditsThroughTheSentinelAndDoneSubmitsThenDeselects) {
  UIInput* input = NewField();
  input->hideInput = true;
  input->Start();
  input->set_value(S("xy"));
  Record(input->onSubmit, "submit");
  for (int i = 0; i < 4; ++i) Frame(input);
  input->set_isSelected(true);  // frame 5 of the field's life
  EXPECT_TRUE(input->get_isSelected());
  EXPECT_EQ(Keyboard(), nullptr) << "nothing happens in the frame of the select";
  Frame(input);
  ASSERT_NE(Keyboard(), nullptr) << "the next frame opens the keyboard";
  EXPECT_EQ(input->selStart, 0);
  EXPECT_EQ(input->selEnd, 2) << "the whole text selected";
  EXPECT_EQ(KeyboardText(), Tarq::InputTexts::kHiddenInputSentinel);
  EXPECT_EQ(KeyboardDelegate::Existing()->GetParams().placeholder, "Name");
  Frame(input, "ab");
  EXPECT_EQ(Text(input->get_value()), "ab") << "typed after the sentinel, replacing the selection";
  EXPECT_EQ(KeyboardText(), Tarq::InputTexts::kHiddenInputSentinel) << "reset after each change";
  EXPECT_EQ(input->get_cursorPosition(), 2);
  Frame(input, "\b");
  EXPECT_EQ(Text(input->get_value()), "a") << "an empty keyboard text is one backspace";
  // A desktop's keys move the keyboard's caret before the sentinel, or select it: what is typed
  // then still goes into the field, and the sentinel with it is not.
  KeyboardDelegate::Existing()->TakeEditKey(KeyboardEditKey::kHome);
  Frame(input, "c");
  EXPECT_EQ(Text(input->get_value()), "ac");
  KeyboardDelegate::Existing()->TakeEditKey(KeyboardEditKey::kSelectAll);
  Frame(input, "d");
  EXPECT_EQ(Text(input->get_value()), "acd");
  EXPECT_EQ(KeyboardText(), Tarq::InputTexts::kHiddenInputSentinel);
  EXPECT_EQ(Calls(), "");
  Frame(input, "\n");
  EXPECT_EQ(Calls(), "submit:acd;");
  EXPECT_FALSE(input->get_isSelected());
  EXPECT_EQ(Keyboard(), nullptr);
  EXPECT_EQ(UICamera::GetSelectedObject(), nullptr);

  // Cancel deselects without submitting.
  input->set_isSelected(true);
  Frame(input);
  Frame(input, "z");
  EXPECT_EQ(Text(input->get_value()), "z");
  Frame(input, "\x1B");
  EXPECT_EQ(Calls(), "submit:acd;");
  EXPECT_FALSE(input->get_isSelected());
}

TEST_F(InputFieldTest, AVisibleTextKeyboardReplacesTheValueAndTheCaretShowsWhereItsEditorHasIt) {
  UIInput* input = NewField();
  input->validation = UIInput::Validation::Integer;
  input->Start();
  input->set_value(S("4"));
  Record(input->onChange, "change");
  input->set_isSelected(true);
  Frame(input);
  ASSERT_NE(Keyboard(), nullptr);
  EXPECT_EQ(KeyboardText(), "4");
  EXPECT_EQ(input->selStart, 1) << "the selection collapses to the end";
  EXPECT_EQ(input->get_selectionStart(), 0) << "read as 0 while the keyboard shows the text";
  Frame(input, "2x");
  EXPECT_EQ(Text(input->get_value()), "42");
  EXPECT_EQ(KeyboardText(), "42") << "the rejected character is taken back from the keyboard";
  EXPECT_EQ(Calls(), "change:42;");
  // The keyboard's editor holds the caret (after the typing, at the end): the field draws it there.
  ASSERT_NE(input->caret, nullptr);
  EXPECT_TRUE(input->caret->get_enabled());
  EXPECT_EQ(input->keyboardCaret, 2);
  EXPECT_EQ(input->keyboardAnchor, 2);
  input->set_cursorPosition(0);
  EXPECT_EQ(input->selEnd, 2) << "ignored while the keyboard shows the text";
  input->set_isSelected(false);
  EXPECT_EQ(Keyboard(), nullptr);
  EXPECT_EQ(Text(input->label->GetText()), "42");

  // The keyboard's Cancel puts back the text the editing began with, and submits nothing.
  Record(input->onSubmit, "submit");
  input->set_isSelected(true);
  Frame(input);
  Frame(input, "7");
  EXPECT_EQ(Text(input->get_value()), "427");
  Frame(input, "\x1B");
  EXPECT_FALSE(input->get_isSelected());
  EXPECT_EQ(Text(input->get_value()), "42");
  EXPECT_EQ(Text(input->label->GetText()), "42");
  EXPECT_EQ(Calls().find("submit"), std::string::npos) << Calls();
}

// A person who types the last letters and presses Enter before the next frame: those letters
// reach the keyboard's editor in the frame that ends the editing (the host hands the editor each
// key as it comes), and they belong to the text submitted, in every kind of field the game has.
TEST_F(InputFieldTest, WhatIsTypedInTheFrameOfEnterIsPartOfTheSubmittedText) {
  const struct {
    const char* field;
    FieldKind kind;
    const char* before;  // typed in the frames before
    const char* last;    // typed in the frame of Enter
    const char* want;
  } kFields[] = {
      {"a name or a chat line", kNameField, "Alpha Tes", "ter", "Alpha Tester"},
      {"a field hiding the keyboard's text", kHiddenField, "Alpha Tes", "ter", "Alpha Tester"},
      {"a password", kPasswordField, "hunter", "22", "hunter22"},
      {"a code", kCodeField, "1234", "56", "123456"},
      {"an e-mail address", kEmailField, "guest@exam", "ple.org", "guest@example.org"},
      {"a field of several lines", kLinesField, "two", " words", "two words"},
      {"a letter taken back", kNameField, "Alpha Testx", "\b", "Alpha Test"},
      {"a letter taken back, the keyboard's text hidden", kHiddenField, "Alpha Testx", "\b", "Alpha Test"},
  };
  for (const auto& c : kFields) {
    SCOPED_TRACE(c.field);
    UIInput* input = nullptr;
    KeyboardDelegate* editor = EditField(input, c.kind, c.before);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Calls(), "");
    editor->TakeTypedText(c.last);
    editor->TakeEditKey(KeyboardEditKey::kReturn);
    Frame(input);
    EXPECT_EQ(Calls(), std::string("submit:") + c.want + ";");
    EXPECT_EQ(Text(input->get_value()), c.want);
    EXPECT_FALSE(input->get_isSelected());
    EXPECT_EQ(Keyboard(), nullptr);
    input->get_gameObject()->SetActive(false);
  }
}

// A person who types the last letters (and perhaps Enter, a select-all or a paste among them)
// and clicks the dialog's OK or Send before the next frame: the press on the button deselects the
// field before the field's own Update of that frame, and the button's click then reads the value.
// The letters that reached the keyboard's editor in that frame are part of it, in their order with
// the editing keys, in every kind of field the game has; the click's deselection submits nothing.
TEST_F(InputFieldTest, WhatIsTypedInTheFrameOfAClickOnTheDialogsButtonIsTheValueTheButtonReads) {
  using Key = KeyboardEditKey;
  // One step of the last frame: typed text, or an editing key when the text is null.
  struct Step {
    const char* typed;
    Key key;
  };
  const Step kReturn{nullptr, Key::kReturn}, kSelectAll{nullptr, Key::kSelectAll}, kPaste{nullptr, Key::kPaste};
  const struct {
    const char* field;
    FieldKind kind;
    const char* before;      // typed in the frames before
    std::vector<Step> last;  // in the frame of the click
    const char* want;
  } kFields[] = {
      {"a new guest's name, Return and OK", kNameField, "Brisk Her", {{"on 5150"}, kReturn}, "Brisk Heron 5150"},
      {"a name, OK without Return", kNameField, "Brisk", {{" Heron 7614"}}, "Brisk Heron 7614"},
      {"a rename over its old name selected whole",
       kNameField,
       "Old Name",
       {kSelectAll, {"Rapid Typist 9"}, kReturn},
       "Rapid Typist 9"},
      {"a field hiding the keyboard's text", kHiddenField, "Brisk Her", {{"on 8840"}, kReturn}, "Brisk Heron 8840"},
      {"a password", kPasswordField, "hunter", {{"22"}, kReturn}, "hunter22"},
      {"a code", kCodeField, "1234", {{"56"}}, "123456"},
      {"an e-mail address", kEmailField, "zephyr.quokka42@exam", {{"ple.org"}, kReturn}, "zephyr.quokka42@example.org"},
      {"a chat line and Send", kNameField, "qrstuvw", {{"xyz"}}, "qrstuvwxyz"},
      {"a chat line with a paste in the frame of Return",
       kNameField,
       "0123",
       {{"45"}, kPaste, {"89"}, kReturn},
       "012345pasted89"},
      {"a field of several lines", kLinesField, "two", {{" words"}}, "two words"},
  };
  SetCopyBuffer(CoreString("pasted"));
  auto* button = RuntimeApi::New<VE::GameObject>(S("OK"));
  for (const auto& c : kFields) {
    SCOPED_TRACE(c.field);
    UIInput* input = nullptr;
    KeyboardDelegate* editor = EditField(input, c.kind, c.before);
    ASSERT_NE(editor, nullptr);
    // The last frame: its keys reach the editor in the input step, then the button's press
    // deselects the field and its click reads the value, before the field's Update.
    m_Time->Update();
    for (const Step& step : c.last)
      if (step.typed)
        editor->TakeTypedText(step.typed);
      else
        editor->TakeEditKey(step.key);
    UICamera::SetSelectedObject(button);
    const std::string read = Text(input->get_value());
    input->Update();
    m_Input->NextFrame();
    EXPECT_EQ(read, c.want) << "what the button reads";
    EXPECT_EQ(Text(input->get_value()), c.want);
    EXPECT_EQ(Calls(), "") << "a click elsewhere ends the editing without a submit";
    EXPECT_FALSE(input->get_isSelected());
    EXPECT_EQ(Keyboard(), nullptr);
    UICamera::SetSelectedObject(nullptr);
    input->get_gameObject()->SetActive(false);
  }
  SetCopyBuffer(CoreString(""));
}

// A click on a button after the keyboard's Cancel in the same frame: the field's text is the one
// the editing began with, as the Cancel alone leaves it.
TEST_F(InputFieldTest, ACancelInTheFrameOfAClickElsewhereLeavesTheTextTheEditingBeganWith) {
  auto* button = RuntimeApi::New<VE::GameObject>(S("OK"));
  UIInput* input = NewField();
  input->Start();
  input->set_value(S("kept"));
  input->set_isSelected(true);
  Frame(input);
  Frame(input);
  KeyboardDelegate* editor = KeyboardDelegate::Existing();
  editor->TakeTypedText(" and more");
  Frame(input);
  EXPECT_EQ(Text(input->get_value()), "kept and more");
  editor->TakeTypedText(" still");
  editor->TakeEditKey(KeyboardEditKey::kEscape);
  UICamera::SetSelectedObject(button);
  EXPECT_EQ(Text(input->get_value()), "kept");
  EXPECT_EQ(Keyboard(), nullptr);
}

// --- The caret, the highlight and the password mask ----------------------------------------------

TEST_F(InputFieldTest, CaretAndHighlightAreWidgetsUnderTheLabel) {
  UIInput* input = NewField();
  input->hideInput = true;
  input->Start();
  input->set_value(S("abc"));
  input->set_isSelected(true);
  Frame(input);
  ASSERT_NE(input->caret, nullptr);
  ASSERT_NE(input->highlight, nullptr);
  EXPECT_EQ(input->caret->get_transform()->get_parent(), input->label->get_transform());
  EXPECT_EQ(Text(input->caret->get_gameObject()->get_name()), Tarq::InputTexts::kCaretName);
  EXPECT_EQ(Text(input->highlight->get_gameObject()->get_name()), Tarq::InputTexts::kHighlightName);
  EXPECT_FALSE(input->caret->refillGeometry);
  EXPECT_EQ(input->caret->get_mainTexture(), input->blankTexture);
  EXPECT_EQ(input->blankTexture->get_width(), 2);
  EXPECT_TRUE(input->highlight->get_enabled()) << "the whole text is selected";
  EXPECT_EQ(input->highlight->geometry->verts->size, 4) << "one line selected";
  EXPECT_EQ(input->caret->geometry->verts->size, 4);
  // The caret after "abc": pen at 30, 2 wide, the label's colours times its alpha.
  EXPECT_EQ((*input->caret->geometry->verts->buffer)[0].x, 29.0f);
  EXPECT_EQ(((*input->caret->geometry->cols->buffer)[0]).a, 0.8f);
  EXPECT_EQ(((*input->highlight->geometry->cols->buffer)[0]).g, 0.8745098f);
  Frame(input, "d");
  EXPECT_EQ(Text(input->get_value()), "d");
  EXPECT_FALSE(input->highlight->get_enabled()) << "no selection left";
  EXPECT_TRUE(input->caret->get_enabled());
  // The caret blinks by switching its widget only.
  UILabel* label = input->label;
  ManagedString* shown = label->GetText();
  input->nextBlink = -1.0f;
  Frame(input);
  EXPECT_FALSE(input->caret->get_enabled());
  EXPECT_EQ(label->GetText(), shown) << "the label is not rebuilt by a blink";
  // Deselecting hides both and drops the texture; the widgets stay for the next selection.
  input->set_isSelected(false);
  EXPECT_FALSE(input->caret->get_enabled());
  EXPECT_EQ(input->blankTexture, nullptr);
  EXPECT_EQ(Colour(label->GetColor()), Colour(input->activeTextColor));
}

TEST_F(InputFieldTest, PasswordShowsOneMaskPerCharacterAndTheLabelPlaceholderWhenEmpty) {
  UIInput* input = NewField("Password");
  input->inputType = UIInput::InputType::Password;
  input->hideInput = true;
  input->Start();
  EXPECT_FALSE(input->get_inputShouldBeHidden()) << "never for a password";
  EXPECT_EQ(Colour(input->label->GetColor()), Colour(VE::Color{0.5f, 0.5f, 0.5f, 1.0f})) << "the placeholder's colour";
  input->set_value(S("pass"));
  EXPECT_EQ(Text(input->label->GetText()), "****");
  EXPECT_EQ(Colour(input->label->GetColor()), Colour(input->activeTextColor));
  input->set_isSelected(true);
  Frame(input);
  EXPECT_TRUE(KeyboardDelegate::Existing()->GetParams().secure);
  // A font without an asterisk shows the second mask.
  font->get_bmFont()->glyphTable->Remove(42);
  input->set_value(S("ab"));
  EXPECT_EQ(RuntimeApi::StringToUTF8(input->label->GetText()), "\u2022\u2022");
}

// --- Keys ----------------------------------------------------------------------------------------

TEST_F(InputFieldTest, SubmitKeysCancelKeysAndTab) {
  UIInput* input = NewField();
  UIInput* next = NewField("Next", "NextField");
  input->hideInput = true;
  input->selectOnTab = next->get_gameObject();
  input->Start();
  EXPECT_EQ(input->selectOnTab, nullptr);
  auto* navigation = input->get_gameObject()->GetComponentGeneric<Tarq::UIKeyNavigation>();
  ASSERT_TRUE(VE::Present(navigation)) << "the legacy Tab setting becomes key navigation";
  EXPECT_EQ(navigation->downTarget, next->get_gameObject());
  Record(input->onSubmit, "submit");
  input->set_value(S("v"));
  input->set_isSelected(true);
  Frame(input);
  m_Down = kReturn;
  Frame(input);
  EXPECT_EQ(Calls(), "submit:v;");
  EXPECT_TRUE(input->get_isSelected()) << "a submit key keeps the field selected";
  EXPECT_EQ(UICamera::GetLastInputKey(), kReturn);
  // A cancel key deselects, once per frame.
  m_Eye->cancelKeyA = kEscape;
  input->OnKey(kEscape);
  EXPECT_FALSE(input->get_isSelected());
  input->set_isSelected(true);
  input->OnKey(kEscape);
  EXPECT_TRUE(input->get_isSelected()) << "a key handled in this frame is not handled again";
  Frame(input);
  Frame(input);
  // Tab (released, the camera not delivering keys itself) deselects and moves on.
  m_Eye->keyboardInput = false;
  m_Up = kTab;
  Frame(input);
  EXPECT_FALSE(input->get_isSelected());
}

TEST_F(InputFieldTest, EnterInAMultiLineFieldFollowsTheReturnKeySetting) {
  UIInput* input = NewField();
  input->label->maxLineCount = 0;
  input->onReturnKey = UIInput::OnReturnKey::Submit;
  input->hideInput = false;
  Record(input->onSubmit, "submit");
  input->Start();
  input->set_isSelected(true);
  Frame(input);
  // The visible-text keyboard is open: close it so typed keys reach the field's own handling.
  UIInput::keyboard = nullptr;
  input->selStart = input->selEnd = 0;
  m_Held = {306};
  m_Down = kReturn;
  Frame(input);
  EXPECT_EQ(Text(input->get_value()), "\n") << "Ctrl+Enter is a line break when Enter submits";
  m_Held.clear();
  m_Down = kReturn;
  Frame(input);
  EXPECT_EQ(Calls(), "submit:\n;");
  input->onReturnKey = UIInput::OnReturnKey::NewLine;
  m_Down = kReturn;
  Frame(input);
  EXPECT_EQ(Text(input->get_value()), "\n\n");
}

TEST_F(InputFieldTest, ABackspaceInInsertedTextTakesBackTheCharacterBeforeIt) {
  UIInput* input = NewBareField();
  input->set_value(S("xy"));
  input->selStart = input->selEnd = 2;
  input->Insert(S("ab\bc"));
  EXPECT_EQ(Text(input->get_value()), "xyac");
  EXPECT_EQ(input->selEnd, 4);
  input->Insert(S("\b\b\b"));
  EXPECT_EQ(Text(input->get_value()), "x");
  // Deleting before the caret and at 0.
  input->selStart = input->selEnd = 0;
  input->DoBackspace();
  EXPECT_EQ(Text(input->get_value()), "x") << "nothing before the caret";
  input->selStart = input->selEnd = 1;
  input->DoBackspace();
  EXPECT_EQ(Text(input->get_value()), "");
}

// --- Idle allocations, a hidden keyboard, the camera, notifications and the corpus ---------------

TEST_F(InputFieldTest, AnIdleSelectedFieldAllocatesNothing) {
  // With the caret drawn (hidden input) and with the keyboard showing the text.
  for (bool hidden : {true, false}) {
    UIInput* input = NewField();
    input->hideInput = hidden;
    input->Start();
    input->set_value(S("steady"));
    input->set_isSelected(true);
    for (int i = 0; i < 5; ++i) Frame(input);
    input->nextBlink = 1e9f;
    const size_t bytes = GC_get_total_bytes();
    for (int i = 0; i < 30; ++i) Frame(input);
    EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes allocated over 30 idle frames, hidden " << hidden;
    EXPECT_TRUE(input->get_isSelected());
    input->set_isSelected(false);
  }
}

TEST_F(InputFieldTest, AValueSetWhileAHiddenKeyboardIsOpenLeavesTheSentinelAlone) {
  UIInput* input = NewField();
  input->hideInput = true;
  input->Start();
  input->set_isSelected(true);
  Frame(input);
  input->set_value(S("given"));
  EXPECT_EQ(KeyboardText(), Tarq::InputTexts::kHiddenInputSentinel);
  Frame(input, "!");
  EXPECT_EQ(Text(input->get_value()), "given!") << "only the typed character is inserted";
}

TEST_F(InputFieldTest, TheOrthographicCameraFollowsTheScreenHeightAndItsScale) {
  const struct {
    float scale;
    float expected;
  } cases[] = {{1.0f, 384.0f}, {0.5f, 192.0f}};
  TestScreen::height = 768;
  for (const auto& c : cases) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Ortho"));
    object->get_transform()->set_localScale(VE::Vector3{c.scale, c.scale, c.scale});
    auto* camera = object->AddComponentGeneric<VE::Camera>();
    auto* ortho = object->AddComponentGeneric<Tarq::UIOrthographicCamera>();
    ortho->Start();
    EXPECT_TRUE(camera->get_orthographic());
    ortho->Update();
    EXPECT_EQ(camera->get_orthographicSize(), c.expected) << c.scale;
  }
}

TEST_F(InputFieldTest, ForwardedNotificationsReachTheTargetOnlyWhenChosen) {
  using WidgetToolkitTests::EventRecorder;
  EventRecorder::eventLog = S("");
  auto* target = RuntimeApi::New<VE::GameObject>(S("Target"));
  target->AddComponentGeneric<EventRecorder>();
  auto* source = RuntimeApi::New<VE::GameObject>(S("Source"));
  auto* forward = source->AddComponentGeneric<Tarq::UIForwardEvents>();
  auto send = [source] {
    const bool yes = true;
    const VE::Vector2 delta{2.0f, -1.0f};
    const float scroll = 0.5f;
    source->SendMessage(S("OnPress"), RuntimeApi::Box(ClassOf<bool>(), &yes), VE::SendMessageOptions::ReceiverOptional);
    source->SendMessage(S("OnClick"), nullptr, VE::SendMessageOptions::ReceiverOptional);
    source->SendMessage(S("OnDrag"), RuntimeApi::Box(ClassOf<VE::Vector2>(), &delta),
                        VE::SendMessageOptions::ReceiverOptional);
    source->SendMessage(S("OnScroll"), RuntimeApi::Box(ClassOf<float>(), &scroll),
                        VE::SendMessageOptions::ReceiverOptional);
    source->SendMessage(S("OnSubmit"), nullptr, VE::SendMessageOptions::ReceiverOptional);
  };
  forward->onPress = forward->onClick = forward->onDrag = true;
  send();
  EXPECT_EQ(Text(EventRecorder::eventLog), "") << "no target, nothing forwarded";
  forward->target = target;
  send();
  EXPECT_EQ(Text(EventRecorder::eventLog), "OnPress(true) to Target\nOnClick to Target\nOnDrag(2, -1) to Target\n")
      << "only the chosen ones, with their arguments";
}

TEST_F(InputFieldTest, TheKeptInputFieldCorpusReplaysCleanly) {
  ReplayFuzzCorpus(std::string(VELTO_WIDGETS_FUZZ_DIR) + "/input_field_corpus",
                   [](const uint8_t* data, size_t size) { return widgets_fuzz::FuzzInputField(data, size); });
}

// --- The pointer, scrolling and typing without a keyboard ----------------------------------------

TEST_F(InputFieldTest, ThePointerPlacesTheCaretAndShiftOrADragExtendsTheSelection) {
  UIInput* input = NewField();
  input->hideInput = true;
  input->Start();
  input->set_value(S("abcdefgh"));
  input->set_isSelected(true);
  Frame(input);
  UICamera::currentRenderCamera = m_Eye->get_gameObject()->GetComponentGeneric<VE::Camera>();
  auto* pointer = RuntimeApi::New<UICamera::MouseOrTouch>();
  UICamera::currentPointer = pointer;
  // World units are pixels; the label's left edge is at the screen's centre (512, 384).
  auto pointAt = [pointer](float x) { pointer->position = VE::Vector2{512.0f + x, 384.0f}; };
  pointAt(21.0f);
  input->OnPress(true);
  EXPECT_EQ(input->selEnd, 2);
  EXPECT_EQ(input->selStart, 2) << "a press without Shift moves the caret and clears the selection";
  pointAt(41.0f);
  input->OnDrag(VE::Vector2{20.0f, 0.0f});
  EXPECT_EQ(input->selStart, 2);
  EXPECT_EQ(input->selEnd, 4);
  m_Held = {304};
  pointAt(61.0f);
  input->OnPress(true);
  EXPECT_EQ(input->selStart, 2) << "Shift-click keeps the anchor";
  EXPECT_EQ(input->selEnd, 6);
  EXPECT_EQ(Text(input->GetSelection()), "cdef");
  // Under the controller the pointer places nothing.
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  m_Held.clear();
  input->OnPress(true);
  EXPECT_EQ(input->selStart, 2);
  UICamera::currentPointer = nullptr;
  UICamera::currentRenderCamera = nullptr;
}

TEST_F(InputFieldTest, ASingleLineClampedFieldScrollsItsTextToKeepTheCaretInView) {
  UIInput* input = NewField();
  input->label->SetDimensions(40, 20);  // four characters of the test font
  input->hideInput = true;
  input->selectAllTextOnFocus = false;
  input->Start();
  input->set_value(S("abcdefgh"));
  const auto saved = input->label->alignment;
  input->set_isSelected(true);
  Frame(input);
  EXPECT_EQ(input->selEnd, 8) << "the caret at the end";
  EXPECT_EQ(int32_t(UIInput::drawStart), 4);
  EXPECT_EQ(Text(input->label->GetText()), "efgh");
  EXPECT_EQ(input->label->alignment, Tarq::TarqText::Alignment::Right);
  input->set_cursorPosition(1);
  EXPECT_EQ(int32_t(UIInput::drawStart), 1) << "the window re-anchors at a caret left of it";
  EXPECT_EQ(Text(input->label->GetText()), "bcdefgh");
  EXPECT_EQ(input->label->alignment, Tarq::TarqText::Alignment::Left);
  input->set_isSelected(false);
  EXPECT_EQ(int32_t(UIInput::drawStart), 0);
  EXPECT_EQ(Text(input->label->GetText()), "abcdefgh");
  EXPECT_EQ(input->label->alignment, saved) << "the saved alignment is back";
}

TEST_F(InputFieldTest, WithoutAKeyboardTypedCharactersAreInsertedAndControlsIgnored) {
  UIInput* input = NewField();
  input->hideInput = true;
  input->Start();
  input->set_isSelected(true);
  Frame(input);
  // Standing in for a player without an on-screen keyboard: the typed text reaches the field.
  UIInput::keyboard = nullptr;
  KeyboardDelegate::Existing()->Hide();
  Frame(input,
        "a\bb\r\x1b\xef\x9c\x80"
        "c");
  EXPECT_EQ(Text(input->get_value()), "abc") << "backspace, return, escape and the private arrow code are ignored";
  EXPECT_EQ(input->selEnd, 3);
  // Disabling hides the caret and highlight but keeps the field selected.
  ASSERT_NE(input->caret, nullptr);
  input->OnDisable();
  EXPECT_FALSE(input->caret->get_enabled());
  EXPECT_TRUE(input->get_isSelected());
}

}  // namespace
}  // namespace widget_toolkit_tests
