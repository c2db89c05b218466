// The managed GUI classes the module calls and scripts use: the pass's begin and end, the
// exception recovery, boxes and textures by event type, the automatic layout's size
// algorithm and passes, and the text-editing helper over the engine's copy buffer.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/TextEditHelper.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/IMGUI/GUITestEvents.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

namespace VE = VeltoEngine;
using VE::GUILayoutItem;
using VE::GUILayoutItemGroup;

// Runs the body and turns what it raises into a text that tests can compare. An empty result means
// nothing was raised, so success and failure are both checked against "". Only ManagedException is
// caught here; another C++ exception passes through to the test runner.
std::string RaisedByAPI(const std::function<void()>& body) {
  try {
    body();
  } catch (const ManagedException& e) {
    auto* exception = static_cast<System::Exception*>(e.GetObject());
    // An exception may carry no message, and a null string must not reach the conversion; the
    // result then ends after the type's prefix.
    const std::string message = exception->_message ? ScriptingStringToUTF8(exception->_message) : std::string();
    if (e.Is<System::ArgumentException>()) return "ArgumentException: " + message;
    if (e.Is<System::NullReferenceException>()) return "NullReferenceException: " + message;
    if (e.Is<System::InvalidCastException>()) return "InvalidCastException: " + message;
    // Kinds without a prefix of their own still give a non-empty text, which is what the tests
    // that only ask whether something was raised rely on. The GUI exit exception is one of these.
    return "other: " + message;
  }
  return "";
}

// Each test gets its own IMGUI module and starts and ends with an empty input queue, so no event
// or control state leaks from one test to the next.
class GUIManagedAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateIMGUIModule();
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    GetInputEventQueue()->Clear();
    DestroyIMGUIModule();
  }
  // Opens one event on display 0, the state the managed GUI functions then work on. Each call
  // needs a matching End before the next event. Repeated calls return the same state object, so a
  // reference taken from the first stays good for the whole test.
  GUIDisplayState& Begin(int32_t type, float x = 0, float y = 0) {
    GUIDisplayState& state = *GetGUIDisplayState(0);
    BeginTestGUIEvent(state, &owner, type, x, y);
    return state;
  }
  static void End() { EndTestGUIEvent(*GetGUIDisplayState(0)); }
  // Kept for the whole test rather than made per event: control ids recorded in one event are
  // found again in the next only because the same owner is handed in.
  GUIOwnerState owner;
};

// Gives all four sides the same margin and turns stretching off in both directions, so a size in
// the layout tests comes from the item's own range and from margins, never from stretch set by the
// style.
VE::GUIStyle* StyleWithMargins(int32_t margin) {
  auto* style = RuntimeApi::New<VE::GUIStyle>();
  VE::RectOffset* offsets = style->get_margin();
  offsets->set_left(margin);
  offsets->set_right(margin);
  offsets->set_top(margin);
  offsets->set_bottom(margin);
  style->set_stretchWidth(false);
  style->set_stretchHeight(false);
  return style;
}

// The style comes before the heights here, unlike in the constructor, so that width tests can
// leave the heights out and get a range of 0 to 0.
GUILayoutItem* LayoutItem(float minW, float maxW, VE::GUIStyle* style, float minH = 0, float maxH = 0) {
  return RuntimeApi::New<GUILayoutItem>(minW, maxW, minH, maxH, style);
}

// The group gets no style, so it has no margins of its own and takes them from its children when
// the range is computed.
GUILayoutItemGroup* LayoutGroup(bool vertical) {
  auto* group = RuntimeApi::New<GUILayoutItemGroup>();
  group->stacksVertically = vertical;
  return group;
}

// --- passes and exceptions -----------------------------------------------------------------------

