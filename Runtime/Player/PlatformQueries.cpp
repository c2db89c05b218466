/*
 * Answers platform and language queries from constants and lower-cases ASCII text in place,
 * keeping no state.
 */
#include "Runtime/Player/PlatformQueries.h"

#include <iterator>

int32_t GetRuntimePlatform() { return 8; }

const char* GetSystemLanguageCode(int32_t language) {
  // The position is the language number, so 10 gives "en"; inserting an entry shifts those after
  // it.
  static const char* const kCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
                                       "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
                                       "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
                                       "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
  if (language < 0 || size_t(language) >= std::size(kCodes)) return "";
  return kCodes[language];
}

void ToLowerASCII(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}
