// Text layout: lines, wrapping, tabs, alignment, kerning, markup, height limits and the
// character budget, over a static font with round metrics and over the built-in DejaVu faces.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;

namespace {

using text_test::U16;

// Lays short texts out through a real generator and compares pens, lines, vertices and triangles
// with numbers worked out by hand. Lay fills a Run with the text, its settings and a vertex array,
// then calls Prepare and Generate in that order and keeps both answers. The generator writes the
// quads into the Run's array, while lines, cursors, widths and indices are read from the
// generator. Most cases use the round font, where 'a' and 'b' advance 10, a space 5 and a line is
// 20 high, so an expectation can be checked by adding advances.
class TextMeshGeneratorTest : public text_test::TextWorldTest {
 protected:
  // The settings hold a raw pointer into text, so a Run must stay in place, with its text
  // unchanged, while its generator is in use.
  struct Run {
    dynamic_array<UIVertex> vertices;
    TextGenerationSettings settings;
    std::u16string text;
    bool prepared = false, generated = false;
  };
  /// Lays the text out with a vertex array of 4 x length + 4.
  static std::unique_ptr<TextMeshGenerator> Lay(Run& run, Font* font, const std::u16string& text) {
    // The copy comes first because the pointer and length below are taken from the Run's own
    // string, not from the caller's temporary.
    run.text = text;
    run.settings.font = font;
    run.settings.text = reinterpret_cast<const uint16_t*>(run.text.data());
    run.settings.length = int32_t(run.text.size());
    // Four vertices for each character and four more for the quad that marks the end of the text.
    run.vertices.resize_initialized(4 * run.text.size() + 4, UIVertex());
    auto generator = std::make_unique<TextMeshGenerator>(run.settings, run.vertices);
    run.prepared = generator->Prepare();
    // Generate runs even after a failed Prepare, so cases can check both answers.
    run.generated = generator->Generate();
    return generator;
  }
};

}  // namespace

TEST_F(TextMeshGeneratorTest, WrapsBeforeTheWordThatCrossesTheWidth) {
  Run run;
  // The pen reaches 10 after a and 15 after the space; b would end at 25, past 20, so the second
  // line starts at index 2.
  run.settings.maxWidth = 20.0f;
  auto g = Lay(run, MakeRoundFont(), U16("a b"));
  EXPECT_TRUE(run.prepared);
  EXPECT_TRUE(run.generated);
  const auto& lines = g->GetLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].startCharIdx, 0);
  EXPECT_EQ(lines[0].height, 20);
  EXPECT_FLOAT_EQ(lines[0].topY, 0.0f);
  EXPECT_EQ(lines[1].startCharIdx, 2);
  EXPECT_EQ(lines[1].height, 20);
  EXPECT_FLOAT_EQ(lines[1].topY, 20.0f);
  // The space before the break still counts towards the width: 10 + 5 = 15.
  EXPECT_FLOAT_EQ(g->GetMaxLineWidth(), 15.0f);
  EXPECT_EQ(g->GetExtents(), Rectf(0, 0, 15, 40));
  const auto& cursors = g->GetCursorPositions();
  // One position for each of the three characters and one for the end of the text.
  ASSERT_EQ(cursors.size(), 4u);
  const float expected[4][2] = {{0, 0}, {10, 0}, {0, 20}, {10, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(cursors[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(cursors[i].y, expected[i][1]) << i;
  }
  // Glyph tops sit at the pen's y minus 16, lowered by the ascent shift of 16.
  EXPECT_EQ(g->GetVertexCount(), 16u);
  // Each quad starts at 4 x its character index, so 0 is a, 4 the space, 8 b and 12 the end. The
  // first corner is the upper left and the third the lower right.
  const auto& v = run.vertices;
  EXPECT_FLOAT_EQ(v[0].position.x, 0.0f);
  EXPECT_FLOAT_EQ(v[0].position.y, 0.0f);
  EXPECT_FLOAT_EQ(v[2].position.x, 10.0f);
  EXPECT_FLOAT_EQ(v[2].position.y, 16.0f);
  EXPECT_FLOAT_EQ(v[8].position.x, 0.0f);
  EXPECT_FLOAT_EQ(v[8].position.y, 20.0f);
  EXPECT_FLOAT_EQ(v[10].position.y, 36.0f);
  EXPECT_FLOAT_EQ(v[12].position.y, 36.0f) << "the end of the text moves with its line";
  // Texture coordinates, colour, and the fields the layout leaves alone.
  EXPECT_FLOAT_EQ(v[0].uv0.x, 0.25f);
  // The upper edge takes the far side of the texture rectangle: 0.5 + 0.25 = 0.75.
  EXPECT_FLOAT_EQ(v[0].uv0.y, 0.75f);
  EXPECT_FLOAT_EQ(v[2].uv0.x, 0.375f);
  EXPECT_FLOAT_EQ(v[2].uv0.y, 0.5f);
  EXPECT_EQ(v[0].color.r, 255);
  EXPECT_FLOAT_EQ(v[0].normal.z, -1.0f);
  EXPECT_FLOAT_EQ(v[0].tangent.w, -1.0f);
  // Triangles only for the two glyphs.
  const auto& indices = g->GetIndices(0);
  // The space keeps its vertices 4 to 7 but no index refers to them, so b's triangles start from
  // 8.
  const std::vector<uint16_t> want = {1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8};
  EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), want);
  EXPECT_EQ(g->GetMaterialCount(), 1);
}