TEST_F(GUIManagedAPI, EndGUIFromExceptionKnowsTheGUIExitOnlyAtTheTopOrOneLevelDown) {
  auto exit = [] { return static_cast<System::Exception*>(RuntimeApi::New<VE::GUIExitException>()); };
  // Each call adds one level around the given exception: wrapping(exit()) has the exit one level
  // down, and wrapping(wrapping(exit())) has it two levels down, which is too deep to be
  // recognised.
  auto wrapping = [](System::Exception* inner) {
    return static_cast<System::Exception*>(RuntimeApi::New<System::Exception>(MakeManagedString("outer"), inner));
  };
  // The cast gives the null second argument a string type, so the constructor taking two strings
  // is chosen.
  auto* other = static_cast<System::Exception*>(
      RuntimeApi::New<System::ArgumentException>(MakeManagedString("no"), static_cast<ManagedString*>(nullptr)));
  const struct {
    const char* what;
    System::Exception* exception;
    bool handled;
  } cases[] = {
      {"null", nullptr, false},
      {"the exit itself", exit(), true},
      {"the exit as the inner exception", wrapping(exit()), true},
      {"the exit two levels down", wrapping(wrapping(exit())), false},
      {"another exception", other, false},
      {"another exception around another", wrapping(other), false},
  };
  for (const auto& c : cases) EXPECT_EQ(VE::GUIUtility::EndGUIFromException(c.exception), c.handled) << c.what;
  // The raised type has no prefix in the helper, so the check is only that something came out.
  EXPECT_NE(RaisedByAPI([] { VE::GUIUtility::ExitGUI(); }), "") << "ExitGUI raises the exit exception";
}

TEST_F(GUIManagedAPI, ControlsOutsideAPassRaiseAndTheSkinOfAPassIsTheDefault) {
  VE::Rect rect{0, 0, 10, 10};
  // This must run before Begin is called, since the refusal depends on no GUI event being open.
  // The style is a valid one, so it cannot be the reason for the exception.
  EXPECT_EQ(RaisedByAPI([&] { VE::GUI::Box(rect, VE::GUIContent::none, RuntimeApi::New<VE::GUIStyle>()); }),
            "ArgumentException: You can only call GUI functions from inside OnGUI.");
  EXPECT_NE(RaisedByAPI([] { VE::GUI::get_skin(); }), "");
  Begin(InputEvent::kRepaint);
  // The pass is begun without a skin, and the owner id 42 must come back unchanged from the
  // managed side.
  VE::GUIUtility::BeginGUI(0, 42, 0);
  EXPECT_EQ(VE::GUIUtility::ownerId, 42);
  EXPECT_EQ(VE::GUI::get_skin(), VE::GUIUtility::GetDefaultSkin()) << "null installs the default skin";
  // Now the pass is open, so the missing style is the only thing left to refuse, and the exception
  // names that argument.
  EXPECT_EQ(RaisedByAPI([&] { VE::GUI::Label(rect, VE::GUIContent::none, nullptr); }), "NullReferenceException: style");
  // Kind 5 lays out nothing but still clears the shared contents.
  VE::GUIContent* temp = VE::GUIContent::TempText(MakeManagedString("kept?"));
  // The temporary content is shared and loses its text when the pass ends, so a caller must not
  // keep the pointer and expect to read its text later.
  VE::GUIUtility::EndGUI(5);
  EXPECT_EQ(temp->get_text(), nullptr);
  End();
}

// Goes through a used event (12), a layout (8) and a repaint with the same box, comparing the id
// of a control that follows it.
TEST_F(GUIManagedAPI, ABoxTakesItsIdInEveryEventAndDrawsOnlyInTheRepaint) {
  auto* style = RuntimeApi::New<VE::GUIStyle>();
  VE::Rect rect{0, 0, 30, 20};
  GUIDisplayState& state = Begin(12);
  EXPECT_EQ(VE::GUIUtility::GetControlID(VE::GUI::boxControlHint, 2), -1) << "a consumed event has no ids";
  // A box in a used event gets no real id, and this must pass quietly instead of raising.
  EXPECT_EQ(RaisedByAPI([&] { VE::GUI::Box(rect, VE::GUIContent::none, style); }), "");
  End();
  Begin(8);
  VE::GUI::Box(rect, VE::GUIContent::none, style);
  // Recorded after the box in the layout event. The repaint asks in the same order with the same
  // hint and must get the same id back from the owner.
  const int32_t afterBox = VE::GUIUtility::GetControlID(7, 2);
  End();
  Begin(InputEvent::kRepaint);
  VE::GUI::Box(rect, VE::GUIContent::none, style);
  EXPECT_EQ(VE::GUIUtility::GetControlID(7, 2), afterBox) << "the box kept the later ids in step";
  End();
  EXPECT_EQ(state.keyboardControl, 0) << "boxes never take keyboard focus";
}

