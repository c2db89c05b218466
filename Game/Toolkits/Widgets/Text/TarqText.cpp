/*
 * Holds the shared settings for printing text and answers what printing needs to know: how wide a
 * character is, where its corners lie and what a code in square brackets means. RefreshWith must
 * run after the settings change, because it derives the print size, spacing and baseline used
 * later. A glyph look-up tries the bitmap font first and turns to the dynamic font only when there
 * is none. Code parsing rests on ParseSymbolChars, which moves the index past one code or reports
 * plain text. The link methods rebuild the string and move the index behind what they wrote.
 */
#include "Game/Toolkits/Widgets/Text/TarqText.h"

#include <cassert>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool IsHexChar(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The index of the code among the ASCII codes, or -1.
template <size_t N>
int32_t CodeIndex(const char16_t* chars, int32_t count, const char* const (&codes)[N]) {
  for (size_t c = 0; c < N; ++c) {
    const char* code = codes[c];
    int32_t i = 0;
    while (i < count && code[i] && char16_t(code[i]) == chars[i]) ++i;
    // Both must end together: a code that is merely a prefix of the characters, or the other way
    // round, is no match.
    if (i == count && code[i] == '\0') return int32_t(c);
  }
  return -1;
}

bool AllHexChars(const char16_t* chars, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!IsHexChar(chars[i])) return false;
  return true;
}

// Scales a two-digit hex value to 0..1 by about 1/255: "FF" gives 1 and "80" about 0.502. The
// digits are not checked here.
float HexPair(const char16_t* chars) {
  return float((TarqMath::HexDigitValue(chars[0]) << 4) | TarqMath::HexDigitValue(chars[1])) * 0.003921569f;
}

// A bitmap font's glyph of a character, or of its stand-in when the font lacks it: a visible
// character draws the replacement character (else "?"), so that no typed letter vanishes; the
// second half of a surrogate pair, a combining or zero-width mark, a variation selector and a
// control character draw nothing (the pair's first half stands for the whole character).
BitmapGlyph* GlyphOrReplacement(BitmapFontData* data, int32_t ch) {
  if (!data) return nullptr;
  if (BitmapGlyph* g = data->GetGlyph(ch)) return g;
  const bool invisible = ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xDC00 && ch <= 0xDFFF) ||
                         (ch >= 0x300 && ch <= 0x36F) || (ch >= 0x200B && ch <= 0x200F) ||
                         (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF;
  if (invisible) return nullptr;
  if (BitmapGlyph* g = data->GetGlyph(0xFFFD)) return g;
  return data->GetGlyph(u'?');
}

const char16_t* CharsOf(ManagedString* text) {
  // Raises the managed null reference error before the pointer is used.
  if (!text) RuntimeApi::RaiseNullReferenceException();
  return text->GetChars();
}

// The four offsets around a glyph that faux bold draws it at.
constexpr float kBoldOffsets[8] = {-0.25f, 0.0f, 0.25f, 0.0f, 0.0f, -0.25f, 0.0f, 0.25f};
}  // namespace

// --- settings ------------------------------------------------------------------------------------

void TarqText::StaticCtor() {
  glyph = RuntimeApi::New<GlyphInfo>();
  fontSize = 16;
  fontScale = 1.0f;
  densityScale = 1.0f;
  alignment = Alignment::Left;
  tint = VE::Color::White();
  alignWidth = 1000000;
  alignHeight = 1000000;
  wrapWidth = 1000000;
  wrapHeight = 1000000;
  gradientBottom = VE::Color::White();
  gradientTop = VE::Color::White();
  colorStack = RuntimeApi::New<TarqList<VE::Color>>();
  codeAlpha = 1.0f;
  widthList = RuntimeApi::New<TarqList<float>>();
  boldOffsets = ManagedArrayOf<float>::New(8);
  for (int32_t i = 0; i < 8; ++i) (*boldOffsets)[i] = kBoldOffsets[i];
}

// Marks the settings as in use. The check is an assert, so a build with NDEBUG sets the flag
// without testing it.
void TarqText::Enter() {
  // Print settings are one process-wide set: a measure, wrap or print started inside another
  // would overwrite the state the outer one is using.
  assert(!busy && "a text measure, wrap or print started inside another");
  busy = true;
}

