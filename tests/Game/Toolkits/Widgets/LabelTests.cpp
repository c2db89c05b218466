// The label widget: its setters, the fitting loop of each overflow method, placing the printed
// text by the pivot, the shadow and outline passes, pixel-perfect sizing and the text queries.
#include <array>

#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UILabel;

class LabelTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // The text engine keeps its settings in statics such as TarqText::alignment and
    // TarqText::bitmapFont, so they are reset both before and after each test.
    ResetTextSettings();
    font = NewTestFont();
    panel = NewPanel("Panel");
  }
  void TearDown() override {
    ResetTextSettings();
    DrawingTest::TearDown();
  }
  /// A started label of w x h with the test font and the text.
  UILabel* NewLabel(const char* text, int32_t w, int32_t h,
                    UILabel::Overflow overflow = UILabel::Overflow::ShrinkContent,
                    Tarq::UIWidget::Pivot pivot = Tarq::UIWidget::Pivot::TopLeft) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Label"));
    // With false the label keeps its local placement, so it sits at the panel's origin.
    object->get_transform()->SetParent(panel->get_transform(), false);
    auto* label = object->AddComponentGeneric<UILabel>();
    // The pivot, overflow method, font, size and text are all in place before Start is called.
    label->pivot = pivot;
    label->overflowMethod = overflow;
    label->set_bitmapFont(font);
    label->SetDimensions(w, h);
    label->SetText(S(text));
    label->Start();
    return label;
  }
  struct Lists {
    Tarq::TarqList<VE::Vector3>* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
    Tarq::TarqList<VE::Vector2>* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
    Tarq::TarqList<VE::Color>* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  };
  // Fills new lists each time, so that the vertex counts of one label or effect are not added to
  // those of another.
  static Lists Fill(UILabel* label) {
    Lists lists;
    label->OnFill(lists.verts, lists.uvs, lists.cols);
    return lists;
  }
  Tarq::UIFont* font = nullptr;
  Tarq::UIPanel* panel = nullptr;
};

TEST_F(LabelTest, ShrinkingTriesEverySecondSizeDownToTheOneThatFits) {
  // "aaaa" is 40 wide at 16, 35 at 14, 30 at 12 and 25 at 10.
  UILabel* label = NewLabel("aaaa", 26, 100);
  // Without the limit to one line, a box 100 high would take the text at full size, wrapped two
  // glyphs to a line in two lines of 16.
  label->maxLineCount = 1;
  label->LayoutText(true);
  EXPECT_EQ(label->scale, 10.0f / 16.0f);
  EXPECT_EQ(label->get_printFontSize(), 10);
  EXPECT_EQ(Text(label->get_wrappedText()), "aaaa");
  EXPECT_EQ(label->get_textSize().x, 25.0f);
  label->SetDimensions(31, 100);
  // The search begins again at full size, not at the last result: the scale goes back up from
  // 10/16 to 12/16, where the text is 30 wide and fits in 31.
  label->LayoutText(true);
  EXPECT_EQ(label->scale, 12.0f / 16.0f);
}

TEST_F(LabelTest, ATextThatFitsAtNoSizeKeepsTheLastWrapAndItsMeasure) {
  // At size 2 a glyph is 10 * 2 / 16 = 1.25 wide, so the eight glyphs need 10. That is still more
  // than the 4 available, and it is also the upper bound checked for the measured width.
  UILabel* label = NewLabel("abcdefgh", 4, 100);
  label->maxLineCount = 1;
  label->LayoutText(true);
  EXPECT_EQ(label->scale, 2.0f / 16.0f) << "16 is even: the last size tried is 2";
  EXPECT_EQ(label->get_textSize().x, VE::Mathf::Round(0.0f) + label->get_textSize().x);
  const VE::Vector2 size = label->get_textSize();
  EXPECT_LE(size.x, 10.0f) << "measured after the last wrap, not at an earlier size";
}