TEST_F(GUIManagedAPI, TextureFitModesPlaceTheScreenAndSourceRectangles) {
  // The target is twice as wide as it is high, an aspect of 2, so the aspects 1 and 4 below lie on
  // either side of it and reach both branches of the cropping and shrinking modes.
  const VE::Rect position{0, 0, 200, 100};
  // Mode 0 stretches, mode 1 crops the source and mode 2 shrinks the screen area. For aspect 1,
  // mode 1 shows 1 / 2 = 0.5 of the height, starting at (1 - 0.5) / 2 = 0.25, while mode 2 draws
  // 100 wide from x = (200 - 100) / 2 = 50. For aspect 4, mode 1 shows 2 / 4 = 0.5 of the width,
  // and mode 2 draws 200 / 4 = 50 high from y = 25.
  const struct {
    int32_t mode;
    float aspect;
    bool draws;
    VE::Rect screen;
    VE::Rect source;
  } cases[] = {
      {0, 1.0f, true, {0, 0, 200, 100}, {0, 0, 1, 1}},
      {1, 1.0f, true, {0, 0, 200, 100}, {0, 0.25f, 1, 0.5f}},
      {2, 1.0f, true, {50, 0, 100, 100}, {0, 0, 1, 1}},
      {1, 4.0f, true, {0, 0, 200, 100}, {0.25f, 0, 0.5f, 1}},
      {2, 4.0f, true, {0, 25, 200, 50}, {0, 0, 1, 1}},
      {3, 1.0f, false, {}, {}},
      {-1, 1.0f, false, {}, {}},
  };
  for (const auto& c : cases) {
    VE::Rect screen{};
    VE::Rect source{};
    ASSERT_EQ(VE::GUI::FitTexture(c.mode, position, c.aspect, screen, source), c.draws) << c.mode;
    // For a mode that draws nothing the rectangles have no expected value, and the empty ones in
    // the table are only fillers.
    if (!c.draws) continue;
    // Exact comparison is enough, as all the expected numbers are exactly representable as floats.
    EXPECT_EQ((std::array<float, 4>{screen.x, screen.y, screen.width, screen.height}),
              (std::array<float, 4>{c.screen.x, c.screen.y, c.screen.width, c.screen.height}))
        << c.mode << " " << c.aspect;
    EXPECT_EQ((std::array<float, 4>{source.x, source.y, source.width, source.height}),
              (std::array<float, 4>{c.source.x, c.source.y, c.source.width, c.source.height}))
        << c.mode << " " << c.aspect;
  }
  // Outside the repaint nothing is drawn and nothing is said, not even for a missing texture.
  Begin(8);
  LogCapture log;
  // Both the mode and the texture are invalid here, and the layout event must keep quiet about
  // either.
  VE::GUI::DrawTextureAspect(position, nullptr, 3, true, 0);
  EXPECT_TRUE(log.Text().empty());
  End();
  Begin(InputEvent::kRepaint);
  // The same log is still capturing and was empty so far, so the message found can only come from
  // this call.
  VE::GUI::DrawTextureAspect(position, nullptr, 0, true, 0);
  EXPECT_NE(log.Text().find("GUI.DrawTexture: the texture is null."), std::string::npos);
  End();
}

// --- layout --------------------------------------------------------------------------------------

TEST_F(GUIManagedAPI, AVerticalGroupsWidthsAreItsWidestChildLessTheSharedMargins) {
  // The smallest margin, 2, is shared by both children and moves out to the group. With margins
  // the children need 40 + 8 = 48 and 60 + 4 = 64 at least, 100 + 8 = 108 and 64 at most. Taking
  // off the shared 2 + 2 leaves max(44, 60) = 60 and max(104, 60) = 104.
  GUILayoutItemGroup* group = LayoutGroup(true);
  group->Add(LayoutItem(40, 100, StyleWithMargins(4)));
  group->Add(LayoutItem(60, 60, StyleWithMargins(2)));
  group->ComputeWidthRange();
  EXPECT_FLOAT_EQ(group->contentMinWidth, 60);
  EXPECT_FLOAT_EQ(group->contentMaxWidth, 104);
  EXPECT_FLOAT_EQ(group->minWidth, 60);
  EXPECT_FLOAT_EQ(group->maxWidth, 104);
  EXPECT_EQ(group->ownMargin->get_left(), 2) << "an unstyled group takes the margins its children share";
  EXPECT_EQ(group->ownMargin->get_right(), 2);
}

