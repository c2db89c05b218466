// The text cache: lookups and their matching rules, expiry, handles that outlive their
// entries, the entry mesh, anchor points and cursor queries, and the clear on font rebuilds.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;
using text_test::U16;

namespace {

// The cache is static and outlives each test, so the entry counts below are right only if every
// test starts with it empty.
class TextCacheTest : public text_test::TextWorldTest {
 protected:
  // The cache is emptied while the world still exists, because its entries own meshes and refer to
  // fonts that the base tear-down takes away.
  void TearDown() override {
    TextCache::Clear();
    TextWorldTest::TearDown();
  }
  // Holds one full set of lookup arguments with plain defaults. A test changes a single field and
  // calls Get again to see whether that field decides the match.
  struct Lookup {
    std::u16string text = U16("a b");
    Font* font = nullptr;
    int32_t anchor = 0, alignment = 0;
    bool richText = false, pixelCorrect = false;
    ColorRGBA32 color = kOpaqueWhite32;
    int32_t fontSize = 0;
    float wrapWidth = 0.0f, tabSize = 4.0f, lineSpacing = 1.0f, snap = 1.0f;
    int32_t style = 0;
    TextCache::Handle Get() const {
      return TextCache::GetGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), font, anchor,
                                     alignment, richText, pixelCorrect, color, fontSize, wrapWidth, tabSize,
                                     lineSpacing, snap, style);
    }
  };
  // The slot alone does not identify an entry, since slots are reused. The generation tells a new
  // entry from an old one in the same slot.
  static bool Same(TextCache::Handle a, TextCache::Handle b) {
    return a.slot == b.slot && a.generation == b.generation;
  }
};

}  // namespace

TEST_F(TextCacheTest, EqualSettingsShareAnEntryAndAColourAloneMakesANewOne) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  const TextCache::Handle first = lookup.Get();
  ASSERT_TRUE(TextCache::IsAlive(first));
  EXPECT_TRUE(Same(lookup.Get(), first));
  EXPECT_EQ(TextCache::GetEntryCount(), 1u);
  // One step in one channel is enough to miss, so colours are compared exactly.
  lookup.color = ColorRGBA32(255, 255, 254, 255);
  EXPECT_FALSE(Same(lookup.Get(), first));
  EXPECT_EQ(TextCache::GetEntryCount(), 2u);
  // The colour goes back to white so that only the text differs. The count of 3 shows that a miss
  // adds an entry and does not replace one.
  lookup.color = kOpaqueWhite32;
  lookup.text = U16("a c");
  lookup.Get();
  EXPECT_EQ(TextCache::GetEntryCount(), 3u);
}

TEST_F(TextCacheTest, AnchorNineMatchesAnyAnchorAndIsStoredAsZero) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.anchor = 4;
  lookup.alignment = 1;
  const TextCache::Handle centred = lookup.Get();
  // Anchor 9 accepts the entry stored with anchor 4, and the differing alignment (2 against 1)
  // does not prevent the match either.
  lookup.anchor = 9;
  lookup.alignment = 2;
  EXPECT_TRUE(Same(lookup.Get(), centred));
  // A new text forces a miss, which shows what is stored when there is no entry to adopt an anchor
  // from.
  lookup.text = U16("ab");
  const TextCache::Handle fresh = lookup.Get();
  EXPECT_EQ(TextCache::Resolve(fresh)->anchor, 0);
}

// Anchors count row by row in threes, so anchor 5 lies in column 5 % 3 = 2, which is right
// alignment.
TEST_F(TextCacheTest, AlignmentThreeTakesTheAnchorsColumn) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.anchor = 5;
  lookup.alignment = 3;
  const TextCache::Handle h = lookup.Get();
  EXPECT_EQ(TextCache::Resolve(h)->alignment, 2);
  // Asking for alignment 2 outright finds the same entry, so 3 is resolved before the entry is
  // stored. The text is 10 + 5 + 10 = 25 wide, and right alignment puts its first character at
  // -25.
  lookup.alignment = 2;
  EXPECT_TRUE(Same(lookup.Get(), h));
  EXPECT_FLOAT_EQ(TextCache::Resolve(h)->cursorPositions[0].x, -25.0f) << "laid out right aligned";
}

