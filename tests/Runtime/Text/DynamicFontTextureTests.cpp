// The dynamic font texture: the first glyph's block and place, corners, transposed glyphs, the
// slide, block origins, growth, rebuilds with and without growth, skipped control characters,
// markup skipped and applied, and the managed notification once per outermost rebuild.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Text/RichText.h"
#include "Managed/Engine/Text.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;

namespace {
int s_TextureRebuiltCalls = 0;
}  // namespace

namespace {

// Widens byte by byte, which is right for ASCII alone; texts with other characters are written as
// UTF-16 literals.
std::u16string Units(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool Request(TextRenderingPrivate::Font& font, const std::u16string& text, int32_t size = 0, int32_t style = 0,
             const RichTextTagList* tags = nullptr) {
  return RequestCharactersInTexture(font, reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), size,
                                    style, tags ? tags->data() : nullptr, tags ? tags->size() : 0, 1.0f);
}

// Sets up what these cases share: the class mapping for fonts, the handler that counts rebuild
// notifications, and the text refresh function. All of these are global, so TearDown resets them
// before the base class takes down its own part.
class DynamicFontTextureTest : public text_test::TextWorldTest {
 protected:
  void SetUp() override {
    TextWorldTest::SetUp();
    // Fonts' wrappers are of the managed font class, as the scripting manager maps them.
    SetScriptingClassForClassID(TextRenderingPrivate::Font::kClassID, ClassOf<VeltoEngine::Font>());
    s_TextureRebuiltCalls = 0;
    // Assigning replaces any earlier handlers, so a notification is counted once.
    VeltoEngine::Font::TextureRebuiltHandlers =
        System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Font*>>([](VeltoEngine::Font* font) {
          if (font) ++s_TextureRebuiltCalls;
        });
  }
  void TearDown() override {
    VeltoEngine::Font::TextureRebuiltHandlers = nullptr;
    SetScriptingClassForClassID(TextRenderingPrivate::Font::kClassID, nullptr);
    SetTextMeshRefreshFunction(nullptr);
    TextWorldTest::TearDown();
  }
  /// Makes the packer report a full texture: no corners left in the last block.
  static void FillTexture(TextRenderingPrivate::Font& font) {
    font.m_FreeCorners.clear();
    // Clearing the set invalidates its iterators, so the cursor must be set again before the
    // packer uses it.
    font.m_FreeCornerCursor = font.m_FreeCorners.begin();
    // Blocks are numbered from 0. A 256 by 256 texture with blocks of 128 has 2 times 2 of them,
    // so the last index is 3.
    font.m_PackBlockIndex = (font.m_TexWidth / font.m_PackBlockSize) * (font.m_TexHeight / font.m_PackBlockSize) - 1;
  }
};

}  // namespace

TEST(DynamicFontPacker, NextPowerOfTwo) {
  // Powers of two map to themselves, and zero stays zero.
  const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {128, 128}, {129, 256}, {4000, 4096}};
  for (const auto& c : cases) EXPECT_EQ(TextRenderingPrivate::NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST_F(DynamicFontTextureTest, AFreshFontPacksTheFirstGlyphAtTheOrigin) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  EXPECT_EQ(s_TextureRebuiltCalls, 1) << "a load notifies scripts";
  EXPECT_EQ(font->m_PackBlockSize, 128u);
  EXPECT_EQ(font->m_TexWidth, 256u);
  Texture2D* texture = font->GetWritableTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDataWidth(), 256);
  EXPECT_EQ(texture->GetTextureFormat(), int32_t(kTexFormatAlpha8));
  ASSERT_EQ(device.regions.size(), 1u);
  // Creating the texture uploads it once at full width. The list is then emptied, so that later
  // counts cover glyph uploads alone.
  EXPECT_EQ(device.regions[0].width, 256) << "the clear";
  device.regions.clear();

  ASSERT_TRUE(Request(*font, Units("A")));
  ASSERT_EQ(font->m_PlacedRects.size(), 1u);
  EXPECT_EQ(font->m_PlacedRects[0].x, 0);
  EXPECT_EQ(font->m_PlacedRects[0].y, 0);
  Rectf vert, uv;
  bool flipped = true;
  ASSERT_TRUE(font->GetCharacterInfo('A', 0, 0, vert, uv, flipped));
  // The glyph is 11 by 12 pixels. The rectangle starts at its lower edge, row 12, and has a
  // negative height that leads back to row 0.
  EXPECT_EQ(uv, Rectf(0.0f, 12.0f / 256, 11.0f / 256, -12.0f / 256));
  EXPECT_EQ(vert, Rectf(0, 12, 11, -12));
  EXPECT_FALSE(flipped);
  // A placed rectangle offers two new corners, one to its right and one below. A spacing of 1 is
  // added to the glyph, so they lie at 11 + 1 and 12 + 1.
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{12, 0}), 1u);
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{0, 13}), 1u);
  ASSERT_EQ(device.regions.size(), 1u);
  EXPECT_EQ(device.regions[0].x, 0);
  EXPECT_EQ(device.regions[0].width, 11);
  EXPECT_EQ(device.regions[0].height, 12);
  EXPECT_EQ(device.regions[0].format, int32_t(kTexFormatAlpha8));
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('A', 0, 0), 11.0f);
  // A second request finds it and uploads nothing.
  ASSERT_TRUE(Request(*font, Units("A")));
  EXPECT_EQ(device.regions.size(), 1u);
}

