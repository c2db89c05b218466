// The sprite widget base: its settings, minimum sizes, drawing coordinates and colours, and the
// five fillers (simple, sliced, tiled, filled with its radial cuts, advanced).
#include <algorithm>
#include <set>
#include <vector>

#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestClasses.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UISpriteBase;
using WidgetToolkitTests::TestSpriteWidget;
using SpriteType = UISpriteBase::Type;
using FillDir = UISpriteBase::FillDirection;

// Runs the sprite fillers directly, without a panel, and checks the vertices, texture coordinates
// and colours they produce. A test makes a sprite with NewSprite, sets its border, texture or fill
// through plain fields, and calls Fill, which copies the result into this struct. A quad is four
// vertices, so the counts tell how many regions or tiles were drawn, and Lines reduces the
// vertices to the grid lines they lie on. The first few tests ask the setters, minimum sizes,
// coordinates and drawing colour without filling.
struct FilledGeometry {
  std::vector<VE::Vector3> verts;
  std::vector<VE::Vector2> uvs;
  std::vector<VE::Color> cols;
  // The set drops repeated values and sorts the rest, so a grid gives its lines in rising order.
  // Values are compared exactly: two that differ by rounding would count as two lines.
  std::vector<float> Lines(bool ys) const {
    std::set<float> s;
    for (const VE::Vector3& v : verts) s.insert(ys ? v.y : v.x);
    return std::vector<float>(s.begin(), s.end());
  }
};

class SpriteGeometryTest : public DrawingTest {
 protected:
  // The fields are written directly, past the setters and whatever limits they apply. The final
  // alpha is set to 1 by hand because no panel works it out here, and the drawing colour depends
  // on it.
  TestSpriteWidget* NewSprite(int32_t w, int32_t h, SpriteType type,
                              Tarq::UIWidget::Pivot pivot = Tarq::UIWidget::Pivot::Center) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Sprite"));
    auto* s = object->AddComponentGeneric<TestSpriteWidget>();
    s->width = w;
    s->height = h;
    s->pivot = pivot;
    s->type = type;
    s->cachedFinalAlpha = 1.0f;
    return s;
  }
  // New lists on each call keep one fill out of the next. The loops go by size and not by the
  // buffer's length, since a list's buffer can be longer than its contents. Each vertex must have
  // one coordinate and one colour, which is checked for every fill.
  static FilledGeometry Fill(TestSpriteWidget* s) {
    auto* v = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
    auto* u = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
    auto* c = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
    s->FillGeometry(v, u, c, s->testOuter, s->testInner);
    FilledGeometry g;
    for (int32_t i = 0; i < v->size; ++i) g.verts.push_back((*v->buffer)[size_t(i)]);
    for (int32_t i = 0; i < u->size; ++i) g.uvs.push_back((*u->buffer)[size_t(i)]);
    for (int32_t i = 0; i < c->size; ++i) g.cols.push_back((*c->buffer)[size_t(i)]);
    EXPECT_EQ(g.verts.size(), g.uvs.size());
    EXPECT_EQ(g.verts.size(), g.cols.size());
    return g;
  }
};

TEST_F(SpriteGeometryTest, SettersClampAndRaiseChangedOnlyOnADifference) {
  TestSpriteWidget* s = NewSprite(10, 10, SpriteType::Filled);
  s->SetFillAmount(1.5f);
  EXPECT_EQ(s->GetFillAmount(), 1.0f);
  s->SetFillAmount(-0.2f);
  EXPECT_EQ(s->GetFillAmount(), 0.0f);
  // The amount is already 0 after the clamp above, so the flag has to be lowered before the same
  // value is set again.
  s->changed = false;
  s->SetFillAmount(0.0f);
  EXPECT_FALSE(s->changed) << "the current value again raises nothing";
  // A new sprite already fills by Radial360 without inversion, so neither of these calls is a
  // change.
  s->SetFillDirection(FillDir::Radial360);
  s->SetInvert(false);
  EXPECT_FALSE(s->changed);
  s->SetInvert(true);
  EXPECT_TRUE(s->changed);
  s->changed = false;
  s->SetFillDirection(FillDir::Vertical);
  EXPECT_TRUE(s->changed);
  s->changed = false;
  s->SetType(SpriteType::Filled);
  s->SetFlip(UISpriteBase::Flip::Nothing);
  EXPECT_FALSE(s->changed) << "the same type or flip does not mark the widget";
}

