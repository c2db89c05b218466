// The managed GUI objects over their native records: contents converted for the controls,
// events over input event records and the master event, styles and their states with the
// index checks, and the GUI's label, button and window calls through their wrappers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/Engine/Curves.h"
#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUIContent.h"
#include "Managed/Engine/GUIStyle.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "tests/Runtime/IMGUI/GUITestEvents.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using VeltoEngine::Event;
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::GUIStyleState;

/// "Class: message" of the managed exception the body raises; "" when it raises none.
std::string Raised(const std::function<void()>& body) {
  // Only managed exceptions are turned into text. Any other C++ exception passes through and fails
  // the test.
  try {
    body();
  } catch (const ManagedException& e) {
    auto* exception = static_cast<System::Exception*>(e.GetObject());
    // An exception may carry no message. That reads as empty text, so the result is then the class
    // prefix alone.
    const std::string message = exception->_message ? ScriptingStringToUTF8(exception->_message) : std::string();
    if (e.Is<System::ArgumentException>()) return "ArgumentException: " + message;
    if (e.Is<System::NullReferenceException>()) return "NullReferenceException: " + message;
    return "other: " + message;
  }
  // Cannot be confused with a raised exception, since each of the results above starts with a
  // class prefix.
  return "";
}

// The tooltip defaults to an empty managed string, not to null.
GUIContent* Content(const char* text, const char* tooltip = "") {
  auto* content = RuntimeApi::New<GUIContent>(MakeManagedString(text));
  content->tooltip = MakeManagedString(tooltip);
  return content;
}

// The style comes with a native record, which the tests release by calling Finalize when they are
// done with it.
GUIStyle* NewStyle() {
  auto* style = RuntimeApi::New<GUIStyle>();
  return style;
}

// Sets up the module and an empty queue but no object model, so these tests work on managed GUI
// objects and native records without any game object.
class IMGUIManaged : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateIMGUIModule();
    GetInputEventQueue()->Clear();
  }
  void TearDown() override {
    GetInputEventQueue()->Clear();
    DestroyIMGUIModule();
  }
  /// The event into display 0's state, as the dispatcher runs it.
  GUIDisplayState& Begin(int32_t type, float x = 0, float y = 0) {
    // Hands out display 0's state each time, so a reference kept from one call still names the
    // right state after the next. Each Begin is matched by an End before another event starts.
    GUIDisplayState& state = *GetGUIDisplayState(0);
    BeginTestGUIEvent(state, &owner, type, x, y);
    return state;
  }
  static void End() { EndTestGUIEvent(*GetGUIDisplayState(0)); }
  // A member, so that it outlives the events begun with it and a press and its later release run
  // under the same owner.
  GUIOwnerState owner;
};

TEST_F(IMGUIManaged, ContentsConvertWithTextTooltipAndImageAndNullIsAWarnedEmptyRecord) {
  GUIContentRecord record;
  GUIContent::ConvertToRecord(Content("Fire", "shoot"), record);
  EXPECT_EQ(record.text, u"Fire");
  EXPECT_EQ(record.tooltip, u"shoot");
  EXPECT_EQ(record.image, 0) << "no image";

  LogCapture log;
  // The same record is passed again on purpose: it still holds "Fire" and "shoot", so the null
  // content has to clear both texts and not merely leave them alone.
  GUIContent::ConvertToRecord(nullptr, record);
  EXPECT_TRUE(log.Contains("GUIContent is null. Use GUIContent.none.")) << log.Text();
  EXPECT_TRUE(record.text.empty());
  EXPECT_TRUE(record.tooltip.empty());

  GUIContent* none = GUIContent::none;
  GUIContent* temp = GUIContent::TempText(MakeManagedString("temp"));
  EXPECT_EQ(ScriptingStringToUTF8(temp->get_text()), "temp");
  GUIContent::ClearStaticCache();
  // TempText hands out a cached object, and clearing the cache sets the text of that same object
  // to null. Text needed for longer must not be kept in it.
  EXPECT_EQ(temp->get_text(), nullptr);
  EXPECT_EQ(static_cast<GUIContent*>(GUIContent::none), none);
  EXPECT_EQ(ScriptingStringToUTF8(none->get_text()), "") << "the shared none content is untouched";
  // Copying from null has to raise something. The class and message are left open here.
  EXPECT_NE(Raised([] { RuntimeApi::New<GUIContent>(static_cast<GUIContent*>(nullptr)); }), "");
}

