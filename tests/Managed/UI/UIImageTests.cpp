// Images, raw images and the mesh effects: the simple, sliced, tiled and filled meshes with their
// corner orders, the fill settings and their range rules, native and preferred sizes, the alpha
// hit test, the raw image's quad and size, and the shadow, outline and position-as-UV1 rewrites.
//
// Sections: the fixture; filled; simple and sliced; tiled; sizes; alpha hit test; raw image;
// effects.
#include <cmath>
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Graphics/UIImage.h"
#include "Managed/UI/Graphics/UIMeshEffects.h"
#include "Managed/UI/Graphics/UIRawImage.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/Managed/UI/UIWidgetTestScripts.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/LogCapture.h"

// --- the fixture ---------------------------------------------------------------------------------

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

// A plain aggregate, so that expected corners can be written as nested braces in the case tables.
struct XY {
  float x, y;
};
using Corners = std::vector<XY>;

// Fixture for tests that call OnPopulateMesh directly on the shared vertex helper and read the
// corners back, with no rebuild pass in between. A new OnPopulateMesh replaces what the helper
// held, so one helper serves several images in a row. Pass is for the tests that look at dirty
// flags.
class UIImages : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    // The overlay mode lets ScreenPointOf use world coordinates as screen coordinates.
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    vh = RuntimeApi::New<UIC::VertexHelper>();
    Pass();
  }
  void TearDown() override {
    Pass();
    // The helper holds pooled lists until it is disposed, so this comes before the base teardown.
    vh->Dispose();
    UITest::TearDown();
  }
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  ::GameObject* Element(const char* name, float w, float h, Vector2f pivot = Vector2f(0, 0)) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    rect->SetParent(canvasObject->GetTransform());
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    // The default pivot is the minimum corner, which makes vertex positions run from (0, 0) to (w,
    // h). A test about pivots passes its own.
    rect->SetPivot(pivot);
    rect->SetSizeDelta(Vector2f(w, h));
    rect->SetLocalPosition(Vector3f(0, 0, 0));
    return object;
  }
  template <class T>
  T* On(::GameObject* object) {
    // The cast is unchecked and relies on the type object belonging to T.
    return static_cast<T*>(Wrapped(object)->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
  }
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  /// A sprite of `w` x `h` pixels (all of its texture when one is given) with a border.
  static VE::Sprite* Sprite(float w, float h, Vector4f border = Vector4f(0, 0, 0, 0), ::Texture2D* texture = nullptr) {
    auto* sprite =
        static_cast<::Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The defaults must come before the settings below, or they would overwrite them.
    sprite->ResetToDefaults();
    sprite->SetRect(Rectf{0, 0, w, h});
    sprite->SetBorder(border);
    // The sprite's rect and its rect in the texture are kept the same, so sizes and UVs in the
    // tests can be worked out from w and h alone.
    sprite->GetRenderData().textureRect = Rectf{0, 0, w, h};
    if (texture) sprite->GetRenderData().texture = PPtr<::Texture2D>(texture->GetInstanceID());
    return static_cast<VE::Sprite*>(GetOrCreateScriptingWrapper(sprite));
  }
  static ::Texture2D* Texture(int w, int h, const ColorRGBA32* texels = nullptr) {
    auto* texture =
        static_cast<::Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1, 0);
    // The caller's array must hold w * h texels.
    if (texels) texture->SetPixels32(0, texels, w * h);
    texture->SetFilterMode(1);
    return texture;
  }
  /// A point of the image's rect (from its minimum corner) as a screen point of the overlay.
  static VE::Vector2 ScreenPointOf(UIC::Image* image, float x, float y) {
    // The point is given in local coordinates, so it counts from the minimum corner only while the
    // pivot is (0, 0), as it is for images made by ImageOf.
    const VE::Vector3 world = image->get_transform()->TransformPoint(VE::Vector3{x, y, 0});
    return VE::Vector2{world.x, world.y};
  }
  /// An image over a rect of w x h with a sprite whose UV equals its position on a unit rect.
  UIC::Image* ImageOf(float w, float h, VE::Sprite* sprite, UIC::UIImageType type) {
    auto* image = On<UIC::Image>(Element("Image", w, h));
    image->set_sprite(sprite);
    image->set_type(type);
    return image;
  }
  // Returns the vertices in the order in which the mesh code added them. That order is part of
  // what the tests check, as the corner sequence decides the quad's triangles.
  Corners Positions() {
    Corners out;
    VE::UIVertex v{};
    for (int32_t i = 0; i < vh->get_vertexCount(); ++i) {
      vh->ReadVertex(v, i);
      out.push_back({v.position.x, v.position.y});
    }
    return out;
  }
  Corners UVs() {
    Corners out;
    VE::UIVertex v{};
    for (int32_t i = 0; i < vh->get_vertexCount(); ++i) {
      vh->ReadVertex(v, i);
      out.push_back({v.uv0.x, v.uv0.y});
    }
    return out;
  }
  static void ExpectCorners(const Corners& actual, const Corners& expected, const char* what) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The return is needed
    // all the same, because the loop would index past the end of the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4f) << what << " vertex " << i;
      EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4f) << what << " vertex " << i;
    }
  }
  UIC::Image* Filled(UIC::UIFillMethod method, int32_t origin, float amount, bool clockwise) {
    // On a 1 x 1 rect a vertex's position equals its UV, so one list of expected corners serves
    // for both.
    UIC::Image* image = ImageOf(1, 1, Sprite(4, 4), UIC::UIImageType::Filled);
    // The method must be set before the origin, because changing the method resets the origin to
    // 0.
    image->set_fillMethod(method);
    image->set_fillOrigin(origin);
    image->set_fillAmount(amount);
    image->set_fillClockwise(clockwise);
    image->OnPopulateMesh(vh);
    return image;
  }

  ::GameObject* canvasObject = nullptr;
  UIC::VertexHelper* vh = nullptr;
};

