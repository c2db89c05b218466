#pragma once
// Numbers of the game's texts (tables, vectors) read in the C locale with std::from_chars, so
// that the device's number format never changes what a table means.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game {

/// The ASCII bytes of a UTF-16 text, or false when a code unit is beyond ASCII (no number
/// holds one).
inline bool AsciiOf(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c > 127) return false;
    out += char(c);
  }
  return true;
}

/// A number in the C locale: a whole decimal integer for integer types (optional leading '-'),
/// a floating-point number (sign, decimal point, exponent) for floating types; a leading '+'
/// is accepted too. False for an empty text, trailing characters or an out-of-range value.
template <class Number>
bool ParseNumberC(std::u16string_view text, Number& value) {
  // Table cells are short: their bytes go through a buffer on the stack, longer texts (which
  // hold no number a table needs, but must still read) through a string.
  char buffer[64];
  std::string longer;
  const char* first = buffer;
  if (text.empty()) return false;
  if (text.size() <= sizeof buffer) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] > 127) return false;
      buffer[i] = char(text[i]);
    }
  } else {
    if (!AsciiOf(text, longer)) return false;
    first = longer.data();
  }
  const char* last = first + text.size();
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

/// A managed string of a UTF-16 view.
inline ManagedString* ManagedTextOf(std::u16string_view s) {
  return RuntimeApi::NewStringFromUTF16(s.data(), s.size());
}

inline bool ParseFloatC(std::u16string_view text, float& value) { return ParseNumberC(text, value); }

}  // namespace Game
