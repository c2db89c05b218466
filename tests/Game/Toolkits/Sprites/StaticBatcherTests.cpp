// The static sprite batcher: items merged into one mesh with one sub-mesh per material run,
// matrices through parent chains in any stored order, depth flattening, the vertex limit, texts
// beside sprites, and the collision mesh of boxes (mirrored boxes wound the other way).
#include "Game/Toolkits/Sprites/PlivStaticSpriteBatcher.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {
using Pliv::Len;
using Pliv::PlivBatchedKind;

// The items are made by hand and passed through Batch, which leaves a finished mesh to inspect.
class StaticBatcher : public SpriteToolkitTest {
 protected:
  // The parent is an index into the batcher's stored item array, and -1 makes the item a root.
  static Pliv::PlivBatchedSprite* Item(Pliv::PlivSpriteCollectionData* collection, int32_t sprite, VE::Vector3 position,
                                       int32_t parent = -1) {
    auto* item = RuntimeApi::New<Pliv::PlivBatchedSprite>();
    item->collection = collection;
    item->spriteIndex = sprite;
    item->position = position;
    item->parentIndex = parent;
    return item;
  }
  /// A batcher of current data over the items, built.
  Pliv::PlivStaticSpriteBatcher* Batch(std::initializer_list<Pliv::PlivBatchedSprite*> items, int32_t options = 1) {
    // AddBatcher has already computed the matrices, so the options are all that is left to set
    // before the build reads them. Bit 1 asks for the collision mesh and bit 2 flattens the depth;
    // the default asks for colliders alone.
    auto* object = RuntimeApi::New<VE::GameObject>(S("Batch"));
    Pliv::PlivStaticSpriteBatcher* batcher = AddBatcher(object, items);
    batcher->buildOptions = options;
    batcher->Rebuild();
    return batcher;
  }
  // Averages the four corners of one quad. The test regions are anchored at their middle, so the
  // result is the item's own position in the batch.
  static VE::Vector3 Centre(ManagedArrayOf<VE::Vector3>* vertices, int32_t first) {
    VE::Vector3 c{0, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
      const VE::Vector3 v = (*vertices)[size_t(first + k)];
      c = VE::Vector3{c.x + v.x * 0.25f, c.y + v.y * 0.25f, c.z + v.z * 0.25f};
    }
    return c;
  }
};

TEST_F(StaticBatcher, MaterialRunsBecomeSubMeshesInOrder) {
  Pliv::PlivSpriteCollectionData* a = NewCollection(2);
  Pliv::PlivSpriteCollectionData* b = NewCollection(2);
  // The empty item is passed first, so finding it at index 3 after the build shows that the
  // batcher reorders its stored array.
  Pliv::PlivBatchedSprite* empty = Item(a, -1, {3, 0, 0});
  empty->kind = PlivBatchedKind::Empty;
  Pliv::PlivStaticSpriteBatcher* batcher =
      Batch({empty, Item(a, 0, {0, 0, 0}), Item(b, 0, {1, 0, 0}), Item(a, 1, {2, 0, 0})});
  EXPECT_EQ((*batcher->items)[3], empty) << "empty items sort last";
  // Three drawn items of four vertices make 12.
  EXPECT_EQ(batcher->mesh->get_vertexCount(), 12) << "the empty item draws nothing";
  // The materials come as a, b, a. The second a is not merged into the first, since that would
  // change the drawing order, so there are three runs of one quad with six indices each.
  for (int32_t run = 0; run < 3; ++run) EXPECT_EQ(Len(batcher->mesh->GetIndices(run)), 6) << run;
  // Indices count from the start of the whole mesh: two quads of four vertices come before this
  // one, so it starts at 8 and not at 0.
  EXPECT_EQ((*batcher->mesh->GetIndices(2))[0], 8) << "the third run indexes the third quad";
  auto* renderer = batcher->GetComponentGeneric<VE::Renderer>();
  EXPECT_TRUE(VE::Object::OperatorEqual(renderer->get_sharedMaterial(), a->primaryMaterial));
}

