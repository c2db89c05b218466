// Plain sprites over a run-time collection: sprite selection and its refresh kinds, colour,
// scale and flips, bounds pushed in depth by the sorting order, and the change event.
#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"
#include "Managed/Engine/Mesh.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Adds a shortcut to the mesh a sprite draws with. The shared fixture's teardown destroys the root
// game objects and runs the delayed mesh destructions, so a case here can leave its sprites in
// place.
class Sprites : public SpriteToolkitTest {
 protected:
  static VE::Mesh* MeshOf(Pliv::PlivSprite* sprite) { return sprite->spriteMesh; }
};

TEST_F(Sprites, AnAddedSpriteBuildsItsEntryIntoItsMesh) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(5);
  Pliv::PlivSprite* sprite = NewSprite(data, 2);
  ASSERT_TRUE(Present(MeshOf(sprite)));
  // A collection region becomes one quad, so both the mesh and the sprite's own count give four
  // vertices.
  EXPECT_EQ(MeshOf(sprite)->get_vertexCount(), 4);
  EXPECT_EQ(sprite->MeshVertexCount(), 4);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  auto* filter = sprite->GetComponentGeneric<VE::MeshFilter>();
  ASSERT_TRUE(Present(filter)) << "the sprite requires its mesh filter and renderer";
  // Building the mesh is not enough to show it: the filter beside the sprite has to share that
  // same mesh, and the renderer has to take the collection's material.
  EXPECT_TRUE(VE::Object::OperatorEqual(filter->get_sharedMesh(), MeshOf(sprite)));
  EXPECT_TRUE(VE::Object::OperatorEqual(sprite->GetCachedRenderer()->get_sharedMaterial(), data->primaryMaterial));
}

TEST_F(Sprites, SelectionClampsAndUnchangedIndicesDoNothing) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(5);
  Pliv::PlivSprite* sprite = NewSprite(data, 0);
  // Five entries make 0 to 4 the valid indices, so 9 lands on 4 and -3 on 0.
  sprite->SetSpriteIndex(9);
  EXPECT_EQ(sprite->GetSpriteIndex(), 4);
  sprite->SetSpriteIndex(-3);
  EXPECT_EQ(sprite->GetSpriteIndex(), 0);
  // The array itself is remembered, not its contents. Entries 0 and 3 both have four vertices, so
  // selecting 3 has to write into this array and leave the reference unchanged.
  ManagedArrayOf<VE::Vector3>* positions = sprite->builtPositions;
  sprite->SetSpriteIndex(3);
  EXPECT_EQ(sprite->builtPositions, positions) << "equal vertex counts refresh positions in place";
  // A changed vertex count rebuilds the mesh arrays.
  Pliv::PlivSpriteEntry* big = (*data->entries)[4];
  // Entry 4 is enlarged while entry 3 is shown, so the selection below is a real change from four
  // vertices to six. The new triangle array holds twelve zeros, which are valid indices.
  big->positions = ManagedArrayOf<VE::Vector3>::New(6);
  big->uvs = ManagedArrayOf<VE::Vector2>::New(6);
  big->triangles = ManagedArrayOf<int32_t>::New(12);
  sprite->SetSpriteIndex(4);
  EXPECT_EQ(sprite->builtPositions->Length(), 6);
  EXPECT_EQ(sprite->builtColors->Length(), 6);
  EXPECT_EQ(MeshOf(sprite)->get_vertexCount(), 6);
}

