// The sprite asset and 2D polygon paths: bounds, texture coordinates by packing rotation, the
// pivot, the load-time index check, the mesh outline, margins, copy on write; the polygon's
// paths and primitives.

#include <cmath>

#include "Runtime/Meshes/Renderers/Polygon2D.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

namespace {

// Tests build a sprite from a rectangle, an offset and a scale, add geometry where the mesh
// matters, and compare the results with values worked out by hand. The polygon and texture
// coordinate tests that need no sprite object do without this fixture.
class SpriteTest : public RendererTest {
 protected:
  Sprite* MakeSprite(const Rectf& rect, const Vector2f& offset, float ppu = 100.0f) {
    Sprite* sprite = NewTestObject<Sprite>();
    sprite->SetRect(rect);
    sprite->SetOffset(offset);
    sprite->SetPixelsToUnits(ppu);
    return sprite;
  }
  /// A unit quad of two triangles sharing the diagonal 0-2.
  static void SetQuad(Sprite& sprite) {
    // Corners run clockwise from the lower left, and each texture coordinate matches its corner,
    // so vertex 1 at (-1, 1) has (0, 1).
    const SpriteVertex vertices[4] = {
        {{-1, -1, 0}, {0, 0}}, {{-1, 1, 0}, {0, 1}}, {{1, 1, 0}, {1, 1}}, {{1, -1, 0}, {1, 0}}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    sprite.SetGeometry(vertices, 4, indices, 6);
  }
};

void ExpectNear(const Vector3f& a, const Vector3f& b) {
  EXPECT_NEAR(a.x, b.x, 1e-6f);
  EXPECT_NEAR(a.y, b.y, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-6f);
}

TEST_F(SpriteTest, LocalBoundsFollowTheRectOffsetAndFlips) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32), Vector2f(-32, -16));
  struct Case {
    bool flipX, flipY;
    Vector3f centre;
  } cases[] = {{false, false, {0.32f, 0.16f, 0}},
               {true, false, {-0.32f, 0.16f, 0}},
               {false, true, {0.32f, -0.16f, 0}},
               {true, true, {-0.32f, -0.16f, 0}}};
  // 64 x 32 pixels at 100 per unit have half sizes 0.32 and 0.16. The offset (-32, -16) puts the
  // centre that far on the positive side. A flip negates the centre on its own axis and leaves the
  // extent alone, whose depth is a fixed 0.1.
  for (const Case& c : cases) {
    const AABB box = sprite->GetLocalBounds(c.flipX, c.flipY);
    ExpectNear(box.GetCenter(), c.centre);
    ExpectNear(box.GetExtent(), Vector3f(0.32f, 0.16f, 0.1f));
  }
}

TEST(SpriteUVs, PackingRotationsMirrorOrSwapWithinTheTextureRect) {
  const Rectf rect(0, 0, 64, 64), textureRect(32, 0, 64, 64);
  const Vector2f pivot(0.5f, 0.5f), offset(0, 0);
  const Vector4f transform(100, 64, 100, 32);  // 100 pixels per unit, pivot at (64, 32)
  struct Case {
    uint32_t rotation;
    float u, v;
  } cases[] = {{0, (0.1f * 100 + 64) / 256, (0.2f * 100 + 32) / 128},
               {4, (0.2f * 100 + 64) / 256, (0.1f * 100 + 32) / 128},
               {7, -1, -1}};
  // Unrotated, u is (0.1 * 100 + 64) / 256 = 74 / 256 and v is (0.2 * 100 + 32) / 128 = 52 / 128.
  // Rotation 4 swaps x and y before scaling, giving 84 / 256 and 42 / 128. Rotation 7 writes
  // nothing, so the initial -1 stays visible.
  for (const Case& c : cases) {
    SpriteVertex v{{0.1f, 0.2f, 0}, {-1, -1}};
    GenerateSpriteUVs(&v, 1, 256, 128, pivot, rect, transform, textureRect, offset, c.rotation);
    EXPECT_FLOAT_EQ(v.uv.x, c.u) << c.rotation;
    EXPECT_FLOAT_EQ(v.uv.y, c.v) << c.rotation;
  }
  // Flipped horizontally: mirrored inside [Mx - width, Mx].
  SpriteVertex plain{{0.1f, 0.2f, 0}, {0, 0}}, flipped = plain;
  GenerateSpriteUVs(&plain, 1, 256, 128, pivot, rect, transform, textureRect, offset, 0);
  GenerateSpriteUVs(&flipped, 1, 256, 128, pivot, rect, transform, textureRect, offset, 1);
  // In numbers, mx = 0 + 64 + (64 - 32) = 96, so the range is 32 to 96 pixels. The plain u of 74
  // is 22 below the upper end and lands 22 above the lower one, at 54 / 256.
  const float mx = offset.x + (textureRect.width + (transform.y - rect.width * pivot.x));
  EXPECT_FLOAT_EQ(flipped.uv.x, (mx - textureRect.width) / 256 + (mx / 256 - plain.uv.x));
  EXPECT_FLOAT_EQ(flipped.uv.y, plain.uv.y);
  // The default transform with a 256-wide texture: u = x / 256.
  SpriteVertex d{{64, 0, 0}, {0, 0}};
  GenerateSpriteUVs(&d, 1, 256, 256, pivot, rect, Vector4f(1, 0, 1, 0), textureRect, offset, 0);
  EXPECT_FLOAT_EQ(d.uv.x, 0.25f);
}

