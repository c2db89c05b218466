// Sprite collections built at run time: entry geometry and texture coordinates, the packer
// text, name lookups, material slots, size records and the platform-variant fallback.
#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"
#include "Game/Toolkits/Sprites/PlivSpriteCollection.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Builds collections from regions or packer text and checks the stored results, then does the same
// for the source records. NewCollection supplies ready collections whose sprites are named f0, f1
// and so on, and several tests overwrite single fields before calling the method under test.
// Resolve and ResolveMaterialSlots prepare a collection in place, so what they changed is read
// back from the same object. LogCapture objects collect the messages expected on fallbacks and
// upgrades.
class SpriteCollections : public SpriteToolkitTest {};

TEST_F(SpriteCollections, ARegionBecomesAQuadAroundItsAnchor) {
  // 100 pixels per unit: u = 0.01; a 64 x 32 region anchored at its centre.
  Pliv::PlivSpriteEntry* entry = Pliv::PlivCollectionBuilder::BuildEntry(
      S("a"), false, 256, 256, 0.01f, VE::Rect{0, 0, 64, 32}, VE::Rect{0, 0, 64, 32}, VE::Vector2{32, 16});
  // Each corner is (pixel - anchor) * 0.01: x runs from (0 - 32) * 0.01 = -0.32 to (64 - 32) *
  // 0.01 = 0.32. Corners are stored bottom-left, bottom-right, top-left, top-right.
  const VE::Vector3* p = entry->positions->Data();
  EXPECT_FLOAT_EQ(p[0].x, -0.32f);
  EXPECT_FLOAT_EQ(p[0].y, -0.16f);
  EXPECT_FLOAT_EQ(p[3].x, 0.32f);
  EXPECT_FLOAT_EQ(p[3].y, 0.16f);
  EXPECT_FLOAT_EQ(p[1].x, 0.32f) << "bottom-right second";
  EXPECT_FLOAT_EQ(p[2].y, 0.16f) << "top-left third";
  // A box holds its centre in element 0 and its full size, not half of it, in element 1.
  for (auto* box : {entry->trimmedBox, entry->fullBox}) {
    EXPECT_NEAR((*box)[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR((*box)[0].y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ((*box)[1].x, 0.64f);
    EXPECT_FLOAT_EQ((*box)[1].y, 0.32f);
  }
  // The top-left corner region of the texture, inset by a thousandth of a pixel.
  const VE::Vector2* uv = entry->uvs->Data();
  // Region rows count down from the top while v counts up, so row 32 lands at 1 - 32.001/256. The
  // thousandth is about 33 float steps at 1, well outside the 4 that EXPECT_FLOAT_EQ tolerates.
  EXPECT_FLOAT_EQ(uv[2].y, 1.0f + 0.001f / 256.0f);
  EXPECT_FLOAT_EQ(uv[0].y, 1.0f - 32.001f / 256.0f);
  EXPECT_FLOAT_EQ(uv[0].x, 0.001f / 256.0f);
  ASSERT_EQ(entry->triangles->Length(), 6);
  EXPECT_EQ(entry->flipMode, Pliv::PlivFlip::Upright);
  EXPECT_FLOAT_EQ(entry->texelExtent.x, 0.01f);
}

TEST_F(SpriteCollections, ARotatedRegionTurnsItsQuadAndCoordinates) {
  Pliv::PlivSpriteEntry* entry = Pliv::PlivCollectionBuilder::BuildEntry(
      S("r"), true, 256, 256, 0.01f, VE::Rect{0, 0, 64, 32}, VE::Rect{0, 0, 32, 64}, VE::Vector2{0, 0});
  const VE::Vector3* p = entry->positions->Data();
  // The region is 64 x 32 in the texture but the sprite stands upright at 32 x 64, so its width
  // comes from the region's height: 32 * 0.01 = 0.32.
  EXPECT_FLOAT_EQ(p[1].x - p[0].x, 0.32f) << "rh wide";
  EXPECT_FLOAT_EQ(p[2].y - p[0].y, 0.64f) << "rw tall";
  const VE::Vector2* uv = entry->uvs->Data();
  EXPECT_EQ(uv[0].y, uv[2].y) << "u runs up the sprite";
  EXPECT_EQ(uv[0].x, uv[1].x);
  EXPECT_EQ(entry->flipMode, Pliv::PlivFlip::RotatedByBuilder);
}

TEST_F(SpriteCollections, BuiltCollectionsCarryTheirSizeAndOneMaterial) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  EXPECT_TRUE(data->createdAtRuntime);
  EXPECT_EQ(data->version, 3);
  // At 100 pixels per unit a view one unit high has an orthographic size of 0.5, hence the
  // reciprocal 2 and a half height of 50 pixels.
  EXPECT_FLOAT_EQ(data->orthoSizeReciprocal, 2.0f);
  EXPECT_FLOAT_EQ(data->pixelHalfHeight, 50.0f);
  ASSERT_EQ(data->GetSpriteCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ((*data->entries)[size_t(i)]->liveMaterial, data->primaryMaterial);
  EXPECT_EQ(data->Resolve(), data) << "without variants a collection resolves to itself";
  // Remembered after the first Resolve: a different pointer after the second call would mean that
  // the materials had been copied again.
  VE::Material* copies = (*data->materialCopies)[0];
  EXPECT_EQ(data->Resolve(), data);
  EXPECT_EQ((*data->materialCopies)[0], copies) << "prepared once";
}

TEST_F(SpriteCollections, PackerTextMakesOneEntryPerBlock) {
  // Blocks lie between '~' lines: two of them enclose one entry, three enclose two, and the header
  // alone gives none. The closing line adds no empty entry.
  const struct {
    const char* text;
    int32_t entries;
  } cases[] = {{"w 64\nh 64\n", 0},
               {"w 64\nh 64\n~\nn one\ns 0 0 32 16\n~\n", 1},
               {"w 64\nh 64\n~\nn one\ns 0 0 32 16\no 2 2 40 20\n~\np x\nn two\ns 32 0 8 8\nr 1\n~\n", 2}};
  for (const auto& c : cases) {
    Pliv::PlivSpriteCollectionData* data = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
        Pliv::PlivCollectionSize::Standard(), S(c.text), NewTexture(64, 64));
    EXPECT_EQ(data->GetSpriteCount(), c.entries) << c.text;
  }
  Pliv::PlivSpriteCollectionData* data = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
      Pliv::PlivCollectionSize::Standard(), S("w 64\nh 64\n~\nn one\ns 0 0 32 16\n~\n"), NewTexture(64, 64));
  Pliv::PlivSpriteEntry* entry = data->GetSpriteByName(S("one"));
  ASSERT_NE(entry, nullptr);
  // No trim line: the region is the frame, anchored at its centre.
  EXPECT_FLOAT_EQ((*entry->positions)[0].x, -0.16f);
  EXPECT_FLOAT_EQ((*entry->positions)[0].y, -0.08f);
}

TEST_F(SpriteCollections, NameLookupsFallBackAndValidityChecksIndices) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(4);
  (*data->entries)[2]->spriteName = S("");
  EXPECT_EQ(data->GetSpriteIndexByNameOrFirst(S("f3")), 3);
  // A result of 0 may be a hit on the first entry or a miss; a caller that must tell them apart
  // passes its own default, such as -1, to GetSpriteIndexByName.
  EXPECT_EQ(data->GetSpriteIndexByNameOrFirst(S("nope")), 0);
  EXPECT_EQ(data->GetSpriteIndexByName(S("nope"), -1), -1);
  EXPECT_EQ(data->GetSpriteByName(S("nope")), nullptr);
  EXPECT_FALSE(data->IsValidSpriteIndex(-1));
  EXPECT_FALSE(data->IsValidSpriteIndex(4));
  EXPECT_FALSE(data->IsValidSpriteIndex(2)) << "a blank slot";
  EXPECT_TRUE(data->IsValidSpriteIndex(1));
  EXPECT_EQ(data->FirstValidIndex(), 0);
}

