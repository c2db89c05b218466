// Dynamic fonts' faces: the embedded face and its metrics, glyph rasterising with its modes and
// synthetic styles, the system-font lookup with its negative cache and aliases, the name
// derivations, the fallback name list, and Chinese reaching the CJK face through it.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <set>

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Text/FallbackFontNames.h"
#include "Runtime/Text/SystemFonts.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

using namespace TextRenderingPrivate;

namespace {

// Counts the platform's answers, forwarding to the real lookup.
std::vector<std::string> s_PlatformAsked;
// Each request is logged as one string with its style appended, so a bold italic request for
// "Velto Gone" reads "Velto Gone +b +i". The real lookup is called by name and not through the
// query table, because during a test the table's findSystemFont slot holds this function.
SystemFontDescription CountingFindSystemFont(const std::string& family, bool bold, bool italic) {
  s_PlatformAsked.push_back(family + (bold ? " +b" : "") + (italic ? " +i" : ""));
  return FindSystemFont(family, bold, italic);
}
// An empty list is still an array with its null terminator, since readers walk the names until
// they meet a null pointer. The array is static so that it outlives the call.
const char** NoFallbackNames() {
  static const char* none[] = {nullptr};
  return none;
}

// The query table is shared state reached by reference, so the fixture puts it back after each
// test. A test may therefore replace other slots as well without restoring them itself.
class FontFacesTest : public text_test::TextWorldTest {
 protected:
  void SetUp() override {
    TextWorldTest::SetUp();
    s_PlatformAsked.clear();
    // The table is copied before the counting function goes in; the other way round, TearDown
    // would put the counter back instead of the real lookup.
    saved = GetSystemFontQueries();
    GetSystemFontQueries().findSystemFont = &CountingFindSystemFont;
  }
  void TearDown() override {
    GetSystemFontQueries() = saved;
    TextWorldTest::TearDown();
  }
  // Holds the whole table, not just the lookup slot, which also covers the test that replaces
  // getFallbackFontNames.
  SystemFontQueries saved;
};

}  // namespace

TEST_F(FontFacesTest, EmbeddedDejaVuSansAtSixteenHasItsMetrics) {
  Font* font = MakeDynamicFont(16);
  ASSERT_FALSE(font->m_FaceCache.empty());
  EXPECT_EQ(font->m_FontNames.front(), "DejaVu Sans") << "the face's family goes first";
  EXPECT_EQ(font->m_FontNames[1], "Arial");
  // Neither metric is rounded to whole pixels: at size 16 the ascent stays at about 14.85 and the
  // line spacing at 18.625.
  EXPECT_NEAR(font->m_Ascent, 14.8516f, 1e-4);
  EXPECT_FLOAT_EQ(font->m_LineSpacing, 18.625f);

  // The quads are x, y, width and height, with y at the top edge and a negative height running
  // down. 'A' starts at 12 and spans -12, ending on the baseline at 0; 'g' starts at 9 and spans
  // -13, ending 4 below it.
  const struct {
    uint32_t c;
    uint32_t width, rows;
    Rectf vert;
    float advance;
    bool bitmap;
  } glyphs[] = {
      {'A', 11, 12, Rectf(0, 12, 11, -12), 11.0f, true},
      {'g', 9, 13, Rectf(1, 9, 9, -13), 10.0f, true},
      {' ', 0, 0, Rectf(0, 0, 0, 0), 5.0f, false},
  };
  for (const auto& g : glyphs) {
    RenderedGlyph out;
    // Size 0 asks for the font's own size, here 16.
    const uint8_t* bitmap = RenderGlyph(*font, g.c, 0, 1.0f, 0, out);
    // A null bitmap does not mean the call gave nothing: the space has no pixels, yet its advance
    // of 5 is still filled in, and text layout depends on that.
    EXPECT_EQ(bitmap != nullptr, g.bitmap) << char(g.c);
    EXPECT_EQ(out.width, g.width) << char(g.c);
    EXPECT_EQ(out.rows, g.rows) << char(g.c);
    EXPECT_FLOAT_EQ(out.advance, g.advance) << char(g.c);
    if (g.c == 'A') {
      EXPECT_EQ(out.vert, g.vert);
    }
    if (g.c == 'g') {
      EXPECT_FLOAT_EQ(out.vert.width, 9.0f);
      EXPECT_FLOAT_EQ(out.vert.height, -13.0f);
    }
  }
  // A scale of two renders twice as many pixels for the same font units.
  RenderedGlyph scaled;
  ASSERT_TRUE(RenderGlyph(*font, 'A', 0, 2.0f, 0, scaled));
  EXPECT_GT(scaled.rows, 20u);
  // The quad is divided back by the scale, so 24 rendered rows at scale 2 would give a height of
  // -12. Layout then stays the same whatever the pixel density.
  EXPECT_NEAR(scaled.vert.height, -float(scaled.rows) / 2.0f, 1e-5);
}