// --- filled --------------------------------------------------------------------------------------

TEST_F(UIImages, RadialFillsCutTheUnitQuad) {
  const float k = std::tan(0.25f * 1.5707964f);  // 0.41421: the 22.5-degree cut across the unit edge
  // The corners of a whole quad run bottom-left, top-left, top-right, bottom-right. A cut moves
  // corners onto the cut line, and two may coincide, so a triangle still has four vertices.
  // Radial90 at 0.25 clockwise turns 22.5 degrees from the left edge and meets the top edge at x =
  // 0.414; at 0.75 it turns 67.5 degrees and meets the right edge at y = 0.414. Origins wrap round
  // by four: 5 and -3 both give 1.
  const struct {
    const char* what;
    UIC::UIFillMethod method;
    int32_t origin;
    float amount;
    bool clockwise;
    Corners expected;
  } kCases[] = {
      {"Radial90 origin 0 clockwise 0.25",
       UIC::UIFillMethod::Radial90,
       0,
       0.25f,
       true,
       {{0, 0}, {0, 1}, {k, 1}, {k, 1}}},
      {"Radial90 origin 0 clockwise 0.75",
       UIC::UIFillMethod::Radial90,
       0,
       0.75f,
       true,
       {{0, 0}, {0, 1}, {1, 1}, {1, k}}},
      {"Radial90 origin 0 counter-clockwise 0.25",
       UIC::UIFillMethod::Radial90,
       0,
       0.25f,
       false,
       {{0, 0}, {1, k}, {1, k}, {1, 0}}},
      {"Radial90 origin 1 clockwise 0.25",
       UIC::UIFillMethod::Radial90,
       1,
       0.25f,
       true,
       {{1, 1 - k}, {0, 1}, {1, 1}, {1, 1 - k}}},
      {"Radial90 origin 5 is origin 1",
       UIC::UIFillMethod::Radial90,
       5,
       0.25f,
       true,
       {{1, 1 - k}, {0, 1}, {1, 1}, {1, 1 - k}}},
      {"Radial90 origin -3 is origin 1",
       UIC::UIFillMethod::Radial90,
       -3,
       0.25f,
       true,
       {{1, 1 - k}, {0, 1}, {1, 1}, {1, 1 - k}}},
      {"Radial180 origin 0 at 0.25", UIC::UIFillMethod::Radial180, 0, 0.25f, true, {{0, 0}, {0, 1}, {0, 1}, {0.5f, 0}}},
      {"Radial360 at 0.125", UIC::UIFillMethod::Radial360, 0, 0.125f, true, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {0.5f, 0}}},
      {"Horizontal origin 1 at 0.25",
       UIC::UIFillMethod::Horizontal,
       1,
       0.25f,
       true,
       {{0.75f, 0}, {0.75f, 1}, {1, 1}, {1, 0}}},
      {"Vertical origin 0 at 0.5", UIC::UIFillMethod::Vertical, 0, 0.5f, true, {{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}}},
      {"Radial360 at 1: the whole quad", UIC::UIFillMethod::Radial360, 0, 1.0f, true, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
  };
  for (const auto& c : kCases) {
    Filled(c.method, c.origin, c.amount, c.clockwise);
    ExpectCorners(Positions(), c.expected, c.what);
    // Cutting must move positions and UVs by the same proportion, or the picture would stretch as
    // the fill changes.
    ExpectCorners(UVs(), c.expected, c.what);
  }
}

