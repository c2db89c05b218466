#pragma once
// The GUI probes' world, shared by the dispatch tests and the dispatcher's fuzz entry: what
// each probe behaviour does in its OnGUI (configured by game object name), the events the
// probes and the stand-ins of the managed GUI methods record, and whether an exception in
// OnGUI is swallowed.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rectf.h"

namespace gui_probe {

/// What one probe does in its OnGUI, by game object name.
struct ProbeConfig {
  int32_t depth = 1;
  int32_t usesType = -1;
  int32_t focusableControls = 0;
  bool throws = false;
  /// Windows declared in every OnGUI: id and rect; the modal flag of each.
  std::vector<std::pair<int32_t, Rectf>> windows;
  bool modal = false;
  /// Window ids whose function uses a mouse down.
  std::vector<int32_t> windowsUsingMouseDown;
  bool nestedWindow = false;
  /// Records what the GUI's internal calls answer inside OnGUI.
  bool readsState = false;
  /// The game object this probe destroys in its first OnGUI.
  std::string destroys;
};

extern std::map<std::string, ProbeConfig> g_Config;
extern std::vector<std::string> g_Events;
extern bool g_SwallowExceptions;

}  // namespace gui_probe
