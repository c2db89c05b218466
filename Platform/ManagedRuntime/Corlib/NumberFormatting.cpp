/*
 * Turns integers and floating-point values into text under short formats such as "F2" or "X8", and
 * reads text back into numbers. On the way out, the format is split into a letter and a precision,
 * and the letter picks a text builder. General and scientific text are built from a Digits value,
 * which is a digit string plus a decimal exponent, while fixed text comes straight from
 * std::to_chars. On the way in, the signed parsers trim blanks, strip one sign, validate the
 * remaining body and only then convert. Nothing is kept between calls, and the parsers report
 * failure through their bool result.
 */
#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace NumberFormatting {
namespace {

/// A format's precision has at most three digits.
constexpr int kMaxPrecision = 999;

struct NumberFormat {
  char m_Kind = 'G';
  // -1 means that no precision was written, which differs from 0: "F" gives two decimals, "F0"
  // gives none.
  int m_Precision = -1;
  bool m_Valid = true;
};

// Splits a format into an upper-cased letter and an optional decimal precision. An empty format
// keeps the defaults, so it acts as 'G'. The letter itself is not checked here; callers decide
// what an unknown one means. Anything but digits after the letter, as in "0.00", clears m_Valid.
NumberFormat ParseNumberFormat(std::string_view format) {
  NumberFormat parsed;
  if (format.empty()) return parsed;
  char c = format[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  parsed.m_Kind = c;
  if (format.size() > 1) {
    int p = 0;
    for (size_t i = 1; i < format.size(); ++i) {
      // The limit is tested before the next digit is added: "F999" passes because p is 99 at its
      // last digit, while "F1000" fails because p is already 100. This also keeps p from
      // overflowing on long input.
      if (format[i] < '0' || format[i] > '9' || p > kMaxPrecision / 10) {
        parsed.m_Valid = false;
        return parsed;
      }
      p = p * 10 + (format[i] - '0');
    }
    parsed.m_Precision = p;
  }
  return parsed;
}

/// The digits of a finite value as to_chars writes it in scientific notation: the shortest
/// text that reads back to the same value, or rounded to `significant` digits when that is
/// above zero.
template <class Float>
Digits ScientificDigits(Float value, int significant = 0) {
  Digits d;
  d.m_Negative = std::signbit(value);
  // Zero has no leading nonzero digit to scale by, so it is given the single digit "0", with its
  // sign kept in m_Negative.
  if (value == 0) {
    d.m_Digits = "0";
    return d;
  }
  // Room for every digit a precision asks for, the point and the exponent.
  char buffer[kMaxPrecision + 16];
  // The precision of to_chars counts digits after the point, hence significant - 1. For 1234.5 the
  // shortest text is "1.2345e+03", which becomes digits "12345" and exponent 3. Trailing zeros are
  // dropped below, so builders that need them must pad again.
  auto r = significant > 0
               ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                               significant - 1)
               : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(r.ptr - buffer));
  const size_t e = text.find('e');
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.m_Digits += text[i];
  d.m_Exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (d.m_Digits.size() > 1 && d.m_Digits.back() == '0') d.m_Digits.pop_back();
  return d;
}

std::string ExponentText(int exponent, int minDigits, char letter) {
  std::string s(1, letter);
  s += exponent < 0 ? '-' : '+';
  std::string n = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<int>(n.size()) < minDigits) n.insert(n.begin(), '0');
  return s + n;
}

/// The general format: fixed notation when -5 < exponent < threshold, else scientific.
std::string GeneralText(const Digits& d, int threshold) {
  std::string s;
  if (d.m_Negative && d.m_Digits != "0") s += '-';
  const int exp = d.m_Exponent;
  const std::string& digits = d.m_Digits;
  if (exp >= -5 && exp < threshold) {
    // The value is below one, so -exp - 1 zeros follow the point: digits "12" with exponent -3
    // give "0.0012".
    if (exp < 0) {
      s += "0.";
      s.append(static_cast<size_t>(-exp - 1), '0');
      s += digits;
    } else if (static_cast<int>(digits.size()) <= exp + 1) {
      // All digits lie left of the point, and zeros fill the remaining places: digits "12" with
      // exponent 3 give "1200".
      s += digits;
      s.append(static_cast<size_t>(exp + 1 - static_cast<int>(digits.size())), '0');
    } else {
      // The point falls inside the digits: "12345" with exponent 2 gives "123.45".
      s += digits.substr(0, static_cast<size_t>(exp + 1));
      s += '.';
      s += digits.substr(static_cast<size_t>(exp + 1));
    }
  } else {
    s += digits[0];
    if (digits.size() > 1) {
      s += '.';
      s += digits.substr(1);
    }
    s += ExponentText(exp, 2, 'E');
  }
  return s;
}

