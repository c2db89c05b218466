#pragma once
// The managed UI's control scene of the default builders ("Showcase/ui-input"): an overlay canvas
// over the 640 x 480 view, one canvas unit a pixel from the bottom-left corner, on which the
// scene's script (Battle.UIInputShowcase) builds every default control (a name field and a
// password field among them) from the seven sprites drawn here, in a dynamic font stored with
// its glyph texture. The layout's numbers and the sprites' colours are the script's.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;

/// Writes "level0" as a camera carrying the script, the assets stored before it and the
/// further objects, and destroys them all.
using UIInputLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass, const ColorRGBAf& background,
                                    const std::vector<Object*>& assets, const std::vector<GameObject*>& others);

bool WriteUIInputLevel(const std::string& folder, UIInputLevelWriter write);
