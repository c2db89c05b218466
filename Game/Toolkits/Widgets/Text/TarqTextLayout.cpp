// Measuring and wrapping: how large a text prints, which tail of it fits a line, and how it
// breaks into lines within the region and the line limit.
#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// Reused buffers: a text without markup, and the wrapped text (code units only, nothing the
// collector must see).
std::u16string& LayoutStripped() {
  // One static buffer serves all calls, so its contents last until the next strip. MeasureChars
  // keeps a raw pointer into it while it measures, so nothing may refill it during that loop.
  static std::u16string buffer;
  return buffer;
}
std::u16string& LayoutWrapped() {
  static std::u16string buffer;
  return buffer;
}

void LayoutAppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out += char16_t(*text);
}

// '[', six upper-case digits of the colour, ']'.
void AppendColorCode(std::u16string& out, VE::Color color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The shift drops the lowest byte and leaves 24 bits, six digits of four bits each: 0x3366CCFF
  // becomes 0x3366CC and prints as [3366CC].
  const uint32_t rgb = uint32_t(TarqMath::ColorToInt(color)) >> 8;
  out += u'[';
  for (int32_t shift = 20; shift >= 0; shift -= 4) out += char16_t(kDigits[(rgb >> shift) & 15u]);
  out += u']';
}

// Ordinary, thin, hair and zero-width space. The ideographic space 0x3000 is not among them: it
// counts as eastern text in WrapInto.
bool IsSpaceChar(char16_t c) { return c == 0x20 || c == 0x2009 || c == 0x200A || c == 0x200B; }
// A zero-width space marks where a line may end (after each '/' of a folder's path, which has no
// space to break at): in eastern text too, which otherwise breaks anywhere.
constexpr char16_t kBreakMark = 0x200B;

// A line break replacing the builder's trailing space, else appended.
void EndLineIn(std::u16string& out) {
  // A space that is the whole output so far is kept: "ab " becomes "ab" and a break, while " "
  // alone gets the break after it.
  if (out.size() > 1 && IsSpaceChar(out.back()))
    out.back() = u'\n';
  else
    out += u'\n';
}
// The same replacement; nothing appended when it does not apply.
void ReplaceSpaceIn(std::u16string& out) {
  if (out.size() > 1 && IsSpaceChar(out.back())) out.back() = u'\n';
}

// Strips the markup of a text into the reused buffer.
void StripInto(const char16_t* chars, int32_t length, std::u16string& out) {
  out.clear();
  for (int32_t i = 0; i < length;) {
    if (chars[i] == u'[') {
      // The result is the index just past the code. Without one, the bracket is copied as ordinary
      // text.
      const int32_t end = TarqText::SymbolEnd(chars, length, i);
      if (end > 0) {
        i = end;
        continue;
      }
    }
    out += chars[i++];
  }
}
}  // namespace

VE::Vector2 TarqText::MeasureChars(const char16_t* chars, int32_t length) {
  if (length == 0) return VE::Vector2{0.0f, 0.0f};
  // A text made of codes alone strips to nothing and still measures one line high with no width,
  // unlike the empty text above, which has no height.
  if (encoding) {
    std::u16string& stripped = LayoutStripped();
    StripInto(chars, length, stripped);
    chars = stripped.data();
    length = int32_t(stripped.size());
  }
  const float sx = scaledSpacingX, lineHeight = scaledLineHeight, scale = fontScale;
  const int32_t limit = wrapWidth;
  const bool symbols = symbolsActive;
  float x = 0.0f, y = 0.0f, maxX = 0.0f;
  int32_t prev = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t ch = chars[i];
    if (ch == u'\n') {
      maxX = std::max(maxX, x);
      x = 0.0f;
      y += lineHeight;
      continue;
    }
    if (ch < 0x20) continue;
    BitmapSymbol* symbol = symbols ? GetSymbolChars(chars, i, length) : nullptr;
    float w;
    if (symbol) {
      w = sx + float(symbol->advance) * scale;
    } else {
      w = GetGlyphWidth(ch, prev);
      // A character without width adds no spacing either and leaves prev alone, so its neighbours
      // are kerned as if they touched.
      if (w == 0.0f) continue;
      w += sx;
    }
    // Rounding lets a line run over by a fraction: with a limit of 100, a pen at 100.4 still fits
    // and one at 100.6 wraps.
    if (VE::Mathf::RoundToInt(x + w) > limit) {
      if (x > maxX) maxX = x - sx;
      x = w;
      y += lineHeight;
    } else {
      x += w;
    }
    if (symbol) {
      // The loop's own increment steps over the symbol's last unit. Clearing prev keeps the next
      // glyph from being kerned against the symbol.
      i += symbol->get_length() - 1;
      prev = 0;
    } else {
      prev = ch;
    }
  }
  // The last line has no break to record it, so its width is compared here, less the spacing after
  // its final character. Two breaks leave y at two line heights, giving three in all.
  return VE::Vector2{x > maxX ? x - sx : maxX, y + lineHeight};
}

