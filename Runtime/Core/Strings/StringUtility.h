#pragma once
// Small text helpers. All of them work byte-wise on ASCII; the case-insensitive ones fold
// only A-Z to a-z.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"

/// A copy with A-Z lowered (the resource, bundle and cache indexes key on it).
std::string ToLowerCopy(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
/// False when the suffix is longer than the text.
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
inline bool EndsWith(std::string_view text, std::string_view suffix) {
  return EndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}
inline bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return EndsWithIgnoreCase(text.data(), text.size(), suffix.data(), suffix.size());
}

/// The difference of the first differing bytes as unsigned values; 0 when equal.
int CompareCStrings(const char* a, const char* b);
/// The same after folding A-Z to a-z in both texts.
int CompareIgnoreCase(const char* a, const char* b);

std::string ConcatStrings(const char* a, const char* b);
std::string ConcatStringAndCString(const std::string& a, const char* b);

/// a, the separator only when both a and b are non-empty, then b.
ScratchString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b);

/// The text without its leading and trailing characters that belong to `set`.
std::string TrimCharacters(std::string_view text, std::string_view set);

/// The parts between separators, in order; empty parts are skipped.
std::vector<std::string> SplitString(const char* chars, size_t length, char separator);
inline std::vector<std::string> SplitString(std::string_view text, char separator) {
  return SplitString(text.data(), text.size(), separator);
}

/// Appends the non-empty parts between delimiters to `out`. Once maxParts - 1 parts are
/// taken, the rest of the text from the next part on (delimiters included) is the last one;
/// maxParts of 1 gives the whole text, 0 or less means no limit.
void SplitStringByDelimiter(std::string_view text, char delimiter, std::vector<std::string>& out, int maxParts = 0);
