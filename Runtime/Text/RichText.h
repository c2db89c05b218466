#pragma once
// Rich-text markup: tags between angle brackets (bold, italic, colour, size, material and the
// self-closing inline quad with its attributes) found in a UTF-16 text, checked for nesting,
// and the format stack through which they change the style, colour, size and material of the
// characters after them. Tags stay in the text: their characters keep their indices.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"

namespace TextRenderingPrivate {

/// Kind flags of a tag record; kTagClosing marks a closing record.
enum : uint32_t {
  kTagBold = 1,
  kTagItalic = 2,
  kTagColor = 4,
  kTagSize = 8,
  kTagMaterial = 16,
  kTagQuad = 32,
  kTagClosing = 0x8000,
};

/// One tag found in the text.
struct RichTextTag {
  int32_t start = 0;   // index of the tag's '<', in UTF-16 code units
  int32_t length = 0;  // code units from the '<' to where reading stopped, inclusive
  ColorRGBA32 color = kOpaqueWhite32;
  int32_t size = 0;
  int32_t material = 0;
  float x = 0.0f, y = 0.0f;
  float width = 1.0f, height = 1.0f;
  uint32_t kind = 0;
};
using RichTextTagList = dynamic_array<RichTextTag>;

/// One entry of the format stack.
struct TextFormat {
  int32_t style = 0;
  ColorRGBA32 color = kOpaqueWhite32;
  int32_t size = 0;
  int32_t material = 0;
};
using TextFormatStack = dynamic_array<TextFormat>;

/// Appends the tags of the text in text order.
void ScanRichTextTags(const uint16_t* text, int32_t count, RichTextTagList& out);
/// Whether every opening record is closed by a closing record of its kind, innermost first.
bool ValidateTagNesting(const RichTextTag* tags, size_t count);
/// Scans and checks: an invalid markup leaves the list empty (the text is plain).
void ParseRichText(const uint16_t* text, int32_t count, RichTextTagList& out);

/// Size and material resolution before layout: size records scaled (0 takes the base size),
/// materials outside 0-7 logged and set to 0. Returns the material count (at least 1).
int32_t ResolveRichTextTags(RichTextTag* tags, size_t count, float scaleFactor, float sizeScale, int32_t baseSize);

/// The stack with its one base entry.
void InitTextFormatStack(TextFormatStack& stack, int32_t style, ColorRGBA32 color, int32_t size);
/// A closing record pops; any other pushes a changed copy of the top.
void ApplyTextFormat(TextFormatStack& stack, const RichTextTag& tag);

constexpr int32_t kMaxTextMaterials = 8;

}  // namespace TextRenderingPrivate