void TarqText::RefreshWithBody(bool requestGlyphs) {
  // The size at which a dynamic font is rasterised. Font size 16 with densityScale 0.5 asks for
  // 32, and the glyph methods multiply by densityScale again to get back to 16.
  printSize = VE::Mathf::RoundToInt(float(int32_t(fontSize)) / float(densityScale));
  const float scale = fontScale;
  scaledSpacingX = float(spacingX) * scale;
  // Font size 16, spacingY 4 and a scale of 0.5 give a line height of 10.
  scaledLineHeight = (float(int32_t(fontSize)) + float(spacingY)) * scale;
  UIFont* font = bitmapFont;
  symbolsActive =
      VE::Present(font) && font->get_hasSymbols() && bool(encoding) && SymbolStyle(symbolStyle) != SymbolStyle::None;
  VE::Font* dynamic = dynamicFont;
  // Without a dynamic font or a request for glyphs, the baseline keeps its former value.
  if (!VE::Present(dynamic) || !requestGlyphs) return;
  const int32_t size = printSize;
  const VE::FontStyle style = VE::FontStyle(int32_t(fontStyle));
  // Characters have to be requested at this size and style before their metrics can be read.
  dynamic->RequestCharactersInTexture(MakeManagedString(TextTexts::kBaselineProbe1), size, style);
  VE::CharacterInfo& info = scratchInfo;
  // The bracket is the preferred probe; if it is missing or has no height above zero, a second
  // request measures the letter A, and failing that the baseline is 0.
  if (!dynamic->GetCharacterInfo(u')', info, size, style) || info.get_maxY() == 0) {
    dynamic->RequestCharactersInTexture(MakeManagedString(TextTexts::kBaselineProbe2), size, style);
    if (!dynamic->GetCharacterInfo(u'A', info, size, style)) {
      baseline = 0.0f;
      return;
    }
  }
  const float maxY = float(info.get_maxY()), minY = float(info.get_minY());
  // Centres the probe's height in the font size. With maxY 12, minY -4 and size 20 there are 4
  // spare units, half of them go above, and the baseline is 14. GetGlyph subtracts it, which puts
  // the probe's top at -2.
  baseline = VE::Mathf::Round(maxY + (minY + float(size) - maxY) * 0.5f);
}

// Requests the text's characters at printSize, so RefreshWith must have computed that first.
// Bitmap fonts need no such step.
void TarqText::PrepareBody(ManagedString* text) {
  VE::Font* dynamic = dynamicFont;
  if (VE::Present(dynamic) && text)
    dynamic->RequestCharactersInTexture(text, printSize, VE::FontStyle(int32_t(fontStyle)));
}

BitmapSymbol* TarqText::GetSymbolChars(const char16_t* chars, int32_t index, int32_t textLength) {
  UIFont* font = bitmapFont;
  return VE::Present(font) ? font->MatchSymbolChars(chars, index, textLength) : nullptr;
}

BitmapSymbol* TarqText::GetSymbolBody(ManagedString* text, int32_t index, int32_t textLength) {
  const char16_t* chars = CharsOf(text);
  // A length beyond the text is cut back, so that matching does not run past the end.
  if (textLength > text->GetLength()) textLength = text->GetLength();
  return GetSymbolChars(chars, index, textLength);
}

float TarqText::GetGlyphWidthBody(int32_t ch, int32_t prev) {
  UIFont* font = bitmapFont;
  if (VE::Present(font)) {
    bool thin = false;
    // A thin space is measured as an ordinary space with half its advance; the shift rounds down,
    // so 5 becomes 2.
    if (ch == 0x2009) {
      thin = true;
      ch = 0x20;
    }
    BitmapFontData* data = font->get_bmFont();
    BitmapGlyph* g = GlyphOrReplacement(data, ch);
    if (!g) return 0.0f;
    int32_t advance = g->advance;
    if (thin) advance >>= 1;
    // Kerning belongs to the current glyph and depends on the character before it; prev 0 means
    // there is none.
    if (prev != 0) advance += g->GetKerning(prev);
    return float(advance) * float(fontScale);
  }
  VE::Font* dynamic = dynamicFont;
  if (VE::Present(dynamic)) {
    VE::CharacterInfo& info = scratchInfo;
    if (!dynamic->GetCharacterInfo(char16_t(ch), info, printSize, VE::FontStyle(int32_t(fontStyle)))) return 0.0f;
    // The advance was measured at printSize, so densityScale brings it back to the font size. No
    // kerning is added for dynamic fonts.
    return float(info.get_advance()) * float(fontScale) * float(densityScale);
  }
  return 0.0f;
}

