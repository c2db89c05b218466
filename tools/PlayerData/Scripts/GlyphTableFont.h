#pragma once
// A sprite-toolkit font filled from a scene's glyph table (pixels, one record a line: "line" with
// the line advance, "texture" with the atlas size, "g" a glyph, "k" a kerning pair) over its atlas.

namespace Pliv {
class PlivFontData;
}
namespace VeltoEngine {
class TextAsset;
class Texture2D;
}  // namespace VeltoEngine

namespace Battle {
/// The font in world units of `unit` a pixel, drawn with "Sprites/Default" over the atlas;
/// characters without a record draw as the space. `kerning` keeps the table's pairs, else the
/// font has none.
Pliv::PlivFontData* MakeGlyphTableFont(VeltoEngine::Texture2D* atlas, VeltoEngine::TextAsset* table, float unit,
                                       bool kerning);
}  // namespace Battle
