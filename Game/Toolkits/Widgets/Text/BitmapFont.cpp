/*
 * Holds bitmap font data: glyph rectangles with kerning, symbols cut from an atlas, and the font
 * that owns the glyphs. The font keeps its glyphs in a list and in a look-up table built from that
 * list when empty, so additions and clearing touch both. ReadBakedTable fills the font from text,
 * first the glyphs and then the kerning stored on them.
 */
#include "Game/Toolkits/Widgets/Text/BitmapFont.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"

namespace Tarq {
namespace VE = VeltoEngine;

int32_t BitmapGlyph::GetKerning(int32_t previousChar) {
  if (previousChar == 0 || !kerning) return 0;
  // Kerning is a flat array of pairs, previous character then amount: {65, -2, 86, 1} gives -2
  // after character 65. A previousChar of 0 means no neighbour.
  const int32_t count = int32_t(kerning->GetLength());
  for (int32_t i = 0; i + 1 < count; i += 2)
    if ((*kerning)[i] == previousChar) return (*kerning)[i + 1];
  return 0;
}

void BitmapGlyph::SetKerning(int32_t previousChar, int32_t amount) {
  const int32_t count = kerning ? int32_t(kerning->GetLength()) : 0;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    if ((*kerning)[i] == previousChar) {
      (*kerning)[i + 1] = amount;
      return;
    }
  }
  // A new pair needs two more cells, so a longer array replaces the old one.
  ManagedArrayOf<int32_t>* grown = ManagedArrayOf<int32_t>::New(count + 2);
  for (int32_t i = 0; i < count; ++i) (*grown)[i] = (*kerning)[i];
  (*grown)[count] = previousChar;
  (*grown)[count + 1] = amount;
  kerning = grown;
}

void BitmapGlyph::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  // The old rectangle is kept because x and width change on the way. With x 10, width 20 and
  // limits 15 to 25, x becomes 15, width 15 and offsetX grows by 5; then the old right edge at 30
  // cuts width to 10. Moving the offset by the pixels cut keeps the rest in place.
  const int32_t x0 = x, y0 = y, w0 = width, h0 = height;
  if (x0 < xMin) {
    x = xMin;
    width = w0 - (xMin - x0);
    offsetX += xMin - x0;
  }
  if (y0 < yMin) {
    y = yMin;
    height = h0 - (yMin - y0);
    offsetY += yMin - y0;
  }
  if (xMax < x0 + w0) width = xMax - x;
  if (yMax < y0 + h0) height = yMax - y;
}

bool BitmapSymbol::Validate(UIAtlas* atlas) {
  if (!VE::Present(atlas)) return false;
  // Only full success sets valid, so a failed look-up is tried again on the next call, while a
  // good one keeps its cached numbers.
  if (valid) return sprite != nullptr;
  if (!spriteName || spriteName->GetLength() == 0) return false;
  sprite = atlas->GetSprite(spriteName);
  if (!sprite) return false;
  // The atlas texture is its material's main texture.
  UIAtlas* end = atlas->FollowReplacement();
  VE::Material* material = end->material;
  VE::Texture* texture = VE::Present(material) ? material->GetMainTexture() : nullptr;
  if (!VE::Present(texture)) {
    sprite = nullptr;
    return false;
  }
  uvRect = TarqMath::PixelsToTexCoords(
      VE::Rect{float(sprite->x), float(sprite->y), float(sprite->width), float(sprite->height)}, texture->get_width(),
      texture->get_height());
  offsetX = sprite->marginLeft;
  offsetY = sprite->marginTop;
  width = sprite->width;
  height = sprite->height;
  // The margins count towards the advance: 2 and 3 around a width of 20 give 25.
  advance = sprite->marginLeft + sprite->width + sprite->marginRight;
  valid = true;
  return true;
}