VE::Vector2 TarqText::MeasurePrintedSizeBody(ManagedString* text) {
  if (!text || text->GetLength() == 0) return VE::Vector2{0.0f, 0.0f};
  Enter();
  Prepare(text);
  const VE::Vector2 size = MeasureChars(text->GetChars(), text->GetLength());
  Leave();
  return size;
}

// Stores one width per code unit, then takes widths from the end until the line is full. With a
// width of 25 and three characters of 10 each, the room goes 15, 5, -5, and the result is 1: the
// last two characters fit.
int32_t TarqText::OffsetToFitWidthBody(ManagedString* text) {
  if (!text || text->GetLength() == 0 || int32_t(wrapWidth) < 1) return 0;
  Enter();
  Prepare(text);
  const char16_t* chars = text->GetChars();
  const int32_t length = text->GetLength();
  const float sx = scaledSpacingX, scale = fontScale;
  const bool symbols = symbolsActive;
  TarqList<float>* widths = widthList;
  int32_t prev = 0;
  for (int32_t i = 0; i < length; ++i) {
    BitmapSymbol* symbol = symbols ? GetSymbolChars(chars, i, length) : nullptr;
    if (symbol) {
      widths->Add(sx + float(symbol->advance) * scale);
      // Zero widths for the symbol's other units keep list positions equal to text positions,
      // which the returned offset relies on.
      for (int32_t k = 1; k < symbol->get_length(); ++k) widths->Add(0.0f);
      i += symbol->get_length() - 1;
      prev = 0;
      continue;
    }
    const float w = GetGlyphWidth(chars[i], prev);
    widths->Add(w != 0.0f ? w + sx : 0.0f);
    prev = chars[i];
  }
  float remaining = float(int32_t(wrapWidth));
  int32_t i = widths->size;
  while (i > 0 && remaining > 0.0f) remaining -= (*widths->buffer)[--i];
  // The list is shared and the walk starts from its size, so entries left here would shift the
  // next call's result.
  widths->Clear();
  // The character that took the room below zero does not fit and is stepped over. One that uses
  // the room up exactly stays.
  if (remaining < 0.0f) ++i;
  Leave();
  return i;
}

ManagedString* TarqText::GetEndOfLineThatFitsBody(ManagedString* text) {
  if (!text) RuntimeApi::RaiseNullReferenceException();
  const int32_t offset = OffsetToFitWidth(text);
  return ManagedStrings::Substring(text, offset, text->GetLength() - offset);
}