TEST_F(SpriteCollections, MaterialSlotsFollowTheListedMaterials) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  auto* shader = VE::Shader::Find(S("Sprites/Default"));
  auto make = [&] {
    auto* m = RuntimeApi::New<VE::Material>(data->primaryMaterial);
    return m;
  };
  (void)shader;
  VE::Material* m1 = make();
  VE::Material* m2 = make();
  // Slot 0 stays null, so the unlisted material shows that the fallback is the first filled slot,
  // here 1, and not slot 0.
  data->materials = ManagedArrayOf<VE::Material*>::New(3);
  (*data->materials)[1] = m1;
  (*data->materials)[2] = m2;
  (*data->entries)[0]->material = m2;
  (*data->entries)[1]->material = make();  // not listed
  data->ResolveMaterialSlots();
  EXPECT_EQ((*data->entries)[0]->materialSlot, 2);
  EXPECT_EQ((*data->entries)[1]->materialSlot, 1);
  EXPECT_TRUE(data->materialSlotsResolved);

  Pliv::PlivSpriteCollectionData* bare = NewCollection(1);
  // With only null materials there is nothing to fall back to: the message is logged and the flag
  // stays false.
  bare->materials = ManagedArrayOf<VE::Material*>::New(2);
  LogCapture log;
  bare->ResolveMaterialSlots();
  EXPECT_FALSE(bare->materialSlotsResolved);
  EXPECT_NE(log.Text().find("no material"), std::string::npos) << log.Text();
}

