/*
 * Finds markup tags in UTF-16 text and turns them into records that drive a stack of text formats.
 * ParseRichText scans the text and drops the whole list if the tags do not nest.
 * ResolveRichTextTags then changes the sizes and materials of the records in place. For the
 * layout, InitTextFormatStack must lay the base entry before ApplyTextFormat is given the records
 * in text order.
 */
#include "Runtime/Text/RichText.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace TextRenderingPrivate {
namespace {

// The values index both tables below, so the three must keep the same order.
enum TagID : int32_t {
  kIdB = 0,
  kIdI,
  kIdColor,
  kIdSize,
  kIdMaterial,
  kIdQuad,
  kIdX,
  kIdY,
  kIdWidth,
  kIdHeight,
  kIdCount
};
constexpr const char* kTagNames[kIdCount] = {"b",    "i", "color", "size",  "material",
                                             "quad", "x", "y",     "width", "height"};
// The attribute names carry only the closing flag. Outside a quad, a tag such as <x=5> thus
// becomes a closing record that matches no opening one, and the whole text falls back to plain.
constexpr uint32_t kTagKinds[kIdCount] = {kTagBold, kTagItalic,  kTagColor,   kTagSize,    kTagMaterial,
                                          kTagQuad, kTagClosing, kTagClosing, kTagClosing, kTagClosing};

// Folds A to Z only, which lets <B> be closed by </b>.
char LowerUnit(uint16_t unit) {
  char c = char(uint8_t(unit));
  if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return c;
}

/// Whether the name's letters stand at `position`; `end` gets the position after the name.
bool MatchName(const uint16_t* text, int32_t count, int32_t position, const char* name, int32_t& end) {
  // `end` is written on a full match only; after a failure it keeps its old value.
  int32_t p = position;
  for (const char* letter = name; *letter; ++letter, ++p) {
    if (p >= count) return false;
    if (LowerUnit(text[p]) != *letter) return false;
  }
  end = p;
  return true;
}

/// The value after an '=' at `position` (low bytes of the units), up to '>' (or ' ' inside a
/// quad) or the end; `position` ends on the unit that stopped it.
std::string ReadTagValue(const uint16_t* text, int32_t count, int32_t& position, bool quadAttribute) {
  std::string value;
  // Without an '=' the position stays put, so <size> yields an empty value, which parses to 0 and
  // later takes the base size.
  if (position >= count || text[position] != '=') return value;
  ++position;
  while (position < count && text[position] != '>' && !(quadAttribute && text[position] == ' ')) {
    value.push_back(char(uint8_t(text[position])));
    ++position;
  }
  // Strips one pair of equal quotes, so "red" in quotes reads as red. A value of just two quotes
  // stays as it is.
  if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
    value = value.substr(1, value.size() - 2);
  return value;
}

ColorRGBA32 ParseColor(const std::string& value) {
  ColorRGBA32 color = kOpaqueWhite32;
  if (!HtmlColorToRGBA(value.c_str(), color)) color = kOpaqueWhite32;
  return color;
}

// atol stops at the first character that is not part of a number: 12px gives 12, and text without
// a leading number gives 0.
int32_t ParseInteger(const std::string& value) { return int32_t(std::atol(value.c_str())); }

// A value that does not parse leaves the field alone, so a quad keeps its default width and height
// of 1.
void ReadFloat(const std::string& value, float& field) {
  float parsed = 0.0f;
  if (std::sscanf(value.c_str(), "%f", &parsed) == 1) field = parsed;
}

// Walks to the '>' and tries the names at each unit, skipping one unit where none fits. In <quad
// size=20 width=2> the walk reads 20 up to the space, then 2 up to the '>', and the kind becomes
// quad plus size, 40.
void ReadQuadAttributes(const uint16_t* text, int32_t count, int32_t& position, RichTextTag& tag) {
  while (position < count && text[position] != '>') {
    int32_t id = -1, end = 0;
    for (int32_t i = 0; i < kIdCount; ++i) {
      if (MatchName(text, count, position, kTagNames[i], end) && end < count && text[end] == '=') {
        id = i;
        break;
      }
    }
    if (id < 0) {
      ++position;
      continue;
    }
    position = end;  // on the '='
    switch (id) {
      case kIdColor:
        // Colour, size and material also set their kind flags, so that the quad's record is
        // resolved and applied like the separate tags.
        tag.kind |= kTagColor;
        tag.color = ParseColor(ReadTagValue(text, count, position, true));
        break;
      case kIdSize:
        tag.kind |= kTagSize;
        tag.size = ParseInteger(ReadTagValue(text, count, position, true));
        break;
      case kIdMaterial:
        tag.kind |= kTagMaterial;
        tag.material = ParseInteger(ReadTagValue(text, count, position, true));
        break;
      case kIdX: ReadFloat(ReadTagValue(text, count, position, true), tag.x); break;
      case kIdY: ReadFloat(ReadTagValue(text, count, position, true), tag.y); break;
      case kIdWidth: ReadFloat(ReadTagValue(text, count, position, true), tag.width); break;
      case kIdHeight: ReadFloat(ReadTagValue(text, count, position, true), tag.height); break;
      default: break;  // b, i, quad: nothing is read; the next pass moves on
    }
  }
}

}  // namespace