TEST_F(UIImages, TinyFillsDrawNothingAndAlmostWholeOnesStillCut) {
  // An amount just below a thousandth counts as empty, so no sliver quad is made.
  Filled(UIC::UIFillMethod::Radial360, 0, 0.0009f, true);
  EXPECT_EQ(vh->get_vertexCount(), 0);
  // A full circle is built from quarters of four vertices each, 4 * 4 = 16. A fill of exactly 1
  // takes the short way with one quad of 4, so the count shows that 0.999 is not rounded up to
  // whole.
  Filled(UIC::UIFillMethod::Radial360, 0, 0.999f, true);
  EXPECT_EQ(vh->get_vertexCount(), 16) << "four quarters, the last one cut";
  // The value 9 is outside the enum. The method matters just below an amount of 1: at 1 the image
  // is drawn whole whatever the method, as the last check shows.
  Filled(static_cast<UIC::UIFillMethod>(9), 0, 0.5f, true);
  EXPECT_EQ(vh->get_vertexCount(), 0) << "an unknown method below 1 draws nothing";
  Filled(static_cast<UIC::UIFillMethod>(9), 0, 1.0f, true);
  EXPECT_EQ(vh->get_vertexCount(), 4);
}

TEST_F(UIImages, FillSettingsAndTheirRangeRules) {
  UIC::Image* image = ImageOf(1, 1, Sprite(4, 4), UIC::UIImageType::Filled);
  // The image already has the method Radial360, so setting it again is no change and origin 2
  // survives. The switch to Radial90 is a change and resets it.
  image->set_fillOrigin(2);
  image->set_fillMethod(UIC::UIFillMethod::Radial360);
  EXPECT_EQ(image->get_fillOrigin(), 2) << "the same method resets nothing";
  image->set_fillMethod(UIC::UIFillMethod::Radial90);
  EXPECT_EQ(image->get_fillOrigin(), 0);
  image->set_fillAmount(1.7f);
  EXPECT_EQ(image->get_fillAmount(), 1.0f);
  image->set_fillAmount(-0.2f);
  EXPECT_EQ(image->get_fillAmount(), 0.0f);
  // A loaded origin out of range becomes 0 and does not wrap, unlike at drawing time. The range
  // depends on the method: 3 is too large for Vertical and fine for Radial90, while 4 is too large
  // even for Radial360.
  const struct {
    UIC::UIFillMethod method;
    int32_t stored;
    int32_t loaded;
  } kLoads[] = {{UIC::UIFillMethod::Vertical, 3, 0},
                {UIC::UIFillMethod::Radial90, 3, 3},
                {UIC::UIFillMethod::Radial90, -1, 0},
                {UIC::UIFillMethod::Horizontal, 1, 1},
                {UIC::UIFillMethod::Radial360, 4, 0}};
  for (const auto& l : kLoads) {
    // The fields are written directly, as loading does, because the setters would already correct
    // the values. The hook after loading has to bring them into range.
    image->m_FillMethod = l.method;
    image->m_FillOrigin = l.stored;
    image->m_FillAmount = 3.0f;
    image->OnAfterDeserialize();
    EXPECT_EQ(image->get_fillOrigin(), l.loaded) << static_cast<int>(l.method) << " " << l.stored;
    EXPECT_EQ(image->get_fillAmount(), 1.0f);
  }
}

// --- simple and sliced ---------------------------------------------------------------------------

TEST_F(UIImages, PreserveAspectKeepsThePivotPoint) {
  auto* image = On<UIC::Image>(Element("Image", 100, 100, Vector2f(0.5f, 0.5f)));
  image->set_sprite(Sprite(200, 100));
  // The sprite is 200 x 100 and the rect 100 x 100, so the width limits and the height becomes 50.
  // With the pivot in the middle that is y from -25 to 25; a corner pivot would keep the corner in
  // place instead.
  image->set_preserveAspect(true);
  image->OnPopulateMesh(vh);
  ExpectCorners(Positions(), {{-50, -25}, {-50, 25}, {50, 25}, {50, -25}},
                "2:1 in a square: full width, half height, centred");
}

