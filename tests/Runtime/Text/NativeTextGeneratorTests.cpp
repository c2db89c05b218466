// The managed text generator's native side: best-fit search, overflow, anchor fallback and the
// placement by anchor and pivot, over the static font with round metrics.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Text/NativeTextGenerator.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;

namespace {

class NativeTextGeneratorTest : public text_test::TextWorldTest {
 protected:
  NativeTextGenerationSettings Settings(Font* font) {
    NativeTextGenerationSettings s;
    s.font = font;
    s.fontSize = 16;
    s.width = 100.0f;
    s.height = 50.0f;
    return s;
  }
  // The static font warns about every size override; the sizes here are what is tested.
  LogCapture log;
};

}  // namespace

TEST(NativeTextGeneratorSearch, BestFitFrom15Between10And20Tries15_18_16_15) {
  int32_t minSize = 10, maxSize = 20;
  std::vector<int32_t> tried{15};
  while (minSize < maxSize) tried.push_back(NextBestFitSize(minSize, maxSize, tried.back(), tried.back() <= 15));
  EXPECT_EQ(tried, (std::vector<int32_t>{15, 18, 16, 15}));
}

TEST(NativeTextGeneratorSearch, OffsetsByAnchorAndPivot) {
  struct Case {
    int32_t anchor;
    float px, py, x, y;
  } cases[] = {
      {0, 0.0f, 1.0f, 0.0f, 0.0f},      // upper left, pivot at the top-left corner
      {0, 0.5f, 0.5f, -50.0f, -25.0f},  // centred on the pivot
      {8, 0.0f, 1.0f, 100.0f, 30.0f},   // lower right: bottom on the bottom edge
      {4, 0.0f, 1.0f, 50.0f, 15.0f},    // middle centre
      {12, 0.0f, 1.0f, 0.0f, 0.0f},     // outside 0..8: upper left
  };
  for (const Case& c : cases) {
    const Vector2f o = ComputeTextOffset(100.0f, 50.0f, c.anchor, c.px, c.py, 20.0f);
    EXPECT_FLOAT_EQ(o.x, c.x) << c.anchor;
    EXPECT_FLOAT_EQ(o.y, c.y) << c.anchor;
  }
}

TEST_F(NativeTextGeneratorTest, WithoutAFontNothingIsValid) {
  NativeTextGenerator g;
  EXPECT_FALSE(g.Populate("ab", NativeTextGenerationSettings()));
  EXPECT_EQ(g.GetVertexCount(), 0);
  EXPECT_EQ(g.GetCharacterCount(), 0);
  EXPECT_EQ(g.GetLineCount(), 0);
}

TEST_F(NativeTextGeneratorTest, UpperLeftWithPivotTopLeftPutsTheFirstLineAtTheOrigin) {
  NativeTextGenerator g;
  auto s = Settings(MakeRoundFont());
  s.pivotX = 0.0f;
  s.pivotY = 1.0f;
  ASSERT_TRUE(g.Populate("ab", s));
  EXPECT_EQ(g.GetVertexCount(), 12);
  ASSERT_EQ(g.GetLineCount(), 1);
  EXPECT_FLOAT_EQ(g.GetLines()[0].topY, 0.0f);
  EXPECT_FLOAT_EQ(g.GetCharacters()[0].cursorPos.x, 0.0f);
  EXPECT_FLOAT_EQ(g.GetCharacters()[0].cursorPos.y, 0.0f);
  EXPECT_FLOAT_EQ(g.GetCharacters()[1].cursorPos.x, 10.0f);
  // Y-up: the glyph's top at 0, its bottom 16 below.
  EXPECT_FLOAT_EQ(g.GetVertices()[0].position.y, 0.0f);
  EXPECT_FLOAT_EQ(g.GetVertices()[2].position.y, -16.0f);
  EXPECT_FLOAT_EQ(g.GetExtentsWidth(), 100.0001f);
  EXPECT_FLOAT_EQ(g.GetExtentsHeight(), 50.0001f);
}

TEST_F(NativeTextGeneratorTest, LowerRightSitsOnTheBottomRightEdge) {
  NativeTextGenerator g;
  auto s = Settings(MakeRoundFont());
  s.anchor = 8;
  s.pivotY = 1.0f;
  ASSERT_TRUE(g.Populate("ab", s));
  // Right-aligned around x = 0, moved to the right edge; the 20-pixel line ends at y = -50.
  EXPECT_FLOAT_EQ(g.GetCharacters()[0].cursorPos.x, 80.0f);
  EXPECT_FLOAT_EQ(g.GetLines()[0].topY, -30.0f);
}