TEST_F(FontFacesTest, SyntheticStylesSetTheFaceTransform) {
  Font* font = MakeDynamicFont(16);
  // The face is taken out first because the test inspects it after each render: FreeType keeps the
  // transform on the face, so it shows what the last RenderGlyph set.
  FontFace face = font->m_FaceCache.at(FontRef("DejaVu Sans", 0));
  // No bold or italic faces of the family: the requests fall back to the regular face.
  font->m_FontNames = {"DejaVu Sans"};
  // A null entry means the family is known to lack that style. Without these two entries the
  // lookup could open the installed bold face, and no synthetic style would be applied.
  font->m_FaceCache[FontRef("DejaVu Sans", kStyleBold)] = nullptr;
  font->m_FaceCache[FontRef("DejaVu Sans", kStyleItalic)] = nullptr;
  RenderedGlyph plain, bold, italic;
  ASSERT_TRUE(RenderGlyph(*font, 'A', 0, 1.0f, 0, plain));
  ASSERT_TRUE(RenderGlyph(*font, 'A', 0, 1.0f, kStyleBold, bold));
  FT_Matrix matrix;
  FT_Get_Transform(face, &matrix, nullptr);
  // FreeType matrices are 16.16 fixed point, so 1.25 is stored as 81920. Only xx changes: the
  // glyph gets wider but not taller.
  EXPECT_EQ(matrix.xx, FT_Fixed(1.25 * 65536));
  EXPECT_EQ(matrix.xy, 0);
  EXPECT_GT(bold.width, plain.width);
  ASSERT_TRUE(RenderGlyph(*font, 'l', 0, 1.0f, kStyleItalic, italic));
  FT_Get_Transform(face, &matrix, nullptr);
  // The regular face is shared by all three renders, so the widening left by the bold one has to
  // be replaced here, not added to.
  EXPECT_EQ(matrix.xx, 0x10000);
  // The slant moves x by a quarter of the height: a point 12 pixels above the baseline shifts 3
  // pixels to the right.
  EXPECT_EQ(matrix.xy, FT_Fixed(0.25 * 65536));
  EXPECT_EQ(matrix.yx, 0);
  EXPECT_EQ(matrix.yy, 0x10000);
}

TEST_F(FontFacesTest, BoldFacesGetNoWidening) {
  Font* font = MakeDynamicFont(16, false);
  font->m_FontNames = {"DejaVu Sans Bold"};
  RenderedGlyph out;
  ASSERT_TRUE(RenderGlyph(*font, 'A', 0, 1.0f, kStyleBold, out));
  // The font was named "DejaVu Sans Bold", but the face is filed under the family "DejaVu Sans"
  // with the bold style. The render above has to come first, as it is what puts the face in the
  // cache.
  FontFace face = FindCachedFace(font->m_FaceCache, FontRef("DejaVu Sans", kStyleBold), font->m_FallbackFonts);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_BOLD);
  FT_Matrix matrix;
  FT_Get_Transform(face, &matrix, nullptr);
  // An identity scale shows that a face which is already bold is not widened a second time.
  EXPECT_EQ(matrix.xx, 0x10000);
}