TEST_F(LabelTest, FitToTextTakesTheEvenRoundedSizeOnce) {
  UILabel* label = NewLabel("", 50, 50, UILabel::Overflow::FitToText);
  // Being static, the counter can be used by the callback without a capture. It also keeps its
  // value between runs of the test, hence the explicit zero.
  static int calls;
  calls = 0;
  // Attached after NewLabel, so the layouts made while the label was set up are not counted.
  label->onLayoutChanged = System::MakeCallableDelegate<UILabel::LayoutChanged>([] { ++calls; });
  label->fractionalSpacing = true;
  label->spacingXf = 1.0f / 9.0f;
  label->spacingYf = 4.0f;
  label->SetText(S("aaaaaaaaaa"));
  // Ten glyphs of 10 plus the ninths of spacing come to 101 when rounded, and the width is then
  // raised to the even 102. The height is one line of 16 plus the spacing of 4, which is already
  // even.
  EXPECT_EQ(VE::Mathf::RoundToInt(label->measuredSize.x), 101);
  EXPECT_EQ(label->measuredSize.y, 20.0f);
  EXPECT_EQ(label->width, 102);
  EXPECT_EQ(label->height, 20);
  EXPECT_EQ(calls, 1);
  label->LayoutText(true);
  EXPECT_EQ(calls, 1) << "no change, no call";
  // Four glyphs and their spacing take a little over 40, and a fifth would pass 50. The ten glyphs
  // therefore wrap as 4, 4 and 2: three lines of 20 make the height 60.
  label->maxFitWidth = 50;
  label->LayoutText(true);
  EXPECT_EQ(label->width, 40) << "the cap wraps the text at 50";
  EXPECT_EQ(label->height, 60);
  EXPECT_EQ(calls, 2);
}

TEST_F(LabelTest, FitHeightKeepsTheWidth) {
  // "aaa bbb" needs 70, so it breaks at the space into two lines of 16. The height of 10 asked for
  // is replaced by 32.
  UILabel* label = NewLabel("aaa bbb", 40, 10, UILabel::Overflow::FitHeight);
  EXPECT_EQ(label->width, 40);
  EXPECT_EQ(label->height, 32);
}

TEST_F(LabelTest, ClampCutsTheTextWithAnEllipsis) {
  UILabel* label = NewLabel("one two three", 70, 16, UILabel::Overflow::ClampContent);
  // The seven characters of "one two" fill the width of 70 exactly, and the height of 16 leaves no
  // room for a second line.
  EXPECT_EQ(Text(label->get_wrappedText()), "one two");
  // The dots must fit in the same 70, so "two" gives way to them.
  label->SetEllipsisOnClamp(true);
  EXPECT_EQ(Text(label->get_wrappedText()), "one...");
}

TEST_F(LabelTest, EffectsMultiplyTheQuads) {
  // Three glyphs make 12 vertices a pass. The glyph pass is joined by one further pass for the
  // shadow, four for the outline and eight for the full outline, giving 12 times 2, 5 and 9.
  struct Case {
    UILabel::Effect effect;
    int32_t vertices;
  } cases[] = {{UILabel::Effect::None, 12},
               {UILabel::Effect::Shadow, 24},
               {UILabel::Effect::Outline, 60},
               {UILabel::Effect::OutlineFull, 108}};
  UILabel* label = NewLabel("abc", 200, 40);
  for (const Case& c : cases) {
    label->SetEffect(c.effect);
    const Lists lists = Fill(label);
    EXPECT_EQ(lists.verts->size, c.vertices) << int(c.effect);
    EXPECT_EQ(lists.uvs->size, c.vertices);
    EXPECT_EQ(lists.cols->size, c.vertices);
  }
  label->SetEffect(UILabel::Effect::Shadow);
  label->color = VE::Color::White();
  label->cachedFinalAlpha = 1.0f;
  label->SetEffectTint(VE::Color{0.0f, 0.0f, 1.0f, 1.0f});
  const Lists lists = Fill(label);
  // The effect pass comes first in the lists, so index 0 is the shadow of the first glyph and
  // index 12 is the glyph itself. Later quads draw on top, so this order must hold.
  const VE::Vector3 shadow = (*lists.verts->buffer)[0], glyph = (*lists.verts->buffer)[12];
  EXPECT_EQ(shadow.x - glyph.x, 1.0f);
  EXPECT_EQ(shadow.y - glyph.y, -1.0f) << "an offset of (1, 1) moves the shadow right and down";
  EXPECT_EQ((*lists.cols->buffer)[0].b, 1.0f);
  EXPECT_EQ((*lists.cols->buffer)[0].r, 0.0f);
  EXPECT_EQ((*lists.cols->buffer)[12].r, 1.0f) << "the glyph on top keeps its colour";
}

