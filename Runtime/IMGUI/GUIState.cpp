/*
 * Runs immediate-mode controls against one display's current event. BeginOnGUI resets the render
 * state and rewinds the owner's control list; each control then asks for its id, which is matched
 * to the list by hint and order, so the code must make its controls in the same order for every
 * event to keep their ids. On a key press the same calls note the focusable neighbours that
 * NextKeyboardControl reads later. The hot control, shared by all displays, ties a button's
 * mouse-up to its mouse-down.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/InputEvent.h"

namespace {

MakeMasterEventCurrentFunction s_MakeMasterEventCurrent = nullptr;

bool Inside(const Rectf& r, const float* p) {
  return r.x <= p[0] && p[0] < r.x + r.width && r.y <= p[1] && p[1] < r.y + r.height;
}

// Focus types 1 and above 2 take keyboard focus; 0 (passive) and 2 do not.
bool IsFocusable(int32_t focusType) { return focusType == 1 || focusType > 2; }

}  // namespace

void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function) { s_MakeMasterEventCurrent = function; }

void GUIOwnerState::Reset() {
  scanState = 1;
  firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
  containsFocus = false;
  cursor = 0;
}

// Searches forward only, so two controls with the same hint get separate entries in one pass. A
// new entry moves the cursor to the end, and the controls after it get new ids too: with hints 5
// and 7 stored as ids 1 and 2, asking for 5, 6, 7 gives 1, 3, 4. The reference holds only until
// the next control is added.
GUIControlEntry& GUIOwnerState::FindOrAddControl(int32_t hint, bool focusable, int32_t& nextControlID) {
  for (size_t i = cursor; i < controls.size(); ++i) {
    if (controls[i].hint != hint) continue;
    cursor = i + 1;
    if (controls[i].id != 0) return controls[i];
    break;
  }
  controls.push_back(GUIControlEntry{hint, nextControlID++, focusable, Rectf(-1, -1, -1, -1)});
  cursor = controls.size();
  return controls.back();
}

GUIDisplayState::GUIDisplayState(int32_t display, GUISharedControlState& sharedState)
    : shared(&sharedState), event(new InputEvent(display)), displayIndex(display) {}

GUIDisplayState::~GUIDisplayState() {
  if (ownsEvent) delete event;
  delete windows;
}

void GUIDisplayState::SetEvent(const InputEvent& source) {
  // Runs before the copy because `event` is read afterwards: a record the hook installs is the one
  // that gets written.
  if (s_MakeMasterEventCurrent) s_MakeMasterEventCurrent(source.displayIndex);
  *event = source;
}

void GUIDisplayState::SetNativeEvent(InputEvent* record) {
  // Setting the current record again must do nothing, or an owned event would be deleted and then
  // used.
  if (!record || record == event) return;
  if (ownsEvent) delete event;
  ownsEvent = false;
  event = record;
}

void GUIDisplayState::ReleaseNativeEvent() {
  if (ownsEvent) return;
  // Copies from the outside record, which must therefore still be alive here.
  event = new InputEvent(*event);
  ownsEvent = true;
}

void BeginOnGUI(GUIDisplayState& state, GUIOwnerState* owner) {
  state.owner = owner;
  state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1, 1, 1, 1);
  state.enabled = true;
  state.changed = false;
  state.depth = 1;
  if (owner) owner->Reset();
  ++state.onGUINesting;
}

void EndOnGUI(GUIDisplayState& state) {
  state.mouseTooltip.reset();
  state.keyTooltip.reset();
  state.owner = nullptr;
  --state.onGUINesting;
}

namespace {

int32_t MakeControlID(GUIDisplayState& state, int32_t hint, int32_t focusType, const Rectf* rect) {
  GUISharedControlState& shared = *state.shared;
  GUIOwnerState* owner = state.owner;
  // Without an owner nothing is remembered, so every call gives a new id.
  if (!owner) return shared.nextControlID++;
  const int32_t type = state.event->type;
  if (type == InputEvent::kUsed) return -1;
  const bool focusable = IsFocusable(focusType);
  GUIControlEntry& entry = owner->FindOrAddControl(hint, focusable, shared.nextControlID);
  const int32_t id = entry.id;
  if (rect && focusable && type != 8) entry.rect = *rect;
  // Scan state 1 looks for the focused control, 2 waits for the next focusable one, and 3 has
  // found it. With ids 4, 5, 6 and focus on 5, first and previous become 4, next and last 6.
  // Without the focus here, the state stays 1.
  if (type == InputEvent::kKeyDown && state.enabled && focusable) {
    if (owner->scanState == 2) {
      owner->nextFocusable = id;
      owner->scanState = 3;
    } else if (owner->scanState == 1) {
      if (owner->firstFocusable == -1) owner->firstFocusable = id;
      if (id == state.keyboardControl) {
        owner->scanState = 2;
        owner->containsFocus = true;
      } else {
        owner->previousFocusable = id;
      }
    }
    owner->lastFocusable = id;
  }
  return id;
}

}  // namespace

int32_t GetControlID(GUIDisplayState& state, int32_t hint, int32_t focusType) {
  return MakeControlID(state, hint, focusType, nullptr);
}

int32_t GetControlID(GUIDisplayState& state, int32_t hint, int32_t focusType, const Rectf& rect) {
  return MakeControlID(state, hint, focusType, &rect);
}

int32_t GetEventTypeForControl(const GUIDisplayState& state, const InputEvent& event, int32_t id) {
  const int32_t t = event.type;
  const int32_t hot = state.shared->hotControl;
  const bool mouseInside = state.clip.IsMouseInside();
  // With no hot control the id plays no part: pointer types are dropped outside the clip area, and
  // a disabled GUI lets only three types through.
  if (hot == 0) {
    if (!state.enabled) return (t == 7 || t == 8 || t == 12) ? t : InputEvent::kIgnore;
    const bool pointer = t == 0 || t == 1 || t == 9 || t == 10 || t == 16;
    return pointer && !mouseInside ? int32_t(InputEvent::kIgnore) : t;
  }
  if (t >= 7) return t;
  if (!state.enabled) return InputEvent::kIgnore;
  // Inside the clip area every control sees the type, so a control has to compare the hot id
  // itself, as DoButton does. Outside, types up to 3 reach only the hot control; 4 to 6 also reach
  // the one with keyboard focus.
  if (mouseInside) return t;
  if (t <= 3) return id == hot ? t : int32_t(InputEvent::kIgnore);
  return id == hot || id == state.keyboardControl ? t : int32_t(InputEvent::kIgnore);
}

// Must stay in step with the branch for no hot control in GetEventTypeForControl.
int32_t GetFilteredEventType(const GUIDisplayState& state, const InputEvent& event) {
  const int32_t t = event.type;
  if (!state.enabled) return (t == 7 || t == 8 || t == 12) ? t : InputEvent::kIgnore;
  const bool pointer = t == 0 || t == 1 || t == 9 || t == 10 || t == 16;
  return pointer && !state.clip.IsMouseInside() ? int32_t(InputEvent::kIgnore) : t;
}

int32_t NextKeyboardControl(const std::vector<GUIOwnerState*>& owners, bool forward) {
  const size_t n = owners.size();
  if (n == 0) return 0;
  size_t focused = n;
  for (size_t i = 0; i < n; ++i)
    if (owners[i]->containsFocus) {
      focused = i;
      break;
    }
  if (forward) {
    if (focused < n && owners[focused]->nextFocusable != -1) return owners[focused]->nextFocusable;
    // Starts after the focused owner and comes back to it last, so focus wraps around: with three
    // owners and focus in the last, the order is 0, 1, 2.
    const size_t start = focused < n ? (focused + 1) % n : 0;
    for (size_t k = 0; k < n; ++k)
      if (owners[(start + k) % n]->firstFocusable != -1) return owners[(start + k) % n]->firstFocusable;
    return 0;
  }
  if (focused < n && owners[focused]->previousFocusable != -1) return owners[focused]->previousFocusable;
  const size_t start = focused < n ? (focused + n - 1) % n : n - 1;
  // Adding n before subtracting k keeps the unsigned index from going below zero.
  for (size_t k = 0; k < n; ++k)
    if (owners[(start + n - k) % n]->lastFocusable != -1) return owners[(start + n - k) % n]->lastFocusable;
  return 0;
}

bool DoButton(GUIDisplayState& state, const Rectf& rect, const GUIContentRecord& content, GUIStyleRecord& style) {
  // The id is taken before the event is looked at, so the control order is the same for each type.
  const int32_t id = GetControlID(state, kButtonHint, 0, rect);
  InputEvent& event = *state.event;
  const bool inside = Inside(rect, event.mousePosition);
  switch (GetEventTypeForControl(state, event, id)) {
    case InputEvent::kMouseDown:
      if (inside) {
        state.shared->hotControl = id;
        event.type = InputEvent::kUsed;
      }
      return false;
    case InputEvent::kMouseUp:
      if (state.shared->hotControl != id) return false;
      state.shared->hotControl = 0;
      event.type = InputEvent::kUsed;
      // Releasing outside the button ends the press without a click, though the event is still
      // used up.
      if (!inside) return false;
      state.changed = true;
      return true;
    case InputEvent::kMouseDrag:
      if (state.shared->hotControl == id) event.type = InputEvent::kUsed;
      return false;
    case InputEvent::kKeyDown:
      if (event.character == 32 && state.keyboardControl == id) {
        event.type = InputEvent::kUsed;
        state.changed = true;
        return true;
      }
      return false;
    case InputEvent::kRepaint: style.DrawWithControlID(state, rect, content, id, false); return false;
    default: return false;
  }
}

void DoLabel(GUIDisplayState& state, const Rectf& rect, const GUIContentRecord& content, GUIStyleRecord& style) {
  if (state.event->type != InputEvent::kRepaint) return;
  style.Draw(state, rect, content, false, false, false, false);
  if (content.tooltip.empty()) return;
  const Rectf& visible = state.clip.GetVisibleRect();
  // The visible rectangle is tested too, so a part of the label that is clipped away shows no
  // tooltip; a later label under the mouse replaces an earlier one's.
  if (Inside(rect, state.event->mousePosition) && Inside(visible, state.event->mousePosition))
    state.mouseTooltip = std::make_unique<std::u16string>(content.tooltip);
}
