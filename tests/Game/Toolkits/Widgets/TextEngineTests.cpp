// The text engine: derived settings, the markup parser and colour codes, stripping, link
// markup, glyph lookup over bitmap font data, measuring, fitting, wrapping and alignment.
#include <cmath>

#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqText;

// Checks the text engine from its settings up to finished quads, mostly with exact numbers that
// can be worked out by hand. The settings are static, so a test writes them, calls Refresh (or
// UseFont, which does both) to bring the derived values up to date, and then calls the function it
// checks. The fixture puts the settings back around each test, but inside a test a value stays
// until it is overwritten. Most layout tests use the test font, where a character advances 10
// units and a line is 16 high, so a width of 40 holds four characters.
class TextEngineTest : public TextTest {};

TEST_F(TextEngineTest, PrintSizeRoundsHalvesToEven) {
  // The printed size is the font size divided by the density. 15 / 2 = 7.5 and 17 / 2 = 8.5 both
  // give 8, which neither cutting off the fraction (7) nor rounding halves up (9) would produce
  // for the pair.
  struct Case {
    int size;
    float density;
    int printed;
  } cases[] = {{15, 2.0f, 8}, {13, 2.0f, 6}, {16, 1.0f, 16}, {17, 2.0f, 8}, {16, 0.5f, 32}};
  for (const Case& c : cases) {
    TarqText::fontSize = c.size;
    TarqText::densityScale = c.density;
    TarqText::Refresh();
    EXPECT_EQ(int32_t(TarqText::printSize), c.printed) << c.size << " at " << c.density;
  }
  // The density is still 0.5 from the last case, so the printed size is 40 here. The line height
  // does not follow it: (20 + 4) * 0.5 = 12 comes from the font size, the spacing and the font
  // scale.
  TarqText::fontSize = 20;
  TarqText::spacingX = 2.0f;
  TarqText::spacingY = 4.0f;
  TarqText::fontScale = 0.5f;
  TarqText::Refresh();
  EXPECT_EQ(float(TarqText::scaledSpacingX), 1.0f);
  EXPECT_EQ(float(TarqText::scaledLineHeight), 12.0f);
}

// Parses one code on a stack holding white; the colours pushed and whether it was one.
struct Parsed {
  bool code;
  // Where the index stands after the call: just past the code, or still 0 when nothing was
  // recognised.
  int32_t end;
  int32_t count;
  // The last colour on the stack, the one that would tint the next character.
  VE::Color top;
};
// Each call gets a fresh stack with one colour in it, so a count of 2 means one push and a count
// of 1 means none. Reading the top relies on the stack never becoming empty, which the parser
// ensures by keeping the first colour. The style flags and the script mode are thrown away here.
Parsed ParseOn(const char* text, bool premultiply, VE::Color first = VE::Color::White()) {
  auto* stack = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  stack->Add(first);
  int32_t index = 0, sub = 0;
  bool b = false, i = false, u = false, s = false, c = false;
  const bool code = TarqText::ParseSymbol(S(text), index, stack, premultiply, sub, b, i, u, s, c);
  return Parsed{code, index, stack->size, (*stack->buffer)[stack->size - 1]};
}

