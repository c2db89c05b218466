#pragma once
// The managed UI's widget scene ("Showcase/ui-widgets"): an overlay canvas over the 320 x 240
// view, one canvas unit a pixel from the bottom-left corner, whose objects the scene's script
// (Battle.UIWidgets) turns into a text in English and one in Chinese over dynamic fonts, a scroll
// view with two scrollbars over a larger picture, a slider and a drop-down. The layout's numbers
// are here.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;

/// Writes "level0" as a camera carrying the script, the assets stored before it and the
/// further objects, and destroys them all.
using UIWidgetsLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass, const ColorRGBAf& background,
                                      const std::vector<Object*>& assets, const std::vector<GameObject*>& others);

bool WriteUIWidgetsLevel(const std::string& folder, UIWidgetsLevelWriter write);