TEST_F(DynamicFontTextureTest, WideGlyphsAreStoredTransposed) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  RenderedGlyph glyph;
  const uint8_t* bitmap = RenderGlyph(*font, 0x2014, 0, 1.0f, 0, glyph);  // an em dash: wide and flat
  ASSERT_NE(bitmap, nullptr);
  ASSERT_GT(glyph.width, glyph.rows);
  // Copied, with its size, so that the comparison does not depend on the renderer's buffer
  // surviving the request below.
  const std::vector<uint8_t> source(bitmap, bitmap + glyph.pitch * glyph.rows);
  const uint32_t width = glyph.width, rows = glyph.rows, pitch = glyph.pitch;
  device.regions.clear();
  ASSERT_TRUE(Request(*font, u"\u2014"));
  Rectf vert, uv;
  bool flipped = false;
  ASSERT_TRUE(font->GetCharacterInfo(0x2014, 0, 0, vert, uv, flipped));
  EXPECT_TRUE(flipped);
  ASSERT_EQ(device.regions.size(), 1u);
  const text_test::RegionUpload& up = device.regions[0];
  EXPECT_EQ(uint32_t(up.width), rows);
  EXPECT_EQ(uint32_t(up.height), width);
  // The stored image swaps the axes and reverses both. For a glyph 4 wide and 2 high, source
  // column 0 of row 0 lands in byte 3 * 2 + 1 = 7, the last, and column 3 of row 1 lands in byte
  // 0.
  for (uint32_t i = 0; i < width; ++i)
    for (uint32_t j = 0; j < rows; ++j)
      ASSERT_EQ(up.bytes[(width - 1 - i) * rows + (rows - 1 - j)], source[j * pitch + i]) << i << " " << j;
  EXPECT_FLOAT_EQ(uv.width, float(rows) / 256);
  EXPECT_FLOAT_EQ(uv.height, -float(width) / 256);
  EXPECT_FLOAT_EQ(vert.width, float(width)) << "the quad keeps the glyph's own shape";
}

TEST_F(DynamicFontTextureTest, TheSlideStopsAtColumnOne) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  font->m_FreeCorners.clear();
  // The one corner on offer is at column 5, with nothing to its left. The glyph slides from there
  // to column 1 and not to 0, which moves the new corners to 1 + 12 = 13 and row 13.
  font->m_FreeCorners.insert(PackCorner{5, 0});
  font->m_FreeCornerCursor = font->m_FreeCorners.begin();
  ASSERT_TRUE(AddCharacterToTexture(*font, 'A', 0, 0, 1.0f));
  EXPECT_EQ(font->m_PlacedRects.back().x, 1);
  EXPECT_EQ(font->m_PlacedRects.back().y, 0);
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{13, 0}), 1u);
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{1, 13}), 1u);
}