TEST_F(UIImages, SlicedMeshesAreNineQuadsColumnByColumn) {
  // A 32-pixel sprite with 8-pixel borders, at 100 pixels per unit on a 100-unit canvas: borders of 8.
  UIC::Image* image = ImageOf(100, 60, Sprite(32, 32, Vector4f(8, 8, 8, 8), Texture(32, 32)), UIC::UIImageType::Sliced);
  image->OnPopulateMesh(vh);
  // Nine quads of four vertices. Quad n starts at vertex 4n, with its minimum corner there and its
  // maximum corner two further on, so vertices 16 and 18 belong to quad 4, the centre.
  ASSERT_EQ(vh->get_vertexCount(), 36);
  const Corners p = Positions();
  ExpectCorners({p[0], p[2]}, {{0, 0}, {8, 8}}, "bottom-left corner first");
  ExpectCorners({p[4], p[6]}, {{0, 8}, {8, 52}}, "then up the left column");
  ExpectCorners({p[16], p[18]}, {{8, 8}, {92, 52}}, "the centre");
  ExpectCorners({p[32], p[34]}, {{92, 52}, {100, 60}}, "top-right last");
  const Corners uv = UVs();
  // A border of 8 in 32 pixels is a quarter of the texture, so the inner UVs run from 0.25 to
  // 0.75.
  ExpectCorners({uv[16], uv[18]}, {{0.25f, 0.25f}, {0.75f, 0.75f}}, "the centre spans the inner UV");
  image->set_fillCenter(false);
  image->OnPopulateMesh(vh);
  EXPECT_EQ(vh->get_vertexCount(), 32);
  // With quad 4 left out, vertex 16 now starts what was quad 5, the top of the middle column, at
  // (8, 52).
  ExpectCorners({Positions()[16]}, {{8, 52}}, "the centre quad is skipped, the order kept");
}

TEST_F(UIImages, BordersWiderThanTheRectScaleDown) {
  UIC::Image* image = ImageOf(10, 60, Sprite(32, 32, Vector4f(8, 8, 12, 8)), UIC::UIImageType::Sliced);
  image->OnPopulateMesh(vh);
  const Corners p = Positions();
  // The borders need 8 + 12 = 20 units and have 10, so both are halved, to 4 and 6, and the middle
  // column runs from 4 to 4. Its quads are still added with no width. The vertical borders fit
  // into 60 and keep their 8 units, since each axis is scaled separately.
  ExpectCorners({p[2], p[14]}, {{4, 8}, {4, 8}}, "left 8 and right 12 scaled by 10 / 20; no centre width");
}

TEST_F(UIImages, ASlicedImageWithoutBorderIsTheSimpleQuad) {
  UIC::Image* image = ImageOf(30, 20, Sprite(8, 8), UIC::UIImageType::Sliced);
  // The sprite is square, so preserving its aspect in the 30 x 20 rect would give a 20 x 20 quad.
  // The full rect shows that the setting has no effect here.
  image->set_preserveAspect(true);
  image->OnPopulateMesh(vh);
  ExpectCorners(Positions(), {{0, 0}, {0, 20}, {30, 20}, {30, 0}}, "aspect never preserved");
}

TEST_F(UIImages, ASpriteOfNoPixelsDrawsTheGraphicsQuad) {
  // Both sides round to zero pixels, so code that divided one by the other, or by the pixel size,
  // would produce NaN positions.
  UIC::Image* image = ImageOf(30, 20, Sprite(0.2f, 0.4f), UIC::UIImageType::Simple);
  image->OnPopulateMesh(vh);
  ExpectCorners(Positions(), {{0, 0}, {0, 20}, {30, 20}, {30, 0}}, "no NaN from a zero-pixel sprite");
}

// --- tiled ---------------------------------------------------------------------------------------