TEST_F(TextMeshGeneratorTest, WithoutAWidthNothingWraps) {
  Run run;
  auto g = Lay(run, MakeRoundFont(), U16("a b"));
  ASSERT_EQ(g->GetLines().size(), 1u);
  // The same text as above stays on one line: 10 + 5 + 10 = 25.
  EXPECT_FLOAT_EQ(g->GetMaxLineWidth(), 25.0f);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[2].x, 15.0f);
}

TEST_F(TextMeshGeneratorTest, EmptyTextIsOneLineWithItsEndQuad) {
  Run run;
  auto g = Lay(run, MakeRoundFont(), U16(""));
  EXPECT_TRUE(run.generated);
  ASSERT_EQ(g->GetLines().size(), 1u);
  EXPECT_EQ(g->GetLines()[0].startCharIdx, 0);
  EXPECT_EQ(g->GetLines()[0].height, 20);
  // No characters, so only the end quad remains, and the single cursor belongs to it.
  EXPECT_EQ(g->GetVertexCount(), 4u);
  ASSERT_EQ(g->GetCursorPositions().size(), 1u);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[0].x, 0.0f);
  EXPECT_EQ(g->GetExtents(), Rectf(0, 0, 0, 20));
}

TEST_F(TextMeshGeneratorTest, TrailingLineFeedMakesAnEmptyLastLine) {
  Run run;
  auto g = Lay(run, MakeRoundFont(), U16("ab\n"));
  ASSERT_EQ(g->GetLines().size(), 2u);
  // Index 3 is the text's length: the last line holds no character but still adds 20 to the
  // extents.
  EXPECT_EQ(g->GetLines()[1].startCharIdx, 3);
  EXPECT_FLOAT_EQ(g->GetLines()[1].topY, 20.0f);
  EXPECT_EQ(g->GetExtents(), Rectf(0, 0, 20, 40));
}

