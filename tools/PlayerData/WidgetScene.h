#pragma once
// The widget showcase's scene ("Showcase/widgets"): a camera whose WidgetScreens script builds
// the texture-widget screen and which carries the event camera, and, as stored data, a menu
// button whose play triggers click the sound packed beside the scene and open and close a menu
// with its legacy clip.
#include <string>

/// Writes "level0" and "sharedassets0.assets" into the folder; the click clip is stored when the
/// folder holds the packed sound container ("sharedassets0.resource").
bool WriteWidgetLevel(const std::string& folder);