TEST_F(SpriteCollections, SizeRecords) {
  Pliv::PlivCollectionSize* e = Pliv::PlivCollectionSize::ExplicitSquare(5, 480);
  EXPECT_EQ(e->kind, Pliv::PlivSizing::Explicit);
  EXPECT_EQ(e->orthographicSize, 5.0f);
  EXPECT_EQ(e->width, 480.0f);
  EXPECT_EQ(e->height, 480.0f);
  EXPECT_EQ(e->EffectiveOrthographicSize(), 5.0f);
  Pliv::PlivCollectionSize* p = Pliv::PlivCollectionSize::PixelsPerWorldUnit(64);
  // The orthographic size is half the view height: 64 pixels at 64 per unit are 1 unit, half of
  // which is 0.5.
  EXPECT_EQ(p->EffectiveOrthographicSize(), 0.5f);
  EXPECT_EQ(p->EffectiveTargetHeight(), 64.0f);
  EXPECT_EQ(Pliv::PlivCollectionSize::Default()->pixelsPerWorldUnit, 1.0f);
  p->ApplyLegacy(false, 3, 320);
  EXPECT_EQ(p->kind, Pliv::PlivSizing::Explicit);
  EXPECT_EQ(p->height, 320.0f);
  // ApplyLegacy sets kind and height but not width, so 960 is what the record from
  // PixelsPerWorldUnit already held.
  EXPECT_EQ(p->width, 960.0f) << "width unchanged";
}

TEST_F(SpriteCollections, AMissingPlatformVariantFallsBackToTheBaseCollection) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(2);
  data->hasPlatformVariants = true;
  data->platformNames = ManagedArrayOf<ManagedString*>::New(2);
  (*data->platformNames)[0] = S("a");
  (*data->platformNames)[1] = S("b");
  // Names and ids are parallel arrays: the position of the current platform's name selects the id.
  data->platformAssetIds = ManagedArrayOf<ManagedString*>::New(2);
  (*data->platformAssetIds)[0] = S("p0");
  (*data->platformAssetIds)[1] = S("");
  Pliv::PlivSystemSettings::set_CurrentPlatform(S("b"));
  LogCapture log;
  // Nothing can be loaded for p0, so Resolve logs the id and returns the collection itself rather
  // than null.
  EXPECT_EQ(data->Resolve(), data);
  EXPECT_NE(log.Text().find("'p0'"), std::string::npos)
      << "the empty matched id falls back to element 0: " << log.Text();
  EXPECT_EQ(data->GetSpriteIndexByNameOrFirst(S("f1")), 1) << "sprites keep working";
  // The platform is static and outlives the test's objects, so "b" must not stay set for later
  // tests.
  Pliv::PlivSystemSettings::set_CurrentPlatform(S(""));
}

TEST_F(SpriteCollections, SourceUpgradesAndOutlines) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Source"));
  auto* source = object->AddComponentGeneric<Pliv::PlivSpriteCollection>();
  source->version = 2;
  source->legacyTargetHeight = 320;
  source->legacyOrthographicSize = 5;
  VE::Texture2D* texture = NewTexture(4, 4);
  source->legacyTextures = ManagedArrayOf<VE::Object*>::New(1);
  (*source->legacyTextures)[0] = texture;
  source->textureSettings = ManagedArrayOf<Pliv::PlivTextureSettings*>::New(1);
  auto* settings = RuntimeApi::New<Pliv::PlivTextureSettings>();
  (*source->textureSettings)[0] = settings;
  {
    LogCapture log;
    source->UpgradeToCurrent();
    EXPECT_NE(log.Text().find("from version 2"), std::string::npos);
  }
  EXPECT_EQ(source->version, 4);
  EXPECT_TRUE(VE::Object::OperatorEqual(settings->texture, texture)) << "legacy textures move into the settings";
  EXPECT_EQ(source->legacyTextures, nullptr);
  EXPECT_EQ(source->size->kind, Pliv::PlivSizing::Explicit);
  EXPECT_EQ(source->size->height, 320.0f);
  LogCapture quiet;
  // The first run left version 4 and no legacyTextures, so a second run has nothing to move and
  // logs nothing.
  source->UpgradeToCurrent();
  EXPECT_TRUE(quiet.Lines().empty()) << "a current source is left alone";
  EXPECT_FALSE(source->get_HasPlatforms());

  auto* outline = RuntimeApi::New<Pliv::PlivColliderOutline>();
  outline->points = ManagedArrayOf<VE::Vector2>::New(2);
  // A closed outline needs more than two points; an open one is a line and does with two.
  EXPECT_FALSE(outline->IsValid()) << "closed with two points";
  outline->closed = false;
  EXPECT_TRUE(outline->IsValid());
  auto* copy = RuntimeApi::New<Pliv::PlivTextureSettings>();
  copy->CopyFrom(settings);
  EXPECT_TRUE(copy->ValueEquals(settings));
  copy->padding = 9;
  EXPECT_FALSE(copy->ValueEquals(settings));
}

