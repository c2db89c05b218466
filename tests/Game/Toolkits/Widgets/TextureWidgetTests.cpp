// The texture widget: its texture, material and shader choices, the drawn rectangle of odd
// texture sizes, the aspect-keeping drawn area and the quad it fills.
#include <cmath>

#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIPanel;
using Tarq::UITexture;

// Checks what a texture widget draws by reading its geometry and its draw call. A test puts the
// widget under a new panel, changes its settings and runs a frame, which fills the geometry and
// hands it to the panel. The drawing dimensions and the pixel-perfect size are read without a
// frame, since the widget works them out when asked. In a quad, vertex 0 is the bottom left corner
// and vertex 2 the top right one.
class TextureWidgetTest : public DrawingTest {};

TEST_F(TextureWidgetTest, KeepAspectNarrowsTheDrawnArea) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(200, 100));
  // The drawn area holds fractions of the widget: left, bottom, right and top. The texture is
  // twice as wide as high, so it fills the width and takes the middle half of the height, 0.25 to
  // 0.75.
  w->SetKeepAspect(true);
  w->OnFrame();
  EXPECT_EQ(w->drawArea.x, 0.0f);
  EXPECT_EQ(w->drawArea.y, 0.25f);
  EXPECT_EQ(w->drawArea.z, 1.0f);
  EXPECT_EQ(w->drawArea.w, 0.75f);
  // Switching the setting off resets the area at once, without waiting for the next frame.
  w->SetKeepAspect(false);
  EXPECT_EQ(w->drawArea.y, 0.0f) << "reset to the whole rectangle";
  EXPECT_EQ(w->drawArea.w, 1.0f);
}

TEST_F(TextureWidgetTest, OddTextureLosesOneScaledTexel) {
  UIPanel* panel = NewPanel("Panel");
  // 101 texels over 202 units make 2 units a texel. The odd width gives up one texel, so the right
  // edge goes from 101 to 99; the even height of 50 keeps its whole range.
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(101, 50), 0, 202, 100);
  const VE::Vector4 d = w->GetDrawingDimensions();
  EXPECT_EQ(d.x, -101.0f);
  EXPECT_EQ(d.z, 99.0f) << "2 units off the right";
  EXPECT_EQ(d.y, -50.0f);
  EXPECT_EQ(d.w, 50.0f);
}

TEST_F(TextureWidgetTest, WithoutTextureOrMaterialNothingIsDrawnButTheShaderIsFound) {
  UIPanel* panel = NewPanel("Panel");
  // Without a texture the shader falls back to the toolkit's own, so it can be asked for although
  // the frame makes neither vertices nor a draw call.
  UITexture* w = NewTexture(panel->get_transform(), nullptr);
  EXPECT_FALSE(VE::Present(w->get_mainTexture()));
  ASSERT_TRUE(VE::Present(w->get_shader()));
  EXPECT_EQ(RuntimeApi::StringToUTF8(w->get_shader()->get_name()), Tarq::Texts::kTextureWidgetShader);
  Frame();
  EXPECT_FALSE(w->HasVertices());
  EXPECT_EQ(panel->drawCallList->size, 0);
}

TEST_F(TextureWidgetTest, FillsOneQuadWithTheTextureRectangle) {
  UIPanel* panel = NewPanel("Panel");
  // The 40 x 20 widget is centred on (10, 5) and so covers -10 to 30 and -5 to 15. The texture
  // rectangle is a corner and a size, so its top is 0.5 + 0.25 = 0.75.
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(64, 64), 0, 40, 20);
  w->SetUVRect(VE::Rect{0.25f, 0.5f, 0.5f, 0.25f});
  w->get_transform()->set_localPosition(VE::Vector3{10.0f, 5.0f, 0.0f});
  Frame();
  ASSERT_TRUE(w->HasVertices());
  Tarq::UIGeometryBuffer* g = w->geometry;
  ASSERT_EQ(g->transformedVerts->size, 4);
  const VE::Vector3 bl = (*g->transformedVerts->buffer)[0], tr = (*g->transformedVerts->buffer)[2];
  EXPECT_EQ(bl.x, -10.0f);
  EXPECT_EQ(bl.y, -5.0f);
  EXPECT_EQ(tr.x, 30.0f);
  EXPECT_EQ(tr.y, 15.0f);
  EXPECT_EQ((*g->uvs->buffer)[0].x, 0.25f);
  EXPECT_EQ((*g->uvs->buffer)[2].y, 0.75f);
}

TEST_F(TextureWidgetTest, SwappingTheTextureOfALoneWidgetKeepsItsDrawCall) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4));
  Frame();
  Tarq::UIDrawCall* dc = w->drawCall;
  ASSERT_NE(dc, nullptr);
  VE::Texture2D* other = NewTexture2D(8, 8);
  // As the only widget of its draw call, it can change the texture there directly; no frame runs
  // between the change and the checks. A draw call shared with other widgets could not be changed
  // this way without changing their texture too.
  w->set_mainTexture(other);
  EXPECT_EQ(w->drawCall, dc);
  EXPECT_EQ(dc->get_mainTexture(), other);
  VE::Material* m = NewMaterial();
  w->set_material(m);
  EXPECT_EQ(w->drawCall, nullptr) << "a material change leaves the panel";
  EXPECT_FALSE(w->IsPremultipliedAlpha());
}

}  // namespace
}  // namespace widget_toolkit_tests

