// Rich-text markup: tag records, value reading, quads, the nesting check, the format stack and
// the size and material resolution.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Text/RichText.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;

namespace {

// Widens each byte to one UTF-16 unit without decoding, so the tag text has to be ASCII. Start and
// length in the records can then be counted directly in the literals.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Runs the scanner alone, with no nesting check, so unclosed tags and stray closing tags still
// give records here.
RichTextTagList Scan(const std::string& text) {
  const std::u16string units = Utf16(text);
  RichTextTagList tags(kMemTempAlloc);
  ScanRichTextTags(reinterpret_cast<const uint16_t*>(units.data()), int32_t(units.size()), tags);
  return tags;
}

// Goes through the full parse, which adds the nesting check to the scan. Text that fails the check
// comes back as an empty list rather than a partial one.
RichTextTagList Parse(const std::string& text) {
  const std::u16string units = Utf16(text);
  RichTextTagList tags(kMemTempAlloc);
  ParseRichText(reinterpret_cast<const uint16_t*>(units.data()), int32_t(units.size()), tags);
  return tags;
}

}  // namespace

// Kinds are bit sets: 1 bold, 2 italic, 4 colour, 8 size, 16 material and 32 quad, with 0x8000
// marking a closing record. In "<b>bold</b>" the opening tag covers 0 to 2, the four letters
// follow, and the closing tag starts at 3 + 4 = 7.
TEST(RichText, ScansStartLengthAndKindOfEachTag) {
  struct Case {
    const char* text;
    std::vector<std::array<int32_t, 3>> records;  // start, length, kind
  };
  // A record can end at the '=': "<b=3>" gives length 3 and "<width=4>" length 7. A quad gives two
  // records, one over all 25 characters and a closing one of length 0, because no closing tag
  // follows it in the text.
  const Case cases[] = {
      {"<b>bold</b>", {{0, 3, 1}, {7, 4, 0x8001}}},
      {"<B>x</I>", {{0, 3, 1}, {4, 4, 0x8002}}},  // names are case-insensitive
      {"<color=red>x</color>", {{0, 11, 4}, {12, 8, 0x8004}}},
      {"<size=20>", {{0, 9, 8}}},
      {"<b=3>x", {{0, 3, 1}}},    // "b" accepted before '='; ends there
      {"<x>", {{0, 3, 0x8000}}},  // a quad attribute alone
      {"<width=4>", {{0, 7, 0x8000}}},
      {"a<bc>d<", {}},
      {"<quad material=1 width=2>", {{0, 25, 32 | 16}, {0, 0, 0x8000 | 32 | 16}}},
      {"<", {}},
      {"<b", {}},
  };
  for (const Case& c : cases) {
    const RichTextTagList tags = Scan(c.text);
    ASSERT_EQ(tags.size(), c.records.size()) << c.text;
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].start, c.records[i][0]) << c.text << " #" << i;
      EXPECT_EQ(tags[i].length, c.records[i][1]) << c.text << " #" << i;
      EXPECT_EQ(tags[i].kind, uint32_t(c.records[i][2])) << c.text << " #" << i;
    }
  }
}

TEST(RichText, ReadsValuesQuotesAndQuadAttributes) {
  struct Case {
    const char* text;
    ColorRGBA32 color;
  };
  // Eight hex digits carry alpha (80 is 128) and six leave it at 255. A missing, empty or unknown
  // value gives opaque white, and so does "red" with a space after it.
  const Case colors[] = {
      {"<color=#ff000080>", {255, 0, 0, 128}},    {"<color=\"#00ff00\">", {0, 255, 0, 255}},
      {"<color='blue'>", {0, 0, 255, 255}},       {"<color>", {255, 255, 255, 255}},
      {"<color=\"\">", {255, 255, 255, 255}},     {"<color=red >", {255, 255, 255, 255}},
      {"<color=nonsense>", {255, 255, 255, 255}},
  };
  for (const Case& c : colors) {
    const RichTextTagList tags = Scan(c.text);
    ASSERT_EQ(tags.size(), 1u) << c.text;
    EXPECT_EQ(tags[0].color, c.color) << c.text;
    EXPECT_EQ(tags[0].kind, uint32_t(kTagColor)) << c.text;
  }
  // A size may have a leading space or a sign, and text that is no number reads as 0. Negative
  // values pass through the scan unchanged.
  EXPECT_EQ(Scan("<size= 24>")[0].size, 24);
  EXPECT_EQ(Scan("<size=-3>")[0].size, -3);
  EXPECT_EQ(Scan("<size=abc>")[0].size, 0);
  EXPECT_EQ(Scan("<material=2>")[0].material, 2);

  // An attribute that cannot be read, like y=zz, leaves its default and does not spoil the others.
  // Height is not given here and stays 1.
  const RichTextTagList quad = Scan("<quad material=3 size=12 x=0.5 y=zz width=0.25 color=#0000ff>");
  ASSERT_EQ(quad.size(), 2u);
  EXPECT_EQ(quad[0].kind, uint32_t(kTagQuad | kTagMaterial | kTagSize | kTagColor));
  EXPECT_EQ(quad[0].material, 3);
  EXPECT_EQ(quad[0].size, 12);
  EXPECT_FLOAT_EQ(quad[0].x, 0.5f);
  EXPECT_FLOAT_EQ(quad[0].y, 0.0f);  // kept at its default
  EXPECT_FLOAT_EQ(quad[0].width, 0.25f);
  EXPECT_FLOAT_EQ(quad[0].height, 1.0f);
  EXPECT_EQ(quad[0].color, ColorRGBA32(0, 0, 255, 255));
  EXPECT_EQ(quad[1].length, 0);
  EXPECT_EQ(quad[1].kind, quad[0].kind | kTagClosing);
}