TEST_F(UIImages, TilesWithoutABorderClipTheLastColumn) {
  UIC::Image* image = ImageOf(48, 32, Sprite(32, 32), UIC::UIImageType::Tiled);
  image->OnPopulateMesh(vh);
  // A width of 48 holds one and a half tiles of 32, and the height exactly one. The second tile is
  // cut at x = 48, and its UV is cut by the same half so that the picture is not squeezed.
  ASSERT_EQ(vh->get_vertexCount(), 8) << "two tiles, no edges or corners";
  ExpectCorners({Positions()[4], Positions()[6]}, {{32, 0}, {48, 32}}, "half a tile");
  ExpectCorners({UVs()[6]}, {{0.5f, 1}}, "half the UV width");
}

TEST_F(UIImages, TiledWithABorderOrdersCentreEdgesCorners) {
  // 16 pixels with 4-pixel borders: an 8-unit centre tile; rect 24 x 16 gives 16 x 8 inside.
  UIC::Image* image = ImageOf(24, 16, Sprite(16, 16, Vector4f(4, 4, 4, 4)), UIC::UIImageType::Tiled);
  image->OnPopulateMesh(vh);
  // 2 centre tiles, 1 row of left/right, 2 columns of bottom/top, 4 corners.
  ASSERT_EQ(vh->get_vertexCount(), (2 + 2 + 4 + 4) * 4);
  // Vertices 0 to 7 are the two centre tiles, 8 to 15 the left and right edges, 16 to 31 the
  // bottom and top edges of both columns, and 32 to 47 the corners.
  const Corners p = Positions();
  ExpectCorners({p[0], p[2], p[4], p[6]}, {{4, 4}, {12, 12}, {12, 4}, {20, 12}}, "centre tiles");
  ExpectCorners({p[8], p[10], p[12], p[14]}, {{0, 4}, {4, 12}, {20, 4}, {24, 12}}, "left then right edge");
  // Bottom and top alternate column by column, so the first two edge quads share the x range 4 to
  // 12.
  ExpectCorners({p[16], p[18], p[20], p[22]}, {{4, 0}, {12, 4}, {4, 12}, {12, 16}}, "bottom then top edge");
  ExpectCorners({p[32], p[36], p[40], p[44]}, {{0, 0}, {20, 0}, {0, 12}, {20, 12}}, "corners: bl, br, tl, tr");
  image->set_fillCenter(false);
  image->OnPopulateMesh(vh);
  // Only the two centre tiles go, 48 - 8 = 40 vertices; edges and corners stay.
  EXPECT_EQ(vh->get_vertexCount(), (2 + 4 + 4) * 4);
}

TEST_F(UIImages, TilesOfNoSizeAreNotDrawnAndTheirCountIsCapped) {
  // The centre tile would measure 16 - 10 - 10 = -4 units. It has to be refused, as stepping by a
  // negative size would never reach the end of the rect.
  UIC::Image* image = ImageOf(24, 16, Sprite(16, 16, Vector4f(10, 10, 10, 10)), UIC::UIImageType::Tiled);
  image->OnPopulateMesh(vh);
  EXPECT_EQ(vh->get_vertexCount(), 16) << "borders beyond the sprite: a negative tile, so corners only";
  // One-unit tiles on 2000 x 2000 units would need 2000 * 2000 quads. The count stops exactly at
  // the cap, with four vertices per quad.
  UIC::Image* tiny = ImageOf(2000, 2000, Sprite(1, 1), UIC::UIImageType::Tiled);
  tiny->OnPopulateMesh(vh);
  EXPECT_EQ(vh->get_vertexCount(), UIC::Image::kMaxTileQuads * 4) << "4 million tiles capped";
}

// --- sizes ---------------------------------------------------------------------------------------

TEST_F(UIImages, NativeAndPreferredSizes) {
  auto* image = On<UIC::Image>(Element("Image", 10, 10));
  EXPECT_EQ(image->get_preferredWidth(), 0.0f) << "no sprite";
  // The border is given as left 5, bottom 6, right 7, top 8. All four differ, so a mixed-up side
  // would change the sums checked below: 5 + 7 = 12 and 6 + 8 = 14.
  image->set_sprite(Sprite(200, 100, Vector4f(5, 6, 7, 8)));
  image->SnapToNativeSize();
  auto* rect = image->get_rectTransform();
  EXPECT_EQ(rect->get_sizeDelta().x, 200.0f);
  EXPECT_EQ(rect->get_sizeDelta().y, 100.0f);
  // With both anchors on the same x, the size delta checked above is the real width.
  EXPECT_EQ(rect->get_anchorMax().x, rect->get_anchorMin().x);
  EXPECT_EQ(image->get_preferredWidth(), 200.0f);
  image->set_type(UIC::UIImageType::Sliced);
  EXPECT_EQ(image->get_preferredWidth(), 12.0f) << "the borders, not the sprite";
  EXPECT_EQ(image->get_preferredHeight(), 14.0f);
  EXPECT_EQ(image->get_flexibleWidth(), -1.0f);
}

