// Atlases (replacement chains, lookups, name lists, the premultiplied answer, the legacy
// upgrade, change notification), their entries, and the atlas sprite widget (resolution by
// name, trimmed margins, minimum and pixel-perfect sizes, its fill).
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Text/UIFont.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestClasses.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIAtlas;
using Tarq::UIPanel;
using Tarq::UISprite;
using Tarq::UISpriteBase;
using Tarq::UISpriteEntry;

// Checks atlases and sprites against small hand-built data: the fixture makes an atlas, appends
// entries straight to its list and starts a sprite that looks its entry up by name. Appending
// tells neither the atlas index nor its users, so the tests can watch stale state being noticed on
// the next lookup or cleared by a notification. A sprite remembers its entry behind
// spriteResolved, and a change on the atlas, or on the atlas that replaces it, clears that flag.
// Tests that need geometry or a draw call put the sprite under a panel and run one frame first.
constexpr char kPremultipliedShader[] = "Test/Premultiplied Colored";

class AtlasSpriteTest : public DrawingTest {
 protected:
  // The shader has to be registered before a test asks NewAtlasMaterial for it, because that
  // helper finds shaders by name.
  void SetUp() override {
    DrawingTest::SetUp();
    AddShader(kPremultipliedShader);
  }
  UIAtlas* NewAtlas(const char* name = "Atlas") {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    return object->AddComponentGeneric<UIAtlas>();
  }
  // Writes to the entry list directly, so the name index stays as it was and no sprite or font is
  // told. A test that changes an atlas already in use must call MarkChanged or a notifying setter
  // itself.
  static UISpriteEntry* AddEntry(UIAtlas* atlas, const char* name, int32_t x = 0, int32_t y = 0, int32_t w = 10,
                                 int32_t h = 10) {
    auto* e = RuntimeApi::New<UISpriteEntry>();
    e->name = S(name);
    e->SetRect(x, y, w, h);
    atlas->sprites->Add(e);
    return e;
  }
  // The texture size matters to callers: pixel rectangles are divided by it for texture
  // coordinates, and old fractional records are multiplied by it.
  VE::Material* NewAtlasMaterial(int32_t w, int32_t h, const char* shader = Tarq::Texts::kDefaultWidgetShader) {
    auto* m = RuntimeApi::New<VE::Material>(FindShader(shader));
    m->SetMainTexture(NewTexture2D(w, h));
    return m;
  }
  /// A started sprite of `w` x `h` under `parent`.
  UISprite* NewSprite(VE::Transform* parent, UIAtlas* atlas, const char* name, int32_t w = 100, int32_t h = 100) {
    // Size, atlas and name are set before Start, so the sprite starts with its data in place. A
    // null parent leaves it outside any panel, and a null name leaves the choice of entry to the
    // sprite.
    auto* object = RuntimeApi::New<VE::GameObject>(S("Sprite"));
    if (parent) object->get_transform()->SetParent(parent, false);
    auto* s = object->AddComponentGeneric<UISprite>();
    s->SetDimensions(w, h);
    if (atlas) s->SetAtlas(atlas);
    if (name) s->SetSpriteName(S(name));
    s->Start();
    return s;
  }
  static std::vector<std::string> Names(Tarq::TarqList<ManagedString*>* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->size; ++i) out.push_back(Text((*list->buffer)[size_t(i)]));
    return out;
  }
};

TEST_F(AtlasSpriteTest, EntrySettersStoreInTheirOwnOrder) {
  auto* e = RuntimeApi::New<UISpriteEntry>();
  // The arguments run left, bottom, right, top. Four different values make any swapped pair show
  // up.
  e->SetBorder(1, 2, 3, 4);
  EXPECT_EQ(e->borderLeft, 1);
  EXPECT_EQ(e->borderRight, 3);
  EXPECT_EQ(e->borderTop, 4);
  EXPECT_EQ(e->borderBottom, 2);
  auto* m = RuntimeApi::New<UISpriteEntry>();
  // Margins take the same order, so the 5 in second place is the bottom one. Borders and margins
  // are answered separately.
  m->SetMargins(0, 5, 0, 0);
  EXPECT_TRUE(m->HasMargins());
  EXPECT_FALSE(m->HasBorder()) << "only a bottom margin";
}