// Expects bare digits, since a sign would be counted as a digit. A comma goes in wherever a
// nonzero multiple of three digits remains: in "1234567" after the 1 (six left) and after the 4
// (three left).
std::string GroupThousands(const std::string& integerPart) {
  std::string out;
  const size_t n = integerPart.size();
  for (size_t i = 0; i < n; ++i) {
    out += integerPart[i];
    const size_t left = n - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

std::string FixedText(double value, int decimals, bool group) {
  // Room for the integer digits of the largest double, the point and every decimal.
  char buffer[std::numeric_limits<double>::max_exponent10 + kMaxPrecision + 8];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, decimals);
  std::string text(buffer, static_cast<size_t>(r.ptr - buffer));
  // The sign depends on the rounded text, not on the value: -0.004 with two decimals is written
  // "0.00", without a minus.
  bool allZero = true;
  for (char c : text)
    if (c >= '1' && c <= '9') allZero = false;
  std::string integerPart = text, fraction;
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    integerPart = text.substr(0, dot);
    fraction = text.substr(dot);
  }
  if (group) integerPart = GroupThousands(integerPart);
  std::string s = (std::signbit(value) && !allZero) ? "-" : "";
  return s + integerPart + fraction;
}

std::string ScientificText(double value, int decimals, char letter) {
  // One digit stands before the point, so decimals + 1 significant digits are requested. The
  // resize below restores the zeros that ScientificDigits stripped: 1.5 with three decimals goes
  // from "15" to "1500" and ends as "1.500E+000".
  Digits d = ScientificDigits(value, decimals + 1);
  std::string s = (d.m_Negative && value != 0) ? "-" : "";
  std::string digits = d.m_Digits;
  digits.resize(static_cast<size_t>(decimals + 1), '0');
  s += digits[0];
  if (decimals > 0) {
    s += '.';
    s += digits.substr(1);
  }
  return s + ExponentText(d.m_Exponent, 3, letter);
}

std::string SpecialText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

// Shared by FormatDouble and FormatSingle. NaN and the infinities are answered before the format
// is looked at, so they give their names even under a malformed one; for finite values a malformed
// format gives an empty string.
std::string FormatFloating(double value, std::string_view format, int generalDigits, bool isSingle) {
  if (!std::isfinite(value)) return SpecialText(value);
  NumberFormat parsed = ParseNumberFormat(format);
  if (!parsed.m_Valid) return std::string();
  switch (parsed.m_Kind) {
    case 'R': {
      // The cast back to float matters: 0.1f widened to double has the shortest digits of
      // 0.10000000149011612, but as a float it gives "0.1".
      if (isSingle) return GeneralText(ShortestDigits(static_cast<float>(value)), 7);
      return GeneralText(ShortestDigits(value), 15);
    }
    case 'G': {
      // "G0" counts as no precision. The digit count is also the threshold for scientific
      // notation: 123456 under "G3" rounds to "123" with exponent 5 and becomes "1.23E+05".
      const int digits = parsed.m_Precision > 0 ? parsed.m_Precision : generalDigits;
      return GeneralText(ScientificDigits(value, digits), digits);
    }
    case 'F': return FixedText(value, parsed.m_Precision >= 0 ? parsed.m_Precision : 2, false);
    case 'N': return FixedText(value, parsed.m_Precision >= 0 ? parsed.m_Precision : 2, true);
    case 'E':
      // The parsed letter is already upper-cased, so the case of the exponent letter is taken from
      // the format itself.
      return ScientificText(value, parsed.m_Precision >= 0 ? parsed.m_Precision : 6, format[0] == 'e' ? 'e' : 'E');
    case 'P': return FixedText(value * 100.0, parsed.m_Precision >= 0 ? parsed.m_Precision : 2, true) + " %";
    default: return GeneralText(ScientificDigits(value, generalDigits), generalDigits);
  }
}

std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

/// Splits off a sign in any of the allowed places; false when signs conflict.
bool StripSign(std::string_view& text, bool& negative) {
  negative = false;
  int signs = 0;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    ++signs;
    text = Trim(text.substr(1, text.size() - 2));
  }
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = negative || text.front() == '-';
    ++signs;
    text = Trim(text.substr(1));
  }
  if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
    negative = negative || text.back() == '-';
    ++signs;
    text = Trim(text.substr(0, text.size() - 1));
  }
  return signs <= 1;
}

/// Checks the unsigned body: digits, at most one point, an optional exponent with its own sign.
bool ValidBody(std::string_view body) {
  size_t i = 0;
  bool digits = false;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, digits = true;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, digits = true;
  }
  if (!digits) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    bool expDigits = false;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, expDigits = true;
    if (!expDigits) return false;
  }
  return i == body.size();
}

}  // namespace