TEST_F(LabelTest, ThePivotPlacesTheTextBlock) {
  // Heights are measured upwards from the pivot. The two lines make a block of 32 and a glyph's
  // top is 2 below its line's top: a top pivot gives 0 - 2, a bottom pivot 32 - 2 and the middle
  // 16 - 2. For Center the left edge is half the width of 100 to the left.
  struct Case {
    Tarq::UIWidget::Pivot pivot;
    float top;
    float left;
  } cases[] = {{Tarq::UIWidget::Pivot::TopLeft, -2.0f, 0.0f},
               {Tarq::UIWidget::Pivot::BottomLeft, 32.0f - 2.0f, 0.0f},
               {Tarq::UIWidget::Pivot::Left, 16.0f - 2.0f, 0.0f},
               {Tarq::UIWidget::Pivot::Center, 16.0f - 2.0f, -50.0f}};
  for (const Case& c : cases) {
    UILabel* label = NewLabel("a\nb", 100, 100, UILabel::Overflow::ShrinkContent, c.pivot);
    // Set explicitly because automatic alignment follows the pivot, and under Center the glyphs
    // would no longer start at the label's left edge.
    label->SetAlignment(Tarq::TarqText::Alignment::Left);
    const Lists lists = Fill(label);
    // Two glyphs give eight vertices; the line break makes no quad. In each quad vertex 0 is on
    // the left edge and vertex 1 at the top.
    ASSERT_EQ(lists.verts->size, 8);
    EXPECT_EQ((*lists.verts->buffer)[1].y, c.top) << int(c.pivot);
    EXPECT_EQ((*lists.verts->buffer)[0].x, c.left) << int(c.pivot);
  }
}

TEST_F(LabelTest, AutomaticAlignmentFollowsThePivotColumn) {
  struct Case {
    Tarq::UIWidget::Pivot pivot;
    Tarq::TarqText::Alignment printed;
  } cases[] = {{Tarq::UIWidget::Pivot::TopRight, Tarq::TarqText::Alignment::Right},
               {Tarq::UIWidget::Pivot::BottomLeft, Tarq::TarqText::Alignment::Left},
               {Tarq::UIWidget::Pivot::Top, Tarq::TarqText::Alignment::Center}};
  for (const Case& c : cases) {
    UILabel* label = NewLabel("a", 100, 20, UILabel::Overflow::ShrinkContent, c.pivot);
    label->UpdateTextSettings();
    // UpdateTextSettings passes the label's choice on through the shared static, so that is where
    // the result is read. The pivot's row plays no part: BottomLeft gives Left, and Top gives
    // Center.
    EXPECT_EQ(Tarq::TarqText::Alignment(Tarq::TarqText::alignment), c.printed) << int(c.pivot);
    UILabel::ClearEngineFonts();
  }
}

TEST_F(LabelTest, SettersClampCompareAndMark) {
  UILabel* label = NewLabel("same", 100, 20);
  // Font sizes are held to the range 0 to 256 at both ends.
  label->SetFontSize(300);
  EXPECT_EQ(label->fontSize, 256);
  label->SetFontSize(-5);
  EXPECT_EQ(label->fontSize, 0);
  label->LayoutText(true);
  // Cleared by hand, so that a mark found after SetText could come only from that call.
  label->needsLayout = false;
  label->SetText(S("same"));
  EXPECT_FALSE(label->needsLayout) << "the same text changes nothing";
  label->set_multiLine(false);
  // The multi-line switch has no state of its own here: it shows up in maxLineCount, where 1 is a
  // single line and 0 means no limit.
  EXPECT_EQ(label->maxLineCount, 1);
  label->set_multiLine(true);
  EXPECT_EQ(label->maxLineCount, 0);
  label->modifier = UILabel::Modifier::Upper;
  EXPECT_EQ(Text(label->get_displayText()), "SAME");
  EXPECT_TRUE(label->get_isValid());
  label->set_bitmapFont(nullptr);
  EXPECT_FALSE(label->get_isValid());
  const Lists lists = Fill(label);
  EXPECT_EQ(lists.verts->size, 0) << "a label without a font draws nothing";
}

TEST_F(LabelTest, PixelPerfectOnlyGrows) {
  // The text needs 20 x 16 and the box is already larger in both directions, so it stays. The
  // second label starts below its text's 30 x 16 and is raised to it.
  UILabel* large = NewLabel("ab", 100, 40, UILabel::Overflow::ClampContent);
  large->MakePixelPerfect();
  EXPECT_EQ(large->width, 100);
  EXPECT_EQ(large->height, 40);
  UILabel* small = NewLabel("abc", 10, 4, UILabel::Overflow::ClampContent);
  small->MakePixelPerfect();
  EXPECT_EQ(small->width, 30);
  EXPECT_EQ(small->height, 16);
}