TarqText::GlyphInfo* TarqText::GetGlyphBody(int32_t ch, int32_t prev) {
  // The result is one shared object that the next call overwrites, so a caller has to use or copy
  // its values first.
  GlyphInfo* g = glyph;
  const float scale = fontScale;
  UIFont* font = bitmapFont;
  if (VE::Present(font)) {
    bool thin = false;
    if (ch == 0x2009) {
      thin = true;
      ch = 0x20;
    }
    BitmapFontData* data = font->get_bmFont();
    BitmapGlyph* bmg = GlyphOrReplacement(data, ch);
    if (!bmg) return nullptr;
    const int32_t kern = prev != 0 ? bmg->GetKerning(prev) : 0;
    // y runs down from the line top as negative numbers: offsetY 4 and height 10 span -14 to -4.
    // pos0 is the bottom left corner and pos1 the top right, and kerning moves both sideways as
    // well as adding to the advance.
    g->pos0 = VE::Vector2{float(bmg->offsetX + kern), float(-bmg->offsetY - bmg->height)};
    g->pos1 = VE::Vector2{g->pos0.x + float(bmg->width), float(-bmg->offsetY)};
    // These are still pixels of the font's texture. uv0 belongs to the pos0 corner and uv2 to
    // pos1.
    g->uv0 = VE::Vector2{float(bmg->x), float(bmg->y + bmg->height)};
    g->uv1 = VE::Vector2{float(bmg->x), float(bmg->y)};
    g->uv2 = VE::Vector2{float(bmg->x + bmg->width), float(bmg->y)};
    g->uv3 = VE::Vector2{float(bmg->x + bmg->width), float(bmg->y + bmg->height)};
    g->advance = float(kern + (thin ? bmg->advance >> 1 : bmg->advance));
    g->channel = bmg->channel;
    // Positions and advance scale with the text; the texture coordinates do not.
    if (scale != 1.0f) {
      g->pos0 = VE::Vector2{g->pos0.x * scale, g->pos0.y * scale};
      g->pos1 = VE::Vector2{g->pos1.x * scale, g->pos1.y * scale};
      g->advance *= scale;
    }
    return g;
  }
  VE::Font* dynamic = dynamicFont;
  if (!VE::Present(dynamic)) return nullptr;
  VE::CharacterInfo& info = scratchInfo;
  if (!dynamic->GetCharacterInfo(char16_t(ch), info, printSize, VE::FontStyle(int32_t(fontStyle)))) return nullptr;
  const float base = baseline;
  // Rounded at printSize, before any scaling. Here pos0 is the top left corner and pos1 the bottom
  // right, the reverse in height of the bitmap case, and the uv order below follows it.
  g->pos0 = VE::Vector2{VE::Mathf::Round(float(info.get_minX())), VE::Mathf::Round(float(info.get_maxY()) - base)};
  g->pos1 = VE::Vector2{VE::Mathf::Round(float(info.get_maxX())), VE::Mathf::Round(float(info.get_minY()) - base)};
  g->uv0 = info.get_uvTopLeft();
  g->uv1 = info.get_uvBottomLeft();
  g->uv2 = info.get_uvBottomRight();
  g->uv3 = info.get_uvTopRight();
  g->advance = float(info.get_advance());
  g->channel = 0;
  // Undoes the division by densityScale made for printSize and applies the font scale in one step.
  const float s = scale * float(densityScale);
  if (s != 1.0f) {
    g->pos0 = VE::Vector2{g->pos0.x * s, g->pos0.y * s};
    g->pos1 = VE::Vector2{g->pos1.x * s, g->pos1.y * s};
    g->advance *= s;
  }
  return g;
}