TEST_F(SpriteGeometryTest, MinimumSizeFollowsTheBorderOfBorderedTypes) {
  struct Case {
    SpriteType type;
    VE::Vector4 border;
    float pixelSize;
    int32_t minWidth, minHeight;
  };
  // The border is left, bottom, right, top. For {3, 5, 4, 6} the width needs 3 + 4 = 7 and the
  // height 5 + 6 = 11. The pixel size scales the sum, (3 + 3) x 2 = 12, and 2 is the least for a
  // zero border and for the types that ignore the border, even one of 30.
  const Case cases[] = {
      {SpriteType::Sliced, {3, 5, 4, 6}, 1.0f, 8, 12},  // 7 and 11 raised to even
      {SpriteType::Advanced, {3, 5, 4, 6}, 1.0f, 8, 12},  {SpriteType::Sliced, {0, 0, 0, 0}, 1.0f, 2, 2},
      {SpriteType::Tiled, {3, 5, 4, 6}, 1.0f, 2, 2},      {SpriteType::Filled, {3, 5, 4, 6}, 1.0f, 2, 2},
      {SpriteType::Simple, {30, 30, 30, 30}, 1.0f, 2, 2}, {SpriteType::Sliced, {3, 3, 3, 3}, 2.0f, 12, 12},
  };
  for (const Case& c : cases) {
    TestSpriteWidget* s = NewSprite(10, 10, c.type);
    s->testBorder = c.border;
    s->testPixelSize = c.pixelSize;
    EXPECT_EQ(s->get_minWidth(), c.minWidth) << int(c.type) << " border " << c.border.x;
    EXPECT_EQ(s->get_minHeight(), c.minHeight) << int(c.type) << " border " << c.border.x;
  }
}

TEST_F(SpriteGeometryTest, FlipMirrorsTheDrawingCoordinates) {
  struct Case {
    int32_t flip;
    VE::Vector4 uvs;
  };
  // The rectangle at (0.25, 0.5) of size 0.5 x 0.5 has the edges 0.25, 0.5, 0.75 and 1. Flip 1
  // swaps the x pair, 2 the y pair and 3 both, while an unknown value such as 7 counts as not
  // flipped.
  const Case cases[] = {{0, {0.25f, 0.5f, 0.75f, 1.0f}},
                        {1, {0.75f, 0.5f, 0.25f, 1.0f}},
                        {2, {0.25f, 1.0f, 0.75f, 0.5f}},
                        {3, {0.75f, 1.0f, 0.25f, 0.5f}},
                        {7, {0.25f, 0.5f, 0.75f, 1.0f}}};
  TestSpriteWidget* s = NewSprite(10, 10, SpriteType::Simple);
  s->outerUV = VE::Rect{0.25f, 0.5f, 0.5f, 0.5f};
  for (const Case& c : cases) {
    s->flip = UISpriteBase::Flip(c.flip);
    const VE::Vector4 u = s->GetDrawingUVs();
    EXPECT_EQ(u.x, c.uvs.x) << c.flip;
    EXPECT_EQ(u.y, c.uvs.y) << c.flip;
    EXPECT_EQ(u.z, c.uvs.z) << c.flip;
    EXPECT_EQ(u.w, c.uvs.w) << c.flip;
  }
}

TEST_F(SpriteGeometryTest, DrawingColourIsPremultipliedByTheFinalAlpha) {
  TestSpriteWidget* s = NewSprite(10, 10, SpriteType::Simple);
  s->color = VE::Color{1.0f, 0.5f, 0.2f, 1.0f};
  s->cachedFinalAlpha = 0.5f;
  s->testPremultiplied = true;
  VE::Color c = s->GetDrawingColor();
  EXPECT_EQ(c.r, 0.5f);
  // Each colour channel is multiplied once, 0.5 x 0.5 = 0.25, while the alpha stays 0.5 and is not
  // multiplied by itself.
  EXPECT_EQ(c.g, 0.25f);
  EXPECT_EQ(c.b, 0.1f);
  EXPECT_EQ(c.a, 0.5f);
  s->cachedFinalAlpha = 1.0f;
  c = s->GetDrawingColor();
  EXPECT_EQ(c.g, 0.5f) << "alpha 1 leaves the colour";
  // Without premultiplying, the final alpha goes into the alpha channel only and the colour keeps
  // its 0.5.
  s->testPremultiplied = false;
  s->cachedFinalAlpha = 0.5f;
  c = s->GetDrawingColor();
  EXPECT_EQ(c.g, 0.5f);
  EXPECT_EQ(c.a, 0.5f);
}

