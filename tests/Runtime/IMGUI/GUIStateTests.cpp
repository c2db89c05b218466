// Control ids, the event filter of one control, tab navigation between owners and the built-in
// button and label, on a display state of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/InputEvent.h"
#include "tests/Runtime/IMGUI/GUIStyleTestRenderer.h"
#include "tests/Runtime/IMGUI/GUITestEvents.h"

namespace {

// Works on a display state of its own, without the module, so ids and focus start fresh in each
// test. The owner lives through all events of a test, which is what lets ids be found again.
class GUIStateTest : public ::testing::Test {
 protected:
  // Declared before the state, which is constructed with a reference to it; members are built in
  // declaration order.
  GUISharedControlState shared;
  GUIDisplayState state{0, shared};
  GUIOwnerState owner;
  GUIStyleRecord style;

  /// The event into the state, its clip stack begun, the owner's OnGUI begun.
  void Event(int32_t type, float x = 0, float y = 0) { BeginTestGUIEvent(state, &owner, type, x, y); }
  void End() { EndTestGUIEvent(state); }
};

TEST_F(GUIStateTest, IdsWithoutAnOwnerCountFromOneAndOwnersKeepThemByHintAndPosition) {
  // No OnGUI has begun yet, so there is no owner to remember anything: even the same hint gets a
  // new number each time.
  EXPECT_EQ(GetControlID(state, 7, 0), 1);
  EXPECT_EQ(GetControlID(state, 7, 0), 2);

  Event(8);
  // One statement, but the three calls run from left to right, so the owner records the hints in
  // the order 10, 20, 30.
  const int32_t a = GetControlID(state, 10, 0), b = GetControlID(state, 20, 0), c = GetControlID(state, 30, 0);
  End();
  Event(7);
  EXPECT_EQ(GetControlID(state, 10, 0), a);
  EXPECT_EQ(GetControlID(state, 30, 0), c) << "B's entry is skipped, not removed";
  End();
  Event(7);
  EXPECT_EQ(GetControlID(state, 10, 0), a);
  EXPECT_EQ(GetControlID(state, 20, 0), b) << "B matches again when it comes back";
  EXPECT_EQ(GetControlID(state, 30, 0), c);
  End();

  // Same hints: ids by position; a hint not found from the cursor on gets a fresh id.
  GUIOwnerState buttons;
  // Replaces the owner's records with empty ones; the hints 10, 20 and 30 from above are
  // forgotten.
  owner = buttons;
  Event(8);
  const int32_t first = GetControlID(state, kButtonHint, 0), second = GetControlID(state, kButtonHint, 0);
  // Makes a third entry that the next event does not ask for, as when a button disappears.
  GetControlID(state, kButtonHint, 0);
  End();
  Event(7);
  EXPECT_EQ(GetControlID(state, kButtonHint, 0), first);
  EXPECT_EQ(GetControlID(state, kButtonHint, 0), second) << "the third takes the second's id";
  // The search goes only forward from the cursor, where just the third button is left. Hint 10 is
  // not there, so it gets a number higher than those given before.
  EXPECT_GT(GetControlID(state, 10, 0), c) << "an unknown hint after the cursor is new";
  End();

  // A used event gives -1 to everyone and so cannot disturb the recorded order.
  Event(InputEvent::kUsed);
  EXPECT_EQ(GetControlID(state, kButtonHint, 0), -1);
  End();
}

TEST_F(GUIStateTest, TheEventFilterFollowsHotControlEnabledAndMouseInside) {
  Event(InputEvent::kMouseDown, 10, 10);
  // Disabled without a hot control: only repaint, layout and used pass.
  state.enabled = false;
  // Runs through the types 0 to 16. Repaint (7), layout (8) and used (12) come back unchanged, and
  // the rest are reported as ignored, 11.
  for (int32_t t = 0; t <= 16; ++t) {
    state.event->type = t;
    const int32_t expected = (t == 7 || t == 8 || t == 12) ? t : 11;
    EXPECT_EQ(GetEventTypeForControl(state, *state.event, 5), expected) << t;
  }
  state.enabled = true;
  // A hot control with the mouse outside the clip area: mouse-up only to the hot control, a
  // key-down to it and the keyboard control.
  Vector2f scroll(0, 0);
  // The clip area covers 100 to 110 in both directions while the mouse is at 10, 10, so it counts
  // as outside in the checks that follow.
  state.clip.Push(*state.event, Rectf(100, 100, 10, 10), scroll, Vector2f(0, 0));
  shared.hotControl = 5;
  state.keyboardControl = 6;
  struct Case {
    int32_t type, id, expected;
  };
  // Control 5 is hot and 6 has the keyboard. The mouse-up (1) reaches 5 and is ignored for 6; the
  // key-down (4) reaches both, but not 7; the repaint reaches a control that is neither.
  for (const Case& c : {Case{1, 5, 1}, Case{1, 6, 11}, Case{4, 5, 4}, Case{4, 6, 4}, Case{4, 7, 11}, Case{7, 7, 7}}) {
    state.event->type = c.type;
    EXPECT_EQ(GetEventTypeForControl(state, *state.event, c.id), c.expected) << c.type << " " << c.id;
  }
  // Without a hot control the position decides again, so the same mouse outside the area now makes
  // the click ignored.
  shared.hotControl = 0;
  state.event->type = InputEvent::kMouseDown;
  EXPECT_EQ(GetEventTypeForControl(state, *state.event, 5), 11) << "a click outside the clip area";
  EXPECT_EQ(GetFilteredEventType(state, *state.event), 11);
  state.clip.Pop(*state.event);
  End();
}

TEST_F(GUIStateTest, TabNavigationFollowsTheOrderControlsWereMade) {
  GUIOwnerState first, second;
  // Runs one tab key event through the given owner and writes the ids it got into the array, which
  // must have room for one id per hint.
  auto keyDown = [&](GUIOwnerState& o, std::vector<int32_t> hints, int32_t* ids) {
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    // Character 9 is the tab.
    event.character = 9;
    state.SetEvent(event);
    state.clip.Begin(*state.event);
    BeginOnGUI(state, &o);
    for (size_t i = 0; i < hints.size(); ++i) ids[i] = GetControlID(state, hints[i], 1);
    End();
  };
  int32_t a[3], b[2];
  // The navigation order is now the first owner's three controls followed by the second's two:
  // a[0], a[1], a[2], b[0], b[1].
  keyDown(first, {1, 2, 3}, a);
  keyDown(second, {1, 2}, b);
  const std::vector<GUIOwnerState*> owners{&first, &second};
  EXPECT_EQ(NextKeyboardControl(owners, true), a[0]) << "no focus: the first focusable";
  EXPECT_EQ(NextKeyboardControl(owners, false), b[1]) << "no focus backwards: the last one";

  // The focus is set before both owners run again, so their records are made with this control
  // focused. The unchanged hints keep the ids the same. From the middle control, forward gives
  // a[2] and backward a[0].
  state.keyboardControl = a[1];
  keyDown(first, {1, 2, 3}, a);
  keyDown(second, {1, 2}, b);
  EXPECT_EQ(NextKeyboardControl(owners, true), a[2]);
  EXPECT_EQ(NextKeyboardControl(owners, false), a[0]);

  state.keyboardControl = b[1];
  keyDown(first, {1, 2, 3}, a);
  keyDown(second, {1, 2}, b);
  EXPECT_EQ(NextKeyboardControl(owners, true), a[0]) << "forward from the last wraps to the first";

  // An owner without controls, like an empty list, offers nothing to focus, and the answer is 0.
  GUIOwnerState none;
  EXPECT_EQ(NextKeyboardControl({&none}, true), 0);
  EXPECT_EQ(NextKeyboardControl({}, false), 0);
}

/// The style's drawn state, read from the background texture: state i has texture i + 1.
struct StateRecorder {
  // Marks each of the eight states with its own texture number. Starting at 1 keeps 0 free, so a
  // draw without a background would show up as -1 and not as state 0.
  explicit StateRecorder(GUIStyleRecord& style) {
    for (int32_t i = 0; i < 8; ++i) style.states[i].background = i + 1;
  }
  std::vector<int32_t> States() const {
    std::vector<int32_t> states;
    for (const auto& draw : renderer.draws) states.push_back(draw.texture - 1);
    return states;
  }
  RecordingStyleRenderer renderer;
};

TEST_F(GUIStateTest, AButtonPressedInsideAndReleasedOutsideUsesBothEventsAndReturnsFalse) {
  // Covers x from 10 to 60 and y from 10 to 30: the mouse at 20, 15 is inside and at 200, 200
  // outside.
  const Rectf rect(10, 10, 50, 20);
  const GUIContentRecord content;
  Event(InputEvent::kMouseDown, 20, 15);
  // The press only claims the mouse: it makes the button hot and uses the event, while the click
  // itself is decided at release.
  EXPECT_FALSE(DoButton(state, rect, content, style));
  EXPECT_EQ(state.event->type, InputEvent::kUsed);
  EXPECT_NE(shared.hotControl, 0);
  End();

  // Created between press and release, so the first repaint shows the button while hot; the two
  // after the release differ only in the mouse position.
  StateRecorder recorder(style);
  Event(InputEvent::kRepaint, 20, 15);
  DoButton(state, rect, content, style);
  End();
  // The release belongs to the hot button wherever the mouse is, so the event is used and the hot
  // control freed, but no click is reported.
  Event(InputEvent::kMouseUp, 200, 200);
  EXPECT_FALSE(DoButton(state, rect, content, style));
  EXPECT_EQ(state.event->type, InputEvent::kUsed);
  EXPECT_EQ(shared.hotControl, 0);
  End();
  Event(InputEvent::kRepaint, 20, 15);
  DoButton(state, rect, content, style);
  End();
  Event(InputEvent::kRepaint, 200, 200);
  DoButton(state, rect, content, style);
  End();
  EXPECT_EQ(recorder.States(), (std::vector<int32_t>{2, 1, 0})) << "active while hot, hover, normal";

  Event(InputEvent::kMouseDown, 20, 15);
  DoButton(state, rect, content, style);
  End();
  Event(InputEvent::kMouseUp, 20, 15);
  EXPECT_TRUE(DoButton(state, rect, content, style)) << "released inside";
  EXPECT_TRUE(state.changed);
  End();

  Event(InputEvent::kKeyDown);
  state.event->character = 32;
  // The button is the owner's only control, so the first recorded entry, made by the earlier
  // events, holds its id.
  state.keyboardControl = owner.controls.front().id;
  EXPECT_TRUE(DoButton(state, rect, content, style)) << "space on the focused button";
  EXPECT_EQ(state.event->type, InputEvent::kUsed);
  End();
}

TEST_F(GUIStateTest, ALabelDrawsOnlyOnRepaintAndTakesItsTooltipUnderTheMouse) {
  StateRecorder recorder(style);
  GUIContentRecord content;
  content.tooltip = u"tip";
  Event(InputEvent::kMouseDown, 5, 5);
  // The mouse is over the label, so it is the event type alone that keeps it from drawing.
  DoLabel(state, Rectf(0, 0, 10, 10), content, style);
  EXPECT_TRUE(recorder.States().empty());
  End();
  Event(InputEvent::kRepaint, 5, 5);
  DoLabel(state, Rectf(0, 0, 10, 10), content, style);
  // Stops the test here on null, because the next line reads through the pointer.
  ASSERT_NE(state.mouseTooltip, nullptr);
  EXPECT_EQ(*state.mouseTooltip, u"tip");
  End();
  EXPECT_EQ(state.mouseTooltip, nullptr) << "tooltips end with the OnGUI call";
  // Exactly one draw, in state 0: unlike the button, the label does not change its look under the
  // mouse.
  EXPECT_EQ(recorder.States(), (std::vector<int32_t>{0}));
}

}  // namespace