BitmapGlyph* BitmapFontData::GetOrCreateGlyph(int32_t code, bool create) {
  if (!glyphTable) glyphTable = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, BitmapGlyph*>>();
  if (glyphTable->get_Count() == 0 && glyphs) {
    const int32_t count = glyphs->get_Count();
    // A repeated index keeps the first glyph listed.
    for (int32_t i = 0; i < count; ++i) {
      BitmapGlyph* glyph = glyphs->get_Item(i);
      if (glyph && !glyphTable->ContainsKey(glyph->index)) glyphTable->Add(glyph->index, glyph);
    }
  }
  BitmapGlyph* found = nullptr;
  // An unknown code yields null unless create is set.
  if (glyphTable->TryGetValue(code, found) || !create) return found;
  BitmapGlyph* glyph = RuntimeApi::New<BitmapGlyph>();
  glyph->index = code;
  if (!glyphs) glyphs = RuntimeApi::New<System::Collections::Generic::List<BitmapGlyph*>>();
  glyphs->Add(glyph);
  glyphTable->set_Item(code, glyph);
  return glyph;
}

void BitmapFontData::Clear() {
  // Clearing the table alone would not last, as the next look-up would refill it from the list.
  if (glyphTable) glyphTable->Clear();
  if (glyphs) glyphs->Clear();
}

void BitmapFontData::Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  if (!get_isValid()) return;
  const int32_t count = glyphs->get_Count();
  for (int32_t i = 0; i < count; ++i)
    if (BitmapGlyph* glyph = glyphs->get_Item(i)) glyph->Trim(xMin, yMin, xMax, yMax);
}

bool BitmapFontData::ReadBakedTable(ManagedString* table) {
  // The baker's table: "size", "line", "texture", "g code x y width height left top advance"
  // (left and top are the bearings from the pen on the baseline), "k first second extra" and an
  // optional "top" (the line top above the baseline; else the tallest glyph's).
  std::istringstream lines(table ? RuntimeApi::StringToUTF8(table) : std::string());
  struct Pair {
    int32_t first, second, extra;
  };
  std::string kind;
  int32_t size = 0, line = 0, maxTop = 0, width = 0, height = 0, lineTop = -1;
  std::vector<Pair> pairs;
  std::vector<std::array<int32_t, 8>> rows;
  // Lines of an unknown kind are skipped. A blank line leaves kind as it was, but its stream has
  // already failed, so nothing is read or stored.
  for (std::string text; std::getline(lines, text);) {
    std::istringstream in(text);
    in >> kind;
    if (kind == "size")
      in >> size;
    else if (kind == "line")
      in >> line;
    else if (kind == "texture")
      in >> width >> height;
    else if (kind == "top")
      in >> lineTop;
    else if (kind == "g") {
      std::array<int32_t, 8> g{};
      for (int32_t& v : g) in >> v;
      // A row with fewer than eight numbers is dropped.
      if (in) rows.push_back(g);
      if (in && g[6] > maxTop) maxTop = g[6];
    } else if (kind == "k") {
      Pair p{};
      in >> p.first >> p.second >> p.extra;
      if (in) pairs.push_back(p);
    }
  }
  // Refused before any member is written, so an unusable table leaves the font as it was.
  if (size <= 0 || rows.empty()) return false;
  // -1 means that no "top" line was read; a given 0 counts.
  if (lineTop >= 0) maxTop = lineTop;
  texWidth = width;
  texHeight = height;
  // Lines are `line` apart; the baseline sits so that the tallest glyph touches the line top.
  charSize = line > 0 ? line : size;
  baseOffset = maxTop;
  for (const auto& g : rows) {
    // A glyph the font already has is overwritten; those the table does not list are kept.
    BitmapGlyph* glyph = GetOrCreateGlyph(g[0], true);
    glyph->x = g[1];
    glyph->y = g[2];
    glyph->width = g[3];
    glyph->height = g[4];
    glyph->offsetX = g[5];
    // Turns a height above the baseline into a distance below the line top: maxTop 16 and a
    // bearing of 12 give 4.
    glyph->offsetY = maxTop - g[6];
    glyph->advance = g[7];
  }
  // Runs after the glyphs exist, because a pair is stored on the glyph of its second character;
  // without that glyph it is dropped.
  for (const Pair& p : pairs)
    if (BitmapGlyph* glyph = GetGlyph(p.second)) glyph->SetKerning(p.first, p.extra);
  return true;
}

}  // namespace Tarq