// --- alpha hit test ------------------------------------------------------------------------------

TEST_F(UIImages, TheAlphaThresholdDecidesHits) {
  // The alpha byte 102 is 102 / 255 = 0.4, below the threshold of 0.5. Each value fills two
  // neighbouring texels.
  const ColorRGBA32 texels[4] = {ColorRGBA32(255, 255, 255, 102), ColorRGBA32(255, 255, 255, 102),
                                 ColorRGBA32(255, 255, 255, 255),
                                 ColorRGBA32(255, 255, 255, 255)};  // alpha 0.4, 0.4, 1, 1
  UIC::Image* image =
      ImageOf(20, 10, Sprite(4, 1, Vector4f(0, 0, 0, 0), Texture(4, 1, texels)), UIC::UIImageType::Simple);
  image->set_alphaHitThreshold(0.5f);
  // Four texels over 20 units make 5 units each, so x = 5 is the border between the first two
  // texels and x = 15 that between the last two. Both neighbours have the same alpha, so the
  // result does not depend on which texel is read or on blending.
  EXPECT_FALSE(image->IsValidRaycastPoint(ScreenPointOf(image, 5, 5), nullptr)) << "alpha 0.4";
  EXPECT_TRUE(image->IsValidRaycastPoint(ScreenPointOf(image, 15, 5), nullptr));
  // The point refused a moment ago is accepted now, although its alpha of 0.4 is still below the
  // threshold.
  image->set_alphaHitThreshold(1.0f);
  EXPECT_TRUE(image->IsValidRaycastPoint(ScreenPointOf(image, 5, 5), nullptr)) << "1 turns the test off";
}

TEST_F(UIImages, AnUnreadableTextureCountsAsAHitAndSaysWhy) {
  ::Texture2D* texture = Texture(2, 1);
  texture->SetReadable(false);
  UIC::Image* image = ImageOf(20, 10, Sprite(2, 1, Vector4f(0, 0, 0, 0), texture), UIC::UIImageType::Simple);
  image->set_alphaHitThreshold(0.5f);
  // The capture starts after the setup, so the count of lines covers the hit test alone.
  LogCapture log;
  // The failed read must not escape as an exception or make the image unclickable: it is logged
  // and the point counts as hit.
  EXPECT_TRUE(image->IsValidRaycastPoint(ScreenPointOf(image, 3, 5), nullptr));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Text().find(UIC::Image::kUnreadableLeadIn), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("is not readable"), std::string::npos) << "the exception's text";
  EXPECT_NE(log.Text().find("must be readable"), std::string::npos);
}

// --- raw image -----------------------------------------------------------------------------------

TEST_F(UIImages, ARawImageShowsItsUVRect) {
  auto* raw = On<UIC::RawImage>(Element("Raw", 10, 20));
  // The fallback gives the renderer a texture even when none is set.
  EXPECT_EQ(raw->get_mainTexture(), VE::Texture2D::get_whiteTexture()) << "no texture: the white one";
  raw->set_texture(static_cast<VE::Texture*>(GetOrCreateScriptingWrapper(Texture(4, 4))));
  // The rect is x, y, width, height, so the UVs run to 0.25 + 0.5 = 0.75 across and 0.5 + 0.25 =
  // 0.75 up.
  raw->set_uvRect(VE::Rect{0.25f, 0.5f, 0.5f, 0.25f});
  raw->OnPopulateMesh(vh);
  ExpectCorners(Positions(), {{0, 0}, {0, 20}, {10, 20}, {10, 0}}, "the rect");
  ExpectCorners(UVs(), {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}}, "the UV rect");
}