std::string FormatInteger(int64_t value, std::string_view format) {
  NumberFormat parsed = ParseNumberFormat(format);
  if (!parsed.m_Valid) return std::string();
  switch (parsed.m_Kind) {
    case 'X': {
      char buffer[32];
      // The cast to unsigned prints negative values in two's complement, so -1 gives sixteen f
      // digits. to_chars writes lower case, which is raised only for an upper-case 'X'.
      auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(value), 16);
      std::string s(buffer, static_cast<size_t>(r.ptr - buffer));
      if (format[0] == 'X')
        for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
      while (static_cast<int>(s.size()) < parsed.m_Precision) s.insert(s.begin(), '0');
      return s;
    }
    case 'D': {
      // Negating in unsigned arithmetic avoids signed overflow for the smallest int64_t. The sign
      // is added after padding, so -5 under "D3" gives "-005".
      std::string s = std::to_string(value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
      while (static_cast<int>(s.size()) < parsed.m_Precision) s.insert(s.begin(), '0');
      return (value < 0 ? "-" : "") + s;
    }
    case 'F':
    case 'N':
    case 'E':
    case 'P': return FormatDouble(static_cast<double>(value), format);
    default: return std::to_string(value);
  }
}

std::string FormatUnsigned(uint64_t value, std::string_view format) {
  NumberFormat parsed = ParseNumberFormat(format);
  if (parsed.m_Kind == 'X' || parsed.m_Kind == 'D') {
    // Handled here rather than in FormatInteger, where values above the int64_t maximum would
    // print as negative. Hexadecimal can go there, because the cast keeps all 64 bits.
    if (parsed.m_Kind == 'D') {
      std::string s = std::to_string(value);
      while (static_cast<int>(s.size()) < parsed.m_Precision) s.insert(s.begin(), '0');
      return s;
    }
    return FormatInteger(static_cast<int64_t>(value), format);
  }
  if (parsed.m_Kind == 'G' || format.empty()) return std::to_string(value);
  return FormatDouble(static_cast<double>(value), format);
}

Digits ShortestDigits(double value) { return ScientificDigits(value); }
Digits ShortestDigits(float value) { return ScientificDigits(value); }

std::string FormatDouble(double value, std::string_view format) { return FormatFloating(value, format, 15, false); }

std::string FormatSingle(float value, std::string_view format) { return FormatFloating(value, format, 7, true); }

// Accepts any notation whose value is whole: "1200e-2" gives 12, while "1.5" fails. The conversion
// works on digit strings, not on a double, so large values keep every digit. The output is 0
// whenever it returns false.
bool ParseInt64(std::string_view text, int64_t& value) {
  value = 0;
  text = Trim(text);
  bool negative;
  if (!StripSign(text, negative) || !ValidBody(text)) return false;
  // Integer digits, then a fraction that must be zero and an exponent that keeps it whole.
  std::string digits;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  long exponent = 0;
  if (i < text.size()) {
    ++i;  // e or E
    exponent = std::strtol(std::string(text.substr(i)).c_str(), nullptr, 10);
    // Bounds the shifting loops below, which run once per exponent step. Past this limit only a
    // zero body succeeds, giving 0; strtol clamps huge exponents, so they land here too.
    if (exponent > 40 || exponent < -40) {
      bool zero = true;
      for (char c : digits + fraction)
        if (c != '0') zero = false;
      if (!zero && exponent > 0) return false;
      if (exponent < 0 && !zero) return false;
      return true;
    }
  }
  // Moves the decimal point by shifting digits between the two strings: "12.50e1" turns "12" and
  // "50" into "125" and "0", and the leftover zero passes the fraction check.
  if (exponent > 0) {
    for (long k = 0; k < exponent; ++k) {
      if (!fraction.empty()) {
        digits += fraction[0];
        fraction.erase(0, 1);
      } else {
        digits += '0';
      }
    }
  } else if (exponent < 0) {
    for (long k = 0; k < -exponent; ++k) {
      if (!digits.empty()) {
        fraction.insert(fraction.begin(), digits.back());
        digits.pop_back();
      } else {
        fraction.insert(fraction.begin(), '0');
      }
    }
  }
  for (char c : fraction)
    if (c != '0') return false;
  uint64_t magnitude = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 gathered so far, a next
    // digit 5 just fits in 64 bits and a 6 is refused.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  if (negative) {
    // The negative range reaches one further than the positive, so a magnitude of 2^63 is accepted
    // here but refused in the other branch.
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool ParseDouble(std::string_view text, double& value) {
  value = 0;
  text = Trim(text);
  bool negative;
  // The body check also keeps out words such as "inf" and "nan", which from_chars would accept.
  if (!StripSign(text, negative) || !ValidBody(text)) return false;
  double parsed = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow fails.
    bool exponentNegative = false;
    // from_chars reports the same error for both directions, so the sign of the written exponent
    // decides: "1e-400" reads as zero and "1e400" fails.
    const size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') exponentNegative = true;
    if (!exponentNegative) return false;
    parsed = 0;
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

// Takes one to sixteen hex digits of either case, enough for 64 bits, with blanks around them. A
// sign fails, and so does "0x1F", since reading stops at the x before the end of the text. Use
// value only when the result is true.
bool ParseHex(std::string_view text, uint64_t& value) {
  value = 0;
  text = Trim(text);
  if (text.empty() || text.size() > 16) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace NumberFormatting