TEST_F(TextCacheTest, EntriesLiveFiveFramesAfterTheirLastUse) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  GetSettableFrameTimeSource().SetFrameCount(100);
  const TextCache::Handle h = lookup.Get();
  // At 105 the entry is 105 - 100 = 5 frames old and stays, at 106 it is 6 and goes. IsAlive in
  // between does not count as a use, or the entry would survive the second pass.
  GetSettableFrameTimeSource().SetFrameCount(105);
  TextCacheExpireHook();
  EXPECT_TRUE(TextCache::IsAlive(h));
  GetSettableFrameTimeSource().SetFrameCount(106);
  TextCacheExpireHook();
  EXPECT_FALSE(TextCache::IsAlive(h));
  EXPECT_EQ(TextCache::GetEntryCount(), 0u);
}

TEST_F(TextCacheTest, AHandleToAGoneEntryReadsAsMissingEvenWhenItsSlotIsReused) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  const TextCache::Handle old = lookup.Get();
  // Clearing frees the slot, and the next lookup takes it again. The old handle then names an
  // occupied slot, and only its generation gives it away.
  TextCache::Clear();
  lookup.text = U16("b");
  const TextCache::Handle reused = lookup.Get();
  EXPECT_EQ(reused.slot, old.slot);
  EXPECT_FALSE(TextCache::IsAlive(old));
  EXPECT_TRUE(TextCache::IsAlive(reused));
#ifdef NDEBUG
  // Tested only where NDEBUG is defined: resolving a stale handle counts as an error, unlike
  // resolving the empty one below.
  EXPECT_EQ(TextCache::Resolve(old), nullptr);
#endif
  EXPECT_EQ(TextCache::Resolve(TextCache::Handle()), nullptr) << "the empty handle is no error";
}

TEST_F(TextCacheTest, StaticFontsTakeNoSizeAndWarnOncePerNewEntry) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.fontSize = 20;
  LogCapture log;
  const TextCache::Handle h = lookup.Get();
  // The refused size is stored as 0, yet asking for 20 again finds this entry. The size is
  // therefore dropped before the comparison, and the repeated lookup logs nothing more.
  EXPECT_EQ(TextCache::Resolve(h)->fontSize, 0);
  EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1u);
  EXPECT_TRUE(Same(lookup.Get(), h));
  EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1u);
}

TEST_F(TextCacheTest, TheEntryMeshHoldsTheLaidOutText) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  // The a and the space take 10 + 5 = 15. The b would end at 25, past 20, so it wraps. This gives
  // two lines of 20 and the rectangle of 15 x 40.
  lookup.wrapWidth = 20.0f;
  const TextCacheEntry* e = TextCache::Resolve(lookup.Get());
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->GetMesh(), nullptr);
  const Mesh& mesh = *e->GetMesh();
  // Three characters and the end entry take four vertices each, 16 in all.
  EXPECT_EQ(mesh.GetVertexCount(), 16u);
  EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
  EXPECT_EQ(mesh.GetHideFlags(), 61);
  EXPECT_EQ(e->rect, Rectf(0, 0, 15, 40));
  EXPECT_FLOAT_EQ(mesh.GetBounds().GetCenter().x, 7.5f);
  EXPECT_FLOAT_EQ(mesh.GetBounds().GetCenter().y, 20.0f);
  std::vector<ColorRGBA32> colors(16);
  mesh.GetColors32(colors.data());
  for (const ColorRGBA32& c : colors) EXPECT_EQ(c.a, 255) << "every vertex starts as the default one";
  std::vector<Vector3f> positions(16);
  mesh.GetVertices(positions.data());
  // Vertex 10 is the third one of the b, at its lower edge: 20 for the second line plus the glyph
  // height of 16. Here y grows downwards, unlike in the managed generator.
  EXPECT_FLOAT_EQ(positions[10].y, 36.0f);
  ASSERT_EQ(e->cursorPositions.size(), 4u);
  EXPECT_FLOAT_EQ(e->cursorPositions[2].y, 20.0f);
}

