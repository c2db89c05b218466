#include "Platform/CoreText/CoreText.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

namespace CoreText {
namespace {

std::mutex& FontconfigMutex() {
  static std::mutex* mutex = new std::mutex;  // kept to the end: fonts may be asked during exit
  return *mutex;
}

// One configuration for the process, loaded on first use (fontconfig keeps it to the end).
FcConfig* Configuration() {
  // A failed load is kept as null too, and callers then return false.
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

std::string PatternText(FcPattern* pattern, const char* object, int index = 0) {
  FcChar8* value = nullptr;
  // The text belongs to the pattern, so it is copied before the pattern is destroyed.
  return FcPatternGetString(pattern, object, index, &value) == FcResultMatch && value
             ? std::string(reinterpret_cast<const char*>(value))
             : std::string();
}

struct FamilyAlias {
  const char* family;
  const char* installed;
};
// The handheld's families that the fonts named in the install script stand in for.
constexpr FamilyAlias kAliases[] = {
    {"Arial", "DejaVu Sans"},
    {"Helvetica", "DejaVu Sans"},
    {"Hiragino Kaku Gothic ProN", "Noto Sans CJK SC"},
    {"Heiti TC", "Noto Sans CJK SC"},
    {"Heiti SC", "Noto Sans CJK SC"},
    {"AppleSDGothic Neo", "Noto Sans CJK SC"},
    {"Apple SD Gothic Neo", "Noto Sans CJK SC"},
    {"AppleGothic", "Noto Sans CJK SC"},
    {"Microsoft YaHei", "Noto Sans CJK SC"},
    {"Gulim", "Noto Sans CJK SC"},
    {"Malgun Gothic", "Noto Sans CJK SC"},
    {"MS Gothic", "Noto Sans CJK SC"},
};

}  // namespace

const char* FindFamilyAlias(const char* family) {
  if (!family) return nullptr;
  for (const FamilyAlias& alias : kAliases)
    if (std::strcmp(alias.family, family) == 0) return alias.installed;
  return nullptr;
}

bool MatchFontDescriptor(const FontDescriptor& descriptor, FontMatch& out) {
  out = FontMatch();
  if (descriptor.family.empty()) return false;
  const char* alias = FindFamilyAlias(descriptor.family.c_str());
  // For "Arial" both the search and the family check below use "DejaVu Sans", which is also the
  // familyName reported.
  const std::string wanted = alias ? alias : descriptor.family;
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  FcConfig* config = Configuration();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  if (descriptor.symbolicTraits & kCTFontBoldTrait) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  if (descriptor.symbolicTraits & kCTFontItalicTrait) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
  // Both substitutions must precede FcFontMatch; the defaults come last and fill only what the
  // request left unset, such as weight or slant.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  // A font lists several family names (localised ones too); the one asked for must be among them.
  bool found = false;
  // Fontconfig offers a fallback for an unknown family, so this check rejects it; the loop ends at
  // the first index without a name.
  for (int i = 0; !found; ++i) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, i, &value) != FcResultMatch || !value) break;
    found = std::strcmp(reinterpret_cast<const char*>(value), wanted.c_str()) == 0;
  }
  if (found) {
    out.familyName = wanted;
    out.fontName = PatternText(match, FC_FULLNAME);
    out.styleName = PatternText(match, FC_STYLE);
    out.path = PatternText(match, FC_FILE);
    int index = 0, weight = 0, slant = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.faceIndex = index;
    // Traits come from the font found, not the request: asking for bold where only a regular face
    // (80) exists leaves the bit clear, while extra bold (205) passes the bold threshold of 200.
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD)
      out.symbolicTraits |= kCTFontBoldTrait;
    // Italic (100) and oblique (110) both differ from roman (0), so either sets the italic bit.
    if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN)
      out.symbolicTraits |= kCTFontItalicTrait;
  }
  FcPatternDestroy(match);
  return found && !out.path.empty();
}

bool RegisterFontsInFolder(const char* folder) {
  struct stat info;
  // Null, missing paths and plain files are turned away before the lock is taken.
  if (!folder || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  FcConfig* config = Configuration();
  return config && FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder)) == FcTrue;
}

}  // namespace CoreText
