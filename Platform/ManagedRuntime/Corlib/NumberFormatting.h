#pragma once
// Invariant-culture number text of the base-class library: the standard numeric formats
// ("G", "R", "F", "N", "E", "D", "X", "P" with an optional precision) and parsing with every
// number style allowed. Locale-independent (std::to_chars / std::from_chars).

#include <cstdint>
#include <string>
#include <string_view>

namespace NumberFormatting {

/// Decimal digits and exponent of a finite value: value = 0.d1d2d3... * 10^(exponent+1).
struct Digits {
  std::string m_Digits;  // no leading zeros; "0" for zero
  int m_Exponent = 0;    // of the first digit
  bool m_Negative = false;
};
/// The fewest digits that read back to the same value.
Digits ShortestDigits(double value);
Digits ShortestDigits(float value);

/// Formats a signed integer; `format` may be empty (general).
std::string FormatInteger(int64_t value, std::string_view format = {});
std::string FormatUnsigned(uint64_t value, std::string_view format = {});
/// Formats a double; empty format is "G" with 15 digits, "R" the shortest text that reads
/// back to the same value.
std::string FormatDouble(double value, std::string_view format = {});
/// Formats a float; empty format is "G" with 7 digits.
std::string FormatSingle(float value, std::string_view format = {});

/// Parses an integer allowing blanks around it, a leading or trailing sign, parentheses for a
/// negative value, a decimal point with only zeros after it and an exponent that keeps the
/// value whole. False on anything else or on overflow.
bool ParseInt64(std::string_view text, int64_t& value);
/// Parses a floating-point number with the same allowances. False on anything else or when
/// the value overflows.
bool ParseDouble(std::string_view text, double& value);
/// Parses hexadecimal digits with blanks around them (no prefix, no sign).
bool ParseHex(std::string_view text, uint64_t& value);

}  // namespace NumberFormatting