TEST_F(SpriteCollections, SourceRecordsCopyAndCompareEveryField) {
  auto* settings = RuntimeApi::New<Pliv::PlivTextureSettings>();
  EXPECT_EQ(settings->sliceWidth, 64);
  EXPECT_EQ(settings->colliderDivisions, 1);
  auto* region = RuntimeApi::New<Pliv::PlivSourceRegion>();
  region->name = S("head");
  settings->regions->Add(region);
  auto* point = RuntimeApi::New<Pliv::PlivSpritePoint>();
  point->name = S("gun");
  settings->attachPoints->Add(point);
  // The region and point lists come ready from the constructor, while the outline array has to be
  // assigned.
  settings->polygonOutlines = ManagedArrayOf<Pliv::PlivColliderOutline*>::New(1);
  auto* outline = RuntimeApi::New<Pliv::PlivColliderOutline>();
  (*settings->polygonOutlines)[0] = outline;
  settings->anchorY = 0.5f;

  auto* copy = RuntimeApi::New<Pliv::PlivTextureSettings>();
  copy->CopyFrom(settings);
  EXPECT_TRUE(copy->ValueEquals(settings));
  EXPECT_NE(copy->regions->get_Item(0), region) << "records are copied, not shared";
  EXPECT_NE((*copy->polygonOutlines)[0], outline);
  // Each check changes one field and CopyFrom then restores equality, so each mismatch has a
  // single cause.
  copy->regions->get_Item(0)->extent = VE::Vector2{1, 0};
  EXPECT_FALSE(copy->ValueEquals(settings)) << "a region differs";
  copy->CopyFrom(settings);
  copy->attachPoints->get_Item(0)->angle = 90;
  EXPECT_FALSE(copy->ValueEquals(settings)) << "a point differs";
  copy->CopyFrom(settings);
  copy->sheetIndex = 3;
  EXPECT_FALSE(copy->ValueEquals(settings)) << "a plain value differs";
  copy->Reset();
  EXPECT_EQ(copy->regions->get_Count(), 0);
  // The copy held 0.5 until now, so 0 proves that Reset wrote the field.
  EXPECT_EQ(copy->anchorY, 0.0f);

  auto* link = RuntimeApi::New<Pliv::PlivCollectionLink>();
  EXPECT_EQ(link->slot, -1);
  auto* other = RuntimeApi::New<Pliv::PlivCollectionLink>();
  other->CopyFrom(link);
  // CompareTo answers true for equal links; it is not an ordering with 0 for equal.
  EXPECT_TRUE(other->CompareTo(link));
  other->slot = 2;
  EXPECT_FALSE(other->CompareTo(link));

  auto* font = RuntimeApi::New<Pliv::PlivSourceFont>();
  EXPECT_FALSE(font->IsValid());
  EXPECT_EQ(RuntimeApi::StringToUTF8(font->DisplayName()), "Empty");
  VE::Texture2D* data = NewTexture(4, 4);
  data->set_name(S("Numbers"));
  font->data = data;
  // The gradient texture is the one field left out, so the failing check and the name suffix can
  // only come from it.
  font->texture = font->fontData = font->fontAsset = NewTexture(4, 4);
  EXPECT_EQ(RuntimeApi::StringToUTF8(font->DisplayName()), "Numbers (no gradient)");
  EXPECT_FALSE(font->IsValid()) << "the gradient texture is missing";
  font->gradientTexture = NewTexture(4, 4);
  EXPECT_TRUE(font->IsValid());
  EXPECT_EQ(RuntimeApi::StringToUTF8(font->DisplayName()), "Numbers");

  auto* named = RuntimeApi::New<Pliv::PlivNamedSource>();
  named->target = data;
  EXPECT_FALSE(named->IsValid()) << "no name";
  named->name = S("n");
  EXPECT_TRUE(named->IsValid());
}

}  // namespace
}  // namespace sprite_toolkit_tests