TEST_F(TextMeshGeneratorTest, TabsStepToMultiplesOfTheSpaceAndRecordTheirWidth) {
  Run run;
  auto g = Lay(run, MakeRoundFont(), U16("\t\ta"));
  const auto& cursors = g->GetCursorPositions();
  // The step here is 20, four spaces of 5, so the tabs take the pen from 0 to 20 and then to 40.
  EXPECT_FLOAT_EQ(cursors[1].x, 20.0f);
  EXPECT_FLOAT_EQ(cursors[2].x, 40.0f);
  EXPECT_FLOAT_EQ(g->GetCharacterWidths()[0], 20.0f);
  EXPECT_FLOAT_EQ(g->GetCharacterWidths()[1], 20.0f);
  EXPECT_FLOAT_EQ(run.vertices[4].position.x, 40.0f);

  // A line ending in a tab aligns by where the tab took the pen.
  Run right;
  right.settings.alignment = 2;
  // The a ends at 10 and the tab moves the pen on to 20, so the line is 20 wide and starts at -20.
  auto r = Lay(right, MakeRoundFont(), U16("a\t"));
  EXPECT_FLOAT_EQ(r->GetCursorPositions()[0].x, -20.0f);
}

TEST_F(TextMeshGeneratorTest, ATabWidthThatTruncatesToNothingIsOnePixel) {
  Run run;
  // The tab width becomes 0, which has no next multiple to step to; the one-pixel minimum keeps
  // the pen moving, to 1 and then 2.
  run.settings.tabSize = 0;
  auto g = Lay(run, MakeRoundFont(), U16("\t\t"));
  EXPECT_TRUE(run.generated);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[1].x, 1.0f);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[2].x, 2.0f);
}

TEST_F(TextMeshGeneratorTest, ATabPastTheWidthWraps) {
  Run run;
  // The first tab goes from 10 to 20 and fits; the second would reach 40, past 30, and so begins
  // the next line at index 2.
  run.settings.maxWidth = 30.0f;
  auto g = Lay(run, MakeRoundFont(), U16("a\t\tb"));
  ASSERT_EQ(g->GetLines().size(), 2u);
  EXPECT_EQ(g->GetLines()[1].startCharIdx, 2);
}

TEST_F(TextMeshGeneratorTest, AlignmentPlacesEachLineAroundZero) {
  Run right;
  right.settings.alignment = 2;
  right.settings.maxWidth = 20.0f;
  auto r = Lay(right, MakeRoundFont(), U16("ab a"));
  // The space at the wrap is left out of the alignment, so "ab" starts at -20, yet the extents
  // below count it and are 25 wide.
  EXPECT_FLOAT_EQ(r->GetCursorPositions()[0].x, -20.0f);
  EXPECT_FLOAT_EQ(r->GetCursorPositions()[3].x, -10.0f);
  EXPECT_EQ(r->GetExtents(), Rectf(-25, 0, 25, 40));

  Run centre;
  centre.settings.alignment = 1;
  auto c = Lay(centre, MakeRoundFont(), U16("ab"));
  // Half of the line's width of 20 lies on each side of zero.
  EXPECT_FLOAT_EQ(c->GetCursorPositions()[0].x, -10.0f);
  EXPECT_EQ(c->GetExtents(), Rectf(-10, 0, 20, 20));

  Run other;
  // A value other than the left, centre and right ones leaves the pens where left alignment puts
  // them, but the extents get no width.
  other.settings.alignment = 5;
  auto o = Lay(other, MakeRoundFont(), U16("ab"));
  EXPECT_FLOAT_EQ(o->GetCursorPositions()[0].x, 0.0f);
  EXPECT_EQ(o->GetExtents(), Rectf(0, 0, 0, 20));
}

TEST_F(TextMeshGeneratorTest, KerningCarriesAcrossSpacesAndScalesWithWholeSizeSteps) {
  Font* font = MakeRoundFont();
  font->m_KerningValues[{'a', 'b'}] = -2.0f;
  Run run;
  auto g = Lay(run, font, U16("ab a b"));
  // 10 + 10 - 2 = 18.
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[2].x, 18.0f);
  EXPECT_FLOAT_EQ(run.vertices[4].position.x, 8.0f) << "the pair pulls b's quad";
  // The pen is at 38 before the last b: 18, then 5, 10 and 5 more. The pair with the a before the
  // space takes off 2.
  EXPECT_FLOAT_EQ(run.vertices[20].position.x, 36.0f) << "a, space, then b: still kerned";
}