namespace widget_toolkit_tests {
namespace {
TEST_F(TextureWidgetTest, RotatedPanelKeepsItsWidgetsAxisAlignedInPanelSpace) {
  UIPanel* panel = NewPanel("Panel");
  // The turn must be applied once. The vertices stay in panel space, where the widget still covers
  // -100 to 100, and the draw call's transform carries the 30 degrees. A quaternion holds the half
  // angle, hence the sine of 15 degrees.
  panel->get_transform()->set_localRotation(VE::Quaternion::FromEulerDegrees(0.0f, 0.0f, 30.0f));
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 0, 200, 100);
  Frame();
  ASSERT_TRUE(w->HasVertices());
  const VE::Vector3 bl = (*w->geometry->transformedVerts->buffer)[0], tr = (*w->geometry->transformedVerts->buffer)[2];
  EXPECT_NEAR(bl.x, -100.0f, 1e-4f);
  EXPECT_NEAR(bl.y, -50.0f, 1e-4f);
  EXPECT_NEAR(tr.x, 100.0f, 1e-4f);
  EXPECT_NEAR(tr.y, 50.0f, 1e-4f);
  ASSERT_NE(w->drawCall, nullptr);
  const VE::Quaternion q = w->drawCall->get_cachedTransform()->get_rotation();
  EXPECT_NEAR(q.z, std::sin(15.0f * 3.14159265f / 180.0f), 1e-4f) << "the draw call turns with its panel";
}
}  // namespace
}  // namespace widget_toolkit_tests

namespace widget_toolkit_tests {
namespace {
TEST_F(TextureWidgetTest, DrawsEverySpriteTypeOfTheTexture) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(40, 20), 0, 100, 40);
  // The border is left, bottom, right and top in texels. The widget spans -20 to 20 in height, so
  // the bottom border ends at -20 + 5 = -15.
  w->SetBorder(VE::Vector4{10, 5, 10, 5});
  w->SetType(Tarq::UISpriteBase::Type::Sliced);
  Frame();
  ASSERT_EQ(w->geometry->verts->size, 36) << "sliced: nine quads";
  EXPECT_EQ((*w->geometry->verts->buffer)[1].y, -15.0f) << "the bottom border keeps its 5 pixels";
  EXPECT_EQ((*w->geometry->uvs->buffer)[1].y, 0.25f) << "5 of 20 texels";
  w->SetType(Tarq::UISpriteBase::Type::Filled);
  w->SetFillDirection(Tarq::UISpriteBase::FillDirection::Horizontal);
  w->SetFillAmount(0.5f);
  Frame();
  ASSERT_EQ(w->geometry->verts->size, 4);
  EXPECT_EQ((*w->geometry->verts->buffer)[2].x, 0.0f) << "half of -50..50";
  // The tile is the texture without its borders, 40 - 20 by 20 - 10. That makes 5 columns and 4
  // rows of one quad each, 80 vertices.
  w->SetType(Tarq::UISpriteBase::Type::Tiled);
  Frame();
  EXPECT_EQ(w->geometry->verts->size, 4 * 5 * 4) << "20 x 10 inner tiles over 100 x 40";
}

TEST_F(TextureWidgetTest, MirroredOddTextureLosesItsTexelOnTheOtherSide) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(101, 50), 0, 202, 100);
  // The flip moves the given-up texel to the left: -101 + 2 = -99, while the right edge reaches
  // its full 101.
  w->SetFlip(Tarq::UISpriteBase::Flip::Horizontally);
  const VE::Vector4 d = w->GetDrawingDimensions();
  EXPECT_EQ(d.x, -99.0f);
  EXPECT_EQ(d.z, 101.0f);
  w->SetType(Tarq::UISpriteBase::Type::Tiled);
  EXPECT_EQ(w->GetDrawingDimensions().x, -101.0f) << "tiled keeps the whole rectangle";
}

TEST_F(TextureWidgetTest, PixelPerfectTakesTheTextureSizeMadeEven) {
  UIPanel* panel = NewPanel("Panel");
  // The odd width of 31 goes up to 32, and the even height stays at 20.
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(31, 20), 0, 10, 10);
  w->MakePixelPerfect();
  EXPECT_EQ(w->GetWidth(), 32);
  EXPECT_EQ(w->GetHeight(), 20);
  w->SetType(Tarq::UISpriteBase::Type::Sliced);
  w->SetBorder(VE::Vector4{2, 2, 2, 2});
  // A size unlike the texture's, so a second fit to the texture would show. The least width of 4
  // is the left and right borders together, below which they would overlap.
  w->SetDimensions(50, 50);
  w->MakePixelPerfect();
  EXPECT_EQ(w->GetWidth(), 50) << "a bordered sliced texture keeps its size";
  EXPECT_EQ(w->get_minWidth(), 4);
}
}  // namespace
}  // namespace widget_toolkit_tests