// Scans with offset while start marks the first unit not yet copied to out, so the pending word is
// always the range between them. The remaining width is charged as characters are read, before
// they are copied. The caller must have run Prepare for a text that is not empty, and the colour
// stack must be empty on entry.
bool TarqText::WrapInto(const char16_t* chars, int32_t length, std::u16string& out, bool keepCharCount,
                        bool wrapLineColors, bool useEllipsis) {
  out.clear();
  const int32_t regionWidth = wrapWidth, regionHeight = wrapHeight, lineLimitSetting = maxLines;
  const float lineHeight = scaledLineHeight, sx = scaledSpacingX, scale = fontScale;
  if (regionWidth < 1 || regionHeight < 1 || lineHeight < 1.0f) return false;
  const float height =
      lineLimitSetting > 0 ? std::min(float(regionHeight), lineHeight * float(lineLimitSetting)) : float(regionHeight);
  const int32_t lineLimit = lineLimitSetting > 0 ? lineLimitSetting : 1000000;
  const float m = std::min(float(lineLimit), height / lineHeight);
  // The small allowance absorbs float error, so a quotient of 2.995 still gives three lines, while
  // 2.5 gives two.
  const int32_t maxLineCount = int32_t(std::floor(m + 0.01f));
  if (maxLineCount == 0) return false;
  if (length == 0) {
    static const char16_t kPlaceholder[] = u" ";
    static_assert(sizeof(TextTexts::kPlaceholderText) == 2, "the placeholder is one character");
    chars = kPlaceholder;
    length = 1;
  }
  const bool symbols = symbolsActive, markup = encoding, premultiplied = premultiply;
  const bool colours = symbols && wrapLineColors;
  TarqList<VE::Color>* stack = colorStack;
  float remaining = float(regionWidth);
  int32_t start = 0, lineCount = 1, prev = 0, sub = 0;
  bool lineIsEmpty = true, fits = true, eastern = false, reachedEnd = true;
  bool bold = false, italic = false, underline = false, strike = false, ignoreColor = false;
  // Writes a pop code for each open colour before the last unit of out and opens the same colours
  // again after it, so that a line ending in a break closes its own colours. It needs out not to
  // be empty, which the tint code written first ensures.
  auto closeAndReopen = [&] {
    for (int32_t k = 0; k < stack->size; ++k) {
      std::u16string closer;
      LayoutAppendAscii(closer, TextTexts::kColorPop);
      out.insert(out.size() - 1, closer);
    }
    for (int32_t k = 0; k < stack->size; ++k) AppendColorCode(out, (*stack->buffer)[k]);
  };
  if (colours) {
    stack->Add(tint);
    AppendColorCode(out, tint);
  }
  int32_t offset = 0;
  for (; offset < length; ++offset) {
    const char16_t ch = chars[offset];
    // Once set, this holds for the rest of the text: ordinary spaces no longer commit a word, and
    // a split between any two characters no longer counts as a failure.
    if (ch >= 0x3000) eastern = true;
    if (ch == u'\n') {
      if (lineCount == maxLineCount) {
        reachedEnd = false;
        break;
      }
      remaining = float(regionWidth);
      if (start < offset)
        out.append(chars + start, size_t(offset - start + 1));
      else
        out += u'\n';
      if (colours) closeAndReopen();
      lineIsEmpty = true;
      ++lineCount;
      start = offset + 1;
      prev = 0;
      continue;
    }
    if (markup) {
      int32_t at = offset;
      if (!colours) {
        // Without line colours a code is passed over unmeasured and stays in the pending range, to
        // be copied with its word.
        if (ParseSymbolChars(chars, length, at, nullptr, false, sub, bold, italic, underline, strike, ignoreColor)) {
          offset = at - 1;
          continue;
        }
      } else if (ParseSymbolChars(chars, length, at, stack, premultiplied, sub, bold, italic, underline, strike,
                                  ignoreColor)) {
        // The code has already changed the stack, so it is copied at once. Otherwise a line closed
        // before the next space would not match the codes in out.
        out.append(chars + start, size_t(at - start));
        start = at;
        offset = at - 1;
        continue;
      }
    }
    BitmapSymbol* symbol = symbols ? GetSymbolChars(chars, offset, length) : nullptr;
    float w;
    if (symbol) {
      w = sx + float(symbol->advance) * scale;
    } else {
      w = GetGlyphWidth(ch, prev);
      // Spaces go on even with no width, since a zero-width one must still reach the test below to
      // end a word.
      if (w == 0.0f && !IsSpaceChar(ch)) continue;
      w += sx;
    }
    remaining -= w;
    if (IsSpaceChar(ch) && (!eastern || ch == kBreakMark) && start < offset) {
      int32_t count = offset - start + 1;
      // On the last line a space with no room left is dropped instead of being copied.
      if (lineCount == maxLineCount && remaining <= 0.0f) --count;
      out.append(chars + start, size_t(count));
      lineIsEmpty = false;
      start = offset + 1;
    }
    if (VE::Mathf::RoundToInt(remaining) < 0) {
      // Taken when a whole word already stands on this line. Setting lineIsEmpty keeps the same
      // word from returning here, so a word wider than a full line falls through and is split
      // below.
      if (!lineIsEmpty && lineCount != maxLineCount) {
        // The pending word moves to a new line and is measured again from its first character.
        lineIsEmpty = true;
        remaining = float(regionWidth);
        offset = start - 1;
        prev = 0;
        ++lineCount;
        if (keepCharCount)
          ReplaceSpaceIn(out);
        else
          EndLineIn(out);
        if (colours) closeAndReopen();
        continue;
      }
      if (useEllipsis && lineCount == maxLineCount && offset >= 2) {
        const float dots = 3.0f * GetGlyphWidth(u'.', u'.');
        if (dots < float(regionWidth)) {
          // The width w was already taken off, so adding it back gives the room before this
          // character. With 5 left, dots of 15 and characters of 10, one more character is cut to
          // make space.
          float freed = w + remaining;
          int32_t count = 0, pos = offset - 2;
          while (pos >= 0 && freed < dots) {
            const char16_t a = chars[pos], b = chars[pos + 1];
            const bool counts = freed != 0.0f || !IsSpaceChar(b);
            freed += GetGlyphWidth(b, a);
            // Counts the cut characters that were already copied to out. Those at or after start
            // are still pending and are simply not appended.
            if (pos + 1 < start && counts) ++count;
            --pos;
          }
          if (freed >= dots) {
            out.resize(out.size() > size_t(count) ? out.size() - size_t(count) : 0);
            if (pos + 1 >= start) out.append(chars + start, size_t(pos + 2 - start));
            while (!out.empty() && IsSpaceChar(out.back())) out.pop_back();
            LayoutAppendAscii(out, TextTexts::kEllipsis);
            // Going past the line limit makes the final test return false, so a text cut with an
            // ellipsis is reported as not fitting.
            ++lineCount;
            offset = pos + 2;
            reachedEnd = false;
            break;
          }
        }
      }
      // A space that overflowed after being committed leaves nothing pending.
      if (offset > start) out.append(chars + start, size_t(offset - start));
      if (colours && stack->size > 0) LayoutAppendAscii(out, TextTexts::kColorPop);
      // Splitting inside a word of other than eastern text makes the result false, though wrapping
      // carries on and out is still filled.
      fits = fits && (IsSpaceChar(ch) || eastern);
      const int32_t previousCount = lineCount++;
      if (previousCount == maxLineCount) {
        start = offset;
        reachedEnd = false;
        break;
      }
      if (keepCharCount)
        ReplaceSpaceIn(out);
      else
        EndLineIn(out);
      if (colours) closeAndReopen();
      start = offset;
      // A space that overflows is swallowed by the break. Any other character opens the new line
      // and is charged to it: a region of 100 and a width of 12 leave 88.
      if (IsSpaceChar(ch)) {
        start = offset + 1;
        remaining = float(regionWidth);
      } else {
        remaining = float(regionWidth) - w;
      }
      lineIsEmpty = true;
      prev = 0;
      if (symbol) offset += symbol->get_length() - 1;
      continue;
    }
    if (symbol) {
      offset += symbol->get_length() - 1;
      prev = 0;
    } else {
      prev = ch;
    }
  }
  // The last word has no space after it to commit it, so it is still pending here.
  if (reachedEnd && start < length) out.append(chars + start, size_t(length - start));
  if (colours && stack->size > 0) LayoutAppendAscii(out, TextTexts::kColorPop);
  stack->Clear();
  if (!fits) return false;
  if (reachedEnd) return true;
  // A stop at an explicit line break leaves lineCount at the maximum, which passes if maxLines is
  // set. With no line limit the minimum is zero or less and the result is false.
  return lineCount <= std::min(lineLimitSetting, maxLineCount);
}

bool TarqText::WrapToWidthBody(ManagedString* text, ManagedString*& finalText, bool keepCharCount, bool wrapLineColors,
                               bool useEllipsis) {
  Enter();
  if (text && text->GetLength() > 0) Prepare(text);
  std::u16string& out = LayoutWrapped();
  // A null or empty text is wrapped as a single space. When the region cannot hold a line, out
  // stays empty, and finalText is set even if the result is false.
  const bool result = WrapInto(text ? text->GetChars() : nullptr, text ? text->GetLength() : 0, out, keepCharCount,
                               wrapLineColors, useEllipsis);
  // A text that wraps to itself is handed back without a copy.
  if (text && std::u16string_view(text->GetChars(), size_t(text->GetLength())) == std::u16string_view(out))
    finalText = text;
  else
    finalText = RuntimeApi::NewStringFromUTF16(out.data(), out.size());
  Leave();
  return result;
}

bool TarqText::WrapToWidthShortBody(ManagedString* text, ManagedString*& finalText, bool wrapLineColors) {
  // This form adds a break where there is no space to replace, so the length may change, and it
  // cuts without an ellipsis.
  return WrapToWidth(text, finalText, false, wrapLineColors, false);
}

}  // namespace Tarq