TEST_F(TextMeshGeneratorTest, AWordWiderThanTheLineBreaksAndReportsNoFit) {
  Run run;
  // Two letters take 20 and a third would end at 30, so the word is split before index 2, leaving
  // "ab" on the second line.
  run.settings.maxWidth = 25.0f;
  auto g = Lay(run, MakeRoundFont(), U16("aaab"));
  EXPECT_FALSE(run.generated);
  ASSERT_EQ(g->GetLines().size(), 2u);
  EXPECT_EQ(g->GetLines()[1].startCharIdx, 2);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[3].x, 10.0f);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[3].y, 20.0f);
}

TEST_F(TextMeshGeneratorTest, ALineBeyondTheHeightIsDroppedWithItsTriangles) {
  Run end;
  // One line of 20 fits into 30, two lines of 40 do not.
  end.settings.maxHeight = 30.0f;
  auto e = Lay(end, MakeRoundFont(), U16("a\nb"));
  EXPECT_TRUE(end.generated) << "the failing break is the end of the text";
  EXPECT_EQ(e->GetLines().size(), 2u);
  // 4 x (line start 2 + 1): the quads of a and the line feed, then one for the new end. The line
  // record itself stays, as the count of 2 above shows.
  EXPECT_EQ(e->GetVertexCount(), 12u);
  EXPECT_EQ(e->GetIndices(0).size(), 6u) << "b's triangles go with its vertices";
  EXPECT_EQ(e->GetCursorPositions().size(), 2u);

  Run feed;
  feed.settings.maxHeight = 30.0f;
  auto f = Lay(feed, MakeRoundFont(), U16("a\nb\na"));
  // Here the second line is found too tall at a line feed with text still to come, so the answer
  // is false.
  EXPECT_FALSE(feed.generated);
  EXPECT_EQ(f->GetVertexCount(), 12u);
  EXPECT_EQ(f->GetIndices(0).size(), 6u);

  Run wrap;
  wrap.settings.maxHeight = 30.0f;
  wrap.settings.maxWidth = 20.0f;
  // The pen is at 15 when the word starts at index 2; its first letter would end at 25, past 20,
  // and the wrapped line would not fit the height.
  auto w = Lay(wrap, MakeRoundFont(), U16("a ab"));
  EXPECT_FALSE(wrap.generated);
  EXPECT_EQ(w->GetVertexCount(), 12u) << "the word goes: 4 x (word start + 1)";
  EXPECT_EQ(w->GetIndices(0).size(), 6u);
  EXPECT_EQ(w->GetCursorPositions().size(), 2u);

  Run keep;
  keep.settings.maxHeight = 30.0f;
  keep.settings.keepLinesBeyondHeight = true;
  auto k = Lay(keep, MakeRoundFont(), U16("a\nb\na"));
  EXPECT_TRUE(keep.generated) << "line feeds never clear the fit";
  EXPECT_EQ(k->GetLines().size(), 3u);
  // All three letters keep their six indices; the line feeds have none.
  EXPECT_EQ(k->GetIndices(0).size(), 18u);
}

TEST_F(TextMeshGeneratorTest, AFirstLineTallerThanTheHeightFailsInPreparation) {
  Run run;
  // The first line needs 20, so Prepare already refuses it.
  run.settings.maxHeight = 10.0f;
  Lay(run, MakeRoundFont(), U16("a"));
  EXPECT_FALSE(run.prepared);
}

