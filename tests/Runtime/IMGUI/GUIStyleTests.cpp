// Style drawing and measuring: content placement, state choice, clipping and culling, sizes of
// contents, and the clip texture, over a recording stand-in for the drawing and text side.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/InputEvent.h"
#include "tests/Runtime/IMGUI/GUIStyleTestRenderer.h"

namespace {

// The arguments are the padded rectangle, the image size, the text size, the image position, the
// alignment and the content offset. The cases go through image left, text only, image above and
// image only, then an unknown position.
TEST(GUIContentRects, ImagesFitTheirRectangleAndTheAlignmentPlacesTheContent) {
  // A 64 x 64 image left of 100 px of text in 120 x 32: scaled by min(32 / 64, 20 / 64).
  GUIContentRects r = CalcContentRects(Rectf(0, 0, 120, 32), {64, 64}, {100, 16}, 0, 0, {0, 0});
  // The text keeps its 100 px, which leaves 20 of the 120 for the image. 20 / 64 is the smaller
  // scale, so the image becomes 20 x 20 and the 16 high text starts at (20 - 16) / 2 = 2.
  EXPECT_EQ(r.image, Rectf(0, 0, 20, 20));
  EXPECT_EQ(r.text, Rectf(21, 2, 100, 16)) << "text at x0 + 21, centred on the image";
  EXPECT_FLOAT_EQ(r.totalWidth, 120);

  // The odd sizes force a half pixel: x is 10 + (101 - 40) / 2 = 40.5 and y is 10 + (51 - 16) / 2
  // = 27.5, which round up to 41 and 28.
  r = CalcContentRects(Rectf(10, 10, 101, 51), {0, 0}, {40, 16}, 3, 4, {0, 0});
  EXPECT_EQ(r.text, Rectf(41, 28, 40, 16)) << "middle centre, rounded to whole pixels";
  r = CalcContentRects(Rectf(10, 10, 100, 50), {0, 0}, {40, 16}, 3, 9, {2, 3});
  EXPECT_EQ(r.text, Rectf(12, 13, 40, 16)) << "an alignment above 8 is top-left";

  // The image already fits and stays at 50 x 20 in the larger rectangle. The text is centred on
  // its width, (50 - 30) / 2 = 10, and starts directly below it at 20.
  r = CalcContentRects(Rectf(0, 0, 100, 100), {50, 20}, {30, 16}, 1, 0, {0, 0});
  EXPECT_EQ(r.image, Rectf(0, 0, 50, 20));
  EXPECT_EQ(r.text, Rectf(10, 20, 30, 16)) << "image above the text, both centred on the wider";
  r = CalcContentRects(Rectf(0, 0, 32, 100), {64, 64}, {30, 16}, 2, 0, {0, 0});
  EXPECT_EQ(r.image, Rectf(0, 0, 32, 32));
  EXPECT_EQ(r.text, Rectf(0, 0, 0, 0)) << "image only";
  // A position outside the known values places nothing, which shows as a total width of zero.
  r = CalcContentRects(Rectf(0, 0, 32, 100), {64, 64}, {30, 16}, 7, 0, {0, 0});
  EXPECT_FLOAT_EQ(r.totalWidth, 0);
}

// The display state holds on to the shared state, so shared is declared first and outlives it. The
// renderer registers itself when constructed and unregisters when destroyed, which gives each test
// its own empty list of draws.
class GUIStyleDrawing : public ::testing::Test {
 protected:
  GUISharedControlState shared;
  GUIDisplayState state{0, shared};
  GUIStyleRecord style;
  GUIContentRecord content;
  RecordingStyleRenderer renderer;