TEST_F(SpriteGeometryTest, GradientColoursTheLowerAndUpperVertices) {
  TestSpriteWidget* s = NewSprite(10, 10, SpriteType::Simple);
  s->applyGradient = true;
  const FilledGeometry g = Fill(s);
  ASSERT_EQ(g.cols.size(), 4u);
  // A quad goes lower left, upper left, upper right, lower right, so the bottom colour 0.7 belongs
  // to vertices 0 and 3.
  const float expected[4] = {0.7f, 1.0f, 1.0f, 0.7f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g.cols[i].r, expected[i]) << i;
    EXPECT_EQ(g.cols[i].a, 1.0f);
  }
  // Sliced: the bottom row of cells takes the bottom colour, the top row the top one.
  s->type = SpriteType::Sliced;
  s->testBorder = VE::Vector4{2, 2, 2, 2};
  const FilledGeometry sliced = Fill(s);
  ASSERT_EQ(sliced.cols.size(), 36u);
  // The rows lie at -5, -3, 3 and 5. Both edges of the bottom row take 0.7 and both edges of the
  // top row 1, so the change of colour falls wholly within the middle row.
  for (size_t i = 0; i < 36; ++i) EXPECT_EQ(sliced.cols[i].r, sliced.verts[i].y > -3.0f ? 1.0f : 0.7f) << i;
}

TEST_F(SpriteGeometryTest, SlicedGridLinesKeepTheBorderInPixels) {
  TestSpriteWidget* s = NewSprite(100, 40, SpriteType::Sliced);
  s->testBorder = VE::Vector4{10, 5, 20, 8};
  FilledGeometry g = Fill(s);
  EXPECT_EQ(g.verts.size(), 36u);
  // Left 10 and right 20 give -50 + 10 = -40 and 50 - 20 = 30; bottom 5 and top 8 give -15 and 12.
  EXPECT_EQ(g.Lines(false), (std::vector<float>{-50, -40, 30, 50}));
  EXPECT_EQ(g.Lines(true), (std::vector<float>{-20, -15, 12, 20}));
  s->flip = UISpriteBase::Flip::Horizontally;
  g = Fill(s);
  // A flip mirrors the borders too: 20 now lies on the left, -50 + 20 = -30, and 10 on the right,
  // 50 - 10 = 40.
  EXPECT_EQ(g.Lines(false), (std::vector<float>{-50, -30, 40, 50}));
  EXPECT_EQ(g.uvs[0].x, 1.0f) << "mirrored: the left column reads the right edge";
  s->flip = UISpriteBase::Flip::Nothing;
  s->centerType = UISpriteBase::AdvancedType::Invisible;
  // Eight of the nine cells remain, 8 x 4 = 32.
  EXPECT_EQ(Fill(s).verts.size(), 32u);
  // The centre is still invisible here, yet the quad is drawn: without a border the sprite is
  // treated as a simple one, which does not look at the centre type.
  s->testBorder = VE::Vector4{0, 0, 0, 0};
  g = Fill(s);
  ASSERT_EQ(g.verts.size(), 4u) << "a zero border draws the simple quad";
  EXPECT_EQ(g.verts[0].x, -50.0f);
  EXPECT_EQ(g.verts[2].y, 20.0f);
}

