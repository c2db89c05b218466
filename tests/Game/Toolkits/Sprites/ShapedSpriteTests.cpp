// Sliced, tiled and clipped sprites and their geometry writers: nine-slice grids around pivots,
// tiles cut at the right and top edges (also of entries stored rotated), clip rectangles mapped
// through the trimmed box, and the meshes the components build from them.
#include <cmath>

#include "Game/Toolkits/Sprites/PlivSlicedSprite.h"
#include "Managed/Engine/Mesh.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {
using Pliv::Len;
using Pliv::PlivSpriteGeometry;
using Pliv::SpritePivot;

// Checks the geometry of sliced, tiled and clipped sprites at two levels. Some tests call the
// PlivSpriteGeometry writers on plain arrays; others go through the components, whose setters
// rebuild the mesh and leave the results in builtPositions, builtUvs and builtColors. Vertices run
// bottom-left, bottom-right, top-left, top-right, so corner 0 and corner 3 span a quad. The tests
// change flags and boxes on the collection's own entry, which the sprites share, and such a change
// shows up only when geometry is next written.
class ShapedSprites : public SpriteToolkitTest {
 protected:
  /// A collection of 32 x 32 texel quads at `pixelsPerUnit` (texel size 1 / that).
  Pliv::PlivSpriteCollectionData* NewQuads(float pixelsPerUnit) {
    // Two regions side by side fill the 64 x 32 texture, each anchored at its middle (16, 16). A
    // quad is therefore centred on the origin: from -16 to 16 at one pixel per unit, 0.32 units
    // wide at a hundred.
    auto* names = ManagedArrayOf<ManagedString*>::New(2);
    auto* regions = ManagedArrayOf<VE::Rect>::New(2);
    auto* anchors = ManagedArrayOf<VE::Vector2>::New(2);
    for (int32_t i = 0; i < 2; ++i) {
      (*names)[size_t(i)] = S(i ? "b" : "a");
      (*regions)[size_t(i)] = VE::Rect{float(32 * i), 0, 32, 32};
      (*anchors)[size_t(i)] = VE::Vector2{16, 16};
    }
    return Pliv::PlivSpriteCollectionData::CreateFromTextureRegions(
        NewTexture(64, 32), Pliv::PlivCollectionSize::PixelsPerWorldUnit(pixelsPerUnit), names, regions, anchors);
  }
  // Assigning the frame already builds the geometry, so callers can read the built arrays straight
  // after this returns.
  template <class Sprite>
  Sprite* NewShaped(Pliv::PlivSpriteCollectionData* collection) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Shaped"));
    auto* sprite = object->AddComponentGeneric<Sprite>();
    sprite->SetSpriteFromCollection(collection, 0);
    return sprite;
  }
  // Returns the collection's own entry, not a copy: what a test writes into it affects sprites
  // built from it later, and has to be put back if the test goes on to use them.
  static Pliv::PlivSpriteEntry* Entry(Pliv::PlivSpriteCollectionData* collection) { return (*collection->entries)[0]; }
  // Compares x and y only; z is not checked.
  static void ExpectNear(VE::Vector3 v, float x, float y, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
  }
  static void ExpectNear(VE::Vector2 v, float x, float y, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
  }
};