TEST_F(IMGUIManaged, EventsReadTheirRecordAndPopTheQueue) {
  // The argument is the display index. A new event starts as an ignored one, not as type 0, which
  // would be a mouse press.
  auto* event = RuntimeApi::New<Event>(3);
  EXPECT_EQ(event->get_rawType(), InputEvent::kIgnore);
  ASSERT_NE(event->get_commandName(), nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(event->get_commandName()), "") << "empty, not null";

  EXPECT_FALSE(Event::PopEvent(event)) << "empty queue";
  EXPECT_EQ(event->get_rawType(), InputEvent::kIgnore) << "left unchanged";

  InputEvent key;
  key.type = InputEvent::kKeyDown;
  key.keyCode = 97;
  key.character = u'a';
  key.modifiers = 2;
  key.SetCommandName("Copy");
  GetInputEventQueue()->Push(key);
  InputEvent click;
  click.type = InputEvent::kMouseDrag;  // a drag is never filtered by the mouse position
  click.mousePosition[0] = 7;
  GetInputEventQueue()->Push(click);
  // PopEvent overwrites the record of the event it is given and takes the entry out of the queue,
  // so one managed event can be reused for the whole queue.
  ASSERT_TRUE(Event::PopEvent(event));
  EXPECT_EQ(event->get_type(), InputEvent::kKeyDown) << "the oldest first";
  EXPECT_TRUE(event->get_isKey());
  EXPECT_FALSE(event->get_isMouse());
  EXPECT_EQ(event->get_keyCode(), 97);
  EXPECT_EQ(event->get_character(), u'a');
  EXPECT_EQ(event->get_modifiers(), 2);
  EXPECT_EQ(ScriptingStringToUTF8(event->get_commandName()), "Copy");
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 1);
  ASSERT_TRUE(Event::PopEvent(event));
  EXPECT_TRUE(event->get_isMouse());
  // The same object now shows the second entry, with nothing of the key press in its type.
  EXPECT_FLOAT_EQ(event->get_mousePosition().x, 7);

  EXPECT_EQ(Raised([] { Event::PopEvent(nullptr); }), "NullReferenceException: GetRef");
  // Releases the native record. The managed object lives on, so a later read has to raise instead
  // of following the old pointer.
  event->Finalize();
  EXPECT_EQ(Raised([event] { event->get_rawType(); }), "NullReferenceException: GetRef");
  event->Finalize();  // a second cleanup is ignored
}

// Writes the fields straight into the native record, which bypasses the queue and its filters. The
// caller finalizes the event.
Event* EventOf(int32_t type, int32_t modifiers, uint16_t keyCode = 0, float x = 0) {
  auto* event = RuntimeApi::New<Event>();
  InputEvent& record = *event->nativeEvent;
  record.type = type;
  record.modifiers = modifiers;
  record.keyCode = keyCode;
  record.mousePosition[0] = x;
  return event;
}