TEST_F(FontFacesTest, RenderingModesAndTheirLoadFlags) {
  EXPECT_EQ(GetLoadFlags(0), FT_LOAD_NO_HINTING);
  EXPECT_EQ(GetLoadFlags(1), FT_LOAD_DEFAULT);
  EXPECT_EQ(GetLoadFlags(2), int32_t(FT_LOAD_TARGET_MONO));
  EXPECT_EQ(GetLoadFlags(3), FT_LOAD_NO_HINTING);
  {
    // The capture lives in its own block, so it covers only the unknown mode, which logs and then
    // falls back to the flags of mode 0.
    LogCapture log;
    EXPECT_EQ(GetLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(log.Contains("Unknown font rendering mode."));
  }
  Font* font = MakeDynamicFont(16);
  // The mode is a plain field read at render time; changing it on a font already set up is enough
  // for the next glyph.
  font->m_FontRenderingMode = 2;
  RenderedGlyph out;
  const uint8_t* bitmap = RenderGlyph(*font, 'g', 0, 1.0f, 0, out);
  ASSERT_NE(bitmap, nullptr);
  // Collects the distinct coverage values. Rows are stepped by pitch and not by width, because a
  // row may be longer in memory than the glyph is wide.
  std::set<int> values;
  for (uint32_t y = 0; y < out.rows; ++y)
    for (uint32_t x = 0; x < out.width; ++x) values.insert(bitmap[y * out.pitch + x]);
  EXPECT_EQ(values, (std::set<int>{0, 255}));
  font->m_FontRenderingMode = 0;
  bitmap = RenderGlyph(*font, 'g', 0, 1.0f, 0, out);
  values.clear();
  for (uint32_t y = 0; y < out.rows; ++y)
    for (uint32_t x = 0; x < out.width; ++x) values.insert(bitmap[y * out.pitch + x]);
  // More than two values means some pixels have partial coverage, which the monochrome mode cannot
  // give.
  EXPECT_GT(values.size(), 2u) << "anti-aliased";
}

TEST_F(FontFacesTest, MonochromeGlyphsAfterAWiderOneStayTwoValued) {
  // The converted bitmap is reused: a narrow glyph after a wide one lays its rows over bytes the
  // wide one already scaled to full coverage.
  Font* font = MakeDynamicFont(16);
  font->m_FontRenderingMode = 2;
  RenderedGlyph out;
  // Sizes go down as well as up, and inside each size 'W' comes before 'i' and '.'. Small glyphs
  // thus follow large ones both between sizes and within one.
  for (int size : {64, 16, 40, 9}) {
    for (uint32_t c : {uint32_t('W'), uint32_t('i'), uint32_t('.'), uint32_t('M')}) {
      const uint8_t* bitmap = RenderGlyph(*font, c, size, 1.0f, 0, out);
      ASSERT_NE(bitmap, nullptr);
      for (uint32_t y = 0; y < out.rows; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
          const int v = bitmap[y * out.pitch + x];
          ASSERT_TRUE(v == 0 || v == 255) << "glyph " << c << " size " << size << " value " << v;
        }
    }
  }
}

TEST_F(FontFacesTest, UnknownFamiliesAreAskedOfThePlatformOnce) {
  FaceCache cache;
  // With no fallback fonts to search, FindCachedFace can answer only from the cache passed to it.
  FontPPtrList none;
  EXPECT_EQ(LoadSystemFace(cache, FontRef("No Such Family Velto", 0)), nullptr);
  EXPECT_EQ(LoadSystemFace(cache, FontRef("No Such Family Velto", 0)), nullptr);
  EXPECT_EQ(FindCachedFace(cache, FontRef("No Such Family Velto", 0), none), nullptr);
  // Two loads and one cache search leave a single question, so the later calls were answered from
  // what the first one recorded.
  EXPECT_EQ(s_PlatformAsked, std::vector<std::string>{"No Such Family Velto"});
  const FontFileRef* entry = FindSystemFontMapEntry(FontRef("No Such Family Velto", 0));
  // An entry with an empty path means "asked and missing", while a null entry means nothing was
  // recorded. Treating the two alike would send every repeated request back to the platform.
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->path.empty());
  // An installed family opens its face into the cache; a second request uses the map.
  FontFace face = LoadSystemFace(cache, FontRef("DejaVu Serif", 0));
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->family_name, "DejaVu Serif");
  // The same pointer comes back, so the lookup hands out the cached face and does not open the
  // file again.
  EXPECT_EQ(FindCachedFace(cache, FontRef("DejaVu Serif", 0), none), face);
  // The cache is a local of the test, so its faces are closed by hand, and only after the last use
  // of the face.
  CloseFaces(cache);
}