// Appends without clearing, and does not judge nesting. Whatever is not recognised as a tag is
// passed over one unit at a time, so a '<' right after a failed one is still found.
void ScanRichTextTags(const uint16_t* text, int32_t count, RichTextTagList& out) {
  int32_t position = 0;
  while (position < count) {
    const int32_t start = position;
    int32_t id = -1, p = 0;
    bool closing = false;
    if (text[start] == '<' && start + 1 < count) {
      closing = text[start + 1] == '/';
      const int32_t nameStart = closing ? start + 2 : start + 1;
      for (int32_t i = 0; i < kIdCount; ++i) {
        int32_t end = 0;
        if (!MatchName(text, count, nameStart, kTagNames[i], end)) continue;
        const uint16_t next = end < count ? text[end] : 0;
        // The unit after the name must end it, which keeps <bold> from matching b. A value needs
        // an opening tag, and a space is accepted after quad alone.
        const bool accepted =
            (end < count) && ((!closing && next == '=') || (next == ' ' && i == kIdQuad) || next == '>');
        if (accepted) {
          id = i;
          p = end;
          break;
        }
      }
    }
    if (id < 0) {
      position = start + 1;
      continue;
    }
    RichTextTag tag;
    tag.start = start;
    tag.kind = kTagKinds[id];
    if (closing) {
      tag.kind |= kTagClosing;
    } else {
      switch (id) {
        case kIdColor: tag.color = ParseColor(ReadTagValue(text, count, p, false)); break;
        case kIdSize: tag.size = ParseInteger(ReadTagValue(text, count, p, false)); break;
        case kIdMaterial: tag.material = ParseInteger(ReadTagValue(text, count, p, false)); break;
        case kIdQuad: ReadQuadAttributes(text, count, p, tag); break;
        default: break;
      }
    }
    // `p` is on the unit that stopped the reading: for <b> at 0 it is 2, giving length 3, and the
    // scan resumes at 3.
    tag.length = p - start + 1;
    out.push_back(tag);
    // A quad closes itself. The zero-length twin has the same kind flags, attributes included,
    // because the nesting check compares them whole.
    if (!closing && id == kIdQuad) {
      RichTextTag close = tag;
      close.length = 0;
      close.kind = tag.kind | kTagClosing;
      out.push_back(close);
    }
    position = p + 1;
  }
}

bool ValidateTagNesting(const RichTextTag* tags, size_t count) {
  dynamic_array<uint32_t> open(kMemTempAlloc);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t kind = tags[i].kind;
    if (!(kind & kTagClosing)) {
      open.push_back(kind);
      continue;
    }
    // With <b><i></b> the top is italic when bold closes, so the check fails.
    if (open.empty() || open.back() != (kind & ~uint32_t(kTagClosing))) return false;
    open.pop_back();
  }
  return open.empty();
}

void ParseRichText(const uint16_t* text, int32_t count, RichTextTagList& out) {
  out.clear();
  ScanRichTextTags(text, count, out);
  if (!ValidateTagNesting(out.data(), out.size())) out.clear();
}

// Scales the records in place, so a second run would scale them again. Size 20 with factor 2 and
// size scale 1.5 becomes 60; size 0 with base 14 becomes 28, without the size scale.
int32_t ResolveRichTextTags(RichTextTag* tags, size_t count, float scaleFactor, float sizeScale, int32_t baseSize) {
  int32_t materials = 1;
  for (size_t i = 0; i < count; ++i) {
    RichTextTag& tag = tags[i];
    if (tag.kind & kTagSize) {
      const float size = tag.size != 0 ? float(tag.size) * scaleFactor * sizeScale : float(baseSize) * scaleFactor;
      // Converting an out-of-range float or a NaN to int is undefined, so large values saturate,
      // while NaN and the far negative end give 0.
      tag.size = size >= 2147483520.0f ? INT32_MAX : (size <= -2147483648.0f || !(size == size)) ? 0 : int32_t(size);
    }
    if (tag.kind & (kTagMaterial | kTagQuad)) {
      if (tag.material < 0 || tag.material >= kMaxTextMaterials) {
        WarningString(FormatString("Only %d materials are allowed per TextMesh.", kMaxTextMaterials));
        tag.material = 0;
      }
      // The count is the highest index plus one: using only material 3 still returns 4.
      if (tag.material + 1 > materials) materials = tag.material + 1;
    }
  }
  return materials;
}

void InitTextFormatStack(TextFormatStack& stack, int32_t style, ColorRGBA32 color, int32_t size) {
  stack.clear();
  stack.push_back(TextFormat{style, color, size, 0});
}

void ApplyTextFormat(TextFormatStack& stack, const RichTextTag& tag) {
  if (tag.kind & kTagClosing) {
    // The base entry is never popped, which keeps the back() below valid.
    if (stack.size() > 1) stack.pop_back();
    return;
  }
  TextFormat format = stack.back();
  // Styles add up, so bold inside italic gives 3; popping the copy restores the outer format.
  if (tag.kind & kTagBold) format.style |= 1;
  if (tag.kind & kTagItalic) format.style |= 2;
  if (tag.kind & kTagColor) format.color = tag.color;
  if (tag.kind & kTagSize) format.size = tag.size;
  if (tag.kind & kTagMaterial) format.material = tag.material;
  stack.push_back(format);
}

}  // namespace TextRenderingPrivate
