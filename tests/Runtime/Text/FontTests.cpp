// The font asset: case conversion, size and style normalisation, the two character tables,
// advances and fitting, texture lookup, the transfers and their older-data conversions, and
// the grid-font conversion at load.

#include <gtest/gtest.h>

#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

using namespace TextRenderingPrivate;

namespace {

// The font's write slot (its transfer is instantiated for the engine's transfer kinds only).
std::vector<uint8_t> WriteFont(Font& font) {
  // The cache needs its writer before the transfer starts, and it is ended before the buffer is
  // copied out, so that the vector holds the complete data.
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(0);
  transfer.GetCache().Init(&writer);
  font.TransferWrite(transfer);
  transfer.GetCache().End();
  return TransferTest::ToVector(buffer);
}

class FontAssetTest : public text_test::TextWorldTest {
 protected:
  // The font is static because m_ConvertCase keeps its default; the dynamic kind is marked by
  // storing kDynamicFont in that same field. The size of 12 is what the tests use as "the font's
  // own size".
  Font* MakeStaticFont() {
    Font* font = MakeObject<Font>();
    font->m_FontSize = 12;
    return font;
  }
  // The quad's width of 3 is deliberately fixed while the advance is passed in, so a test can tell
  // which of the two a value came from. Size 0 and style 0 stand for the font's own.
  static void AddGlyph(Font& font, uint32_t c, float advance, int32_t size = 0, int32_t style = 0) {
    font.AddCharacterInfo(c, Rectf(0.1f, 0.2f, 0.3f, -0.4f), Rectf(1, 2, 3, -4), advance, size, style, false);
  }
};

}  // namespace

TEST_F(FontAssetTest, ConvertsCaseOnlyForASCIILetters) {
  Font* font = MakeStaticFont();
  const struct {
    int32_t mode;
    uint32_t in, out;
  } cases[] = {
      {2, 'A', 'a'},
      {2, 'a', 'a'},
      {2, 'Z', 'z'},
      {1, 'a', 'A'},
      {1, 'A', 'A'},
      {0, 'A', 'A'},
      // Other codes are kept whole: neither cut to 8 bits nor read as signed.
      {2, 0x141, 0x141},
      {1, 0x161, 0x161},
      {1, 0xE9, 0xE9},
      {1, 0x5B, 0x5B},
      {2, 0x4E2D, 0x4E2D},
      {0, 0x4E2D, 0x4E2D},
  };
  for (const auto& c : cases) {
    font->m_ConvertCase = c.mode;
    // Mode 2 lowers and mode 1 raises. Cut to 8 bits, 0x141 would become 0x41, an 'A', and then be
    // lowered to 'a'; 0x5B is the code just after 'Z' and checks the end of the letter range.
    EXPECT_EQ(font->ToIndex(c.in), c.out) << c.mode << " " << c.in;
  }
  font->m_ConvertCase = 0;
  font->m_AsciiStartOffset = 32;
  // The start offset is subtracted from the code, so 'A', 65, becomes index 33.
  EXPECT_EQ(font->ToIndex('A'), uint32_t('A' - 32));
}

TEST_F(FontAssetTest, StaticFontsRefuseSizeAndStyleOverrides) {
  Font* font = MakeStaticFont();
  AddGlyph(*font, 'a', 7.0f);
  Rectf vert, uv;
  // Starts as true so that the false expected below must have been written by the call.
  bool flipped = true;
  LogCapture log;
  // The override is reported but not fatal: the lookup goes on with the font's own size and still
  // finds the glyph.
  EXPECT_TRUE(font->GetCharacterInfo('a', 24, 0, vert, uv, flipped));
  EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1u);
  EXPECT_EQ(vert, Rectf(1, 2, 3, -4));
  EXPECT_FALSE(flipped);
  EXPECT_TRUE(font->GetCharacterInfo('a', 12, 0, vert, uv, flipped));  // the font's own size is no override
  EXPECT_EQ(log.Count("overrides are only supported"), 1u);
  // A style alone counts as an override too, and the advance lookup makes the same check as
  // GetCharacterInfo.
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('a', 0, 1), 7.0f);
  EXPECT_EQ(log.Count("overrides are only supported"), 2u);
}

