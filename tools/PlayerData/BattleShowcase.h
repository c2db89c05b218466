#pragma once
// The battle showcase ("Showcase/battle"): a camera whose script places the four participants'
// main units as sprite characters at their spawn points with their nameplates, playing their
// idle clips. The scene holds the built game data folder's unit atlas (texture and packer text),
// the clip libraries of the main units, the unit table (named by its resource path) and a
// bitmap font for the nameplates.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class GameObject;

/// Writes "level0" as a camera carrying the script with the assets stored before it, and
/// destroys them all.
using BattleShowcaseLevelWriter = bool (*)(const std::string& folder, ScriptingClassPtr klass,
                                           const ColorRGBAf& background, const std::vector<Object*>& assets);

/// False, with a line on the error output, when a file of the game data folder is missing.
bool WriteBattleShowcaseLevel(const std::string& folder, const std::string& gameDataFolder, const std::string& fontFile,
                              BattleShowcaseLevelWriter write);
