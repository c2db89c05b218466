#pragma once
// The platform's font services that the dynamic fonts ask: the installed font of a family and
// style (over our CoreText, Platform/CoreText), and the platform's fallback family names.
// Both go through an installable query so that tests can count and replace them.

#include <cstdint>
#include <string>

struct SystemFontDescription {
  std::string fontName;
  std::string familyName;
  std::string styleName;
  std::string path;
  int32_t faceIndex = 0;
  bool bold = false;
  bool italic = false;
};

/// The best installed font of the family in the style (CoreText's symbolic traits: italic
/// bit 0, bold bit 1); every string empty when nothing matches.
SystemFontDescription FindSystemFont(const std::string& family, bool bold, bool italic);
/// The platform's fallback family names, null-terminated (16 names).
const char** GetFallbackFontNames();

struct SystemFontQueries {
  SystemFontDescription (*findSystemFont)(const std::string& family, bool bold, bool italic) = &FindSystemFont;
  const char** (*getFallbackFontNames)() = &GetFallbackFontNames;
};
/// The queries in use (the functions above unless replaced).
SystemFontQueries& GetSystemFontQueries();
