// Text layout and the text cache. Paragraphs of 100, 1000 and 16000 UTF-16 units (plain, and
// with bold and colour markup every few words) laid out in DejaVu Sans 16 with its kerning
// pairs, wrapped at 300 pixels, against HarfBuzz shaping the same text followed by a greedy
// line break at spaces; and 200 cache lookups a frame among 500 live entries against an
// unordered_map keyed on the settings that keeps the cache's rules (the first entry made wins,
// anchor 9 matches any anchor and alignment).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/TextBenchWorld.h"

using namespace TextRenderingPrivate;

namespace {

constexpr float kWrapWidth = 300.0f;
constexpr int kSize = 16;

// Filled by RunInTextWorld before MakeFont runs. HarfBuzz reads these bytes in place, so the
// vector must not be resized or freed while g_HbFont lives.
std::vector<char> g_DejaVuBytes;
Font* g_Font = nullptr;
Texture2D* g_Texture = nullptr;
hb_font_t* g_HbFont = nullptr;

// The fixed seed gives the same word sequence on every call, so runs and libraries are timed on
// equal text. With markup, words 1, 6, 11 and so on are bold and words 3, 10, 17 are coloured;
// word 31 is the first to be both, with the colour tag outside. Tags count towards the units, so a
// marked-up paragraph holds fewer words than a plain one of the same length.
std::u16string Paragraph(size_t units, bool markup) {
  static const char* const kWords[] = {"Velto", "text",    "AVATAR", "wraps", "lines", "of",
                                       "Type",  "kerning", "WAVE",   "to",    "fit",   "the",
                                       "label", "yellow",  "Toward", "a",     "quick", "fox"};
  std::u16string out;
  std::mt19937 random(7);
  size_t word = 0;
  while (out.size() < units) {
    std::string w = kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
    if (markup && word % 5 == 1) w = "<b>" + w + "</b>";
    if (markup && word % 7 == 3) w = "<color=#ff8000>" + w + "</color>";
    for (char c : w) out.push_back(char16_t(c));
    out.push_back(u' ');
    ++word;
  }
  // The loop stops only after a whole word, so the excess is cut here; the cut may fall inside a
  // word or a tag.
  out.resize(units);
  return out;
}

// Runs as the world's `before` step, since it needs the font bytes loaded and the classes
// registered.
void MakeFont() {
  g_Texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  g_Font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  g_Font->m_ConvertCase = Font::kDynamicFont;
  g_Font->m_FontSize = kSize;
  g_Font->m_Texture = g_Texture;
  g_Font->m_FontData.assign(g_DejaVuBytes.begin(), g_DejaVuBytes.end());
  g_Font->m_FontNames.emplace_back("DejaVu Sans");
  g_Font->OnLoadComplete(1);
  // The face's kerning pairs among the printable ASCII characters, at the font's size.
  FT_Face face = nullptr;
  FT_New_Memory_Face(GetFreeTypeLibrary(), reinterpret_cast<const FT_Byte*>(g_DejaVuBytes.data()),
                     FT_Long(g_DejaVuBytes.size()), 0, &face);
  // FreeType takes sizes in 1/64 point: 16 * 64 = 1024 is 16 points, and at 72 dpi a point is one
  // pixel. The zero width means the same as the height.
  FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
  for (uint16_t a = 33; a < 127; ++a)
    for (uint16_t b = 33; b < 127; ++b) {
      // Order matters in a pair, so all 94 * 94 = 8836 combinations are asked for and only the
      // non-zero ones stored. The result is in 1/64 pixel: a k.x of -64 is stored as -1.0.
      FT_Vector k;
      if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &k) == 0 &&
          k.x != 0)
        g_Font->m_KerningValues[{a, b}] = float(k.x) / 64.0f;
    }
  FT_Done_Face(face);
  hb_blob_t* blob =
      hb_blob_create(g_DejaVuBytes.data(), unsigned(g_DejaVuBytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hbFace = hb_face_create(blob, 0);
  g_HbFont = hb_font_create(hbFace);
  // The same 1/64 pixel units as FreeType's, which is why the shaped advances and offsets are
  // divided by 64 below.
  hb_font_set_scale(g_HbFont, kSize * 64, kSize * 64);
  // The font keeps its own reference to the face, and the face to the blob, so these releases free
  // nothing until g_HbFont is destroyed.
  hb_face_destroy(hbFace);
  hb_blob_destroy(blob);
}

// Times construction, Prepare and Generate together, with a new generator each pass. The text and
// the vertex array are made once outside the loop; the settings only point at the text, so it must
// outlive them.
void BM_Layout(benchmark::State& state, bool markup) {
  const std::u16string text = Paragraph(size_t(state.range(0)), markup);
  dynamic_array<UIVertex> vertices(kMemTempAlloc);
  // Room for a quad per unit, tags included, and one quad more: 100 units give 404 vertices.
  vertices.resize_initialized(4 * text.size() + 4, UIVertex());
  TextGenerationSettings settings;
  settings.text = reinterpret_cast<const uint16_t*>(text.data());
  settings.length = int32_t(text.size());
  settings.font = g_Font;
  settings.maxWidth = kWrapWidth;
  settings.richText = markup;
  size_t lines = 0;
  for (auto _ : state) {
    TextMeshGenerator generator(settings, vertices);
    generator.Prepare();
    generator.Generate();
    lines = generator.GetLines().size();
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["lines"] = double(lines);
}
void BM_LayoutPlain(benchmark::State& state) { BM_Layout(state, false); }
void BM_LayoutMarkup(benchmark::State& state) { BM_Layout(state, true); }
BENCHMARK(BM_LayoutPlain)->ArgName("units")->Arg(100)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutMarkup)->ArgName("units")->Arg(100)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_HarfBuzzGreedy(benchmark::State& state) {
  const std::u16string text = Paragraph(size_t(state.range(0)), false);
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<float> x(text.size() + 1);
  size_t lines = 0;
  for (auto _ : state) {
    // Emptying the buffer keeps its memory for the next pass but forgets its direction, script and
    // language, so these have to be guessed again before each shaping.
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(g_HbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // Greedy break: a word that crosses the width starts the next line.
    float pen = 0.0f, wordStart = 0.0f, y = 0.0f;
    lines = 1;
    for (unsigned g = 0; g < count; ++g) {
      const float advance = float(pos[g].x_advance) / 64.0f;
      // The cluster is the index of the glyph's first unit in the text, so the lookup holds even
      // where shaping has merged several units into one glyph.
      const bool space = text[info[g].cluster] == u' ';
      if (space) {
        wordStart = pen + advance;
      } else if (pen + advance > kWrapWidth && wordStart > 0.0f) {
        pen -= wordStart;
        wordStart = 0.0f;
        y += 19.0f;
        ++lines;
      }
      x[g] = pen + float(pos[g].x_offset) / 64.0f;
      pen += advance;
    }
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(y);
  }
  state.counters["lines"] = double(lines);
  hb_buffer_destroy(buffer);
}
BENCHMARK(BM_HarfBuzzGreedy)->ArgName("units")->Arg(100)->Arg(1000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// --- cache lookups -------------------------------------------------------------------------------

constexpr int kLiveEntries = 500;
constexpr int kLookupsPerFrame = 200;

// 7919 shares no factor with 100000, so the 500 numbers are all different (0, 7919, 15838, and
// 2947 for i = 13) and each label needs an entry of its own. The largest product, 499 * 7919, fits
// an int.
std::vector<std::u16string> Labels() {
  std::vector<std::u16string> labels;
  for (int i = 0; i < kLiveEntries; ++i) {
    const std::string s = "Label " + std::to_string(i * 7919 % 100000);
    labels.emplace_back(s.begin(), s.end());
  }
  return labels;
}
// Seeded, so the cache and its peer look up the same labels in the same order; a label may come up
// more than once.
std::vector<int> LookupOrder() {
  std::mt19937 random(11);
  std::vector<int> order(kLookupsPerFrame);
  for (int& i : order) i = int(random() % kLiveEntries);
  return order;
}

void BM_TextCacheLookups(benchmark::State& state) {
  const std::vector<std::u16string> labels = Labels();
  const std::vector<int> order = LookupOrder();
  // Every label is entered before timing starts, with anchor 0 and otherwise the same settings as
  // the timed lookups, whose every fourth call (50 of 200) asks with anchor 9.
  for (const auto& l : labels)
    TextCache::GetGenerator(reinterpret_cast<const uint16_t*>(l.data()), int32_t(l.size()), g_Font, 0, 0, false, true,
                            kOpaqueWhite32, 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
  size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < kLookupsPerFrame; ++k) {
      const std::u16string& l = labels[size_t(order[size_t(k)])];
      const TextCache::Handle h =
          TextCache::GetGenerator(reinterpret_cast<const uint16_t*>(l.data()), int32_t(l.size()), g_Font,
                                  k % 4 == 0 ? 9 : 0, 0, false, true, kOpaqueWhite32, 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
      found += h.slot;
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["entries"] = double(TextCache::GetEntryCount());
  // The library may call this function several times to settle the iteration count; clearing makes
  // each call start without the entries of the last. The entry count has to be read first.
  TextCache::Clear();
}
BENCHMARK(BM_TextCacheLookups)->Unit(benchmark::kMicrosecond);

/// The peer: the settings but anchor and alignment hashed; each bucket keeps its entries in
/// creation order, so the first made wins and anchor 9 takes the first of any anchor.
struct PeerKey {
  std::u16string text;
  int32_t font, fontSize, fontStyle;
  float wrapWidth, tabSize, lineSpacing, snap;
  bool richText, pixelCorrect;
  uint32_t color;
  bool operator==(const PeerKey& o) const {
    return text == o.text && font == o.font && fontSize == o.fontSize && fontStyle == o.fontStyle &&
           wrapWidth == o.wrapWidth && tabSize == o.tabSize && lineSpacing == o.lineSpacing && snap == o.snap &&
           richText == o.richText && pixelCorrect == o.pixelCorrect && color == o.color;
  }
};
// Line spacing, snap and the two flags are left out of the hash. Equal keys still hash equal, and
// keys that differ only there are told apart by operator==; here those settings are constant, so
// they add no collisions.
struct PeerKeyHash {
  size_t operator()(const PeerKey& k) const {
    size_t h = std::hash<std::u16string>()(k.text);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(size_t(k.font));
    mix(size_t(k.fontSize));
    mix(size_t(k.fontStyle));
    mix(std::hash<float>()(k.wrapWidth));
    mix(std::hash<float>()(k.tabSize));
    mix(k.color);
    return h;
  }
};
struct PeerEntry {
  int32_t anchor, alignment, lastUsedFrame;
};

void BM_UnorderedMapLookups(benchmark::State& state) {
  const std::vector<std::u16string> labels = Labels();
  const std::vector<int> order = LookupOrder();
  std::unordered_map<PeerKey, std::vector<PeerEntry>, PeerKeyHash> map;
  // Builds a whole key, with a copy of the text, on each call, so that copy is part of the timed
  // lookup. The values follow PeerKey's member order.
  auto key = [&](const std::u16string& l) {
    return PeerKey{l, g_Font->GetInstanceID(), 0, 0, 0.0f, 4.0f, 1.0f, 1.0f, false, true, 0xFFFFFFFFu};
  };
  for (const auto& l : labels) map[key(l)].push_back(PeerEntry{0, 0, 0});
  size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < kLookupsPerFrame; ++k) {
      const int32_t anchor = k % 4 == 0 ? 9 : 0, alignment = 0;
      auto& bucket = map[key(labels[size_t(order[size_t(k)])])];
      PeerEntry* hit = nullptr;
      for (PeerEntry& e : bucket)
        if (anchor == 9 || (e.anchor == anchor && e.alignment == alignment)) {
          hit = &e;
          break;
        }
      // Not reached with these labels, as each bucket already holds an entry {0, 0} that both
      // anchors match. A new entry may move the bucket's storage, so the pointer is taken from
      // emplace_back's result.
      if (!hit) hit = &bucket.emplace_back(PeerEntry{anchor == 9 ? 0 : anchor, alignment, 0});
      hit->lastUsedFrame = 1;
      found += size_t(hit->anchor);
    }
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_UnorderedMapLookups)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  GfxDeviceNull device;
  // The device is declared first so that it outlives the world. Afterwards the cache is cleared
  // while the font it was filled with still exists, and the font goes before the texture it points
  // to.
  return text_bench::RunInTextWorld(argc, argv, device, g_DejaVuBytes, &MakeFont, [] {
    TextCache::Clear();
    hb_font_destroy(g_HbFont);
    DestroyObjectChecked(g_Font, 0);
    DestroyObjectChecked(g_Texture, 0);
  });
}