TEST_F(SpriteGeometryTest, TiledRepeatsTheInnerRectangleAndCutsTheLastTile) {
  TestSpriteWidget* s = NewSprite(100, 20, SpriteType::Tiled);
  s->testTexture = NewTexture2D(30, 20);
  s->testInner = VE::Rect{0.0f, 0.0f, 1.0f, 1.0f};
  FilledGeometry g = Fill(s);
  ASSERT_EQ(g.verts.size(), 16u) << "four tiles in one row";
  // Tiles of 30 start at -50, -20, 10 and 40. The fourth, vertices 12 to 15, has 10 of its 30
  // units left, so its coordinates stop at a third.
  EXPECT_EQ(g.verts[12].x, 40.0f);
  EXPECT_EQ(g.verts[14].x, 50.0f) << "the last tile is 10 wide";
  EXPECT_FLOAT_EQ(g.uvs[14].x, 1.0f / 3.0f);
  EXPECT_EQ(g.uvs[12].x, 0.0f);
  s->testTexture = NewTexture2D(3, 20);
  // Half of a 3 px texture makes the tile 1.5 px wide.
  s->testInner = VE::Rect{0.0f, 0.0f, 0.5f, 1.0f};
  EXPECT_TRUE(Fill(s).verts.empty()) << "a 1.5 px tile draws nothing";
  s->testTexture = nullptr;
  EXPECT_TRUE(Fill(s).verts.empty());
}

TEST_F(SpriteGeometryTest, FilledCutsLinearly) {
  // The lower left pivot puts the origin in the corner, so a cut lies at amount x size.
  TestSpriteWidget* s = NewSprite(100, 50, SpriteType::Filled, Tarq::UIWidget::Pivot::BottomLeft);
  s->fillAmount = 0.0009f;
  EXPECT_TRUE(Fill(s).verts.empty());
  // A full amount gives the whole rectangle as one quad for each of these direction values, the
  // radial ones included.
  for (int32_t dir = 0; dir <= 5; ++dir) {
    s->fillAmount = 1.0f;
    s->fillDirection = FillDir(dir);
    const FilledGeometry g = Fill(s);
    ASSERT_EQ(g.verts.size(), 4u) << dir;
    EXPECT_EQ(g.verts[0].x, 0.0f);
    EXPECT_EQ(g.verts[2].x, 100.0f);
    EXPECT_EQ(g.verts[2].y, 50.0f);
  }
  s->fillDirection = FillDir::Horizontal;
  s->fillAmount = 0.25f;
  FilledGeometry g = Fill(s);
  ASSERT_EQ(g.verts.size(), 4u);
  EXPECT_EQ(g.verts[0].x, 0.0f);
  EXPECT_EQ(g.verts[2].x, 25.0f);
  EXPECT_EQ(g.uvs[2].x, 0.25f);
  s->invert = true;
  g = Fill(s);
  // Inverted, the quarter lies at the far end, from 100 - 25 = 75, and the coordinates move along
  // with it.
  EXPECT_EQ(g.verts[0].x, 75.0f);
  EXPECT_EQ(g.verts[2].x, 100.0f);
  EXPECT_EQ(g.uvs[0].x, 0.75f);
  s->fillDirection = FillDir::Vertical;
  s->invert = false;
  g = Fill(s);
  // Vertex 1 is the upper left corner, at 0.25 x 50 = 12.5.
  EXPECT_EQ(g.verts[1].y, 12.5f);
}