TEST_F(TextMeshGeneratorTest, TooLongTextsAreCutToTheIndexBudget) {
  Run run;
  LogCapture log;
  auto g = Lay(run, MakeRoundFont(), std::u16string(20000, u'a'));
  EXPECT_EQ(log.Count("String too long for TextMeshGenerator. Cutting off characters."), 1u);
  // With the end quad this makes 16383 quads, or 65532 vertices, which 16-bit indices can still
  // address. The array from Lay is larger, so the index range is what limits the text.
  EXPECT_EQ(g->GetCharacterBudget(), 16382);
  EXPECT_EQ(g->GetVertexCount(), 4u * 16383u);
  EXPECT_EQ(g->GetIndices(0).size(), 6u * 16382u);
  uint16_t largest = 0;
  for (uint16_t index : g->GetIndices(0)) largest = std::max(largest, index);
  // The end quad has no triangles, so the largest index is the last corner of the last letter.
  EXPECT_EQ(largest, 4 * 16382 - 1);

  // A smaller vertex array limits the budget quietly.
  Run small;
  small.text = U16("abab");
  small.settings.font = MakeRoundFont();
  small.settings.text = reinterpret_cast<const uint16_t*>(small.text.data());
  small.settings.length = 4;
  // Set up without Lay, which would size the array for the whole text. Twelve vertices are three
  // quads: two characters and the end.
  small.vertices.resize_initialized(12, UIVertex());
  TextMeshGenerator s(small.settings, small.vertices);
  s.Prepare();
  s.Generate();
  EXPECT_EQ(s.GetCharacterBudget(), 2);
  EXPECT_EQ(s.GetVertexCount(), 12u);
}

TEST_F(TextMeshGeneratorTest, AFailedPreparationLeavesZeroedInfosAndNoVertices) {
  dynamic_array<UIVertex> vertices;
  // Two vertices cannot hold even the end quad, so preparation fails although font and text are
  // usable.
  vertices.resize_initialized(2, UIVertex());
  TextGenerationSettings settings;
  const std::u16string text = U16("ab");
  settings.text = reinterpret_cast<const uint16_t*>(text.data());
  settings.length = 2;
  settings.font = MakeRoundFont();
  TextMeshGenerator g(settings, vertices);
  EXPECT_FALSE(g.Prepare());
  EXPECT_FALSE(g.Generate());
  EXPECT_EQ(g.GetVertexCount(), 0u);
  // One zeroed entry remains, so reading the first cursor or width is still valid after the
  // failure.
  ASSERT_EQ(g.GetCursorPositions().size(), 1u);
  EXPECT_FLOAT_EQ(g.GetCursorPositions()[0].x, 0.0f);
  EXPECT_FLOAT_EQ(g.GetCharacterWidths()[0], 0.0f);

  settings.font = nullptr;
  // The array is now large enough for both letters and the end, which leaves the null font as the
  // reason to fail.
  vertices.resize_initialized(12, UIVertex());
  TextMeshGenerator none(settings, vertices);
  EXPECT_FALSE(none.Prepare());
  EXPECT_FALSE(none.Generate());
  EXPECT_EQ(none.GetVertexCount(), 0u);
}

TEST_F(TextMeshGeneratorTest, MarkupCharactersAreHiddenAndColoursApply) {
  Run run;
  run.settings.richText = true;
  auto g = Lay(run, MakeRoundFont(), U16("<color=#ff0000>a</color>b"));
  EXPECT_TRUE(run.generated);
  // Positions in the source text, tags included: the opening tag is 15 characters long, then come
  // the a and 8 characters of closing tag. Vertices, cursors and widths are all indexed this way.
  const int32_t a = 15, b = 24;
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[a].x, 0.0f);
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[b].x, 10.0f);
  EXPECT_EQ(run.vertices[4 * a].color.r, 255);
  EXPECT_EQ(run.vertices[4 * a].color.g, 0);
  EXPECT_EQ(run.vertices[4 * b].color.g, 255);
  for (int32_t i = 0; i < a; ++i) {
    EXPECT_FLOAT_EQ(g->GetCharacterWidths()[i], 0.0f);
    EXPECT_FLOAT_EQ(g->GetCharacterLineHeights()[i], 0.0f);
  }
  // Only a and b have triangles; the tag characters have none.
  EXPECT_EQ(g->GetIndices(0).size(), 12u);
  EXPECT_FLOAT_EQ(g->GetMaxLineWidth(), 20.0f);
}