TEST_F(TextEngineTest, ColourCodesPushTheirColour) {
  // Hex digits count in either case, also mixed within one code. The end of 8 is the length of the
  // whole code with its brackets, and the alpha of 1 comes from the white below it.
  for (const char* code : {"[ff0000]", "[FF0000]", "[Ff0000]"}) {
    const Parsed p = ParseOn(code, false);
    ASSERT_TRUE(p.code) << code;
    EXPECT_EQ(p.end, 8);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.top.r, 1.0f);
    EXPECT_EQ(p.top.g, 0.0f);
    EXPECT_EQ(p.top.b, 0.0f);
    EXPECT_EQ(p.top.a, 1.0f) << code << " is opaque red";
  }
  // Eight digits carry their own alpha: 0x80 is 128, so 128 / 255 = 0.502, whatever the colour
  // below has.
  const Parsed half = ParseOn("[ff000080]", false);
  ASSERT_TRUE(half.code);
  EXPECT_EQ(half.end, 10);
  EXPECT_FLOAT_EQ(half.top.a, 128.0f / 255.0f);
  // Premultiplying also hits the alpha itself: red becomes 1 * 0.502 and alpha 0.502 * 0.502 =
  // 0.252.
  const Parsed pre = ParseOn("[ff000080]", true);
  EXPECT_NEAR(pre.top.r, 0.502f, 0.0005f);
  EXPECT_EQ(pre.top.g, 0.0f);
  EXPECT_NEAR(pre.top.a, 0.252f, 0.0005f) << "every channel times the alpha";
  const Parsed inherit = ParseOn("[00ff00]", false, VE::Color{1.0f, 0.0f, 0.0f, 128.0f / 255.0f});
  EXPECT_FLOAT_EQ(inherit.top.a, 128.0f / 255.0f) << "a six-digit code inherits the alpha below it";
  // A wrong digit or a digit count that no code has makes the bracket ordinary text instead of an
  // error.
  EXPECT_FALSE(ParseOn("[ff00zz]", false).code);
  EXPECT_FALSE(ParseOn("[ff00]", false).code);
}

TEST_F(TextEngineTest, ClosingStyleScriptAlphaAndLinkCodes) {
  // The end is an index into the text, so "[url=x]y" stops at 7, before the y. A link without its
  // closing bracket still counts as a code and takes the rest of the text, 8 characters. "ab[b]"
  // fails because the parser looks only at the given index and does not search ahead.
  struct Case {
    const char* text;
    bool code;
    int32_t end;
  } cases[] = {{"[-]", true, 3},      {"[b]", true, 3},      {"[/b]", true, 4}, {"[sub]", true, 5},
               {"[/sup]", true, 6},   {"[/url]", true, 6},   {"[80]", true, 4}, {"[8g]", false, 0},
               {"[url=x]y", true, 7}, {"[url=abc", true, 8}, {"[q]", false, 0}, {"[-", false, 0},
               {"ab[b]", false, 0},   {"[bold]", false, 0}};
  for (const Case& c : cases) {
    int32_t index = 0;
    EXPECT_EQ(TarqText::ParseSymbolShort(S(c.text), index), c.code) << c.text;
    // A refused code must leave the index where it was, so that the caller can go on to treat the
    // bracket as a visible character.
    EXPECT_EQ(index, c.code ? c.end : 0) << c.text;
  }
  // The closing code is recognised, and so hidden from the text, even when there is no pushed
  // colour left to take away.
  const Parsed close = ParseOn("[-]", false);
  EXPECT_TRUE(close.code);
  EXPECT_EQ(close.count, 1) << "the first colour is never removed";
  // These variables live across the three calls, as they do over one text: a code changes the
  // state and later characters read it. The index goes back to 0 before each call because each
  // text is a new one. Style and script codes need no colour stack, so null is passed for it.
  int32_t index = 0, sub = 0;
  bool b = false, i = false, u = false, s = false, c = false;
  TarqText::ParseSymbol(S("[sup]"), index, nullptr, false, sub, b, i, u, s, c);
  EXPECT_EQ(sub, 2);
  index = 0;
  TarqText::ParseSymbol(S("[u]"), index, nullptr, false, sub, b, i, u, s, c);
  EXPECT_TRUE(u);
  index = 0;
  TarqText::ParseSymbol(S("[/sup]"), index, nullptr, false, sub, b, i, u, s, c);
  EXPECT_EQ(sub, 0);
}