TEST_F(FontAssetTest, LooksUpBothTablesAndMarksUse) {
  Font* font = MakeStaticFont();
  // Marks the font as dynamic, without which the sizes and styles below would be refused as
  // overrides.
  font->m_ConvertCase = Font::kDynamicFont;
  AddGlyph(*font, 'a', 5.0f);
  AddGlyph(*font, 'a', 9.0f, 30, 1);
  AddGlyph(*font, 0x4E2D, 16.0f);
  AddGlyph(*font, 'a', 99.0f, 30, 1);  // an equal key already present is kept
  // The extended table takes what the plain one cannot hold: 'a' at size 30 with style 1, and the
  // code 0x4E2D, which lies beyond the 256 plain slots. The plain 'a' is not in it, and the
  // repeated key added nothing.
  ASSERT_EQ(font->m_ExtendedCharacters.size(), 2u);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('a', 0, 0), 5.0f);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('a', 30, 1), 9.0f);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance(0x4E2D, 0, 0), 16.0f);
  // An unknown character has no width; it is not an error here.
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('b', 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('a', 12, 0), 5.0f) << "the font's own size is size 0";
  AddGlyph(*font, 'q', 3.0f, 500, 0);
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('q', 800, 0), 3.0f) << "sizes above 500 are 500";
  font->m_Tracking = 2.0f;
  // Tracking multiplies the advance: 5 times 2 gives 10.
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance('a', 0, 0), 10.0f);

  GetSettableFrameTimeSource().SetFrameCount(7);
  // This query also writes: a glyph it finds in the extended table is stamped with the current
  // frame, here 7.
  EXPECT_TRUE(font->HasCharacterInTexture('a', 30, 1));
  EXPECT_TRUE(font->HasCharacterInTexture(0x4E2D, 0, 0));
  EXPECT_FALSE(font->HasCharacterInTexture('b', 0, 0));
  EXPECT_EQ(font->m_ExtendedCharacters[0].lastUsedFrame, 7);

  Rectf vert, uv;
  bool flipped = true;
  // A miss clears the outputs, so the caller never sees a quad left over from an earlier glyph.
  EXPECT_FALSE(font->GetCharacterInfo('z', 40, 0, vert, uv, flipped));
  EXPECT_EQ(vert, Rectf());
  EXPECT_FALSE(flipped);
  // Dynamic fonts have every printable character, rasterised or not.
  EXPECT_TRUE(font->HasCharacter(32, 0, 0));
  EXPECT_TRUE(font->HasCharacter(0x1F600, 0, 0));
  // Codes below 32 are control characters and are refused even by a dynamic font.
  EXPECT_FALSE(font->HasCharacter(31, 0, 0));
}

TEST_F(FontAssetTest, CountsTheCharactersThatFitStrictly) {
  Font* font = MakeStaticFont();
  AddGlyph(*font, 'a', 4.0f);
  AddGlyph(*font, 'b', 6.0f);
  const uint16_t text[] = {'a', 'b', 'a'};
  // The advances add up to 4 + 6 + 4 = 14. A width of exactly 14 still holds all three, while 13.9
  // holds only the first two, which take 10.
  EXPECT_EQ(font->GetCharacterCountThatFits(text, 3, 0, 0, 14.0f), 3);
  EXPECT_EQ(font->GetCharacterCountThatFits(text, 3, 0, 0, 13.9f), 2);
  EXPECT_EQ(font->GetCharacterCountThatFits(text, 3, 0, 0, 3.0f), 0);
  const uint16_t missing[] = {'a', 'x'};
  // A missing glyph gives -1 and not the count so far, so callers must check for it before using
  // the result as a length.
  EXPECT_EQ(font->GetCharacterCountThatFits(missing, 2, 0, 0, 100.0f), -1);
}

TEST_F(FontAssetTest, TextureComesFromItsReferenceOrTheDefaultMaterial) {
  Font* font = MakeStaticFont();
  // With no texture set the ID is 0, and the writable texture is null.
  EXPECT_EQ(font->GetTexture(), 0);
  EXPECT_EQ(font->GetWritableTexture(), nullptr);
  Texture2D* texture = MakeObject<Texture2D>();
  font->m_Texture = texture;
  EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());
  EXPECT_EQ(font->GetWritableTexture(), texture);
}