TEST_F(TextMeshGeneratorTest, QuadsTakeTheFormatSizeAndTheirTextureRectangle) {
  Run run;
  run.settings.richText = true;
  auto g = Lay(run, MakeRoundFont(), U16("a<quad material=1 x=0.5 y=0 width=0.5 height=0.25>b"));
  EXPECT_EQ(g->GetMaterialCount(), 2);
  const int32_t q = 1;
  // Size 16, aspect 2: 32 wide, from the pen at 10; the font's size equals its ascent.
  EXPECT_FLOAT_EQ(run.vertices[4 * q + 1].position.x, 42.0f);
  // The rectangle's x, and below it y + height, 0 + 0.25, at the upper left corner.
  EXPECT_FLOAT_EQ(run.vertices[4 * q].uv0.x, 0.5f);
  EXPECT_FLOAT_EQ(run.vertices[4 * q].uv0.y, 0.25f);
  // The whole width is recorded on the tag's first character, and b's pen at 42 shows that the
  // rest of the tag adds nothing.
  EXPECT_FLOAT_EQ(g->GetCharacterWidths()[q], 32.0f);
  const auto& quad = g->GetIndices(1);
  ASSERT_EQ(quad.size(), 6u);
  // The third index of a quad's six is its first vertex, as with glyphs; material 1 has its own
  // list.
  EXPECT_EQ(quad[2], 4 * q);
  const int32_t b = int32_t(run.text.size()) - 1;
  EXPECT_FLOAT_EQ(g->GetCursorPositions()[b].x, 42.0f);
}

TEST_F(TextMeshGeneratorTest, DynamicTextIncludingChineseLaysOutOnPixels) {
  Font* font = MakeDynamicFont(16);
  Run run;
  run.settings.pixelCorrect = true;
  run.settings.maxWidth = 80.0f;
  std::u16string text = U16("Play label ");
  text += u"\u4E2D\u6587\u6807\u7B7E";
  auto g = Lay(run, font, text);
  EXPECT_GE(g->GetLines().size(), 2u);
  for (size_t v = 0; v < g->GetVertexCount(); ++v) {
    EXPECT_EQ(run.vertices[v].position.x, std::floor(run.vertices[v].position.x)) << v;
    EXPECT_EQ(run.vertices[v].position.y, std::floor(run.vertices[v].position.y)) << v;
  }
  // Index 11, the first of the four Chinese characters, each as wide as the font size.
  const size_t han = text.size() - 4;
  for (size_t i = han; i < text.size(); ++i) EXPECT_FLOAT_EQ(g->GetCharacterWidths()[i], 16.0f) << i;
  EXPECT_EQ(g->GetIndices(0).size(), 6u * (text.size() - 2)) << "every glyph but the two spaces";
  // The glyph quads map into the font texture.
  for (size_t i = han; i < text.size(); ++i) {
    const UIVertex& corner = run.vertices[4 * i + 1];
    EXPECT_GT(corner.uv0.x, 0.0f);
    EXPECT_LE(corner.uv0.x, 1.0f);
  }
}

TEST_F(TextMeshGeneratorTest, NumbersOutsideTheIntegerRangeTruncateToDefinedValues) {
  EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
  EXPECT_EQ(TruncateToInt(3.9f), 3);
  EXPECT_EQ(TruncateToInt(-3.9f), -3);
  // The largest float below 2^31 is 2^31 - 128; a plain cast of a float outside the integer's
  // range is undefined in C++.
  EXPECT_EQ(TruncateToInt(1e30f), 2147483520);
  EXPECT_EQ(TruncateToInt(-1e30f), INT32_MIN);
  // A font whose line spacing is not a number records lines of height 0.
  Font* font = MakeRoundFont();
  // The line height goes through the same kind of truncation, where not-a-number becomes 0.
  font->m_LineSpacing = std::nanf("");
  Run run;
  auto g = Lay(run, font, U16("a\tb"));
  ASSERT_FALSE(g->GetLines().empty());
  EXPECT_EQ(g->GetLines()[0].height, 0);
}