TEST_F(TextCacheTest, AnchorPointsAndCursorQueries) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.wrapWidth = 20.0f;
  lookup.anchor = 8;
  lookup.alignment = 2;
  const TextCacheEntry* e = TextCache::Resolve(lookup.Get());
  const Rectf r(10, 20, 100, 50);
  // The lower right anchor is at x = 10 + 100 = 110 and y = 20 + 50 - 40 = 30.
  const Vector2f o = e->GetAnchorPoint(r);
  EXPECT_FLOAT_EQ(o.x, 110.0f);
  EXPECT_FLOAT_EQ(o.y, 30.0f) << "bottom edge minus the text height of 40";

  lookup.anchor = 0;
  lookup.alignment = 0;
  const TextCacheEntry* left = TextCache::Resolve(lookup.Get());
  // Indices outside the text are clamped: -5 gives the first position and 99 the end, which is 10
  // right of the second line's start and 20 below the first line.
  const Vector2f first = left->GetCursorPosition(r, -5);
  EXPECT_FLOAT_EQ(first.x, 10.0f);
  EXPECT_FLOAT_EQ(first.y, 20.0f);
  const Vector2f end = left->GetCursorPosition(r, 99);
  EXPECT_FLOAT_EQ(end.x, 20.0f);
  EXPECT_FLOAT_EQ(end.y, 40.0f);
  // Right of the first line's last character: that line's end (the space's position 1 is
  // followed by the wrapped b on the next line).
  EXPECT_EQ(left->GetCursorIndex(r, Vector2f(10 + 90, 20 + 5)), 1);
  EXPECT_EQ(left->GetCursorIndex(r, Vector2f(10 + 2, 20 - 30)), 0) << "above the first line";
  // On the second line the 10-wide b starts at index 2. A point 9 across is nearer its right edge
  // and gives 3, a point 1 across gives 2.
  EXPECT_EQ(left->GetCursorIndex(r, Vector2f(10 + 9, 20 + 25)), 3);
  EXPECT_EQ(left->GetCursorIndex(r, Vector2f(10 + 1, 20 + 25)), 2);
}

TEST_F(TextCacheTest, TheEntryMeshTakesTheDevicesColourOrder) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.color = ColorRGBA32(10, 20, 30, 40);
  GpuCapabilities& caps = GetGpuCapabilities();
  // The flag is global to the process, so it is saved here and put back after the loop.
  const bool saved = caps.meshColorLayoutFlag;
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    caps.meshColorLayoutFlag = swapped;
    lookup.tabSize = swapped ? 8.0f : 4.0f;  // a new entry each round
    const TextCacheEntry* e = TextCache::Resolve(lookup.Get());
    ASSERT_NE(e, nullptr);
    const Mesh& mesh = *e->GetMesh();
    EXPECT_EQ(mesh.HasSwappedColors(), swapped);
    // The iterator reads the bytes as stored, reversed when the flag is set: 10, 20, 30, 40
    // becomes 40, 30, 20, 10. GetColors32 below undoes the swap, so callers see the same colour
    // either way.
    StrideIterator<ColorRGBA32> stored = mesh.GetVertexData().GetChannelIterator<ColorRGBA32>(kShaderChannelColor);
    EXPECT_EQ(stored[0], swapped ? ColorRGBA32(40, 30, 20, 10) : lookup.color);
    std::vector<ColorRGBA32> colors(mesh.GetVertexCount());
    mesh.GetColors32(colors.data());
    EXPECT_EQ(colors[0], lookup.color);
  }
  caps.meshColorLayoutFlag = saved;
}