TEST_F(GUIManagedAPI, AHorizontalGroupAddsItsChildrenGapsAndSpacing) {
  GUILayoutItemGroup* group = LayoutGroup(false);
  group->spacing = 5;
  VE::GUIStyle* style = StyleWithMargins(3);
  for (int i = 0; i < 3; ++i) group->Add(LayoutItem(10, 10, style));
  group->ComputeWidthRange();
  // Three widths of 10 and two gaps make 30 + 2 * (3 + 5) = 46. Neighbouring margins overlap, so a
  // gap counts 3 and not 3 + 3, and the outer margins go to the group instead of its content.
  EXPECT_FLOAT_EQ(group->contentMinWidth, 46);
  EXPECT_EQ(group->ownMargin->get_left(), 3);
  EXPECT_EQ(group->ownMargin->get_right(), 3);
}

TEST_F(GUIManagedAPI, SpaceIsSharedByStretchAndPositionsRoundHalvesToEven) {
  GUILayoutItemGroup* group = LayoutGroup(false);
  VE::GUIStyle* plain = StyleWithMargins(0);
  GUILayoutItem* fixed = LayoutItem(10, 20, plain);
  GUILayoutItem* stretching = LayoutItem(10, 20, plain);
  // Set on the item itself because the common style has stretching off; the other item must stay
  // without it.
  stretching->stretchWidth = 1;
  group->Add(fixed);
  group->Add(stretching);
  group->ComputeWidthRange();
  // Both items can grow to their maximum of 20, which uses 40 of the 100. The remaining 60 goes to
  // the stretching item alone, giving 20 + 60 = 80, and it starts where the fixed one ends.
  group->PlaceAlongX(0, 100);
  EXPECT_FLOAT_EQ(fixed->rect.width, 20);
  EXPECT_FLOAT_EQ(stretching->rect.width, 80);
  EXPECT_FLOAT_EQ(stretching->rect.x, 20);

  GUILayoutItemGroup* row = LayoutGroup(false);
  GUILayoutItem* first = LayoutItem(1, 1, plain);
  GUILayoutItem* second = LayoutItem(1, 1, plain);
  row->Add(first);
  row->Add(second);
  row->ComputeWidthRange();
  // The second item's place comes from the unrounded 2.5 + 1 = 3.5. Adding the width to the
  // already rounded 2 would put it at 3 instead of 4.
  row->PlaceAlongX(2.5f, 2);
  EXPECT_FLOAT_EQ(first->rect.x, 2) << "2.5 rounds down to the even 2";
  EXPECT_FLOAT_EQ(second->rect.x, 4) << "3.5 rounds up to the even 4";
}

TEST_F(GUIManagedAPI, OptionsSetLimitsAndAWrongValueTypeIsAnInvalidCast) {
  auto* item = RuntimeApi::New<GUILayoutItem>(5.0f, 50.0f, 5.0f, 50.0f, StyleWithMargins(0));
  auto options = ManagedArrayOf<VE::LayoutOption*>::New(2);
  options->Data()[0] = VE::GUIAutoLayout::FixedWidthOption(30);
  options->Data()[1] = VE::GUIAutoLayout::MaxWidthOption(20);
  // The fixed width makes the range 30 to 30, then the maximum of 20 cuts it. The minimum must
  // follow down to 20, or the item would have a minimum above its maximum.
  item->TakeOptions(options);
  EXPECT_FLOAT_EQ(item->minWidth, 20);
  EXPECT_FLOAT_EQ(item->maxWidth, 20);
  EXPECT_EQ(item->stretchWidth, 0);
  int32_t wrong = 3;
  // Built by hand, since the option's value is a boxed object and nothing but the cast inside
  // TakeOptions checks its type. Here it holds an int32.
  options->Data()[1] = RuntimeApi::New<VE::LayoutOption>(2, RuntimeApi::Box(ClassOf<int32_t>(), &wrong));
  // Finding the prefix at position 0 tests the exception's type and leaves its wording open.
  EXPECT_EQ(RaisedByAPI([&] { item->TakeOptions(options); }).rfind("InvalidCastException: ", 0), 0u);
}

