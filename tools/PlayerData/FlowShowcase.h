#pragma once
// The game foundations' showcase ("Showcase/flow"): a camera whose script reads the game's
// tables through the text-table reader, binds a label's text and pools tokens on taps. The
// tables are the CSV files of the built game data folder, stored in the scene as text assets
// named by their resource path ("Tables/<name>").
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;

/// Writes "level0" as a camera carrying the script, the assets stored before it and the
/// further objects, and destroys them all.
using FlowShowcaseLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass,
                                         const ColorRGBAf& background, const std::vector<Object*>& assets,
                                         const std::vector<GameObject*>& others);

/// False, with a line on the error output, when the tables folder holds no table.
bool WriteFlowShowcaseLevel(const std::string& folder, const std::string& tablesFolder, FlowShowcaseLevelWriter write);