TEST_F(AtlasSpriteTest, ReplacementChainsAnswerFromTheirEnd) {
  UIAtlas* a = NewAtlas("A");
  UIAtlas* b = NewAtlas("B");
  UIAtlas* c = NewAtlas("C");
  AddEntry(b, "only_b");
  // Pointing an atlas at itself is stored as no replacement, which keeps the shortest possible
  // loop out of the chain.
  a->SetReplacement(a);
  EXPECT_EQ(a->GetReplacement(), nullptr) << "the atlas itself is none";
  // The field is written directly to give the next SetReplacement something to drop.
  a->material = NewAtlasMaterial(8, 8);
  a->SetReplacement(b);
  EXPECT_EQ(a->material, nullptr) << "a replaced atlas drops its own material";
  // A's own list is empty, so a hit proves the lookup was passed on to B.
  ASSERT_NE(a->GetSprite(S("only_b")), nullptr);
  EXPECT_EQ(a->GetSpriteList(), b->sprites);
  b->SetPixelSize(2.0f);
  EXPECT_EQ(a->GetPixelSize(), 2.0f);
  // A still points at B here. Setting the opposite link clears A's first, so the newer link wins
  // and the pair cannot loop.
  b->SetReplacement(a);
  EXPECT_EQ(a->GetReplacement(), nullptr) << "two atlases never point at each other";
  EXPECT_EQ(b->GetReplacement(), a);
  // A longer loop is refused with a log line: C -> B -> A, then A -> C.
  c->SetReplacement(b);
  // The capture has to exist before the refused call, or its log line would be missed.
  LogCapture log;
  a->SetReplacement(c);
  EXPECT_EQ(a->GetReplacement(), nullptr);
  EXPECT_TRUE(log.Contains(Tarq::Texts::kAtlasReplacementCycle));
  // The relation is followed through the links: C reaches A by way of B. A null atlas is related
  // to nothing.
  EXPECT_TRUE(UIAtlas::CheckIfRelated(c, a));
  EXPECT_FALSE(UIAtlas::CheckIfRelated(a, nullptr));
  // A loop that loaded data holds ends the walk before the repeat.
  a->replacement = c;
  EXPECT_EQ(c->FollowReplacement(), a);
  EXPECT_TRUE(c->References(b));
}

TEST_F(AtlasSpriteTest, PixelSizeIsClampedAndNotifiesOnlyOnAChange) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  AddEntry(atlas, "box");
  UIPanel* panel = NewPanel("Panel");
  UISprite* s = NewSprite(panel->get_transform(), atlas, "box");
  // Resolving the entry first sets spriteResolved. Without this step the later checks for a
  // cleared flag would pass on a sprite that had never looked anything up.
  ASSERT_NE(s->GetAtlasSprite(), nullptr);
  ASSERT_TRUE(s->spriteResolved);
  atlas->SetPixelSize(1.0f);
  EXPECT_TRUE(s->spriteResolved) << "the same value notifies nothing";
  atlas->SetPixelSize(10.0f);
  // The range is 0.25 to 4: the 10 is cut to 4 here, and the 0.1 below is raised to 0.25.
  EXPECT_EQ(atlas->pixelSize, 4.0f);
  EXPECT_FALSE(s->spriteResolved) << "its sprites reload";
  atlas->SetPixelSize(0.1f);
  EXPECT_EQ(atlas->pixelSize, 0.25f);
  // A sprite of an atlas replaced by another reloads when the replacement changes.
  UIAtlas* reference = NewAtlas("Reference");
  // The sprite made next holds Reference and not the atlas that changes, so the notification
  // reaches it only if the replacement link is taken into account.
  reference->SetReplacement(atlas);
  UISprite* viaReference = NewSprite(panel->get_transform(), reference, "box");
  ASSERT_NE(viaReference->GetAtlasSprite(), nullptr);
  EXPECT_EQ(viaReference->GetPixelSize(), 0.25f) << "answered by the replacement";
  atlas->SetPixelSize(2.0f);
  EXPECT_FALSE(viaReference->spriteResolved);
}