// The slide against the pixel-by-pixel walk it stands for, with rectangles of extent 0 and 1
// among the obstacles (a 1-wide rectangle slides past a 0-wide one).
TEST_F(DynamicFontTextureTest, TheSlideMatchesAWalkOnePixelAtATime) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  // Small blocks make the obstacles crowd together, so that many slides are stopped by one.
  font->m_PackBlockSize = 32;
  std::mt19937 random(7);
  // Takes the remainder of the raw generator output. The standard fixes that output for a given
  // seed, whereas the results of its distributions may differ between libraries.
  auto below = [&](uint32_t n) { return int32_t(random() % n); };
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<TextRenderingPrivate::RectInt> obstacles;
    for (int i = below(12); i > 0; --i)
      obstacles.push_back(TextRenderingPrivate::RectInt{below(32), below(32), below(6), below(6)});
    const TextRenderingPrivate::RectInt start{below(32), below(32), below(5), below(5)};
    font->m_PlacedRects.assign(obstacles.begin(), obstacles.end());
    // A start that is already blocked gives the slide nothing to do, so the round is skipped.
    if (!IsRectFree(*font, start)) continue;
    TextRenderingPrivate::RectInt walked = start;
    // Walks left first and then up, and the order matters because an obstacle may block one path
    // and not the other. A step is kept if the coordinate is still at least 1 and the place is
    // free, so a start at 0 or 1 does not move along that axis.
    for (TextRenderingPrivate::RectInt moved = walked; --moved.x >= 1 && IsRectFree(*font, moved);) walked = moved;
    for (TextRenderingPrivate::RectInt moved = walked; --moved.y >= 1 && IsRectFree(*font, moved);) walked = moved;
    font->m_FreeCorners.clear();
    // With the start as the sole corner, the packer has to begin its slide from the same place as
    // the walk.
    font->m_FreeCorners.insert(PackCorner{start.x, start.y});
    font->m_FreeCornerCursor = font->m_FreeCorners.begin();
    TextRenderingPrivate::RectInt placed;
    ASSERT_TRUE(PlaceRectangle(*font, start.width, start.height, placed));
    ASSERT_EQ(placed.x, walked.x) << "start " << start.x << "," << start.y << " size " << start.width << "x"
                                  << start.height;
    ASSERT_EQ(placed.y, walked.y) << "start " << start.x << "," << start.y << " size " << start.width << "x"
                                  << start.height;
    ++checked;
  }
  // Guards against a test that passes because nearly every round was skipped.
  EXPECT_GT(checked, 1000);
}

TEST_F(DynamicFontTextureTest, BlocksTileTheTextureRowByRow) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  // With two blocks to a row, index 3 is column 1 of row 1, so its origin is pixel 128, 128.
  // Corners count from the block's origin, and the upload and texture coordinates include it.
  font->m_PackBlockIndex = 3;
  device.regions.clear();
  ASSERT_TRUE(AddCharacterToTexture(*font, 'A', 0, 0, 1.0f));
  ASSERT_EQ(device.regions.size(), 1u);
  EXPECT_EQ(device.regions[0].x, 128);
  EXPECT_EQ(device.regions[0].y, 128);
  Rectf vert, uv;
  bool flipped;
  font->GetCharacterInfo('A', 0, 0, vert, uv, flipped);
  EXPECT_FLOAT_EQ(uv.x, 0.5f);
  EXPECT_FLOAT_EQ(uv.y, (128.0f + 12.0f) / 256);
  // The last block full: nothing fits.
  FillTexture(*font);
  // Called directly, the packer step reports failure and leaves the rebuild to the request
  // function.
  EXPECT_FALSE(AddCharacterToTexture(*font, 'B', 0, 0, 1.0f));
}

TEST_F(DynamicFontTextureTest, PaddingWidensTheQuadAndTheCorners) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  font->m_CharacterPadding = 2;
  ASSERT_TRUE(Request(*font, Units("A")));
  Rectf vert, uv;
  bool flipped;
  font->GetCharacterInfo('A', 0, 0, vert, uv, flipped);
  // Padding of 2 on each side makes the 11 by 12 quad 15 by 16 and moves its origin by 2. The
  // corners follow at 15 + 1 and 16 + 1, while the bitmap itself is uploaded inside the border, at
  // 2, 2.
  EXPECT_EQ(vert, Rectf(-2, 14, 15, -16));
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{16, 0}), 1u);
  EXPECT_EQ(font->m_FreeCorners.count(PackCorner{0, 17}), 1u);
  EXPECT_EQ(device.regions.back().x, 2);
  EXPECT_EQ(device.regions.back().y, 2);
}