TEST_F(UIImages, ARawImagesNativeSizeRoundsHalvesToEven) {
  ::Texture2D* texture = Texture(10, 128);
  auto* raw = On<UIC::RawImage>(Element("Raw", 1, 1));
  raw->set_texture(static_cast<VE::Texture*>(GetOrCreateScriptingWrapper(texture)));
  // The native size is the shown part of the texture: 10 * 0.25 = 2.5 by 128 * 0.5 = 64. The first
  // falls exactly on a half, where rounding to even gives 2 and rounding up would give 3.
  raw->set_uvRect(VE::Rect{0, 0, 0.25f, 0.5f});
  raw->SnapToNativeSize();
  EXPECT_EQ(raw->get_rectTransform()->get_sizeDelta().x, 2.0f) << "2.5 rounds to 2";
  EXPECT_EQ(raw->get_rectTransform()->get_sizeDelta().y, 64.0f);
  // The setters above left the graphic dirty. The pass clears the flags, so a flag seen afterwards
  // can come only from setting the texture again.
  Pass();
  EXPECT_FALSE(raw->VerticesDirty());
  raw->set_texture(raw->get_texture());
  EXPECT_FALSE(raw->VerticesDirty()) << "the same texture marks nothing";
  EXPECT_FALSE(raw->MaterialDirty());
}

// --- effects -------------------------------------------------------------------------------------

class UIEffects : public UIImages {
 protected:
  UIC::Image* Quad() {
    ::GameObject* object = Element("Quad", 10, 10);
    UIC::Image* image = On<UIC::Image>(object);
    // Leaves a 10 x 10 quad of four vertices in the shared helper, which the effects under test
    // then rewrite.
    image->OnPopulateMesh(vh);
    return image;
  }
  // Reads whole vertices, as the effects also change colours and the second UV set.
  std::vector<VE::UIVertex> Vertices() {
    std::vector<VE::UIVertex> out;
    VE::UIVertex v{};
    for (int32_t i = 0; i < vh->get_vertexCount(); ++i) {
      vh->ReadVertex(v, i);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(UIEffects, AShadowAddsOneOffsetCopyBehind) {
  UIC::Image* image = Quad();
  auto* shadow = On<UIC::Shadow>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  shadow->ModifyMesh(vh);
  const std::vector<VE::UIVertex> v = Vertices();
  // The effect works on a triangle list, where the quad's two triangles take 6 vertices instead of
  // 4. The source and one copy make 12.
  ASSERT_EQ(v.size(), 12u);
  // The copy comes first in the mesh, so it is drawn first and the source covers it. The default
  // offset moves the vertex at the origin to (1, -1).
  EXPECT_EQ(v[0].position.x, 1.0f);
  EXPECT_EQ(v[0].position.y, -1.0f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].color.r, 0);
    // The default effect alpha is one half, and 255 * 0.5 = 127.5 is cut to 127.
    EXPECT_EQ(v[i].color.a, 127) << "half of 255, truncated";
    EXPECT_EQ(v[i + 6].color.a, 255);
  }
  EXPECT_EQ(v[6].position.x, 0.0f) << "the unshifted source follows";
}

TEST_F(UIEffects, GraphicAlphaScalesTheCopyUnlessTurnedOff) {
  UIC::Image* image = Quad();
  // An alpha of 0 makes the product with the effect's alpha 0 as well, so a faded graphic does not
  // leave its shadow behind.
  image->set_color(VE::Color{1, 1, 1, 0});
  image->OnPopulateMesh(vh);
  auto* shadow = On<UIC::Shadow>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  shadow->ModifyMesh(vh);
  EXPECT_EQ(Vertices()[0].color.a, 0);
  // The mesh is filled afresh, because the first ModifyMesh left 12 vertices in the helper and a
  // second run would add a shadow to the shadow.
  image->OnPopulateMesh(vh);
  shadow->set_useGraphicAlpha(false);
  shadow->ModifyMesh(vh);
  EXPECT_EQ(Vertices()[0].color.a, 127);
}

TEST_F(UIEffects, AnOutlineGivesFiveTimesTheVerticesWithTheSourceLast) {
  UIC::Image* image = Quad();
  auto* outline = On<UIC::Outline>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  // Different distances for x and y let the offsets below show if the two axes were swapped.
  outline->set_effectDistance(VE::Vector2{2, 3});
  outline->ModifyMesh(vh);
  const std::vector<VE::UIVertex> v = Vertices();
  ASSERT_EQ(v.size(), 30u);
  // The four copies go to the diagonal corners, every sign of x with every sign of y, and the
  // source with offset 0 comes last so that it is drawn on top. Each row is checked at vertex copy
  // * 6, the source's origin corner.
  const float expected[5][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}, {0, 0}};
  for (int copy = 0; copy < 5; ++copy) {
    EXPECT_EQ(v[copy * 6].position.x, expected[copy][0]) << copy;
    EXPECT_EQ(v[copy * 6].position.y, expected[copy][1]) << copy;
  }
}