TEST_F(AtlasSpriteTest, LookupsAreExactAndRebuildAStaleIndex) {
  UIAtlas* atlas = NewAtlas();
  AddEntry(atlas, "Button");
  // An empty or null name answers null and is not an error.
  EXPECT_EQ(atlas->GetSprite(S("")), nullptr);
  EXPECT_EQ(atlas->GetSprite(nullptr), nullptr);
  EXPECT_EQ(atlas->GetSprite(S("button")), nullptr) << "letter case matters";
  ASSERT_NE(atlas->GetSprite(S("Button")), nullptr);
  UISpriteEntry* later = AddEntry(atlas, "later");
  // The index was built with one name and the list now holds two. That difference in count is what
  // triggers the rebuild.
  EXPECT_EQ(atlas->GetSprite(S("later")), later) << "the count differs: the index is rebuilt";
  EXPECT_EQ(atlas->spriteIndices->get_Count(), 2);
  // A stale index position (the list shrank behind its back) is rebuilt too.
  atlas->sprites->RemoveAt(0);
  // The index is left with one name for a list of one entry, so the counts agree. Only the
  // position 5, outside the list, can reveal that it is stale.
  atlas->spriteIndices->Clear();
  atlas->spriteIndices->set_Item(S("later"), 5);
  EXPECT_EQ(atlas->GetSprite(S("later")), later);
}

TEST_F(AtlasSpriteTest, NameListsMatchExactlyFirstThenByKeywords) {
  UIAtlas* atlas = NewAtlas();
  // The unnamed fifth entry is there to be left out: the lists of all names below hold four.
  for (const char* n : {"Button", "button_big", "big_btn_red", "btn_small", ""}) AddEntry(atlas, n);
  // The whole-name match ignores case and ends the search, so button_big is not listed although it
  // contains the word.
  EXPECT_EQ(Names(atlas->GetListOfSprites(S("button"))), (std::vector<std::string>{"Button"}));
  // The text is split at spaces and an entry must contain each keyword. button_big has "big" but
  // no "btn", and btn_small has "btn" but no "big".
  EXPECT_EQ(Names(atlas->GetListOfSprites(S("big btn"))), (std::vector<std::string>{"big_btn_red"}));
  EXPECT_EQ(Names(atlas->GetListOfSprites(S("BIG"))), (std::vector<std::string>{"button_big", "big_btn_red"}))
      << "keywords ignore case";
  EXPECT_EQ(Names(atlas->GetListOfSprites(S("   "))).size(), 4u) << "no keywords: every named entry";
  EXPECT_EQ(Names(atlas->GetListOfAllSprites()).size(), 4u);
  EXPECT_EQ(Text(atlas->GetRandomSprite(S("btn_small"))), "btn_small");
  // The random pick goes by the start of the name. big_btn_red also contains "btn_" but does not
  // begin with it, so a single candidate remains and the result is certain.
  EXPECT_EQ(Text(atlas->GetRandomSprite(S("btn_"))), "btn_small");
  EXPECT_EQ(atlas->GetRandomSprite(S("zzz")), nullptr);
  atlas->SortAlphabetically();
  EXPECT_EQ(Text(atlas->sprites->get_Item(0)->name), "");
  // The order ignores case: a plain byte comparison would put "Button" in this place. The full
  // order is the empty name, big_btn_red, btn_small, Button, button_big.
  EXPECT_EQ(Text(atlas->sprites->get_Item(1)->name), "big_btn_red");
  EXPECT_EQ(Text(atlas->sprites->get_Item(4)->name), "button_big");
}