// The grid has 4 x 4 vertices, numbered from the bottom left along each row, so 0 and 15 are the
// outer corners and 5 is the inner corner next to 0. Nine cells of two triangles make 54 indices.
TEST_F(ShapedSprites, TheNineSliceGridKeepsItsBordersAroundThePivot) {
  Pliv::PlivSpriteCollectionData* data = NewQuads(100);
  auto* sprite = NewShaped<Pliv::PlivSlicedSprite>(data);
  EXPECT_EQ(sprite->MeshVertexCount(), 16);
  ASSERT_EQ(Len(sprite->builtPositions), 16);
  // 50 x 50 texels of 0.01 with borders of 0.2 of the 0.32-unit quad.
  ExpectNear((*sprite->builtPositions)[0], 0, 0, "bottom-left");
  ExpectNear((*sprite->builtPositions)[15], 0.5f, 0.5f, "top-right");
  // The border keeps its size whatever the sprite's: 0.2 * 0.32 = 0.064 from the left, and 0.5 -
  // 0.064 = 0.436 for the right one.
  EXPECT_NEAR((*sprite->builtPositions)[1].x, 0.064f, 1e-5f);
  EXPECT_NEAR((*sprite->builtPositions)[2].x, 0.436f, 1e-5f);
  const VE::Vector2 t0 = (*Entry(data)->uvs)[0], t3 = (*Entry(data)->uvs)[3];
  // Texture coordinates split at the same 0.2 of the frame, so the border is drawn at its natural
  // size and the middle stretches.
  ExpectNear((*sprite->builtUvs)[5], t0.x + (t3.x - t0.x) * 0.2f, t0.y + (t3.y - t0.y) * 0.2f,
             "inner corner coordinates");
  EXPECT_EQ(sprite->spriteMesh->get_vertexCount(), 16);
  EXPECT_EQ(Len(sprite->spriteMesh->GetIndices(0)), 54);

  // A centred 51 x 20 sprite moves by whole texels: 25 and 10.
  sprite->SetPivot(SpritePivot::Centre);
  sprite->SetPixelSize(VE::Vector2{51, 20});
  ExpectNear((*sprite->builtPositions)[0], -0.25f, -0.1f, "grid start");
  // Half of 51 texels is 25.5, but the grid moved by only 25, so the box centre ends up half a
  // texel, 0.005, right of the origin.
  EXPECT_NEAR(sprite->boxCentre.x, 0.255f - 0.25f, 1e-5f);

  sprite->SetEdgesOnly(true);
  ManagedArrayOf<int32_t>* indices = sprite->spriteMesh->GetIndices(0);
  // Eight cells of six indices remain once the middle one is dropped.
  ASSERT_EQ(Len(indices), 48);
  for (int32_t t = 0; t < 16; ++t) {
    int32_t inner = 0;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t v = (*indices)[size_t(t * 3 + k)];
      // Vertices 5, 6, 9 and 10 are the corners of the centre cell. A neighbouring cell shares at
      // most two of them, so a triangle with all three corners in this set could only belong to
      // the centre.
      inner += v == 5 || v == 6 || v == 9 || v == 10;
    }
    EXPECT_LT(inner, 3) << "no triangle of the centre cell is left";
  }
  // Colour changes rewrite colours only; a frame that is no plain quad draws nothing.
  sprite->SetColor(VE::Color{1, 0, 0, 1});
  EXPECT_EQ((*sprite->spriteMesh->get_colors32())[7].g, 0);
  Entry(data)->nonQuadGeometry = true;
  // Setting the flag on the entry rebuilds nothing by itself; the scale change forces the rebuild.
  // The array keeps its sixteen vertices, and putting them all on one point leaves no visible
  // area.
  sprite->SetScale(VE::Vector3{2, 2, 1});
  for (int32_t i = 0; i < 16; ++i) ExpectNear((*sprite->builtPositions)[size_t(i)], 0, 0, "collapsed");
}

TEST_F(ShapedSprites, LegacyScaledSlicesConvertToPixelSizeAndPivot) {
  Pliv::PlivSpriteCollectionData* data = NewQuads(100);
  auto* sprite = NewShaped<Pliv::PlivSlicedSprite>(data);
  // The fields are written directly, as in loaded data, so the conversion is left to BuildMesh.
  sprite->scale = VE::Vector3{2, 3, 1};
  sprite->legacyScaleMode = true;
  sprite->BuildMesh();
  EXPECT_EQ(sprite->pivot, SpritePivot::Centre) << "the frame is centred on the origin";
  // The frame is 32 texels each way, so a scale of (2, 3) becomes 64 x 96.
  ExpectNear(sprite->pixelSize, 64, 96, "the old scale moved into the size");
  // The flag is cleared and the scale returns to 1 in the same step; otherwise the next build
  // would enlarge the sprite a second time.
  EXPECT_FALSE(sprite->legacyScaleMode);
  EXPECT_EQ(sprite->scale.x, 1.0f);
}