TEST_F(IMGUIManaged, EventsCompareByKeyCodeOrPositionAndModifiersLessBit32) {
  struct Case {
    const char* what;
    Event* a;
    Event* b;
    bool equal;
  };
  // The types are 4 for keys, 3 for drags and 7 for repaints. In the first case the modifiers are
  // 33 and 1: without bit 32 both are 1, so the events are equal. In the second, 1 and 0 still
  // differ.
  const Case cases[] = {
      {"keys differing in bit 32 only", EventOf(4, 32 | 1, 97), EventOf(4, 1, 97), true},
      {"keys differing in bit 1", EventOf(4, 1, 97), EventOf(4, 0, 97), false},
      {"keys of other codes", EventOf(4, 0, 97), EventOf(4, 0, 98), false},
      {"drags at one position", EventOf(3, 0, 0, 5), EventOf(3, 0, 0, 5), true},
      {"drags apart", EventOf(3, 0, 0, 5), EventOf(3, 0, 0, 6), false},
      {"repaints", EventOf(7, 2), EventOf(7, 2), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a->Equals(c.b), c.equal) << c.what;
  Event* repaint = EventOf(7, 2);
  // Two repaints with the same fields are unequal in the table above, but one object still equals
  // itself.
  EXPECT_TRUE(repaint->Equals(repaint));
  EXPECT_FALSE(repaint->Equals(nullptr));
  // The modifiers are or-ed into the hash: 37 | 2 = 39. A key press multiplies its key code in, so
  // code 97 without modifiers gives 97 * 37 = 3589.
  EXPECT_EQ(repaint->GetHashCode(), 37 | 2);
  Event* key = EventOf(4, 0, 97);
  EXPECT_EQ(key->GetHashCode(), 97 * 37);
  key->Finalize();
  EXPECT_EQ(ScriptingStringToUTF8(repaint->ToString()), "7");
  // Runs only after the comparisons, since Equals reads the native records that this releases.
  for (const Case& c : cases) {
    c.a->Finalize();
    c.b->Finalize();
  }
  repaint->Finalize();
}

// The master event is made once and its record becomes what the display's state reads; when
// an event's record goes, a state reading it gets a record of its own back.
TEST_F(IMGUIManaged, TheMasterEventIsMadeOnceAndItsRecordIsTheStatesEvent) {
  Event::Internal_MakeMasterEventCurrent(0);
  Event* master = Event::get_current();
  ASSERT_NE(master, nullptr);
  // Moves the one master event to display 2 instead of making a second one.
  Event::Internal_MakeMasterEventCurrent(2);
  EXPECT_EQ(Event::get_current(), master) << "made once";
  EXPECT_EQ(GetGUIDisplayState(2)->event, master->nativeEvent);
  InputEvent repaint;
  repaint.type = InputEvent::kRepaint;
  repaint.displayIndex = 2;
  // SetEvent writes into the record the state points to. That is the master's record now, so the
  // managed event shows the repaint without being told.
  GetGUIDisplayState(2)->SetEvent(repaint);
  EXPECT_EQ(master->get_type(), InputEvent::kRepaint) << "the dispatched event lands in the master's record";

  // Made for display 5, and it is display 5's state that takes its record when it is set as the
  // native event.
  auto* other = RuntimeApi::New<Event>(5);
  Event::Internal_SetNativeEvent(other->nativeEvent);
  ASSERT_EQ(GetGUIDisplayState(5)->event, other->nativeEvent);
  // The state still points to this record when it is released. The release has to replace that
  // pointer, or the write below would go to freed memory.
  other->Finalize();
  ASSERT_NE(GetGUIDisplayState(5)->event, nullptr);
  GetGUIDisplayState(5)->event->type = InputEvent::kRepaint;  // its own record, not the freed one
  EXPECT_EQ(Raised([] { Event::Internal_SetNativeEvent(nullptr); }), "NullReferenceException: GetRef");
}

TEST_F(IMGUIManaged, StylesKeepTheirRecordsAndCheckStateAndOffsetIndices) {
  GUIStyle* style = NewStyle();
  style->set_name(MakeManagedString("button"));
  style->set_fontSize(14);
  style->set_wordWrap(true);
  VeltoEngine::Vector2 offset{3, 4};
  style->set_contentOffset(offset);
  EXPECT_EQ(ScriptingStringToUTF8(style->get_name()), "button");
  EXPECT_EQ(style->nativeStyle->fontSize, 14);
  EXPECT_FLOAT_EQ(style->get_contentOffset().y, 4);

  // States wrap the record's own states, so a colour set through one reaches the record.
  GUIStyleState* hover = style->get_hover();
  EXPECT_EQ(style->get_hover(), hover) << "made once";
  // Hover is state 1 of the record. The wrapper points into the style's record, so no setter on
  // the style is needed afterwards.
  hover->set_textColor(VeltoEngine::Color{1, 0, 0, 1});
  EXPECT_FLOAT_EQ(style->nativeStyle->states[1].textColor.r, 1);
  EXPECT_EQ(hover->get_background(), nullptr);
  auto* own = RuntimeApi::New<GUIStyleState>();
  own->set_textColor(VeltoEngine::Color{0, 0, 1, 1});
  // Assigning a state copies its values into slot 7 of the style's record. The given object keeps
  // its own native state and is finalized separately at the end.
  style->set_onFocused(own);
  EXPECT_FLOAT_EQ(style->nativeStyle->states[7].textColor.b, 1);
  EXPECT_EQ(Raised([style] { style->set_normal(nullptr); }), "NullReferenceException: GetRef");

  auto* copy = RuntimeApi::New<GUIStyle>(style);
  // The copy has its own record, so either style can be finalized without affecting the other.
  EXPECT_NE(copy->nativeStyle, style->nativeStyle);
  EXPECT_EQ(copy->nativeStyle->name, "button") << "every field, the name included";
  EXPECT_FLOAT_EQ(copy->nativeStyle->states[7].textColor.b, 1);
  EXPECT_EQ(Raised([] { RuntimeApi::New<GUIStyle>(static_cast<GUIStyle*>(nullptr)); }),
            "NullReferenceException: GetRef");

  // Indices from outside the managed wrappers are refused natively, never followed.
  struct IndexCase {
    const char* what;
    std::function<void()> call;
    bool raises;
  };
  // There are eight states, 0 to 7, and four offsets, 0 to 3. The cases take the last valid index
  // and its neighbours outside the range. The two assign cases pass a valid source, so the index
  // alone can be what is refused.
  const IndexCase cases[] = {
      {"state 7", [style] { style->GetStyleStatePtr(7); }, false},
      {"state 8", [style] { style->GetStyleStatePtr(8); }, true},
      {"state -1", [style] { style->GetStyleStatePtr(-1); }, true},
      {"assign state 8", [style, own] { style->AssignStyleState(8, own->nativeState); }, true},
      {"offset 3", [style] { style->GetRectOffsetPtr(3); }, false},
      {"offset 4", [style] { style->GetRectOffsetPtr(4); }, true},
      {"offset -1", [style] { style->GetRectOffsetPtr(-1); }, true},
      {"assign offset 4", [style] { style->AssignRectOffset(4, style->GetRectOffsetPtr(0)); }, true},
  };
  for (const IndexCase& c : cases) {
    const std::string raised = Raised(c.call);
    // The search starts and ends at position 0, so this asks whether the text begins with the
    // class name. An exception of another class does not count as a refusal.
    EXPECT_EQ(raised.rfind("ArgumentException", 0) == 0, c.raises) << c.what << ": " << raised;
  }

  // The fields are left, right, top and bottom. The width becomes 10.2 + 1 + 2 = 13.2, rounded up
  // to 14, and the height 5 + 3 + 4 = 12.
  GUIRectOffset padding{1, 2, 3, 4};
  style->AssignRectOffset(GUIStyleRecord::kPadding, &padding);
  const VeltoEngine::Vector2 screen = style->ScreenSizeFor(10.2f, 5);
  EXPECT_FLOAT_EQ(screen.x, 14);
  EXPECT_FLOAT_EQ(screen.y, 12);
  EXPECT_TRUE(style->get_heightFollowsWidth());
  // Word wrap is still on from above and only the image position changes, so that alone turns the
  // result false.
  style->set_imagePosition(2);
  EXPECT_FALSE(style->get_heightFollowsWidth()) << "image only";

  style->Finalize();
  copy->Finalize();
  own->Finalize();
  EXPECT_EQ(Raised([style] { style->get_fontSize(); }), "NullReferenceException: GetRef");
  // The static call takes a raw record pointer, so null has to be refused there as well and not
  // only in the wrappers.
  EXPECT_EQ(Raised([] { GUIStyle::Internal_GetLineHeight(nullptr); }), "NullReferenceException: GetRef");
}

TEST_F(IMGUIManaged, RectOffsetsOfAStyleViewItsRecordAndNeverFreeIt) {
  GUIStyle* style = NewStyle();
  // Listed in the order of the record's offsets, 0 to 3, so the loop index names both the wrapper
  // and its slot.
  VeltoEngine::RectOffset* offsets[4] = {style->get_border(), style->get_margin(), style->get_padding(),
                                         style->get_overflow()};
  for (int32_t index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(offsets[index]->m_Ptr, static_cast<void*>(&style->nativeStyle->offsets[index]));
    // Each slot gets a different value, 1 to 4, so a getter that returned the wrong offset would
    // show. Padding is slot 2 and ends up with 3.
    offsets[index]->set_left(index + 1);
    EXPECT_EQ(style->nativeStyle->offsets[index].left, index + 1);
  }
  EXPECT_EQ(style->get_padding(), offsets[2]) << "made once";
  EXPECT_EQ(style->nativeStyle->offsets[GUIStyleRecord::kPadding].left, 3);

  // A setter copies the given offset's values into the style's own record.
  auto* own = RuntimeApi::New<VeltoEngine::RectOffset>();
  own->set_top(7);
  style->set_overflow(own);
  EXPECT_EQ(style->nativeStyle->offsets[GUIStyleRecord::kOverflow].top, 7);
  // Changing the source after the assignment must not reach the style, which keeps 7.
  own->set_top(9);
  EXPECT_EQ(style->get_overflow()->get_top(), 7);
  EXPECT_EQ(Raised([style] { style->set_margin(nullptr); }), "NullReferenceException: GetRef");

  // The style's offsets end with the style: their finalizers and cleanups leave the record.
  for (VeltoEngine::RectOffset* offset : offsets) {
    // These wrappers only borrow memory inside the style's record. Freeing it here would corrupt
    // the style, so the border is read once more below before the style itself goes.
    offset->Cleanup();
    offset->Finalize();
  }
  EXPECT_EQ(style->get_border()->get_left(), 1);
  // This offset was made on its own and has its own record, so here Finalize does release it and
  // reading it raises.
  own->Finalize();
  EXPECT_EQ(Raised([own] { own->get_top(); }), "NullReferenceException: GetRef");
  style->Finalize();
}

TEST_F(IMGUIManaged, TheSystemCopyBufferIsTheEnginesCopyBuffer) {
  using VeltoEngine::GUIUtility;
  // The text has letters outside ASCII, so a wrong conversion between managed strings and the
  // engine's UTF-8 would show.
  GUIUtility::set_systemCopyBuffer(MakeManagedString("Grüße"));
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "Grüße");
  // Now the other direction: the engine writes and the managed side reads.
  SetCopyBuffer(CoreString("from the engine"));
  EXPECT_EQ(ScriptingStringToUTF8(GUIUtility::get_systemCopyBuffer()), "from the engine");
  // Null empties the buffer instead of keeping the previous text, and it reads back as an empty
  // string.
  GUIUtility::set_systemCopyBuffer(nullptr);
  ASSERT_NE(GUIUtility::get_systemCopyBuffer(), nullptr) << "never null when read";
  EXPECT_EQ(ScriptingStringToUTF8(GUIUtility::get_systemCopyBuffer()), "");
}