TEST_F(FontAssetTest, TransfersRoundTripAndDynamicFontsDropTheirGlyphs) {
  Font* font = MakeStaticFont();
  font->SetName("Round");
  font->m_LineSpacing = 17.5f;
  font->m_FontSize = 21;
  font->m_KerningValues[{'A', 'V'}] = -1.5f;
  font->m_KerningValues[{'A', 'B'}] = 0.5f;
  font->m_FontNames = {"One", "Two Three"};
  font->m_FontData.resize_initialized(5, 'x');
  font->m_FontRenderingMode = 2;
  AddGlyph(*font, 'k', 8.0f);
  const std::vector<uint8_t> bytes = WriteFont(*font);

  Font* copy = MakeObject<Font>();
  // The reader must consume exactly what was written; a different count would mean that the read
  // and write sides disagree on the layout.
  EXPECT_EQ(TransferTest::Read(*copy, bytes), bytes.size());
  EXPECT_STREQ(copy->GetName(), "Round");
  EXPECT_FLOAT_EQ(copy->m_LineSpacing, 17.5f);
  EXPECT_EQ(copy->m_FontSize, 21);
  // The size is checked before indexing, because the map's operator[] would quietly add a missing
  // pair.
  ASSERT_EQ(copy->m_KerningValues.size(), 2u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_FLOAT_EQ((copy->m_KerningValues[{'A', 'V'}]), -1.5f);
  EXPECT_EQ(copy->m_FontNames, font->m_FontNames);
  EXPECT_EQ(copy->m_FontData.size(), 5u);
  EXPECT_EQ(copy->m_FontRenderingMode, 2);
  ASSERT_EQ(copy->m_CharacterRects.size(), 1u);
  EXPECT_EQ(copy->m_CharacterRects[0].index, uint32_t('k'));
  EXPECT_FLOAT_EQ(copy->m_CharacterRects[0].advance, 8.0f);

  // The type tree matches what the binary form holds.
  const TypeTree tree = TransferTest::BuildTree(*font);
  Font* safe = MakeObject<Font>();
  // This read goes through the type tree, matching the stored fields against it.
  TransferTest::SafeRead(*safe, tree, bytes);
  EXPECT_FLOAT_EQ(safe->m_LineSpacing, 17.5f) << "version 4 data is left as stored";
  EXPECT_EQ(safe->m_FontNames, font->m_FontNames);
  EXPECT_EQ(safe->m_CharacterRects.size(), 1u);

  // The same font, still holding its 'k', is written again as dynamic. The copy comes back without
  // glyphs, which a dynamic font can rasterise again when they are needed.
  font->m_ConvertCase = Font::kDynamicFont;
  const std::vector<uint8_t> dynamicBytes = WriteFont(*font);
  Font* dynamic = MakeObject<Font>();
  TransferTest::Read(*dynamic, dynamicBytes);
  EXPECT_TRUE(dynamic->IsDynamic());
  EXPECT_TRUE(dynamic->m_CharacterRects.empty());
}

TEST_F(FontAssetTest, OlderStoredVersionsAreConverted) {
  Font* font = MakeStaticFont();
  font->m_LineSpacing = 2.0f;
  AddGlyph(*font, 'k', 8.0f);
  const std::vector<uint8_t> bytes = WriteFont(*font);
  TypeTree tree = TransferTest::BuildTree(*font);
  // The bytes keep the current layout; only the version in the tree changes, which is enough to
  // trigger the conversion. Node 0 is the root, the font itself.
  tree.Nodes()[0].m_Version = 1;
  // A character entry of version 1 takes its advance from the quad's width.
  for (size_t i = 0; i < tree.Nodes().size(); ++i)
    if (std::string(TypeTreeIterator(&tree, i).GetTypeName()) == "CharacterInfo") tree.Nodes()[i].m_Version = 1;
  Font* old = MakeObject<Font>();
  TransferTest::SafeRead(*old, tree, bytes);
  // The stored 2.0 comes back as 3.0, unlike version 4 data, which is read unchanged.
  EXPECT_FLOAT_EQ(old->m_LineSpacing, 3.0f);
  ASSERT_EQ(old->m_CharacterRects.size(), 1u);
  // The result is the quad's width of 3 and not the stored advance of 8.
  EXPECT_FLOAT_EQ(old->m_CharacterRects[0].advance, 3.0f);
}

TEST_F(FontAssetTest, GridFontDataBecomesOneQuadPerCell) {
  Font* font = MakeStaticFont();
  Texture2D* texture = MakeObject<Texture2D>();
  // The 256 entries cover a 256 by 256 texture as 16 rows of 16 cells, each 16 pixels wide and
  // high.
  ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, -1, 0));
  font->m_Texture = texture;
  // Before conversion the scale is negative and the quads and line spacing are in cells. Loading
  // turns -16 into 1/16 and a 1 by -1 quad into 16 by -16 pixels.
  font->m_PixelScale = -16.0f;
  font->m_LineSpacing = 1.0f;
  for (uint32_t i = 0; i < 256; ++i) {
    CharacterInfo info;
    info.index = i;
    info.vert = Rectf(0, 0, 1, -1);
    info.advance = 1.0f;
    font->m_CharacterRects.push_back(info);
  }
  font->OnLoadComplete(1);
  EXPECT_FLOAT_EQ(font->m_PixelScale, 1.0f / 16.0f);
  EXPECT_EQ(font->m_CharacterRects[17].vert, Rectf(0, 0, 16, -16));
  EXPECT_FLOAT_EQ(font->m_CharacterRects[17].advance, 16.0f);
  EXPECT_FLOAT_EQ(font->m_LineSpacing, 16.0f);
  // The entries were pushed straight into the vector, bypassing AddCharacterInfo, so a lookup by
  // code works only because loading has indexed them.
  EXPECT_FLOAT_EQ(font->GetCharacterAdvance(17, 0, 0), 16.0f);
}

TEST_F(FontAssetTest, ResetGivesTheDefaults) {
  Font* font = MakeStaticFont();
  // The fields are first moved away from their defaults, so the checks cannot pass on values left
  // from construction.
  font->m_Tracking = 3.0f;
  font->m_ConvertCase = 2;
  font->m_AsciiStartOffset = 5;
  font->ResetToDefaults();
  // Tracking is a multiplier, so its neutral value is 1 and not 0.
  EXPECT_FLOAT_EQ(font->m_Tracking, 1.0f);
  EXPECT_FLOAT_EQ(font->m_LineSpacing, 0.1f);
  EXPECT_EQ(font->m_ConvertCase, 0);
  EXPECT_EQ(font->m_AsciiStartOffset, 0);
  EXPECT_EQ(font->m_CharacterTable.size(), 256u);
  EXPECT_EQ(font->m_CharacterSpacing, 1);
}