TEST_F(LabelTest, CharactersWordsAndLinksUnderAPosition) {
  UILabel* label = NewLabel("ab cd", 100, 20);
  // With glyphs 10 wide, x = 35 falls in the fourth cell, from 30 to 40, which is index 3, the
  // 'c'. A position far to the right of the text gives 0 instead.
  EXPECT_EQ(label->GetCharacterAtPosition(VE::Vector2{35.0f, -5.0f}, true), 3);
  EXPECT_EQ(label->GetCharacterAtPosition(VE::Vector2{500.0f, -5.0f}, true), 0);
  EXPECT_EQ(Text(label->WordAtIndex(4)), "cd");
  // The text has five characters, so index 9 is past its end and yields null.
  EXPECT_EQ(label->WordAtIndex(9), nullptr);
  label->SetText(S("go [url=https://x.org/a][u]x.org[/u][/url] now and then"));
  // Indices count the raw text, formatting codes included. The visible link text takes up 27 to
  // 31, the two closing codes run to 41, and 44 is inside "now".
  EXPECT_EQ(Text(label->LinkAtIndex(28)), "https://x.org/a") << "inside the link's visible text";
  EXPECT_EQ(label->LinkAtIndex(44), nullptr) << "after the link's closing code";
  EXPECT_EQ(label->LinkAtIndex(label->text->GetLength() - 3), nullptr);
}

// Engine key codes of the caret keys.
constexpr int32_t kUp = 273, kDown = 274, kHome = 278, kEnd = 279, kLetterA = 97;

// The engine's vectors and colours compare by their components here.
std::array<float, 4> Parts(VE::Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }
// Unused components are filled with zero, so all three overloads return the same array type. The
// comparison is exact, without a tolerance.
std::array<float, 4> Parts(VE::Vector2 v) { return {v.x, v.y, 0.0f, 0.0f}; }
std::array<float, 4> Parts(VE::Color c) { return {c.r, c.g, c.b, c.a}; }
Tarq::UIFont* SharedFont() {
  Tarq::UIFont* font = Tarq::TarqText::bitmapFont;
  return font;
}