TEST_F(TextCacheTest, AFontTextureRebuildClearsTheCache) {
  Font* font = MakeDynamicFont(16);
  Lookup lookup;
  lookup.font = font;
  const TextCache::Handle h = lookup.Get();
  ASSERT_TRUE(TextCache::IsAlive(h));
  // Rebuilding the font textures can move glyphs, and an entry's mesh was laid out for the old
  // positions. The whole cache is dropped, so a handle must be checked again after a rebuild.
  RebuildAllDynamicFontTextures();
  EXPECT_FALSE(TextCache::IsAlive(h));
  EXPECT_EQ(TextCache::GetEntryCount(), 0u);
}

// The lookup still returns a handle when no font can be found, but one that is not alive, so
// callers have to check it before use.
TEST_F(TextCacheTest, WithoutABuiltInFontALookupWithoutAFontFindsNothing) {
  Lookup lookup;
  EXPECT_FALSE(TextCache::IsAlive(lookup.Get()));
}

TEST_F(TextCacheTest, TheModuleInterfaceServesLookupsAndCursorQueries) {
  // The interface exists only between Create and Destroy, and callers must expect null outside
  // that span.
  ASSERT_EQ(GetTextRenderingInterface(), nullptr);
  TextRenderingModule::Create();
  ITextRendering* text = GetTextRenderingInterface();
  ASSERT_NE(text, nullptr);
  const std::u16string label = U16("a b");
  // The colour is passed as one packed number here. This value reads the same from either end,
  // giving full red and alpha with no green.
  const TextCacheHandle h = text->GetGenerator(reinterpret_cast<const uint16_t*>(label.data()), 3, MakeRoundFont(), 0,
                                               0, false, false, 0xFF0000FFu, 0, 20.0f, 4.0f, 1.0f, 1.0f, 0);
  const TextCacheEntry* e = TextCache::Resolve(h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->color.r, 255);
  EXPECT_EQ(e->color.g, 0);
  EXPECT_EQ(e->color.a, 255);
  // Index 2 is the wrapped b at the start of the second line: x = 5 and y = 6 + 20 = 26.
  const Vector2f p = text->GetCursorPosition(h, Rectf(5, 6, 100, 100), 2);
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  EXPECT_FLOAT_EQ(p.y, 26.0f);
  EXPECT_EQ(text->GetCursorIndex(h, Rectf(5, 6, 100, 100), Vector2f(5 + 9, 6 + 25)), 3);
  text->ClearTextCache();
  // After the clear the old handle gives a zero position and index 0, without the rectangle's
  // offset of 5 and 6.
  EXPECT_FLOAT_EQ(text->GetCursorPosition(h, Rectf(5, 6, 100, 100), 2).x, 0.0f) << "a gone entry reads as missing";
  EXPECT_EQ(text->GetCursorIndex(h, Rectf(), Vector2f(0, 0)), 0);
  TextRenderingModule::Destroy();
  EXPECT_EQ(GetTextRenderingInterface(), nullptr);
}

TEST_F(TextCacheTest, ATabSizeThatIsNotANumberStepsOnePixel) {
  Lookup lookup;
  lookup.font = MakeRoundFont();
  lookup.text = U16("\ta");
  lookup.tabSize = std::nanf("");
  const TextCacheEntry* e = TextCache::Resolve(lookup.Get());
  ASSERT_NE(e, nullptr);
  // Position 1 is where the a starts, so it shows how far the tab moved. The one-pixel step keeps
  // NaN from spreading into every later position.
  EXPECT_FLOAT_EQ(e->cursorPositions[1].x, 1.0f);
}

TEST_F(TextCacheTest, AMeshDestroyedBeforeTheCacheIsNotDestroyedAgain) {
  // Engine shutdown destroys every object before the text module cleans its cache up.
  Lookup lookup;
  lookup.font = MakeRoundFont();
  const TextCacheEntry* e = TextCache::Resolve(lookup.Get());
  ASSERT_NE(e->GetMesh(), nullptr);
  // Destroying the mesh from outside leaves the entry in place, but GetMesh then returns null.
  // Clear must accept such an entry and still remove it.
  DestroyObjectChecked(e->GetMesh(), 0);
  EXPECT_EQ(e->GetMesh(), nullptr);
  TextCache::Clear();
  EXPECT_EQ(TextCache::GetEntryCount(), 0u);
}
