#pragma once
// The windows of one display's GUI: declared by behaviours every frame, remembered between
// events, ordered by depth with the focused one in front, and called at their moments of each
// event (after the behaviours' layout, between the behaviours in input and repaint, the modal
// window above everything). A window not declared in a layout pass is dropped.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GUIStyleRecord;

struct GUIWindowRecord {
  explicit GUIWindowRecord(int32_t windowID) : id(windowID) {}
  ~GUIWindowRecord() { ReleaseHandles(); }
  GUIWindowRecord(const GUIWindowRecord&) = delete;
  GUIWindowRecord& operator=(const GUIWindowRecord&) = delete;
  void ReleaseHandles();

  int32_t id;
  GUIOwnerState owner;
  Rectf rect;
  int32_t depth = -1;
  GUIContentRecord title;
  bool used = false;
  bool moved = false;
  uint8_t forceRect = 0;
  uint32_t windowFunction = 0;
  uint32_t skin = 0;
  uint32_t style = 0;
  /// The native side of the background style (null: no background).
  GUIStyleRecord* styleRecord = nullptr;
  ColorRGBAf savedColor{1, 1, 1, 1};
  ColorRGBAf savedBackgroundColor{1, 1, 1, 1};
  ColorRGBAf savedContentColor{1, 1, 1, 1};
  Matrix4x4f savedMatrix{Matrix4x4f::kInitIdentity};
  bool savedEnabled = true;
};

class GUIWindowList {
 public:
  std::vector<std::unique_ptr<GUIWindowRecord>> windows;
  int32_t focusedWindow = -1;
  bool changed = false;
  GUIWindowRecord* currentWindow = nullptr;
  std::unique_ptr<GUIWindowRecord> modalWindow;

  bool HasModalWindow() const { return modalWindow != nullptr; }
  GUIWindowRecord* Find(int32_t id) const;
  void SortIfChanged();
};

/// What a window declaration passes besides its id and rect.
struct GUIWindowDeclaration {
  ScriptingObjectPtr windowFunction = nullptr;
  const GUIContentRecord* title = nullptr;
  ScriptingObjectPtr style = nullptr;
  GUIStyleRecord* styleRecord = nullptr;
  ScriptingObjectPtr skin = nullptr;
  uint8_t forceRect = 0;
  bool modal = false;
};

namespace GUIWindows {
Rectf DoWindow(GUIDisplayState& state, int32_t id, const Rectf& clientRect, const GUIWindowDeclaration& declaration);
/// Before the behaviours: routing, focus, hover permission and layout marks.
void HandleEvent(GUIDisplayState& state);
/// After the behaviours: the windows' repaint, or culling and their layout calls.
void EndWindows(GUIDisplayState& state);
void DrawModal(GUIDisplayState& state);
void MoveWindow(GUIDisplayState& state, int32_t id, const Rectf& rect);
Rectf GetWindowRect(const GUIDisplayState& state, int32_t id);
void BringToFront(GUIDisplayState& state, int32_t id);
/// Releases the managed handles held for the windows after an event.
void ReleaseHandles(GUIDisplayState& state);
/// The focused window of the state's list (list or modal), or null.
GUIWindowRecord* FindFocusedWindow(const GUIDisplayState& state);

/// The managed window call (function, id, skin, force rect, width, height, style) and the
/// managed end after an exception; installed by the module.
struct WindowCallHooks {
  bool (*callWindowDelegate)(GUIWindowRecord& window, ScriptingExceptionPtr* exception) = nullptr;
  void (*handleException)(ScriptingExceptionPtr exception) = nullptr;
};
WindowCallHooks& GetWindowCallHooks();
}  // namespace GUIWindows
