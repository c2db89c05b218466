#pragma once
// Bakes a bitmap font from a TrueType file over FreeType: the glyphs of the printable ASCII
// characters rasterized at one pixel size and packed in rows into a square atlas of white texels
// whose alpha is the coverage, and the glyph table the sprite toolkit's fonts are filled from
// (text, one record a line, in pixels):
//   "size <pixels>", "line <line advance>", "texture <width> <height>",
//   "g <code> <x> <y> <width> <height> <left> <top> <advance>" (x, y: the glyph's top-left in the
//   atlas, y from the top; left, top: its bearing from the pen on the baseline),
//   "k <first> <second> <extra advance>" for every pair the font kerns.
#include <cstdint>
#include <string>
#include <vector>

struct BakedBitmapFont {
  int32_t width = 0, height = 0;
  /// Rows from the top, RGBA.
  std::vector<uint8_t> rgba;
  std::string table;
};

/// False (with `error` set) when the font cannot be read or the glyphs do not fit the atlas.
bool BakeBitmapFont(const std::string& fontFile, int32_t pixelSize, int32_t atlasSize, BakedBitmapFont& out,
                    std::string& error);
/// The same for the given characters (Unicode code points, baked in the given order; those the
/// face has no glyph for are left out) of one face of a font collection file.
bool BakeBitmapFont(const std::string& fontFile, int32_t faceIndex, int32_t pixelSize, int32_t atlasSize,
                    const std::vector<uint32_t>& codes, BakedBitmapFont& out, std::string& error);

/// One face of a font file.
struct BakedFace {
  std::string file;
  int32_t face = 0;
};
/// The same over several faces: each character from the first face that has a glyph for it (the
/// later faces fill in the scripts the first lacks); the line height and the kerning pairs are
/// the first face's. With `lineTopCodes` the table also has "top <pixels>": the tallest of those
/// characters' glyphs, where a label puts its line top (taller glyphs of the other characters, an
/// accented capital, reach above it instead of moving every line down).
bool BakeBitmapFont(const std::vector<BakedFace>& faces, int32_t pixelSize, int32_t atlasSize,
                    const std::vector<uint32_t>& codes, BakedBitmapFont& out, std::string& error,
                    const std::vector<uint32_t>& lineTopCodes = {});
