#pragma once
// The immediate-mode GUI showcase's scene ("Showcase/imgui"): one camera whose script draws
// the default skin's box, button, label, text field and window.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

/// Writes "level0" as a camera carrying the script, with the assets stored before it.
using ScriptedCameraLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass,
                                           const ColorRGBAf& background, const std::vector<Object*>& assets);

bool WriteIMGUIShowcaseLevel(const std::string& folder, ScriptedCameraLevelWriter write);