// The GUI's button through its wrapper: a press inside and a release outside use both events,
// clear the hot control and report no click.
TEST_F(IMGUIManaged, TheButtonAndLabelCallsWorkOnTheCurrentState) {
  GUIStyle* style = NewStyle();
  VeltoEngine::Rect rect{0, 0, 50, 20};
  GUIContent* content = Content("OK");

  // The press at 10,10 is inside the 50 by 20 button. It makes the button the hot control and uses
  // the event, but a click is not reported before the release.
  GUIDisplayState& state = Begin(InputEvent::kMouseDown, 10, 10);
  EXPECT_FALSE(VeltoEngine::GUI::INTERNAL_CALL_DoButton(rect, content, style->nativeStyle));
  EXPECT_EQ(state.event->type, InputEvent::kUsed);
  EXPECT_NE(state.shared->hotControl, 0);
  End();
  // The release at x 200 is outside the button. The button is still hot from the press, so it
  // takes the event and lets go, but returns false.
  Begin(InputEvent::kMouseUp, 200, 10);
  EXPECT_FALSE(VeltoEngine::GUI::INTERNAL_CALL_DoButton(rect, content, style->nativeStyle));
  EXPECT_EQ(state.event->type, InputEvent::kUsed);
  EXPECT_EQ(state.shared->hotControl, 0);
  End();

  Begin(InputEvent::kRepaint, 10, 10);
  VeltoEngine::GUI::INTERNAL_CALL_DoLabel(rect, content, style->nativeStyle);
  End();
  // No event is running at this point, and the null style is refused all the same.
  EXPECT_EQ(Raised([&] { VeltoEngine::GUI::INTERNAL_CALL_DoLabel(rect, content, nullptr); }),
            "NullReferenceException: GetRef");
  style->Finalize();
}

TEST_F(IMGUIManaged, AWindowDeclaredThroughTheWrapperTakesItsTitleAndStyle) {
  GUIStyle* style = NewStyle();
  // A layout event, the pass in which windows are declared.
  Begin(8);
  VeltoEngine::Rect client{100, 50, 200, 100};
  VeltoEngine::Rect result{};
  // The window function and the last object are null. The client rectangle comes back unchanged in
  // result.
  VeltoEngine::GUI::INTERNAL_CALL_DoWindow(4, client, nullptr, Content("Title"), style, nullptr, false, result);
  EXPECT_FLOAT_EQ(result.x, 100);
  EXPECT_FLOAT_EQ(result.width, 200);
  const GUIWindowRecord* window = GetGUIDisplayState(0)->windows->Find(4);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title.text, u"Title");
  // The window keeps the address of the style's record, not a copy, so the style has to outlive
  // the window's entry.
  EXPECT_EQ(window->styleRecord, style->nativeStyle);
  End();
  GetGUIDisplayState(0)->windows->windows.clear();  // before the style's record goes
  style->Finalize();
}

}  // namespace
