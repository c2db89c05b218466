/*
 * Keeps a display's GUI windows alive between events and runs their functions at set points of
 * each event. DoWindow only records a declaration, with the colours and matrix in force at that
 * moment. HandleEvent later passes input to one window, and EndWindows and DrawModal do the
 * repaint and layout calls, all through CallWindow. The list is kept front first: the smallest
 * depth is at index 0, so hit tests walk it forwards and painting walks it backwards. Event type 8
 * is the layout pass, which drops windows that were not declared again.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

// The function pointers stay null until installed, and CallWindow checks each one before using it.
GUIWindows::WindowCallHooks s_Hooks;

// Left and top edges count as inside, right and bottom do not: with x 10 and width 20, 10 is a hit
// and 30 is not. Adjoining windows therefore never both claim a point.
bool Inside(const Rectf& r, const float* p) {
  return r.x <= p[0] && p[0] < r.x + r.width && r.y <= p[1] && p[1] < r.y + r.height;
}

// Zeroing the handle makes a second call harmless, which matters because ReleaseHandles runs after
// events, on redeclaration and in the destructor.
void Free(uint32_t& handle) {
  if (handle) FreeScriptingGCHandle(handle);
  handle = 0;
}

uint32_t Hold(ScriptingObjectPtr object) { return object ? CreateScriptingGCHandle(object) : 0; }

/// The render state a window pass puts back when it ends.
struct SavedRenderState {
  explicit SavedRenderState(const GUIDisplayState& s)
      : matrix(s.clip.GetMatrix()),
        color(s.color),
        backgroundColor(s.backgroundColor),
        contentColor(s.contentColor),
        enabled(s.enabled) {}
  void Restore(GUIDisplayState& s) const {
    s.clip.SetMatrix(*s.event, matrix);
    s.color = color;
    s.backgroundColor = backgroundColor;
    s.contentColor = contentColor;
    s.enabled = enabled;
  }
  Matrix4x4f matrix;
  ColorRGBAf color, backgroundColor, contentColor;
  bool enabled;
};

GUIWindowRecord* WindowUnderMouse(GUIDisplayState& state) {
  GUIWindowList& list = *state.windows;
  if (list.modalWindow && Inside(list.modalWindow->rect, state.event->mousePosition)) return list.modalWindow.get();
  for (const auto& window : list.windows) {
    // Each window is tested under the matrix it was declared with. SetMatrix changes the event's
    // mouse position, so a copy is used and the real event keeps its own.
    InputEvent copy = *state.event;
    state.clip.SetMatrix(copy, window->savedMatrix);
    if (Inside(window->rect, copy.mousePosition)) return window.get();
  }
  return nullptr;
}

void CallWindow(GUIDisplayState& state, GUIWindowRecord& window) {
  GUIWindowList& list = *state.windows;
  state.color = window.savedColor;
  state.backgroundColor = window.savedBackgroundColor;
  state.contentColor = window.savedContentColor;
  state.enabled = window.savedEnabled;
  state.clip.SetMatrix(*state.event, window.savedMatrix);
  // While this is set, DoWindow refuses declarations, so a window function cannot alter the list
  // being walked.
  list.currentWindow = &window;
  InputEvent& event = *state.event;
  const bool mouseInWindow = Inside(window.rect, event.mousePosition);
  if (event.type == InputEvent::kRepaint && mouseInWindow) state.mouseUsed = 1;
  const int32_t focusShown = state.focusShown;
  const bool focused = list.focusedWindow == window.id;
  // The background looks focused only if focus was already being shown; the window's contents
  // below get the plain focus state instead.
  state.focusShown = focusShown && focused ? 1 : 0;
  // A handle of 0 means no managed style was given and the record is drawn; a nonzero handle whose
  // target is gone skips the drawing.
  if (window.styleRecord && event.type == InputEvent::kRepaint &&
      (!window.style || GetScriptingGCHandleTarget(window.style)))
    window.styleRecord->Draw(state, window.rect, window.title, mouseInWindow, false, focused, false);
  Vector2f scroll(0, 0);
  // Pushed after the background, because window.rect is in the outer coordinates while the
  // function draws relative to the window.
  state.clip.Push(event, window.rect, scroll, Vector2f(0, 0));
  GUIOwnerState* savedOwner = state.owner;
  BeginOnGUI(state, &window.owner);
  state.focusShown = focused ? 1 : 0;
  if (s_Hooks.callWindowDelegate && (!window.windowFunction || GetScriptingGCHandleTarget(window.windowFunction))) {
    ScriptingExceptionPtr exception = nullptr;
    s_Hooks.callWindowDelegate(window, &exception);
    if (exception && s_Hooks.handleException) s_Hooks.handleException(exception);
  }
  // Exceptions come back through the pointer rather than unwinding, so the owner, the clip and the
  // focus flag are put back after a failed call too.
  EndOnGUI(state);
  state.owner = savedOwner;
  state.clip.Pop(event);
  list.currentWindow = nullptr;
  state.focusShown = focusShown;
}

void ReleaseAll(GUIWindowList& list) {
  for (auto& window : list.windows) window->ReleaseHandles();
  if (list.modalWindow) list.modalWindow->ReleaseHandles();
}

}  // namespace

void GUIWindowRecord::ReleaseHandles() {
  Free(windowFunction);
  Free(skin);
  Free(style);
}

GUIWindowRecord* GUIWindowList::Find(int32_t id) const {
  for (const auto& window : windows)
    if (window->id == id) return window.get();
  return modalWindow && modalWindow->id == id ? modalWindow.get() : nullptr;
}

void GUIWindowList::SortIfChanged() {
  if (!changed) return;
  changed = false;
  // New and clicked windows have depth -1 and so sort to the front. Renumbering frees -1 for the
  // next one: clicking the last of three gives 0, 1, -1, which is reordered and becomes 1, 2 and
  // 0.
  std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a->depth < b->depth; });
  for (size_t i = 0; i < windows.size(); ++i) windows[i]->depth = int32_t(i);
}

namespace GUIWindows {

WindowCallHooks& GetWindowCallHooks() { return s_Hooks; }

Rectf DoWindow(GUIDisplayState& state, int32_t id, const Rectf& clientRect, const GUIWindowDeclaration& declaration) {
  if (!state.windows) state.windows = new GUIWindowList();
  GUIWindowList& list = *state.windows;
  if (list.currentWindow) {
    ErrorString(
        "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code "
        "path.");
    return Rectf(0, 0, 0, 0);
  }
  GUIWindowRecord* window = list.Find(id);
  if (!window) {
    if (declaration.modal && list.modalWindow) {
      ErrorString("You cannot show two modal windows at once");
      return clientRect;
    }
    auto record = std::make_unique<GUIWindowRecord>(id);
    window = record.get();
    if (declaration.modal) {
      list.modalWindow = std::move(record);
    } else {
      list.windows.push_back(std::move(record));
      list.changed = true;
    }
  } else if (declaration.modal && window != list.modalWindow.get()) {
    if (list.modalWindow) {
      ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
    } else {
      auto it =
          std::find_if(list.windows.begin(), list.windows.end(), [&](const auto& w) { return w.get() == window; });
      // Moving the pointer leaves the record where it is, so window stays valid. The emptied slot
      // must be erased at once, since the loops over the list dereference every entry.
      list.modalWindow = std::move(*it);
      list.windows.erase(it);
      list.changed = true;
    }
  }
  // A rect set by MoveWindow wins over the declared one once. If the caller passes x 10 after a
  // move to x 50, it gets 50 back and is expected to pass that on next time.
  if (window->moved)
    window->moved = false;
  else
    window->rect = clientRect;
  if (declaration.title) window->title = *declaration.title;
  // The old handles must go before new ones overwrite them, or they would leak.
  window->ReleaseHandles();
  window->style = Hold(declaration.style);
  window->windowFunction = Hold(declaration.windowFunction);
  window->skin = Hold(declaration.skin);
  window->styleRecord = declaration.styleRecord;
  window->used = true;
  // The function runs later, when the caller's colours and matrix may have changed, so CallWindow
  // reapplies these.
  window->savedEnabled = state.enabled;
  window->savedColor = state.color;
  window->savedBackgroundColor = state.backgroundColor;
  window->savedContentColor = state.contentColor;
  window->savedMatrix = state.clip.GetMatrix();
  window->forceRect = declaration.forceRect;
  return window->rect;
}

void HandleEvent(GUIDisplayState& state) {
  if (!state.windows) {
    if (state.event->type == InputEvent::kRepaint) state.shared->hoverAllowed = true;
    return;
  }
  GUIWindowList& list = *state.windows;
  InputEvent& event = *state.event;
  const SavedRenderState saved(state);
  state.clip.Begin(event);
  list.SortIfChanged();
  GUIWindowRecord* modal = list.modalWindow.get();
  GUIWindowRecord* target = nullptr;
  switch (event.type) {
    case InputEvent::kMouseDown:
      // Cleared first, so that a click outside all windows takes the focus away.
      list.focusedWindow = -1;
      target = modal ? modal : WindowUnderMouse(state);
      if (target) {
        target->depth = -1;
        list.focusedWindow = target->id;
        list.changed = true;
        list.SortIfChanged();
      }
      break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
      // While a control is hot, the focused window keeps receiving the mouse even when the pointer
      // has left its rect.
      target = modal ? modal : state.shared->hotControl ? FindFocusedWindow(state) : WindowUnderMouse(state);
      break;
    case 6:
    case 9:
    case 10:
    case 15: target = modal ? modal : WindowUnderMouse(state); break;
    case InputEvent::kRepaint: state.shared->hoverAllowed = modal ? false : WindowUnderMouse(state) == nullptr; return;
    case 8:
      for (auto& window : list.windows) window->used = false;
      if (modal) modal->used = false;
      break;
    default: target = modal ? modal : FindFocusedWindow(state); break;
  }
  if (target && target->windowFunction) CallWindow(state, *target);
  // Input the modal window did not use is hidden from whatever handles the event next; types 1 to
  // 3 still pass while a control is hot.
  if (modal && event.type != InputEvent::kUsed) {
    if (event.type == InputEvent::kMouseDown || event.type == 6) event.type = InputEvent::kIgnore;
    if (event.type >= 1 && event.type <= 3 && state.shared->hotControl == 0) event.type = InputEvent::kIgnore;
  }
  saved.Restore(state);
  state.clip.End(event);
}

void EndWindows(GUIDisplayState& state) {
  if (!state.windows) return;
  GUIWindowList& list = *state.windows;
  InputEvent& event = *state.event;
  const SavedRenderState saved(state);
  GUIWindowRecord* modal = list.modalWindow.get();
  if (event.type == InputEvent::kRepaint) {
    GUIWindowRecord* target = modal ? modal : WindowUnderMouse(state);
    // Runs from the back to the front, so index 0 is painted last and ends on top. Testing before
    // the decrement keeps the unsigned index from wrapping.
    for (size_t i = list.windows.size(); i-- > 0;) {
      GUIWindowRecord& window = *list.windows[i];
      state.shared->hoverAllowed = &window == target && !modal;
      CallWindow(state, window);
    }
    state.shared->hoverAllowed = !modal;
  } else if (event.type == 8) {
    const size_t before = list.windows.size();
    list.windows.erase(std::remove_if(list.windows.begin(), list.windows.end(), [](const auto& w) { return !w->used; }),
                       list.windows.end());
    // Forces a renumbering that closes the gaps: depths 0 and 2 become 0 and 1.
    if (list.windows.size() != before) list.changed = true;
    if (modal && !modal->used) list.modalWindow.reset();
    bool focusedRemains = false;
    for (const auto& window : list.windows) focusedRemains |= window->id == list.focusedWindow;
    if (!focusedRemains) list.focusedWindow = -1;
    list.SortIfChanged();
    // Reads the list again because modal dangles once the record has been reset.
    if (list.modalWindow) CallWindow(state, *list.modalWindow);
    for (size_t i = 0; i < list.windows.size(); ++i) CallWindow(state, *list.windows[i]);
  }
  saved.Restore(state);
  // Layout keeps the handles, since HandleEvent calls windows on the next event before they are
  // declared again. With a modal window the release is left to DrawModal, which still needs its
  // handles.
  if (event.type != 8 && !list.modalWindow) ReleaseAll(list);
}

void DrawModal(GUIDisplayState& state) {
  if (!state.windows || !state.windows->modalWindow) return;
  GUIWindowList& list = *state.windows;
  if (state.event->type == InputEvent::kRepaint) {
    state.shared->hoverAllowed = true;
    CallWindow(state, *list.modalWindow);
  }
  if (state.event->type != 8) ReleaseAll(list);
}

void MoveWindow(GUIDisplayState& state, int32_t id, const Rectf& rect) {
  if (!state.windows) return;
  GUIWindowRecord* window = state.windows->Find(id);
  // An unchanged rect is not marked as moved, so the next declaration's rect still applies.
  if (!window || window->rect == rect) return;
  window->rect = rect;
  window->moved = true;
}

Rectf GetWindowRect(const GUIDisplayState& state, int32_t id) {
  const GUIWindowRecord* window = state.windows ? state.windows->Find(id) : nullptr;
  return window ? window->rect : Rectf(0, 0, 0, 0);
}

void BringToFront(GUIDisplayState& state, int32_t id) {
  if (!state.windows) return;
  GUIWindowList& list = *state.windows;
  if (list.modalWindow && list.modalWindow->id == id) return;
  GUIWindowRecord* window = nullptr;
  // Starting from 0 makes the new depth at most -1, ahead of all sorted windows. A second window
  // raised before the next sort gets -2. The order itself changes only in SortIfChanged.
  int32_t smallest = 0;
  for (const auto& w : list.windows) {
    smallest = std::min(smallest, w->depth);
    if (w->id == id) window = w.get();
  }
  if (!window) return;
  window->depth = smallest - 1;
  list.changed = true;
}

void ReleaseHandles(GUIDisplayState& state) {
  if (state.windows) ReleaseAll(*state.windows);
}

GUIWindowRecord* FindFocusedWindow(const GUIDisplayState& state) {
  // -1 stands for no focus, so it is never looked up as an id.
  if (!state.windows || state.windows->focusedWindow == -1) return nullptr;
  return state.windows->Find(state.windows->focusedWindow);
}

}  // namespace GUIWindows