TEST_F(NativeTextGeneratorTest, BestFitKeepsTheLargestSizeThatFits) {
  NativeTextGenerator g;
  auto s = Settings(MakeRoundFont());
  s.bestFit = true;
  s.minSize = 10;
  s.maxSize = 20;
  s.fontSize = 15;
  s.height = 19.0f;  // line height 1.25 x size: 15 fits, 16 does not
  ASSERT_TRUE(g.Populate("ab", s));
  EXPECT_EQ(g.GetChosenFontSize(), 15);
  ASSERT_EQ(g.GetLineCount(), 1);
  EXPECT_EQ(g.GetLines()[0].height, 18);
}

TEST_F(NativeTextGeneratorTest, OverflowInBothDirectionsSwitchesBestFitOffAndGrowsTheExtents) {
  NativeTextGenerator g;
  auto s = Settings(MakeRoundFont());
  s.bestFit = true;
  s.minSize = 10;
  s.maxSize = 20;
  s.verticalOverflow = 1;
  s.horizontalOverflow = 1;
  s.updateBounds = true;
  s.width = 5.0f;
  s.height = 5.0f;
  ASSERT_TRUE(g.Populate("ab ab", s));
  EXPECT_EQ(g.GetChosenFontSize(), 16);
  EXPECT_EQ(g.GetLineCount(), 1);
  EXPECT_FLOAT_EQ(g.GetExtentsWidth(), 45.0f);
  EXPECT_FLOAT_EQ(g.GetExtentsHeight(), 20.0f);
}

TEST_F(NativeTextGeneratorTest, AFirstLineTallerThanTheHeightStillFinishesValidWithoutBestFit) {
  NativeTextGenerator g;
  auto s = Settings(MakeRoundFont());
  s.anchor = 7;
  s.height = 10.0f;
  EXPECT_TRUE(g.Populate("ab", s));
  EXPECT_TRUE(g.IsValid());
  EXPECT_EQ(g.GetVertexCount(), 0);
  EXPECT_EQ(g.GetLineCount(), 0);
}

TEST_F(NativeTextGeneratorTest, ALastLineTallerThanTheHeightMovesMiddleAndLowerAnchorsToTheUpperRow) {
  // The base line (20 pixels) fits the 30-pixel box, a larger last line (50 pixels, from its
  // size tag) does not and is kept: middle and lower anchors place the text as the upper anchor
  // of their column does. In an 80-pixel box the 70-pixel text fits and each anchor keeps its row.
  struct Case {
    int32_t anchor;
    float height;
    float topY;  // of the last line, pivot at the box's top
  };
  const Case cases[] = {{0, 30.0f, 0.0f}, {1, 30.0f, 0.0f},  {2, 30.0f, 0.0f},  {3, 30.0f, 0.0f},
                        {4, 30.0f, 0.0f}, {5, 30.0f, 0.0f},  {6, 30.0f, 0.0f},  {7, 30.0f, 0.0f},
                        {8, 30.0f, 0.0f}, {4, 80.0f, -5.0f}, {7, 80.0f, -10.0f}};
  float columnX[3] = {0, 0, 0};  // of the upper anchors, filled by the first cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    SCOPED_TRACE(c.height);
    NativeTextGenerator g;
    auto s = Settings(MakeRoundFont());
    s.anchor = c.anchor;
    s.height = c.height;
    s.pivotY = 1.0f;
    s.richText = true;
    s.keepLinesBeyondHeight = true;
    ASSERT_TRUE(g.Populate("a\n<size=40>b</size>", s));
    ASSERT_EQ(g.GetLineCount(), 2);
    EXPECT_FLOAT_EQ(g.GetLines()[0].topY, c.topY);
    // The column stays: the first character sits where the upper anchor of its column puts it.
    const int32_t column = c.anchor % 3;
    if (c.anchor < 3) {
      columnX[column] = g.GetCharacters()[0].cursorPos.x;
    } else {
      EXPECT_FLOAT_EQ(g.GetCharacters()[0].cursorPos.x, columnX[column]);
    }
  }
}