TEST_F(StaticBatcher, ParentChainsPlaceChildrenWhateverTheirOrder) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  // Stored child first, grandchild second, root last: a turned and doubled middle level.
  Pliv::PlivBatchedSprite* child = Item(data, 0, {1, 0, 0}, 2);
  // Rotation and scale have to carry over to the grandchild, which is what makes a wrong
  // multiplication order visible in the expected centres.
  child->rotation = VE::Quaternion::FromEulerDegrees(0, 0, 90);
  child->localScale = VE::Vector3{2, 2, 2};
  // Its local (1, 0, 0) is doubled and turned by 90 degrees into (0, 2, 0), then added to the
  // child's place at (11, 0, 5), which gives (11, 2, 5).
  Pliv::PlivBatchedSprite* grandchild = Item(data, 0, {1, 0, 0}, 0);
  Pliv::PlivBatchedSprite* root = Item(data, 0, {10, 0, 5}, -1);
  Pliv::PlivStaticSpriteBatcher* batcher = Batch({child, grandchild, root});
  ManagedArrayOf<VE::Vector3>* vertices = batcher->mesh->get_vertices();
  ASSERT_EQ(Len(vertices), 12);
  // Items keep their order (all opaque-first by the same material); find each by its centre.
  const VE::Vector3 expected[3] = {{11, 0, 5}, {11, 2, 5}, {10, 0, 5}};
  for (int32_t i = 0; i < 3; ++i) {
    // Each item has one quad, so item i owns the vertices from 4i to 4i + 3.
    const VE::Vector3 c = Centre(vertices, 4 * i);
    EXPECT_NEAR(c.x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(c.y, expected[i].y, 1e-4f) << i;
    EXPECT_NEAR(c.z, expected[i].z, 1e-4f) << i;
  }
  // A loop is placed as a root, reported once.
  child->parentIndex = 1;
  // The child at index 0 now names index 1 as its parent, and the grandchild there names index 0.
  // Following parents from either one reaches no root, so the matrix pass has to detect the loop
  // to finish at all.
  grandchild->parentIndex = 0;
  LogCapture log;
  batcher->ComputeLocalMatrices();
  EXPECT_NE(log.Text().find("loops"), std::string::npos);
}

TEST_F(StaticBatcher, FlattenedDepthAndCollisionBoxes) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  Pliv::PlivBatchedSprite* clipped = Item(data, 0, {0, 0, 3});
  clipped->kind = PlivBatchedKind::ClippedSprite;
  clipped->regionHigh = VE::Vector2{1, 1};
  clipped->itemFlags = 1;
  clipped->boxZHalfSize = 0.5f;
  // Both options are on: colliders and flattened depth.
  Pliv::PlivStaticSpriteBatcher* batcher = Batch({clipped}, 1 | 2);
  ManagedArrayOf<VE::Vector3>* vertices = batcher->mesh->get_vertices();
  for (int32_t i = 0; i < Len(vertices); ++i) EXPECT_EQ((*vertices)[size_t(i)].z, 0) << "flattened";
  ASSERT_TRUE(Present(batcher->collisionMesh));
  ManagedArrayOf<VE::Vector3>* box = batcher->collisionMesh->get_vertices();
  ASSERT_EQ(Len(box), 8);
  // The half size of 0.5 around a flattened z of 0 puts the near side at -0.5. With the item's own
  // z of 3 it would be 2.5.
  EXPECT_NEAR((*box)[0].z, -0.5f, 1e-5f) << "the box keeps its own depth (the item's z is flattened)";
  // The box follows the quad, whose half width is 0.16.
  EXPECT_NEAR((*box)[7].x, 0.16f, 1e-5f);
  // No Rebuild follows, so changing the option has to rebuild by itself and drop the collision
  // mesh.
  batcher->SetOption(1, false);
  EXPECT_FALSE(Present(batcher->collisionMesh)) << "no colliders asked for";

  // A mirrored scale winds the box the other way.
  auto* upright = ManagedArrayOf<int32_t>::New(36);
  // A box has six faces of two triangles, hence 36 indices over eight corners. The corner array is
  // shared by both calls because just the indices are compared.
  auto* mirrored = ManagedArrayOf<int32_t>::New(36);
  auto* corners = ManagedArrayOf<VE::Vector3>::New(8);
  const VE::Matrix4x4 identity = VE::Matrix4x4::Identity();
  Pliv::PlivSpriteGeometry::AppendBoxCollider(corners, upright, 0, 0, 0, identity, {0, 0, 0}, {1, 1, 1}, {1, 1, 1});
  // This call differs from the one above in the sign of the last argument's x alone.
  Pliv::PlivSpriteGeometry::AppendBoxCollider(corners, mirrored, 0, 0, 0, identity, {0, 0, 0}, {1, 1, 1}, {-1, 1, 1});
  // The first and third index of the first triangle are exchanged. Mirroring one axis reverses the
  // winding, so the exchange keeps the faces pointing outwards.
  EXPECT_EQ((*upright)[0], (*mirrored)[2]);
  EXPECT_EQ((*upright)[2], (*mirrored)[0]);
}