TEST_F(SpriteTest, ThePivotFallsBackToTheRectWhenTheTextureRectHasAZeroSide) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32), Vector2f(-32, -16));
  sprite->GetRenderData().textureRect = Rectf(0, 0, 0, 0);
  // Both results agree with 0.5 + offset / side. With the sprite's own rect that is 0.5 - 32 / 64
  // = 0 and 0.5 - 16 / 32 = 0. With the 32 x 32 texture rect below, x becomes 0.5 - 32 / 32 = -0.5
  // and y stays 0.
  EXPECT_EQ(sprite->ComputePivot(), Vector2f(0, 0)) << "no division by a zero side";
  sprite->GetRenderData().textureRect = Rectf(10, 10, 32, 32);
  EXPECT_EQ(sprite->ComputePivot(), Vector2f(-0.5f, 0.0f));
}

TEST_F(SpriteTest, IndicesPastTheVerticesAreDroppedWithAnError) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0, 0));
  const SpriteVertex vertices[3] = {};
  struct Case {
    std::vector<uint16_t> indices;
    bool kept;
  } cases[] = {{{0, 1, 2}, true}, {{0, 1, 3}, false}, {{0, 1}, false}};
  // With three vertices index 3 is the first invalid one, and two indices do not make a triangle.
  // One bad index drops the whole list, so the mesh is never left with part of it.
  for (const Case& c : cases) {
    // A fresh capture per case keeps an earlier error from counting against a later case.
    LogCapture log;
    sprite->SetGeometry(vertices, 3, c.indices.data(), c.indices.size());
    EXPECT_EQ(sprite->GetRenderData().shared->indices.size(), c.kept ? c.indices.size() : 0u);
    EXPECT_EQ(log.Text().empty(), c.kept) << log.Text();
  }
}

TEST_F(SpriteTest, APolygonSpritesOutlineIsTheBoundaryOfItsMesh) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0, 0));
  SetQuad(*sprite);
  sprite->SetIsPolygon(true);
  Polygon2D polygon;
  // A polygon sprite takes its outline from the mesh, so no texture is needed. Of the five
  // distinct edges, four belong to one triangle each and form the path; edge 0-2 belongs to both.
  ASSERT_TRUE(polygon.GenerateFromSprite(*sprite, Vector2f(0, 0), 200, true, 0.25f));
  ASSERT_EQ(polygon.GetPathCount(), 1u);
  const Polygon2D::Path& path = polygon.GetPath(0);
  ASSERT_EQ(path.size(), 4u) << "the shared diagonal is not part of it";
  // Absolute values are compared because the outline may start at any corner and run either way.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::fabs(path[i].x), 1.0f);
    EXPECT_EQ(std::fabs(path[i].y), 1.0f);
  }
  Polygon2D moved;
  moved.GenerateFromSprite(*sprite, Vector2f(2, 0), 200, true, 0.25f);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(moved.GetPath(0)[i].x, path[i].x + 2);
  EXPECT_EQ(sprite->GetRenderData().shared->GetRefCount(), 1) << "the outline gave its reference back";
}

TEST_F(SpriteTest, WithoutATextureTheOutlineAndUVsAreLeftAlone) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0, 0));
  SetQuad(*sprite);
  Polygon2D polygon;
  // Without the polygon flag the outline needs a texture. The failure also removes the default
  // square a new polygon starts with, hence the zero paths.
  EXPECT_FALSE(polygon.GenerateFromSprite(*sprite, Vector2f(0, 0), 200, true, 0.25f));
  EXPECT_EQ(polygon.GetPathCount(), 0u);
  EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 1));
  EXPECT_EQ(sprite->GetInnerUV(), Vector4f(0, 0, 1, 1));
  // Loading without a texture just notes that a refresh is due; the coordinates given to
  // SetGeometry must survive until then.
  sprite->OnLoadComplete(kLoadCompleteAfterFileLoad);
  EXPECT_TRUE(sprite->GetRenderData().needsUVRefresh) << "refreshed once the texture resolves";
  EXPECT_EQ(sprite->GetRenderData().shared->vertices[1].uv, Vector2f(0, 1));
}

