#pragma once
// The touch showcase's scene ("Showcase/touch"): one camera whose script adds the gesture
// manager and logs every gesture the scripted touches of an input file make.
#include <string>

#include "tools/PlayerData/IMGUIShowcase.h"

bool WriteTouchShowcaseLevel(const std::string& folder, ScriptedCameraLevelWriter write);