TEST_F(FontFacesTest, AliasedFamiliesTakeTheMatchedFamilysFace) {
  FaceCache cache;
  FontFace face = LoadSystemFace(cache, FontRef("Helvetica", kStyleBold));
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->family_name, "DejaVu Sans");
  EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_BOLD);
  const FontFileRef* entry = FindSystemFontMapEntry(FontRef("Helvetica", kStyleBold));
  ASSERT_NE(entry, nullptr);
  // The asked name keeps an entry of its own, but that entry points to the file of the family that
  // was matched.
  EXPECT_EQ(entry->path, FindSystemFontMapEntry(FontRef("DejaVu Sans", kStyleBold))->path);
  CloseFaces(cache);
}

TEST_F(FontFacesTest, StyleSuffixesInNamesAreDerived) {
  FaceCache cache;
  FontPPtrList none;
  // Each case uses a family name of its own. A shared one would already be recorded as missing
  // after the first case, and the platform would not be asked again.
  const struct {
    const char* name;
    int32_t style;
    std::vector<std::string> asked;
  } cases[] = {
      {"Velto Missing Bold", 0, {"Velto Missing Bold", "Velto Missing +b"}},
      {"Velto Gone Bold Italic", 0, {"Velto Gone Bold Italic", "Velto Gone +b +i", "Velto Gone"}},
      {"Velto Lost Italic Bold", 0, {"Velto Lost Italic Bold", "Velto Lost +b +i", "Velto Lost"}},
  };
  for (const auto& c : cases) {
    // Clearing here makes index 0 the first question of this case.
    s_PlatformAsked.clear();
    FontNameList names = {c.name};
    // The face returned is of no interest; the test reads only which questions the search put to
    // the platform. A "Bold" or "Italic" suffix leaves the name and becomes a style flag, in
    // either order.
    FindFaceForCharacter(cache, names, none, c.style, 'A');
    // The first names asked are the request and its derivation (the style-0 retry follows).
    ASSERT_GE(s_PlatformAsked.size(), 2u) << c.name;
    EXPECT_EQ(s_PlatformAsked[0], c.asked[0]) << c.name;
    EXPECT_EQ(s_PlatformAsked[1], c.asked[1]) << c.name;
  }
  CloseFaces(cache);
}

TEST_F(FontFacesTest, TheFallbackListHasTwentyFiveNames) {
  DestroyFallbackFontNameList();  // filled afresh from the platform's list
  CreateFallbackFontNameList();
  const FontNameList& list = GetFallbackFontNameList();
  EXPECT_EQ(&GetFallbackFontNameList(), &list);
  // The 25 names are the 16 the platform gives, counted below, plus 9 that the engine adds itself.
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0], "Arial");
  EXPECT_EQ(list[7], "Nirmala UI");
  EXPECT_EQ(list[8], "Hiragino Kaku Gothic ProN");
  EXPECT_EQ(list[23], ".LastResort");
  EXPECT_EQ(list[24], "LastResort");
  int count = 0;
  for (const char** name = GetFallbackFontNames(); *name; ++name) ++count;
  EXPECT_EQ(count, 16);
}

TEST_F(FontFacesTest, AnEmptyPlatformListGivesNineFallbackNames) {
  DestroyFallbackFontNameList();
  // The slot is replaced after the old list is destroyed and before the next one is read, since
  // the list is built once and then kept.
  GetSystemFontQueries().getFallbackFontNames = &NoFallbackNames;
  // No explicit create is needed: the getter fills a destroyed list on demand.
  const FontNameList& list = GetFallbackFontNameList();
  EXPECT_EQ(list.size(), 9u);
  EXPECT_EQ(list.back(), "LastResort");
  DestroyFallbackFontNameList();
  CreateFallbackFontNameList();
}

TEST_F(FontFacesTest, ChineseReachesTheCJKFaceThroughTheFallbackNames) {
  Font* font = MakeDynamicFont(16);
  FontFace face = FindFaceForCharacter(font->m_FaceCache, font->m_FontNames, font->m_FallbackFonts, 0, 0x4E2D);
  ASSERT_NE(face, nullptr) << "fonts-noto-cjk is installed by scripts/install-deps.sh";
  EXPECT_STREQ(face->family_name, "Noto Sans CJK SC");
  RenderedGlyph out;
  ASSERT_NE(RenderGlyph(*font, 0x4E2D, 0, 1.0f, 0, out), nullptr);
  EXPECT_GT(out.width, 10u);
  // The ideograph is full width, so its advance equals the font size of 16.
  EXPECT_FLOAT_EQ(out.advance, 16.0f);
}

