/*
 * Rasterizes characters through FreeType into one square RGBA atlas and builds a text table of
 * their places and metrics alongside it. The two shorter overloads only prepare arguments: one
 * lists the printable ASCII codes, the other wraps a file and face index into a one-entry face
 * list, and the work happens in the last one. That one opens all faces first, then places glyphs
 * row by row in the order of the codes, and adds kerning at the end, once it knows which
 * characters came from the first face. A failure returns false with `error` set, and `out` may
 * then be partly filled.
 */
#include "tools/PlayerData/BitmapFontBaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace {
// Both ends are included, which makes 95 characters. The padding leaves an empty texel between
// neighbouring glyphs and along the atlas edges.
constexpr int32_t kFirst = 32, kLast = 126, kPadding = 1;
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
}  // namespace

bool BakeBitmapFont(const std::string& fontFile, int32_t pixelSize, int32_t atlasSize, BakedBitmapFont& out,
                    std::string& error) {
  std::vector<uint32_t> ascii;
  for (int32_t code = kFirst; code <= kLast; ++code) ascii.push_back(uint32_t(code));
  return BakeBitmapFont(fontFile, 0, pixelSize, atlasSize, ascii, out, error);
}

bool BakeBitmapFont(const std::string& fontFile, int32_t faceIndex, int32_t pixelSize, int32_t atlasSize,
                    const std::vector<uint32_t>& codes, BakedBitmapFont& out, std::string& error) {
  return BakeBitmapFont(std::vector<BakedFace>{{fontFile, faceIndex}}, pixelSize, atlasSize, codes, out, error);
}

bool BakeBitmapFont(const std::vector<BakedFace>& faces, int32_t pixelSize, int32_t atlasSize,
                    const std::vector<uint32_t>& codes, BakedBitmapFont& out, std::string& error,
                    const std::vector<uint32_t>& lineTopCodes) {
  if (faces.empty()) {
    error = "no font to bake";
    return false;
  }
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) {
    error = "FreeType did not start";
    return false;
  }
  // Declared before the faces so that it is destroyed after them: closing the library first would
  // free the faces it still holds, and their own closers would then free them again.
  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
  std::vector<std::unique_ptr<FT_FaceRec_, FaceCloser>> opened;
  for (const BakedFace& each : faces) {
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, each.file.c_str(), FT_Long(each.face), &rawFace) != 0) {
      error = "cannot read the font " + each.file;
      return false;
    }
    // The vector owns the face before its size is set, so a failure there still closes it.
    opened.emplace_back(rawFace);
    if (FT_Set_Pixel_Sizes(rawFace, 0, FT_UInt(pixelSize)) != 0) {
      error = "the font " + each.file + " has no size " + std::to_string(pixelSize);
      return false;
    }
  }
  const FT_Face first = opened.front().get();
  out.width = out.height = atlasSize;
  out.rgba.assign(size_t(atlasSize) * size_t(atlasSize) * 4, 0);
  // Texels start white with zero alpha, so blending at a glyph's edge changes only the coverage
  // and brings in no dark colour.
  for (size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;
  // FreeType gives these metrics in 1/64 pixel, and the shift by 6 drops the fraction: a height of
  // 1216 becomes a line of 19.
  out.table = "size " + std::to_string(pixelSize) + "\nline " + std::to_string(first->size->metrics.height >> 6) +
              "\ntexture " + std::to_string(atlasSize) + " " + std::to_string(atlasSize) + "\n";
  int32_t penX = kPadding, penY = kPadding, rowHeight = 0;
  std::vector<uint32_t> baked;  // the first face's, for its kerning
  int32_t lineTop = 0;
  for (const uint32_t code : codes) {
    FT_Face rawFace = nullptr;
    // Glyph index 0 means that the face lacks the character, so the order of the faces is their
    // priority.
    for (const auto& face : opened)
      if (FT_Get_Char_Index(face.get(), FT_ULong(code)) != 0) {
        rawFace = face.get();
        break;
      }
    if (!rawFace) continue;
    if (rawFace == first) baked.push_back(code);
    if (FT_Load_Char(rawFace, FT_ULong(code), FT_LOAD_RENDER) != 0) {
      error = "cannot render character " + std::to_string(code);
      return false;
    }
    const FT_GlyphSlot slot = rawFace->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t w = int32_t(bitmap.width), h = int32_t(bitmap.rows);
    // Starts a new row when the glyph and its right padding would pass the edge. In a 256 atlas, a
    // 6 wide glyph at penX 250 needs 257, so it moves to x = 1, below the tallest glyph of the
    // finished row.
    if (penX + w + kPadding > atlasSize) {
      penX = kPadding;
      penY += rowHeight + kPadding;
      rowHeight = 0;
    }
    if (penY + h + kPadding > atlasSize) {
      error = "the glyphs do not fit a " + std::to_string(atlasSize) + " pixel atlas";
      return false;
    }
    // Source rows are stepped by `pitch`, which can differ from the width, and only the alpha byte
    // is written.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        out.rgba[(size_t(penY + y) * size_t(atlasSize) + size_t(penX + x)) * 4 + 3] =
            bitmap.buffer[y * bitmap.pitch + x];
    // A character without pixels, such as the space, still gets a record with size 0 by 0, because
    // its advance moves the pen.
    out.table += "g " + std::to_string(code) + " " + std::to_string(penX) + " " + std::to_string(penY) + " " +
                 std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(slot->bitmap_left) + " " +
                 std::to_string(slot->bitmap_top) + " " + std::to_string(slot->advance.x >> 6) + "\n";
    penX += w + kPadding;
    rowHeight = std::max(rowHeight, h);
    // Only characters that were baked count here; a line-top code absent from `codes` or from
    // every face has no effect.
    if (std::find(lineTopCodes.begin(), lineTopCodes.end(), code) != lineTopCodes.end())
      lineTop = std::max(lineTop, int32_t(slot->bitmap_top));
  }
  if (!lineTopCodes.empty()) out.table += "top " + std::to_string(lineTop) + "\n";
  if (FT_HAS_KERNING(first))
    for (const uint32_t a : baked)
      for (const uint32_t b : baked) {
        FT_Vector kerning{};
        if (FT_Get_Kerning(first, FT_Get_Char_Index(first, FT_ULong(a)), FT_Get_Char_Index(first, FT_ULong(b)),
                           FT_KERNING_DEFAULT, &kerning) == 0 &&
            (kerning.x >> 6) != 0)
          out.table += "k " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(kerning.x >> 6) + "\n";
      }
  return true;
}