TEST_F(DynamicFontTextureTest, GrowthDoublesOneSideAtATime) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  // A square texture doubles its height; one that is taller than wide doubles its width, which
  // makes it square again.
  const uint32_t sizes[][2] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}};
  for (const auto& s : sizes) {
    GrowTexture(*font, 16);
    EXPECT_EQ(font->m_TexWidth, s[0]);
    EXPECT_EQ(font->m_TexHeight, s[1]);
  }
  EXPECT_EQ(font->m_PackBlockSize, 128u);
  // The block size follows the character size passed in: 16 kept it at 128, and 100 raises it to
  // 512.
  GrowTexture(*font, 100);
  EXPECT_EQ(font->m_PackBlockSize, 512u);
}

TEST_F(DynamicFontTextureTest, RebuildsGrowOnlyWhenManyCharactersAreInUse) {
  // The two counts lie on either side of the point where a rebuild starts to grow the texture: 150
  // characters keep it at 256 rows and 170 double that.
  for (const int32_t requested : {150, 170}) {
    TextRenderingPrivate::Font* font = MakeDynamicFont(16);
    // 200 glyphs the texture held, none used this frame.
    GetSettableFrameTimeSource().SetFrameCount(1);
    for (uint32_t i = 0; i < 200; ++i) font->AddCharacterInfo(0x3000 + i, Rectf(), Rectf(), 1.0f, 0, 0, false);
    // Moving to the next frame makes the 200 glyphs count as unused, so the rebuild may drop them.
    GetSettableFrameTimeSource().SetFrameCount(2);
    // Without a full texture the request could simply add its glyphs, and no rebuild would take
    // place.
    FillTexture(*font);
    std::u16string text;
    for (int32_t i = 0; i < requested; ++i) text.push_back(char16_t(0x100 + i));
    // Reset here because loading the font has already sent a notification.
    s_TextureRebuiltCalls = 0;
    ASSERT_TRUE(Request(*font, text));
    EXPECT_EQ(font->m_TexHeight, requested == 150 ? 256u : 512u) << requested;
    EXPECT_EQ(font->m_CharacterRects.size(), size_t(requested)) << "only the request was rasterised again";
    EXPECT_EQ(s_TextureRebuiltCalls, 1);
  }
}

TEST_F(DynamicFontTextureTest, TooLargeTexturesFailWithTheirMessage) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  font->m_TexWidth = 8192;
  LogCapture log;
  EXPECT_FALSE(ResetCachedTexture(*font));
  EXPECT_TRUE(
      log.Contains("Failed to update dynamic font (Test Font) texture; all the needed characters do not fit "
                   "onto a single texture (max size 4096)."));
  // Even on failure the sizes are brought within the limit, the height as well as the width.
  EXPECT_EQ(font->m_TexWidth, 4096u);
  EXPECT_EQ(font->m_TexHeight, 4096u);
  font->m_Texture = PPtr<Texture>();
  // Puts the sizes back within the limit, so that the missing texture is the sole reason for the
  // failure.
  font->m_TexWidth = font->m_TexHeight = 256;
  EXPECT_FALSE(ResetCachedTexture(*font)) << "no texture to write";
}

