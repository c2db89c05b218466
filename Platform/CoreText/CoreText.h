#pragma once
// Our small CoreText: the font-descriptor match that the engine's system-font lookup asks of
// the platform. A descriptor names a family and symbolic traits; the match answers the best
// installed font of that family, or nothing. Backed by fontconfig, whose matcher always
// offers some font: a match counts only when its family equals the request, or when the
// request is one of the platform's well-known family names that this machine stands in for
// with an installed family (the alias table). Thread-safe: every fontconfig call is made under
// one lock.

#include <cstdint>
#include <string>

namespace CoreText {

/// Symbolic trait bits of a descriptor and of a match.
enum : uint32_t {
  kCTFontItalicTrait = 1u << 0,
  kCTFontBoldTrait = 1u << 1,
};

struct FontDescriptor {
  std::string family;
  uint32_t symbolicTraits = 0;
};

struct FontMatch {
  std::string fontName;  // the full name
  std::string familyName;
  std::string styleName;
  std::string path;       // the font file (the font URL's path)
  int32_t faceIndex = 0;  // the face within the file
  uint32_t symbolicTraits = 0;
};

/// The best installed match of the descriptor; false (and `out` empty) when no installed
/// family answers the name. The traits are preferences: a family with a regular face only
/// still matches, reporting the traits of what it has.
bool MatchFontDescriptor(const FontDescriptor& descriptor, FontMatch& out);

/// The installed family that stands in for a well-known platform family, or null.
const char* FindFamilyAlias(const char* family);

/// Adds the fonts of a folder to this process's fonts (the font manager's registration of
/// fonts for the process); false when the folder cannot be read.
bool RegisterFontsInFolder(const char* folder);

}  // namespace CoreText