TEST_F(AtlasSpriteTest, PremultipliedAnswerFollowsEachMaterial) {
  UIAtlas* atlas = NewAtlas();
  atlas->SetSpriteMaterial(NewAtlasMaterial(8, 8, kPremultipliedShader));
  EXPECT_TRUE(atlas->IsPremultipliedAlpha()) << "worked out for the first material too";
  // The earlier answer must not outlive its material. If it were kept over the swap, the next
  // check would still read true.
  atlas->SetSpriteMaterial(NewAtlasMaterial(8, 8));
  EXPECT_FALSE(atlas->IsPremultipliedAlpha());
  EXPECT_EQ(atlas->pmaState, 0);
  // With no material the answer is false and the texture null, so callers need not test the
  // material first.
  atlas->SetSpriteMaterial(nullptr);
  EXPECT_FALSE(atlas->IsPremultipliedAlpha());
  EXPECT_EQ(atlas->GetTexture(), nullptr);
}

TEST_F(AtlasSpriteTest, LegacyRecordsUpgradeIntoPixelEntries) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(256, 256);
  atlas->coordinates = UIAtlas::Coordinates::TexCoords;
  auto* g = RuntimeApi::New<UIAtlas::LegacySprite>();
  g->name = S("old");
  // In texture coordinates y counts from the bottom. On 256 pixels the rectangle starts at x 128
  // and is 64 square; its upper edge is at 0.25 + 0.25 = 0.5, so its distance from the top is (1 -
  // 0.5) * 256 = 128.
  g->outer = VE::Rect{0.5f, 0.25f, 0.25f, 0.25f};
  // The inner rectangle begins 4 px in and 2 px up. It is 10 px narrower and 8 px lower than the
  // outer one, which leaves 10 - 4 = 6 for the right border and 8 - 2 = 6 for the top.
  g->inner = VE::Rect{0.5f + 4.0f / 256.0f, 0.25f + 2.0f / 256.0f, 0.25f - 10.0f / 256.0f, 0.25f - 8.0f / 256.0f};
  // Padding is a fraction of the entry's own size, not of the texture: 0.5 * 64 = 32 on the left
  // and 0.25 * 64 = 16 at the top.
  g->paddingLeft = 0.5f;
  g->paddingTop = 0.25f;
  atlas->legacySprites->Add(g);
  // Nothing here calls Upgrade. The lookup runs it by itself, so old data works without a separate
  // conversion step.
  UISpriteEntry* e = atlas->GetSprite(S("old"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 128);
  EXPECT_EQ(e->y, 128) << "counted from the top";
  EXPECT_EQ(e->width, 64);
  EXPECT_EQ(e->height, 64);
  EXPECT_EQ(e->borderLeft, 4);
  EXPECT_EQ(e->borderRight, 6);
  EXPECT_EQ(e->borderBottom, 2) << "the inner rectangle's lower edge is the bottom border in texture coordinates";
  EXPECT_EQ(e->borderTop, 6);
  EXPECT_EQ(e->marginLeft, 32);
  EXPECT_EQ(e->marginTop, 16);
  EXPECT_EQ(atlas->legacySprites->get_Count(), 0);
  EXPECT_FALSE(atlas->Upgrade()) << "consumed once";
  UIAtlas* bare = NewAtlas();
  // Without a material there is no texture size to turn fractions into pixels, so the upgrade
  // reports that it did nothing.
  bare->legacySprites->Add(RuntimeApi::New<UIAtlas::LegacySprite>());
  EXPECT_FALSE(bare->Upgrade()) << "no material: nothing";
}

TEST_F(AtlasSpriteTest, SpriteResolvesByNameAndTakesTheFirstWithoutOne) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  UISpriteEntry* first = AddEntry(atlas, "first");
  AddEntry(atlas, "second");
  // No name is given, so the sprite adopts the name of the first entry as well as the entry
  // itself.
  UISprite* s = NewSprite(nullptr, atlas, nullptr);
  EXPECT_EQ(Text(s->GetSpriteName()), "first");
  EXPECT_EQ(s->GetAtlasSprite(), first);
  s->SetSpriteName(S("missing"));
  EXPECT_EQ(s->GetAtlasSprite(), nullptr);
  EXPECT_FALSE(s->IsValid());
  EXPECT_EQ(s->GetBorder().x, 0.0f);
  // A missing entry costs the sprite its validity and its border, but material and texture still
  // come from the atlas.
  EXPECT_EQ(s->get_material(), atlas->material);
  EXPECT_EQ(s->get_mainTexture(), atlas->GetTexture());
}

