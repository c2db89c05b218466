#pragma once
// The immediate-mode GUI module: calls the OnGUI method of every GUI behaviour once for each
// queued input event of a frame and once per display for its repaint, ordered by the depth each
// behaviour sets, and moves keyboard focus on an unused tab. Main thread only.
//
// Created and destroyed with the engine's modules, it publishes IIMGUI, fills the loop's
// guiInputEvents and guiRepaint hooks and installs the device side of the clip stack and the
// engine style renderer. Used events leave the queue; mouse moves are never dispatched. Per event:
// behaviours without layout first, layout calls in registration order, then by the depth each set
// (repaint largest first, input smallest first, windows between depth 1 and 0), then the tab step;
// the internal calls read the 128-entry display stack. The managed methods it calls by name
// (BeginGUI, EndGUI, EndGUIFromException, Internal_MakeMasterEventCurrent, SetMouseMoved,
// GetGUITargetAttrValue, CallWindowDelegate) are looked up in "VeltoEngine.dll" and skipped while
// absent; Internal_MakeMasterEventCurrent is the managed event's, the others are Managed/Engine's
// GUI, GUIUtility, GUITargetAttribute (the displays an OnGUI draws on, read when a GUI behaviour
// is added) and SendMouseEvents. The module also fills the loop's sendMouseEvents slot with
// SendMouseEvents.DoSendMouseEvents(1), by name, which the loop runs only while the build
// settings' "usesOnMouseEvents" is set.

#include <cstdint>

struct GUIDisplayState;
struct InputEvent;

/// Adds the module's create and destroy callbacks to the engine's module lists. Call before the
/// engine initialises.
void RegisterIMGUIModule();
/// The module's creation and destruction (what the callbacks run): the published interface,
/// the player loop's two GUI hooks, the dispatcher and the eight display states.
void CreateIMGUIModule();
void DestroyIMGUIModule();
bool IsIMGUIModuleCreated();

constexpr int32_t kGUIDisplayCount = 8;
/// The state of a display (0..7), or null without the module.
GUIDisplayState* GetGUIDisplayState(int32_t display);
/// The state of the display whose event is being dispatched, display 0 between events.
GUIDisplayState* GetCurrentGUIDisplayState();

/// The real time of the last input event of the display on top of the display stack (0
/// without the module): where a text cursor's flashing restarts.
float GetGUILastInputTime();

/// The queued events of the frame (the queue keeps only the unused ones), and one display's
/// repaint.
void DispatchQueuedGUIEvents();
void DoGUIForDisplay(int32_t display);
/// The single entry of one event; true for queued input events, false for repaints.
void DispatchGUIEvent(InputEvent& event, bool fromQueue);

/// The display stack the internal calls read: at most 128 entries; a push beyond is refused.
bool PushGUIDisplay(int32_t display);
void PopGUIDisplay();
