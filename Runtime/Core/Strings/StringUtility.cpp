/*
 * Compares, joins, trims and splits text given as C strings, views or pointers with lengths. The
 * case-insensitive comparisons and the lowering copy share one folding rule, so two texts that
 * compare equal also have equal lowered copies. The joining functions add up the lengths before
 * they append, so the result is reserved once.
 */
#include "Runtime/Core/Strings/StringUtility.h"

#include <cstring>

namespace {
// Bytes of 0x80 and above pass through unchanged, so multi-byte UTF-8 sequences survive the
// folding.
inline unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

std::string ToLowerCopy(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength) {
  // This must come before the subtraction below, which would wrap around for a longer suffix.
  if (suffixLength > textLength) return false;
  // The zero test keeps memcmp away from the null pointers that empty views may carry.
  return suffixLength == 0 || std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength) {
  if (suffixLength > textLength) return false;
  const char* tail = text + textLength - suffixLength;
  for (size_t i = 0; i < suffixLength; ++i)
    if (FoldCase(static_cast<unsigned char>(tail[i])) != FoldCase(static_cast<unsigned char>(suffix[i]))) return false;
  return true;
}

int CompareCStrings(const char* a, const char* b) {
  // Plain char may be signed, which would sort a byte such as 0xC3 before 'a'.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *x == *y) ++x, ++y;
  // A terminator counts as byte 0, so "ab" against "abc" gives 0 - 99 = -99.
  return static_cast<int>(*x) - static_cast<int>(*y);
}

int CompareIgnoreCase(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && FoldCase(*x) == FoldCase(*y)) ++x, ++y;
  return static_cast<int>(FoldCase(*x)) - static_cast<int>(FoldCase(*y));
}

std::string ConcatStrings(const char* a, const char* b) {
  const size_t na = std::strlen(a), nb = std::strlen(b);
  std::string result;
  result.reserve(na + nb);
  result.append(a, na).append(b, nb);
  return result;
}

std::string ConcatStringAndCString(const std::string& a, const char* b) {
  const size_t nb = std::strlen(b);
  std::string result;
  result.reserve(a.size() + nb);
  result.append(a).append(b, nb);
  return result;
}

ScratchString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b) {
  ScratchString result;
  // An empty side must not leave a dangling separator: "" and "b" joined with "/" give "b".
  const bool both = !a.empty() && !b.empty();
  result.reserve(a.size() + (both ? separator.size() : 0) + b.size());
  result.append(a);
  if (both) result.append(separator);
  result.append(b);
  return result;
}

std::string TrimCharacters(std::string_view text, std::string_view set) {
  if (set.empty()) return std::string(text);
  const size_t first = text.find_first_not_of(set);
  // Nothing is left to keep; past this point a last character is certain to exist.
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(set);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> SplitString(const char* chars, size_t length, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The index runs up to and including length so that the end closes the last part like a
  // separator. The end test comes first, which keeps chars[length] from being read.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || chars[i] == separator) {
      if (i > start) parts.emplace_back(chars + start, i - start);
      start = i + 1;
    }
  }
  return parts;
}

void SplitStringByDelimiter(std::string_view text, char delimiter, std::vector<std::string>& out, int maxParts) {
  int taken = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(delimiter, pos);
    if (pos == std::string_view::npos) return;
    // With maxParts 2, "a,b,c" gives "a" and then, from the next part on, "b,c".
    if (maxParts > 0 && taken == maxParts - 1) {
      out.emplace_back(text.substr(pos));
      return;
    }
    size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(pos, end - pos));
    ++taken;
    // The position stays on the delimiter; the next round skips it together with any that follow.
    pos = end;
  }
}
