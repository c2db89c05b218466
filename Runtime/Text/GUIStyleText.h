#pragma once
// The immediate-mode GUI styles' text side: the text module fills the styles' text hooks
// (measuring, line height, drawing, cursors) with the text cache's entries when it is created and
// empties them when it goes, so the GUI library never depends on text (this library links
// velto_imgui, never the other way). The style's font is the style's own, else the GUI default,
// else the built-in "Arial.ttf"; the cached mesh is drawn at its anchor point with the text colour
// and the font texture.

#include <cstdint>

namespace TextRenderingPrivate {
class Font;
}

/// Fills and empties the styles' text hooks (from the module's creation and destruction).
void InstallGUIStyleTextHooks();
void RemoveGUIStyleTextHooks();

/// The font a style's text uses: the style's font when its id resolves, else the GUI default
/// font when it resolves, else the built-in "Arial.ttf" (null, logged, when that is missing).
TextRenderingPrivate::Font* GetStyleFont(int32_t styleFont);