TEST_F(SpriteGeometryTest, Radial90CutsAlongTheAngle) {
  TestSpriteWidget* s = NewSprite(2, 2, SpriteType::Filled, Tarq::UIWidget::Pivot::BottomLeft);
  // A unit square makes the positions equal to the texture coordinates, so one row of corners
  // serves for both.
  s->width = 1;
  s->height = 1;
  s->fillDirection = FillDir::Radial90;
  s->fillAmount = 0.5f;
  struct Case {
    bool invert;
    float corners[8];
  };
  // Half of 90 degrees cuts along the diagonal. The quad keeps four vertices but becomes a
  // triangle: the upper left corner moves to (1, 1) and leaves the part below the diagonal, or,
  // inverted, the lower right corner moves there and leaves the part above.
  const Case cases[] = {{false, {0, 0, 1, 1, 1, 1, 1, 0}}, {true, {0, 0, 0, 1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    s->invert = c.invert;
    const FilledGeometry g = Fill(s);
    ASSERT_EQ(g.verts.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(g.verts[i].x, c.corners[2 * i], 1e-6f) << c.invert << " corner " << i;
      EXPECT_NEAR(g.verts[i].y, c.corners[2 * i + 1], 1e-6f) << c.invert << " corner " << i;
      EXPECT_NEAR(g.uvs[i].x, c.corners[2 * i], 1e-6f) << "the coordinates are cut alike";
    }
  }
}

TEST_F(SpriteGeometryTest, Radial360GrowsFromTheTopCentre) {
  TestSpriteWidget* s = NewSprite(100, 100, SpriteType::Filled, Tarq::UIWidget::Pivot::BottomLeft);
  s->fillDirection = FillDir::Radial360;
  struct Case {
    float amount;
    bool invert;
    size_t quads;
    float x0, x1;  // the horizontal extent of everything drawn
  };
  // A quarter fills exactly one 50 x 50 quadrant and a half fills two, so no cut falls inside a
  // quadrant and undrawn quadrants add no vertices. From the top centre the fill grows over the
  // left side, or over the right side when inverted.
  const Case cases[] = {
      {0.25f, false, 1, 0, 50}, {0.25f, true, 1, 50, 100}, {0.5f, false, 2, 0, 50}, {0.5f, true, 2, 50, 100}};
  for (const Case& c : cases) {
    s->fillAmount = c.amount;
    s->invert = c.invert;
    const FilledGeometry g = Fill(s);
    ASSERT_EQ(g.verts.size(), 4 * c.quads) << c.amount << " " << c.invert;
    const std::vector<float> xs = g.Lines(false), ys = g.Lines(true);
    EXPECT_EQ(xs, (std::vector<float>{c.x0, c.x1})) << c.amount << " " << c.invert;
    if (c.quads == 1)
      EXPECT_EQ(ys, (std::vector<float>{50, 100})) << "exactly the top quarter";
    else
      EXPECT_EQ(ys, (std::vector<float>{0, 50, 100}));
  }
}

TEST_F(SpriteGeometryTest, AdvancedDrawsEachRegionByItsOwnKind) {
  using AT = UISpriteBase::AdvancedType;
  TestSpriteWidget* s = NewSprite(100, 40, SpriteType::Advanced);
  s->testTexture = NewTexture2D(40, 40);
  s->testBorder = VE::Vector4{10, 10, 10, 10};
  s->testOuter = VE::Rect{0.0f, 0.0f, 1.0f, 1.0f};
  s->testInner = VE::Rect{0.25f, 0.25f, 0.5f, 0.5f};  // 20 x 20 px inside the border
  EXPECT_EQ(Fill(s).verts.size(), 36u) << "every region one quad";
  // With both edges beside it invisible a corner goes as well, so hiding the four edges leaves the
  // centre alone, from -50 + 10 = -40 to 40.
  s->leftType = s->rightType = s->bottomType = s->topType = AT::Invisible;
  FilledGeometry g = Fill(s);
  ASSERT_EQ(g.verts.size(), 4u) << "only the centre";
  EXPECT_EQ(g.verts[0].x, -40.0f);
  EXPECT_EQ(g.verts[2].x, 40.0f);
  s->centerType = AT::Invisible;
  EXPECT_TRUE(Fill(s).verts.empty());
  s->centerType = AT::Sliced;
  s->leftType = s->rightType = s->topType = AT::Sliced;
  g = Fill(s);
  // The bottom corners are kept by the visible left and right edges. Only one of the nine regions
  // is missing, 8 x 4 = 32.
  EXPECT_EQ(g.verts.size(), 32u) << "the bottom edge goes, its corners stay";
  EXPECT_EQ(g.verts[0].x, -50.0f);
  EXPECT_EQ(g.verts[0].y, -20.0f) << "the left-bottom corner comes first";
  // A tiled centre of 80 x 20 in 20 x 20 tiles, and a bottom edge tiled along x.
  s->centerType = AT::Tiled;
  s->bottomType = AT::Tiled;
  g = Fill(s);
  // The centre gives 80 / 20 = 4 tiles in one row, and the bottom edge, also 80 long, is split the
  // same way: 15 quads in all, 60 vertices.
  EXPECT_EQ(g.verts.size(), size_t(4 * (4 + 4 + 1 + 1 + 1 + 4)))
      << "four corners, the bottom edge in four tiles, three edges, the centre in four tiles";
}

TEST_F(SpriteGeometryTest, ATypeOutsideTheRangeDrawsNothing) {
  // No filler belongs to the value 7, so the lists must come back empty.
  TestSpriteWidget* s = NewSprite(10, 10, SpriteType(7));
  EXPECT_TRUE(Fill(s).verts.empty());
}

}  // namespace
}  // namespace widget_toolkit_tests
