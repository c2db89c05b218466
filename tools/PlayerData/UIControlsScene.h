#pragma once
// The managed UI's control scene ("Showcase/ui-controls"): an overlay canvas over the 320 x 240
// view, one canvas unit a pixel from the bottom-left corner, whose objects the scene's script
// (Battle.UIControls) turns into buttons in each state, a toggle group, sliced, tiled and filled
// images, a raw image and images with a shadow and an outline. The layout's numbers are here.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;

/// Writes "level0" as a camera carrying the script, the assets stored before it and the
/// further objects, and destroys them all.
using UIControlsLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass, const ColorRGBAf& background,
                                       const std::vector<Object*>& assets, const std::vector<GameObject*>& others);

bool WriteUIControlsLevel(const std::string& folder, UIControlsLevelWriter write);