// Tiles are counted per axis and rounded up: 80 / 32 needs 3 and 33 / 32 needs 2, a height of 1
// still needs a full row, and a zero width gives no tiles at all.
TEST_F(ShapedSprites, TilesCoverTheRectangleAndCutTheLastOnes) {
  Pliv::PlivSpriteCollectionData* data = NewQuads(1);
  Pliv::PlivSpriteEntry* entry = Entry(data);
  const struct {
    VE::Vector2 size;
    int32_t tiles;
  } counts[] = {{{80, 32}, 3}, {{64, 64}, 4}, {{0, 32}, 0}, {{33, 1}, 2}};
  for (const auto& c : counts) {
    int32_t vertices = 0, indices = 0;
    PlivSpriteGeometry::GetTiledCounts(vertices, indices, entry, c.size);
    EXPECT_EQ(vertices, 4 * c.tiles) << c.size.x << " x " << c.size.y;
    EXPECT_EQ(indices, 6 * c.tiles);
  }
  // Room for four tiles where three are written; tile k takes vertices 4k to 4k + 3.
  auto* positions = ManagedArrayOf<VE::Vector3>::New(16);
  auto* uvs = ManagedArrayOf<VE::Vector2>::New(16);
  VE::Vector3 centre{}, half{};
  PlivSpriteGeometry::WriteTiledGeometry(positions, uvs, 0, centre, half, entry, SpritePivot::BottomLeft,
                                         VE::Vector3{1, 1, 1}, VE::Vector2{80, 32}, 0, 0.5f);
  ExpectNear((*positions)[4], 32, 0, "second tile");
  ExpectNear((*positions)[8], 64, 0, "third tile");
  // The third tile would run from 64 to 96 but is cut at 80, which leaves 16 of its 32 texels. Its
  // texture is cut by the same half, as the next check shows, so the image is cropped and not
  // squeezed.
  ExpectNear((*positions)[11], 80, 32, "the last tile ends at the rectangle's edge");
  const VE::Vector2 t0 = (*entry->uvs)[0], t3 = (*entry->uvs)[3];
  ExpectNear((*uvs)[11], (t0.x + t3.x) * 0.5f, t3.y, "half of the texture across");
  ExpectNear(centre, 40, 16, "box centre");
  PlivSpriteGeometry::WriteTiledGeometry(positions, uvs, 0, centre, half, entry, SpritePivot::Centre,
                                         VE::Vector3{1, 1, 1}, VE::Vector2{80, 32}, 0, 0.5f);
  ExpectNear((*positions)[0], -40, -16, "no rounding to whole texels");
  // Stored rotated: u follows the vertical fraction, v the horizontal one.
  entry->flipMode = Pliv::PlivFlip::RotatedByBuilder;
  PlivSpriteGeometry::WriteTiledGeometry(positions, uvs, 0, centre, half, entry, SpritePivot::BottomLeft,
                                         VE::Vector3{1, 1, 1}, VE::Vector2{80, 32}, 0, 0.5f);
  // Vertex 11 is at the full height and half the width of its tile, so u reaches its end while v
  // stops half-way. Vertex 9, at the bottom, has u at its start and the same v.
  ExpectNear((*uvs)[11], t3.x, (t0.y + t3.y) * 0.5f, "rotated cut");
  ExpectNear((*uvs)[9], t0.x, (t0.y + t3.y) * 0.5f, "rotated cut, second corner");
  // The sprite built below uses this same entry, so the flag has to be put back first.
  entry->flipMode = Pliv::PlivFlip::Upright;

  auto* sprite = NewShaped<Pliv::PlivTiledSprite>(data);
  sprite->SetPixelSize(VE::Vector2{80, 32});
  // MeshVertexCount gives 16 while the mesh itself holds 12 vertices for three tiles, so the two
  // numbers are not interchangeable.
  EXPECT_EQ(sprite->MeshVertexCount(), 16);
  EXPECT_EQ(sprite->spriteMesh->get_vertexCount(), 12);
  ManagedArrayOf<int32_t>* triangles = sprite->spriteMesh->GetIndices(0);
  ASSERT_EQ(Len(triangles), 18);
  // Index 12 is the first one of the third tile: two tiles of six indices come before it, and its
  // vertices start at 8.
  EXPECT_EQ((*triangles)[12], 8 + (*entry->triangles)[0]) << "tile k's indices start at vertex 4k";
  sprite->SetColor(VE::Color{0, 0, 1, 1});
  EXPECT_EQ(Len(sprite->builtColors), 12);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ((*sprite->builtColors)[size_t(i)].r, 0);
}