TEST_F(StaticBatcher, ItemsPastTheVertexLimitAreLeftOutAndReported) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  Pliv::PlivBatchedSprite* huge = Item(data, 0, {0, 0, 0});
  huge->kind = PlivBatchedKind::TiledSprite;
  huge->pixelSize = VE::Vector2{32 * 200, 32 * 100};  // 20000 tiles
  // The capture has to start before Batch, because the report is made during the build.
  LogCapture log;
  // The 20000 tiles would need 80000 vertices. The oversized item sits between two plain ones, so
  // the count of 8 also shows that the build goes on after leaving it out.
  Pliv::PlivStaticSpriteBatcher* batcher = Batch({Item(data, 0, {0, 0, 0}), huge, Item(data, 0, {1, 0, 0})});
  EXPECT_EQ(batcher->mesh->get_vertexCount(), 8) << "the two quads stay";
  EXPECT_NE(log.Text().find("left out"), std::string::npos) << log.Text();
}

TEST_F(StaticBatcher, TextsJoinTheMeshWithTheirTint) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(1);
  Pliv::PlivFontData* font = NewFont();
  // The font shares the sprites' material, so the text can continue the sprite's run and needs no
  // sub-mesh of its own.
  font->material = data->primaryMaterial;
  auto* settings = RuntimeApi::New<Pliv::PlivTextMeshSettings>();
  settings->font = font;
  settings->maxGlyphs = 2;
  settings->topColor = VE::Color{1, 0, 0, 1};
  // A text item has no collection or sprite. It finds its font, colours and slot count through
  // textIndex in the batcher's settings array.
  Pliv::PlivBatchedSprite* text = Item(nullptr, -1, {5, 0, 0});
  text->kind = PlivBatchedKind::TextMesh;
  text->textIndex = 0;
  text->text = S("ab");
  auto* object = RuntimeApi::New<VE::GameObject>(S("Batch"));
  // The steps of Batch are written out here because the text settings must be in place before the
  // matrices and the mesh are computed.
  auto* batcher = object->AddComponentGeneric<Pliv::PlivStaticSpriteBatcher>();
  batcher->formatVersion = 3;
  batcher->textSettings = ManagedArrayOf<Pliv::PlivTextMeshSettings*>::New(1);
  (*batcher->textSettings)[0] = settings;
  batcher->items = ManagedArrayOf<Pliv::PlivBatchedSprite*>::New(2);
  (*batcher->items)[0] = Item(data, 0, {0, 0, 0});
  (*batcher->items)[1] = text;
  batcher->ComputeLocalMatrices();
  batcher->Rebuild();
  // One sprite quad and two glyph quads give 3 x 4 = 12 vertices and 3 x 6 = 18 indices.
  EXPECT_EQ(batcher->mesh->get_vertexCount(), 12);
  EXPECT_EQ(Len(batcher->mesh->GetIndices(0)), 18) << "one material: one run";
  ManagedArrayOf<VE::Color32>* colours = batcher->mesh->get_colors32();
  // Vertices 0 to 3 belong to the sprite, so 4 is the first one of the text.
  EXPECT_EQ((*colours)[4].r, 255);
  EXPECT_EQ((*colours)[4].g, 0) << "tinted as a text mesh tints";
  // Vertex 5 is the upper right corner of the first glyph: the item's x of 5 plus a glyph width of
  // 1.
  EXPECT_NEAR((*batcher->mesh->get_vertices())[5].x, 6, 1e-5f) << "the first glyph's right edge";
}

}  // namespace
}  // namespace sprite_toolkit_tests
