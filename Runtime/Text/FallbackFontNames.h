#pragma once
// The last list of family names a dynamic font tries for a character: eight well-known names,
// the platform's fallback names, then "LastResort". Created empty by the font class
// initialiser, filled on first use, freed by the class clean-up. Main thread.

#include "Runtime/Text/Font.h"

namespace TextRenderingPrivate {
/// The list, filled on the first call.
const FontNameList& GetFallbackFontNameList();
void CreateFallbackFontNameList();
void DestroyFallbackFontNameList();
}  // namespace TextRenderingPrivate