TEST_F(UIEffects, DistancesAreLimitedAndDisabledEffectsStepAside) {
  UIC::Image* image = Quad();
  ::GameObject* object = static_cast<::GameObject*>(image->get_gameObject()->NativePointer());
  auto* shadow = On<UIC::Shadow>(object);
  // The limit works on each axis by magnitude and keeps the sign.
  shadow->set_effectDistance(VE::Vector2{1000, -1000});
  EXPECT_EQ(shadow->get_effectDistance().x, 600.0f);
  EXPECT_EQ(shadow->get_effectDistance().y, -600.0f);
  shadow->set_enabled(false);
  shadow->ModifyMesh(vh);
  EXPECT_EQ(vh->get_vertexCount(), 4) << "a disabled shadow leaves the mesh";
  // This effect ignores its enabled state when called directly, unlike the shadow above. Vertex 2
  // is the quad's top-right corner, so its second UV set must read (10, 10); the disabled shadow
  // has left the mesh as a plain quad.
  auto* uv1 = On<UIC::PositionAsUV1>(object);
  uv1->set_enabled(false);
  uv1->ModifyMesh(vh);
  const std::vector<VE::UIVertex> v = Vertices();
  EXPECT_EQ(v[2].uv1.x, 10.0f) << "a disabled position-as-UV1 still writes";
  EXPECT_EQ(v[2].uv1.y, 10.0f);
}

TEST_F(UIEffects, SwitchingAnEffectRebuildsTheGraphic) {
  UIC::Image* image = Quad();
  Pass();
  ASSERT_FALSE(image->VerticesDirty());
  // Adding the component enables it, and that alone has to mark the graphic, or the shadow would
  // not show until something else changed.
  auto* shadow = On<UIC::Shadow>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  EXPECT_TRUE(image->VerticesDirty());
  Pass();
  // Assigns the colour the effect already has. Unlike the graphic's own colour, the effect's
  // setter does not compare before marking.
  shadow->set_effectColor(shadow->get_effectColor());
  EXPECT_TRUE(image->VerticesDirty()) << "the colour always marks";
  Pass();
  EXPECT_FALSE(image->VerticesDirty());
  // The shared mesh still holds the last rebuild, so 12 vertices show that the pass ran the
  // shadow, where a plain quad would have 4.
  EXPECT_EQ(UIC::UIGraphic::get_sharedMesh()->get_vertexCount(), 12) << "the rebuild ran the shadow";
  ::GameObject* bare = Element("Bare", 1, 1);
  auto* lonely = On<UIC::Outline>(bare);
  // Switching looks for a graphic to mark on the same object, and this object has none.
  lonely->set_enabled(false);
  lonely->set_enabled(true);  // no graphic: nothing happens, nothing raised
}

TEST_F(UIEffects, TheWholeMeshFormWritesBackWhatTheEffectLeft) {
  UIC::Image* image = Quad();
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  auto* shadow = On<UIC::Shadow>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  // This form takes a mesh instead of a helper: it loads the mesh, runs the effect and stores the
  // result back, so the 4 vertices written above become 12.
  shadow->ModifyMeshLegacy(mesh);
  EXPECT_EQ(mesh->get_vertexCount(), 12);
}

TEST_F(UIEffects, TheWholeMeshFormGivesItsListsBackWhenTheEffectFails) {
  UIC::Image* image = Quad();
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  auto* failing = On<UITests::FailingEffect>(static_cast<::GameObject*>(image->get_gameObject()->NativePointer()));
  auto* positions = UIC::UIListPool<VE::Vector3>::Pool();
  // The count is compared with its value before the call and not with zero, because the fixture's
  // own helper still holds a list from this pool.
  const int32_t activeBefore = positions->get_countActive();
  // The exception has to reach the caller, so the lists must be returned on the way out and not
  // only after a normal finish.
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] { failing->ModifyMeshLegacy(mesh); }));
  EXPECT_EQ(positions->get_countActive(), activeBefore) << "the vertex helper's lists went back to their pools";
  // Four vertices mean that the mesh still has the quad from before: the failure came ahead of the
  // write.
  EXPECT_EQ(mesh->get_vertexCount(), 4) << "nothing written back";
}

}  // namespace
