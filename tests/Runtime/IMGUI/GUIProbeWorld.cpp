// The bodies of the GUI probes: each records what it sees and does what its probe's
// configuration says.
#include "tests/Runtime/IMGUI/GUIProbeWorld.h"

#include <algorithm>
#include <cmath>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "tests/Runtime/IMGUI/GUIProbes.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"

namespace gui_probe {

// Looked up with operator[], so a probe without an entry gets one with the defaults and simply
// records its events.
std::map<std::string, ProbeConfig> g_Config;
// One trace for all probes and their windows, appended in call order, so it also shows the order
// in which owners and windows were reached.
std::vector<std::string> g_Events;
bool g_SwallowExceptions = false;

namespace {

// A script object whose native side is gone is called "?", so that it can still be traced and
// looked up.
std::string NameOf(ManagedObject* self) {
  Object* native = static_cast<Object*>(ScriptingObject::GetCachedNativePtr(self));
  return native ? native->GetName() : "?";
}

// A coordinate as the whole number the trace shows; the fuzz entries hand in NaN and huge values too.
std::string Whole(float value) {
  // Must come first: a NaN fails both comparisons on the next line and would be shown as "-far".
  if (std::isnan(value)) return "nan";
  // The bound lies below the int32 maximum of 2147483647, since converting a float that does not
  // fit into an int is undefined. Fractions are cut toward zero, so 2.9 gives "2".
  return std::fabs(value) < 2e9f ? std::to_string(int(value)) : std::string(value > 0 ? "far" : "-far");
}

}  // namespace
}  // namespace gui_probe

using namespace gui_probe;

namespace TestScripts {
void GUIProbe::OnGUI() {
  GUIDisplayState& state = *GetCurrentGUIDisplayState();
  // A copy, so it stays usable for the later steps even when the probe destroys its own game
  // object.
  const std::string name = NameOf(this);
  // The reference stays valid while other lookups add entries, because inserting into a std::map
  // does not move existing ones.
  const ProbeConfig& config = g_Config[name];
  // Recorded before anything else, so the trace shows the type the event arrived with, even if
  // this probe then raises or uses it.
  g_Events.push_back(name + " " + std::to_string(state.event->type));
  VeltoEngine::GUI::set_depth(config.depth);
  // Hints run from 100 upwards, one per control, so each control is matched by its own hint from
  // event to event.
  for (int32_t i = 0; i < config.focusableControls; ++i) VeltoEngine::GUIUtility::GetControlID(100 + i, 1);
  if (config.readsState && state.event->type == InputEvent::kRepaint) {
    VeltoEngine::Color color{0.5f, 0.25f, 1.0f, 1.0f};
    // Set and read back through the internal calls; the trace then shows the green part, 0.25, as
    // "0.250000". Enabled and changed are instead read straight from the native state, which shows
    // that the managed setters reach it.
    VeltoEngine::GUI::INTERNAL_set_color(color);
    VeltoEngine::Color read{};
    VeltoEngine::GUI::INTERNAL_get_color(read);
    VeltoEngine::GUI::set_enabled(false);
    VeltoEngine::GUI::set_changed(true);
    VeltoEngine::Rect moved{5, 6, 70, 80};
    VeltoEngine::GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(1, moved);
    VeltoEngine::Rect rect{};
    VeltoEngine::GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(1, rect);
    VeltoEngine::GUIUtility::Internal_ExitGUI();
    g_Events.push_back("color " + std::to_string(read.g) + " enabled " + std::to_string(state.enabled) + " changed " +
                       std::to_string(state.changed) + " ppp " +
                       std::to_string(VeltoEngine::GUIUtility::Internal_GetPixelsPerPoint()) + " nesting " +
                       std::to_string(VeltoEngine::GUIUtility::Internal_GetGUIDepth()) + " flash " +
                       std::to_string(VeltoEngine::GUISettings::Internal_GetCursorFlashSpeed()) + " hot " +
                       std::to_string(VeltoEngine::GUIUtility::Internal_GetHotControl()) + " keyboard " +
                       std::to_string(VeltoEngine::GUIUtility::get_keyboardControl()) + " window " + Whole(rect.x) +
                       "," + Whole(rect.width));
  }
  // Declared again in every event, since a window lives only as long as its owner keeps declaring
  // it.
  for (const auto& [id, rect] : config.windows) {
    GUIWindowDeclaration declaration;
    declaration.windowFunction = MakeDelegate<VeltoEngine::GUI::WindowFunction, &GUIProbe::DoWindow>(this);
    declaration.modal = config.modal;
    GUIWindows::DoWindow(state, id, rect, declaration);
  }
  // Gathers the objects first and destroys from that list, not while searching. The name is
  // cleared afterwards so that it happens once, and through the map because config is const.
  if (!config.destroys.empty()) {
    dynamic_array<::Object*> objects(kMemTempAlloc);
    FindObjectsOfClass(kGameObjectClassID, objects, false);
    for (::Object* object : objects)
      if (object->GetName() == config.destroys) DestroyObjectChecked(static_cast<GameObject*>(object), 0);
    g_Config[name].destroys.clear();
  }
  // Placed after the windows and the destruction, so those still take effect, and before the event
  // is used, so a raising probe leaves its event unused.
  if (config.throws) {
    // A swallowed exception is the GUI's own exit.
    if (g_SwallowExceptions) VeltoEngine::GUIUtility::ExitGUI();
    // Reached only when exceptions are not swallowed, because ExitGUI raises and does not return.
    RaiseArgumentException("thrown by %s", name.c_str());
  }
  // The default of -1 matches no event type, so a probe uses nothing unless it is configured to.
  if (state.event->type == config.usesType) state.event->type = InputEvent::kUsed;
}
// The window function bound in OnGUI. It finds its configuration by the probe's name again, so all
// windows of one probe share it and are told apart by id.
void GUIProbe::DoWindow(int32_t id) {
  GUIDisplayState& state = *GetCurrentGUIDisplayState();
  InputEvent& event = *state.event;
  g_Events.push_back("window " + std::to_string(id) + " " + std::to_string(event.type) + " at " +
                     Whole(event.mousePosition[0]) + "," + Whole(event.mousePosition[1]));
  const ProbeConfig& config = g_Config[NameOf(this)];
  if (config.nestedWindow) {
    GUIWindowDeclaration declaration;
    // Declares a window from inside a window function, with an empty declaration, and records the
    // width of the rectangle that comes back.
    const Rectf inner = GUIWindows::DoWindow(state, 99, Rectf(1, 2, 3, 4), declaration);
    g_Events.push_back("inner " + Whole(inner.width));
  }
  // Changes the event in place, so whoever handles it after this window sees it as used.
  if (event.type == InputEvent::kMouseDown &&
      std::find(config.windowsUsingMouseDown.begin(), config.windowsUsingMouseDown.end(), id) !=
          config.windowsUsingMouseDown.end())
    event.type = InputEvent::kUsed;
}
}  // namespace TestScripts