// A rectangle wider or taller than a block fits none: the packer fails at once and ends as a
// walk over every block would. Over four billion blocks of side 1 here, so a walk would not end.
TEST_F(DynamicFontTextureTest, ARectangleLargerThanABlockFailsWithoutVisitingTheBlocks) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  // The product 65535 * 65535 is 4294836225, which still fits in 32 unsigned bits; a side of 65536
  // would wrap it to 0.
  font->m_TexWidth = font->m_TexHeight = 65535;
  font->m_PackBlockSize = 1;
  font->m_PackBlockIndex = 0;
  // The block is given a rectangle, a second corner and a cursor off the beginning, so that the
  // checks below can tell a fresh start from state left alone.
  font->m_PlacedRects.push_back(TextRenderingPrivate::RectInt{0, 0, 1, 1});
  font->m_FreeCorners.insert(PackCorner{1, 0});
  font->m_FreeCornerCursor = std::next(font->m_FreeCorners.begin());
  TextRenderingPrivate::RectInt placed;
  EXPECT_FALSE(PlaceRectangle(*font, 2, 1, placed));
  EXPECT_EQ(font->m_PackBlockIndex, 65535u * 65535u - 1) << "the last block";
  EXPECT_TRUE(font->m_PlacedRects.empty()) << "begun afresh";
  ASSERT_EQ(font->m_FreeCorners.size(), 1u);
  EXPECT_EQ(font->m_FreeCorners.begin()->x, 0);
  EXPECT_EQ(font->m_FreeCorners.begin()->y, 0);
  EXPECT_TRUE(font->m_FreeCornerCursor == font->m_FreeCorners.begin());
  // In the last block already: nothing is begun again.
  font->m_PlacedRects.push_back(TextRenderingPrivate::RectInt{0, 0, 1, 1});
  EXPECT_FALSE(PlaceRectangle(*font, 1, 2, placed));
  // The rectangle is still there, which shows that the block's state was not reset this time.
  EXPECT_EQ(font->m_PlacedRects.size(), 1u);
  EXPECT_EQ(font->m_PackBlockIndex, 65535u * 65535u - 1);
}

// Spacing and padding read from a file, up to the 32-bit limits: the glyph never fits, the texture
// grows to the limit and the request fails with its message, without overflowing sums.
TEST_F(DynamicFontTextureTest, SpacingAndPaddingBeyondAnyTextureFailTheRequest) {
  // Each pair is a spacing and a padding. Padding counts on both sides, so INT32_MAX is doubled
  // and passes 32 bits. In the last pair the lowest spacing plus twice the highest padding still
  // comes to 2147483646, far beyond a texture.
  const int32_t cases[][2] = {
      {16515073, 0}, {INT32_MAX, 0}, {1, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  for (const auto& c : cases) {
    TextRenderingPrivate::Font* font = MakeDynamicFont(16);
    font->m_CharacterSpacing = c[0];
    font->m_CharacterPadding = c[1];
    LogCapture log;
    EXPECT_FALSE(Request(*font, Units("Ag"))) << c[0] << " " << c[1];
    EXPECT_TRUE(log.Contains("Failed to update dynamic font (Test Font) texture")) << c[0] << " " << c[1];
    EXPECT_EQ(font->m_TexWidth, 4096u);
    EXPECT_EQ(font->m_TexHeight, 4096u);
  }
}

// A negative spacing shrinks the rectangle, not the bitmap: a glyph larger than the block still
// waits for a texture whose block holds it, and no upload reaches past the texture.
TEST_F(DynamicFontTextureTest, ANegativeSpacingNeverPutsABitmapPastItsBlock) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(1000);
  font->m_CharacterSpacing = INT32_MIN / 2;
  // The block starts too small for a glyph of this size, so the request has to grow the texture
  // before the bitmap fits.
  ASSERT_EQ(font->m_PackBlockSize, 256u);
  device.regions.clear();
  ASSERT_TRUE(Request(*font, Units("A")));
  ASSERT_FALSE(device.regions.empty());
  // Clears are uploaded too, so the glyph is the last region in the list.
  const text_test::RegionUpload& glyph = device.regions.back();
  EXPECT_GT(glyph.height, 256) << "a glyph larger than the first block";
  // Added in 64 bits, so that a huge position could not overflow and pass the check.
  EXPECT_LE(int64_t(glyph.x) + glyph.width, int64_t(font->m_TexWidth));
  EXPECT_LE(int64_t(glyph.y) + glyph.height, int64_t(font->m_TexHeight));
  EXPECT_GE(font->m_PackBlockSize, uint32_t(glyph.height));
}

TEST_F(DynamicFontTextureTest, ControlCharactersAreNeverRasterised) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  device.regions.clear();
  // Tab, newline and 0x1F lie below the space character and are skipped, yet the request as a
  // whole still succeeds.
  ASSERT_TRUE(Request(*font, u"\t\nA\x1f"));
  EXPECT_EQ(font->m_CharacterRects.size(), 1u);
  EXPECT_EQ(device.regions.size(), 1u);
  EXPECT_FALSE(font->HasCharacterInTexture('\t', 0, 0));
  EXPECT_FALSE(font->HasCharacterInTexture('\n', 0, 0));
}