TEST_F(Sprites, ColourScaleFlipsAndDepth) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(2);
  Pliv::PlivSprite* sprite = NewSprite(data, 0);
  ManagedArrayOf<VE::Vector3>* positions = sprite->builtPositions;
  sprite->SetColor(VE::Color{1, 0, 0, 1});
  EXPECT_EQ((*sprite->builtColors)[0].r, 255);
  EXPECT_EQ((*sprite->builtColors)[0].g, 0);
  EXPECT_EQ(sprite->builtPositions, positions);

  // With premultiplied alpha the colour channels are multiplied by alpha before the conversion to
  // bytes: 1 and 0.5 at alpha 0.5 become 0.5 and 0.25, while alpha stays 0.5. The expected value
  // uses the same conversion, so rounding cannot differ.
  data->alphaPremultiplied = true;
  sprite->SetColor(VE::Color{1, 0.5f, 0, 0.5f});
  const VE::Color32 expected = VE::Color32::FromColor(VE::Color{0.5f, 0.25f, 0, 0.5f});
  EXPECT_EQ((*sprite->builtColors)[3].r, expected.r);
  EXPECT_EQ((*sprite->builtColors)[3].g, expected.g);
  EXPECT_EQ((*sprite->builtColors)[3].a, expected.a);

  // A 32-pixel region at 100 pixels per unit is 0.32 wide, and its centre anchor puts vertex 3 at
  // (0.16, 0.16). Scaling by 2 and 3 moves it to (0.32, 0.48).
  sprite->SetScale(VE::Vector3{2, 3, 1});
  EXPECT_FLOAT_EQ((*sprite->builtPositions)[3].x, 0.32f);
  EXPECT_FLOAT_EQ((*sprite->builtPositions)[3].y, 0.48f);
  // The flip is held in the sign of the x scale, so turning it on and off must keep the size of 2.
  sprite->SetFlipX(true);
  EXPECT_EQ(sprite->GetScale().x, -2.0f);
  EXPECT_TRUE(sprite->GetFlipX());
  sprite->SetFlipX(false);
  EXPECT_EQ(sprite->GetScale().x, 2.0f);

  // The order is written straight to the field, so BuildMesh is called to bring it into the
  // bounds. One order step moves the centre by -0.01 in z: 5 gives -0.05, and 3 gives -0.03 below.
  sprite->sortingOrder = 5;
  sprite->BuildMesh();
  EXPECT_FLOAT_EQ(MeshOf(sprite)->get_bounds().Center().z, -0.05f);
  EXPECT_FLOAT_EQ(Pliv::PlivBaseSprite::DepthShiftedBounds(VE::Bounds{}, 3).Center().z, -0.03f);
}

TEST_F(Sprites, NamesSelectSpritesOrReportTheMissingOne) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  Pliv::PlivSprite* sprite = NewSprite(data, 1);
  EXPECT_TRUE(sprite->SelectSpriteByName(S("f2")));
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  {
    // The inner scope ends this capture before the next one starts, so each search of the log sees
    // just its own lookup.
    LogCapture log;
    EXPECT_FALSE(sprite->SelectSpriteByName(S("f9")));
    EXPECT_EQ(sprite->GetSpriteIndex(), 2);
    EXPECT_NE(log.Text().find("f9"), std::string::npos);
  }
  LogCapture log;
  // The plain lookup falls back to index 0 on a missing name, whereas the selection above returns
  // false and keeps the current sprite.
  EXPECT_EQ(sprite->GetSpriteIndexByName(S("f7")), 0) << "a missing name shows entry 0";
  EXPECT_NE(log.Text().find("f7"), std::string::npos) << "and says so";
  EXPECT_EQ(Pliv::PlivSprite::AddSpriteToByName(sprite->get_gameObject(), data, S("zz")), nullptr);
}

TEST_F(Sprites, TheChangeEventFollowsVisibleChangesOnly) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  Pliv::PlivSprite* sprite = NewSprite(data, 0);
  int32_t raised = 0;
  // The delegate is kept in a variable because the removal below needs the same one. It captures
  // the local counter by reference, so it must not be called after this case ends.
  auto* handler =
      System::MakeCallableDelegate<Pliv::PlivBaseSprite::SpriteChanged>([&raised](Pliv::PlivBaseSprite*) { ++raised; });
  sprite->AddSpriteChangedHandler(handler);
  sprite->SetSpriteIndex(0);
  EXPECT_EQ(raised, 0) << "the current index changes nothing";
  sprite->SetSpriteIndex(1);
  // The scale is already one, so the count stays at the single call raised by the index change.
  sprite->SetScale(VE::Vector3{1, 1, 1});
  EXPECT_EQ(raised, 1);
  sprite->SetScale(VE::Vector3{2, 1, 1});
  EXPECT_EQ(raised, 2);
  sprite->RemoveSpriteChangedHandler(handler);
  // This is a visible change, so an unchanged count shows that the handler is really gone.
  sprite->SetSpriteIndex(2);
  EXPECT_EQ(raised, 2);
}

TEST_F(Sprites, ASpriteObjectFromATextureRegion) {
  VE::GameObject* object = Pliv::PlivSprite::CreateSpriteObject(
      NewTexture(64, 64), Pliv::PlivCollectionSize::Standard(), VE::Rect{0, 0, 32, 32}, VE::Vector2{16, 16});
  ASSERT_TRUE(Present(object));
  auto* sprite = object->GetComponentGeneric<Pliv::PlivSprite>();
  ASSERT_TRUE(Present(sprite));
  EXPECT_EQ(sprite->MeshVertexCount(), 4);
}

}  // namespace
}  // namespace sprite_toolkit_tests