TEST(RichText, InvalidNestingMakesTheWholeTextPlain) {
  // The count is all or nothing: one tag left open, closed out of order or closed without an
  // opening drops the records of the whole text. A quad passes by itself because its second record
  // closes its first.
  const struct {
    const char* text;
    size_t records;
  } cases[] = {
      {"<b>bold</b>", 2},
      {"<b>x", 0},
      {"x</b>", 0},
      {"<b><i>x</b></i>", 0},
      {"<b><i>x</i></b>", 4},
      {"<color=red>x</color>", 2},
      {"<color=red>x</COLOR>", 2},
      {"<color=#fff>a<color=#000>b</color></color>", 4},
      {"<x>", 0},
      {"<b=1>x</b>", 2},
      {"<b=1>x", 0},
      {"<quad width=2>", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text).size(), c.records) << c.text;
}

TEST(RichText, FormatStackPushesChangedCopiesAndPops) {
  TextFormatStack stack(kMemTempAlloc);
  InitTextFormatStack(stack, 0, ColorRGBA32(1, 2, 3, 4), 16);
  RichTextTag bold;
  bold.kind = kTagBold;
  RichTextTag color;
  color.kind = kTagColor;
  color.color = ColorRGBA32(9, 9, 9, 9);
  RichTextTag size;
  size.kind = kTagSize;
  size.size = 30;
  RichTextTag material;
  material.kind = kTagMaterial;
  material.material = 5;
  RichTextTag italic;
  italic.kind = kTagItalic;
  RichTextTag close;
  close.kind = kTagClosing | kTagBold;
  // Each opening tag copies the top entry and changes one property, so five tags over the base
  // entry make six. Bold adds 1 and italic 2 to the style, hence 3 at the top.
  for (const RichTextTag* tag : {&bold, &italic, &color, &size, &material}) ApplyTextFormat(stack, *tag);
  ASSERT_EQ(stack.size(), 6u);
  EXPECT_EQ(stack.back().style, 3);
  EXPECT_EQ(stack.back().color, ColorRGBA32(9, 9, 9, 9));
  EXPECT_EQ(stack.back().size, 30);
  EXPECT_EQ(stack.back().material, 5);
  // The same bold closing tag pops all five entries, whatever opened them. The stack does not
  // compare kinds, so matching pairs must be ensured beforehand by the nesting check.
  for (int i = 0; i < 5; ++i) ApplyTextFormat(stack, close);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.back().style, 0);
  EXPECT_EQ(stack.back().size, 16);
  EXPECT_EQ(stack.back().material, 0);
}

TEST(RichText, ResolvesSizesAndRefusesMaterialsPastSeven) {
  RichTextTagList tags = Scan("<size=10><size=0><material=8><material=3><quad material=-1>");
  LogCapture log;
  // Size 10 becomes 10 x 2 x 1.5 = 30, while size 0 takes the fallback 12 x 2 = 24. Materials
  // outside 0 to 7 are reset to 0, and the result is the highest index kept plus one, here 3 + 1 =
  // 4.
  const int32_t materials = ResolveRichTextTags(tags.data(), tags.size(), 2.0f, 1.5f, 12);
  EXPECT_EQ(tags[0].size, 30);
  EXPECT_EQ(tags[1].size, 24);
  EXPECT_EQ(tags[2].material, 0);
  EXPECT_EQ(tags[3].material, 3);
  EXPECT_EQ(tags[4].material, 0);
  EXPECT_EQ(materials, 4);
  EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 3u);  // the quad's closing record too
}