TEST_F(AtlasSpriteTest, TrimmedMarginsShrinkTheDrawnRectangle) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  // Untrimmed, the entry is 31 + 2 = 33 px wide, so a 66 unit sprite draws 2 units per pixel. The
  // left margin becomes 2 * 2 = 4 units, and the odd 33 adds one pixel on the right, 2 units.
  UISpriteEntry* e = AddEntry(atlas, "trim", 0, 0, 31, 20);
  e->marginLeft = 2;
  UISprite* s = NewSprite(nullptr, atlas, "trim", 66, 20);
  VE::Vector4 d = s->GetDrawingDimensions();
  EXPECT_EQ(d.x, -33.0f + 4.0f) << "4 in from the left";
  EXPECT_EQ(d.z, 33.0f - 2.0f) << "2 in from the right (the odd width's extra unit)";
  EXPECT_EQ(d.y, -10.0f);
  EXPECT_EQ(d.w, 10.0f);
  // Mirroring moves the 2 unit margin to the left and the 4 unit one to the right: -33 + 2 = -31
  // and 33 - 4 = 29.
  s->flip = UISpriteBase::Flip::Horizontally;
  d = s->GetDrawingDimensions();
  EXPECT_EQ(d.x, -31.0f) << "mirrored: the margins swap sides";
  EXPECT_EQ(d.z, 29.0f);
}

TEST_F(AtlasSpriteTest, MinimumAndPixelPerfectSizes) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  UISpriteEntry* framed = AddEntry(atlas, "framed", 0, 0, 40, 40);
  framed->borderLeft = 5;
  framed->borderRight = 6;
  AddEntry(atlas, "plain", 0, 0, 31, 20);
  UISprite* s = NewSprite(nullptr, atlas, "framed");
  // A sliced sprite must keep room for its side borders, 5 + 6 = 11. No top or bottom border is
  // set, so the height falls to the floor of 2.
  s->SetType(UISpriteBase::Type::Sliced);
  EXPECT_EQ(s->get_minWidth(), 12) << "11 raised to even";
  EXPECT_EQ(s->get_minHeight(), 2);
  // A simple sprite does not count its borders, so the width falls back to the same floor of 2.
  s->type = UISpriteBase::Type::Simple;
  EXPECT_EQ(s->get_minWidth(), 2);
  UISprite* p = NewSprite(nullptr, atlas, "plain", 10, 10);
  // The size comes from the entry, 31 x 20, with odd numbers raised to even, hence 32 x 20. The
  // previous 10 x 10 has no influence.
  p->MakePixelPerfect();
  EXPECT_EQ(p->GetWidth(), 32);
  EXPECT_EQ(p->GetHeight(), 20);
}

TEST_F(AtlasSpriteTest, LegacyCentreFlagTurnsIntoAnInvisibleCentre) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Old"));
  auto* s = object->AddComponentGeneric<UISprite>();
  // False is how old data asks for an undrawn centre. Start moves that wish into centerType and
  // raises the flag again, so the choice is held in one place afterwards.
  s->legacyFillCentre = false;
  s->Start();
  EXPECT_TRUE(s->legacyFillCentre);
  EXPECT_EQ(s->centerType, UISpriteBase::AdvancedType::Invisible);
  EXPECT_FALSE(s->GetFillCentre());
  s->SetFillCentre(true);
  EXPECT_EQ(s->centerType, UISpriteBase::AdvancedType::Sliced);
}