TEST_F(GUIManagedAPI, GetNextRaisesPastTheRecordedItems) {
  GUILayoutItemGroup* group = LayoutGroup(true);
  for (int i = 0; i < 3; ++i) group->Add(LayoutItem(1, 1, StyleWithMargins(0)));
  // The event type is part of the expected message: the 7 at its end is the repaint begun here.
  Begin(InputEvent::kRepaint);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RaisedByAPI([&] { group->GetNext(); }), "") << i;
  // Three calls used up indices 0 to 2, so the fourth asks for index 3, counted from zero, in a
  // group of 3.
  EXPECT_EQ(RaisedByAPI([&] { group->GetNext(); }),
            "ArgumentException: Getting control 3's position in a group with only 3 controls when doing 7. Aborting");
  End();
}

// A script's layout pass records its controls, the layout places them one under the other,
// and the next passes hand the rectangles out in order; a later layout pass reuses the items.
TEST_F(GUIManagedAPI, LayoutPassesRecordPlaceAndReuseTheirItems) {
  // With both sizes fixed and no margins each control must become exactly 40 by 10, so the second
  // one starts at y = 10.
  auto* style = StyleWithMargins(0);
  style->set_fixedWidth(40);
  style->set_fixedHeight(10);
  VE::GUIContent* content = VE::GUIContent::none;
  // Remembers an item of the first frame so that the second frame can compare by identity, not by
  // equal sizes.
  GUILayoutItem* recorded = nullptr;
  for (int frame = 0; frame < 2; ++frame) {
    Begin(8);
    // Both passes of both frames use the same owner id, 7; that is how a repaint finds the
    // rectangles laid out before it.
    VE::GUIUtility::BeginGUI(0, 7, 1);
    VE::Rect dummy = VE::GUILayoutUtility::GetRect(content, style, nullptr);
    EXPECT_FLOAT_EQ(dummy.width, 1) << "the layout pass hands out the dummy rectangle";
    // The result is dropped because real rectangles exist only after this pass has ended and been
    // laid out.
    VE::GUILayoutUtility::GetRect(content, style, nullptr);
    GUILayoutItemGroup* root = VE::GUILayoutUtility::current->rootGroup;
    ASSERT_EQ(root->items->get_Count(), 2);
    // The second frame accepts the item in either position, so the order in which old items are
    // handed out again is left open.
    if (frame == 0)
      recorded = root->items->get_Item(0);
    else
      EXPECT_TRUE(root->items->get_Item(0) == recorded || root->items->get_Item(1) == recorded)
          << "the second layout pass reuses the first one's items";
    // Ending the pass with kind 1 in the layout event is what places the recorded items; the
    // repaint below depends on it.
    VE::GUIUtility::EndGUI(1);
    End();
    Begin(InputEvent::kRepaint);
    VE::GUIUtility::BeginGUI(0, 7, 1);
    const VE::Rect a = VE::GUILayoutUtility::GetRect(content, style, nullptr);
    const VE::Rect b = VE::GUILayoutUtility::GetRect(content, style, nullptr);
    EXPECT_EQ((std::array<float, 4>{a.x, a.y, a.width, a.height}), (std::array<float, 4>{0, 0, 40, 10}));
    EXPECT_FLOAT_EQ(b.y, 10);
    // Only two controls were recorded, so a third request in the repaint raises. A script must ask
    // for the same controls in both passes.
    EXPECT_NE(RaisedByAPI([&] { VE::GUILayoutUtility::GetRect(content, style, nullptr); }), "");
    VE::GUIUtility::EndGUI(1);
    End();
  }
  // A used event needs no recorded layout: the dummy rectangle is returned even though no pass was
  // begun with BeginGUI.
  Begin(12);
  const VE::Rect consumed = VE::GUILayoutUtility::GetRect(content, style, nullptr);
  EXPECT_EQ((std::array<float, 4>{consumed.x, consumed.y, consumed.width, consumed.height}),
            (std::array<float, 4>{0, 0, 1, 1}));
  End();
}