  void SetUp() override {
    InputEvent repaint;
    repaint.type = InputEvent::kRepaint;
    state.SetEvent(repaint);
    state.clip.Begin(*state.event);
    style.states[0].background = 1;
    style.states[0].textColor = ColorRGBAf(1, 0, 0, 1);
    content.text = u"label";
  }
};

TEST_F(GUIStyleDrawing, StatesWithoutABackgroundAreNeverChosenAndADisabledGUIDrawsAtHalfAlpha) {
  style.states[1].textColor = ColorRGBAf(0, 1, 0, 1);
  style.Draw(state, Rectf(0, 0, 100, 20), content, true, false, false, false);
  ASSERT_EQ(renderer.draws.size(), 2u);
  EXPECT_EQ(renderer.draws[0].texture, 1) << "hover has no background: normal";
  EXPECT_FLOAT_EQ(renderer.draws[1].color.r, 1) << "and normal's text colour";

  renderer.draws.clear();
  // State 5 gets a texture of its own, so choosing it by mistake would show as 6 instead of 1.
  style.states[5].background = 6;
  style.states[4].background = 0;
  state.enabled = false;
  style.Draw(state, Rectf(0, 0, 100, 20), content, true, false, true, false);
  ASSERT_EQ(renderer.draws.size(), 2u);
  EXPECT_EQ(renderer.draws[0].texture, 1) << "disabled and on, without on normal: normal";
  EXPECT_FLOAT_EQ(renderer.draws[0].color.a, 0.5f);
  EXPECT_FLOAT_EQ(renderer.draws[1].color.a, 0.5f);
}

TEST_F(GUIStyleDrawing, OverflowWidensTheBackgroundAndPaddingPlacesTheText) {
  style.offsets[GUIStyleRecord::kOverflow] = {2, 3, 4, 5};
  style.offsets[GUIStyleRecord::kPadding] = {6, 0, 2, 0};
  style.Draw(state, Rectf(10.4f, 20.6f, 100, 20), content, false, false, false, false);
  ASSERT_EQ(renderer.draws.size(), 2u);
  // The rectangle is first rounded to (10, 21). The overflow then gives x = 10 - 2, y = 21 - 4,
  // width 100 + 2 + 3 and height 20 + 4 + 5. Padding counts from the rounded rectangle and not
  // from the widened one, so the text is at (10 + 6, 21 + 2).
  EXPECT_EQ(renderer.draws[0].rect, Rectf(8, 17, 105, 29));
  EXPECT_EQ(renderer.draws[1].rect, Rectf(16, 23, 50, 16));
}

TEST_F(GUIStyleDrawing, RectsBelowTheVisibleAreaAreCulledAndClippedContentOutsideIsNotDrawn) {
  Vector2f scroll(0, 0);
  // The visible area is 100 x 50, so a top edge at 60 lies below it and a left edge at 300 lies to
  // its right.
  state.clip.Push(*state.event, Rectf(0, 0, 100, 50), scroll, Vector2f(0, 0));
  style.Draw(state, Rectf(0, 60, 100, 20), content, false, false, false, false);
  EXPECT_TRUE(renderer.draws.empty()) << "below: culled";
  style.Draw(state, Rectf(300, 0, 100, 20), content, false, false, false, false);
  EXPECT_EQ(renderer.draws.size(), 2u) << "to the right: still drawn";

  renderer.draws.clear();
  style.clipping = 1;
  // Nineteen units make 190 px of text for a field 20 px wide, so the content overflows the field
  // as well as lying outside the visible area.
  content.text = u"a much longer label";
  style.Draw(state, Rectf(300, 0, 20, 20), content, false, false, false, false);
  ASSERT_EQ(renderer.draws.size(), 1u) << "background only";
  EXPECT_EQ(renderer.draws[0].what, "image");
}

TEST_F(GUIStyleDrawing, MeasuringContents) {
  GUIContentRecord text;
  text.text = std::u16string(20, u'x');  // 200 px
  style.wordWrap = true;
  float minimum = 0, maximum = 0;
  ASSERT_TRUE(style.CalcMinMaxWidth(state, text, minimum, maximum));
  EXPECT_FLOAT_EQ(minimum, 32);
  EXPECT_FLOAT_EQ(maximum, 200);
  style.wordWrap = false;

  style.offsets[GUIStyleRecord::kPadding] = {1, 2, 3, 4};
  style.fixedWidth = 100;
  Vector2f size = style.CalcSize(state, text);
  // The fixed width replaces the measured 200 px and the padding is not added to it, while the
  // height still gains 3 + 4.
  EXPECT_FLOAT_EQ(size.x, 100);
  EXPECT_FLOAT_EQ(size.y, 16 + 7);
  style.fixedWidth = 0;
  size = style.CalcSize(state, GUIContentRecord{});
  EXPECT_FLOAT_EQ(size.x, 3) << "empty content: the padding";
  EXPECT_FLOAT_EQ(size.y, 16 + 7) << "and the line height";
  style.offsets[GUIStyleRecord::kPadding] = {};

  GUIContentRecord imageAndText;
  imageAndText.text = std::u16string(5, u'x');  // 50 px
  imageAndText.image = 3;
  renderer.sizes[3] = {100, 100};
  // The text takes 50 of the 100 px and the image gets the rest. The zero height does not limit
  // the result.
  size = style.CalcSize(state, imageAndText, {100, 0});
  EXPECT_FLOAT_EQ(size.x, 100);
  EXPECT_FLOAT_EQ(size.y, 50) << "the image fitted to the width: 50 x 50";
  // The height for a width of 80 is the image's full 100, not the 30 px that would remain beside
  // the text.
  EXPECT_FLOAT_EQ(style.CalcHeight(state, imageAndText, 80), 100);
  SetGUIStyleRenderer(nullptr);
  EXPECT_FALSE(style.CalcMinMaxWidth(state, text, minimum, maximum)) << "no text side";
  EXPECT_FLOAT_EQ(style.CalcSize(state, text).x, 0);
  SetGUIStyleRenderer(&renderer);
}

// Random rectangles, sizes, placements and alignments (fixed seeds): the content rectangles are
// finite, whole-pixel at their anchor, and images never grow.
TEST(GUIContentRects, RandomLayoutsStayFiniteAndImagesNeverGrow) {
  uint32_t x = 12345;
  // Returns a whole number from 0 to n - 1 as a float. The low eight bits are dropped because they
  // repeat with short periods in a generator that wraps at a power of two.
  auto next = [&x](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return float((x >> 8) % n);
  };
  for (int i = 0; i < 2000; ++i) {
    const Rectf padded(next(200) - 50, next(200) - 50, next(300) + 1, next(300) + 1);
    // About one image in three has zero width but a positive height, so a scale derived from the
    // image size must cope with zero and still give finite results.
    const Vector2f image(next(3) ? next(128) + 1 : 0, next(128) + 1);
    const Vector2f text(next(250), next(40));
    // Positions run to 4 and alignments to 10, past the last known value of both, so the fallbacks
    // are exercised too.
    const int32_t position = int32_t(next(5));
    const GUIContentRects r =
        CalcContentRects(padded, image, text, position, int32_t(next(11)), Vector2f(next(9) - 4, next(9) - 4));
    for (float v :
         {r.image.x, r.image.y, r.image.width, r.image.height, r.text.x, r.text.y, r.totalWidth, r.totalHeight})
      ASSERT_TRUE(std::isfinite(v)) << i;
    EXPECT_LE(r.image.width, image.x) << i;
    EXPECT_LE(r.image.height, image.y) << i;
    if (r.image.width > 0 && position != 0) {
      EXPECT_EQ(r.image.x, std::floor(r.image.x)) << i;
    }
  }
}

TEST_F(GUIStyleDrawing, TextFieldsDrawTheirCursorSelectionAndUnderlineOnlyWhileEnabled) {
  style.wordWrap = true;
  style.contentOffset = Vector2f(1, 0);
  GUIContentRecord field;
  field.text = u"abcdefghijkl";  // 4 units a line in a 40-wide field
  const Rectf rect(0, 0, 40, 60);
  EXPECT_EQ(GetCursorPixelPosition(style, state, rect, field, 5).x, 11) << "plus the content offset";
  EXPECT_EQ(GetCursorStringIndex(style, state, rect, field, Vector2f(21, 17)), 6);
  EXPECT_EQ(GetNumCharactersThatFit(style, state, field.text, 35), 3);
  style.contentOffset = Vector2f(0, 0);

  // Returns the plain rectangles drawn since the last call and then clears the whole list,
  // including images and text.
  auto rects = [&] {
    std::vector<Rectf> out;
    for (const auto& draw : renderer.draws)
      if (draw.what == "rect") out.push_back(draw.rect);
    renderer.draws.clear();
    return out;
  };
  GUITextSelection selection;
  selection.keyboardFocus = true;
  selection.firstIndex = 1;
  selection.lastIndex = 10;
  DrawWithTextSelection(style, state, rect, field, selection);
  // Index 1 starts at x = 10 and runs to the line's end, and the middle line is covered in full.
  // Index 10 is column 2 of the third line, so that part is 20 px wide plus one.
  EXPECT_EQ(rects(), (std::vector<Rectf>{{10, 0, 30, 16}, {0, 16, 40, 16}, {0, 32, 21, 16}})) << "three lines";
  selection.lastIndex = 8;
  DrawWithTextSelection(style, state, rect, field, selection);
  EXPECT_EQ(rects().size(), 2u) << "a selection ending at the start of a line draws two";
  selection.firstIndex = selection.lastIndex = 12;
  style.wordWrap = false;
  DrawWithTextSelection(style, state, Rectf(0, 0, 120, 16), field, selection);
  EXPECT_EQ(rects(), (std::vector<Rectf>{{119, 0, 1, 16}})) << "at the end, on the right edge: one pixel left";
  selection.composition = true;
  selection.firstIndex = 2;
  selection.lastIndex = 5;
  DrawWithTextSelection(style, state, Rectf(0, 0, 200, 16), field, selection);
  const std::vector<Rectf> underline = rects();
  ASSERT_EQ(underline.size(), 2u) << "the underline, then the cursor at the last index";
  // The underline runs from 2 * 10 to 5 * 10 and is one pixel wider, like the last line of a
  // selection.
  EXPECT_EQ(underline[0], Rectf(20, 0.95f * 16 - 1, 31, 1));
  EXPECT_EQ(underline[1], Rectf(50, 0, 1, 16));

  state.enabled = false;
  DrawWithTextSelection(style, state, Rectf(0, 0, 200, 16), field, selection);
  DrawStyleCursor(style, state, rect, field, 3, ColorRGBAf(1, 1, 1, 1));
  // The count is taken first because rects() empties the list.
  const size_t drawn = renderer.draws.size();
  EXPECT_TRUE(rects().empty()) << "disabled: no cursor, selection or underline";
  EXPECT_EQ(drawn, 2u) << "but the background and content";
}

TEST(GUIClipTexture, OnlyTheInnerTexelsAreOpaque) {
  uint8_t texels[256];
  // The buffer is 16 x 16 with one byte per texel, row by row. A border one texel wide stays 0,
  // leaving 14 x 14 opaque texels.
  FillGUIClipTexels(texels);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(texels[y * 16 + x], (x >= 1 && x <= 14 && y >= 1 && y <= 14) ? 255 : 0) << x << "," << y;
}

}  // namespace