TEST_F(TextEngineTest, ColourEncodingAndStripping) {
  EXPECT_EQ(Text(TarqText::EncodeColor(VE::Color{1.0f, 0.5f, 0.0f, 1.0f})), "FF8000") << "127.5 rounds to the even 128";
  EXPECT_EQ(Text(TarqText::EncodeRgbaHex(VE::Color{0.0f, 0.0f, 1.0f, 0.5f})), "0000FF80");
  // Alpha outside 0 to 1 is clamped before it is written, so the result keeps two digits.
  EXPECT_EQ(Text(TarqText::EncodeAlpha(1.2f)), "FF");
  EXPECT_EQ(Text(TarqText::EncodeAlpha(-0.1f)), "00");
  EXPECT_EQ(Text(TarqText::EncodeColoredText(S("hi"), VE::Color{1.0f, 0.0f, 0.0f, 1.0f})), "[FF0000]hi[-]");
  // The index given is that of the opening bracket; the two digits are read from behind it.
  EXPECT_FLOAT_EQ(TarqText::ParseAlphaHex(S("[80]"), 0), 128.0f / 255.0f);
  // Only what parses as a code is removed, so "[ff00zz]" stays whole. In "a[[b]]" the first
  // bracket starts no code and stays, the "[b]" after it goes, and the last bracket stays, which
  // leaves "a[]".
  struct Case {
    const char* text;
    const char* stripped;
  } cases[] = {{"[ff0000]red[-] and [80]half", "red and half"},
               {"[b][i]x[/i][/b]", "x"},
               {"[url=http://a]site[/url]", "site"},
               {"[ff00zz]", "[ff00zz]"},
               {"plain", "plain"},
               {"a[[b]]", "a[]"}};
  for (const Case& c : cases) EXPECT_EQ(Text(TarqText::StripSymbols(S(c.text))), c.stripped) << c.text;
  EXPECT_EQ(TarqText::StripSymbols(nullptr), nullptr);
}

TEST_F(TextEngineTest, LinkMarkupWrapsAddressesAndWords) {
  // The link keeps the full address as its target while the reader sees only the underlined host.
  // Stripping the result therefore gives the host and not the address that was typed.
  ManagedString* text = S("see https://example.com/page now");
  TarqText::InsertHyperlinks(text);
  EXPECT_EQ(Text(text), "see [url=https://example.com/page][u]example.com[/u][/url] now");
  EXPECT_EQ(Text(TarqText::StripSymbols(text)), "see example.com now");
  ManagedString* tail = S("go http://");
  // The match is at 3 and the keyword is 7 long, so the index ends at 10, the length of the text.
  // The call reports a find although there is no address to wrap and the text stays as it is; a
  // loop over the text still ends because the index has moved.
  int32_t index = 0;
  EXPECT_TRUE(TarqText::InsertHyperlink(tail, index, S("http://")));
  EXPECT_EQ(index, 10) << "a keyword at the very end moves 7 past the match";
  EXPECT_EQ(Text(tail), "go http://");
  ManagedString* words = S("Press HELP now");
  // The search ignores case, but the link shows the word as the text spells it: "help" finds and
  // keeps "HELP".
  index = 0;
  EXPECT_TRUE(TarqText::ReplaceLink(words, index, S("help"), S("help-page")));
  EXPECT_EQ(Text(words), "Press [url=help-page][u]HELP[/u][/url] now");
  // The search starts at the index, so it has to go back to 0 for the whole text to be covered.
  index = 0;
  EXPECT_FALSE(TarqText::ReplaceLink(words, index, S("absent"), S("x")));
}

