/*
 * Answers which installed font matches a family and style, and which families to fall back on. The
 * lookup copies the CoreText match into a plain description, and a shared table of function
 * pointers lets callers reach both services or replacements for them.
 */
#include "Runtime/Text/SystemFonts.h"

#include "Platform/CoreText/CoreText.h"

SystemFontDescription FindSystemFont(const std::string& family, bool bold, bool italic) {
  CoreText::FontDescriptor descriptor;
  descriptor.family = family;
  if (italic) descriptor.symbolicTraits |= CoreText::kCTFontItalicTrait;
  if (bold) descriptor.symbolicTraits |= CoreText::kCTFontBoldTrait;
  SystemFontDescription description;
  CoreText::FontMatch match;
  // No match returns the description as constructed: empty strings, face 0 and both flags false.
  if (!CoreText::MatchFontDescriptor(descriptor, match)) return description;
  description.fontName = match.fontName;
  description.familyName = match.familyName;
  description.styleName = match.styleName;
  description.path = match.path;
  description.faceIndex = match.faceIndex;
  // The flags tell what the match has, not what was asked for, so a caller can notice a missing
  // bold or italic.
  description.bold = (match.symbolicTraits & CoreText::kCTFontBoldTrait) != 0;
  description.italic = (match.symbolicTraits & CoreText::kCTFontItalicTrait) != 0;
  return description;
}

const char** GetFallbackFontNames() {
  // Static storage keeps the returned pointer valid; readers stop at the closing null.
  static const char* list[] = {"Hiragino Kaku Gothic ProN",
                               "Heiti TC",
                               "Heiti SC",
                               "AppleSDGothic Neo",
                               "Apple SD Gothic Neo",
                               ".Sukhumvit Set UI",
                               "AppleGothic",
                               "Noto Sans Yi",
                               "Helvetica",
                               "Helvetica Neue",
                               "Arial Hebrew",
                               "Kohinoor Devanagari",
                               "Kohinoor Bangla",
                               "Kohinoor Telugu",
                               "Lao Sangam MN",
                               ".LastResort",
                               nullptr};
  return list;
}

// The reference is to one shared table, so a replaced pointer affects every later caller.
SystemFontQueries& GetSystemFontQueries() {
  static SystemFontQueries queries;
  return queries;
}