// --- colour codes --------------------------------------------------------------------------------

VE::Color TarqText::ParseRgbHexBody(ManagedString* text, int32_t index) {
  const char16_t* chars = CharsOf(text);
  // Six characters must follow from index, or the managed range error is raised. Whether they are
  // hex digits is left to the caller.
  if (index < 0 || index + 6 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  chars += index;
  return VE::Color{HexPair(chars), HexPair(chars + 2), HexPair(chars + 4), 1.0f};
}

VE::Color TarqText::ParseRgbaHexBody(ManagedString* text, int32_t index) {
  const char16_t* chars = CharsOf(text);
  if (index < 0 || index + 8 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  chars += index;
  return VE::Color{HexPair(chars), HexPair(chars + 2), HexPair(chars + 4), HexPair(chars + 6)};
}

float TarqText::ParseAlphaHexBody(ManagedString* text, int32_t index) {
  const char16_t* chars = CharsOf(text);
  // index points at the character before the two digits, such as the opening bracket, which is why
  // three characters are required and reading starts one further on.
  if (index < 0 || index + 3 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  return VE::Mathf::ClampUnitValue(HexPair(chars + index + 1));
}

ManagedString* TarqText::EncodeColoredTextBody(ManagedString* text, VE::Color color) {
  std::u16string out = u"";
  for (const char* c = TextTexts::kColorOpener; *c; ++c) out += char16_t(*c);
  out += ManagedStrings::View(EncodeRgbHex(color));
  out += u']';
  // A null text gives the opening and closing codes with nothing between them.
  if (text) out += ManagedStrings::View(text);
  for (const char* c = TextTexts::kColorCloser; *c; ++c) out += char16_t(*c);
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

ManagedString* TarqText::EncodeAlphaBody(float alpha) {
  int32_t value = VE::Mathf::RoundToInt(alpha * 255.0f);
  // Keeps the value within two hex digits: 0.2 gives 51, while 2.0 is held at 255.
  value = value < 0 ? 0 : (value > 255 ? 255 : value);
  return TarqMath::FormatHex8(value);
}

// --- markup --------------------------------------------------------------------------------------

bool TarqText::ParseSymbolChars(const char16_t* chars, int32_t length, int32_t& index, TarqList<VE::Color>* colors,
                                bool premultiplyColors, int32_t& sub, bool& bold, bool& italic, bool& underline,
                                bool& strike, bool& ignoreColor) {
  // The shortest code has three characters. On a false return index is unchanged, so the caller
  // can print the bracket as text.
  const int32_t left = length - index;
  if (index < 0 || left < 3) return false;
  const char16_t* at = chars + index;
  if (at[0] != u'[') return false;
  // The order must match kStyleCodes and kStyleClosers, whose positions select the flag to set or
  // clear.
  bool* flags[5] = {&bold, &italic, &underline, &strike, &ignoreColor};
  if (at[2] == u']') {
    if (at[1] == u'-') {
      // Ends the latest colour, but the last entry stays on the stack as the base colour.
      if (colors && colors->size > 1) colors->RemoveAt(colors->size - 1);
      index += 3;
      return true;
    }
    const int32_t code = CodeIndex(at, 3, Texts::kStyleCodes);
    if (code >= 0) {
      *flags[code] = true;
      index += 3;
      return true;
    }
  }
  if (left >= 4 && at[3] == u']') {
    const int32_t code = CodeIndex(at, 4, Texts::kStyleClosers);
    if (code >= 0) {
      *flags[code] = false;
      index += 4;
      return true;
    }
    // Tried after the closers, which have the same length. The value goes to the shared codeAlpha
    // and not to the colour stack.
    if (IsHexChar(at[1]) && IsHexChar(at[2])) {
      codeAlpha = HexPair(at + 1);
      index += 4;
      return true;
    }
  }
  if (left >= 5 && at[4] == u']') {
    const int32_t code = CodeIndex(at, 5, Texts::kScriptCodes);
    if (code >= 0) {
      // The script codes become 1 and up in list order, leaving 0 for normal text.
      sub = code + 1;
      index += 5;
      return true;
    }
  }
  if (left >= 6 && at[5] == u']') {
    const int32_t code = CodeIndex(at, 6, Texts::kScriptAndLinkClosers);
    if (code >= 0) {
      // Only the first two closers end a script; any later ones are passed over without changing
      // sub.
      if (code < 2) sub = 0;
      index += 6;
      return true;
    }
  }
  // The whole link opener is skipped up to its closing bracket. If the bracket is missing, the
  // rest of the text is consumed.
  if (left >= 5 && at[1] == u'u' && at[2] == u'r' && at[3] == u'l' && at[4] == u'=') {
    int32_t close = index + 4;
    while (close < length && chars[close] != u']') ++close;
    index = close < length ? close + 1 : length;
    return true;
  }
  // A bracket at position 7 means six digits and one at position 9 means eight. Anything else that
  // got this far is plain text.
  const int32_t digits = left >= 8 && at[7] == u']' ? 6 : (left >= 10 && at[9] == u']' ? 8 : 0);
  if (digits == 0 || !AllHexChars(at + 1, digits)) return false;
  // Without a stack the code is still recognised and skipped, which is what measuring and
  // stripping need.
  if (colors) {
    VE::Color c{HexPair(at + 1), HexPair(at + 3), HexPair(at + 5), 1.0f};
    if (digits == 8)
      c.a = HexPair(at + 7);
    else
      c.a = colors->size > 0 ? (*colors->buffer)[colors->size - 1].a : 1.0f;
    if (premultiplyColors && c.a != 1.0f) c = VE::Color::Lerp(VE::Color::Transparent(), c, c.a);
    colors->Add(c);
  }
  // The digits plus the two brackets.
  index += digits + 2;
  return true;
}

bool TarqText::ParseSymbolBody(ManagedString* text, int32_t& index, TarqList<VE::Color>* colors, bool premultiplyColors,
                               int32_t& sub, bool& bold, bool& italic, bool& underline, bool& strike,
                               bool& ignoreColor) {
  const char16_t* chars = CharsOf(text);
  return ParseSymbolChars(chars, text->GetLength(), index, colors, premultiplyColors, sub, bold, italic, underline,
                          strike, ignoreColor);
}

// Steps over a code and throws its meaning away.
bool TarqText::ParseSymbolShortBody(ManagedString* text, int32_t& index) {
  int32_t sub = 0;
  bool b = false, i = false, u = false, s = false, c = false;
  return ParseSymbol(text, index, nullptr, false, sub, b, i, u, s, c);
}

// Works on a copy of the index and returns the position behind the code, or -1 if none starts
// here.
int32_t TarqText::SymbolEnd(const char16_t* chars, int32_t length, int32_t index) {
  int32_t sub = 0;
  bool b = false, i = false, u = false, s = false, c = false;
  int32_t at = index;
  return ParseSymbolChars(chars, length, at, nullptr, false, sub, b, i, u, s, c) ? at : -1;
}

ManagedString* TarqText::StripSymbolsBody(ManagedString* text) {
  if (!text) return nullptr;
  const int32_t length = text->GetLength();
  const char16_t* chars = text->GetChars();
  // Most texts hold no code: answer them without a copy.
  int32_t first = 0;
  while (first < length && !(chars[first] == u'[' && SymbolEnd(chars, length, first) > 0)) ++first;
  if (first == length) return text;
  // Everything before the first code is copied in one go, and the loop goes on from the code
  // itself.
  std::u16string out(chars, size_t(first));
  for (int32_t i = first; i < length;) {
    if (chars[i] == u'[') {
      const int32_t end = SymbolEnd(chars, length, i);
      // Codes that follow each other directly are skipped one by one; a bracket that starts no
      // code is copied like any other character.
      if (end > 0) {
        i = end;
        continue;
      }
    }
    out += chars[i++];
  }
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

// --- link markup ---------------------------------------------------------------------------------

namespace {
void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out += char16_t(*text);
}

// The first position from start where the keyword starts, compared by code unit (or by the
// invariant lower case of both), or -1.
int32_t FindFrom(std::u16string_view text, std::u16string_view keyword, int32_t start, bool ignoreCase) {
  // Only A to Z are folded; other letters must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  // An empty keyword finds nothing, so it cannot match at every position.
  if (keyword.empty() || start < 0) return -1;
  for (size_t i = size_t(start); i + keyword.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < keyword.size() && (ignoreCase ? lower(text[i + k]) == lower(keyword[k]) : text[i + k] == keyword[k]))
      ++k;
    if (k == keyword.size()) return int32_t(i);
  }
  return -1;
}
}  // namespace

bool TarqText::InsertHyperlinkBody(ManagedString*& text, int32_t& index, ManagedString* keyword) {
  if (!text || !keyword) RuntimeApi::RaiseNullReferenceException();
  if (index == -1) return false;
  const std::u16string_view view = ManagedStrings::View(text);
  // True means the keyword was found and index has moved on, so the caller should try again; false
  // means the search is over, with index at -1.
  const int32_t match = FindFrom(view, ManagedStrings::View(keyword), index, false);
  if (match < 0) {
    index = -1;
    return false;
  }
  const int32_t length = int32_t(view.size());
  const int32_t domainStart = match + keyword->GetLength();
  // The link runs up to the next space, while the domain stops at the first slash or space. For a
  // keyword followed by "a.b/c d" the link ends after "c" and the domain shown is "a.b".
  int32_t linkEnd = domainStart;
  while (linkEnd < length && view[size_t(linkEnd)] != u' ') ++linkEnd;
  int32_t domainEnd = domainStart;
  while (domainEnd < length && view[size_t(domainEnd)] != u'/' && view[size_t(domainEnd)] != u' ') ++domainEnd;
  // With an empty domain, or one that reaches the end of the text, the string is left as it is and
  // the search moves on behind the match.
  if (domainEnd >= length || domainEnd == domainStart) {
    index = match + 7;
    return true;
  }
  std::u16string out(view.substr(0, size_t(match)));
  AppendAscii(out, Texts::kLinkOpener);
  out += view.substr(size_t(match), size_t(linkEnd - match));
  AppendAscii(out, TextTexts::kLinkMiddle);
  out += view.substr(size_t(domainStart), size_t(domainEnd - domainStart));
  AppendAscii(out, TextTexts::kLinkCloser);
  // Taken before the remainder is appended, so the next search starts behind the new link and does
  // not find the keyword inside it again.
  index = int32_t(out.size());
  out += view.substr(size_t(linkEnd));
  text = RuntimeApi::NewStringFromUTF16(out.data(), out.size());
  return true;
}

void TarqText::InsertHyperlinksBody(ManagedString*& text) {
  for (const char* keywordText : {TextTexts::kSecureLinkKeyword, TextTexts::kPlainLinkKeyword}) {
    ManagedString* keyword = MakeManagedString(keywordText);
    int32_t index = 0;
    // InsertHyperlink does all the work and replaces text as it goes, so the length is read afresh
    // on each round.
    while (text && index < text->GetLength() && InsertHyperlink(text, index, keyword)) {
    }
  }
}

bool TarqText::ReplaceLinkBody(ManagedString*& text, int32_t& index, ManagedString* keyword, ManagedString* link) {
  if (!text || !keyword) RuntimeApi::RaiseNullReferenceException();
  const std::u16string_view view = ManagedStrings::View(text);
  const int32_t match = FindFrom(view, ManagedStrings::View(keyword), index, true);
  // Unlike in InsertHyperlink, index keeps its value when nothing is found.
  if (match < 0) return false;
  std::u16string out(view.substr(0, size_t(match)));
  AppendAscii(out, Texts::kLinkOpener);
  if (link) out += ManagedStrings::View(link);
  AppendAscii(out, TextTexts::kLinkMiddle);
  // The matched characters come from the text and not from the keyword, so their upper and lower
  // case survives the case-blind search.
  out += view.substr(size_t(match), size_t(keyword->GetLength()));
  AppendAscii(out, TextTexts::kLinkCloser);
  // Points behind the new link, so a repeated call does not wrap the same match twice.
  index = int32_t(out.size());
  out += view.substr(size_t(match + keyword->GetLength()));
  text = RuntimeApi::NewStringFromUTF16(out.data(), out.size());
  return true;
}

}  // namespace Tarq