TEST_F(TextEngineTest, BitmapGlyphsKerningAndThinSpaces) {
  Tarq::UIFont* font = NewTestFont();
  Tarq::BitmapGlyph* v = font->ownFont->GetGlyph('V');
  ASSERT_NE(v, nullptr);
  // Kerning is kept on the second glyph of a pair and looked up by the character before it. The
  // list is flat, two entries to a pair, so setting the same pair twice must leave a length of 2.
  v->SetKerning('A', -2);
  v->SetKerning('A', -1);
  ASSERT_NE(v->kerning, nullptr);
  EXPECT_EQ(v->kerning->GetLength(), 2u) << "one pair, replaced";
  EXPECT_EQ(v->GetKerning('A'), -1);
  // Code 0 stands for no previous character, as at the start of a line, and never has kerning.
  EXPECT_EQ(v->GetKerning(0), 0);
  UseFont(font);
  // The arguments are the character and the one before it: the advance of 10 less the kerning of
  // 1.
  EXPECT_EQ(TarqText::GetGlyphWidth('V', 'A'), 9.0f);
  EXPECT_EQ(TarqText::GetGlyphWidth(0x2009, 0), 5.0f) << "half the space advance";
  EXPECT_EQ(TarqText::GetGlyphWidth(0x2009, 'A'), 5.0f);
  // A visible character the font lacks takes its stand-in's width (the font has no U+FFFD: "?");
  // the second half of a surrogate pair, a combining mark and a control character take none.
  EXPECT_EQ(TarqText::GetGlyphWidth(0x263A, 0), TarqText::GetGlyphWidth('?', 0));
  EXPECT_GT(TarqText::GetGlyphWidth(0x263A, 0), 0.0f);
  EXPECT_EQ(TarqText::GetGlyphWidth(0xD83D, 0), TarqText::GetGlyphWidth('?', 0));
  // In order: the second half of a surrogate pair, a combining accent, a zero-width space, a
  // variation selector and a control character.
  for (int32_t invisible : {0xDE00, 0x0301, 0x200B, 0xFE0F, 0x01})
    EXPECT_EQ(TarqText::GetGlyphWidth(invisible, 0), 0.0f) << invisible;
  EXPECT_EQ(font->ownFont->GetGlyph(0x263A), nullptr);
  EXPECT_EQ(font->ownFont->glyphs->get_Count(), 95 + 16) << "lookups never create";
  // Positions are measured from the line top with y pointing up. The kerning moves the left edge
  // to -1 and the 8 wide glyph then ends at 7; the offset of 2 puts the top at -2 and the height
  // of 12 puts the bottom at -14.
  TarqText::GlyphInfo* g = TarqText::GetGlyph('V', 'A');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->pos0.x, -1.0f);
  EXPECT_EQ(g->pos0.y, -14.0f);
  EXPECT_EQ(g->pos1.x, 7.0f);
  EXPECT_EQ(g->pos1.y, -2.0f);
  EXPECT_EQ(g->advance, 9.0f);
  auto* trimmed = RuntimeApi::New<Tarq::BitmapGlyph>();
  trimmed->x = 10;
  trimmed->width = 20;
  // The glyph spans 10 to 30 and the region starts at 12, so 2 texels go from the left. The offset
  // grows by the same 2, which keeps the remaining pixels where they were on screen.
  trimmed->Trim(12, 0, 100, 100);
  EXPECT_EQ(trimmed->x, 12);
  EXPECT_EQ(trimmed->width, 18);
  EXPECT_EQ(trimmed->offsetX, 2);
  trimmed->x = 10;
  trimmed->width = 20;
  trimmed->offsetX = 0;
  // Now the right side is cut as well: 12 to 25 leaves 13.
  trimmed->Trim(12, 0, 25, 100);
  EXPECT_EQ(trimmed->width, 13);
}

