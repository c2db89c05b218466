#pragma once
// The managed UI's widget scene ("Showcase/ui-widgets"): an overlay canvas over the 320 x 240
// view, one canvas unit a pixel from the bottom-left corner, whose objects the scene's script
// (Battle.UIWidgets) turns into a text in English and one in Chinese over dynamic fonts, a scroll
// view with two scrollbars over a larger picture, a slider and a drop-down. The layout's numbers
// are here.
#include <string>

/// Writes the scene's "level0": the camera carrying the script, the assets and the canvas's
/// objects.
bool WriteUIWidgetsLevel(const std::string& folder);