TEST_F(SpriteTest, PaddingIsTheTrimmedMargin) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 32), Vector2f(0, 0));
  sprite->GetRenderData().textureRect = Rectf(100, 50, 64, 32);
  EXPECT_EQ(sprite->GetPadding(), Vector4f(0, 0, 0, 0));
  sprite->GetRenderData().textureRect = Rectf(100, 50, 60, 20);
  sprite->GetRenderData().textureRectOffset = Vector2f(1, 2);
  // Left and bottom come from the offset, 1 and 2. The rest follows from the trimmed size: right
  // is 64 - 60 - 1 = 3 and top is 32 - 20 - 2 = 10. Where the rect lies in the texture, here (100,
  // 50), plays no part.
  EXPECT_EQ(sprite->GetPadding(), Vector4f(1, 2, 3, 10));
}

TEST_F(SpriteTest, WritingASpriteWhileAJobHoldsItsMeshGivesTheSpriteACopy) {
  Sprite* sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0, 0));
  SetQuad(*sprite);
  SharedSpriteRenderData* held = sprite->GetRenderData().shared;
  // This extra reference plays the part of a job still reading the mesh. A count above 1 is what
  // makes SetGeometry write to a new block instead of this one.
  held->AddRef();
  const SpriteVertex one[3] = {};
  const uint16_t tri[3] = {0, 1, 2};
  sprite->SetGeometry(one, 3, tri, 3);
  EXPECT_NE(sprite->GetRenderData().shared, held);
  EXPECT_EQ(held->vertices.size(), 4u);
  EXPECT_EQ(sprite->GetRenderData().shared->vertices.size(), 3u);
  // The sprite has moved on to its copy, so the test has to give back the reference it took
  // itself.
  held->Release(kMemSprites);
}

TEST(Polygon2DPaths, SetPathFollowsItsIndexRules) {
  Polygon2D::Path p(kMemDynamicArray);
  p.push_back(Vector2f(5, 6));
  struct Case {
    size_t pathsBefore;
    int32_t index;
    bool error;
    size_t pathsAfter;
  } cases[] = {{0, 0, false, 1}, {1, 1, true, 1}, {1, -1, true, 1}, {2, 1, false, 2}};
  // Index 0 on a polygon without paths is the one case that adds a path. Otherwise the index must
  // already exist: with one path, 1 and -1 both log the error and change nothing.
  for (const Case& c : cases) {
    Polygon2D polygon;
    polygon.SetPathCount(c.pathsBefore);
    LogCapture log;
    polygon.SetPath(c.index, p);
    EXPECT_EQ(log.Text().find("Failed setting path. Index is out of bounds.") != std::string::npos, c.error) << c.index;
    ASSERT_EQ(polygon.GetPathCount(), c.pathsAfter);
    if (!c.error) {
      EXPECT_EQ(polygon.GetPath(size_t(c.index))[0], Vector2f(5, 6));
    }
  }
  Polygon2D self;
  LogCapture log;
  // The source is the polygon's own storage, so a set that cleared the target before copying would
  // lose the four points.
  self.SetPath(0, self.GetPath(0));
  EXPECT_TRUE(log.Text().empty());
  EXPECT_EQ(self.GetPath(0).size(), 4u);
}

TEST(Polygon2DPaths, ANewPolygonIsTheDefaultSquare) {
  Polygon2D polygon;
  ASSERT_EQ(polygon.GetPathCount(), 1u);
  const Vector2f expected[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  ASSERT_EQ(polygon.GetPath(0).size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(polygon.GetPath(0)[size_t(i)], expected[i]);
}

TEST(Polygon2DPaths, PrimitivesStartAboveTheCentreAndRunClockwise) {
  Polygon2D pentagon;
  // Point k lies 72 * k degrees clockwise from the top, so point 1 is (sin 72, cos 72), about
  // (0.951, 0.309).
  pentagon.CreatePrimitive(5, Vector2f(1, 1), Vector2f(0, 0));
  ASSERT_EQ(pentagon.GetPath(0).size(), 5u);
  EXPECT_EQ(pentagon.GetPath(0)[0], Vector2f(0, 1));
  EXPECT_NEAR(pentagon.GetPath(0)[1].x, 0.951f, 5e-4f);
  EXPECT_NEAR(pentagon.GetPath(0)[1].y, 0.309f, 5e-4f);
  Polygon2D moved;
  moved.CreatePrimitive(4, Vector2f(2, 3), Vector2f(10, 20));
  // The first point is straight above the centre, so only the y scale reaches it: 20 + 3 = 23.
  EXPECT_EQ(moved.GetPath(0)[0], Vector2f(10, 23));
  Polygon2D empty;
  // Zero sides give one path without points, not the default square and not a polygon without
  // paths.
  empty.CreatePrimitive(0, Vector2f(1, 1), Vector2f(0, 0));
  ASSERT_EQ(empty.GetPathCount(), 1u);
  EXPECT_EQ(empty.GetPath(0).size(), 0u);
}

}  // namespace
