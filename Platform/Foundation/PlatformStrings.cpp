/*
 * Checks and copies text on its way between the engine and the platform. The string conversions
 * rest on the one UTF-8 check and are all or nothing: a single bad byte gives the empty text
 * rather than a repaired one.
 */
#include "Platform/Foundation/PlatformStrings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

bool IsValidUTF8(const char* text, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte tells how many bytes follow and the smallest code that needs this length. E2
    // 82 AC: two follow, and the code grows from 2 to 0x82 to 0x20AC.
    size_t extra = 0;
    uint32_t code = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte without a lead, or a lead of 0xF8 and above.
      return false;
    }
    // The bytes left, lead included, must exceed extra, or the loop below would read past the end.
    if (length - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string CStringToNSString(const char* text) {
  if (!text) return std::string();
  const size_t length = std::strlen(text);
  return IsValidUTF8(text, length) ? std::string(text, length) : std::string();
}

std::string StringToNSString(const std::string& text) {
  return IsValidUTF8(text.data(), text.size()) ? text : std::string();
}

std::string NSStringToString(const std::string* text) { return text ? StringToNSString(*text) : std::string(); }

std::string CreateNSString(const char* text) { return CStringToNSString(text); }

char* DuplicateCString(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

// Both characters are single ASCII bytes, so the replacement cannot break a longer UTF-8 sequence.
std::string PlayerPrefsKey(const std::string& key) {
  std::string mapped = key;
  for (char& c : mapped)
    if (c == '@') c = '_';
  return StringToNSString(mapped);
}