// --- text editing --------------------------------------------------------------------------------

VE::TextEditHelper* NewEditor(const char* text, int32_t cursor, int32_t select) {
  auto* editor = RuntimeApi::New<VE::TextEditHelper>();
  // The text goes in before the indices because the index setters clamp to the current text; in
  // the other order, 1 and 3 would be clamped against whatever text was there before.
  editor->set_text(MakeManagedString(text));
  editor->set_cursorIndex(cursor);
  editor->set_selectIndex(select);
  return editor;
}

std::string EditedText(VE::TextEditHelper* editor) { return ScriptingStringToUTF8(editor->get_text()); }

TEST_F(GUIManagedAPI, TheTextEditorDeletesAndReplacesItsSelection) {
  // Characters 1 and 2, "el", are selected. Removing them leaves the cursor and the selection end
  // together at 1, which is why a second deletion finds nothing.
  VE::TextEditHelper* forward = NewEditor("hello", 1, 3);
  EXPECT_TRUE(forward->DeleteSelection());
  EXPECT_EQ(EditedText(forward), "hlo");
  EXPECT_EQ(forward->get_cursorIndex(), 1);
  EXPECT_EQ(forward->get_selectIndex(), 1);
  EXPECT_FALSE(forward->DeleteSelection()) << "nothing selected";

  // The cursor is after the selection end, so the range must be ordered first: 1 to 4, "ell",
  // gives way to "XY", and both indices land behind the new text at 1 + 2 = 3.
  VE::TextEditHelper* backward = NewEditor("hello", 4, 1);
  backward->ReplaceSelection(MakeManagedString("XY"));
  EXPECT_EQ(EditedText(backward), "hXYo");
  EXPECT_EQ(backward->get_cursorIndex(), 3);
  EXPECT_EQ(backward->get_selectIndex(), 3);

  // An index past the end becomes the length, 3, and a negative one becomes 0.
  VE::TextEditHelper* clamped = NewEditor("abc", 9, -4);
  EXPECT_EQ(clamped->get_cursorIndex(), 3);
  EXPECT_EQ(clamped->get_selectIndex(), 0);
  clamped->set_text(MakeManagedString("a"));
  EXPECT_EQ(clamped->get_cursorIndex(), 1) << "a shorter text clamps the cursor";
}

TEST_F(GUIManagedAPI, CopyAndPasteGoThroughTheEnginesCopyBuffer) {
  VE::TextEditHelper* editor = NewEditor("hello", 0, 0);
  // Starts with nothing selected, so the Copy below has text to take only because focusing
  // selected it all.
  editor->OnFocus();
  EXPECT_TRUE(editor->isFocused);
  EXPECT_EQ(editor->get_selectIndex(), 5) << "a single-line field selects all on focus";
  editor->Copy();
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "hello");

  // The whole text is selected and the buffer still holds the earlier "hello", so an unchanged
  // buffer shows that the masked copy wrote nothing.
  VE::TextEditHelper* masked = NewEditor("secret", 0, 6);
  masked->masksText = true;
  masked->Copy();
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "hello") << "a masked field copies nothing";

  // Holds all three kinds of line end. In a single-line field each becomes one space, the pair
  // \r\n counting as one, so the pasted text ends in a space.
  SetCopyBuffer(CoreString("one\r\ntwo\nthree\r"));
  // The cursor stands between the brackets, which shows that the paste inserts there and keeps the
  // text on both sides.
  VE::TextEditHelper* single = NewEditor("[]", 1, 1);
  EXPECT_TRUE(single->Paste());
  EXPECT_EQ(EditedText(single), "[one two three ]");
  VE::TextEditHelper* multi = NewEditor("", 0, 0);
  // With newlines allowed the buffer's text goes in unchanged, and the different line ends are not
  // unified.
  multi->allowsNewlines = true;
  EXPECT_TRUE(multi->Paste());
  EXPECT_EQ(EditedText(multi), "one\r\ntwo\nthree\r");
  SetCopyBuffer(CoreString(""));
  EXPECT_FALSE(single->Paste()) << "an empty buffer pastes nothing";
}

}  // namespace