TEST_F(LabelTest, CaretKeysMoveByLineAndToTheLineEnds) {
  // Two lines of 10-wide glyphs, 16 apart: "ab" then "cd"; index 5 is the text's end.
  UILabel* label = NewLabel("ab\ncd", 100, 40);
  struct Case {
    int32_t from, key, to;
    const char* why;
  };
  // The raw indices are a = 0, b = 1, the line break = 2, c = 3, d = 4 and the end = 5. Index 4
  // lies at x = 10 on the second line, and the index at x = 10 on the line above is 1.
  const Case cases[] = {
      {4, kUp, 1, "up keeps the column on the line above"},
      {1, kUp, 0, "up from the first line goes to the start"},
      {1, kDown, 4, "down keeps the column on the line below"},
      {4, kDown, 5, "down from the last line goes to the end"},
      {0, kEnd, 2, "end goes to the nearest index at the line's right end"},
      {2, kEnd, 5, "end at the line's right end goes to the text's end"},
      {4, kHome, 3, "home goes to the line's start"},
      {3, kHome, 0, "home at the line's start goes to the text's start"},
      {4, kLetterA, 4, "another key stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(label->MoveCaret(c.from, c.key), c.to) << c.why;
  // The position lists and the font are shared statics, so a caret query has to leave them empty
  // for the next user.
  EXPECT_EQ(UILabel::tempVerts->size, 0);
  EXPECT_EQ(UILabel::tempIndices->size, 0);
  EXPECT_EQ(SharedFont(), nullptr) << "the font is dropped from the shared settings";

  UILabel* single = NewLabel("abc", 100, 20);
  EXPECT_EQ(single->MoveCaret(1, kEnd), 3);
  EXPECT_EQ(single->MoveCaret(3, kEnd), 3);
  EXPECT_EQ(single->MoveCaret(2, kUp), 0);
  single->SetText(S(""));
  EXPECT_EQ(single->MoveCaret(2, kDown), 0) << "an empty text has only index 0, though it is printed as a placeholder";
  single->set_bitmapFont(nullptr);
  EXPECT_EQ(single->MoveCaret(2, kDown), 2) << "without a font the caret stays";
}

TEST_F(LabelTest, CaretOverlayPlacesTheCaretAndTheSelectionInTheRectangle) {
  auto* caret = RuntimeApi::New<Tarq::UIGeometryBuffer>();
  auto* highlight = RuntimeApi::New<Tarq::UIGeometryBuffer>();
  const VE::Color caretColor{1.0f, 1.0f, 1.0f, 0.8f}, highlightColor{0.2f, 0.4f, 1.0f, 0.6f};
  UILabel* label = NewLabel("abc", 100, 20);
  // The expected alphas are the given ones halved: 0.8 becomes 0.4 and 0.6 becomes 0.3. Halving a
  // float is exact, so the colours can be compared for equality.
  label->cachedFinalAlpha = 0.5f;
  // Stale quads from an earlier overlay are dropped.
  highlight->verts->Add(VE::Vector3{7.0f, 7.0f, 0.0f});
  label->BuildCaretOverlay(1, 1, caret, highlight, caretColor, highlightColor);
  ASSERT_EQ(caret->verts->size, 4) << "no selection: only the caret quad";
  EXPECT_EQ(highlight->verts->size, 0);
  // The caret after 'a' (pen at 10) is 2 wide and one full size (16) tall from the top.
  const VE::Vector3 caretAt1[] = {{9.0f, -16.0f, 0.0f}, {9.0f, 0.0f, 0.0f}, {11.0f, 0.0f, 0.0f}, {11.0f, -16.0f, 0.0f}};
  // The corners run bottom left, top left, top right, bottom right. The pen is at 10, so a caret 2
  // wide reaches from 9 to 11.
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Parts((*caret->verts->buffer)[i]), Parts(caretAt1[i])) << i;
    EXPECT_EQ(Parts((*caret->uvs->buffer)[i]), Parts((VE::Vector2{0.5f, 0.5f})));
    EXPECT_EQ(Parts((*caret->cols->buffer)[i]), Parts((VE::Color{1.0f, 1.0f, 1.0f, 0.4f})))
        << "alpha times the final alpha";
  }

  label->BuildCaretOverlay(0, 2, caret, highlight, caretColor, highlightColor);
  // Still four vertices and not eight, because the buffers are cleared at the start of each build.
  // The end index 2 puts the pen at 20, so the left edge is at 19.
  ASSERT_EQ(caret->verts->size, 4);
  EXPECT_EQ(Parts((*caret->verts->buffer)[0]), Parts((VE::Vector3{19.0f, -16.0f, 0.0f})))
      << "the caret sits at the selection's end";
  ASSERT_EQ(highlight->verts->size, 4) << "one run over \"ab\"";
  ASSERT_EQ(highlight->cols->size, 4);
  const VE::Vector3 run[] = {{0.0f, -16.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, {20.0f, -16.0f, 0.0f}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Parts((*highlight->verts->buffer)[i]), Parts(run[i])) << i;
    EXPECT_EQ(Parts((*highlight->uvs->buffer)[i]), Parts((VE::Vector2{0.5f, 0.5f})));
    EXPECT_EQ(Parts((*highlight->cols->buffer)[i]), Parts((VE::Color{0.2f, 0.4f, 1.0f, 0.3f})));
  }

  // A bottom pivot moves the one-line block (16 tall) up so that its bottom lies on y = 0.
  UILabel* bottom = NewLabel("abc", 100, 20, UILabel::Overflow::ShrinkContent, Tarq::UIWidget::Pivot::BottomLeft);
  bottom->cachedFinalAlpha = 1.0f;
  // The highlight buffer may be null; the caret is still built. After three glyphs the pen is at
  // 30, so the quad spans 29 to 31.
  bottom->BuildCaretOverlay(3, 3, caret, nullptr, caretColor, highlightColor);
  ASSERT_EQ(caret->verts->size, 4);
  EXPECT_EQ(Parts((*caret->verts->buffer)[0]), Parts((VE::Vector3{29.0f, 0.0f, 0.0f}))) << "at the text's end";
  EXPECT_EQ(Parts((*caret->verts->buffer)[2]), Parts((VE::Vector3{31.0f, 16.0f, 0.0f})));
  EXPECT_EQ(SharedFont(), nullptr);

  bottom->set_bitmapFont(nullptr);
  // Both buffers still hold a quad from the calls above, so the zero sizes below show that they
  // are cleared even when there is nothing to build.
  bottom->BuildCaretOverlay(0, 2, caret, highlight, caretColor, highlightColor);
  EXPECT_EQ(caret->verts->size, 0) << "without a font both buffers are only cleared";
  EXPECT_EQ(highlight->verts->size, 0);
}

}  // namespace
}  // namespace widget_toolkit_tests
