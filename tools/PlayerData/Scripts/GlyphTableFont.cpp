/*
 * Reads a text table line by line into a new font object. The first word of a line picks the
 * record, and lines of other kinds are ignored. Order matters in one place: a glyph's texture
 * coordinates use the atlas size known at that point, so the "texture" record has to come before
 * the glyphs. Gaps and kerning pairs are settled after the last line.
 */
#include "tools/PlayerData/Scripts/GlyphTableFont.h"

#include <sstream>
#include <string>

#include "Game/Toolkits/Sprites/PlivFont.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/TextAsset.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/TracedContainers.h"

namespace Battle {
namespace VE = VeltoEngine;

Pliv::PlivFontData* MakeGlyphTableFont(VE::Texture2D* atlas, VE::TextAsset* table, float unit, bool kerning) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Font"));
  auto* font = object->AddComponentGeneric<Pliv::PlivFontData>();
  font->formatVersion = 2;
  font->texelExtent = VE::Vector2{unit, unit};
  font->glyphs = ManagedArrayOf<Pliv::PlivGlyph*>::New(128);
  // The atlas size that applies until a "texture" record gives another.
  float width = 256, height = 256;
  // Collector-visible: the pairs read so far live only here until the font takes them.
  TracedVector<Pliv::PlivKerningPair*> pairs;
  std::istringstream lines(RuntimeApi::StringToUTF8(table->get_text()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream record(line);
    std::string kind;
    record >> kind;
    if (kind == "line") {
      record >> font->lineAdvance;
      font->lineAdvance *= unit;
    } else if (kind == "texture") {
      record >> width >> height;
    } else if (kind == "g") {
      int32_t code = 0;
      float x = 0, y = 0, w = 0, h = 0, left = 0, top = 0, advance = 0;
      record >> code >> x >> y >> w >> h >> left >> top >> advance;
      // The glyph array covers codes 0 to 127; records outside it are dropped.
      if (code < 0 || code >= 128) continue;
      auto* glyph = RuntimeApi::New<Pliv::PlivGlyph>();
      // With unit 0.1, left 1, top 20, w 10 and h 12, the corners are (0.1, 2.0) and (1.1, 0.8).
      glyph->cornerA = VE::Vector3{left * unit, top * unit, 0};
      glyph->cornerB = VE::Vector3{(left + w) * unit, (top - h) * unit, 0};
      // The table measures y down from the top of the atlas, texture coordinates go up from the
      // bottom, hence the 1 minus. With height 256, y 64 and h 32 give 0.75 and 0.625.
      glyph->texCornerA = VE::Vector3{x / width, 1 - y / height, 0};
      glyph->texCornerB = VE::Vector3{(x + w) / width, 1 - (y + h) / height, 0};
      glyph->advanceWidth = advance * unit;
      (*font->glyphs)[size_t(code)] = glyph;
    } else if (kind == "k" && kerning) {
      auto* pair = RuntimeApi::New<Pliv::PlivKerningPair>();
      record >> pair->firstCode >> pair->secondCode >> pair->offset;
      pair->offset *= unit;
      pairs.push_back(pair);
    }
  }
  // Missing characters share the space's glyph object, so changing one changes them all. If the
  // table has no space record they stay null.
  for (int32_t c = 0; c < 128; ++c)
    if (!(*font->glyphs)[size_t(c)]) (*font->glyphs)[size_t(c)] = (*font->glyphs)[size_t(' ')];
  // The array is made only now that the number of pairs is known; without kerning it has length 0.
  font->kerningPairs = ManagedArrayOf<Pliv::PlivKerningPair*>::New(int32_t(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) (*font->kerningPairs)[i] = pairs[i];
  auto* material = RuntimeApi::New<VE::Material>(VE::Shader::Find(MakeManagedString("Sprites/Default")));
  material->SetMainTexture(atlas);
  font->material = material;
  return font;
}

}  // namespace Battle