// The data builder's baked table: the tallest glyph's top sets the baseline, so each glyph's
// offset is measured down from the line top; a table without size or glyphs changes nothing.
TEST_F(TextEngineTest, BakedGlyphTablesReadIntoTheFont) {
  auto* data = RuntimeApi::New<Tarq::BitmapFontData>();
  // A "g" line holds the code, x, y, width, height, left offset, top above the baseline and
  // advance. A "k" line holds the first code, the second code and the kerning between them.
  const char* table =
      "size 24\nline 28\ntexture 256 128\n"
      "g 65 2 3 14 17 0 17 15\n"
      "g 103 20 3 11 18 1 13 12\n"
      "g 32 0 0 0 0 0 0 7\n"
      "k 65 86 -2\n"
      "k 65 103 -1\n"
      "g 86 40 3 15 17 0\n";  // short: skipped
  ASSERT_TRUE(data->ReadBakedTable(MakeManagedString(table)));
  // The character size comes from the "line" entry, not from "size", which is 24 here.
  EXPECT_EQ(data->charSize, 28);
  EXPECT_EQ(data->baseOffset, 17);
  EXPECT_EQ(data->texWidth, 256);
  EXPECT_EQ(data->texHeight, 128);
  // Codes 65, 103 and 32. The line for 86 has six numbers where the others have eight, so it adds
  // no glyph.
  EXPECT_EQ(data->glyphs->get_Count(), 3);
  Tarq::BitmapGlyph* a = data->GetGlyph('A');
  Tarq::BitmapGlyph* g = data->GetGlyph('g');
  ASSERT_NE(a, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(a->x, 2);
  EXPECT_EQ(a->y, 3);
  EXPECT_EQ(a->width, 14);
  EXPECT_EQ(a->height, 17);
  EXPECT_EQ(a->offsetY, 0) << "the tallest glyph touches the line top";
  EXPECT_EQ(g->offsetX, 1);
  EXPECT_EQ(g->offsetY, 4) << "17 - 13";
  EXPECT_EQ(g->advance, 12);
  EXPECT_EQ(g->GetKerning('A'), -1) << "the pair's second glyph keeps the extra after its first";
  EXPECT_EQ(data->GetGlyph('V'), nullptr) << "a kerning pair for a missing glyph is dropped";

  auto* untouched = RuntimeApi::New<Tarq::BitmapFontData>();
  for (const char* bad :
       {"", "line 28\ng 65 2 3 14 17 0 17 15\n", "size 24\nline 28\n", "size -3\ng 65 2 3 14 17 0 17 15\n"}) {
    EXPECT_FALSE(untouched->ReadBakedTable(MakeManagedString(bad))) << bad;
    EXPECT_EQ(untouched->glyphs->get_Count(), 0);
    EXPECT_EQ(untouched->charSize, 16);
  }
  EXPECT_FALSE(untouched->ReadBakedTable(nullptr));
}

TEST_F(TextEngineTest, MeasuresAndFitsTails) {
  UseFont(NewTestFont());
  TarqText::spacingX = 2.0f;
  TarqText::Refresh();
  // Each character takes 10 and a spacing of 2, which makes 24; the spacing after the last one is
  // not part of the printed size.
  const VE::Vector2 ab = TarqText::MeasurePrintedSize(S("ab"));
  EXPECT_EQ(ab.x, 22.0f) << "24 less the trailing spacing";
  EXPECT_EQ(ab.y, 16.0f);
  EXPECT_EQ(TarqText::MeasurePrintedSize(S("ab\n")).y, 32.0f) << "a trailing line break adds a line";
  EXPECT_EQ(TarqText::MeasurePrintedSize(S("")).x, 0.0f);
  TarqText::spacingX = 0.0f;
  TarqText::encoding = true;
  TarqText::Refresh();
  EXPECT_EQ(TarqText::MeasurePrintedSize(S("[ff0000]ab[-]")).x, 20.0f) << "codes take no width";
  // The result is the number of leading characters to drop so that the tail fits. "abc" is 30
  // wide: at 25 and at exactly 20 dropping one leaves "bc", and at 5 not even "c" fits, so all 3
  // go.
  for (auto [width, expected] : {std::pair{25, 1}, std::pair{20, 1}, std::pair{5, 3}}) {
    // The fit reads the wrap width directly, so no refresh is needed between the cases.
    TarqText::wrapWidth = width;
    EXPECT_EQ(TarqText::OffsetToFitWidth(S("abc")), expected) << width;
  }
  TarqText::wrapWidth = 25;
  EXPECT_EQ(Text(TarqText::GetEndOfLineThatFits(S("abc"))), "bc");
}

TEST_F(TextEngineTest, WrapsWordsBreaksLongOnesAndEastern) {
  Tarq::UIFont* font = NewTestFont();
  UseFont(font, 40);
  bool fits = false;
  // "aaa" and the space fill the 40 units, so the second word moves down. The space at the break
  // is dropped and does not start the next line.
  EXPECT_EQ(Wrap("aaa bbb", false, false, &fits), "aaa\nbbb");
  EXPECT_TRUE(fits);
  EXPECT_EQ(Wrap("aaa bbb", true, false, &fits), "aaa\nbbb") << "the space turns into the break";
  EXPECT_EQ(Wrap("abcdefg", false, false, &fits), "abcd\nefg");
  EXPECT_FALSE(fits) << "a word longer than the line is broken and fails";
  // Breaking inside a word would add a character, which this mode forbids, so the long word stays
  // on one line.
  EXPECT_EQ(Wrap("abcdefg", true, false, &fits), "abcdefg") << "keeping the character count adds no break";
  // Two ideographs of 10 fit into 25, so five of them make lines of 2, 2 and 1.
  UseFont(font, 25);
  EXPECT_EQ(Wrap("\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83\xE4\xB8\x84", false, false, &fits),
            "\xE4\xB8\x80\xE4\xB8\x81\n\xE4\xB8\x82\xE4\xB8\x83\n\xE4\xB8\x84");
  EXPECT_TRUE(fits) << "eastern text breaks anywhere";
  UseFont(font, 40);
  EXPECT_EQ(Wrap(""), " ") << "an empty text wraps to the placeholder";
  // A region without height has room for no line: the result is empty and the wrap reports a
  // failure.
  TarqText::wrapHeight = 0;
  EXPECT_EQ(Wrap("aaa", false, false, &fits), "");
  EXPECT_FALSE(fits);
}

// A folder's path in a text (a message naming where a file went) carries a zero-width space after
// each '/', where a line may end: the path breaks there and never in the middle of a folder's
// name, in western and eastern text alike and whether or not the wrap keeps the character count
// (the label's own wrap does, the mark becoming the line break); a text without the mark wraps as
// before.
TEST_F(TextEngineTest, APathBreaksWhereItsSlashesAreMarked) {
  Tarq::UIFont* font = NewTestFont();
  UseFont(font, 40);
  // Four characters fit on a line, and the mark has no width, so "/ab/" with its mark fills a line
  // exactly. In the mixed cases the ideograph makes the text eastern: unmarked, "abcd" is cut
  // after b, while marked, "abc" moves down whole. In unmarked western text the path counts as one
  // long word, which is cut every four characters and reported as not fitting.
  const struct {
    const char* text;
    bool keepCharCount;
    const char* want;
    bool fits;
  } kCases[] = {
      {"/ab/\u200Bcd/\u200Bef", false, "/ab/\ncd/\nef", true},
      {"/ab/\u200Bcd/\u200Bef", true, "/ab/\ncd/\nef", true},
      {"see /ab/\u200Bcdef", false, "see\n/ab/\ncdef", true},
      {"\u4E00/a/\u200Bbc", false, "\u4E00/a/\nbc", true},
      {"\u4E00/a/\u200Bbc", true, "\u4E00/a/\nbc", true},
      {"\u4E00/\u200Babc", false, "\u4E00/\nabc", true},
      {"\u4E00/\u200Babc", true, "\u4E00/\nabc", true},
      {"\u4E00/abcd", false, "\u4E00/ab\ncd", true},  // unmarked eastern text breaks anywhere
      {"/ab/cd/ef", false, "/ab/\ncd/e\nf", false},   // unmarked: as before
  };
  for (const auto& c : kCases) {
    // Starts at the opposite of the wanted answer, so a value left from elsewhere cannot pass the
    // check.
    bool fits = !c.fits;
    EXPECT_EQ(Wrap(c.text, c.keepCharCount, false, &fits), c.want) << c.text;
    EXPECT_EQ(fits, c.fits) << c.text;
  }
}

TEST_F(TextEngineTest, LineLimitsAndTheEllipsis) {
  Tarq::UIFont* font = NewTestFont();
  // Six characters fit on a line, so "aa bb" takes 50 and a third word would need 80. The height
  // of 50 has room for two whole lines of 20, and the remaining words are dropped.
  UseFont(font, 60, 50);
  TarqText::fontSize = 20;
  TarqText::Refresh();
  bool fits = true;
  EXPECT_EQ(Wrap("aa bb cc dd ee ff", false, false, &fits), "aa bb\ncc dd") << "50 / 20 gives 2 lines";
  EXPECT_FALSE(fits);
  // This also puts the wrap height back to its large default, so only the line limit cuts the text
  // now. Ten characters fit, and "one two..." uses all of them: the dots count towards the width.
  UseFont(font, 100);
  TarqText::maxLines = 1;
  TarqText::Refresh();
  const std::string cut = Wrap("one two three four", false, true, &fits);
  EXPECT_EQ(cut, "one two...");
  EXPECT_FALSE(fits) << "the ellipsis marks a text that did not fit";
  EXPECT_EQ(Wrap("short", false, true, &fits), "short");
  EXPECT_TRUE(fits);
}

TEST_F(TextEngineTest, WrappedLinesCarryTheirColours) {
  Tarq::UIFont* font = NewTestFont();
  // The font needs a symbol and the style must allow symbols before the refresh turns them on. The
  // text below holds none, so this checks that colours are carried over with symbols on.
  font->AddSymbol(S(":)"), S("smile"));
  UseFont(font, 40);
  TarqText::encoding = true;
  TarqText::symbolStyle = TarqText::SymbolStyle::Normal;
  TarqText::Refresh();
  const bool active = TarqText::symbolsActive;
  ASSERT_TRUE(active);
  ManagedString* out = nullptr;
  // Each line has to stand on its own. At the break the tint and the red are both closed, one
  // "[-]" each, and both are opened again on the next line. The lower-case code is the one from
  // the text; the upper-case one is written anew from the colour on the stack.
  TarqText::WrapToWidthShort(S("[ff0000]aaa bbb"), out, true);
  EXPECT_EQ(Text(out), "[FFFFFF][ff0000]aaa[-][-]\n[FFFFFF][FF0000]bbb[-]");
}

TEST_F(TextEngineTest, AlignmentShiftsLines) {
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  // Aligning moves the vertices in place, so each case needs the corners at their starting places
  // again.
  auto reset = [verts] {
    verts->Clear();
    for (float x : {0.0f, 0.0f, 51.0f, 51.0f}) verts->Add(VE::Vector3{x, 0.0f, 0.0f});
  };
  TarqText::alignWidth = 100;
  struct Case {
    TarqText::Alignment mode;
    float firstX;
  } cases[] = {{TarqText::Alignment::Center, 25.0f},
               {TarqText::Alignment::Right, 49.0f},
               {TarqText::Alignment::Left, 0.0f},
               {TarqText::Alignment::Justified, 0.0f}};
  for (const Case& c : cases) {
    reset();
    TarqText::alignment = c.mode;
    TarqText::AlignLine(verts, 0, 51.0f, 4);
    EXPECT_EQ((*verts->buffer)[0].x, c.firstX) << int(c.mode);
  }
  // Justified: two glyphs of 10 spread over 100 from a line 80 wide.
  verts->Clear();
  // Four vertices to a glyph, the left edge twice and then the right edge twice. The scale is 100
  // / 80 = 1.25, so the second glyph's right edge goes from 80 to 100. Its width of 10 is kept,
  // which puts the left edge at 90: the gap grows, not the glyphs.
  for (float x : {0.0f, 0.0f, 10.0f, 10.0f, 70.0f, 70.0f, 80.0f, 80.0f}) verts->Add(VE::Vector3{x, 0.0f, 0.0f});
  TarqText::alignment = TarqText::Alignment::Justified;
  TarqText::AlignLine(verts, 0, 80.0f, 4);
  EXPECT_EQ((*verts->buffer)[0].x, 0.0f) << "the first glyph stays";
  EXPECT_EQ((*verts->buffer)[4].x, 90.0f);
  EXPECT_EQ((*verts->buffer)[6].x, 100.0f) << "the last ends at its right edge times the scale";
}

TEST_F(TextEngineTest, PrintsQuadsStylesAndLines) {
  Tarq::UIFont* font = NewTestFont();
  UseFont(font);
  TarqText::encoding = true;
  TarqText::Refresh();
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  auto* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  TarqText::EmitGlyphGeometry(S("a b\nc"), verts, uvs, cols);
  ASSERT_EQ(verts->size, 12) << "a space writes nothing";
  EXPECT_EQ(uvs->size, 12);
  EXPECT_EQ(cols->size, 12);
  EXPECT_EQ((*verts->buffer)[4].x, 20.0f) << "b after a and the space";
  // The first vertex of a quad is its bottom left corner: one line of 16 down and then 14 to the
  // bottom of the glyph.
  EXPECT_EQ((*verts->buffer)[8].y, -30.0f) << "c on the second line, 16 down";
  EXPECT_EQ((*uvs->buffer)[1].y, 1.0f) << "texel row 0 is the top of the texture";
  EXPECT_FLOAT_EQ((*uvs->buffer)[0].y, 1.0f - 12.0f / 128.0f);
  verts->Clear();
  cols->Clear();
  // Null stands for an output that is not wanted. Bold draws the glyph as four quads, and an
  // underlined character adds a line quad, also under a space that has no glyph quad of its own.
  TarqText::EmitGlyphGeometry(S("[b]a[/b][u]b c[/u][ff000080]d"), verts, nullptr, cols);
  EXPECT_EQ(verts->size, 16 + 8 + 8 + 8 + 4) << "bold 16; underlined b, space and c 8 each (glyph and line); d 4";
  EXPECT_EQ(cols->size, verts->size);
  EXPECT_FLOAT_EQ((*cols->buffer)[cols->size - 1].a, 128.0f / 255.0f);
  EXPECT_EQ((*cols->buffer)[cols->size - 1].g, 0.0f);
  verts->Clear();
  TarqText::wrapWidth = 5;
  TarqText::EmitGlyphGeometry(S("abc"), verts, nullptr, nullptr);
  EXPECT_EQ(verts->size, 0) << "a region narrower than the first character prints nothing";
}

TEST_F(TextEngineTest, CharacterPositionsAndCaret) {
  UseFont(NewTestFont(), 100);
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* indices = RuntimeApi::New<Tarq::TarqList<int32_t>>();
  // The exact form has one entry for each visible character and none for the break, but the
  // indices still count the break: a, b, c and d are 0, 1, 3 and 4.
  TarqText::EmitExactCharacterPositions(S("ab\ncd"), verts, indices);
  ASSERT_EQ(indices->size, 4);
  EXPECT_EQ(TarqText::FindExactCharacterIndex(verts, indices, VE::Vector2{15.0f, -5.0f}), 1);
  EXPECT_EQ(TarqText::FindExactCharacterIndex(verts, indices, VE::Vector2{5.0f, -20.0f}), 3);
  verts->Clear();
  indices->Clear();
  TarqText::EmitCharacterPositions(S("ab\ncd"), verts, indices);
  // The nearest form also knows the place after the last character, index 5 at x 20, which is
  // closest to 19.
  EXPECT_EQ(TarqText::FindNearestCharacterIndex(verts, indices, VE::Vector2{19.0f, -24.0f}), 5)
      << "the touched line wins";
  auto* caret = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* highlight = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  // The caret belongs to the second index, the moving end of the selection. It starts 1 unit left
  // of the boundary, so before d it is at 10 - 1 = 9, and its bottom is at two lines of 16.
  TarqText::EmitCaretAndSelection(S("ab\ncd"), 1, 4, caret, highlight);
  ASSERT_EQ(caret->size, 4);
  EXPECT_EQ((*caret->buffer)[0].x, 9.0f) << "before d on the second line";
  EXPECT_EQ((*caret->buffer)[0].y, -32.0f);
  EXPECT_EQ(highlight->size, 8) << "one run over b, closed at the break, one over c";
  caret->Clear();
  highlight->Clear();
  // The selection now starts on the break itself, which has no width, so a narrow block from 20 to
  // 22 shows that it is selected.
  TarqText::EmitCaretAndSelection(S("ab\ncd"), 2, 4, caret, highlight);
  ASSERT_EQ(highlight->size, 8) << "the selected break's block, then c";
  EXPECT_EQ((*highlight->buffer)[0].x, 20.0f);
  EXPECT_EQ((*highlight->buffer)[2].x, 22.0f) << "a block 2 units wide at the line end";
  caret->Clear();
  TarqText::EmitCaretAndSelection(S("ab"), 2, 2, caret, nullptr);
  EXPECT_EQ((*caret->buffer)[0].x, 19.0f) << "a caret at the end sits after the last character";
}

}  // namespace
}  // namespace widget_toolkit_tests
