#include "Game/Toolkits/Widgets/Text/TarqText.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"

namespace Tarq {
namespace VE = VeltoEngine;

VE::Color TarqText::ParseRgbHex(ManagedString* text, int32_t index) {
  if (!text) RuntimeApi::RaiseNullReferenceException();
  if (index < 0 || index + 6 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  const char16_t* chars = text->GetChars() + index;
  auto channel = [chars](int32_t at) {
    return float((TarqMath::HexDigitValue(chars[at]) << 4) | TarqMath::HexDigitValue(chars[at + 1])) * 0.003921569f;
  };
  return VE::Color{channel(0), channel(2), channel(4), 1.0f};
}

}  // namespace Tarq

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool IsHexDigitChar(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether the code units at chars equal one of the ASCII codes.
template <size_t N>
bool MatchesCode(const char16_t* chars, int32_t count, const char* const (&codes)[N]) {
  for (const char* code : codes) {
    int32_t i = 0;
    while (i < count && code[i] && char16_t(code[i]) == chars[i]) ++i;
    if (i == count && code[i] == '\0') return true;
  }
  return false;
}

// Whether the hex digits re-encode to the same upper-case digits: only hex digits do.
bool AllHexDigits(const char16_t* chars, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!IsHexDigitChar(chars[i])) return false;
  return true;
}
}  // namespace

VE::Color TarqText::ParseRgbaHex(ManagedString* text, int32_t index) {
  if (!text) RuntimeApi::RaiseNullReferenceException();
  if (index < 0 || index + 8 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  const char16_t* chars = text->GetChars() + index;
  auto channel = [chars](int32_t at) {
    return float((TarqMath::HexDigitValue(chars[at]) << 4) | TarqMath::HexDigitValue(chars[at + 1])) * 0.003921569f;
  };
  return VE::Color{channel(0), channel(2), channel(4), channel(6)};
}

int32_t TarqText::SymbolEnd(const char16_t* chars, int32_t length, int32_t index) {
  const int32_t left = length - index;
  const char16_t* at = chars + index;
  if (left < 3 || at[0] != u'[') return -1;
  if (at[2] == u']') {
    if (at[1] == u'-') return index + 3;
    if (MatchesCode(at, 3, Texts::kStyleCodes)) return index + 3;
  }
  if (left >= 4 && at[3] == u']') {
    if (MatchesCode(at, 4, Texts::kStyleClosers)) return index + 4;
    if (IsHexDigitChar(at[1]) && IsHexDigitChar(at[2])) return index + 4;
  }
  if (left >= 5 && at[4] == u']' && MatchesCode(at, 5, Texts::kScriptCodes)) return index + 5;
  if (left >= 6 && at[5] == u']' && MatchesCode(at, 6, Texts::kScriptAndLinkClosers)) return index + 6;
  if (left >= 5 && at[1] == u'u' && at[2] == u'r' && at[3] == u'l' && at[4] == u'=') {
    for (int32_t i = index + 4; i < length; ++i)
      if (chars[i] == u']') return i + 1;
    return length;
  }
  if (left >= 8 && at[7] == u']') return AllHexDigits(at + 1, 6) ? index + 8 : -1;
  if (left >= 10 && at[9] == u']') return AllHexDigits(at + 1, 8) ? index + 10 : -1;
  return -1;
}

ManagedString* TarqText::StripSymbols(ManagedString* text) {
  if (!text) return nullptr;
  std::u16string chars(text->GetChars(), size_t(text->GetLength()));
  for (size_t i = 0; i < chars.size();) {
    if (chars[i] == u'[') {
      const int32_t end = SymbolEnd(chars.data(), int32_t(chars.size()), int32_t(i));
      if (end > 0) {
        chars.erase(i, size_t(end) - i);
        continue;
      }
    }
    ++i;
  }
  return RuntimeApi::NewStringFromUTF16(chars.data(), chars.size());
}

}  // namespace Tarq