TEST_F(FontFacesTest, BadEmbeddedBytesFallBackToSystemFonts) {
  Font* font = MakeDynamicFont(16, false);
  // Starts from an empty cache, so that no face opened earlier can supply the 'A' below.
  font->m_FaceCache.clear();
  font->m_FontData.resize_initialized(64, 'z');
  LogCapture log;
  // Setup has to survive data that is no font: it logs the failure and leaves the font usable
  // through its names.
  SetupDynamicFont(*font);
  EXPECT_TRUE(log.Contains("Failed to load font from memory"));
  RenderedGlyph out;
  EXPECT_NE(RenderGlyph(*font, 'A', 0, 1.0f, 0, out), nullptr) << "Arial stands in as DejaVu Sans";
}

TEST_F(FontFacesTest, APrivateFontFolderAddsItsFamilies) {
  const std::string folder = ProcessTempDir() + "/private-fonts";
  std::filesystem::create_directories(folder);
  // Overwriting lets the test run again when the folder still holds the copy from an earlier run.
  std::filesystem::copy_file(VELTO_TEXT_FONTS_DIR "/VeltoTest.ttf", folder + "/VeltoTest.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  // A family asked for before its folder was added was recorded missing; adding the folder
  // lets it be asked again.
  FaceCache before;
  EXPECT_EQ(LoadSystemFace(before, FontRef("Velto Test", 0)), nullptr);
  ASSERT_TRUE(AddFontFolder(folder.c_str()));
  const SystemFontDescription found = FindSystemFont("Velto Test", false, false);
  EXPECT_EQ(found.familyName, "Velto Test");
  EXPECT_EQ(std::filesystem::path(found.path).filename(), "VeltoTest.ttf");
  // A second cache keeps this lookup apart from whatever the failed one left in the first.
  FaceCache cache;
  FontFace face = LoadSystemFace(cache, FontRef("Velto Test", 0));
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->family_name, "Velto Test");
  // The glyph count helps to tell the test font from any other that might answer to the name.
  EXPECT_EQ(face->num_glyphs, 2);
  // The platform answers the regular face for a bold request: the enumerated file has no bold
  // face, so the bold family and style is recorded as missing.
  EXPECT_EQ(LoadSystemFace(cache, FontRef("Velto Test", kStyleBold)), nullptr);
  const FontFileRef* bold = FindSystemFontMapEntry(FontRef("Velto Test", kStyleBold));
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->path.empty());
  CloseFaces(cache);
}

TEST(CoreTextStandIn, MatchesOnlyTheFamilyAskedOrItsAlias) {
  CoreText::FontMatch match;
  EXPECT_FALSE(CoreText::MatchFontDescriptor({"No Such Family Velto", 0}, match));
  // A failed match leaves no path or family behind, so a caller cannot mistake it for a result.
  EXPECT_TRUE(match.path.empty() && match.familyName.empty());
  EXPECT_FALSE(CoreText::MatchFontDescriptor({"", 0}, match));
  ASSERT_TRUE(CoreText::MatchFontDescriptor({"DejaVu Sans", CoreText::kCTFontBoldTrait}, match));
  EXPECT_EQ(match.familyName, "DejaVu Sans");
  // Only the bold bit is compared; the matched face may carry other traits.
  EXPECT_EQ(match.symbolicTraits & CoreText::kCTFontBoldTrait, CoreText::kCTFontBoldTrait);
  ASSERT_TRUE(CoreText::MatchFontDescriptor({"Arial", 0}, match));
  // The match reports the family actually found, not the one asked for, and this is how a caller
  // can notice an alias.
  EXPECT_EQ(match.familyName, "DejaVu Sans");
  ASSERT_TRUE(CoreText::MatchFontDescriptor({"Heiti SC", 0}, match));
  EXPECT_EQ(match.familyName, "Noto Sans CJK SC");
  EXPECT_STREQ(CoreText::FindFamilyAlias("Helvetica"), "DejaVu Sans");
  EXPECT_EQ(CoreText::FindFamilyAlias("Noto Sans Yi"), nullptr);
  EXPECT_FALSE(CoreText::RegisterFontsInFolder("/no/such/velto/folder"));
  EXPECT_FALSE(AddFontFolder("/no/such/velto/folder"));
}