TEST_F(AtlasSpriteTest, FillReadsTheEntryFromTheTopOfTheTextureAndCallsAfterFill) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  AddEntry(atlas, "corner", 0, 0, 32, 16);
  UIPanel* panel = NewPanel("Panel");
  UISprite* s = NewSprite(panel->get_transform(), atlas, "corner", 32, 16);
  // Counts the calls and keeps the offset it was given, so one frame can show both that the
  // callback ran once and where the vertices began.
  auto* counter = RuntimeApi::New<WidgetToolkitTests::AfterFillCounter>();
  s->afterFill =
      MakeDelegate<Tarq::UIWidget::AfterFillCallback, &WidgetToolkitTests::AfterFillCounter::OnAfterFill>(counter);
  // The geometry and the draw call examined below are made by this frame; Start alone is not
  // relied on for them.
  Frame();
  ASSERT_TRUE(s->HasVertices());
  Tarq::UIGeometryBuffer* g = s->geometry;
  ASSERT_EQ(g->uvs->size, 4);
  // UV 0 is the lower left corner and UV 2 the upper right. The entry is 32 x 16 at the top left
  // of a 64 px texture, so u runs from 0 to 32/64 = 0.5 and v from 1 - 16/64 = 0.75 to 1.
  EXPECT_EQ((*g->uvs->buffer)[0].x, 0.0f);
  EXPECT_EQ((*g->uvs->buffer)[0].y, 0.75f) << "16 px from the top of 64";
  EXPECT_EQ((*g->uvs->buffer)[2].x, 0.5f);
  EXPECT_EQ((*g->uvs->buffer)[2].y, 1.0f);
  EXPECT_EQ(counter->calls, 1);
  EXPECT_EQ(counter->offset, 0);
  ASSERT_NE(s->drawCall, nullptr);
  EXPECT_EQ(s->drawCall->get_mainTexture(), atlas->GetTexture());
}

TEST_F(AtlasSpriteTest, MarkChangedReloadsTheFontsOverTheAtlas) {
  UIAtlas* atlas = NewAtlas();
  atlas->material = NewAtlasMaterial(64, 64);
  UISpriteEntry* first = AddEntry(atlas, "Glyphs", 0, 0, 32, 32);
  auto* font = RuntimeApi::New<VE::GameObject>(S("Font"))->AddComponentGeneric<Tarq::UIFont>();
  // The font finds its entry in the atlas by this name, which is why the replacement entry below
  // carries the same one.
  font->get_bmFont()->spriteName = S("Glyphs");
  font->set_atlas(atlas);
  ASSERT_EQ(font->get_sprite(), first);
  auto* label = RuntimeApi::New<VE::GameObject>(S("Label"))->AddComponentGeneric<Tarq::UILabel>();
  label->set_bitmapFont(font);
  // The font answers its cached entry until the atlas tells its users that it changed.
  atlas->sprites->Clear();
  // Same name but a different object, so comparing pointers tells a cached answer from a fresh
  // lookup.
  UISpriteEntry* second = AddEntry(atlas, "Glyphs", 32, 32, 32, 32);
  EXPECT_EQ(font->get_sprite(), first);
  // The font drops its cached entry, while the links from font to atlas and from label to font
  // stay as they were.
  atlas->MarkChanged();
  EXPECT_EQ(font->get_sprite(), second);
  EXPECT_EQ(font->get_atlas(), atlas);
  EXPECT_EQ(label->get_bitmapFont(), font);
}

TEST_F(AtlasSpriteTest, AnotherAtlasTakesTheSpriteOutOfItsPanel) {
  UIAtlas* first = NewAtlas("First");
  first->material = NewAtlasMaterial(64, 64);
  AddEntry(first, "box");
  UIAtlas* second = NewAtlas("Second");
  second->material = NewAtlasMaterial(64, 64);
  AddEntry(second, "box");
  UIPanel* panel = NewPanel("Panel");
  UISprite* s = NewSprite(panel->get_transform(), first, "box");
  ASSERT_EQ(s->panel, panel);
  s->SetAtlas(first);
  EXPECT_EQ(s->panel, panel) << "the same atlas changes nothing";
  // The name "box" exists in both atlases, so what takes the sprite out of its panel is the change
  // of atlas and not a lost entry.
  s->SetAtlas(second);
  EXPECT_EQ(s->panel, nullptr);
  EXPECT_EQ(s->GetAtlas(), second);
  // Between SetAtlas and this call the sprite has no panel, so code that runs in between must
  // accept null.
  s->OnFrame();
  EXPECT_EQ(s->panel, panel) << "it joins the panel again on its next frame";
}

}  // namespace
}  // namespace widget_toolkit_tests
