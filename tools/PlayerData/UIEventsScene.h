#pragma once
// The UI events scene ("Showcase/ui-events"): the managed UI's event system with the touch
// input module, a camera with the 3D and 2D physics raycasters, and colliders whose scripts say
// which pointer events reach them.
#include <string>

/// Writes "level0" and "sharedassets0.assets" into the folder.
bool WriteUIEventsLevel(const std::string& folder);