TEST_F(DynamicFontTextureTest, MarkupIsSkippedAndItsFormatsApply) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  const std::u16string text = u"a<b>b</b><size=30>c</size>";
  RichTextTagList tags(kMemTempAlloc);
  ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), tags);
  // Opening and closing tags count separately: two for bold and two for size.
  ASSERT_EQ(tags.size(), 4u);
  ASSERT_TRUE(Request(*font, text, 0, 0, &tags));
  EXPECT_TRUE(font->HasCharacterInTexture('a', 0, 0));
  EXPECT_TRUE(font->HasCharacterInTexture('b', 0, kStyleBold));
  // The glyph is stored under the style in force at its place in the text, so no plain version of
  // it exists.
  EXPECT_FALSE(font->HasCharacterInTexture('b', 0, 0));
  EXPECT_TRUE(font->HasCharacterInTexture('c', 30, 0));
  EXPECT_FALSE(font->HasCharacterInTexture('<', 0, 0));
  // Three letters remain once the tags are skipped; the characters inside the tags are not
  // rasterised.
  EXPECT_EQ(font->m_CharacterRects.size(), 3u);
}

TEST_F(DynamicFontTextureTest, ChineseIsPackedFromTheCJKFace) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  ASSERT_TRUE(Request(*font, u"\u4E2D\u6587"));
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance(0x4E2D, 0, 0), 16.0f);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance(0x6587, 0, 0), 16.0f);
}

namespace {
TextRenderingPrivate::Font* s_InnerFont = nullptr;
int s_Refreshes = 0;
// Stands in for the text refresh that a rebuild triggers, and on its first call forces a rebuild
// of a second font while the first is still under way.
void RebuildInnerFontDuringRefresh() {
  ++s_Refreshes;
  if (!s_InnerFont) return;
  TextRenderingPrivate::Font* inner = s_InnerFont;
  // Cleared before the request, because that request rebuilds and calls this function again; with
  // the pointer still set, the calls would not end.
  s_InnerFont = nullptr;
  inner->m_FreeCorners.clear();
  inner->m_FreeCornerCursor = inner->m_FreeCorners.begin();
  // The last block of a 256 by 256 texture with blocks of 128, so the request finds no room and
  // must rebuild.
  inner->m_PackBlockIndex = 3;
  RequestCharactersInTexture(*inner, reinterpret_cast<const uint16_t*>(u"Z"), 1, 0, 0, nullptr, 0, 1.0f);
}
}  // namespace

TEST_F(DynamicFontTextureTest, ANestedRebuildNotifiesOnlyTheOuterFont) {
  TextRenderingPrivate::Font* outer = MakeDynamicFont(16);
  s_InnerFont = MakeDynamicFont(16);
  s_Refreshes = 0;
  // Set to zero after both fonts are made, since each load sends a notification.
  s_TextureRebuiltCalls = 0;
  SetTextMeshRefreshFunction(&RebuildInnerFontDuringRefresh);
  FillTexture(*outer);
  ASSERT_TRUE(Request(*outer, Units("Q")));
  // The outer rebuild calls the refresh, which rebuilds the inner font, which calls the refresh a
  // second time. The notification is held back for the nested rebuild, so the handler runs once.
  EXPECT_EQ(s_Refreshes, 2) << "the inner rebuild refreshed text too";
  EXPECT_EQ(s_TextureRebuiltCalls, 1);
  s_InnerFont = nullptr;
}

TEST_F(DynamicFontTextureTest, RebuildingAllFontsForgetsTheirGlyphs) {
  TextRenderingPrivate::Font* font = MakeDynamicFont(16);
  ASSERT_TRUE(Request(*font, Units("abc")));
  s_TextureRebuiltCalls = 0;
  RebuildAllDynamicFontTextures();
  EXPECT_TRUE(font->m_CharacterRects.empty());
  EXPECT_FALSE(font->HasCharacterInTexture('a', 0, 0));
  // Forgetting the glyphs this way sends no notification, unlike a rebuild caused by a request.
  EXPECT_EQ(s_TextureRebuiltCalls, 0);
}