TEST_F(ShapedSprites, ClipRectanglesMapThroughTheTrimmedBox) {
  Pliv::PlivSpriteCollectionData* data = NewQuads(1);
  Pliv::PlivSpriteEntry* entry = Entry(data);
  auto* sprite = NewShaped<Pliv::PlivClippedSprite>(data);
  // A new clipped sprite shows the whole frame, so positions and texture coordinates must equal
  // the entry's own.
  EXPECT_EQ(sprite->MeshVertexCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    ExpectNear((*sprite->builtPositions)[size_t(i)], (*entry->positions)[size_t(i)].x, (*entry->positions)[size_t(i)].y,
               "whole");
    ExpectNear((*sprite->builtUvs)[size_t(i)], (*entry->uvs)[size_t(i)].x, (*entry->uvs)[size_t(i)].y,
               "own coordinates");
  }
  ManagedArrayOf<int32_t>* triangles = sprite->spriteMesh->GetIndices(0);
  const int32_t expected[6] = {0, 3, 1, 2, 3, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ((*triangles)[size_t(i)], expected[i]);

  // The rectangle is given as fractions of the frame, start and size, and kept as two corners:
  // 0.25 + 0.5 = 0.75. On a quad from -16 to 16 the edges fall at -16 + 0.25 * 32 = -8 and -16 +
  // 0.75 * 32 = 8.
  sprite->SetClipRect(VE::Rect{0.25f, 0, 0.5f, 1});
  ExpectNear(sprite->clipMin, 0.25f, 0, "minimum");
  ExpectNear(sprite->clipMax, 0.75f, 1, "maximum");
  const VE::Rect rect = sprite->GetClipRect();
  EXPECT_FLOAT_EQ(rect.width, 0.5f);
  ExpectNear((*sprite->builtPositions)[0], -8, -16, "clipped left edge");
  ExpectNear((*sprite->builtPositions)[3], 8, 16, "clipped right edge");

  // Only the right half of the frame holds pixels: clipping inside the margin changes nothing.
  auto* positions = ManagedArrayOf<VE::Vector3>::New(4);
  auto* uvs = ManagedArrayOf<VE::Vector2>::New(4);
  VE::Vector3 centre{}, half{};
  (*entry->fullBox)[0] = VE::Vector3{0, 0, 0};
  (*entry->fullBox)[1] = VE::Vector3{2, 1, 0};
  (*entry->trimmedBox)[0] = VE::Vector3{0.5f, 0, 0};
  (*entry->trimmedBox)[1] = VE::Vector3{1, 1, 0};
  // Each box holds a centre and a size, so the full box spans x from -1 to 1 and the trimmed one
  // from 0 to 1. Clipping to the left half ends at 0, exactly where the pixels begin, and the
  // visible width is zero.
  PlivSpriteGeometry::WriteClippedGeometry(positions, uvs, 0, centre, half, entry, VE::Vector3{1, 1, 1},
                                           VE::Vector2{0, 0}, VE::Vector2{0.5f, 1}, 0, 0.5f);
  EXPECT_NEAR(half.x, 0, 1e-6f) << "nothing visible across";
  // 0.75 of the full width ends at x = -1 + 0.75 * 2 = 0.5, half-way through the trimmed box, so
  // the quad is cut at the middle of its own positions.
  PlivSpriteGeometry::WriteClippedGeometry(positions, uvs, 0, centre, half, entry, VE::Vector3{1, 1, 1},
                                           VE::Vector2{0, 0}, VE::Vector2{0.75f, 1}, 0, 0.5f);
  const VE::Vector3 p0 = (*entry->positions)[0], p3 = (*entry->positions)[3];
  EXPECT_NEAR((*positions)[1].x, (p0.x + p3.x) * 0.5f, 1e-5f) << "half of the trimmed quad";
  // Stored rotated and clipped to the left half: v stops half-way, and the bottom-right corner
  // takes (t0.x, that middle value).
  entry->flipMode = Pliv::PlivFlip::RotatedByBuilder;
  (*entry->trimmedBox)[0] = (*entry->fullBox)[0];
  (*entry->trimmedBox)[1] = (*entry->fullBox)[1];
  // With the trimmed box now equal to the full one, clip fractions apply to the quad directly and
  // the cut falls at exactly one half.
  PlivSpriteGeometry::WriteClippedGeometry(positions, uvs, 0, centre, half, entry, VE::Vector3{1, 1, 1},
                                           VE::Vector2{0, 0}, VE::Vector2{0.5f, 1}, 0, 0.5f);
  const VE::Vector2 t0 = (*entry->uvs)[0], t3 = (*entry->uvs)[3];
  const float middle = (t0.y + t3.y) * 0.5f;
  ExpectNear((*uvs)[0], t0.x, t0.y, "bottom-left");
  ExpectNear((*uvs)[3], t3.x, middle, "u spans the whole width, v half");
  ExpectNear((*uvs)[1], t0.x, middle, "the bottom-right corner");
}

TEST_F(ShapedSprites, SharedWritersColourBlendAndAnchor) {
  auto* colours = ManagedArrayOf<VE::Color32>::New(4);
  // Writes two colours starting at index 1. The flag multiplies the colour by its alpha: 1 * 0.5 *
  // 255 = 127.5, cut down to 127.
  PlivSpriteGeometry::WriteSpriteColors(colours, 1, 2, true, VE::Color{1, 1, 1, 0.5f});
  EXPECT_EQ((*colours)[0].a, 0) << "before the offset";
  EXPECT_EQ((*colours)[1].r, 127);
  EXPECT_EQ((*colours)[2].a, 127);
  EXPECT_EQ((*colours)[3].a, 0) << "past the count";

  auto* positions = ManagedArrayOf<VE::Vector3>::New(1);
  (*positions)[0] = VE::Vector3{0.5f, 0.5f, 0};
  auto* entryNormals = ManagedArrayOf<VE::Vector3>::New(4);
  // Only x differs between the corners, 0 to 3, so the blended x tells how the four were weighted.
  for (int32_t k = 0; k < 4; ++k) (*entryNormals)[size_t(k)] = VE::Vector3{float(k), 0, 1};
  auto* normals = ManagedArrayOf<VE::Vector3>::New(1);
  PlivSpriteGeometry::BlendNormalsTangents(positions, entryNormals, nullptr, normals, nullptr, VE::Vector3{0, 0, 0},
                                           VE::Vector3{1, 1, 0});
  // The point is in the middle of the box, so each corner weighs 0.25: (0 + 1 + 2 + 3) / 4 = 1.5.
  // The tangent arrays are null and are skipped.
  ExpectNear((*normals)[0], 1.5f, 0, "equal weights, not renormalised");
  // The blend needs four corner normals. The output is reset to zero first, so that a result left
  // over from the call above cannot be taken for a new one.
  auto* three = ManagedArrayOf<VE::Vector3>::New(3);
  (*normals)[0] = VE::Vector3{0, 0, 0};
  PlivSpriteGeometry::BlendNormalsTangents(positions, three, nullptr, normals, nullptr, VE::Vector3{0, 0, 0},
                                           VE::Vector3{1, 1, 0});
  ExpectNear((*normals)[0], 0, 0, "three normals blend nothing");

  const struct {
    SpritePivot anchor;
    float x, y;
  } anchors[] = {{SpritePivot::Centre, 2, 1},
                 {SpritePivot::TopLeft, 0, 0},
                 {SpritePivot::BottomLeft, 0, 3},
                 {SpritePivot::TopRight, 5, 0},
                 {SpritePivot(12), 0, 0}};
  // Halves are rounded down to whole numbers, so the centre of 5 x 3 is (2, 1) and not (2.5, 1.5).
  // y counts from the top: the top anchors give 0 and the bottom one 3. A value outside the known
  // anchors gives no offset.
  for (const auto& a : anchors) ExpectNear(PlivSpriteGeometry::AnchorOffset(a.anchor, 5, 3), a.x, a.y, "anchor");
}

}  // namespace
}  // namespace sprite_toolkit_tests
