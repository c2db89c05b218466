// A texture shown through a one-entry run-time collection: the quad spans the texture around
// its anchor, a rebuild replaces the collection, and destroying the component releases it.
#include "Game/Toolkits/Sprites/PlivSpriteFromTexture.h"
#include "Managed/Engine/Resources.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Creates pictures from textures of known size and compares the generated entry's corner positions
// with worked values, then counts the collections alive in the engine to check ownership.
// CreateFrom and Rebuild each put a new collection in place of the old one, so the entry is
// fetched afresh after each creation.
class SpriteFromTexture : public SpriteToolkitTest {
 protected:
  // Counts the loaded collections, including those that no component refers to any more, so one
  // left behind by a rebuild would show. A null result counts as none.
  static int32_t CollectionObjects() {
    ManagedArrayOf<VE::Object*>* found =
        VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<Pliv::PlivSpriteCollectionData>());
    return found ? found->Length() : 0;
  }
};

TEST_F(SpriteFromTexture, TheQuadSpansTheTextureAroundItsAnchor) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Picture"));
  auto* picture = object->AddComponentGeneric<Pliv::PlivSpriteFromTexture>();
  EXPECT_FALSE(picture->HasCollection()) << "no texture: nothing made";
  VE::Texture2D* texture = NewTexture(100, 50);
  texture->set_name(S("photo"));
  // The corners follow from 100 pixels to a unit: 100 by 50 pixels is 1 by 0.5. With a width of 5
  // the centre anchor falls on whole pixel 2, not 2.5, giving -0.02 to 0.03.
  const struct {
    Pliv::SpritePivot anchor;
    int32_t width;
    float left, bottom, right, top;
  } cases[] = {{Pliv::SpritePivot::Centre, 100, -0.5f, -0.25f, 0.5f, 0.25f},
               {Pliv::SpritePivot::TopLeft, 100, 0, -0.5f, 1, 0},
               {Pliv::SpritePivot::BottomLeft, 100, 0, 0, 1, 0.5f},
               {Pliv::SpritePivot::Centre, 5, -0.02f, -0.25f, 0.03f, 0.25f}};
  for (const auto& c : cases) {
    VE::Texture2D* source = c.width == 100 ? texture : NewTexture(c.width, 50);
    picture->CreateFrom(Pliv::PlivCollectionSize::Standard(), source, c.anchor);
    ASSERT_TRUE(picture->HasCollection());
    Pliv::PlivSpriteEntry* entry = (*picture->generatedCollection->entries)[0];
    // Position 0 is the quad's bottom left corner and position 3 its top right.
    EXPECT_NEAR((*entry->positions)[0].x, c.left, 1e-5f) << int(c.anchor);
    EXPECT_NEAR((*entry->positions)[0].y, c.bottom, 1e-5f) << int(c.anchor);
    EXPECT_NEAR((*entry->positions)[3].x, c.right, 1e-5f) << int(c.anchor);
    EXPECT_NEAR((*entry->positions)[3].y, c.top, 1e-5f) << int(c.anchor);
  }
  auto* sprite = object->GetComponentGeneric<Pliv::PlivSprite>();
  ASSERT_TRUE(Present(sprite)) << "a plain sprite was added to show it";
  EXPECT_TRUE(sprite->UsesCollection(picture->generatedCollection));

  // The last case showed a different texture, so the named one is put back before its name is
  // checked.
  picture->CreateFrom(Pliv::PlivCollectionSize::Standard(), texture, Pliv::SpritePivot::Centre);
  EXPECT_EQ(Text(picture->generatedCollection->displayName), "Texture photo");
  picture->Rebuild();
  picture->Rebuild();
  EXPECT_EQ(CollectionObjects(), 1) << "each build releases the one before";
  picture->ReleaseCollection();
  EXPECT_EQ(CollectionObjects(), 0);
  EXPECT_TRUE(Present(texture)) << "the texture is not the component's to destroy";
}

}  // namespace
}  // namespace sprite_toolkit_tests
